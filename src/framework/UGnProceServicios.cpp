// The services every process window offers besides sign-on and company selection: status line,
// button images, notes button, database caption, DigiFlags and linked-libraries menus, export,
// help, about box, host window, error display, modal disabling, centring, size limits and
// before-post chaining.

#include "framework/UGnProce.h"

#include "controls/BitmapResources.h"
#include "controls/UZNavegador.h"
#include "controls/ZDBQBE.h"
#include "controls/ZNotas.h"
#include "controls/ZsFecha.h"
#include "data/USDCOMConnection.h"
#include "data/USDataSource.h"
#include "framework/TituloBaseDatos.h"
#include "framework/UDlgDigiflags.h"
#include "framework/UGnAcerc.h"
#include "module/VEvUvada.h"
#include "platform/Application.h"
#include "platform/DialogOwner.h"
#include "platform/ErrorClass.h"
#include "platform/Errors.h"
#include "platform/Guarded.h"
#include "platform/LibraryLoader.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "platform/QuenzaPaths.h"
#include "platform/StringList.h"
#include "platform/Variant.h"
#include "platform/dataset/XmlDataPacket.h"
#include "suite/ZOpError.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>

using namespace quenza;

namespace {

// Restores the default cursor when the block ends, also when it ends with an error.
struct CursorEspera {
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, one restore for each set. A copy would restore a
    // second time in its destructor and take off a cursor that some outer code had set.
    CursorEspera(const CursorEspera &) = delete;
    CursorEspera &operator=(const CursorEspera &) = delete;
};

} // namespace

// ---- status line ----

void TFrmFormaProcesos::mostrarEnEstado(const QString &texto) {
    PD->setText(texto);
}

// Also the way back to the resting state: with no hint pending, the credit line replaces whatever
// text the status line held.
void TFrmFormaProcesos::MostrarAyuda() {
    const QString pista = Application::instance().hint();
    mostrarEnEstado(pista.isEmpty() ? LineaCreditos() : pista);
}

// The filter only observes. Whatever happens here, the base class's result is returned, so a
// watched control still gets its event unless the base consumes it.
bool TFrmFormaProcesos::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Enter:
        // A tooltip of blanks counts as none, and the status line then keeps its present text.
        if (auto *control = qobject_cast<QWidget *>(watched); control && !control->toolTip().trimmed().isEmpty())
            mostrarEnEstado(control->toolTip());
        break;
    case QEvent::Leave:
        // Events already queued are handled first, so the credit line is written after any text
        // their handlers put in the status line.
        QCoreApplication::processEvents();
        mostrarEnEstado(LineaCreditos());
        break;
    case QEvent::MouseButtonRelease:
        // The logo is a QLabel, which has no click signal, so the release of the left button
        // stands for the click. The call goes through runGuarded because Qt does not support
        // exceptions that leave an event handler.
        if (watched == ImgQuenzA && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            runGuarded([this] { ImgQuenzAClick(); });
        break;
    default:
        break;
    }
    return TFrmCliAncestro::eventFilter(watched, event);
}

// ---- modal disabling ----

// While a modal dialog of the application is open, the window and its grids take no input.
void TFrmFormaProcesos::ApplicationEventsModalBegin() {
    habilitarDuranteModal(false);
}

void TFrmFormaProcesos::ApplicationEventsModalEnd() {
    habilitarDuranteModal(true);
}

