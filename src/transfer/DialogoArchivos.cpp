/*
 * Shows rows of text in a table window with a line above it that counts them by one column. The
 * constructor builds the widgets once and mostrar fills them, so the same window can be given new
 * rows later. mostrarDialogoArchivos is the entry point that finds an open window by its object
 * name or creates one, then brings it to the front.
 */
#include "transfer/DialogoArchivos.h"

#include "platform/Application.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quenza::transfer {

DialogoArchivos::DialogoArchivos(const QString &nombre, const QString &titulo, const QStringList &encabezados,
                                 const QList<QStringList> &filas, int columnaResumen, QWidget *parent)
    : QDialog(parent) {
    // mostrarDialogoArchivos finds the window again by this object name.
    setObjectName(nombre);
    // Closing deletes the object, so a pointer to the dialog must not be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *columnas = new QVBoxLayout(this);
    LblResumenArchivos = new QLabel(this);
    LblResumenArchivos->setObjectName(QStringLiteral("LblResumenArchivos"));
    columnas->addWidget(LblResumenArchivos);

    TblArchivos = new QTableWidget(this);
    TblArchivos->setObjectName(QStringLiteral("TblArchivos"));
    TblArchivos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TblArchivos->setSelectionBehavior(QAbstractItemView::SelectRows);
    TblArchivos->horizontalHeader()->setStretchLastSection(true);
    columnas->addWidget(TblArchivos);

    auto *botones = new QDialogButtonBox(QDialogButtonBox::Close, this);
    botones->button(QDialogButtonBox::Close)->setText(QStringLiteral("Cerrar"));
    // The Close button has the reject role, so it ends in the same reject() as Escape, which also
    // deletes the dialog under WA_DeleteOnClose.
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    columnas->addWidget(botones);
    // Needs both widgets above to exist, as it writes to them straight away.
    mostrar(titulo, encabezados, filas, columnaResumen);
    // Set here and not in mostrar, so a window the user has resized keeps its size when it gets
    // new rows.
    resize(900, 480);
}

void DialogoArchivos::mostrar(const QString &titulo, const QStringList &encabezados, const QList<QStringList> &filas,
                              int columnaResumen) {
    setWindowTitle(titulo);
    // How many rows for each text of the summary column, in the order they first appear.
    QStringList textos;
    // QMap sorts by key, so the separate list textos keeps the order of first appearance. Rows
    // with "Nuevo", "Igual", "Nuevo" give "3 archivos. Nuevo: 2, Igual: 1".
    QMap<QString, int> cuantos;
    for (const QStringList &fila : filas) {
        // A row too short for this column, or a column index out of range, counts under the empty
        // text.
        const QString texto = fila.value(columnaResumen);
        if (!cuantos.contains(texto))
            textos.append(texto);
        ++cuantos[texto];
    }
    QStringList resumen;
    for (const QString &texto : std::as_const(textos))
        resumen.append(QStringLiteral("%1: %2").arg(texto).arg(cuantos.value(texto)));
    LblResumenArchivos->setText(filas.isEmpty() ? QStringLiteral("Ningún archivo.")
                                                : QStringLiteral("%1 archivos. ").arg(filas.size()) +
                                                      resumen.join(QStringLiteral(", ")));

    // clear() also drops the header labels, so they are set again below, after the column count.
    TblArchivos->clear();
    TblArchivos->setRowCount(int(filas.size()));
    TblArchivos->setColumnCount(int(encabezados.size()));
    TblArchivos->setHorizontalHeaderLabels(encabezados);
    for (int fila = 0; fila < filas.size(); ++fila) {
        // The headers decide the number of columns: missing cells become empty and surplus ones
        // are not shown. The table owns the items and deletes them on the next clear().
        for (int columna = 0; columna < encabezados.size(); ++columna)
            TblArchivos->setItem(fila, columna, new QTableWidgetItem(filas.at(fila).value(columna)));
    }
    TblArchivos->resizeColumnsToContents();
}

DialogoArchivos *mostrarDialogoArchivos(const QString &nombre, const QString &titulo, const QStringList &encabezados,
                                        const QList<QStringList> &filas, int columnaResumen, QWidget *respaldo) {
    QWidget *dueno = Application::instance().ownerWindow();
    if (!dueno)
        dueno = respaldo;
    // A window closed a moment ago waits hidden for its deletion: only an open one is reused.
    DialogoArchivos *dialogo = nullptr;
    // Without any owner there is nowhere to search, so a new window is created on each call.
    if (dueno) {
        // Looks only at direct children, which is where the dialogs created below with this owner
        // are found.
        for (DialogoArchivos *abierto : dueno->findChildren<DialogoArchivos *>(nombre, Qt::FindDirectChildrenOnly))
            if (abierto->isVisible())
                dialogo = abierto;
    }
    if (dialogo) {
        dialogo->mostrar(titulo, encabezados, filas, columnaResumen);
    } else {
        dialogo = new DialogoArchivos(nombre, titulo, encabezados, filas, columnaResumen, dueno);
        dialogo->setWindowFlag(Qt::Window);
    }
    // Done for new and reused windows alike, since a reused one may be behind others.
    dialogo->show();
    dialogo->raise();
    dialogo->activateWindow();
    return dialogo;
}

} // namespace quenza::transfer
