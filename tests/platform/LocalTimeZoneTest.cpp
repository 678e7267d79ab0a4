/*
 * Checks that pinning keeps a TZ already set and otherwise points it at /etc/localtime where that
 * exists.
 */
#include "platform/LocalTimeZone.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(LocalTimeZone, PinsTheSystemZoneOnlyWhenNoneIsSet) {
    const QByteArray saved = qgetenv("TZ");
    // qgetenv() gives an empty result for both an unset and an empty TZ; this flag tells them
    // apart for the restore.
    const bool wasSet = qEnvironmentVariableIsSet("TZ");

    qputenv("TZ", "America/Bogota");
    quenza::pinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), QByteArrayLiteral("America/Bogota")) << "a zone the user chose stays";

    qunsetenv("TZ");
    quenza::pinLocalTimeZone();
    if (QFileInfo::exists(QStringLiteral("/etc/localtime")))
        EXPECT_EQ(qgetenv("TZ"), QByteArrayLiteral(":/etc/localtime"));
    else
        EXPECT_FALSE(qEnvironmentVariableIsSet("TZ"));

    if (wasSet)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
}
