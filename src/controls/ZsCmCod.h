#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

// A drop-down list of texts that carries a parallel list of codes: entry i of Codigos is the code
// of the shown item i. The company selector of the process forms is one. Writing Codigos copies the
// given list; the owner reads Codigos at ItemIndex to learn the chosen code.
class TZsCmbCodigo final : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QStringList Codigos READ Codigos WRITE setCodigos)
    Q_PROPERTY(QStringList Items READ Items WRITE setItems)
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)
    Q_PROPERTY(QString Text READ currentText WRITE setCurrentText)

public:
    explicit TZsCmbCodigo(QWidget *parent = nullptr);

    const QStringList &Codigos() const { return m_codigos; }
    void setCodigos(const QStringList &codes) { m_codigos = codes; }
    QStringList Items() const;
    void setItems(const QStringList &texts);

    // The code of the selected item; empty when nothing is selected or the item has no code.
    QString selectedCode() const { return m_codigos.value(currentIndex()); }

private:
    QStringList m_codigos;
};
