#include "module/ModuleLifecycle.h"

#include "module/DVaZeduv.h"
#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/SpanishDialogs.h"
#include "transfer/UVaZeduv.h"

#include <QPointer>

#include <utility>

namespace quenza::module {

namespace {

// The second reference to the main window, taken when a load finishes; the size calls act on it.
QPointer<TFrmVaZeduv> &sizedWindow() {
    static QPointer<TFrmVaZeduv> window;
    return window;
}

int decimalInteger(const QString &text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' no es un valor entero válido").arg(text));
    return value;
}

} // namespace

WId loadModule(const ArgumentosCarga &arguments) {
    if (FrmVaZeduv || DtmVaZeduv)
        unloadModule();

    Application &application = Application::instance();
    application.resetTerminate();
    // Standard buttons and dialogs speak the module's language.
    installSpanishDialogs();
    ContextoSesion::instancia().AsignarArgumentosCarga(arguments);

    DtmVaZeduv = application.create<TDtmVaZeduv>();
    FrmVaZeduv = application.create<TFrmVaZeduv>(application.ownerWindow());
    // The data module's remote datasets talk to the server through the main window's connection.
    DtmVaZeduv->AsignarServidorRemoto(FrmVaZeduv->DCOMCnction);
    application.setMainWindow(FrmVaZeduv);
    // The main window is visible from its creation, so its show handling runs inside the load.
    FrmVaZeduv->show();

    sizedWindow() = FrmVaZeduv;
    return FrmVaZeduv->winId();
}

void unloadModule() {
    Application &application = Application::instance();
    sizedWindow() = nullptr;
    if (TFrmVaZeduv *window = std::exchange(FrmVaZeduv, nullptr)) {
        window->close();
        application.setMainWindow(nullptr);
        application.destroy(window);
    }
    if (TDtmVaZeduv *dataModule = std::exchange(DtmVaZeduv, nullptr))
        application.destroy(dataModule);
}

void changeHeight(int alto) {
    if (TFrmVaZeduv *window = sizedWindow())
        window->CambiarAltura(alto);
}

void changeSize(int alto, int ancho) {
    if (TFrmVaZeduv *window = sizedWindow())
        window->CambiarTamano(alto, ancho);
}

void changeSizeFromTexts(const QString &alto, const QString &ancho) {
    if (!sizedWindow())
        return;
    const int altoEntero = decimalInteger(alto);
    const int anchoEntero = decimalInteger(ancho);
    changeSize(altoEntero, anchoEntero);
}

} // namespace quenza::module
