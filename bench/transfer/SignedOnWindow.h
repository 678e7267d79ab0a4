#pragma once

#include <QString>

#include <memory>

class TDtmVaZeduv;
class TFrmVaZeduv;

namespace quenza::test {
class ModuleServer;
}

namespace quenza::bench {

// The module's main window as a person has it after signing on: the application server in process
// on a SQLite file of this run (user ANA on company 1, whose transfer settings point into
// `folder`), the data module attached to it, and the window shown (offscreen). What a benchmark
// clicks on it runs exactly as it does for a person: memo, progress bar, painting and all.
class SignedOnWindow {
public:
    explicit SignedOnWindow(const QString &folder);
    ~SignedOnWindow();

    TFrmVaZeduv &ventana() { return *m_ventana; }

    // The errors the window reported since it was shown (the unattended error log), one a line.
    QString errors() const;

private:
    std::unique_ptr<test::ModuleServer> m_servidor;
    std::unique_ptr<TDtmVaZeduv> m_datos;
    std::unique_ptr<TFrmVaZeduv> m_ventana;
};

} // namespace quenza::bench
