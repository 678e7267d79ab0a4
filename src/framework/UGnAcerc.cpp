/*
 * Shows the about box and reads the version data of a file. The caller hands over the program's
 * texts first, and they are only stored. The show event then centres the window, measures memory
 * and disk, and copies stored texts and measurements into the labels. Labels are built by one
 * shared helper, so font, colour and vertical alignment are the same throughout. The version
 * reader is independent of the dialog and passes errors on to its caller.
 */
#include "framework/UGnAcerc.h"

#include "framework/MachineStatus.h"
#include "platform/DateTimeText.h"
#include "platform/Guarded.h"
#include "platform/VersionRecord.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace {

const QString MakerName = QStringLiteral("Quenza Sistemas S.A.S.");

// The product banner: the product's name on the suite's blue.
QPixmap productBanner(const QSize &size) {
    QPixmap banner(size);
    QPainter painter(&banner);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x0B, 0x3C, 0x7A));
    gradient.setColorAt(1, QColor(0x1E, 0x88, 0xC8));
    // A new QPixmap has undefined contents, so the gradient has to cover the whole rectangle
    // before any text is drawn.
    painter.fillRect(banner.rect(), gradient);
    painter.setPen(Qt::white);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(30);
    title.setBold(true);
    painter.setFont(title);
    // With the 353 by 86 banner used below, the title gets a band 48 pixels high (86 - 8 - 30),
    // which leaves the lower part to the subtitle.
    painter.drawText(banner.rect().adjusted(16, 8, -16, -30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("QUENZA HCM"));
    QFont subtitle(QStringLiteral("Arial"));
    subtitle.setPixelSize(12);
    painter.setFont(subtitle);
    // Aligned to the bottom of a rectangle that stops 10 pixels short of the banner's edge.
    painter.drawText(banner.rect().adjusted(18, 0, -16, -10), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("Gestión de Recursos Humanos y Nómina"));
    return banner;
}

// Creates a label at fixed coordinates in its parent, which owns it. Vertical centring is added to
// whatever alignment the caller passes, so callers give the horizontal part only.
QLabel *label(QWidget *parent, const QString &name, const QString &text, const QRect &geometry, Qt::Alignment alignment,
              bool bold = false) {
    auto *result = new QLabel(text, parent);
    result->setObjectName(name);
    result->setGeometry(geometry);
    result->setAlignment(alignment | Qt::AlignVCenter);
    QFont arial(QStringLiteral("Arial"));
    // The size is in pixels, not points, so the text keeps fitting the 15-pixel rows whatever the
    // screen's DPI.
    arial.setPixelSize(11);
    arial.setBold(bold);
    result->setFont(arial);
    QPalette palette = result->palette();
    // The text colour is fixed, so it does not follow the desktop theme.
    palette.setColor(QPalette::WindowText, Qt::black);
    result->setPalette(palette);
    return result;
}

} // namespace

// The record is read first, so an unreadable one raises before anything is filled in and the
// caller never receives a half-filled result.
TEXEVersionData GetEXEVersionData(const QString &FileName) {
    const quenza::VersionRecord record = quenza::readVersionRecord(FileName);
    TEXEVersionData data;
    data.CompanyName = record.value(QStringLiteral("CompanyName"));
    data.FileDescription = record.value(QStringLiteral("FileDescription"));
    data.FileVersion = record.value(QStringLiteral("FileVersion"));
    data.InternalName = record.value(QStringLiteral("InternalName"));
    data.LegalCopyright = record.value(QStringLiteral("LegalCopyright"));
    data.LegalTrademarks = record.value(QStringLiteral("LegalTrademarks"));
    data.OriginalFileName = record.value(QStringLiteral("OriginalFileName"));
    data.ProductName = record.value(QStringLiteral("ProductName"));
    data.ProductVersion = record.value(QStringLiteral("ProductVersion"));
    data.Comments = record.value(QStringLiteral("Comments"));
    data.PrivateBuild = record.value(QStringLiteral("PrivateBuild"));
    data.SpecialBuild = record.value(QStringLiteral("SpecialBuild"));
    // QFileInfo follows links, so a library's date is that of the file it names.
    const QFileInfo info(FileName);
    // DateModified stays empty when the file cannot be found at this point.
    if (info.exists())
        data.DateModified = quenza::dateTimeToStr(info.lastModified());
    return data;
}

