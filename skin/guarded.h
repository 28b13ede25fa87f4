#pragma once

#include "skin/error_box.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <type_traits>
#include <utility>

// Wraps a handler of user input or of a timer so that an error escaping it
// is shown in the default error box and the application carries on. Use it
// wherever such a handler is connected, with the widget whose handler it is:
// the box then belongs to that widget's window.
//
//   connect(btn_search, &QPushButton::clicked, this, guarded(this, &TMainForm::btn_searchClick));
//   connect(SLBox, &QListWidget::itemClicked, this, guarded(this, [this] { ... }));
//
// Without a widget the box belongs to the window active at the time.
// The wrapper accepts the signal's arguments when the handler takes them and
// drops them otherwise, like a plain slot.
template <typename F> class TGuarded
{
public:
    TGuarded(QWidget* owner, F handler) : m_owner(owner), m_handler(std::move(handler)) {}

    template <typename... Args>
    auto operator()(Args&&... args)
        -> decltype(std::declval<F&>()(std::forward<Args>(args)...), void())
    {
        try {
            m_handler(std::forward<Args>(args)...);
        } catch (const std::exception& error) {
            TErrorBox::Show(error, m_owner);
        } catch (...) {
            TErrorBox::ShowUnknown(m_owner);
        }
    }

private:
    QPointer<QWidget> m_owner;
    F m_handler;
};

template <typename F> TGuarded<std::decay_t<F>> guarded(F&& handler)
{
    return TGuarded<std::decay_t<F>>(nullptr, std::forward<F>(handler));
}

template <typename F> TGuarded<std::decay_t<F>> guarded(QWidget* owner, F&& handler)
{
    return TGuarded<std::decay_t<F>>(owner, std::forward<F>(handler));
}

template <typename Obj, typename Ret, typename... Params>
auto guarded(Obj* object, Ret (Obj::*method)(Params...))
{
    static_assert(std::is_base_of_v<QWidget, Obj>, "a handler of a widget");
    return guarded(object, [object, method](Params... args) { (object->*method)(args...); });
}
