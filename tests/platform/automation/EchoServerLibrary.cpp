// An in-process server library for the automation tests. It serves one class whose methods
// exercise every path of a late-bound call:
//   Echo(any...)          -> the arguments as an array, unchanged
//   Reverse(any...)       -> the argument count; reverses the arguments in place (write-back)
//   Raise(text)           -> raises quenza::Error with the text
//   RaiseDatabase(text)   -> raises quenza::DatabaseError with the text
//   SetState(value), GetState() -> keeps one value per object
//   QtObjectFollows()     -> whether the object's thread-bound Qt object belongs to the calling
//                            thread (a daemon session's calls may come on different threads)
//   BadResult()           -> a value of a kind no wire can carry
// Any other name raises "Unknown method: <name>".

#include "platform/Errors.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/SessionWorker.h"

#include <QObject>
#include <QPoint>
#include <QThread>

#include <algorithm>

namespace {

const char *const EchoClassId = "{6F1D2C3B-4A5E-4F60-8172-93A4B5C6D7E8}";

class EchoObject final : public quenza::automation::Dispatch {
public:
    EchoObject() { quenza::automation::SessionWorker::keepWithCalls(&m_threadBound); }

    QVariant invoke(const QString &method, QVariantList &arguments) override {
        if (method == QStringLiteral("Echo"))
            return arguments;
        if (method == QStringLiteral("Reverse")) {
            std::reverse(arguments.begin(), arguments.end());
            return int(arguments.size());
        }
        if (method == QStringLiteral("Raise"))
            throw quenza::Error(arguments.value(0).toString());
        if (method == QStringLiteral("RaiseDatabase"))
            throw quenza::DatabaseError(arguments.value(0).toString());
        if (method == QStringLiteral("SetState")) {
            m_state = arguments.value(0);
            return {};
        }
        if (method == QStringLiteral("GetState"))
            return m_state;
        if (method == QStringLiteral("QtObjectFollows"))
            return m_threadBound.thread() == QThread::currentThread();
        if (method == QStringLiteral("BadResult"))
            return QPoint(1, 2);
        throw quenza::Error(QStringLiteral("Unknown method: ") + method);
    }

private:
    QVariant m_state;
    QObject m_threadBound; // stands for a database driver
};

} // namespace

extern "C" __attribute__((visibility("default"))) quenza::automation::Dispatch *
QuenzaCreateObject(const char *classId) {
    if (QString::fromUtf8(classId).compare(QString::fromLatin1(EchoClassId), Qt::CaseInsensitive) != 0)
        return nullptr;
    return new EchoObject;
}
