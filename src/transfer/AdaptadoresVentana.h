#pragma once

#include "platform/LogSink.h"
#include "transfer/ControlesRetorno.h"

#include <QString>
#include <QStringList>

class QPlainTextEdit;
class TFrmVaZeduv;

namespace quenza::transfer {

class DirectoryList;

// A memo of the window as a log sink.
class MemoSink final : public LogSink {
public:
    explicit MemoSink(QPlainTextEdit &memo)
        : m_memo(memo) {}
    void clear() override;
    void append(const QString &line) override;
    // The lines as one insertion: the memo lays out only what it shows, not every line it takes.
    void appendAll(const QStringList &lines) override;

private:
    QPlainTextEdit &m_memo;
};

// The activity log of the window.
class RegistroActividadSink final : public LogSink {
public:
    explicit RegistroActividadSink(TFrmVaZeduv &ventana)
        : m_ventana(ventana) {}
    void clear() override {}
    void append(const QString &line) override;
    void appendAll(const QStringList &lines) override;

private:
    TFrmVaZeduv &m_ventana;
};

// The activity log TxtLog of the FTP tab, whatever page is in front: where the tabs without a memo
// of their own (regional copy, backup) leave their closing lines.
class RegistroGeneralSink final : public LogSink {
public:
    explicit RegistroGeneralSink(TFrmVaZeduv &ventana)
        : m_ventana(ventana) {}
    void clear() override {}
    void append(const QString &line) override;

private:
    TFrmVaZeduv &m_ventana;
};

// A list moved to "/" and then to a configured path, which rebuilds it; a configured path that
// does not exist is an error.
void mostrarRutaConfigurada(DirectoryList &lista, const QString &rutaConfigurada);

// What the return of results asks of the window besides its controls.
class VentanaRetornoSobre final : public VentanaRetorno {
public:
    explicit VentanaRetornoSobre(TFrmVaZeduv &ventana)
        : m_ventana(ventana) {}

    void mostrarListadoFTP(const QStringList &lineas) override;
    void recargarEspejoFTP() override;

private:
    TFrmVaZeduv &m_ventana;
};

} // namespace quenza::transfer
