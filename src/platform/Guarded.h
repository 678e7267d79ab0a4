#pragma once

#include "platform/Application.h"

#include <type_traits>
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
// A handler that takes no arguments ignores the signal's.
template <typename Handler> auto guarded(Handler handler) {
    return [handler = std::move(handler)](auto &&...args) mutable {
        runGuarded([&] {
            if constexpr (std::is_invocable_v<Handler &, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}

template <typename Object, typename Method> auto guarded(Object *object, Method method) {
    return [object, method](auto &&...) { runGuarded([&] { (object->*method)(); }); };
}

} // namespace quenza