TFrmGnAcerc::TFrmGnAcerc(QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FrmGnAcerc"));
    setWindowTitle(QStringLiteral("Acerca de QUENZA HCM"));
    // The size is fixed because the children are placed by coordinates, with no layout to move
    // them.
    setFixedSize(357, 424);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(2, 2, 353, 378);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, 353, 86);
    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 353, 86);
    Image1->setPixmap(productBanner(Image1->size()));

    LblLegal =
        label(Panel1, QStringLiteral("LblLegal"),
              QStringLiteral("Este programa está protegido por las leyes de derechos de autor. Su reproducción o "
                             "distribución no autorizada, total o parcial, puede dar lugar a sanciones civiles y "
                             "penales."),
              QRect(12, 100, 329, 80), Qt::AlignJustify);
    LblLegal->setWordWrap(true);

    // Captions end at x = 141 and are right-aligned, while values start at x = 144, so each pair
    // meets at a narrow gap. Both must be given the same top. Most captions need no name or
    // pointer, as Panel1 owns them.
    const auto caption = [this](const QString &text, int top, const QString &name = {}, bool bold = false) {
        return label(Panel1, name, text, QRect(8, top, 133, 15), Qt::AlignRight, bold);
    };
    const auto value = [this](const QString &name, int top) {
        return label(Panel1, name, QString(), QRect(144, top, 201, 15), Qt::AlignLeft);
    };
    caption(QStringLiteral("Título:"), 193);
    LblCaption = value(QStringLiteral("LblCaption"), 193);
    // This title stays in place when the dialog is shown without a file name.
    LblCaption->setText(QStringLiteral("QUENZA HCM"));
    caption(QStringLiteral("Nombre del Archivo:"), 208);
    lblArchivo = value(QStringLiteral("lblArchivo"), 208);
    caption(QStringLiteral("Fecha Archivo Cliente:"), 224);
    LblFechaCliente = value(QStringLiteral("LblFechaCliente"), 224);
    caption(QStringLiteral("Fecha Archivo Servidor:"), 239);
    LblFechaServidor = value(QStringLiteral("LblFechaServidor"), 239);
    caption(QStringLiteral("Versión Cliente:"), 255);
    nVersionCliente = value(QStringLiteral("nVersionCliente"), 255);
    caption(QStringLiteral("Versión Servidor:"), 270);
    nVersionServidor = value(QStringLiteral("nVersionServidor"), 270);
    caption(QStringLiteral("Memoria:"), 286);
    lblLibre = value(QStringLiteral("lblLibre"), 286);
    // The two memory captions are bold and are kept in members, unlike the ones above.
    LblTotal = caption(QStringLiteral("Memoria Sistema"), 301, QStringLiteral("LblTotal"), true);
    LblMemoriaTotal = value(QStringLiteral("LblMemoriaTotal"), 301);
    LblUsada = caption(QStringLiteral("Memoria Usada"), 317, QStringLiteral("LblUsada"), true);
    LblMemoriaUsada = value(QStringLiteral("LblMemoriaUsada"), 317);
    LblCopyright = label(Panel1, QStringLiteral("LblCopyright"), QString(), QRect(8, 340, 337, 15), Qt::AlignHCenter);
    Label1 = label(Panel1, QStringLiteral("Label1"), MakerName + QStringLiteral(" - Bogotá D.C., Colombia"),
                   QRect(8, 361, 337, 15), Qt::AlignHCenter);

    OkButton = new QPushButton(QStringLiteral("&Cerrar"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    // Centred below the panel: 141 plus half of 75 is 178.5, half the dialog's width of 357. The
    // panel ends at y = 380.
    OkButton->setGeometry(141, 387, 75, 25);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, quenza::guarded(this, &TFrmGnAcerc::OKButtonClick));
}

void TFrmGnAcerc::PGn_Acercade(const QString &pApplicationName, const QString &pFileName, const QString &pFechaCliente,
                               const QString &pVersionCliente, const QString &pFechaServidor,
                               const QString &pVersionServidor) {
    FApplicationName = pApplicationName;
    FVersionCliente = pVersionCliente;
    FVersionServidor = pVersionServidor;
    FFileName = pFileName;
    FFechaCliente = pFechaCliente;
    FFechaServidor = pFechaServidor;
    LblCopyright->setText(QStringLiteral("Copyright © %1 %2").arg(QDate::currentDate().year()).arg(MakerName));
}

// For example, "QUENZA - Pagos" has its last dash at index 7, so the text from index 8 on is taken
// and trimmed to "Pagos". A name without a dash is used whole, and one that ends in a dash gives
// an empty title.
QString TFrmGnAcerc::titleFor(const QString &applicationName) {
    const qsizetype dash = applicationName.lastIndexOf(QLatin1Char('-'));
    return (dash < 0 ? applicationName : applicationName.mid(dash + 1)).trimmed();
}

// The move comes before the base call because QDialog centres itself on its parent unless the
// window was already moved explicitly. For the fixed size of 357 by 424, rect().center() is (178,
// 211), which is subtracted from the middle of the available screen area.
void TFrmGnAcerc::showEvent(QShowEvent *event) {
    // The about box opens in the middle of the screen, wherever its owner is.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
    quenza::runGuarded([this] { FormShow(); });
}

// The figures are measured on every show, so reopening the box refreshes them. The free space is
// that of the disk holding the current directory, which need not be the program's own.
void TFrmGnAcerc::FormShow() {
    using namespace quenza::framework;
    const MemoryStatus memory = readMemoryStatus();
    LblMemoriaTotal->setText(totalMemoryText(memory.totalPhysicalBytes));
    LblMemoriaUsada->setText(memoryLoadText(memory.memoryLoadPercent));
    const qint64 freeBytes = freeDiskBytes(QDir::currentPath());

    // The file name decides for the title too: without it the application name is ignored, the
    // caption keeps its text, and the running executable's path is shown in lower case.
    if (!FFileName.isEmpty()) {
        LblCaption->setText(titleFor(FApplicationName));
        lblArchivo->setText(FFileName);
    } else {
        lblArchivo->setText(QCoreApplication::applicationFilePath().toLower());
    }
    LblFechaCliente->setText(FFechaCliente);
    LblFechaServidor->setText(FFechaServidor);
    nVersionCliente->setText(FVersionCliente);
    nVersionServidor->setText(FVersionServidor);
    lblLibre->setText(freeSpaceText(freeBytes));
}

void TFrmGnAcerc::OKButtonClick() {
    close();
}
