#pragma once

#include <QStatusBar>

// The skinned status bar. Its message (showMessage) is what the window
// tells the user in passing, so assistive technology sees it as a
// notification inside the bar and hears it each time it changes.
class TSkinStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit TSkinStatusBar(QWidget* parent = nullptr);

private:
    void MessageChanged();
};
