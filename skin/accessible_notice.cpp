/*
 * Announces a notice to assistive technology as shown when its name holds text, and as hidden when
 * the name is empty.
 */
#include "skin/accessible_notice.h"

#include <QAccessible>

void AnnounceNotice(QAccessibleInterface* notice)
{
    if (!notice)
        return;
    const bool holdsText = !notice->text(QAccessible::Name).isEmpty();
    QAccessibleEvent shown(notice, holdsText ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&shown);
}
