// The long operations run from the real main window as jobs: the strip beside ProgressBar1 shows
// them, its Cancel button stops them, the form is busy meanwhile and closing asks first.

#include "../window/VentanaTestSupport.h"
#include "platform/Job.h"
#include "platform/JobJournal.h"
#include "platform/Shell.h"
#include "transfer/DirectoryList.h"
#include "transfer/OperacionesPestanas.h"
#include "transfer/PropertyControls.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::test;

namespace {

// Makes the missing parent folders before opening, since QFile does not. A failed ASSERT returns
// from this helper only; the test goes on with the failure recorded.
void escribir(const QString &ruta, const QByteArray &contenido) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ruta).absolutePath()));
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write(contenido);
}

// Everything below `raiz`, hidden entries included.
QStringList todoBajo(const QString &raiz) {
    // Folders are listed along with files, so an empty or hidden folder left behind by a job shows
    // up. Without NoDotAndDotDot the dot entries could appear and an empty folder would not give
    // an empty list. Sorting makes the result comparable, as QDirIterator promises no order.
    QStringList entradas;
    QDirIterator recorrido(raiz, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (recorrido.hasNext())
        entradas.append(QDir(raiz).relativeFilePath(recorrido.next()));
    entradas.sort();
    return entradas;
}

// Finds a control by type and object name at any depth below the given widget. It throws instead
// of returning null, so callers get a reference they can use unchecked, and a wrong name ends the
// test with that name in the message.
template <typename Control> Control &control(QWidget &ventana, const QString &nombre) {
    auto *encontrado = ventana.findChild<Control *>(nombre);
    if (!encontrado)
        throw std::runtime_error("no control " + nombre.toStdString());
    return *encontrado;
}

// Sends a real press and release to the middle of the widget. Qt does not let a disabled button
// react to them, so the state is checked first to give a failure that names the button. A control
// on a tab page that is not in front counts as hidden, which is why the tests bring the page
// forward before they click.
void clic(QWidget &boton) {
    EXPECT_TRUE(boton.isVisible() && boton.isEnabled()) << boton.objectName().toStdString();
    QTest::mouseClick(&boton, Qt::LeftButton, {}, boton.rect().center());
}

// Shared ground for the job tests: an emptied journal, a backup ready to start and a clock that
// the tests drive. The tests hook into the progress bar's valueChanged, which is emitted while the
// job is running inside the click, and so act or look in the middle of it.
class TrabajoVentanaTest : public VentanaTest {
protected:
    // The journal is the process's: each test starts with none, whatever ran before it.
    void SetUp() override {
        VentanaTest::SetUp();
        // removeRecursively() also returns true when the directory does not exist, so the first
        // run on a clean machine passes.
        ASSERT_TRUE(QDir(JobJournal::defaultDirectory()).removeRecursively());
    }

    // The backup tab with a source of three 5 MiB files, each copied in two chunks; the jobs' clock
    // moves a report interval at every look, so every step is shown.
    TFrmVaZeduv &prepararBackUp() {
        sembrarNmCotra();
        TFrmVaZeduv &ventana = mostrar();
        EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
        // 5 << 20 is 5242880 bytes, so the three files add up to the 15,0 MB that the strip and
        // the closing line are expected to show.
        for (const char *nombre : {"a.bin", "b.bin", "c.bin"})
            escribir(m_origen + QLatin1Char('/') + QString::fromLatin1(nombre), QByteArray(5 << 20, 'n'));
        QDir().mkpath(m_destino);
        // The job reads the clock after this method has returned, so the time is kept in the
        // fixture and not in a local variable.
        ventana.Operaciones->usarReloj([this] { return m_ahora += Job::reportInterval; });
        // The page has to be in front, or clic() would find its controls hidden.
        ventana.PgcOpciones->setCurrentWidget(ventana.TbsCopias);
        ventana.LstDirBU1->setDirectory(m_origen);
        ventana.LstDirBU2->setDirectory(m_destino);
        return ventana;
    }

    // Initialised from m_carpeta, which is ready by then because the base class is constructed
    // first.
    QString m_origen = m_carpeta.filePath(QStringLiteral("Datos/NOMINA"));
    QString m_destino = m_carpeta.filePath(QStringLiteral("Copias"));
    // Moves only forward, one report interval at each reading, and keeps its value when a test
    // prepares a second window.
    std::chrono::steady_clock::time_point m_ahora{};
};

// The test cancels from inside the job: the slot on the bar presses Cancel at the first progress
// shown, and the checks after the click on BtnBackUp look at what the stopped job left on disk, in
// the memo, on the form and in the journal.
TEST_F(TrabajoVentanaTest, CancelFromTheStripAbandonsTheFileInFlightAndSaysWhatWasDone) {
    TFrmVaZeduv &ventana = prepararBackUp();
    auto &barra = control<QProgressBar>(ventana, u"ProgressBar1"_qs);
    auto &cancelar = control<QPushButton>(ventana, u"BtnCancelarTrabajo"_qs);
    EXPECT_FALSE(cancelar.isEnabled()) << "nothing to cancel at rest";
    bool ocupada = false;
    // Runs in the middle of the job, called by the bar itself. The guard passes over the reset to
    // 0 and any change that finds Cancel disabled, where clic() would report a failure.
    QObject::connect(&barra, &QProgressBar::valueChanged, &cancelar, [&](int valor) {
        if (valor < 1 || !cancelar.isEnabled())
            return;
        // Only noted here and checked after the job. It has to be read before Cancel is pressed,
        // while the job is still in full run.
        ocupada = !ventana.BtnBackUp->isEnabled() && !ventana.PgcOpciones->isEnabled();
        ventana.grab().save(buildDir() + QStringLiteral("/screenshot-job-strip-running.png"));
        clic(cancelar);
    });

    clic(*ventana.BtnBackUp);

    // ocupada also stays false if the slot never got as far as pressing Cancel, so this line
    // proves that the cancellation came from the strip.
    EXPECT_TRUE(ocupada) << "the form is busy while the job runs";
    EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    // No backup folder, whole or partial, and nothing a later run would have to clean.
    EXPECT_TRUE(todoBajo(m_destino).isEmpty()) << todoBajo(m_destino).join(u' ').toStdString();
    const QStringList registro = mensajes(ventana.TxtLog->toPlainText());
    // constLast() must not be called on an empty list, so an empty memo stops the test here.
    ASSERT_FALSE(registro.isEmpty());
    EXPECT_TRUE(registro.constLast().startsWith(u"Copiar BackUp cancelado por el usuario: hechos 0 de 3 archivos"_qs))
        << registro.constLast().toStdString();
    // Cancel comes while the first file is being copied, and that file is given up. It counts as
    // not done, which leaves 0 done and all 3 still to do.
    EXPECT_TRUE(registro.constLast().contains(u"Sin hacer: 3 archivos."_qs));
    // At rest again: empty bar, Cancel disabled, the form usable.
    EXPECT_EQ(barra.value(), 0);
    EXPECT_FALSE(cancelar.isEnabled());
    EXPECT_TRUE(ventana.BtnBackUp->isEnabled());
    EXPECT_TRUE(ventana.PgcOpciones->isEnabled());
    QFile diario(JobJournal(JobJournal::defaultDirectory()).today());
    ASSERT_TRUE(diario.open(QIODevice::ReadOnly));
    const QByteArray lineas = diario.readAll();
    // The tabs around the word make it match a whole field of a journal line and not a piece of a
    // path.
    EXPECT_TRUE(lineas.contains("\tCANCELADO\t")) << lineas.constData();
    // encodeName() gives the bytes the system uses for a file name, so the path is searched for in
    // the raw journal in that form.
    EXPECT_TRUE(lineas.contains(QFile::encodeName(m_origen + QStringLiteral("/a.bin"))));
}

TEST_F(TrabajoVentanaTest, ACompleteBackupIsListedAtOnceAndTellsItsTotals) {
    TFrmVaZeduv &ventana = prepararBackUp();
    // The box that ends a completed job appears before the click returns, so its answer must be
    // waiting by then. A cancelled backup shows no such box, and the test above scripts none.
    ScriptedPrompts guion;
    guion.answerMessageBox(PromptButton::Ok, u"Proceso Terminado"_qs);
    ScopedPrompts instalado(guion);
    // valueChanged is emitted only when the value differs from the one before. The last text kept
    // is therefore the one from the moment the bar filled up, with 2 files counted; counting the
    // third file leaves the value as it is and adds no text.
    QStringList cantidades;
    auto &etiqueta = control<QLabel>(ventana, u"LblCantidades"_qs);
    QObject::connect(&control<QProgressBar>(ventana, u"ProgressBar1"_qs), &QProgressBar::valueChanged, &etiqueta,
                     [&](int valor) {
                         if (valor > 0)
                             cantidades.append(etiqueta.text());
                     });

    clic(*ventana.BtnBackUp);

    guion.expectUsedUp();
    EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    // Keeps constLast() and the loop below from working on an empty list.
    ASSERT_FALSE(cantidades.isEmpty());
    // The bar is full once the last bytes are in, while the last file is still being placed.
    EXPECT_EQ(cantidades.constLast(), u"2 de 3 archivos, 15,0 MB de 15,0 MB"_qs) << cantidades.join(u'|').toStdString();
    for (const QString &texto : std::as_const(cantidades))
        EXPECT_TRUE(texto.contains(u" de 3 archivos, "_qs) && texto.endsWith(u" de 15,0 MB"_qs)) << texto.toStdString();
    // The destination list shows the new backup folder without being moved.
    QStringList entradas;
    // The test does not set the directory again after the job, so the new folder can be among the
    // items only if the list was refreshed.
    for (int i = 0; i < ventana.LstDirBU2->count(); ++i)
        entradas.append(ventana.LstDirBU2->item(i)->text());
    // Hidden folders are included, so a hidden partial copy left beside the finished backup would
    // make the count 2 and fail the next line.
    const QStringList copias = QDir(m_destino).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    ASSERT_EQ(copias.size(), 1);
    EXPECT_TRUE(entradas.contains(copias.constFirst())) << entradas.join(u'|').toStdString();
    const QStringList registro = mensajes(ventana.TxtLog->toPlainText());
    ASSERT_FALSE(registro.isEmpty());
    EXPECT_TRUE(registro.constLast().startsWith(u"Copiar BackUp terminado: 3 archivos, 15,0 MB, 0 con errores"_qs))
        << registro.constLast().toStdString();
}

// A move of region folders into a regional mirror that lacks them renames each folder at once;
// the closing line still counts the files and bytes that moved.
TEST_F(TrabajoVentanaTest, ARegionalMoveByRenameCountsTheFilesAndBytesOfEachFolder) {
    sembrarNmCotra();
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    const QString regional = m_carpeta.filePath(QStringLiteral("Regional"));
    const QString espejo = m_carpeta.filePath(QStringLiteral("EspejoRegional"));
    // 1024 and 2048 bytes in MEDIC and 512 in PED make 3584 bytes, which is 3,5 kB at 1024 bytes
    // each. The file in sub shows that the count goes below the first level of a renamed folder.
    escribir(regional + QStringLiteral("/MEDIC/a.txt"), QByteArray(1024, 'a'));
    escribir(regional + QStringLiteral("/MEDIC/sub/b.txt"), QByteArray(2048, 'b'));
    escribir(regional + QStringLiteral("/PED/c.txt"), QByteArray(512, 'c'));
    // The mirror exists but is empty, so neither MEDIC nor PED has anything to merge with and no
    // question is scripted.
    ASSERT_TRUE(QDir().mkpath(espejo));
    ventana.PgcOpciones->setCurrentWidget(ventana.TbsRegionales);
    ventana.LstDirReg->setDirectory(regional);
    ventana.LstDirRegE->setDirectory(espejo);
    // With this box checked the regional copy is a move.
    ventana.ChkEliFilE->setChecked(true);
    ScriptedPrompts guion;
    guion.answerMessageBox(PromptButton::Ok, u"Proceso Terminado"_qs);
    ScopedPrompts instalado(guion);

    clic(*ventana.BtnCopiarRegional);

    guion.expectUsedUp();
    EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    // The full listing, folders included, shows that the content of sub came along and that
    // nothing else appeared in the mirror.
    EXPECT_EQ(todoBajo(espejo), (QStringList{u"MEDIC"_qs, u"MEDIC/a.txt"_qs, u"MEDIC/sub"_qs, u"MEDIC/sub/b.txt"_qs,
                                             u"PED"_qs, u"PED/c.txt"_qs}));
    const QStringList registro = mensajes(ventana.TxtLog->toPlainText());
    ASSERT_FALSE(registro.isEmpty());
    EXPECT_TRUE(registro.constLast().startsWith(u"Copia Regional terminado: 3 archivos, 3,5 kB, 0 con errores"_qs))
        << registro.constLast().toStdString();
    QFile diario(JobJournal(JobJournal::defaultDirectory()).today());
    ASSERT_TRUE(diario.open(QIODevice::ReadOnly));
    const QByteArray lineas = diario.readAll();
    // The journal names the folder itself, since it was moved as a whole.
    EXPECT_TRUE(lineas.contains(QFile::encodeName(espejo + QStringLiteral("/MEDIC"))));
}

// A regional move that merges into the mirror replaces one file and skips another: the replaced
// file and the skipped source go to the trash. The strip and the closing line count the three
// files moved or skipped, never the trash; the journal still says what went to the trash.
TEST_F(TrabajoVentanaTest, ARegionalMoveCountsEachFileOnceAndOnlyJournalsWhatWentToTheTrash) {
    sembrarNmCotra();
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    const QString regional = m_carpeta.filePath(QStringLiteral("Regional"));
    const QString espejo = m_carpeta.filePath(QStringLiteral("EspejoRegional"));
    // Each text, new or old, is 7 bytes long. The three files to move make 21 bytes; if the two
    // that go to the trash were counted as well, the totals would read 5 files and 35 bytes.
    escribir(regional + QStringLiteral("/REGIONAL NORTE/a.txt"), "nueva a");
    escribir(regional + QStringLiteral("/REGIONAL NORTE/b.txt"), "nueva b");
    escribir(regional + QStringLiteral("/REGIONAL NORTE/c.txt"), "nueva c");
    escribir(espejo + QStringLiteral("/REGIONAL NORTE/a.txt"), "vieja a");
    escribir(espejo + QStringLiteral("/REGIONAL NORTE/b.txt"), "vieja b");
    ventana.PgcOpciones->setCurrentWidget(ventana.TbsRegionales);
    ventana.LstDirReg->setDirectory(regional);
    ventana.LstDirRegE->setDirectory(espejo);
    ventana.ChkEliFilE->setChecked(true);
    // The clock is read at every report, before the strip shows it: what the strip showed last.
    QStringList cantidades;
    auto &etiqueta = control<QLabel>(ventana, u"LblCantidades"_qs);
    // This clock doubles as a probe. At each reading the label still holds the previous report, so
    // its text is kept unless it is empty or equal to the last one. Unlike a slot on the bar, it
    // also sees reports that leave the bar's value unchanged, and so it catches the final "3 de
    // 3".
    ventana.Operaciones->usarReloj([&] {
        if (!etiqueta.text().isEmpty() && (cantidades.isEmpty() || cantidades.constLast() != etiqueta.text()))
            cantidades.append(etiqueta.text());
        return m_ahora += Job::reportInterval;
    });
    ScriptedPrompts guion;
    // The questions come in this order: first the folder that exists on both sides, then a.txt and
    // b.txt inside it. c.txt has no counterpart in the mirror, so no question is scripted for it.
    guion.answerQuestion(u"Combinar"_qs, u"REGIONAL NORTE"_qs)
        .answerQuestion(u"Reemplazar"_qs, u"a.txt"_qs)
        .answerQuestion(u"Omitir"_qs, u"b.txt"_qs)
        .answerMessageBox(PromptButton::Ok, u"Proceso Terminado"_qs);
    ScopedPrompts instalado(guion);

    clic(*ventana.BtnCopiarRegional);

    guion.expectUsedUp();
    EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    EXPECT_EQ(todoBajo(espejo), (QStringList{u"REGIONAL NORTE"_qs, u"REGIONAL NORTE/a.txt"_qs,
                                             u"REGIONAL NORTE/b.txt"_qs, u"REGIONAL NORTE/c.txt"_qs}));
    const QStringList registro = mensajes(ventana.TxtLog->toPlainText());
    ASSERT_FALSE(registro.isEmpty());
    // The skipped b.txt is among the 3 files and its 7 bytes are among the 21; the line then names
    // it once more as 1 omitted.
    EXPECT_TRUE(registro.constLast().startsWith(
        u"Copia Regional terminado: 3 archivos, 21 bytes, 0 con errores, 1 omitidos"_qs))
        << registro.constLast().toStdString();
    ASSERT_FALSE(cantidades.isEmpty());
    EXPECT_EQ(cantidades.constLast(), u"3 de 3 archivos, 21 bytes de 21 bytes"_qs)
        << cantidades.join(u'|').toStdString();
    // The totals have to be right in every text and not just in the last one, so trash entries may
    // not raise them even for a moment.
    for (const QString &texto : std::as_const(cantidades))
        EXPECT_TRUE(texto.contains(u" de 3 archivos, "_qs) && texto.endsWith(u" de 21 bytes"_qs))
            << texto.toStdString();
    QStringList papelera;
    // Fields 2, 3 and 7 of a journal line are compared as operation, path and outcome. value()
    // gives an empty string for a line with fewer fields, where at() would go out of range.
    for (const QStringList &linea : JobJournal(JobJournal::defaultDirectory()).read(QDate::currentDate())) {
        if (linea.value(2) == u"papelera"_qs)
            papelera.append(linea.value(3) + u' ' + linea.value(7));
    }
    // The replaced a.txt is the mirror's old copy, while the skipped b.txt is the source file. The
    // comparison also fixes their order in the journal.
    EXPECT_EQ(papelera,
              (QStringList{espejo + u"/REGIONAL NORTE/a.txt HECHO"_qs, regional + u"/REGIONAL NORTE/b.txt HECHO"_qs}));
}

// The inactivity timer of the FTP session does not end the session while a job runs: it waits
// during the job and starts over once the job has ended.
TEST_F(TrabajoVentanaTest, TheInactivityTimerWaitsWhileAJobRuns) {
    TFrmVaZeduv &ventana = prepararBackUp();
    ScriptedPrompts guion;
    guion.answerMessageBox(PromptButton::Ok, u"Proceso Terminado"_qs);
    ScopedPrompts instalado(guion);
    QStringList avisosDuranteElTrabajo;
    // Copies whatever prompts have been shown at each change of the bar, the return to 0 included.
    // The list can stay empty only if the closing box, too, comes after the last of these changes.
    QObject::connect(&control<QProgressBar>(ventana, u"ProgressBar1"_qs), &QProgressBar::valueChanged,
                     ventana.TmpInactividad, [&](int) {
                         for (const ShownPrompt &aviso : guion.shown())
                             avisosDuranteElTrabajo.append(aviso.text);
                     });
    // Reports the session as connected by a direct call, since this test runs without an FTP
    // server.
    ventana.FTPStatus(QStringLiteral("Conectado"));
    // A timer about to run out as the job starts.
    ventana.TmpInactividad->start(1);

    clic(*ventana.BtnBackUp);

    EXPECT_TRUE(avisosDuranteElTrabajo.isEmpty()) << avisosDuranteElTrabajo.join(u'|').toStdString();
    guion.expectUsedUp();
    EXPECT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    EXPECT_TRUE(ventana.TmpInactividad->isActive()) << "started over after the job";
    // The test started the timer with 1 ms, so finding 600000 ms here shows that the full ten
    // minutes were set again and not just that the timer was restarted.
    EXPECT_EQ(ventana.TmpInactividad->interval(), 10 * 60 * 1000);
}

// Closing while a job runs asks; "Seguir trabajando" keeps the window and the job, "Cancelar y
// cerrar" stops the job and closes the window once it has stopped.
TEST_F(TrabajoVentanaTest, ClosingDuringAJobAsksFirst) {
    // Both answers go through the same steps, each with a window of its own; SCOPED_TRACE tells in
    // a failure message which round it was.
    for (const bool cerrar : {false, true}) {
        SCOPED_TRACE(cerrar ? "cancel and close" : "keep working");
        TFrmVaZeduv &ventana = prepararBackUp();
        // The first round ends with a finished backup in this folder. It is emptied so that the
        // count at the end of the second round sees only what that round left.
        QDir(m_destino).removeRecursively();
        QDir().mkpath(m_destino);
        ScriptedPrompts guion;
        guion.answerQuestion(cerrar ? u"Cancelar y cerrar"_qs : u"Seguir trabajando"_qs, u"está en curso"_qs);
        // Only a job that runs to its end shows this box. Scripting it for the cancelled round
        // would leave an answer unused.
        if (!cerrar)
            guion.answerMessageBox(PromptButton::Ok, u"Proceso Terminado"_qs);
        ScopedPrompts instalado(guion);
        bool preguntado = false;
        QObject::connect(&control<QProgressBar>(ventana, u"ProgressBar1"_qs), &QProgressBar::valueChanged, &ventana,
                         [&](int valor) {
                             // The flag is set before close() is called, because close() asks its
                             // question while the job is in progress and the bar could call this
                             // slot again. It also keeps the question to one per round.
                             if (valor >= 1 && !preguntado) {
                                 preguntado = true;
                                 // The close is refused under both answers. With "Cancelar y
                                 // cerrar" the window goes away later, once the job has stopped.
                                 EXPECT_FALSE(ventana.close());
                             }
                         });

        clic(*ventana.BtnBackUp);
        QCoreApplication::sendPostedEvents(); // the close that waited for the job

        guion.expectUsedUp();
        EXPECT_EQ(ventana.isVisible(), !cerrar);
        // A cancelled backup leaves no folder, not even a hidden one, and a completed backup
        // leaves exactly one.
        EXPECT_EQ(QDir(m_destino).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), cerrar ? 0 : 1);
        // Destroys this round's window before the next prepararBackUp() shows another, and while
        // the script and the flag its slot refers to still exist.
        m_ventana.reset();
    }
}

