// The window's folder and file lists, drive selector and the FTP session values, without a server.

#include "transfer/ActividadFTP.h"
#include "transfer/AdaptadoresVentana.h"
#include "transfer/DirectoryList.h"
#include "transfer/DriveSelector.h"
#include "transfer/MountedDrives.h"
#include "transfer/FileList.h"

#include "platform/Errors.h"

#include <QDir>
#include <QStorageInfo>
#include <QFile>
#include <QGroupBox>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quenza;
using namespace quenza::transfer;

namespace {

// Returns the row texts from top to bottom, so one comparison with an expected list checks
// content, order and row count together.
QStringList textos(const QListWidget &lista) {
    QStringList resultado;
    for (int fila = 0; fila < lista.count(); ++fila)
        resultado.append(lista.item(fila)->text());
    return resultado;
}

// GoogleTest builds a new fixture object for each test, so a test may add folders or move about
// without affecting the next one. The temporary tree goes away with m_carpeta.
class ControlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running on a tree that was not built.
        ASSERT_TRUE(m_carpeta.isValid());
        // mkpath also creates "raiz" on the way to its first subfolder. The folder beginning with
        // a dot is there to be left out of the lists.
        for (const char *nombre : {"raiz/beta", "raiz/Alfa", "raiz/.oculta", "raiz/gamma"})
            ASSERT_TRUE(QDir().mkpath(m_carpeta.filePath(QString::fromLatin1(nombre))));
        // Opening for writing is enough to create each file, and QFile closes it at the end of the
        // turn. The upper-case suffix and the dot name exercise the mask and the hidden-file rule.
        for (const char *nombre : {"raiz/b.TXT", "raiz/a.txt", "raiz/c.tea", "raiz/d.log", "raiz/.e.txt"}) {
            QFile archivo(m_carpeta.filePath(QString::fromLatin1(nombre)));
            ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        }
    }
    // The tests compare paths as text, so the path is normalised once here for both the input and
    // the expectation.
    QString raiz() const { return QDir::cleanPath(m_carpeta.filePath(QStringLiteral("raiz"))); }

    QTemporaryDir m_carpeta;
};

