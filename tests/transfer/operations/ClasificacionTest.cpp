/*
 * Runs Clasificacion over mirror folders in a temporary directory and checks where each file is
 * copied and what the memo says about it. The fixture holds the controls, the memo and the
 * progress report; a test writes files, switches on the FTP walk, the regional walk or both, calls
 * run() and reads the results back. A run writes to the controls as well, so dates and folders can
 * differ afterwards. The last tests compare the preview, which may change nothing on disk, with
 * what a run then does.
 */
#include "OperationTestSupport.h"

#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "support/ScriptedPrompts.h"
#include "transfer/Clasificacion.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenza::transfer {
namespace {

using test::filesBelow;
using test::readFile;
using test::writeFile;

// Ends the report of a file in the memo; reportOf() cuts at this line, so it must match the memo's
// text exactly.
const QString separator = QStringLiteral("----------------------");

class ClasificacionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The format settings are shared by the whole process. They are saved, set to defaults so
        // that dates are read the same way in each test, and put back in TearDown().
        m_savedSettings = formatSettings();
        formatSettings() = FormatSettings{};
        // Day, month and year in short form: 1 February 2024. A run rewrites both fields as
        // 01/02/2024.
        controles.fecha1 = QStringLiteral("1/2/24");
        controles.fecha2 = QStringLiteral("1/2/24");
        controles.espejoFtp = path(QStringLiteral("ftp"));
        controles.espejoRegional = path(QStringLiteral("regional"));
        controles.raiz = path(QStringLiteral("clasificacion"));
        QDir().mkpath(controles.espejoFtp);
        QDir().mkpath(controles.espejoRegional);
        QDir().mkpath(controles.raiz);
    }
    void TearDown() override { formatSettings() = m_savedSettings; }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    // Built on the control's current value and not on a fixed folder: after a test changes
    // espejoFtp, or a regional walk changes espejoRegional, the same call names another place.
    QString ftp(const QString &relative) const { return controles.espejoFtp + QLatin1Char('/') + relative; }
    QString regional(const QString &relative) const { return controles.espejoRegional + QLatin1Char('/') + relative; }
    QStringList classified() const { return filesBelow(controles.raiz); }

    // Makes a new Clasificacion on the same controls and memo, as a second press of the button
    // would. The count of refreshes starts again, so it speaks for the latest run alone.
    void run() {
        refreshes = 0;
        Clasificacion(controles, memo, progress).clasificar([this] { ++refreshes; });
    }
    // The lines the memo holds for one file, from its "Analizando Archivo: " line to its hyphens.
    QStringList reportOf(const QString &analysed) const {
        // The whole line has to match. The FTP walk writes the bare file name there and the
        // regional walk the full path, so callers pass one or the other.
        const qsizetype start = memo.lines.indexOf(QStringLiteral("Analizando Archivo: ") + analysed);
        if (start < 0)
            return {};
        const qsizetype end = memo.lines.indexOf(separator, start);
        return memo.lines.mid(start + 1, end - start - 1);
    }
    QStringList analysed() const {
        QStringList names;
        for (const QString &line : memo.lines) {
            // The label with its final blank is 20 characters long, which is where mid() starts.
            if (line.startsWith(QStringLiteral("Analizando Archivo: ")))
                names.append(line.mid(20));
        }
        return names;
    }

    QTemporaryDir m_dir;
    FormatSettings m_savedSettings;
    ControlesClasificacion controles;
    test::RecordingLog memo;
    test::RecordingReport progress;
    int refreshes = 0;
};

TEST_F(ClasificacionTest, NeitherWalkLeavesOnlyTheClosingLine) {
    writeFile(ftp(QStringLiteral("SUB/A020124PED_1.txt")));
    // A line left from before must disappear, since the run starts the memo afresh.
    memo.append(QStringLiteral("de la corrida anterior"));

    run();

    EXPECT_EQ(memo.lines, QStringList{QStringLiteral("Proceso de Clasificación de Regionales Terminado")});
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(classified().isEmpty());
}

