#pragma once

#include <QLabel>

// A status panel: a label in a status bar whose text tells the user how
// something went. Assistive technology sees it as a notification, shown
// while it holds a text, and hears each text given through ShowStatus.
class TSkinStatusLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TSkinStatusLabel(QWidget* parent = nullptr);

    // Shows `text` (empty: none) and announces it.
    void ShowStatus(const QString& text);
    // Shows a new state of what the last announced text told (a running
    // download's progress) without announcing it again.
    void UpdateStatus(const QString& text);
};
