#pragma once

#include "platform/mail/MailMessage.h"

#include <QString>

namespace quenza::dataset {
class ClientDataSet;
class RemoteServer;
} // namespace quenza::dataset

namespace quenza::controls {

// The e-mail of a note: subject, body and attachments from the current note and its files.
// The body lists the due date, the priority, an empty line, the non-empty lines "1: " to "5: ",
// the free text and, per attached file, its name and description.
mail::MailMessage noteMailMessage(const dataset::ClientDataSet &note, dataset::ClientDataSet &files);

// Sends the current note from `sender`'s mailbox to the mailbox of its alternate user, with the
// mail settings of section "CORREO" of $QUENZA_HOME/Version/Textos.ini. Nothing is sent when the
// sender has neither a mailbox nor its password. A server that cannot be reached raises
// "Imposible conectar con el servidor ..."; a refused message is shown in a message box captioned
// `caption`, and any other failure as a plain message.
void sendNoteMail(dataset::RemoteServer &server, const QString &sender, const dataset::ClientDataSet &note,
                  dataset::ClientDataSet &files, const QString &caption);

} // namespace quenza::controls