TEST_F(ClasificacionTest, FtpWalkFilesByTypeCodeAndCategoryLetter) {
    // The name gives the category letter, then month, day and year, then the type code:
    // A020224PED_1.txt is of 2 February 2024 and falls outside the range of one day. The list also
    // holds a letter without a category, a lower-case code, a name without a code, an upper-case
    // extension and one that is not text.
    for (const char *name :
         {"S020124PED_1.txt", "X020124PED_1.txt", "A020124ped_1.txt", "A020124.txt", "J020124MEDIC_0001.txt",
          "T020124PIG_2.txt", "A020124PED_3.TXT", "A020224PED_1.txt", "A020124PED_9.doc"})
        writeFile(ftp(QStringLiteral("SUB/")) + QString::fromLatin1(name), name);
    writeFile(ftp(QStringLiteral("A020124PED_7.txt"))); // directly in the mirror: not classified
    const QDateTime old(QDate(2024, 2, 1), QTime(8, 0));
    // The copy must keep this time, which is checked below; a copy stamped with the moment of the
    // run would differ.
    test::setModified(ftp(QStringLiteral("SUB/T020124PIG_2.txt")), old);
    controles.clasificarFtp = true;

    run();

    // The run writes the dates back to the controls with four-digit years.
    EXPECT_EQ(controles.fecha1, QStringLiteral("01/02/2024"));
    EXPECT_EQ(controles.fecha2, QStringLiteral("01/02/2024"));
    // The type code is compared with its case: PED goes to PLAN EDUCACIONAL, while "ped" and a
    // missing code both go to DEDUCCIONES. J and S both lead to JUBILADOS. The extension is
    // matched regardless of case, so .TXT is taken.
    EXPECT_EQ(classified(), (QStringList{
                                QStringLiteral("DEDUCCIONES/ACTIVOS/A020124.txt"),
                                QStringLiteral("DEDUCCIONES/ACTIVOS/A020124ped_1.txt"),
                                QStringLiteral("PIGNORACIONES/TEMPORALES/T020124PIG_2.txt"),
                                QStringLiteral("PLAN EDUCACIONAL/ACTIVOS/A020124PED_3.TXT"),
                                QStringLiteral("PLAN EDUCACIONAL/JUBILADOS/S020124PED_1.txt"),
                                QStringLiteral("SERVICIOS MÉDICOS/JUBILADOS/J020124MEDIC_0001.txt"),
                            }));
    // Each file was written with its own name as content, so this shows that the right file was
    // copied.
    EXPECT_EQ(readFile(controles.raiz + QStringLiteral("/PLAN EDUCACIONAL/JUBILADOS/S020124PED_1.txt")),
              "S020124PED_1.txt");
    EXPECT_EQ(QFileInfo(controles.raiz + QStringLiteral("/PIGNORACIONES/TEMPORALES/T020124PIG_2.txt")).lastModified(),
              old);
    // Listed in name order regardless of case; the .doc and the file of the mirror itself are not.
    EXPECT_EQ(analysed(), (QStringList{QStringLiteral("A020124.txt"), QStringLiteral("A020124ped_1.txt"),
                                       QStringLiteral("A020124PED_3.TXT"), QStringLiteral("A020224PED_1.txt"),
                                       QStringLiteral("J020124MEDIC_0001.txt"), QStringLiteral("S020124PED_1.txt"),
                                       QStringLiteral("T020124PIG_2.txt"), QStringLiteral("X020124PED_1.txt")}));
    EXPECT_EQ(reportOf(QStringLiteral("A020224PED_1.txt")),
              QStringList{QStringLiteral("La Fecha del Archivo no coincide en el Rango.")});
    // A letter of no category still creates the type folder, and nothing more is said.
    EXPECT_EQ(reportOf(QStringLiteral("X020124PED_1.txt")), QStringList{QStringLiteral("Fecha del Archivo aceptada.")});
    EXPECT_TRUE(QFileInfo(controles.raiz + QStringLiteral("/PLAN EDUCACIONAL")).isDir());
    const qsizetype last = memo.lines.size();
    // The closing line of the regional walk appears although that walk is switched off; the FTP
    // walk puts its own closing line and a blank one before it.
    EXPECT_EQ(memo.lines.mid(last - 5),
              (QStringList{separator, QString(), QStringLiteral("Proceso de Clasificación de FTP Terminado"), QString(),
                           QStringLiteral("Proceso de Clasificación de Regionales Terminado")}));
    // Every file looked at reaches the job, copied or with why not.
    EXPECT_EQ(progress.files.size(), progress.filesTotal);
    // A file left out is reported with nothing after the arrow, as it has no destination.
    EXPECT_TRUE(progress.files.contains(QStringLiteral("OMITIDO ") + controles.espejoFtp +
                                        QStringLiteral("/SUB/A020224PED_1.txt -> ")))
        << progress.files.join(u'\n').toStdString();
}

