#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QTableWidget;

namespace quenza::transfer {

// A window listing files, one row each: the preview of an operation ("Vista previa": source,
// destination, reason) or the day's transfer journal. It does not block, so the user can look at
// it and go on working; it belongs to the module's owner window, closes with Escape or "Cerrar"
// and deletes itself when closed.
class DialogoArchivos final : public QDialog {
    Q_OBJECT

public:
    // A summary above the table counts the rows by the text of column `columnaResumen`.
    DialogoArchivos(const QString &nombre, const QString &titulo, const QStringList &encabezados,
                    const QList<QStringList> &filas, int columnaResumen, QWidget *parent);

    // Shows these rows in place of the ones it showed.
    void mostrar(const QString &titulo, const QStringList &encabezados, const QList<QStringList> &filas,
                 int columnaResumen);

    QLabel *LblResumenArchivos = nullptr;
    QTableWidget *TblArchivos = nullptr;
};

// Opens the window named `nombre`, owned by the module's owner window when there is one. One window
// of each name: while it is open, it shows the new rows and comes to the front with the focus.
DialogoArchivos *mostrarDialogoArchivos(const QString &nombre, const QString &titulo, const QStringList &encabezados,
                                        const QList<QStringList> &filas, int columnaResumen, QWidget *respaldo);

} // namespace quenza::transfer
