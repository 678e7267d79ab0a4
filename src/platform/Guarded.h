#pragma once

#include "platform/Application.h"

#include <utility>

namespace quenza {

// Runs an event handler so that no exception reaches Qt: an escaping error goes to the
// application's error event, and the window stays usable.
template <typename Handler> void runGuarded(Handler &&handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        Application::instance().handleError(std::current_exception());
    }
}

// Wraps a handler for QObject::connect: guarded(this, &TFrm::BtnCopiarClick) or guarded(lambda).
template <typename Handler> auto guarded(Handler handler) {
    return [handler = std::move(handler)](auto &&...args) mutable {
        runGuarded([&] { handler(std::forward<decltype(args)>(args)...); });
    };
}

template <typename Object, typename Method> auto guarded(Object *object, Method method) {
    return [object, method](auto &&...) { runGuarded([&] { (object->*method)(); }); };
}

} // namespace quenza