TEST_F(ClasificacionTest, SecondRunCopiesNothingAndChangesNoFile) {
    for (const char *name : {"S020124PED_1.txt", "A020124.txt", "X020124PED_1.txt"})
        writeFile(ftp(QStringLiteral("SUB/")) + QString::fromLatin1(name), "nuevo");
    controles.clasificarFtp = true;
    run();
    const QString filed = controles.raiz + QStringLiteral("/DEDUCCIONES/ACTIVOS/A020124.txt");
    // Changing the copy by hand makes an overwrite visible, which equal contents would hide.
    writeFile(filed, "cambiado a mano");
    const QStringList before = classified();

    run();

    EXPECT_EQ(classified(), before);
    EXPECT_EQ(readFile(filed), "cambiado a mano");
    // Two, not three: X020124PED_1.txt has no category, so no copy of it is attempted.
    EXPECT_EQ(memo.lines.count(QStringLiteral("El Archivo no se puede copiar.")), 2);
    EXPECT_EQ(reportOf(QStringLiteral("A020124.txt")), (QStringList{QStringLiteral("Fecha del Archivo aceptada."),
                                                                    QStringLiteral("El Archivo no se puede copiar.")}));
}

TEST_F(ClasificacionTest, SameNameInTwoSubdirectoriesTheLaterSortingWins) {
    writeFile(ftp(QStringLiteral("aaa/A020124PED_1.txt")), "de aaa");
    writeFile(ftp(QStringLiteral("BBB/A020124PED_1.txt")), "de BBB");
    controles.clasificarFtp = true;

    run();

    // An existing file is not replaced, so the copy reached first keeps the place. The content
    // shows that BBB is visited before aaa, and the second attempt gives the one refusal counted
    // below.
    EXPECT_EQ(readFile(controles.raiz + QStringLiteral("/PLAN EDUCACIONAL/ACTIVOS/A020124PED_1.txt")), "de BBB");
    EXPECT_EQ(memo.lines.count(QStringLiteral("El Archivo no se puede copiar.")), 1);
}

TEST_F(ClasificacionTest, FtpWalkJudgesAnInvalidFileDateAsFirstOfJanuary1900) {
    // Month 99 and day XX make no date. This walk goes on with 1 January 1900 in its place, so the
    // file is first reported as invalid and then judged against the range like any other.
    writeFile(ftp(QStringLiteral("SUB/A99XX24PED_1.txt")));
    controles.clasificarFtp = true;
    run();
    EXPECT_EQ(reportOf(QStringLiteral("A99XX24PED_1.txt")),
              (QStringList{QStringLiteral("Fecha de Archivo no Válida."),
                           QStringLiteral("La Fecha del Archivo no coincide en el Rango.")}));

    // With the range set to that substitute day the same file is accepted and copied, though the
    // invalid date is still reported.
    controles.fecha1 = QStringLiteral("01/01/1900");
    controles.fecha2 = QStringLiteral("01/01/1900");
    run();
    EXPECT_EQ(
        reportOf(QStringLiteral("A99XX24PED_1.txt")),
        (QStringList{QStringLiteral("Fecha de Archivo no Válida."), QStringLiteral("Fecha del Archivo aceptada.")}));
    EXPECT_EQ(classified(), QStringList{QStringLiteral("PLAN EDUCACIONAL/ACTIVOS/A99XX24PED_1.txt")});
}

