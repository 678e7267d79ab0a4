#pragma once

#include <QString>

namespace quenza::appserver {

// The two registered identities of the server object: the classic server reached over the network
// route on a named computer, and the build loaded in process on the local machine. Both create the
// same ServerObject.
inline const QString ClassicServerClassId = QStringLiteral("{5548CBC8-FCAC-4A70-ABC7-E8C510E365B1}");
inline const QString ClassicServerProgId = QStringLiteral("ZVaZeduv.ZVaZeduvDmr");
inline const QString LocalServerClassId = QStringLiteral("{C661A159-E85F-4E5C-9BEA-E54EB3038E77}");
inline const QString LocalServerProgId = QStringLiteral("ZVaZeduvBD.ZVaZeduv");

inline bool isServerClassId(const QString &classId) {
    return classId.compare(ClassicServerClassId, Qt::CaseInsensitive) == 0 ||
           classId.compare(LocalServerClassId, Qt::CaseInsensitive) == 0;
}

} // namespace quenza::appserver
