#pragma once

#include <QString>
#include <QStringList>

namespace quenza::mail {

// One e-mail: a plain-text body and files attached as they are on disk.
struct MailMessage {
    QString fromName;
    QString fromAddress;
    QStringList to;
    QString subject;
    QString body;
    QStringList attachments; // file paths
};

} // namespace quenza::mail
