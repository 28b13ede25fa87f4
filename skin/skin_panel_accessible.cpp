/*
 * Shows a TSkinPanel as a Grouping. Its Label relations add every label in the panel's whole
 * window whose buddy is the panel to the relations the base class found.
 */
#include "skin/skin_panel_accessible.h"

#include "skin/skin_panel.h"

#include <QLabel>

TSkinPanelAccessible::TSkinPanelAccessible(TSkinPanel* panel)
    : QAccessibleWidget(panel, QAccessible::Grouping)
{
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
TSkinPanelAccessible::relations(QAccessible::Relation match) const
{
    auto found = QAccessibleWidget::relations(match);
    // For other relation kinds, the base result is returned unchanged.
    if (!(match & QAccessible::Label))
        return found;
    for (QLabel* label : widget()->window()->findChildren<QLabel*>()) {
        if (label->buddy() != widget())
            continue;
        QAccessibleInterface* labelIface = QAccessible::queryAccessibleInterface(label);
        const QPair<QAccessibleInterface*, QAccessible::Relation> relation(labelIface,
                                                                           QAccessible::Label);
        // A label with no interface is skipped, and a label the base already reported is not added
        // a second time.
        if (labelIface && !found.contains(relation))
            found.append(relation);
    }
    return found;
}
