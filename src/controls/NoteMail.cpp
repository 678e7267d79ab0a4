/*
 * Turns a note into an e-mail and sends it from one user's mailbox to another's. sendNoteMail()
 * looks up both mailboxes through the application server, has noteMailMessage() build subject,
 * body and attachments, then adds the names and addresses before handing the message to the SMTP
 * client. Failures inside its try block end either as a message box or, when the mail server can't
 * be reached, as an exception for the caller.
 */
#include "controls/NoteMail.h"

#include "controls/NotesData.h"
#include "data/USClientDataSet.h"
#include "platform/Errors.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "platform/QuenzaPaths.h"
#include "platform/mail/SmtpClient.h"
#include "platform/mail/SmtpError.h"

#include <QFileInfo>

namespace quenza::controls {

namespace {

QString text(const dataset::ClientDataSet &dataSet, const QString &field) {
    return dataSet.fieldByName(field).asString().trimmed();
}

// Name, mailbox and mailbox password of a user; the password never leaves this unit's calls.
struct Mailbox {
    QString name;
    QString address;
    QString password;
};

// Both sides of the comparison are in upper case, so "user1" finds "USER1". An unknown user gives
// a Mailbox of empty strings, which callers can't tell from a user with no mailbox set up.
Mailbox mailboxOf(dataset::RemoteServer &server, const QString &user) {
    SClientDataSet query;
    query.setRemoteServer(&server);
    query.setProviderName(QStringLiteral("DtsPTemporal"));
    query.setCommandText(QStringLiteral(
        " SELECT NOM_USUA, USU_MBOX, PAS_MBOX  FROM GN_USUAR  WHERE (UPPER (COD_USUA) = UPPER (:P_COD_USUA)) "));
    query.paramByName(QStringLiteral("P_COD_USUA")).value = user.trimmed();
    query.open();
    if (query.isEmpty())
        return {};
    return {text(query, QStringLiteral("NOM_USUA")), text(query, QStringLiteral("USU_MBOX")),
            text(query, QStringLiteral("PAS_MBOX"))};
}

} // namespace

mail::MailMessage noteMailMessage(const dataset::ClientDataSet &note, dataset::ClientDataSet &files) {
    mail::MailMessage message;
    message.subject = text(note, QStringLiteral("TEM_NOTA"));
    QStringList body;
    const dataset::Field &due = note.fieldByName(QStringLiteral("FEC_ALER"));
    if (!due.isNull())
        body.append(QStringLiteral("Fecha: ") + due.asString());
    const QString priority = priorityName(text(note, QStringLiteral("PRI_ALER")));
    if (!priority.isEmpty())
        body.append(QStringLiteral("Prioridad: ") + priority);
    body.append(QString());
    // Lines keep their own number when others are empty: with only DES_NOT1 and DES_NOT3 filled,
    // the body shows "1: " and "3: ".
    for (int line = 1; line <= 5; ++line) {
        const QString content = text(note, QStringLiteral("DES_NOT") + QString::number(line));
        if (!content.isEmpty())
            body.append(QString::number(line) + QStringLiteral(": ") + content);
    }
    const QString freeText = note.fieldByName(QStringLiteral("LIT_NOTA")).asString();
    if (!freeText.isEmpty())
        body.append(QStringLiteral("Texto: ") + freeText);
    // The loop moves the cursor of the files dataset and leaves it at the end. The attachment
    // takes the full path, the body just the file name, and an empty description still adds a
    // blank line.
    if (files.active()) {
        for (files.first(); !files.eof(); files.next()) {
            const QString path = text(files, QStringLiteral("RUT_FILE"));
            message.attachments.append(path);
            body.append(QStringLiteral("Archivo: ") + QFileInfo(path).fileName());
            body.append(text(files, QStringLiteral("DES_FILE")));
        }
    }
    message.body = body.join(QStringLiteral("\r\n"));
    return message;
}

void sendNoteMail(dataset::RemoteServer &server, const QString &sender, const dataset::ClientDataSet &note,
                  dataset::ClientDataSet &files, const QString &caption) {
    const mail::MailSettings settings =
        mail::MailSettings::fromProfile(ProfileFile(paths::underHome(QStringLiteral("Version/Textos.ini"))));
    const Mailbox from = mailboxOf(server, sender);
    if (from.address.isEmpty() && from.password.isEmpty())
        return;
    const QString alternate = text(note, QStringLiteral("USU_ALTE"));
    const Mailbox to = mailboxOf(server, alternate);
    try {
        // Thrown inside the try block on purpose of reaching the last handler, which shows it as a
        // plain message.
        if (to.address.isEmpty())
            throw Error(QStringLiteral("El usuario %1 no tiene buzón de correo.").arg(alternate));
        mail::MailMessage message = noteMailMessage(note, files);
        message.fromName = from.name;
        message.fromAddress = from.address;
        message.to = {to.address};
        mail::SmtpClient client(settings);
        client.setCredentials(from.address, from.password);
        client.send(message);
    } catch (const mail::SmtpConnectError &error) {
        // An exception thrown from a handler isn't caught by the handlers next to it, so this one
        // leaves the function and the caller must deal with it.
        throw Error(QStringLiteral("Imposible conectar con el servidor \"") + settings.host + QStringLiteral("\"\r") +
                    error.message());
    } catch (const mail::SmtpSendError &error) {
        prompts().messageBox(QStringLiteral("Error enviando correo electrónico. \n") +
                                 mail::SmtpSendError::className() + QStringLiteral(": ") + error.message(),
                             caption, PromptButton::Ok, PromptIcon::Error);
    } catch (const Error &error) {
        prompts().messageBox(error.message(), caption, PromptButton::Ok, PromptIcon::None);
    }
}

} // namespace quenza::controls