TEST_F(ClasificacionTest, FtpWalkStopsAtTheFirstSubdirectoryNamedInTheRootPath) {
    // From here on ftp() names folders below this new root, so the files must be written after the
    // change.
    controles.espejoFtp = path(QStringLiteral("MIRROR/NORTE"));
    // ORTE is contained in the root's own name, NORTE, and sorts between ABC and SUR. If the walk
    // merely skipped it, two files would be analysed; a single one shows that the walk ended
    // there.
    for (const char *sub : {"SUR", "ORTE", "ABC"})
        writeFile(ftp(QString::fromLatin1(sub) + QStringLiteral("/A020124PED_1.txt")));
    controles.clasificarFtp = true;

    run();

    EXPECT_EQ(analysed(), QStringList{QStringLiteral("A020124PED_1.txt")});
    // The three files share a name, so going on to another folder would also leave a refused copy
    // in the memo.
    EXPECT_EQ(memo.lines.count(QStringLiteral("El Archivo no se puede copiar.")), 0);
    EXPECT_EQ(classified().size(), 1);
}

TEST_F(ClasificacionTest, RegionalWalkRunsItsPhasesOverTheExistingRegions) {
    // Two of these must not be taken: the one in OTRO, whose folder names neither code, and
    // A020124_0.txt, which lies directly in its region and not in a subfolder.
    for (const char *file :
         {"MEDIC/A020124MEDIC_1.txt", "XMEDICX/A020124MEDIC_2.txt", "PED/A020124PED_1.txt", "OTRO/A020124PED_2.txt",
          "REGIONAL NORTE/A020124_0.txt", "REGIONAL NORTE/SUB1/A020124_1.txt", "REGIONAL NORTE/SUB2/A020124_2.txt",
          "Regional Oriente/SUB3/A020124_3.txt"})
        writeFile(regional(QString::fromUtf8(file)));
    // Kept apart because the walk moves espejoRegional through the regions, and regional() would
    // follow it.
    const QString root = controles.espejoRegional;
    controles.clasificarRegionales = true;

    run();

    // MEDIC and PED take only the root's subfolders naming them, a region all its own subfolders,
    // each phase from the last entry to the first; the missing regions are passed over.
    EXPECT_EQ(analysed(), (QStringList{regional(QStringLiteral("XMEDICX/A020124MEDIC_2.txt")),
                                       regional(QStringLiteral("MEDIC/A020124MEDIC_1.txt")),
                                       regional(QStringLiteral("PED/A020124PED_1.txt")),
                                       regional(QStringLiteral("REGIONAL NORTE/SUB2/A020124_2.txt")),
                                       regional(QStringLiteral("REGIONAL NORTE/SUB1/A020124_1.txt")),
                                       regional(QStringLiteral("Regional Oriente/SUB3/A020124_3.txt"))}));
    EXPECT_EQ(classified().size(), 6);
    // After a run that reached the last region the control is back on the root, so the next run
    // can start from it.
    EXPECT_EQ(controles.espejoRegional, root);
    EXPECT_EQ(memo.lines.constLast(), QStringLiteral("Proceso de Clasificación de Regionales Terminado"));

    // Without "REGIONAL ORIENTE" the list stays on the last region walked.
    QDir(regional(QStringLiteral("Regional Oriente"))).removeRecursively();
    run();
    EXPECT_EQ(controles.espejoRegional, root + QStringLiteral("/REGIONAL NORTE"));
}

