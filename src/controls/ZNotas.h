#pragma once

#include "platform/dataset/ClientDataSet.h"

#include <QPointer>
#include <QString>
#include <QToolButton>

#include <functional>

// What the notes window is opened for: the notes of a window (form level) or of one value of a
// field shown in it.
struct TZNotasRequest {
    QWidget *owner = nullptr;
    quenza::dataset::RemoteServer *server = nullptr;
    QString user;
    QString form;
    QString formTitle;
    QString field;      // empty: form level
    QString fieldTitle; // the field's display label
    QString value;      // the field's value as text
};

// The record-notes button of the process forms. Its image tells whether notes exist ("NOTASB")
// or not ("NOTAS") for the window, or, with Campo, for the current value of that field of DataSet;
// a click opens the notes window. Bound to a dataset, it refreshes the image after every scroll
// and post, chaining the dataset's previous handlers.
//
// Owners react to OnClick, which the button emits before it opens the notes window.
class TZNotas final : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString TituloForma MEMBER TituloForma)
    Q_PROPERTY(QString Forma MEMBER Forma)
    Q_PROPERTY(QString Campo MEMBER Campo)
    Q_PROPERTY(QString Usuario MEMBER Usuario)
    Q_PROPERTY(quenza::dataset::ClientDataSet *DataSet READ DataSet WRITE setDataSet)
    Q_PROPERTY(QString GlyphName READ GlyphName)

public:
    // Opens the notes window modally for a request. The notes window's unit installs it with
    // setNotesWindow; until then a click opens an empty placeholder window.
    using NotesWindow = std::function<void(const TZNotasRequest &request)>;
    static void setNotesWindow(NotesWindow window);

    explicit TZNotas(QWidget *owner = nullptr);

    // The application-server connection the notes are read through.
    quenza::dataset::RemoteServer *Servidor() const { return m_servidor; }
    void setServidor(quenza::dataset::RemoteServer *server) { m_servidor = server; }
    QString TituloForma;
    QString Forma;
    QString Campo;
    QString Usuario;
    quenza::dataset::ClientDataSet *DataSet() const { return m_dataSet; }
    void setDataSet(quenza::dataset::ClientDataSet *dataSet);

    // The bitmap the button shows: "NOTAS" or "NOTASB".
    const QString &GlyphName() const { return m_glyphName; }

    // Whether notes exist for Usuario and Forma at form level; raises when Servidor is not set.
    bool ExistenNotas() const;
    // OnClick, then the notes window; afterwards the image shows whether notes exist.
    void Click();

Q_SIGNALS:
    void OnClick();

private:
    bool notesExistFor(const QString &field, const QString &value) const;
    void showGlyph(const QString &name);
    void refreshGlyph(const QString &field, const QString &value);
    void recordChanged(quenza::dataset::ClientDataSet &dataSet);

    quenza::dataset::RemoteServer *m_servidor = nullptr;
    QPointer<quenza::dataset::ClientDataSet> m_dataSet;
    QString m_glyphName;
};
