#pragma once

#include "controls/QbeQuery.h"
#include "platform/dataset/ClientDataSet.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <functional>

// What the query-by-example dialog receives from the button and hands back: the field records,
// the indicator letters and the extra filters are read and updated in place.
struct TZQbeRequest {
    bool contractJoin = false;
    bool employeeJoin = false;
    QString dateFormat;
    bool pregTodo = false;
    bool restingir = false;
    int whereMode = 1; // 1: the criteria start a WHERE clause; 0: they extend one
    QList<quenza::controls::QbeField> &fields;
    quenza::controls::QbeExtraFilters &filters;
    QString mainTable;
    bool permiteFiltro = false;
};

// The query-by-example button: bound to a dataset, it learns the dataset's searchable fields and
// the shape of its base query, runs the query-by-example dialog when pressed, and reopens the
// dataset with the base query, a fixed company filter (FCodEmpr) and the user's criteria.
//
// Owners react to OnClick, which the button emits before it runs the dialog.
class TZSDBQbe final : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(quenza::dataset::ClientDataSet *Dataset READ Dataset WRITE setDataset)
    Q_PROPERTY(bool PermiteFiltro MEMBER PermiteFiltro)
    Q_PROPERTY(QString FormatoFecha MEMBER FormatoFecha)
    Q_PROPERTY(bool Refrescar MEMBER Refrescar)
    Q_PROPERTY(bool Restingir MEMBER Restingir)
    Q_PROPERTY(bool PregTodo MEMBER PregTodo)
    Q_PROPERTY(bool SQLUpperCase MEMBER SQLUpperCase)
    Q_PROPERTY(QStringList ExcluirCampos MEMBER ExcluirCampos)
    Q_PROPERTY(QString FCodEmpr MEMBER FCodEmpr)
    Q_PROPERTY(int Tag MEMBER Tag)
    Q_PROPERTY(QString ErrorText READ ErrorText)

public:
    // Shows the dialog for a run; returns whether the user accepted, and appends the criteria text
    // to `criteria`. The dialog's unit installs it with setDialog.
    using Dialog = std::function<bool(QWidget *button, TZQbeRequest &request, QString &criteria)>;
    static void setDialog(Dialog dialog);

    explicit TZSDBQbe(QWidget *owner = nullptr);

    quenza::dataset::ClientDataSet *Dataset() const { return m_dataset; }
    void setDataset(quenza::dataset::ClientDataSet *dataset) { m_dataset = dataset; }

    bool PermiteFiltro = false;
    QString FormatoFecha;
    bool Refrescar = false;
    bool Restingir = false;
    bool PregTodo = false;
    bool SQLUpperCase = false;
    QStringList ExcluirCampos;
    // Called after the query text is rebuilt and before it is opened, to set parameters.
    std::function<void()> OnSetupParametros;
    // Company code of the company filter; empty or "0": no filter.
    QString FCodEmpr;
    // 0: the base query has no WHERE clause; any other value: it has one.
    int Tag = 0;

    // Builds the field list (with the audit columns when `Auditor`) and fixes the base query.
    void Inicializar(bool Auditor);
    // Reopens the dataset with the base query, the company filter and `pStConsulta`.
    void Kquery(const QString &pStConsulta);
    // The same with the extra filters of the last run joined in.
    void KqueryJoin(const QString &pStConsulta);
    // Reopens the dataset with the base query, the company filter and the condition of a reduced
    // host filter ("AND ..."), joined so that the text stays well-formed SQL.
    void KqueryFiltroHost(const QString &filtroReducido);
    // OnClick, then the dialog; an accepted dialog reopens the dataset with its criteria.
    void Click();

    const QList<quenza::controls::QbeField> &fieldList() const { return m_fields; }
    const QString &baseQuery() const { return m_baseQuery; }
    const quenza::controls::QbeQueryShape &queryShape() const { return m_shape; }
    quenza::controls::QbeExtraFilters &extraFilters() { return m_filters; }
    bool initialised() const { return m_initialised; }
    // The message of the last failed run.
    const QString &ErrorText() const { return m_errorText; }

Q_SIGNALS:
    void OnClick();

private:
    void buildFieldList();
    // Closes the dataset and gives it the base query with the company filter; false without one.
    bool prepararConsultaBase();
    void openWith(const QString &commandText);
    bool hasCompanyFilter() const { return !FCodEmpr.isEmpty() && FCodEmpr != QLatin1String("0"); }

    QPointer<quenza::dataset::ClientDataSet> m_dataset;
    QString m_baseQuery;
    quenza::controls::QbeQueryShape m_shape;
    QList<quenza::controls::QbeField> m_fields;
    quenza::controls::QbeExtraFilters m_filters;
    bool m_auditor = false;
    bool m_initialised = false;
    QString m_errorText;
};