TEST_F(ClasificacionTest, RegionalWalkReportsAnInvalidFileDateAndGoesOn) {
    writeFile(regional(QStringLiteral("PED/A99XX24PED_1.txt")));
    writeFile(regional(QStringLiteral("PED/A020124PED_2.txt")));
    controles.clasificarRegionales = true;
    test::ScriptedPrompts script;
    // An invalid date makes the regional walk ask with a message box, and the run would wait for
    // an answer. The script gives it, and expectUsedUp() below confirms that the question really
    // came.
    script.answerMessageBox(PromptButton::Ok, regional(QStringLiteral("PED")));
    ScopedPrompts installed(script);

    run();

    script.expectUsedUp();
    const QStringList report = reportOf(regional(QStringLiteral("PED/A99XX24PED_1.txt")));
    ASSERT_EQ(report.size(), 1);
    EXPECT_TRUE(report.at(0).startsWith(QStringLiteral("Error en el Archivo. "))) << report.at(0).toStdString();
    // The name holds 99XX24 as month, day and year; the message shows it rearranged as day, month
    // and year. Unlike the FTP walk, this one puts no other date in its place, so the error is the
    // whole report.
    EXPECT_TRUE(report.at(0).contains(QStringLiteral("XX/99/24"))) << report.at(0).toStdString();
    EXPECT_EQ(classified(), QStringList{QStringLiteral("PLAN EDUCACIONAL/ACTIVOS/A020124PED_2.txt")});
}

TEST_F(ClasificacionTest, BadRangeEndsTheRunBeforeAnyFile) {
    writeFile(ftp(QStringLiteral("SUB/A020124PED_1.txt")));
    writeFile(regional(QStringLiteral("PED/A020124PED_1.txt")));
    struct Case {
        const char *from;
        const char *to;
        bool regional;
        const char *message;
    };
    // Covers a text that is no date, a day that does not exist, 31 February, and a range that runs
    // backwards. The last is tried with either walk, since both have to check the range.
    for (const Case &c :
         {Case{"Unknown", "01/02/2024", false, "Unknown"}, Case{"01/02/2024", "31/02/2024", true, "31/02/2024"},
          Case{"02/02/2024", "01/02/2024", false, "La Fecha 2 del Rango debe ser Mayor o Igual a la Fecha 1"},
          Case{"02/02/2024", "01/02/2024", true, "La Fecha 2 del Rango debe ser Mayor o Igual a la Fecha 1"}}) {
        SCOPED_TRACE(c.message);
        controles.fecha1 = QString::fromLatin1(c.from);
        controles.fecha2 = QString::fromLatin1(c.to);
        controles.clasificarFtp = !c.regional;
        controles.clasificarRegionales = c.regional;
        // Tells which exception is due: the messages that quote a date text belong to a failed
        // conversion, and the one about the order of the range, which has no slash, to a plain
        // Error.
        const bool conversion = QString::fromLatin1(c.message).contains(QLatin1Char('/')) ||
                                QString::fromLatin1(c.message) == QLatin1String("Unknown");
        try {
            run();
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "the run went on";
        } catch (const ConversionError &error) {
            EXPECT_TRUE(conversion);
            EXPECT_TRUE(error.message().contains(QString::fromLatin1(c.message))) << error.what();
        } catch (const Error &error) {
            EXPECT_FALSE(conversion);
            EXPECT_EQ(error.message(), QString::fromLatin1(c.message));
        }
        // Not even the closing line is written, and the view is not refreshed, because the range
        // is checked before the walks begin.
        EXPECT_TRUE(memo.lines.isEmpty());
        EXPECT_EQ(refreshes, 0);
    }
    EXPECT_TRUE(classified().isEmpty());
}

TEST_F(ClasificacionTest, EncryptedRunTakesOnlyTeaFiles) {
    for (const char *file :
         {"SUB/A020124PED_1.txt", "SUB/A020124PED_2.tea", "PED/A020124PED_3.txt", "PED/A020124PED_4.TEA"})
        writeFile(ftp(QString::fromLatin1(file)));
    for (const char *file : {"PED/A020124PED_5.txt", "PED/A020124PED_6.tea"})
        writeFile(regional(QString::fromLatin1(file)));
    controles.clasificarFtp = true;
    controles.clasificarRegionales = true;
    // Each walk has its own mask, so both have to be set; with one left out that walk would go on
    // taking text files.
    controles.mascaraFtp = mascaraClasificacion(true);
    controles.mascaraRegional = mascaraClasificacion(true);

    run();

    // The mask ignores case, as .TEA is taken along with .tea, and the .txt files beside them are
    // not even analysed.
    EXPECT_EQ(analysed(), (QStringList{QStringLiteral("A020124PED_2.tea"), QStringLiteral("A020124PED_4.TEA"),
                                       regional(QStringLiteral("PED/A020124PED_6.tea"))}));
    EXPECT_EQ(mascaraClasificacion(false), QStringLiteral("*.txt"));
}

