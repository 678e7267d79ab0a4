/*
 * Prints the notes of one window field, either through a print dialog or into a PDF file. Both
 * entry points copy their C strings into a Request and run inside guardedCall(), which turns
 * exceptions into a return code and a message. The work then goes through print(), which reads the
 * notes from the application server, builds one HTML report and renders it on the printer it was
 * given. The printer is therefore fully set up before print() is called.
 */
#include "suite/ZOpNota.h"

#include "platform/Errors.h"
#include "platform/QuenzaPaths.h"
#include "platform/UnattendedErrors.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace {

using quenza::dataset::ClientDataSet;

QString text(const char16_t *value) {
    return value ? QString::fromUtf16(value) : QString();
}

struct Request {
    quenza::dataset::RemoteServer *server = nullptr;
    QString user;
    QString commandText;
    QString alias;
    QString subject;
    QString field;
    QString form;
};

// Gives the field of the current record trimmed and already HTML-escaped, so callers insert it in
// the report as it is. A field the data set lacks reads as empty text, which leaves a blank in the
// report instead of failing.
QString value(const ClientDataSet &notes, const char *field) {
    const quenza::dataset::Field *found = notes.findField(QString::fromLatin1(field));
    return found ? found->asString().trimmed().toHtmlEscaped() : QString();
}

// The report: a heading with the window, the field value and the user (report variable
// "gStCodUsua"), then one block per note.
QString reportHtml(const Request &request, ClientDataSet &notes) {
    // Indexed by the number in PRI_ALER: 0 is "Alta", 2 is "Baja". A number outside 0 to 2 prints
    // an empty priority.
    static const char *const priorities[] = {"Alta", "Media", "Baja"};
    const QString gStCodUsua = request.user.toHtmlEscaped();
    QString html = QStringLiteral("<h2>Notas de %1</h2>").arg(request.form.toHtmlEscaped());
    if (!request.field.isEmpty())
        html += QStringLiteral("<p>%1: %2</p>").arg(request.field.toHtmlEscaped(), request.subject.toHtmlEscaped());
    html += QStringLiteral("<p>Usuario: %1</p><hr/>").arg(gStCodUsua);
    if (notes.isEmpty())
        html += QStringLiteral("<p>No hay notas.</p>");
    // Iterating moves the cursor of the data set, and value() reads whichever record it stands on;
    // this is why `notes` is not const.
    for (notes.first(); !notes.eof(); notes.next()) {
        html += QStringLiteral("<h3>%1. %2</h3>").arg(value(notes, "RMT_NOTA"), value(notes, "TEM_NOTA"));
        html += QStringLiteral("<p>Fecha: %1 &nbsp; Autor: %2 &nbsp; Tipo: %3</p>")
                    .arg(value(notes, "FEC_NOTA"), value(notes, "USU_NOTA"),
                         value(notes, "TIP_ALER") == QLatin1String("G") ? QStringLiteral("Genérica")
                                                                        : QStringLiteral("Usuario"));
        // The alert line appears only for notes marked "S"; for the others the alert date,
        // priority and completion are left out.
        if (value(notes, "ALE_NOTA") == QLatin1String("S")) {
            const int priority = value(notes, "PRI_ALER").toInt();
            html += QStringLiteral("<p>Alerta: %1 &nbsp; Prioridad: %2 &nbsp; Cumplida: %3</p>")
                        .arg(value(notes, "FEC_ALER"),
                             priority >= 0 && priority < 3 ? QString::fromLatin1(priorities[priority]) : QString(),
                             value(notes, "CUM_ALER"));
        }
        for (const char *line : {"DES_NOT1", "DES_NOT2", "DES_NOT3", "DES_NOT4", "DES_NOT5"}) {
            if (!value(notes, line).isEmpty())
                html += QStringLiteral("<p>%1</p>").arg(value(notes, line));
        }
        // Line feeds become breaks after value() has escaped the text; in the opposite order the
        // tags themselves would be escaped and printed.
        if (!value(notes, "LIT_NOTA").isEmpty())
            html += QStringLiteral("<p><i>%1</i></p>")
                        .arg(value(notes, "LIT_NOTA").replace(QLatin1Char('\n'), QStringLiteral("<br/>")));
    }
    return html;
}

// Sets server, provider, command text and parameters, and only then opens the data set. A null
// server is rejected first, with a message the caller can show.
void readNotes(const Request &request, ClientDataSet &notes) {
    if (!request.server)
        throw quenza::Error(QStringLiteral("No hay conexión con el servidor de aplicaciones."));
    notes.setRemoteServer(request.server);
    notes.setProviderName(QStringLiteral("DtsPGnNotas"));
    notes.setCommandText(request.commandText);
    // All four values are sent in upper case, but the subject is not trimmed: " ab " goes out as "
    // AB ", whereas the same text as field goes out as "AB".
    const std::pair<const char *, QString> values[] = {{"P_FOR_NOTA", request.form.trimmed().toUpper()},
                                                       {"P_USU_NOTA", request.user.trimmed().toUpper()},
                                                       {"P_CAM_NOTA", request.field.trimmed().toUpper()},
                                                       {"P_CON_CAMP", request.subject.toUpper()}};
    for (const auto &[name, given] : values) {
        // A parameter that the data set does not have is skipped, so a command may use only some
        // of the four.
        if (quenza::dataset::Param *param = notes.params().find(QString::fromLatin1(name)))
            param->value = given;
    }
    notes.open();
}

