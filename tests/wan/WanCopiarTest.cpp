// Copiar from a workstation over a lossy link to the company's FTP server, cut for 10 s in the
// middle of a file: the mirror ends complete and identical to the server's tree, no file under its
// final name is ever truncated, and the memo and the journal say what happened.

#include "WanFixture.h"
#include "support/wan/WanFileSite.h"
#include "support/wan/WanLossyCopiar.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace quenza::test {
namespace {

QString joined(const QStringList &lines) {
    return lines.join(QLatin1Char('\n'));
}

struct Case {
    const char *name;
    int idleTimeoutSeconds; // 0: the client's default patience, which outlasts the cut
    bool secondCopiarNeeded;

    friend void PrintTo(const Case &tested, std::ostream *out) { *out << tested.name; }
};

class WanCopiarTest : public WanFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(WanCopiarTest, CopiarOverALossyLinkCutMidFileEndsWithTheMirrorCompleteAndIdentical) {
    if (const QString reason = WanFileSite::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << "no FTP server: " << reason.toStdString();
    makeNetwork(1);
    if (IsSkipped() || HasFatalFailure())
        return;
    LossyCopiarOptions options;
    options.idleTimeoutSeconds = GetParam().idleTimeoutSeconds;
    // The company server's host also serves the company's FTP.
    const LossyCopiar copiar = runLossyCopiar(*network, *server, 0, WanNetwork::ServerHost, options);

    ASSERT_FALSE(copiar.runs.isEmpty());
    const QString size = QString::number(copiar.cutFileBytes);
    const std::string story = [&] {
        QString text;
        for (const LossyCopiarRun &run : copiar.runs)
            text += QStringLiteral("--- Copiar (%1 s)\n").arg(run.seconds) + joined(run.log) + QLatin1Char('\n');
        text += QStringLiteral("--- service\n") + copiar.serviceLog.right(4000);
        return text.toStdString();
    }();
    EXPECT_GT(copiar.cutAtByte, 0) << story;
    EXPECT_LT(copiar.cutAtByte, copiar.cutFileBytes) << "the cut came after the file, not in its middle";
    for (const LossyCopiarRun &run : copiar.runs)
        EXPECT_TRUE(run.wrongFinalFiles.isEmpty())
            << "under their final names: " << joined(run.wrongFinalFiles).toStdString() << "\n"
            << story;
    const LossyCopiarRun &last = copiar.runs.constLast();
    EXPECT_TRUE(last.complete) << story;
    EXPECT_TRUE(last.partialFiles.isEmpty()) << joined(last.partialFiles).toStdString();
    const QStringList done = journalLine(last, LossyCopiar::CutFile);
    ASSERT_FALSE(done.isEmpty()) << "the journal has no line for the file";
    EXPECT_EQ(done.at(7), QStringLiteral("HECHO"));
    EXPECT_TRUE(
        joined(last.log).contains(QStringLiteral("BTNCOPIAR - Archivo descargado: grande.bin (%1 bytes)").arg(size)))
        << story;
    RecordProperty("copiars", int(copiar.runs.size()));

    if (GetParam().secondCopiarNeeded) {
        ASSERT_EQ(copiar.runs.size(), 2) << "the first Copiar outlasted a cut longer than the client waits\n" << story;
    }
    if (copiar.runs.size() == 1)
        return;
    // The first Copiar said the file failed and kept what it had received; the second went on
    // from there and read only the missing bytes.
    const LossyCopiarRun &first = copiar.runs.constFirst();
    EXPECT_TRUE(std::any_of(first.partialFiles.cbegin(), first.partialFiles.cend(), [](const QString &partial) {
        return partial.startsWith(QStringLiteral("/NORTE/.grande.bin."));
    })) << joined(first.partialFiles).toStdString();
    const QStringList failed = journalLine(first, LossyCopiar::CutFile);
    ASSERT_FALSE(failed.isEmpty()) << "the journal has no line for the failed file";
    EXPECT_EQ(failed.at(7), QStringLiteral("FALLO"));
    EXPECT_FALSE(failed.at(8).isEmpty()) << "the journal does not say why it failed";
    EXPECT_TRUE(joined(first.log).contains(QStringLiteral("BTNCOPIAR - No se pudo descargar el archivo grande.bin")))
        << story;
    static const QRegularExpression resumed(
        QStringLiteral("Reanudando la descarga de grande\\.bin desde el byte (\\d+)"));
    const auto match = resumed.match(joined(last.log));
    ASSERT_TRUE(match.hasMatch()) << story;
    const qint64 from = match.captured(1).toLongLong();
    EXPECT_GE(from, copiar.cutAtByte) << "bytes received before the cut were fetched again";
    EXPECT_EQ(journalBytes(last, LossyCopiar::CutFile), copiar.cutFileBytes - from)
        << "the second Copiar read more than the missing bytes";
}

INSTANTIATE_TEST_SUITE_P(Cut, WanCopiarTest,
                         ::testing::Values(Case{"DefaultPatience", 0, false}, Case{"ClientGivesUpIn3s", 3, true}),
                         [](const ::testing::TestParamInfo<Case> &tested) { return std::string(tested.param.name); });

} // namespace
} // namespace quenza::test
