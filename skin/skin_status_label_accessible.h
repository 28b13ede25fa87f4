#pragma once

#include <QAccessibleWidget>

class TSkinStatusLabel;

// A status panel as assistive technology sees it: a notification named by
// its text.
class TSkinStatusLabelAccessible : public QAccessibleWidget
{
public:
    explicit TSkinStatusLabelAccessible(TSkinStatusLabel* label);

    QString text(QAccessible::Text t) const override;

private:
    TSkinStatusLabel* Label() const;
};
