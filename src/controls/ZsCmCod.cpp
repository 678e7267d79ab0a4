/*
 * Fills and reads the list's texts alone; the parallel codes stay untouched, so an owner replaces
 * both in step.
 */
#include "controls/ZsCmCod.h"

TZsCmbCodigo::TZsCmbCodigo(QWidget *parent)
    : QComboBox(parent) {
    setObjectName(QStringLiteral("ZsCmbCodigo"));
}

QStringList TZsCmbCodigo::Items() const {
    QStringList texts;
    for (int index = 0; index < count(); ++index)
        texts.append(itemText(index));
    return texts;
}

void TZsCmbCodigo::setItems(const QStringList &texts) {
    clear();
    addItems(texts);
}
