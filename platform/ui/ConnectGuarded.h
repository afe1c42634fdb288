#pragma once

#include "platform/ui/ErrorHandler.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// Connects a user action so that no exception crosses Qt's event loop: whatever the slot throws
// goes to the application-wide error handler. Like QObject::connect, the slot may take fewer
// arguments than the signal sends; the connection ends with Context.
//
//   ConnectGuarded(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
//   ConnectGuarded(ButtonOk, &QPushButton::clicked, this, &TFormX::ButtonOkClick);

namespace kvo_detail {

template <typename F, typename Tuple, std::size_t... I>
constexpr bool InvocableWithPrefix(std::index_sequence<I...>) {
    return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
}

// The most leading signal arguments F accepts; -1 when it accepts none of the prefixes.
template <typename F, typename... Args> constexpr int AcceptedArgumentCount() {
    using Tuple = std::tuple<Args...>;
    int found = -1;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        ((found < 0 && InvocableWithPrefix<F, Tuple>(std::make_index_sequence<sizeof...(Args) - K>())
              ? (found = int(sizeof...(Args) - K))
              : 0),
         ...);
    }
    (std::make_index_sequence<sizeof...(Args) + 1>());
    return found;
}

template <std::size_t N, typename F, typename... Args> void InvokePrefix(F& f, Args&&... args) {
    auto all = std::forward_as_tuple(std::forward<Args>(args)...);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::invoke(f, std::get<I>(std::move(all))...);
    }
    (std::make_index_sequence<N>());
}

template <typename Obj, typename Method> struct TMemberSlot {
    Obj* object;
    Method method;
    template <typename... A>
    requires std::is_invocable_v<Method, Obj*, A...>
    void operator()(A&&... a) const { std::invoke(method, object, std::forward<A>(a)...); }
};

} // namespace kvo_detail

template <typename Sender, typename SignalClass, typename... SignalArgs, typename Functor>
requires(!std::is_member_function_pointer_v<std::decay_t<Functor>>) QMetaObject::Connection
    ConnectGuarded(const Sender* sender, void (SignalClass::*signal)(SignalArgs...), const QObject* context,
                   Functor&& functor, Qt::ConnectionType type = Qt::AutoConnection) {
    static_assert(std::is_base_of_v<SignalClass, Sender>, "the signal must belong to the sender");
    using F = std::decay_t<Functor>;
    constexpr int count = kvo_detail::AcceptedArgumentCount<F, SignalArgs...>();
    static_assert(count >= 0, "the slot cannot be called with the signal's arguments");
    return QObject::connect(
        sender, signal, context,
        [f = F(std::forward<Functor>(functor))](SignalArgs... args) mutable -> void {
            RunGuarded(
                [&] { kvo_detail::InvokePrefix<std::size_t(count)>(f, std::forward<SignalArgs>(args)...); });
        },
        type);
}

template <typename Sender, typename SignalClass, typename... SignalArgs, typename Receiver, typename Method>
requires std::is_member_function_pointer_v<Method> QMetaObject::Connection
ConnectGuarded(const Sender* sender, void (SignalClass::*signal)(SignalArgs...), Receiver* receiver,
               Method method, Qt::ConnectionType type = Qt::AutoConnection) {
    return ConnectGuarded(sender, signal, static_cast<const QObject*>(receiver),
                          kvo_detail::TMemberSlot<Receiver, Method>{receiver, method}, type);
}
