#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

namespace quenza::transfer {

// The entries of one FTP list view (lStArchivosFTP, LstArchivosFTP2): a caption, a first sub-item
// (a remote path, or the whole line of a raw listing) and an image index of the shared image list.
// The view shows the caption with the picture of its image index (Qt::DecorationRole); the
// sub-item is what a double-click acts on.
class ListadoFTP final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Imagen { ImagenDirectorio = 0, ImagenArchivoListado = 1, ImagenArchivo = 3 };
    enum Rol { IndiceImagenRole = Qt::UserRole + 1, SubElementoRole };

    struct Entrada {
        QString caption;
        std::optional<QString> subElemento; // an entry may have none
        int imagen = ImagenDirectorio;

        friend bool operator==(const Entrada &, const Entrada &) = default;
    };

    explicit ListadoFTP(QObject *parent = nullptr);

    void vaciar();
    void agregar(const Entrada &entrada);
    const QList<Entrada> &entradas() const { return m_entradas; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Entrada> m_entradas;
};

} // namespace quenza::transfer