TEST_F(ControlesTest, DirectoryListShowsThePathThenTheSubfoldersAndFollowsDoubleClicks) {
    DirectoryList directorios;
    FileList archivos;
    archivos.setMask(QStringLiteral("*.txt"));
    directorios.setFileList(&archivos);
    QSignalSpy cambios(&directorios, &DirectoryList::directoryChanged);
    // Goes through the property name instead of the setter. setProperty would only attach a
    // dynamic property if "Directory" were not declared, and the list would stay empty.
    directorios.setProperty("Directory", raiz());

    // For a root of /tmp/x/raiz the expected rows are "/", "tmp", "x", "raiz", and then the
    // subfolders Alfa, beta and gamma. The number of leading rows depends on where the temporary
    // folder lies, so it is computed.
    const QStringList componentes = raiz().split(u'/', Qt::SkipEmptyParts);
    QStringList esperado{QStringLiteral("/")};
    esperado += componentes;
    esperado += {QStringLiteral("Alfa"), QStringLiteral("beta"), QStringLiteral("gamma")};
    EXPECT_EQ(textos(directorios), esperado);
    // The current row is the opened folder itself, not its first subfolder.
    EXPECT_EQ(directorios.currentItem()->text(), QStringLiteral("raiz"));
    EXPECT_EQ(cambios.count(), 1);
    // The bound file list: the mask matches regardless of letter case, hidden files stay out.
    EXPECT_EQ(textos(archivos), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.TXT")}));

    // The signal is emitted directly in place of simulated mouse events. The row is looked up by
    // its text because its number depends on the depth of the temporary path.
    Q_EMIT directorios.itemDoubleClicked(directorios.item(int(esperado.indexOf(QStringLiteral("beta")))));
    EXPECT_EQ(directorios.directory(), raiz() + QStringLiteral("/beta"));
    // beta holds no files, so an empty list shows that the bound file list followed the move.
    EXPECT_TRUE(textos(archivos).isEmpty());
    // A path component takes the list back up to it.
    Q_EMIT directorios.itemDoubleClicked(directorios.item(int(componentes.size()) - 1));
    // Row 0 is "/", so component n sits in row n + 1. With tmp, x and raiz the size is 3, and row
    // 2 is "x", the parent of raiz.
    EXPECT_EQ(directorios.directory(), QDir::cleanPath(m_carpeta.path()));
    Q_EMIT directorios.itemDoubleClicked(directorios.item(0));
    EXPECT_EQ(directorios.directory(), QStringLiteral("/"));
}

// A person working with the keyboard picks a folder by typing its first letters and opens it with
// Return, as with a double click.
TEST_F(ControlesTest, DirectoryListOpensTheCurrentFolderWithReturn) {
    DirectoryList directorios;
    directorios.setDirectory(raiz());
    directorios.setFocus();
    // The three letters must arrive as one search. Return acts on whichever row is current, hence
    // the fatal check before it is pressed.
    QTest::keyClicks(&directorios, QStringLiteral("gam"));
    ASSERT_EQ(directorios.currentItem()->text(), QStringLiteral("gamma"));
    QTest::keyClick(&directorios, Qt::Key_Return);
    EXPECT_EQ(directorios.directory(), raiz() + QStringLiteral("/gamma"));
    // Row 0 is "/". Qt reports the keypad's Enter as a key of its own, so it needs a check apart
    // from Return.
    directorios.setCurrentRow(0);
    QTest::keyClick(&directorios, Qt::Key_Enter);
    EXPECT_EQ(directorios.directory(), QStringLiteral("/"));
}

TEST_F(ControlesTest, DirectoryListIndentsEachFolderBelowItsParentAndTheSubfoldersBelowTheCurrentOne) {
    DirectoryList directorios;
    directorios.setDirectory(raiz());
    // For /tmp/x/raiz this is 3 + 1 = 4: the path rows have levels 0 to 3, and the subfolders
    // share level 4.
    const int componentes = int(raiz().split(u'/', Qt::SkipEmptyParts).size()) + 1; // with "/"
    QList<int> niveles;
    for (int fila = 0; fila < directorios.count(); ++fila)
        niveles.append(directorios.item(fila)->data(DirectoryList::LevelRole).toInt());
    QList<int> esperados;
    for (int nivel = 0; nivel < componentes; ++nivel)
        esperados.append(nivel);
    esperados += {componentes, componentes, componentes}; // Alfa, beta, gamma
    EXPECT_EQ(niveles, esperados);
    // The list draws the indentation: each entry takes its level's steps more than a plain one.
    QStyledItemDelegate llano;
    QStyleOptionViewItem opcion;
    // Both delegates must measure with the list's own font and style, so that the difference in
    // width comes from the indentation alone.
    opcion.initFrom(&directorios);
    // The rows are the root, the opened folder and its first subfolder. In the /tmp/x/raiz example
    // they must be 0, 3 and 4 steps wider than the plain delegate makes them.
    for (const int fila : {0, componentes - 1, componentes}) {
        const QModelIndex indice = directorios.model()->index(fila, 0);
        EXPECT_EQ(directorios.itemDelegate()->sizeHint(opcion, indice).width() - llano.sizeHint(opcion, indice).width(),
                  esperados.at(fila) * DirectoryList::IndentPixels);
    }
}

TEST_F(ControlesTest, ANewDirectoryListShowsNoFolderAndAnOperationOnItIsRefused) {
    QGroupBox caja(QStringLiteral("  Directorio Clasificación  "));
    // The group box owns the list and deletes it. Its title, without the surrounding spaces, names
    // the list in the error message.
    auto *directorios = new DirectoryList(&caja);
    EXPECT_EQ(directorios->directory(), QString());
    EXPECT_EQ(directorios->count(), 0);
    // EXPECT_THROW would check only the type; the catch block also compares the message the user
    // reads.
    try {
        (void)directorios->chosenDirectory();
        ADD_FAILURE() << "a list without a folder handed one out";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("No se ha elegido la carpeta de «Directorio Clasificación»"));
    }
    directorios->setDirectory(raiz());
    EXPECT_EQ(directorios->chosenDirectory(), raiz());
}

