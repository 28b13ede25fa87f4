#pragma once

#include <QObject>

class QSocketNotifier;

// The signals by which the system ends a program (SIGTERM at a desktop
// logout or shutdown, SIGHUP when its terminal goes), delivered as a Qt
// signal through the event loop, so that the program ends by its ordinary
// path instead of dying where it stands. One instance at a time; while it
// lives it owns the process's handlers of these signals.
class TEndSignals : public QObject
{
    Q_OBJECT

public:
    explicit TEndSignals(QObject* parent = nullptr);
    ~TEndSignals() override;

signals:
    void Received(int signal);

private:
    void Read();

    QSocketNotifier* m_notifier = nullptr;
};
