/*
 * Checks the parts of the process windows that need no server: user rights, the database caption,
 * text export and the notice of modal dialogs. Rights and caption are computed from plain texts
 * and compared with expected values. The export runs on a dataset filled in memory, and the dialog
 * test shows and hides real dialogs while callbacks record the order of events.
 */
#include "framework/EventosAplicacion.h"
#include "framework/PermisosUsuario.h"
#include "framework/TituloBaseDatos.h"
#include "framework/UGnProce.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace {

// posicion counts from 1 and points at the type letter within texto; the digits before it are the
// company. ejecucion is compared only when acceso is true.
struct CasoPermiso {
    const char *texto;
    int posicion;
    bool acceso;
    PermisosUsuario::Ejecucion ejecucion;
    bool auditoria;
};

} // namespace

TEST(PermisosUsuario, LettersAroundTheUserTypeDecideAccessAndExecution) {
    using E = PermisosUsuario::Ejecucion;
    // Letters 1 and 2 are the two after the type letter. In "12DSS" the D is at position 3, and S
    // S enables execution. "1CSX" grants access but changes nothing, because its second letter is
    // neither S nor N.
    const CasoPermiso casos[] = {
        {"1C", 2, false, E::SinCambio, false},  // type C with nothing after it: refused
        {"1CSS", 2, true, E::Habilitar, false}, // C keeps its letters: S S enable
        {"1CNN", 2, true, E::Deshabilitar, false},
        {"1A", 2, true, E::Deshabilitar, true},  // A: audit fields, letter 2 becomes N
        {"12DSS", 3, true, E::Habilitar, false}, // D: letter 2 becomes S, letter 1 S
        {"12DXS", 3, true, E::SinCambio, false}, // D with letter 1 neither S nor N
        {"1X", 2, true, E::Deshabilitar, false}, // another type letter: N
        {"1CSX", 2, true, E::SinCambio, false},
    };
    for (const CasoPermiso &caso : casos) {
        const PermisosUsuario permisos =
            EvaluarPermisos(QStringLiteral("ana"), QString::fromLatin1(caso.texto), caso.posicion);
        EXPECT_EQ(permisos.AccesoPermitido, caso.acceso) << caso.texto;
        EXPECT_EQ(permisos.VerAuditoria, caso.auditoria) << caso.texto;
        // A refused user has no meaningful execution right, so the value in the "1C" row is just a
        // filler.
        if (permisos.AccesoPermitido) {
            EXPECT_EQ(permisos.ejecucion(), caso.ejecucion) << caso.texto;
        }
    }
    // The same text gives access to "ana" in the table above, so the empty user code alone causes
    // the refusal.
    EXPECT_FALSE(EvaluarPermisos(QString(), QStringLiteral("1CSS"), 2).AccesoPermitido) << "no user code, no access";
}

TEST(PermisosUsuario, UserTypePositionPrefersCThenDThenA) {
    // Positions count from 1 and 0 means that no type letter was found. In "12ACS" the A stands at
    // 3 and the C at 4, and the answer is 4.
    EXPECT_EQ(PosicionTipoUsuario(QStringLiteral("12DSS")), 3);
    EXPECT_EQ(PosicionTipoUsuario(QStringLiteral("12ACS")), 4) << "the first C wins over an earlier A";
    EXPECT_EQ(PosicionTipoUsuario(QStringLiteral("7a")), 0) << "letters are compared case-sensitively";
    EXPECT_EQ(PosicionTipoUsuario(QString()), 0);
}

