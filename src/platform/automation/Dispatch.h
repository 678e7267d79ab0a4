#pragma once

#include "platform/Errors.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <exception>
#include <vector>

namespace quenza::automation {

// A late-bound automation object: methods are called by name with their arguments passed by
// reference, so a method can hand values back through its arguments as well as through its
// result. An object that has no method of the given name raises quenza::Error naming it.
class Dispatch {
public:
    // One call of a group sent together: its method and arguments in, its result and changed
    // arguments out, or the error it raised.
    struct Call {
        QString method;
        QVariantList arguments;
        QVariant result;
        std::exception_ptr error;
    };

    virtual ~Dispatch() = default;

    virtual QVariant invoke(const QString &method, QVariantList &arguments) = 0;

    // Runs calls that do not depend on each other; each call's error stays with that call. The
    // object may run them at once and in any order (a remote object sends them together, one
    // connection each, so the group costs one round trip); by default they run one after another.
    virtual void invokeTogether(std::vector<Call> &calls) {
        for (Call &call : calls) {
            try {
                call.result = invoke(call.method, call.arguments);
            } catch (...) {
                call.error = std::current_exception();
            }
        }
    }

    // Runs calls that depend on each other, one after another in the given order. Once a call
    // raises, the later ones do not run: each gets an error saying which call failed before it. A
    // remote object sends the whole group in one request, so it costs one round trip.
    virtual void invokeInOrder(std::vector<Call> &calls) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            try {
                calls[i].result = invoke(calls[i].method, calls[i].arguments);
            } catch (...) {
                calls[i].error = std::current_exception();
                refuseAfter(calls, i);
                return;
            }
        }
    }

    // Gives every call after `failed` the error of a call that did not run.
    static void refuseAfter(std::vector<Call> &calls, std::size_t failed) {
        for (std::size_t i = failed + 1; i < calls.size(); ++i)
            calls[i].error = std::make_exception_ptr(Error(
                QStringLiteral("%1 did not run: %2 failed before it").arg(calls[i].method, calls[failed].method)));
    }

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
