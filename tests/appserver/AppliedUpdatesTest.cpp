// An apply named with an apply id: sent again under the same name, it answers what was stored.

#include "ServerFixture.h"

#include "appserver/ServerObject.h"
#include "platform/Errors.h"
#include "platform/automation/ProviderProtocol.h"

#include <QUuid>

namespace quenza::appserver::test {
namespace {

class AppliedUpdatesTest : public ServerFixture {
protected:
    // An apply of `delta` named `id`; returns the number of refused records.
    static int applyNamed(automation::Dispatch &server, const dataset::Delta &delta, const QString &id,
                          int maxErrors = -1) {
        QVariantList arguments{QStringLiteral("SPrvdrNmCotra"), delta.toBytes(), maxErrors, QVariant(), QVariant(), id};
        const QVariant errors = server.invoke(QString::fromLatin1(automation::provider::ApplyUpdates), arguments);
        EXPECT_EQ(dataset::updateErrorsFromBytes(errors.toByteArray()).size(), arguments.at(3).toInt());
        return arguments.at(3).toInt();
    }
    int storedSettings() const { return rawValue(QStringLiteral("SELECT COUNT(*) FROM NM_COTRA")).toInt(); }
    static QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

TEST_F(AppliedUpdatesTest, TheSameNameSentAgainAnswersTheStoredApplyWithoutApplyingAgain) {
    ServerObject first(config());
    signOn(first, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    const QString id = newId();
    EXPECT_EQ(applyNamed(first, transferSettingsInserts({1, 2}), id), 0);
    EXPECT_EQ(applyNamed(first, transferSettingsInserts({1, 2}), id), 0) << "sent again, it was refused";
    // From another session of the same user (the server lost the first one): the same.
    ServerObject again(config());
    signOn(again, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    EXPECT_EQ(applyNamed(again, transferSettingsInserts({1, 2}), id), 0);
    EXPECT_EQ(storedSettings(), 2);
    // Under a new name the same changes are another apply, refused as duplicates.
    EXPECT_EQ(applyNamed(again, transferSettingsInserts({1, 2}), newId()), 2);
    EXPECT_EQ(storedSettings(), 2);
}

TEST_F(AppliedUpdatesTest, AnApplyUndoneOrAnotherUsersNameKeepsNoAnswer) {
    ServerObject ana(config());
    signOn(ana, QStringLiteral("ANA"), QStringLiteral("clave-ana"));
    ASSERT_TRUE(apply(ana, QStringLiteral("SPrvdrNmCotra"), transferSettingsInserts({1})).isEmpty());
    // Undone whole (one refusal is more than none allowed): nothing was stored under the name, so
    // the same name runs the apply again.
    const QString id = newId();
    EXPECT_EQ(applyNamed(ana, transferSettingsInserts({2, 1}), id, 0), 2);
    EXPECT_EQ(storedSettings(), 1);
    EXPECT_EQ(applyNamed(ana, transferSettingsInserts({2}), id), 0);
    EXPECT_EQ(storedSettings(), 2);

    // Another user cannot take ANA's answer by her name; the apply is refused, nothing stored.
    ServerObject luis(config());
    signOn(luis, QStringLiteral("LUIS"), QStringLiteral("clave-luis"), 2);
    EXPECT_THROW(applyNamed(luis, transferSettingsInserts({2}), id), DatabaseError);
    EXPECT_EQ(storedSettings(), 2);
    EXPECT_THROW(applyNamed(ana, transferSettingsInserts({2}), QStringLiteral("no-es-un-uuid")), Error);
}

} // namespace
} // namespace quenza::appserver::test
