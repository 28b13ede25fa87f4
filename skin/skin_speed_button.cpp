/*
 * Builds a flat, auto-raised, text-only tool button that Tab reaches and that shows itself at
 * once. Each click passes through guarded to Clicked, which calls the stored handler with the
 * button. The caption and the hint together decide the accessible name, and a glyph chooses the
 * icon-only or text-beside-icon style from the caption.
 */
#include "skin/skin_speed_button.h"

#include "skin/guarded.h"

#include <QIcon>
#include <QKeyEvent>

TSkinSpeedButton::TSkinSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(this, &QToolButton::clicked, this, guarded(this, &TSkinSpeedButton::Clicked));
    show();
}

TSkinSpeedButton::TSkinSpeedButton(QWidget* parent, const QString& caption, int width, int height,
                                   TAlign align, ClickHandler onClick)
    : TSkinSpeedButton(parent)
{
    SetCaption(caption);
    SetSize(width, height);
    SetOnClick(std::move(onClick));
    SetAlign(align);
}

void TSkinSpeedButton::SetCaption(const QString& caption)
{
    // Hot words are the service's text; "&&" draws a single "&" and gives
    // the button no Alt shortcut.
    m_caption = caption;
    // For example, the caption "R&D" is set as "R&&D" and drawn as "R&D", while m_caption keeps
    // "R&D" for Caption().
    setText(QString(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
    UpdateAccessibleName();
}

void TSkinSpeedButton::SetHint(const QString& hint)
{
    setToolTip(hint);
    setAccessibleDescription(hint);
    UpdateAccessibleName();
}

void TSkinSpeedButton::UpdateAccessibleName()
{
    // Left empty, the name is the caption.
    setAccessibleName(m_caption.isEmpty() ? toolTip() : QString());
}

void TSkinSpeedButton::SetSize(int width, int height)
{
    // Negative sizes clamp to zero, so (-5, 20) becomes (0, 20); an aligned button's parent is
    // then realigned with the new size.
    resize(std::max(0, width), std::max(0, height));
    if (TControlAligner::Align(this) != TAlign::alNone && parentWidget())
        TControlAligner::Realign(parentWidget());
}

void TSkinSpeedButton::SetGlyph(const QIcon& glyph, const QSize& size)
{
    setIcon(glyph);
    setIconSize(size);
    // The style follows the caption as it is at the time of this call.
    setToolButtonStyle(m_caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void TSkinSpeedButton::keyPressEvent(QKeyEvent* event)
{
    // Space clicks as on every button; Enter does too, as on a link.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        // click() takes the button's own click path, so clicked fires and the handler runs as it
        // does for the mouse.
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void TSkinSpeedButton::Clicked()
{
    if (m_onClick)
        m_onClick(this);
}