// The dialog of that name the last click opened, found among the top-level windows.
QDialog *dialogoAbierto(const QString &nombre) {
    // Visibility is checked because a closed dialog can stay among the top-level widgets until it
    // is deleted. The result is null when no such window is open or when it is not a QDialog, so
    // callers assert on it before using it.
    const QList<QWidget *> ventanas = QApplication::topLevelWidgets();
    for (QWidget *ventana : ventanas) {
        if (ventana->objectName() == nombre && ventana->isVisible())
            return qobject_cast<QDialog *>(ventana);
    }
    return nullptr;
}

// Copies the cell texts into plain strings, so the rows can still be compared after the dialog is
// closed. It serves the preview and the journal dialog, whose tables share one object name. Each
// cell must hold an item, because item() returns null for an empty one.
QList<QStringList> filasDe(QDialog &dialogo) {
    QList<QStringList> filas;
    auto &tabla = control<QTableWidget>(dialogo, u"TblArchivos"_qs);
    for (int fila = 0; fila < tabla.rowCount(); ++fila) {
        QStringList celdas;
        for (int columna = 0; columna < tabla.columnCount(); ++columna)
            celdas.append(tabla.item(fila, columna)->text());
        filas.append(celdas);
    }
    return filas;
}

// Checks the preview against the real run. The rows of the preview are kept, Clasificar is run on
// the same input, and the accepted destinations must equal the files then found on disk. The
// journal is read last, through its own dialog.
TEST_F(TrabajoVentanaTest, VistaPreviaListsWhatClasificarThenWritesAndTheJournalTellsWhereEachFileWent) {
    sembrarNmCotra();
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    const QString espejo = m_carpeta.filePath(QStringLiteral("Espejo"));
    const QString clasificacion = m_carpeta.filePath(QStringLiteral("Clasificacion"));
    escribir(espejo + QStringLiteral("/ENERO/A020124PED_1.txt"), "plan");
    escribir(espejo + QStringLiteral("/ENERO/J020124MEDIC_0001.txt"), "medico");
    // Lies in the same folder as the other two, but 020224 does not match 01/02/2024, so it tests
    // the range.
    escribir(espejo + QStringLiteral("/ENERO/A020224PED_2.txt"), "otro mes");
    ventana.LstDirFTPE->setDirectory(espejo);
    ventana.LstDirCla->setDirectory(clasificacion);
    ventana.TxtFecha1->setText(QStringLiteral("01/02/2024"));
    ventana.TxtFecha2->setText(QStringLiteral("01/02/2024"));
    ventana.ChkCFTP->setChecked(true);
    ventana.PgcOpciones->setCurrentWidget(ventana.TbsClasificacion);

    clic(control<QPushButton>(ventana, u"BtnVistaPreviaClasificar"_qs));

    QDialog *vista = dialogoAbierto(u"DlgVistaPrevia"_qs);
    ASSERT_TRUE(vista);
    vista->grab().save(buildDir() + QStringLiteral("/screenshot-preview-clasificar.png"));
    const QList<QStringList> filas = filasDe(*vista);
    vista->close();
    EXPECT_TRUE(todoBajo(clasificacion).isEmpty()) << "the preview writes nothing";
    // All three files get a row, including the one outside the range.
    ASSERT_EQ(filas.size(), 3);

    clic(*ventana.BtnClasificar);

    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    QStringList aceptados;
    for (const QStringList &fila : filas) {
        if (fila.at(2) == u"aceptado")
            aceptados.append(QDir(clasificacion).relativeFilePath(fila.at(1)));
        else
            EXPECT_EQ(fila.at(2), u"fuera del rango"_qs) << fila.join(u' ').toStdString();
    }
    aceptados.sort();
    QStringList escritos;
    for (const QString &entrada : todoBajo(clasificacion)) {
        if (QFileInfo(clasificacion + QLatin1Char('/') + entrada).isFile())
            escritos.append(entrada);
    }
    EXPECT_EQ(escritos, aceptados);

    ventana.findChild<QAction *>(u"DiarioTransferencias1"_qs)->trigger();
    QDialog *diario = dialogoAbierto(u"DlgDiarioTransferencias"_qs);
    ASSERT_TRUE(diario);
    QStringList dondeFue;
    // Takes the source from field 3, the outcome from field 7 and the destination from field 4. A
    // skipped file has no destination, and a dash stands in its place.
    for (const QStringList &linea : filasDe(*diario))
        dondeFue.append(QFileInfo(linea.at(3)).fileName() + u' ' + linea.at(7) + u' ' +
                        (linea.at(4).isEmpty() ? u"-"_qs : QDir(clasificacion).relativeFilePath(linea.at(4))));
    diario->close();
    dondeFue.sort();
    // Three lines and not six: the preview left none in the journal, and SetUp() had emptied it.
    // The rows were sorted first, so the order of the job does not matter here.
    EXPECT_EQ(dondeFue,
              (QStringList{u"A020124PED_1.txt HECHO PLAN EDUCACIONAL/ACTIVOS/A020124PED_1.txt"_qs,
                           u"A020224PED_2.txt OMITIDO -"_qs,
                           u"J020124MEDIC_0001.txt HECHO SERVICIOS MÉDICOS/JUBILADOS/J020124MEDIC_0001.txt"_qs}));
}