TEST_F(ControlesTest, DirectoryListRefusesAMissingFolderAndStaysWhereItWas) {
    DirectoryList directorios;
    directorios.setDirectory(raiz());
    // Two kinds of refusal: a path that does not exist, and one that exists but is a file. Neither
    // may disturb the folder already open.
    EXPECT_THROW(directorios.setDirectory(raiz() + QStringLiteral("/no-existe")), Error);
    EXPECT_THROW(directorios.setDirectory(raiz() + QStringLiteral("/a.txt")), Error);
    EXPECT_EQ(directorios.directory(), raiz());
}

TEST_F(ControlesTest, FileListTakesSeveralMasksInOneNameOrder) {
    FileList archivos;
    archivos.setDirectory(raiz());
    // The masks are given in another order than the expected names, so listing mask by mask would
    // put c.tea first and fail.
    archivos.setProperty("Mask", QStringLiteral("*.tea;*.log;*.txt"));
    EXPECT_EQ(textos(archivos), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.TXT"), QStringLiteral("c.tea"),
                                             QStringLiteral("d.log")}));
}

TEST_F(ControlesTest, DriveSelectorListsTheRootFirstAndMovesItsDirectoryList) {
    DriveSelector unidades;
    DirectoryList directorios;
    // Starting away from "/" makes the later move by the selector observable.
    directorios.setDirectory(raiz());
    unidades.setDirectoryList(&directorios);
    ASSERT_GE(unidades.count(), 1);
    EXPECT_EQ(unidades.itemText(0), QStringLiteral("/"));
    unidades.setProperty("Drive", QStringLiteral("/"));
    EXPECT_EQ(directorios.directory(), QStringLiteral("/"));
}

// The memo takes a job's lines in batches; what it shows must be what a line at a time shows, also
// for empty lines at the start of an empty memo and for lines holding a line break.
TEST(MemoSinkTest, LinesInOneBatchShowAsLinesOneByOne) {
    // The same lines go into both memos, one by one and batch by batch, and the comparison after
    // each batch shows which one broke the match. The last batch is empty and must change nothing.
    const QList<QStringList> tandas{
        {QString(), QString(), QStringLiteral("primera"), QString(), QStringLiteral("dos\nlineas")},
        {QString(), QStringLiteral("tras vacía")},
        {QString()},
        {},
    };
    QPlainTextEdit unaPorUna;
    QPlainTextEdit enTandas;
    MemoSink porLinea(unaPorUna);
    MemoSink porTanda(enTandas);
    for (const QStringList &tanda : tandas) {
        for (const QString &linea : tanda)
            porLinea.append(linea);
        porTanda.appendAll(tanda);
        // The block count is compared as well as the text, so the paragraph structure has to match
        // too.
        EXPECT_EQ(enTandas.toPlainText(), unaPorUna.toPlainText());
        EXPECT_EQ(enTandas.blockCount(), unaPorUna.blockCount());
    }
    // The two empty lines at the start leave no trace, since an empty line appended to an empty
    // memo keeps it empty. The later ones count: the final empty line shows as the closing line
    // break.
    EXPECT_EQ(enTandas.toPlainText(), QStringLiteral("primera\n\ndos\nlineas\n\ntras vacía\n"));
    // After clearing, the first append must again behave as it does on a new memo.
    porLinea.clear();
    porTanda.clear();
    porLinea.append(QString());
    porTanda.appendAll({QString()});
    EXPECT_EQ(enTandas.toPlainText(), unaPorUna.toPlainText());
    EXPECT_EQ(enTandas.blockCount(), unaPorUna.blockCount());
}

