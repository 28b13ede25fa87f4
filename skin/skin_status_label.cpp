#include "skin/skin_status_label.h"

#include "skin/accessible_notice.h"
#include "skin/skin_accessibility.h"

#include <QAccessible>

TSkinStatusLabel::TSkinStatusLabel(QWidget* parent) : QLabel(parent)
{
    InstallSkinAccessibility();
    // Hidden while empty: a window that opens would otherwise present an
    // empty notification.
    hide();
}

void TSkinStatusLabel::ShowStatus(const QString& text)
{
    const bool shown = !isHidden();
    setText(text);
    // Showing and hiding the panel tells assistive technology itself; a new
    // text in a panel that shows already is announced here.
    setVisible(!text.isEmpty());
    if (shown && !text.isEmpty())
        AnnounceNotice(QAccessible::queryAccessibleInterface(this));
}

void TSkinStatusLabel::UpdateStatus(const QString& text)
{
    setText(text);
    setVisible(!text.isEmpty());
}