// The return's preview from its tab: each result file's regional destinations, nothing written.
TEST_F(TrabajoVentanaTest, VistaPreviaBeforeRetornarListsTheRegionalDestinations) {
    sembrarNmCotra();
    TFrmVaZeduv &ventana = mostrar();
    ASSERT_TRUE(erroresNuevos().isEmpty()) << erroresNuevos().toStdString();
    const QString resultados = m_carpeta.filePath(QStringLiteral("Clasificacion/RESULTADOS"));
    const QString regional = m_carpeta.filePath(QStringLiteral("Regional"));
    // MEDIC in the name selects both the server folder /MEDIC/Resultados and the regional folder
    // MEDIC.
    escribir(resultados + QStringLiteral("/A120524MEDIC.nap"), "medic");
    QDir().mkpath(regional + QStringLiteral("/MEDIC"));
    escribir(regional + QStringLiteral("/MEDIC/A120524MEDIC.nap"), "ya estaba");
    ventana.LstDirReg->setDirectory(regional);
    ventana.LstDirRC->setDirectory(resultados);
    // Unchecked, this box keeps an existing regional file from being replaced. Together with the
    // file written above it leads to the verdict "ya existe".
    ventana.ChkRetoRewr->setChecked(false);
    ventana.PgcOpciones->setCurrentWidget(ventana.TbsRetorno);
    // Taken over the whole test folder, hidden entries included, so a file created anywhere in it
    // by the preview is noticed.
    const QStringList antes = todoBajo(m_carpeta.path());

    clic(control<QPushButton>(ventana, u"BtnVistaPreviaRetorno"_qs));

    QDialog *vista = dialogoAbierto(u"DlgVistaPrevia"_qs);
    ASSERT_TRUE(vista);
    const QList<QStringList> filas = filasDe(*vista);
    vista->close();
    EXPECT_EQ(todoBajo(m_carpeta.path()), antes);
    // First the upload to its FTP directory, then the regional copy, which would not replace.
    const QString origen = resultados + QStringLiteral("/A120524MEDIC.nap");
    // The upload is listed as accepted although no FTP session is open in this test. Comparing the
    // complete list fixes the order of the two rows and rules out a third.
    EXPECT_EQ(filas,
              (QList<QStringList>{{origen, u"/MEDIC/Resultados/A120524MEDIC.nap"_qs, u"aceptado"_qs},
                                  {origen, regional + QStringLiteral("/MEDIC/A120524MEDIC.nap"), u"ya existe"_qs}}));
}

} // namespace
