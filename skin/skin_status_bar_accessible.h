#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

class QStatusBar;
class TSkinStatusBar;

// A skinned status bar as assistive technology sees it: its widgets, and
// before them its message as a notification. The bar paints the message
// itself, so the notification is a part of the bar without a widget of its
// own.
class TSkinStatusBarAccessible : public QAccessibleWidget
{
public:
    explicit TSkinStatusBarAccessible(TSkinStatusBar* bar);
    ~TSkinStatusBarAccessible() override;

    // The notification that holds the message.
    QAccessibleInterface* Message() const;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QAccessible::Id m_message;
};

// The message of a status bar: a notification named by the message, shown
// while there is one, over the part of the bar the message is drawn in.
class TStatusMessageAccessible : public QAccessibleInterface
{
public:
    explicit TStatusMessageAccessible(QStatusBar* bar);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    QPointer<QStatusBar> m_bar;
};
