#pragma once

#include <QAccessibleWidget>

class TSkinPanel;

// A panel as assistive technology sees it: a group of controls, labelled
// by every label of its window whose buddy it is. (Qt looks for such
// labels among the panel's siblings only.)
class TSkinPanelAccessible : public QAccessibleWidget
{
public:
    explicit TSkinPanelAccessible(TSkinPanel* panel);

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override;
};
