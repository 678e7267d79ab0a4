// A run killed with SIGKILL at every point where it reports into its job (a child process that
// kills itself there, so no point depends on timing): no partial file ever carries a final name,
// no source is lost, and the next run completes the work and removes what the killed one left.

#include "OperationTestSupport.h"

#include "platform/Job.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"
#include "transfer/Clasificacion.h"
#include "transfer/CopiaBackUp.h"
#include "transfer/CopiaRegional.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quenza::transfer {
namespace {

using test::readFile;
using test::writeFile;

// Merges and replaces whatever a later run finds, so it can complete an earlier run's work.
class AnswerToComplete final : public Prompts {
public:
    PromptButton messageBox(const QString &, const QString &, PromptButtons, PromptIcon) override {
        return PromptButton::Ok;
    }
    PromptButton messageDialog(const QString &, DialogType, PromptButtons) override { return PromptButton::Ok; }
    int question(const QString &, const QString &, const QStringList &choices, int escapeChoice) override {
        for (const QString &choice : {QStringLiteral("Combinar"), QStringLiteral("Reemplazar todos")}) {
            if (choices.contains(choice))
                return int(choices.indexOf(choice));
        }
        return escapeChoice;
    }
    std::optional<QString> browseForFolder(const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogOptions &) override { return std::nullopt; }
    std::optional<QString> openFile(const FileDialogOptions &) override { return std::nullopt; }
};

// Counts the points where a run reports, and kills the process at the chosen one.
class KillAt final : public JobReport {
public:
    explicit KillAt(int point)
        : m_point(point) {}
    int points() const { return m_seen; }