TEST(TituloBaseDatos, CaptionKeepsItsBlanksAndTheEngineColour) {
    const TituloBaseDatos mssql = TituloBaseDatos::Construir(QStringLiteral("MSSQL"), QStringLiteral("NOMINA"),
                                                             QStringLiteral("SRV1"), QStringLiteral("DCOM"), false);
    EXPECT_EQ(mssql.Texto, QStringLiteral("    Motor :MSSQL  Base: NOMINA  Servidor: SRV1     Protocolo: DCOM"));
    EXPECT_EQ(mssql.ColorMotor, QColor(0, 0, 255));

    // For ORA the second argument appears as the server, the base is left as blanks, and SRV1 does
    // not show at all. The run of blanks is part of the expected text.
    const TituloBaseDatos ora = TituloBaseDatos::Construir(QStringLiteral("ORA"), QStringLiteral("NOMINA"),
                                                           QStringLiteral("SRV1"), QStringLiteral("NET"), false);
    EXPECT_EQ(ora.Texto, QStringLiteral("    Motor :ORA  Base:                Servidor: NOMINA     Protocolo: NET"));
    EXPECT_EQ(ora.ColorMotor, QColor(255, 0, 0));

    EXPECT_EQ(TituloBaseDatos::Construir(QStringLiteral("PG"), {}, {}, {}, false).ColorMotor, QColor(0, 0x80, 0));
    // An engine without a colour of its own gives an empty optional, not a default colour, so the
    // caller can tell that there is nothing to apply.
    EXPECT_FALSE(TituloBaseDatos::Construir(QStringLiteral("SQLITE"), {}, {}, {}, false).ColorMotor.has_value());
    EXPECT_EQ(TituloBaseDatos::Construir(QStringLiteral("ORA"), {}, {}, {}, true).ColorMotor, QColor(255, 255, 6))
        << "tracing paints the panel yellow whatever the engine";
}

// ACT_USUA is placed first on purpose: leaving it out makes NOMBRE the first exported field, which
// is what brings out the tab rule.
TEST(ExportacionTexto, AuditFieldsOnlyForAuditorsAndEmptyFirstFieldsShiftTheLine) {
    using namespace quenza::dataset;
    ClientDataSet datos;
    datos.addField({QStringLiteral("ACT_USUA"), FieldType::String, 8, false, false});
    datos.addField({QStringLiteral("NOMBRE"), FieldType::String, 20, false, false});
    datos.addField({QStringLiteral("CIUDAD"), FieldType::String, 20, false, false});
    // The calculated field is in neither expected result, so the export leaves it out for auditors
    // too.
    datos.addField({QStringLiteral("ETIQUETA"), FieldType::String, 20, false, false}, FieldKind::Calculated);
    datos.createDataSet();
    const auto agregar = [&datos](const char *usuario, const char *nombre, const char *ciudad) {
        datos.append();
        datos.fieldByName(QStringLiteral("ACT_USUA")).setValue(QString::fromLatin1(usuario));
        datos.fieldByName(QStringLiteral("NOMBRE")).setValue(QString::fromLatin1(nombre));
        datos.fieldByName(QStringLiteral("CIUDAD")).setValue(QString::fromLatin1(ciudad));
        datos.post();
    };
    agregar("ana", "Ana", "Cali");
    agregar("luis", "", "Pasto");
    // Puts the cursor on the second record. The export has to visit both records and come back
    // here, which the recNo check confirms.
    datos.first();
    datos.next();

    // A tab is written only once the line has text. With "luis" left out and NOMBRE empty, the
    // second line is just "Pasto", so the city moves into the first column.
    EXPECT_EQ(TFrmFormaProcesos::LineasExportacion(datos, false),
              (QStringList{QStringLiteral("Ana\tCali"), QStringLiteral("Pasto")}))
        << "an empty first field puts no tab before the next one";
    // Here "luis" starts the line, so the empty NOMBRE keeps its place as two tabs in a row.
    EXPECT_EQ(TFrmFormaProcesos::LineasExportacion(datos, true),
              (QStringList{QStringLiteral("ana\tAna\tCali"), QStringLiteral("luis\t\tPasto")}));
    EXPECT_EQ(datos.recNo(), 2) << "the export returns to the remembered record";
}

TEST(ApplicationEvents, ReportTheFirstModalDialogOpeningAndTheLastClosing) {
    QObject owner;
    TApplicationEvents eventos(&owner);
    QStringList visto;
    eventos.OnModalBegin = [&visto] { visto.append(QStringLiteral("begin")); };
    eventos.OnModalEnd = [&visto] { visto.append(QStringLiteral("end")); };
    QDialog primero;
    primero.setModal(true);
    QDialog segundo;
    segundo.setModal(true);
    // Opened before the modal dialogs and closed after them, so a notice wrongly given for it
    // would show up as an extra entry in the list.
    QDialog sinModal;
    sinModal.show();
    // The first modal dialog gives "begin" and the second adds nothing. Hiding the second leaves
    // one open, so "end" comes only when primero is hidden too.
    primero.show();
    segundo.show();
    segundo.hide();
    EXPECT_EQ(visto, QStringList{QStringLiteral("begin")}) << "one dialog is still open";
    primero.hide();
    sinModal.hide();
    EXPECT_EQ(visto, (QStringList{QStringLiteral("begin"), QStringLiteral("end")}));
}
