#pragma once

#include <QAccessibleWidget>

class TSkinLinkLabel;

// A link label as assistive technology sees it: a link named by its
// caption, which the "press" action follows. The label it is built on
// would be announced as plain text.
class TSkinLinkLabelAccessible : public QAccessibleWidget
{
public:
    explicit TSkinLinkLabelAccessible(TSkinLinkLabel* label);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    TSkinLinkLabel* Label() const;
};
