/*
 * Places a widgetless notification, TStatusMessageAccessible, at child index 0 of the bar's
 * accessible tree and moves the bar's widget children up by one. The bar's interface registers the
 * notification when it is built and deletes it when destroyed; it holds only the id, so Message()
 * looks the notification up on each call. The notification reads its name, area and visibility
 * from the bar through a guarded pointer.
 */
#include "skin/skin_status_bar_accessible.h"

#include "skin/skin_status_bar.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>

TSkinStatusBarAccessible::TSkinStatusBarAccessible(TSkinStatusBar* bar)
    : QAccessibleWidget(bar, QAccessible::StatusBar),
      m_message(QAccessible::registerAccessibleInterface(new TStatusMessageAccessible(bar)))
{
}

TSkinStatusBarAccessible::~TSkinStatusBarAccessible()
{
    QAccessible::deleteAccessibleInterface(m_message);
}

QAccessibleInterface* TSkinStatusBarAccessible::Message() const
{
    return QAccessible::accessibleInterface(m_message);
}

int TSkinStatusBarAccessible::childCount() const
{
    return QAccessibleWidget::childCount() + 1;
}

QAccessibleInterface* TSkinStatusBarAccessible::child(int index) const
{
    // Index 0 is the message; index 1 maps to the base's child 0, and so on.
    return index == 0 ? Message() : QAccessibleWidget::child(index - 1);
}

int TSkinStatusBarAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (child == Message())
        return 0;
    const int index = QAccessibleWidget::indexOfChild(child);
    // A base index of 2 becomes 3, while a base miss stays -1 instead of turning into 0.
    return index < 0 ? -1 : index + 1;
}

QAccessibleInterface* TSkinStatusBarAccessible::childAt(int x, int y) const
{
    // Where a widget and the message overlap, the widget wins; the message answers only while
    // visible and only inside its rect.
    if (QAccessibleInterface* widgetChild = QAccessibleWidget::childAt(x, y))
        return widgetChild;
    QAccessibleInterface* message = Message();
    return !message->state().invisible && message->rect().contains(x, y) ? message : nullptr;
}

TStatusMessageAccessible::TStatusMessageAccessible(QStatusBar* bar) : m_bar(bar) {}

bool TStatusMessageAccessible::isValid() const
{
    // This turns false once the bar is destroyed, because the QPointer then clears.
    return m_bar;
}

QObject* TStatusMessageAccessible::object() const
{
    return nullptr;
}

QWindow* TStatusMessageAccessible::window() const
{
    return m_bar ? m_bar->window()->windowHandle() : nullptr;
}

QAccessibleInterface* TStatusMessageAccessible::parent() const
{
    return m_bar ? QAccessible::queryAccessibleInterface(m_bar.data()) : nullptr;
}

QAccessibleInterface* TStatusMessageAccessible::child(int) const
{
    return nullptr;
}

int TStatusMessageAccessible::childCount() const
{
    return 0;
}

int TStatusMessageAccessible::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QAccessibleInterface* TStatusMessageAccessible::childAt(int, int) const
{
    return nullptr;
}

QString TStatusMessageAccessible::text(QAccessible::Text t) const
{
    return t == QAccessible::Name && m_bar ? m_bar->currentMessage() : QString();
}

void TStatusMessageAccessible::setText(QAccessible::Text, const QString&) {}

QRect TStatusMessageAccessible::rect() const
{
    if (!m_bar)
        return {};
    // While a message shows, the widgets left visible are the permanent
    // ones at the right end; the message takes the bar left of them.
    QRect area = m_bar->rect();
    // For example, a bar spanning x 0 to 399 with one visible widget starting at x 300 gives a
    // message area whose right edge is 299.
    for (const QWidget* widget : m_bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (widget->isVisible())
            area.setRight(std::min(area.right(), widget->geometry().left() - 1));
    return QRect(m_bar->mapToGlobal(area.topLeft()), area.size());
}

QAccessible::Role TStatusMessageAccessible::role() const
{
    return QAccessible::Notification;
}

QAccessible::State TStatusMessageAccessible::state() const
{
    QAccessible::State state;
    state.readOnly = true;
    state.invisible = !m_bar || !m_bar->isVisible() || m_bar->currentMessage().isEmpty();
    return state;
}