// The notes are read here, after the output has been chosen, so cancelling the print dialog costs
// no server request.
void print(const Request &request, QPrinter &printer) {
    ClientDataSet notes;
    readNotes(request, notes);
    QTextDocument document;
    document.setHtml(reportHtml(request, notes));
    document.print(&printer);
}

void writePdf(const Request &request, const QString &path) {
    // The printer does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setDocName(QStringLiteral("Notas ") + request.form);
    print(request, printer);
    // QTextDocument::print() returns no result, so a file that is absent afterwards is what raises
    // the error.
    if (!QFileInfo(path).isFile())
        throw quenza::Error(QStringLiteral("No se pudo escribir el archivo ") + path);
}

void dialogPrint(uintptr_t window, const Request &request) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Notas ") + request.form);
    // Window id 0 finds no widget and the dialog opens without a parent.
    QPrintDialog dialog(&printer, QWidget::find(WId(window)));
    dialog.setWindowTitle(QStringLiteral("Imprimir notas"));
    if (dialog.exec() == QDialog::Accepted)
        print(request, printer);
}

// A window name as part of a file name: letters, digits, '-' and '_' only.
QString fileNamePart(const QString &name) {
    QString part = name.trimmed();
    // "Alta/Baja 2" becomes "Alta_Baja_2". Separators and dots are replaced too, so the name
    // cannot add folders to the path; accented letters stay. A blank name gives "Notas".
    for (QChar &c : part) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return part.isEmpty() ? QStringLiteral("Notas") : part;
}

// Runs the work and returns 0, or 1 with the reason in the caller's buffer. Exceptions from the
// work are caught here because C callers cannot handle them. On success the buffer is left
// untouched, so the return code must be checked before reading it.
template <typename Work> int32_t guardedCall(char16_t *message, int32_t messageSize, Work &&work) noexcept {
    QString reason;
    try {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw quenza::Error(QStringLiteral("La impresión de notas necesita una aplicación con ventanas."));
        work();
        return 0;
    } catch (const std::exception &error) {
        reason = quenza::messageOf(error);
    } catch (...) {
        reason = QStringLiteral("Error desconocido al imprimir las notas");
    }
    // A null or zero-sized buffer is allowed and simply loses the reason.
    if (message && messageSize > 0) {
        // Sizes count UTF-16 units, including the terminator: a buffer of 10 receives at most 9
        // units of the reason and then the NUL.
        const qsizetype units = std::min<qsizetype>(reason.size(), messageSize - 1);
        std::copy_n(reinterpret_cast<const char16_t *>(reason.utf16()), units, message);
        message[units] = u'\0';
    }
    return 1;
}

} // namespace

// `server` must have been converted to void* from a RemoteServer pointer, since the cast back
// cannot check or adjust it.
int32_t PImprimirNota(uintptr_t window, void *server, const char16_t *user, const char16_t *commandText,
                      const char16_t *alias, const char16_t *subject, const char16_t *field, const char16_t *form,
                      char16_t *message, int32_t messageSize) {
    return guardedCall(message, messageSize, [&] {
        const Request request{static_cast<quenza::dataset::RemoteServer *>(server),
                              text(user),
                              text(commandText),
                              text(alias),
                              text(subject),
                              text(field),
                              text(form)};
        // Unattended, no dialog is opened and `window` is ignored. Form "Abc" is written to
        // "NM/Wrk/Abc-Notas.pdf" under the home path, so a later run for the same form uses the
        // same file.
        if (quenza::unattended::active())
            writePdf(request, quenza::paths::underHome(QStringLiteral("NM/Wrk/") + fileNamePart(request.form) +
                                                       QStringLiteral("-Notas.pdf")));
        else
            dialogPrint(window, request);
    });
}

// Writes to the path the caller names and opens no dialog in either mode, but guardedCall() still
// demands a QApplication.
int32_t PImprimirNotaPdf(void *server, const char16_t *user, const char16_t *commandText, const char16_t *alias,
                         const char16_t *subject, const char16_t *field, const char16_t *form, const char16_t *pdfPath,
                         char16_t *message, int32_t messageSize) {
    return guardedCall(message, messageSize, [&] {
        const Request request{static_cast<quenza::dataset::RemoteServer *>(server),
                              text(user),
                              text(commandText),
                              text(alias),
                              text(subject),
                              text(field),
                              text(form)};
        writePdf(request, text(pdfPath));
    });
}
