#pragma once

#include "platform/dataset/DataSource.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QToolButton;

// The suite's record navigator: a bar of up to twelve buttons (first, prior, next, last, insert,
// delete, edit, post, cancel, refresh, apply updates, cancel updates) that act on the dataset of
// DataSource, with the suite's own glyphs ("dbn_" + the button's word) and Spanish hints. Each
// button is 24 x 18; the visible ones sit left to right with no gap. Buttons follow the dataset:
// moving buttons are off at the ends, editing ones only while editing, and so on.
class TZNavegador final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(quenza::dataset::DataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(VisibleButtonSet VisibleButtons READ VisibleButtons WRITE setVisibleButtons)
    Q_PROPERTY(QStringList Hints READ Hints WRITE setHints)
    Q_PROPERTY(bool ConfirmDelete MEMBER ConfirmDelete)

public:
    enum NavigateButton {
        First = 0x001,
        Prior = 0x002,
        Next = 0x004,
        Last = 0x008,
        Insert = 0x010,
        Delete = 0x020,
        Edit = 0x040,
        Post = 0x080,
        Cancel = 0x100,
        Refresh = 0x200,
        ApplyUpdates = 0x400,
        CancelUpdates = 0x800,
    };
    Q_DECLARE_FLAGS(VisibleButtonSet, NavigateButton)
    Q_FLAG(VisibleButtonSet)

    static constexpr int ButtonCount = 12;
    static constexpr int ButtonWidth = 24;
    static constexpr int ButtonHeight = 18;

    explicit TZNavegador(QWidget *parent = nullptr);

    quenza::dataset::DataSource *DataSource() const { return m_dataSource; }
    void setDataSource(quenza::dataset::DataSource *source);
    VisibleButtonSet VisibleButtons() const { return m_visible; }
    void setVisibleButtons(VisibleButtonSet buttons);
    const QStringList &Hints() const { return m_hints; }
    // Hints beyond the given list keep no text.
    void setHints(const QStringList &hints);
    // Ask "¿Borrar el registro?" before deleting.
    bool ConfirmDelete = true;

    // The button at position `index` (0 = first ... 11 = cancel updates).
    QToolButton *button(int index) const { return m_buttons.value(index); }
    // Runs the action of one button, as a click does.
    void BtnClick(NavigateButton which);

    QSize sizeHint() const override;

Q_SIGNALS:
    // After a button's action, with the button that was pressed.
    void OnClick(TZNavegador::NavigateButton which);

private:
    void layoutButtons();
    void updateButtons();
    void watchDataSet();

    QList<QToolButton *> m_buttons;
    QStringList m_hints;
    VisibleButtonSet m_visible;
    QPointer<quenza::dataset::DataSource> m_dataSource;
    QList<QMetaObject::Connection> m_connections;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TZNavegador::VisibleButtonSet)