TEST_F(ClasificacionTest, FoldersThatCannotBeCreatedAreReported) {
    struct Case {
        QStringList blockers; // files standing where a folder is needed
        QStringList expected;
    };
    // A file with the name of a needed folder makes creating that folder fail. The first case
    // blocks the type folder and the second the category folder inside it. For DEDUCCIONES the
    // message names the code from the file, "ped", and not the folder.
    const Case cases[] = {
        {{QStringLiteral("PLAN EDUCACIONAL"), QStringLiteral("DEDUCCIONES")},
         {QStringLiteral("No se puede crear el Directorio de PLAN EDUCACIONAL."),
          QStringLiteral("No se puede crear el Directorio de ped")}},
        {{QStringLiteral("PLAN EDUCACIONAL/JUBILADOS"), QStringLiteral("DEDUCCIONES/ACTIVOS")},
         {QStringLiteral("No se puede crear el Directorio de JUBILADOS de PLAN EDUCACIONAL."),
          QStringLiteral("No se puede crear el Directorio de ACTIVOS de ped")}},
    };
    writeFile(ftp(QStringLiteral("SUB/S020124PED_1.txt")));
    writeFile(ftp(QStringLiteral("SUB/A020124ped_1.txt")));
    controles.clasificarFtp = true;
    for (const Case &c : cases) {
        // Clears the blockers and folders of the case before; writing the new blockers creates the
        // folder again.
        QDir(controles.raiz).removeRecursively();
        for (const QString &blocker : c.blockers)
            writeFile(controles.raiz + QLatin1Char('/') + blocker);

        run();

        // The date is accepted first, so the folder message is the second and last line: the copy
        // is not tried after it.
        EXPECT_EQ(reportOf(QStringLiteral("S020124PED_1.txt")),
                  (QStringList{QStringLiteral("Fecha del Archivo aceptada."), c.expected.at(0)}));
        EXPECT_EQ(reportOf(QStringLiteral("A020124ped_1.txt")),
                  (QStringList{QStringLiteral("Fecha del Archivo aceptada."), c.expected.at(1)}));
        EXPECT_EQ(classified().size(), 2); // only the blockers
    }
}

} // namespace
} // namespace quenza::transfer

