#pragma once

#include "controls/QbeQuery.h"
#include "controls/QbeSavedSets.h"
#include "controls/ZDBQBE.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QWidget;
class TZsCmbCodigo;
class TZsFecha;

// The query-by-example dialog: one grid row per searchable field where the user types a criterion,
// an ordering list, named criteria sets kept on disk, and (with PermiteFiltro) extra filters on the
// employee's contracts and personal data. Accepting turns the grid into WHERE and ORDER BY text.
//
// It lives for one run: FboGn_LlamarQBE prepares it from the button's request, shows it modally and
// hands back the user's entries. Iniciar and the accept logic are separate so that the dialog can
// also be shown without a modal loop.
class TZQBE final : public QDialog {
    Q_OBJECT

public:
    explicit TZQBE(QWidget *owner = nullptr);
    ~TZQBE() override;

    // Prepares the dialog, shows it modally and, when the user accepts, appends the criteria text to
    // `criteria`; the request's field records and extra filters then hold the entries. The class of
    // the form the button sits on names the saved-set folder.
    bool FboGn_LlamarQBE(TZQbeRequest &request, QString &criteria, const QString &ownerClass);

    // The dialog start without the modal loop: the owner form's class names the saved-set folder.
    void Iniciar(TZQbeRequest &request, const QString &ownerClass);
    // The criteria text built when the dialog was accepted.
    const QString &criteriaText() const { return m_criteria; }

    // Turns the grid into the criteria text, storing each cell as its field's last criterion.
    QString AsignarSQL();
    void SetupConsultas();
    void VisualizaConsulta(const QString &pStFileName);
    void GuardarExpresion(const QString &pStFileName);
    void GuardarOrdenamiento(const QString &pStFileName);
    void BorraConsulta(const QString &pStFileName);
    const QString &FormatoFechaQBE() const { return m_dateFormat; }
    // The dialog's date format (what the formats menu sets); rows showing the old placeholder take
    // the new one.
    void setFormatoFechaQBE(const QString &format);

    // Dialog actions, as the buttons and menus run them.
    void BtnAceptarClick();
    void BtnLimpiarClick();
    void BtnNuevaClick();
    void BtnAnteriorClick();
    void BtnSiguienteClick();
    void BtnBorrarClick();
    void BtnOrdenarClick();
    void BtnAumentarClick();
    void BtnDisminuirClick();
    void BtnEliminarClick();
    void Edit1Change();
    void CmbOperadoresChange();
    void AgregarOperador(const QString &code);
    void StringGrid1DblClick(int row, int column);

    // Grid columns.
    enum Column { ColDescripcion, ColExpresion, ColTipo, ColCampo };

    QTabWidget *PageControl1 = nullptr;
    QWidget *TbsGeneral = nullptr;
    QWidget *TbsConsultas = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    TZsCmbCodigo *CmbOperadores = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QMenu *MnuFormatoFecha = nullptr;
    TZsFecha *ZsFecha1 = nullptr;
    QListWidget *ListBoxO = nullptr;
    QGroupBox *RdGrpOrden = nullptr;
    QRadioButton *RdBtnAsc = nullptr;
    QRadioButton *RdBtnDesc = nullptr;
    QPushButton *BtnOrdenar = nullptr;
    QPushButton *BtnAumentar = nullptr;
    QPushButton *BtnDisminuir = nullptr;
    QPushButton *BtnEliminar = nullptr;
    QListWidget *LstVwConsulta = nullptr;
    QPushButton *BtnNueva = nullptr;
    QPushButton *BtnAnterior = nullptr;
    QPushButton *BtnSiguiente = nullptr;
    QPushButton *BtnBorrar = nullptr;
    QMenu *PopupConsultas = nullptr;
    QPushButton *BtnAceptar = nullptr;
    QPushButton *BtnCancelar = nullptr;
    QPushButton *BtnLimpiar = nullptr;

    QGroupBox *GrpIndicadores = nullptr;
    QCheckBox *ChkActivos = nullptr;
    QCheckBox *ChkInactivos = nullptr;
    QCheckBox *ChkPensionados = nullptr;
    QCheckBox *ChkJubilados = nullptr;
    QCheckBox *ChkBeneficiarios = nullptr;
    QTabWidget *PgCtrlFiltros = nullptr;
    QWidget *TbsContratos = nullptr;
    QWidget *TbsBiodata = nullptr;
    QCheckBox *ChkContratos = nullptr;
    QCheckBox *ChkBiodata = nullptr;
    QTableWidget *StrGrdContratos = nullptr;
    QTableWidget *StrGrdBiodata = nullptr;
    QPushButton *BtnAceptar2 = nullptr;
    QPushButton *BtnCancelar2 = nullptr;

private:
    QWidget *buildGeneralPage();
    QWidget *buildConsultasPage();
    QWidget *buildFilterPage(QCheckBox *&check, QTableWidget *&grid, const QString &name, int rows);
    void buildPopupMenu();
    void fillGrid();
    void fillExtraFilters();
    void layoutExtraFilters();
    void setFilterGridEnabled(QTableWidget *grid, bool enabled);
    void storeExtraFilters();
    void pickDate(int row);
    void loadItem(QListWidgetItem *item);
    void renameItem(QListWidgetItem *item);

    bool isDateRow(int row) const;
    QString criterionAt(int row) const;
    void setCriterionAt(int row, const QString &text);
    bool allCriteriaBlank() const;
    bool anyFilterChecked() const;
    QList<QCheckBox *> indicatorBoxes() const;
    QList<quenza::controls::QbeField> gridFields() const;
    QStringList orderingEntries() const;

    TZQbeRequest *m_request = nullptr;
    std::unique_ptr<quenza::controls::QbeSavedSets> m_sets;
    QString m_dateFormat;
    QString m_tablePrefix;
    QString m_criteria;
    bool m_restingir = false;
    bool m_askAll = true;
    int m_setCount = 0;
    bool m_fillingSets = false;
};
