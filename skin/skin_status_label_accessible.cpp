/*
 * Shows a TSkinStatusLabel as a Notification named by its current text. When an accessible name
 * has been set, the base class reports that name instead.
 */
#include "skin/skin_status_label_accessible.h"

#include "skin/skin_status_label.h"

TSkinStatusLabelAccessible::TSkinStatusLabelAccessible(TSkinStatusLabel* label)
    : QAccessibleWidget(label, QAccessible::Notification)
{
}

TSkinStatusLabel* TSkinStatusLabelAccessible::Label() const
{
    return static_cast<TSkinStatusLabel*>(widget());
}

QString TSkinStatusLabelAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && Label()->accessibleName().isEmpty())
        return Label()->text();
    return QAccessibleWidget::text(t);
}
