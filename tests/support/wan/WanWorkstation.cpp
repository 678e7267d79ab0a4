/*
 * Acts as one workstation without a window, using the client's data classes directly. signOn()
 * opens the connection that the notes data set, the reader in storedNotes() and the counter calls
 * all share. Notes are written through one data set and read back through another, and failures
 * detected here are thrown as Error.
 */
#include "support/wan/WanWorkstation.h"

#include "appserver/ClassIds.h"
#include "data/ResumableSession.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "framework/UCliAncestro.h"
#include "platform/Errors.h"
#include "platform/Variant.h"
#include "support/wan/WanAppServer.h"

#include <QDate>
#include <QDateTime>

namespace quenza::test {

WanWorkstation::WanWorkstation(const QString &serverAddress, const QString &form)
    : m_form(form)
    , m_connection(std::make_unique<SDCOMConnection>())
    , m_notes(std::make_unique<SClientDataSet>()) {
    m_connection->setObjectName(QStringLiteral("DCOMCnction"));
    m_connection->setServerGUID(appserver::ClassicServerClassId);
    m_connection->setComputerName(serverAddress);
    // The data set gets a plain pointer; m_connection keeps the ownership.
    m_notes->setRemoteServer(m_connection.get());
    m_notes->setProviderName(QStringLiteral("DtsPGnNotas"));
    m_notes->setSQL({QStringLiteral("select * from GN_NOTAS where FOR_NOTA = '%1' order by RMT_NOTA").arg(form)});
}

WanWorkstation::~WanWorkstation() = default;

void WanWorkstation::signOn(const QString &credential) {
    m_connection->Open();
    // Three arguments, the first of them a list itself. The third goes in empty and is read after
    // a refusal as its reason, so the list has to be a variable that outlives the call.
    QVariantList arguments{QVariantList{QStringLiteral("PRUEBA"), QStringLiteral("ANA"), credential,
                                        QStringLiteral("C"), 1, QStringLiteral("ZVaZeduv"),
                                        QStringLiteral("10.218.0.2"), QStringLiteral("DCOM")},
                           QVariant(), QString()};
    if (m_connection->AppServer().invoke(QStringLiteral("ProgramLogin"), arguments).toInt() != 0)
        throw Error(QStringLiteral("sign-on refused: ") + arguments.at(2).toString());
    QVariantList company{QVariantList{1}};
    m_connection->AppServer().invoke(QStringLiteral("AsignaEmpresa"), company);
}

void WanWorkstation::openNotes() {
    // Closed first so that the method can also be called while the set is open.
    m_notes->close();
    m_notes->open();
}

// Numbers run from `first` upwards: first 5 and count 3 give notes 5, 6 and 7, and a count of 0
// adds none. Each row is posted on its own, so an exception midway leaves the earlier ones posted.
void WanWorkstation::appendNotes(int first, int count) {
    for (int number = first; number < first + count; ++number) {
        m_notes->append();
        m_notes->fieldByName(QStringLiteral("FOR_NOTA")).setValue(m_form);
        m_notes->fieldByName(QStringLiteral("RMT_NOTA")).setValue(number);
        m_notes->fieldByName(QStringLiteral("TEM_NOTA")).setValue(QStringLiteral("Tema %1").arg(number));
        m_notes->fieldByName(QStringLiteral("DES_NOT1")).setValue(QString(QStringLiteral("Nota de ") + m_form));
        m_notes->fieldByName(QStringLiteral("FEC_NOTA")).setValue(QDateTime::currentDateTime());
        m_notes->post();
    }
}

// Asks the server through a data set and provider of its own, so the answer does not come from the
// rows m_notes holds. The numbers are in ascending order.
QList<int> WanWorkstation::storedNotes() {
    SClientDataSet reader;
    reader.setRemoteServer(m_connection.get());
    reader.setProviderName(QStringLiteral("DtsPTemporal"));
    reader.setSQL(
        {QStringLiteral("select RMT_NOTA from GN_NOTAS where FOR_NOTA = '%1' order by RMT_NOTA").arg(m_form)});
    reader.open();
    QList<int> numbers;
    for (reader.first(); !reader.eof(); reader.next())
        numbers.append(reader.fieldByName(QStringLiteral("RMT_NOTA")).asInteger());
    return numbers;
}

namespace {

// One of the server's counter functions for document 40 of company 1, called as the process
// form calls it (TFrmCliAncestro::ExecRemoteFunctionTS over the method Generic); its first datum.
QVariant counterFunction(SDCOMConnection &connection, const QString &function) {
    const QDate today = QDate::currentDate();
    QVariant out;
    QString error;
    if (TFrmCliAncestro::ExecRemoteFunctionTS(
            connection, function, QVariantList{1, WanAppServer::CounterDocument, today.year(), today.month()}, out,
            error) != 0)
        throw Error(function + QStringLiteral(": ") + error);
    // An empty list yields an invalid QVariant here instead of an out-of-range access.
    return out.toList().value(0);
}

} // namespace

// Reads the counter, then advances it in a second call, and returns the number read before the
// advance: if the server answers 17 and confirms, the result is 17. Zero, a negative number or a
// missing confirmation throws, so a returned number is always positive and confirmed.
int WanWorkstation::takeConsecutive() {
    const int number = int(variant::toInteger(counterFunction(*m_connection, QStringLiteral("LeerConsecutivo"))));
    if (number <= 0)
        throw Error(QStringLiteral("LeerConsecutivo answered %1").arg(number));
    if (!variant::toBoolean(counterFunction(*m_connection, QStringLiteral("AvanzarConsecutivo"))))
        throw Error(QStringLiteral("AvanzarConsecutivo did not confirm number %1").arg(number));
    return number;
}

// Gives 0 also when the session is not a resumable one, so 0 alone does not prove that the link
// held.
int WanWorkstation::resumptions() const {
    auto *session = dynamic_cast<ResumableSession *>(&m_connection->AppServer());
    return session ? session->resumptions() : 0;
}

} // namespace quenza::test