    void addToTotals(qint64, qint64) override { reached(); }
    void beginFile(const QString &, const QString &, qint64, FileAction) override { reached(); }
    void addBytes(qint64) override { reached(); }
    void endFile(FileResult, const QString &, const QByteArray &) override { reached(); }
    void recordFinished(const FinishedFile &) override { reached(); }
    void restartFile() override { reached(); }
    LogSink &buffered(LogSink &memo) override { return memo; }
    void checkCancelled() override { reached(); }

private:
    void reached() {
        if (++m_seen == m_point)
            ::kill(::getpid(), SIGKILL);
    }
    int m_point;
    int m_seen = 0;
};

// Every file below `root` (hidden ones too) with its content, by path relative to `root`.
QMap<QString, QByteArray> contentBelow(const QString &root) {
    QMap<QString, QByteArray> files;
    QDirIterator entries(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

// Whether some component of `relative` is the temporary name of a copy in progress.
bool isLeftover(const QString &relative) {
    const QStringList parts = relative.split(u'/');
    return std::any_of(parts.cbegin(), parts.cend(), isTemporaryCopyName);
}

struct KillRow {
    const char *name;
    // Fills `root`/origen; what the run reads.
    std::function<void(const QString &root)> prepare;
    // One run of the operation over `root`; `attempt` tells runs apart (the backup's moment).
    std::function<void(const QString &root, JobReport &report, int attempt)> run;
    bool moves; // the sources go once their copies are in place
    const char *destination;
    bool acrossFileSystems = false;
};

void PrintTo(const KillRow &row, std::ostream *out) {
    *out << row.name;
}

// Sources of a few sizes, one of them large enough to be copied in several chunks.
void sources(const QString &folder) {
    writeFile(folder + QStringLiteral("/A020124PED_1.txt"), QByteArray(5 << 20, 'p'));
    writeFile(folder + QStringLiteral("/J020124MEDIC_0001.txt"), "medic");
    writeFile(folder + QStringLiteral("/T020124PIG_2.txt"), QByteArray(70000, 't'));
}

class KillTest : public testing::TestWithParam<KillRow> {
protected:
    // A fresh tree for one run of the row.
    QString freshRoot() {
        m_roots.push_back(std::make_unique<QTemporaryDir>());
        const QString root = m_roots.back()->path();
        GetParam().prepare(root);
        return root;
    }

    // The destination's files once the row ran undisturbed.
    QMap<QString, QByteArray> completed(int &points) {
        const QString root = freshRoot();
        KillAt counting(0);
        ScopedPrompts installed(m_answers);
        GetParam().run(root, counting, 0);
        points = counting.points();
        return contentBelow(root + QLatin1Char('/') + QString::fromLatin1(GetParam().destination));
    }

    AnswerToComplete m_answers;
    std::vector<std::unique_ptr<QTemporaryDir>> m_roots;
};

QString otherFileSystem(const QString &root);

TEST_P(KillTest, AKilledRunLeavesNoPartialFileAndLosesNoSourceAndTheNextRunCompletes) {
    const KillRow &row = GetParam();
    if (row.acrossFileSystems && otherFileSystem(QDir::tempPath()).isEmpty())
        GTEST_SKIP() << "no second file system for temporary folders";
    int points = 0;
    const QMap<QString, QByteArray> expected = completed(points);
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_GT(points, 3);
    const bool backup = QString::fromLatin1(row.name) == QLatin1String("CopiarBackUp");
    // The backup's folder carries the moment of its run; compared by what lies below it.
    QMap<QString, QByteArray> expectedBelow;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        expectedBelow.insert(it.key().section(u'/', 1), it.value());

    for (int point = 1; point <= points; ++point) {
        SCOPED_TRACE(testing::Message() << "killed at report point " << point << " of " << points);
        const QString root = freshRoot();
        const QString destination = root + QLatin1Char('/') + QString::fromLatin1(row.destination);
        const QMap<QString, QByteArray> before = contentBelow(root + QStringLiteral("/origen"));
        QMap<QString, QByteArray> byName;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            byName.insert(QFileInfo(it.key()).fileName(), it.value());

        ScopedPrompts installed(m_answers);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // A folder copy reports a file's bytes while its worker copies it, so a run may have fewer
        // points than the counting run: past its last one it completes, which the checks below
        // hold it to as they hold a killed run. A run that fails is no such completion.
        constexpr int completedBeforeThePoint = 3;
        if (child == 0) {
            KillAt kill(point);
            try {
                row.run(root, kill, 1);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(completedBeforeThePoint);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == completedBeforeThePoint;
        ASSERT_TRUE(killed || (completed && point > 1)) << "the run failed or ended before its point";

        // Under a final name only complete copies.
        const QMap<QString, QByteArray> left = contentBelow(destination);
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            if (!isLeftover(it.key())) {
                EXPECT_EQ(it.value(), byName.value(QFileInfo(it.key()).fileName())) << it.key().toStdString();
            }
        }
        // Every source is still there, or complete at its destination.
        const QMap<QString, QByteArray> stillThere = contentBelow(root + QStringLiteral("/origen"));
        QMap<QString, QByteArray> placed;
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            if (!isLeftover(it.key()))
                placed.insert(QFileInfo(it.key()).fileName(), it.value());
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QString name = QFileInfo(it.key()).fileName();
            EXPECT_TRUE(stillThere.value(it.key()) == it.value() || placed.value(name) == it.value())
                << "lost " << it.key().toStdString();
        }

        // The next run completes the work and removes the leftovers.
        KillAt none(0);
        row.run(root, none, 2);
        QMap<QString, QByteArray> after = contentBelow(destination);
        for (const QString &path : after.keys())
            EXPECT_FALSE(isLeftover(path)) << "left over: " << path.toStdString();
        if (backup) {
            // The second run made its own complete backup; the first left none that looks whole.
            QStringList folders = QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
            EXPECT_TRUE(folders.size() == 1 || folders.size() == 2) << folders.join(u' ').toStdString();
            for (const QString &folder : folders) {
                QMap<QString, QByteArray> one;
                for (auto it = after.cbegin(); it != after.cend(); ++it) {
                    if (it.key().startsWith(folder + QLatin1Char('/')))
                        one.insert(it.key().section(u'/', 1), it.value());
                }
                EXPECT_EQ(one, expectedBelow) << folder.toStdString();
            }
        } else {
            EXPECT_EQ(after, expected);
        }
        if (row.moves) {
            EXPECT_TRUE(contentBelow(root + QStringLiteral("/origen")).isEmpty());
        }
    }
}

ControlesClasificacion clasificacionEn(const QString &root) {
    ControlesClasificacion controles;
    controles.fecha1 = QStringLiteral("01/02/2024");
    controles.fecha2 = QStringLiteral("01/02/2024");
    controles.clasificarFtp = true;
    controles.espejoFtp = root + QStringLiteral("/origen");
    controles.raiz = root + QStringLiteral("/clasificacion");
    return controles;
}

// A second file system for the move that copies, when the machine has one for temporary folders.
QString otherFileSystem(const QString &root) {
    static QTemporaryDir other(QStringLiteral("/dev/shm/quenza-kill-XXXXXX"));
    struct stat here {
    }, there{};
    if (!other.isValid() || ::stat(QFile::encodeName(root).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        return {};
    return other.path();
}

INSTANTIATE_TEST_SUITE_P(
    EachLocalOperation, KillTest,
    testing::Values(KillRow{"Clasificar",
                            [](const QString &root) {
                                sources(root + QStringLiteral("/origen/D020124"));
                                QDir().mkpath(root + QStringLiteral("/clasificacion"));
                            },
                            [](const QString &root, JobReport &report, int) {
                                ControlesClasificacion controles = clasificacionEn(root);
                                test::RecordingLog memo;
                                Clasificacion(controles, memo, report).clasificar();
                            },
                            false, "clasificacion"},
                    KillRow{"CopiarBackUp",
                            [](const QString &root) {
                                sources(root + QStringLiteral("/origen/NOMINA"));
                                writeFile(root + QStringLiteral("/origen/NOMINA/sub/b.txt"), "beta");
                            },
                            [](const QString &root, JobReport &report, int attempt) {
                                CopiaBackUp(root + QStringLiteral("/origen/NOMINA"), root + QStringLiteral("/copias"))
                                    .copiar(report, QDateTime(QDate(2024, 12, 5), QTime(9, 7, attempt)));
                            },
                            false, "copias"},
                    KillRow{"CopiaRegionalCopia",
                            [](const QString &root) {
                                sources(root + QStringLiteral("/origen/MEDIC"));
                                sources(root + QStringLiteral("/origen/REGIONAL NORTE/SUB"));
                                QDir().mkpath(root + QStringLiteral("/espejo"));
                            },
                            [](const QString &root, JobReport &report, int) {
                                CopiaRegional(root + QStringLiteral("/origen"), root + QStringLiteral("/espejo"), false)
                                    .copiar(report);
                            },
                            false, "espejo"},
                    KillRow{"CopiaRegionalMueveDeUnSistemaDeArchivosAOtro",
                            [](const QString &root) {
                                sources(root + QStringLiteral("/origen/MEDIC"));
                                sources(root + QStringLiteral("/origen/PED/SUB"));
                                // The mirror lies on another file system, so the move copies and then removes.
                                const QString espejo =
                                    otherFileSystem(root) + QLatin1Char('/') + QFileInfo(root).fileName();
                                QDir().mkpath(espejo);
                                QFile::link(espejo, root + QStringLiteral("/espejo"));
                            },
                            [](const QString &root, JobReport &report, int) {
                                const QString espejo = QFileInfo(root + QStringLiteral("/espejo")).canonicalFilePath();
                                CopiaRegional(root + QStringLiteral("/origen"), espejo, true).copiar(report);
                            },
                            true, "espejo", true}),
    [](const testing::TestParamInfo<KillRow> &row) { return std::string(row.param.name); });

} // namespace
} // namespace quenza::transfer