TEST_F(ControlesTest, MountedDrivesAgreeWithTheSystemAndLeaveOutTheKernelsOwn) {
    const MountedDrives unidades = MountedDrives::read();
    ASSERT_FALSE(unidades.rootPaths().isEmpty());
    EXPECT_EQ(unidades.rootPaths().first(), QStringLiteral("/"));
    for (const QString &unidad : unidades.rootPaths())
        EXPECT_FALSE(unidad.startsWith(QStringLiteral("/proc")) || unidad.startsWith(QStringLiteral("/sys")))
            << unidad.toStdString();
    QDir(raiz()).mkpath(QStringLiteral("a/b"));
    const QString carpeta = raiz() + QStringLiteral("/a/b");
    // QStorageInfo serves as an independent reference: a folder deep below a mount point must
    // resolve to the mount that holds it.
    EXPECT_EQ(unidades.driveOf(carpeta), QStorageInfo(carpeta).rootPath());
    EXPECT_EQ(unidades.driveOf(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(SesionFTPTest, WindowValuesBecomeSessionSettings) {
    ControlesSesionFTP controles;
    // The spaces around the host must be gone in the settings.
    controles.servidor = QStringLiteral(" ftp.example.org ");
    controles.puerto = QStringLiteral("2121");
    controles.usuario = QStringLiteral("ana");
    controles.contrasena = QStringLiteral("secreta");
    controles.pasivo = true;
    // These are positions in the window's lists, not protocol numbers: 3 maps to Required and 2 to
    // SslV3.
    controles.soporteTLS = 3;
    controles.metodoSSL = 2;
    controles.proxy = QStringLiteral("proxy.local");
    controles.puertoProxy = QStringLiteral("8080");
    controles.intentos = 7;
    const ftp::FtpSettings ajustes = ajustesSesionFTP(controles);
    EXPECT_EQ(ajustes.host, QStringLiteral("ftp.example.org"));
    EXPECT_EQ(ajustes.port, 2121);
    EXPECT_EQ(ajustes.user, QStringLiteral("ana"));
    EXPECT_EQ(ajustes.password, QStringLiteral("secreta"));
    EXPECT_TRUE(ajustes.passive);
    EXPECT_EQ(ajustes.tlsSupport, ftp::TlsSupport::Required);
    EXPECT_EQ(ajustes.sslMethod, ftp::SslMethod::SslV3);
    EXPECT_EQ(ajustes.proxyHost, QStringLiteral("proxy.local"));
    EXPECT_EQ(ajustes.proxyPort, 8080);
    EXPECT_EQ(ajustes.connectAttempts, 7);

    // No item selected in the lists: plain FTP; a port that is no number: the default.
    controles.soporteTLS = -1;
    controles.metodoSSL = -1;
    controles.puerto = QStringLiteral("x");
    const ftp::FtpSettings porDefecto = ajustesSesionFTP(controles);
    EXPECT_EQ(porDefecto.tlsSupport, ftp::TlsSupport::NotSupported);
    EXPECT_EQ(porDefecto.sslMethod, ftp::SslMethod::TlsV1);
    EXPECT_EQ(porDefecto.effectivePort(), 21);
}

TEST(SesionFTPTest, InactivityTimeInMinutes) {
    EXPECT_EQ(tiempoInactividad(QStringLiteral("10")), std::chrono::minutes(10));
    // Zero, a negative number and text that is no number give no duration at all, so a caller
    // never receives one of zero or less from them.
    for (const char *sinTiempo : {"", "0", "-3", "diez"})
        EXPECT_EQ(tiempoInactividad(QString::fromLatin1(sinTiempo)), std::nullopt) << sinTiempo;
}

} // namespace
