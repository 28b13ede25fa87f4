#pragma once

#include <QWidget>

// A panel that groups controls, such as a bar of buttons. Assistive
// technology sees a group, named by the label whose buddy it is (wherever
// that label stands in the window) or by its accessible name, and speaks
// that name when the focus enters it.
class TSkinPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TSkinPanel(QWidget* parent = nullptr);
};
