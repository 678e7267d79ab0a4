/*
 * Serves a flat, append-only list of entries to Qt views, translating each image index into a
 * standard icon of the application style. Changes go through vaciar() and agregar(), which
 * announce them to the attached views; entradas() gives read access to the same rows that data()
 * answers from.
 */
#include "transfer/ListadoFTP.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace quenza::transfer {

namespace {

// The shared image list: a folder, a file of a raw listing, a file.
QIcon icono(int imagen) {
    QStyle *estilo = QApplication::style();
    switch (imagen) {
    case ListadoFTP::ImagenDirectorio:
        return estilo->standardIcon(QStyle::SP_DirIcon);
    case ListadoFTP::ImagenArchivoListado:
        return estilo->standardIcon(QStyle::SP_FileLinkIcon);
    case ListadoFTP::ImagenArchivo:
        return estilo->standardIcon(QStyle::SP_FileIcon);
    default:
        return {};
    }
}

} // namespace

ListadoFTP::ListadoFTP(QObject *parent)
    : QAbstractListModel(parent) {}

void ListadoFTP::vaciar() {
    beginResetModel();
    m_entradas.clear();
    endResetModel();
}

void ListadoFTP::agregar(const Entrada &entrada) {
    const int fila = int(m_entradas.size());
    // The new row's index is the old size, and it is announced before the append, as Qt requires
    // for views to keep their state in step.
    beginInsertRows({}, fila, fila);
    m_entradas.append(entrada);
    endInsertRows();
}

int ListadoFTP::rowCount(const QModelIndex &parent) const {
    // A valid parent has no children, which keeps the model a list and not a tree.
    return parent.isValid() ? 0 : int(m_entradas.size());
}

QVariant ListadoFTP::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entrada &entrada = m_entradas.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entrada.caption;
    case Qt::DecorationRole:
        return icono(entrada.imagen);
    case IndiceImagenRole:
        return entrada.imagen;
    case SubElementoRole:
        // An invalid QVariant tells an entry without a sub-item from one whose sub-item is an
        // empty text.
        return entrada.subElemento ? QVariant(*entrada.subElemento) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> ListadoFTP::roleNames() const {
    auto nombres = QAbstractListModel::roleNames();
    nombres.insert(IndiceImagenRole, QByteArrayLiteral("indiceImagen"));
    nombres.insert(SubElementoRole, QByteArrayLiteral("subElemento"));
    return nombres;
}

} // namespace quenza::transfer
