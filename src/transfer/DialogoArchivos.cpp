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
    setObjectName(nombre);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titulo);
    auto *columnas = new QVBoxLayout(this);

    // How many rows for each text of the summary column, in the order they first appear.
    QStringList textos;
    QMap<QString, int> cuantos;
    for (const QStringList &fila : filas) {
        const QString texto = fila.value(columnaResumen);
        if (!cuantos.contains(texto))
            textos.append(texto);
        ++cuantos[texto];
    }
    QStringList resumen;
    for (const QString &texto : std::as_const(textos))
        resumen.append(QStringLiteral("%1: %2").arg(texto).arg(cuantos.value(texto)));
    auto *total = new QLabel(filas.isEmpty() ? QStringLiteral("Ningún archivo.")
                                             : QStringLiteral("%1 archivos. ").arg(filas.size()) +
                                                   resumen.join(QStringLiteral(", ")),
                             this);
    total->setObjectName(QStringLiteral("LblResumenArchivos"));
    columnas->addWidget(total);

    TblArchivos = new QTableWidget(int(filas.size()), int(encabezados.size()), this);
    TblArchivos->setObjectName(QStringLiteral("TblArchivos"));
    TblArchivos->setHorizontalHeaderLabels(encabezados);
    TblArchivos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TblArchivos->setSelectionBehavior(QAbstractItemView::SelectRows);
    TblArchivos->horizontalHeader()->setStretchLastSection(true);
    for (int fila = 0; fila < filas.size(); ++fila) {
        for (int columna = 0; columna < encabezados.size(); ++columna)
            TblArchivos->setItem(fila, columna, new QTableWidgetItem(filas.at(fila).value(columna)));
    }
    TblArchivos->resizeColumnsToContents();
    columnas->addWidget(TblArchivos);

    auto *botones = new QDialogButtonBox(QDialogButtonBox::Close, this);
    botones->button(QDialogButtonBox::Close)->setText(QStringLiteral("Cerrar"));
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    columnas->addWidget(botones);
    resize(900, 480);
}

DialogoArchivos *mostrarDialogoArchivos(const QString &nombre, const QString &titulo, const QStringList &encabezados,
                                        const QList<QStringList> &filas, int columnaResumen, QWidget *respaldo) {
    QWidget *dueno = Application::instance().ownerWindow();
    auto *dialogo = new DialogoArchivos(nombre, titulo, encabezados, filas, columnaResumen, dueno ? dueno : respaldo);
    dialogo->setWindowFlag(Qt::Window);
    dialogo->show();
    return dialogo;
}

} // namespace quenza::transfer