void TFrmFormaProcesos::habilitarDuranteModal(bool habilitado) {
    // Disabling a window disables its children with it. The grids are also switched one by one
    // below, so each carries its own disabled state, and the same loop has to enable them again.
    setEnabled(habilitado);
    for (QAbstractItemView *rejilla : findChildren<QAbstractItemView *>())
        rejilla->setEnabled(habilitado);
    // Lets the changed look be painted before control returns. Mouse and key events stay queued
    // meanwhile, so no click is handled halfway through the switch.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---- images of the suite's buttons ----

void TFrmFormaProcesos::asignarImagenes() {
    using controls::bitmapResource;
    using controls::glyphIcon;
    // findChildren searches the whole tree, so controls that a descendant placed in the work area
    // are reached too, provided they exist when this runs.
    for (TZNotas *notas : findChildren<TZNotas *>()) {
        if (notas->objectName() != QLatin1String("NotasQuenza"))
            continue;
        notas->setIcon(glyphIcon(bitmapResource(QStringLiteral("NOTAS")), 2));
        notas->setFixedSize(28, 28);
    }
    for (TZsFecha *fecha : findChildren<TZsFecha *>()) {
        fecha->setIcon(glyphIcon(bitmapResource(QStringLiteral("Fecha")), 2));
        fecha->setFixedSize(28, 28);
    }
    for (TZSDBQbe *qbe : findChildren<TZSDBQbe *>()) {
        // The window's own button keeps the icon and size it already has; the others found in the
        // tree get the shared image.
        if (qbe == ZSDBQbe1)
            continue;
        qbe->setIcon(glyphIcon(bitmapResource(QStringLiteral("QBE")), 2));
        qbe->setFixedSize(28, 28);
    }
    for (TZNavegador *navegador : findChildren<TZNavegador *>()) {
        navegador->setFixedHeight(28);
        // Hints set beforehand win. An empty list is filled from a temporary navigator, which
        // supplies the class's default texts.
        if (navegador->Hints().isEmpty())
            navegador->setHints(TZNavegador().Hints());
        // The filter lets eventFilter show each button's tooltip in the status line. A position
        // without a button yields null and is passed over.
        for (int i = 0; i < TZNavegador::ButtonCount; ++i)
            if (QWidget *boton = navegador->button(i))
                boton->installEventFilter(this);
    }
}

// ---- notes button ----

void TFrmFormaProcesos::configurarNotas() {
    const ContextoSesion &contexto = ContextoSesion::instancia();
    for (TZNotas *notas : findChildren<TZNotas *>()) {
        notas->setServidor(DCOMCnction);
        notas->Usuario = contexto.CodigoUsuario;
        notas->Forma = objectName(); // the process form, wherever the host shows it
        // The title is read at this moment, so the application title must be set before this call;
        // a later change does not reach the tooltip.
        notas->setToolTip(QStringLiteral("Notas ") + Application::instance().title());
    }
}

void TFrmFormaProcesos::mostrarImagenNotas() {
    const bool existen = NotasQuenza->ExistenNotas();
    NotasQuenza->setIcon(
        controls::glyphIcon(controls::bitmapResource(existen ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS")), 2));
    NotasQuenza->update();
}

// The notes button refreshes its own image after its window closes; the window's status line
// returns to the credit line.
void TFrmFormaProcesos::NotasQuenzaClick() {
    MostrarAyuda();
}

// ---- database caption ----

void TFrmFormaProcesos::mostrarTituloBaseDatos(const QVariantList &salida) {
    // Reads one element of the server's answer as text; the first three feed the caption.
    const auto texto = [&salida](int indice) { return variant::toText(ValOfVarArray(QVariant(salida), indice)); };
    const TituloBaseDatos titulo =
        TituloBaseDatos::Construir(texto(0), texto(1), texto(2), ContextoSesion::instancia().TipoConexion, gBoTraza);
    // The engine colour is optional. Without one the panel keeps the palette it has.
    if (titulo.ColorMotor) {
        QPalette paleta = PnlMotor->palette();
        paleta.setColor(QPalette::Window, *titulo.ColorMotor);
        PnlMotor->setPalette(paleta);
    }
    const QList<QAction *> menus = MnMnuPrincipal->actions();
    // The caption is shown as the text of the third entry of the menu bar, found by position. An
    // entry inserted before it would receive the caption instead, and with fewer than three
    // entries nothing is written.
    if (menus.size() > 2)
        menus.at(2)->setText(titulo.Texto);
}

// ---- DigiFlags ----

void TFrmFormaProcesos::MnuIGnDigifClick() {
    const ContextoSesion &contexto = ContextoSesion::instancia();
    // A list never created and an empty one are treated alike: no dialog opens. The check also
    // protects the dereference below.
    if (!contexto.CodigosDigiflags || contexto.CodigosDigiflags->isEmpty())
        return;
    TDlgDigiflags dialogo(dialogParent(), DCOMCnction, *contexto.CodigosDigiflags);
    dialogo.exec();
}

// ---- export ----

bool TFrmFormaProcesos::CampoExportable(const dataset::Field &field, bool verAuditoria) {
    if (field.kind() != dataset::FieldKind::Data)
        return false;
    // Names are compared in upper case, so a field called Act_Usua is recognised as ACT_USUA and
    // left out unless verAuditoria is true.
    const QString nombre = field.fieldName().toUpper();
    return verAuditoria || (nombre != QLatin1String("ACT_USUA") && nombre != QLatin1String("ACT_HORA") &&
                            nombre != QLatin1String("ACT_ESTA"));
}

// The walk moves the dataset's own cursor, so the current record is remembered first and set again
// on both the normal and the error path. An empty dataset gives an empty list.
QStringList TFrmFormaProcesos::LineasExportacion(dataset::ClientDataSet &dataSet, bool verAuditoria) {
    QStringList lineas;
    const int recordado = dataSet.recNo();
    try {
        for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
            QString linea;
            for (int i = 0; i < dataSet.fieldCount(); ++i) {
                const dataset::Field &campo = dataSet.field(i);
                if (!CampoExportable(campo, verAuditoria))
                    continue;
                // The test looks at the text so far, not at the field's position. Values "A", "",
                // "B" give A, two tabs, B; values "", "A", "B" give A, one tab, B, because the
                // line was still empty when A was added.
                if (!linea.isEmpty())
                    linea += QLatin1Char('\t');
                linea += campo.asString();
            }
            lineas.append(linea);
        }
    } catch (...) {
        dataSet.setRecNo(recordado);
        throw;
    }
    dataSet.setRecNo(recordado);
    return lineas;
}

void TFrmFormaProcesos::exportar(bool comoXml) {
    FileDialogOptions opciones;
    opciones.caption = QStringLiteral("QuenzA - Exportar ");
    opciones.defaultSuffix = comoXml ? QStringLiteral("xml") : QStringLiteral("txt");
    opciones.filters = {comoXml ? QStringLiteral("Archivos XML (*.xml)") : QStringLiteral("Texto (*.txt)")};
    // No value means the user gave up the dialog, and the export ends without a message.
    const std::optional<QString> archivo = prompts().saveFile(opciones);
    if (!archivo)
        return;
    dataset::ClientDataSet *datos = DtsFrm->DataSet();
    if (!datos)
        throw Error(QStringLiteral("No hay datos para exportar"));
    // Set only after the file dialog has closed, so the user chooses the file with the normal
    // cursor.
    CursorEspera espera;
    if (comoXml) {
        dataset::saveToXmlFile(*datos, *archivo);
        return;
    }
    QStringList lineas;
    std::exception_ptr fallo;
    try {
        lineas = LineasExportacion(*datos, ContextoSesion::instancia().VerAuditoria);
    } catch (...) {
        fallo = std::current_exception();
    }
    // The collected lines are written also when the walk stopped with an error.
    QSaveFile salida(*archivo);
    // QSaveFile puts the new content in place only at commit, so a failed open or write leaves an
    // earlier file of that name as it was.
    if (!salida.open(QIODevice::WriteOnly) || salida.write(joinLineText(lineas).toUtf8()) < 0 || !salida.commit())
        throw OSError(QStringLiteral("No se pudo escribir %1: %2").arg(*archivo, salida.errorString()), 0);
    if (fallo)
        std::rethrow_exception(fallo);
}

void TFrmFormaProcesos::Texto1Click() {
    exportar(false);
}

void TFrmFormaProcesos::XML1Click() {
    exportar(true);
}

// ---- help ----

void TFrmFormaProcesos::BitBtnAyudaClick() {
    // The module is the second and third characters of the program code: "abcde" gives "BC". A
    // code of one character or none gives an empty module.
    const QString modulo = ContextoSesion::instancia().CodigoPrograma.mid(1, 2).toUpper();
    const QString mapa = paths::fromWindows(QStringLiteral("c:\\Quenza\\Version\\help.ini"));
    const QChar cr(13);
    if (!QFileInfo::exists(mapa)) {
        prompts().messageDialog(QStringLiteral("Archivo c:\\Quenza\\Version\\help.ini") + cr +
                                    QStringLiteral("No Existe en el Disco Duro!!"),
                                DialogType::Information, PromptButton::Ok);
        QApplication::restoreOverrideCursor();
        return;
    }
    // A missing section or key and an empty value all come back as the empty default, and lead to
    // the same message.
    const QString ayuda = ProfileFile(mapa).readString(QStringLiteral("AYUDAS"), modulo, QString());
    if (ayuda.isEmpty()) {
        prompts().messageDialog(QStringLiteral("No Existe Seccion en Archivo c:\\Quenza\\Version\\help.ini") + cr +
                                    QStringLiteral("Para Modulo ") + modulo,
                                DialogType::Information, PromptButton::Ok);
        QApplication::restoreOverrideCursor();
        return;
    }
    // A relative name is resolved against the folder that holds the map file, while an absolute
    // path is kept as it is.
    const QString archivo = QDir(QFileInfo(mapa).absolutePath()).absoluteFilePath(paths::fromWindows(ayuda));
    QDesktopServices::openUrl(QUrl::fromLocalFile(archivo));
}

// ---- about box ----

void TFrmFormaProcesos::ImgQuenzAClick() {
    const ContextoSesion &contexto = ContextoSesion::instancia();
    struct CursorNormal {
        // Declared before the dialog, so it is destroyed after it: the cursor is restored once the
        // dialog is gone. With no override cursor set, the call does nothing.
        ~CursorNormal() { QApplication::restoreOverrideCursor(); }
    } restaurar;
    TFrmGnAcerc acerca(dialogParent());
    acerca.PGn_Acercade(TituloForma(), contexto.CodigoPrograma, contexto.FechaCliente, contexto.VersionCliente,
                        gStSvrDate, gStSvrVersion);
    acerca.exec();
}

// ---- host window ----

void TFrmFormaProcesos::MostrarAdmonTareas() {
    // QWidget::find knows only widgets of this process. An identifier it cannot match gives null,
    // and nothing happens.
    QWidget *host = QWidget::find(ContextoSesion::instancia().VentanaHost);
    if (!host)
        return;
    QWidget *ventana = host->window();
    // Clears just the minimised and maximised bits; other state flags of the window stay set.
    ventana->setWindowState(ventana->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    ventana->show();
    ventana->activateWindow();
    host->setFocus();
}

// ---- error display ----

void TFrmFormaProcesos::AppException(std::exception_ptr error) {
    struct CursorNormal {
        ~CursorNormal() { QApplication::restoreOverrideCursor(); }
    } restaurar;
    QString clase;
    QString mensaje;
    // This letter remains when the handler is called without an error; the call at the end then
    // passes a null information pointer.
    QString tipo = QStringLiteral("G");
    if (error) {
        try {
            // An exception_ptr can be examined only by throwing it again and catching it by type.
            std::rethrow_exception(error);
        } catch (const OutOfMemoryError &) {
            // Running out of memory is not shown here: it passes on to the caller before the
            // library is loaded or any text is built.
            throw;
        } catch (const std::exception &e) {
            // The tests run in order and the first match decides the letter, so a more specific
            // class has to be tested before its base.
            if (dynamic_cast<const OutOfResourcesError *>(&e))
                tipo = QStringLiteral("R");
            else if (dynamic_cast<const DatabaseError *>(&e))
                tipo = QStringLiteral("D");
            else if (dynamic_cast<const ConversionError *>(&e))
                tipo = QStringLiteral("C");
            else
                tipo = QStringLiteral("X");
            mensaje = messageOf(e);
            // The dialog names the class as a person reads it; the C++ type is for the log.
            clase = readableErrorClass(e);
            qWarning().noquote() << QStringLiteral("Error mostrado (%1): %2").arg(errorTypeName(e), mensaje);
        } catch (...) {
            tipo = QStringLiteral("X");
            mensaje = QStringLiteral("Error desconocido");
            clase = QStringLiteral("Error interno");
            qWarning().noquote() << QStringLiteral("Error mostrado (tipo desconocido): ") + mensaje;
        }
    }
    // The library is loaded at the first error and kept in the member for later ones. After a
    // failed load the member stays empty, so the next error tries again.
    if (!gHKOpError) {
        try {
            gHKOpError = std::make_unique<Library>(Library::load(QStringLiteral("ZOpError.dll")));
        } catch (const Error &) {
            throw Error(QStringLiteral("No se ha sido posible cargar la librería de Errores: ZOpError.dll."));
        }
    }
    ZOpMostrarErrorFunction mostrar = nullptr;
    try {
        mostrar = gHKOpError->resolve<ZOpMostrarErrorFunction>("PGnMostrarError");
    } catch (const Error &) {
        return; // without the function nothing is shown
    }
    // These strings must be named variables: the function receives bare pointers into their
    // buffers, which have to stay valid until it returns.
    const std::u16string titulo = TituloForma().toStdU16String();
    const std::u16string letra = tipo.toStdU16String();
    const std::u16string texto = mensaje.toStdU16String();
    const std::u16string nombreClase = clase.toStdU16String();
    const ZOpErrorInfo informacion{texto.c_str(), nombreClase.c_str()};
    mostrar(uintptr_t(winId()), titulo.c_str(), letra.c_str(), 0, error ? &informacion : nullptr);
}

// ---- centring and size limits ----

void TFrmFormaProcesos::resizeEvent(QResizeEvent *event) {
    TFrmCliAncestro::resizeEvent(event);
    FormResize();
}

// For a parent 600 wide and a panel 200 wide, the move sets x to (600 - 200) / 2 = 200 and keeps
// y.
void TFrmFormaProcesos::FormResize() {
    // The command panel sits centred in its own row of the work area's layout; keep it so when the
    // layout has not placed it yet.
    if (!PnlOkCancel->parentWidget()->layout())
        PnlOkCancel->move((PnlOkCancel->parentWidget()->width() - PnlOkCancel->width()) / 2, PnlOkCancel->y());
}

namespace {

// The host's size less the margin, kept within the sizes a widget accepts.
int limiteTamano(int tamano, int margen) {
    // A size of 768 with margin 18 gives 750; a size of 18 or less gives 0 instead of a negative
    // limit, which Qt does not accept.
    return tamano > margen ? std::min(tamano - margen, QWIDGETSIZE_MAX) : 0;
}

} // namespace

// Limits the height alone and leaves any width limit as it was.
void TFrmFormaProcesos::CambiarAltura(int Alto) {
    setMaximumHeight(limiteTamano(Alto, 18));
}

// The height comes first in the argument list. A host 768 high and 1024 wide gives limits of 750
// and 1022.
void TFrmFormaProcesos::CambiarTamano(int Alto, int Ancho) {
    setMaximumHeight(limiteTamano(Alto, 18));
    setMaximumWidth(limiteTamano(Ancho, 2));
}

// ---- before-post chaining ----

void TFrmFormaProcesos::BeforePostMaestro(dataset::ClientDataSet &DataSet) {
    if (!ListaBeforePost)
        return;
    for (const EntradaBeforePost &entrada : *ListaBeforePost) {
        // The stored pointer is a QPointer, which turns null when its dataset is destroyed, so the
        // entry of a dead dataset matches nothing.
        if (entrada.DataSet != &DataSet)
            continue;
        if (entrada.Handler)
            entrada.Handler(DataSet);
        // The first entry for the dataset ends the search, even when its handler is empty, so a
        // second entry for the same dataset is not run.
        return;
    }
}
