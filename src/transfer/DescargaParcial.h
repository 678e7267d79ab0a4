#pragma once

#include <QFile>
#include <QString>

class QIODevice;

namespace quenza {
class ContentHash;
}

namespace quenza::transfer {

// Where one remote file arrives in the mirror: a hidden partial file beside the target, never the
// target's own name. The partial file's name carries what identifies the remote file (its path,
// size and change time as listed), so that a download cut off by a dropped connection or a crash
// resumes from the bytes already received while the remote file is unchanged. The partial file
// replaces the target only once complete and of the size the server listed.
class DescargaParcial final {
public:
    // The remote file as the listing gives it; without size or change time nothing resumes.
    struct Origen {
        QString ruta;
        qint64 tamano = -1;
        QString modificado;
    };

    DescargaParcial(QString destino, Origen origen);
    // Closes the partial file and leaves it for the next run to resume.
    ~DescargaParcial();
    DescargaParcial(const DescargaParcial &) = delete;
    DescargaParcial &operator=(const DescargaParcial &) = delete;

    // Opens the partial file and returns the byte the download is to start at: the bytes already
    // there when they are the beginning of this same remote file, else 0 (the partial file starts
    // empty). Partial files of the target for another version of the remote file are removed.
    // Raises quenza::Error when the file cannot be opened.
    qint64 abrir();
    QIODevice &archivo() { return m_archivo; }
    // Adds the bytes already in the partial file to `resumen`, so that a resumed download's digest
    // covers the whole file without reading it again at the end. Raises quenza::Error when they
    // cannot be read.
    void resumirRecibidos(ContentHash &resumen) const;
    // Bytes in the partial file now.
    qint64 recibidos() const;
    // Whether a partial file left behind can be resumed: the listing gave size and change time.
    bool esReanudable() const;

    // Hands what the partial file still buffers to the system. Raises quenza::Error when it cannot
    // be written.
    void vaciar();
    // Puts the complete file in place of the target. When its size differs from the listed size,
    // the partial file is removed, the target is left as it was, and the reason is returned; an
    // empty text means the target was replaced. The file is not forced to the disk first, as no
    // local copy is: the rename protects against a killed process, not against a power cut.
    // Raises quenza::Error when it cannot be written.
    QString completar();
    // Removes the partial file.
    void descartar();

    // The partial file of `destino` for the remote file `origen`.
    static QString rutaParcial(const QString &destino, const Origen &origen);

private:
    void quitarOtrasVersiones() const;

    QString m_destino;
    Origen m_origen;
    QFile m_archivo;
};

} // namespace quenza::transfer