namespace quenza::transfer {
namespace {

// Everything below `root` with its content, hidden entries and folders included.
QMap<QString, QByteArray> snapshot(const QString &root) {
    QMap<QString, QByteArray> entries;
    // Hidden entries are included so that a temporary or lock file would be noticed as well.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        // Folders get a marker as their value, so a folder created without any file in it still
        // changes the snapshot. The text must not be used as the content of a test file.
        entries.insert(entry, it.fileInfo().isDir() ? QByteArray("<dir>") : readFile(entry));
    }
    return entries;
}

// The preview, on both walks, touches nothing, and says for each file what the run then does.
TEST_F(ClasificacionTest, PreviewListsWhatTheRunThenWritesWithoutTouchingAFile) {
    controles.clasificarFtp = true;
    controles.clasificarRegionales = true;
    // The files stand for the possible outcomes, with an accepted one and one without a date in
    // both walks. Their names all differ, because the reasons are collected by file name further
    // down.
    writeFile(ftp(QStringLiteral("SUB/A020124PED_1.txt")), "aceptado");
    writeFile(ftp(QStringLiteral("SUB/J020124MEDIC_2.txt")), "ya estaba");
    writeFile(ftp(QStringLiteral("SUB/A020224PED_3.txt")), "fuera");
    writeFile(ftp(QStringLiteral("SUB/Axx0124PED_4.txt")), "sin fecha");
    writeFile(ftp(QStringLiteral("SUB/X020124PED_5.txt")), "sin categoria");
    writeFile(regional(QStringLiteral("MEDIC_01/T020124MEDIC_6.txt")), "regional");
    writeFile(regional(QStringLiteral("MEDIC_01/Txx0124MEDIC_7.txt")), "regional sin fecha");
    // The folder is spelled in lower case while the run's own name for it is in capitals. The
    // preview has to find the existing copy there all the same and answer "ya existe".
    writeFile(controles.raiz + QStringLiteral("/servicios médicos/JUBILADOS/J020124MEDIC_2.txt"), "vieja");
    const QMap<QString, QByteArray> before = snapshot(m_dir.path());

    const QList<EntradaVistaPrevia> preview = Clasificacion::vistaPrevia(controles);

    // Compares the whole temporary directory, mirrors included, so a folder created early or a
    // source that was changed would show.
    EXPECT_EQ(snapshot(m_dir.path()), before);
    QMap<QString, QString> reasons;
    for (const EntradaVistaPrevia &entry : preview)
        reasons.insert(QFileInfo(entry.origen).fileName(), entry.motivo);
    EXPECT_EQ(reasons,
              (QMap<QString, QString>{{QStringLiteral("A020124PED_1.txt"), QStringLiteral("aceptado")},
                                      {QStringLiteral("J020124MEDIC_2.txt"), QStringLiteral("ya existe")},
                                      {QStringLiteral("A020224PED_3.txt"), QStringLiteral("fuera del rango")},
                                      {QStringLiteral("Axx0124PED_4.txt"), QStringLiteral("fecha no válida")},
                                      {QStringLiteral("X020124PED_5.txt"), QStringLiteral("sin categoría")},
                                      {QStringLiteral("T020124MEDIC_6.txt"), QStringLiteral("aceptado")},
                                      {QStringLiteral("Txx0124MEDIC_7.txt"), QStringLiteral("fecha no válida")}}));

    test::ScriptedPrompts script;
    // One answer is enough: the FTP file without a date is just reported, while the regional one
    // asks.
    script.answerMessageBox(PromptButton::Ok); // the regional file without a date
    ScopedPrompts installed(script);
    run();

    // What the run wrote is exactly what the preview accepted, where it said.
    QMap<QString, QByteArray> written;
    const QMap<QString, QByteArray> after = snapshot(controles.raiz);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // Leaves out folders and whatever was there before the run, so the copy that already
        // existed does not count as written.
        if (it.value() != "<dir>" && !before.contains(it.key()))
            written.insert(it.key(), it.value());
    }
    QMap<QString, QByteArray> accepted;
    for (const EntradaVistaPrevia &entry : preview) {
        if (entry.motivo == u"aceptado")
            accepted.insert(entry.destino, readFile(entry.origen));
    }
    EXPECT_EQ(written, accepted);
    EXPECT_EQ(readFile(controles.raiz + QStringLiteral("/servicios médicos/JUBILADOS/J020124MEDIC_2.txt")), "vieja");
}

// Two offices deliver a file of the same name: the run copies the first and finds the second's
// place taken, so the preview must not promise both.
TEST_F(ClasificacionTest, PreviewOfTwoFilesForOnePlaceAcceptsOnlyTheOneTheRunCopies) {
    controles.clasificarFtp = true;
    writeFile(ftp(QStringLiteral("NOR01/A020124PED_1.txt")), "norte");
    writeFile(ftp(QStringLiteral("ORI04/A020124PED_1.txt")), "oriente");

    const QList<EntradaVistaPrevia> preview = Clasificacion::vistaPrevia(controles);
    // Has to stop the test on failure, as the two entries are read by index next.
    ASSERT_EQ(preview.size(), 2);
    QStringList reasons{preview.at(0).motivo, preview.at(1).motivo};
    // Sorted because the test does not fix which of the two offices comes first.
    reasons.sort();
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("aceptado"), QStringLiteral("ya existe")}));
    EXPECT_EQ(preview.at(0).destino, preview.at(1).destino);

    run();
    // Takes whichever entry was accepted; the contents "norte" and "oriente" differ, so the check
    // below proves that the run copied that very file and not the other.
    const EntradaVistaPrevia &accepted = preview.at(0).motivo == u"aceptado" ? preview.at(0) : preview.at(1);
    EXPECT_EQ(readFile(accepted.destino), readFile(accepted.origen));
}

} // namespace
} // namespace quenza::transfer
