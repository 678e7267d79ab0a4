/*
 * Plays the server's side of an SMTP conversation on a thread of its own and keeps each complete
 * mail for the test to inspect. The constructor returns only once the port is known, and the
 * destructor asks the thread to stop and waits for it. Connections are served one at a time with
 * blocking socket calls, since the thread runs no event loop. The list of mails is shared between
 * threads and guarded by a mutex.
 */
#include "SmtpTestServer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace quenza::test {

namespace {

// One line without its CR LF; nothing when the peer went away or stayed silent.
std::optional<QByteArray> readLine(QTcpSocket &socket) {
    // Data may arrive in pieces, so it waits until a whole line is buffered. Lines already
    // received are still handed out after the peer disconnects, because the buffer is checked
    // first.
    while (!socket.canReadLine()) {
        if (socket.state() != QAbstractSocket::ConnectedState || !socket.waitForReadyRead(10000))
            return std::nullopt;
    }
    // Relies on the peer ending its lines with CR LF, as SMTP requires.
    return socket.readLine().chopped(2);
}

// Without an event loop, waiting here is what pushes the bytes out.
void reply(QTcpSocket &socket, const QByteArray &line) {
    socket.write(line + "\r\n");
    socket.waitForBytesWritten(10000);
}

// Takes what is between the angle brackets and drops any parameters after them: in "TO:<abc>" they
// are at 3 and 7, so three characters are taken from position 4.
QString address(const QByteArray &argument) {
    const int open = argument.indexOf('<');
    const int close = argument.lastIndexOf('>');
    return QString::fromUtf8(argument.mid(open + 1, close - open - 1));
}

} // namespace

SmtpTestServer::SmtpTestServer(QString user, QString password)
    : m_user(std::move(user))
    , m_password(std::move(password)) {
    // Started in the body, once the user and password are set, because the thread reads them.
    m_thread = std::make_unique<std::thread>([this] { run(); });
    while (!m_listening)
        std::this_thread::yield();
    m_port = m_boundPort;
}

// An idle thread sees the flag within about 50 ms; one in the middle of a conversation finishes it
// first.
SmtpTestServer::~SmtpTestServer() {
    m_stop = true;
    m_thread->join();
}

// Returns a copy made under the lock, so the test can read it while the thread goes on.
QList<SmtpTestServer::Received> SmtpTestServer::received() const {
    const std::lock_guard lock(m_mutex);
    return m_received;
}

void SmtpTestServer::run() {
    // Created inside the thread that uses it, as Qt requires of its sockets.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // The port is stored before the flag is raised: the constructor reads it as soon as it sees
    // the flag.
    m_boundPort = server.serverPort();
    m_listening = true;
    while (!m_stop) {
        // The short wait lets the loop look at the stop flag regularly.
        if (!server.waitForNewConnection(50))
            continue;
        // The socket is deleted at the end of each turn, before the server that is its parent.
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        serve(*socket);
    }
}

void SmtpTestServer::serve(QTcpSocket &socket) {
    Received message;
    reply(socket, "220 localhost test SMTP");
    for (std::optional<QByteArray> next = readLine(socket); next; next = readLine(socket)) {
        const QByteArray &line = *next;
        // SMTP commands are case-insensitive, so the verb is compared in capitals.
        const QByteArray verb = line.split(' ').first().toUpper();
        const QByteArray argument = line.mid(verb.size()).trimmed();
        if (verb == "EHLO") {
            // The hyphen after the code announces more lines; the space in the next reply marks
            // the last one.
            reply(socket, "250-localhost");
            reply(socket, "250 AUTH PLAIN");
        } else if (verb == "HELO" || verb == "NOOP" || verb == "RSET") {
            reply(socket, "250 OK");
        } else if (verb == "AUTH") {
            QByteArray initial = argument.mid(6).trimmed(); // after "PLAIN"
            // A client may send PLAIN without its data; the 334 reply then asks for it on a line
            // of its own.
            if (initial.isEmpty()) {
                reply(socket, "334 ");
                initial = readLine(socket).value_or(QByteArray());
            }
            // The decoded data is identity, NUL, user, NUL, password, so user and password are
            // pieces 1 and 2. A missing piece reads as empty.
            const QList<QByteArray> parts = QByteArray::fromBase64(initial).split('\0');
            message.login = QString::fromUtf8(parts.value(1));
            message.password = QString::fromUtf8(parts.value(2));
            // A server built without a user accepts any login.
            const bool accepted = m_user.isEmpty() || (message.login == m_user && message.password == m_password);
            reply(socket, accepted ? "235 Authentication successful" : "535 Authentication failed");
        } else if (verb == "MAIL") {
            message.from = address(argument);
            reply(socket, "250 OK");
        } else if (verb == "RCPT") {
            message.recipients.append(address(argument));
            reply(socket, "250 OK");
        } else if (verb == "DATA") {
            reply(socket, "354 End data with <CR><LF>.<CR><LF>");
            std::optional<QByteArray> dataLine = readLine(socket);
            // A lone dot ends the mail. The sender doubles a dot that starts a line, so one is
            // removed: "..x" is stored as ".x".
            for (; dataLine && *dataLine != "."; dataLine = readLine(socket))
                message.data += (dataLine->startsWith('.') ? dataLine->mid(1) : *dataLine) + "\r\n";
            // The connection broke before the closing dot, so the incomplete mail is not kept.
            if (!dataLine)
                return;
            {
                // Stored before the reply goes out: once the client has its confirmation,
                // received() already includes the mail.
                const std::lock_guard lock(m_mutex);
                m_received.append(message);
            }
            reply(socket, "250 OK queued");
        } else if (verb == "QUIT") {
            reply(socket, "221 Bye");
            break;
        } else {
            reply(socket, "502 Command not implemented");
        }
    }
    socket.disconnectFromHost();
}

} // namespace quenza::test
