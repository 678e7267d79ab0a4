#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace quenza::automation {

// A late-bound automation object: methods are called by name with their arguments passed by
// reference, so a method can hand values back through its arguments as well as through its
// result. An object that has no method of the given name raises quenza::Error naming it.
class Dispatch {
public:
    virtual ~Dispatch() = default;

    virtual QVariant invoke(const QString &method, QVariantList &arguments) = 0;

    // Whether a server should keep serving the object: one still Pending (its caller has not signed
    // on) is released when it stays so too long, an Expired one at once. Called from any thread,
    // also while a call of the object runs.
    enum class Liveness { Pending, Established, Expired };
    virtual Liveness liveness() const { return Liveness::Established; }

protected:
    Dispatch() = default;
    Dispatch(const Dispatch &) = delete;
    Dispatch &operator=(const Dispatch &) = delete;
};

// The symbol an in-process server library exports to create its objects. It receives the class id
// (registry form, "{...}", UTF-8) and returns a new object the caller owns, or nullptr when the
// library serves no such class. It never throws.
using FactoryFunction = Dispatch *(*)(const char *classId);
inline constexpr const char *DefaultFactorySymbol = "QuenzaCreateObject";

} // namespace quenza::automation
