/*
 * Gives a TSkinLinkLabel the Link role and the linked state. It is named by its caption unless an
 * accessible name has been set. A press action, listed before the base class's actions, calls
 * Click, so assistive technology follows the link the way a mouse click does.
 */
#include "skin/skin_link_label_accessible.h"

#include "skin/skin_link_label.h"

TSkinLinkLabelAccessible::TSkinLinkLabelAccessible(TSkinLinkLabel* label)
    : QAccessibleWidget(label, QAccessible::Link)
{
}

TSkinLinkLabel* TSkinLinkLabelAccessible::Label() const
{
    // The cast holds because the constructor takes only a TSkinLinkLabel, which widget() returns.
    return static_cast<TSkinLinkLabel*>(widget());
}

QString TSkinLinkLabelAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && Label()->accessibleName().isEmpty())
        return Label()->text();
    return QAccessibleWidget::text(t);
}

QAccessible::State TSkinLinkLabelAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.linked = true;
    return state;
}

QStringList TSkinLinkLabelAccessible::actionNames() const
{
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
}

void TSkinLinkLabelAccessible::doAction(const QString& actionName)
{
    if (actionName == pressAction())
        Label()->Click();
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList TSkinLinkLabelAccessible::keyBindingsForAction(const QString& actionName) const
{
    if (actionName == pressAction())
        return {QStringLiteral("Return"), QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
