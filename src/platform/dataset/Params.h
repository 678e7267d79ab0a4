#pragma once

#include "platform/dataset/DataPacket.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace quenza::dataset {

// The parameters of a dataset's command text. Rebuilding the list from a new text keeps the values
// of parameters that existed before under the same name (compared without regard to case).
class ParamList {
public:
    // The names of the ":NAME" placeholders of a command text, in order of first appearance. A colon
    // inside a quoted literal, a doubled colon ("::") and a colon right after a name character
    // ("a:b", times such as 10:15) start no parameter.
    static QStringList placeholderNames(const QString &commandText);

    void rebuildFrom(const QString &commandText);
    void clear() { m_params.clear(); }

    qsizetype count() const { return m_params.size(); }
    bool isEmpty() const { return m_params.isEmpty(); }
    const QList<Param> &items() const { return m_params; }
    void assign(const QList<Param> &params) { m_params = params; }

    Param *find(const QString &name);
    const Param *find(const QString &name) const;
    // Raises DatabaseError "Parameter 'NAME' not found" when there is none of that name.
    Param &byName(const QString &name);
    // Adds a parameter or replaces the one of the same name.
    void set(const Param &param);

private:
    QList<Param> m_params;
};

} // namespace quenza::dataset
