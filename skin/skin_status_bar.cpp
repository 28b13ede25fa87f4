/*
 * Builds the status bar with skin accessibility. On each messageChanged it sends a NameChanged
 * event for the message's notification and announces that notification.
 */
#include "skin/skin_status_bar.h"

#include "skin/accessible_notice.h"
#include "skin/skin_accessibility.h"
#include "skin/skin_status_bar_accessible.h"

#include <QAccessible>

TSkinStatusBar::TSkinStatusBar(QWidget* parent) : QStatusBar(parent)
{
    InstallSkinAccessibility();
    connect(this, &QStatusBar::messageChanged, this, &TSkinStatusBar::MessageChanged);
}

void TSkinStatusBar::MessageChanged()
{
    auto* bar =
        dynamic_cast<TSkinStatusBarAccessible*>(QAccessible::queryAccessibleInterface(this));
    // If the interface found is not a TSkinStatusBarAccessible, no event is sent.
    if (!bar)
        return;
    // The bar paints the message itself: nothing in Qt tells of the change.
    QAccessibleEvent named(bar->Message(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    AnnounceNotice(bar->Message());
}
