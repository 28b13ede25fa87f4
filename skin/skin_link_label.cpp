#include "skin/skin_link_label.h"

#include "skin/skin_accessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>

TSkinLinkLabel::TSkinLinkLabel(QWidget* parent) : QLabel(parent)
{
    InstallSkinAccessibility();
    setCursor(Qt::PointingHandCursor);
    // The keyboard reaches it; a click of the mouse leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);
    // Hover styling in the skin needs hover events.
    setAttribute(Qt::WA_Hover);
    // Only the underline is set here: family and size keep following the skin.
    QFont underlined;
    underlined.setUnderline(true);
    setFont(underlined);
}

void TSkinLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
}

void TSkinLinkLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat())
            Click();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}
