#pragma once

#include <QLabel>

// A skinned link: underlined text with a hand cursor, highlighted while the
// mouse is over it. A left click, or Enter or Space while it has the focus,
// emits clicked(); Tab reaches it. Assistive technology sees a link named
// by its caption.
class TSkinLinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TSkinLinkLabel(QWidget* parent = nullptr);

    // Follows the link, as a click does.
    void Click() { emit clicked(); }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
