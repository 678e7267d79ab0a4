// The module loaded through its exported W entry point, as the host does, against the real
// application server reached in process: the load returns a signed-on window.

#include "controls/ZsCmCod.h"
#include "module/ZVaZeduvApi.h"
#include "platform/Application.h"
#include "support/TestEnvironment.h"
#include "support/appserver/ModuleServer.h"
#include "transfer/UVaZeduv.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(SignedOnLoad, LoadThroughTheEntryPointSignsOnAndSelectsTheCompany) {
    quenza::test::ModuleServer server;
    // The main window loads the company's transfer settings as it is shown.
    server.seedTransferSettings();
    void *library = dlopen(quenza::test::builtLibrary(QStringLiteral("libZVaZeduv.so")).toLocal8Bit().constData(),
                           RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto load = reinterpret_cast<decltype(&ZOpLoadDllW)>(dlsym(library, "ZOpLoadDllW"));
    const auto unload = reinterpret_cast<decltype(&ZOpUnLoadDll)>(dlsym(library, "ZOpUnLoadDll"));
    ASSERT_TRUE(load && unload);

    QWidget host;
    host.show();
    const ZVaZeduvHandle handle =
        load(host.winId(), u"NET", u"PRUEBA", u"", u"ANA", u"clave-ana", u"1CSS", u"", u"7.2.1;12/03/2014 10:15:00");
    auto *window = qobject_cast<TFrmVaZeduv *>(QWidget::find(WId(handle)));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(quenza::test::shownErrors().isEmpty()) << quenza::test::shownErrors().value(0).message.toStdString();
    EXPECT_EQ(window->cmbEmpresa->count(), 2);
    EXPECT_EQ(window->cmbEmpresa->currentIndex(), 0);
    EXPECT_EQ(window->pnlPrograma->text(), QStringLiteral("ZVaZeduv"));
    EXPECT_EQ(quenza::Application::instance().tag(), 1);
    EXPECT_FALSE(quenza::Application::instance().terminating());
    unload();
    dlclose(library);
}
