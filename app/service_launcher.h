#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QUrl>

// Gives the client its local index service when the service address is a
// loopback one. A listener there is used when it is this user's or the
// system's (the system service's socket); one of another user is not, and
// the connection layer sends it nothing. Where nothing listens and the
// system provides no service, it starts the service for this user on that
// address, waits for it within a bound, starts it again when it ends
// unexpectedly (a few times), and stops it when it goes.
class TServiceLauncher : public QObject
{
    Q_OBJECT

public:
    // `program`: the service executable; `dataFolder` and `skinFolder`:
    // its catalogue and the skins it offers.
    TServiceLauncher(const QString& program, const QString& dataFolder, const QString& skinFolder,
                     QObject* parent = nullptr);
    ~TServiceLauncher() override;

    // Looks at `baseUrl` and starts the service when nothing listens there.
    void Start(const QUrl& baseUrl);

    // True while a service started here runs.
    bool ServiceRunning() const { return m_service.state() != QProcess::NotRunning; }
    // Its process id, 0 when none runs.
    qint64 ServiceProcessId() const { return m_service.processId(); }

    // A service that ends unexpectedly is started again at most this many
    // times within the window.
    static constexpr int kMaxRestarts = 3;
    static constexpr qint64 kRestartWindowMs = 5 * 60 * 1000;

signals:
    // The state of the service for the user while it is not usable (it
    // starts, it failed, it belongs to someone else); an empty text once
    // it answers.
    void StatusText(const QString& text);
    // The first outcome is known: a service answers, or none will.
    void Settled();

private:
    // Starts the service, telling the user `text` meanwhile.
    void StartService(const QString& text);
    void ReadServiceOutput();
    void ServiceEnded(int exitCode, QProcess::ExitStatus exitStatus);
    void Fail(const QString& text);
    void Settle();
    // Drops the restarts that left the window; true when one more is allowed.
    bool MayRestart();

    enum class TState
    {
        Idle,
        Starting,
        Running,
        Done
    };

    QString m_program;
    QString m_dataFolder;
    QString m_skinFolder;
    QUrl m_baseUrl;
    QProcess m_service;
    QTimer m_readyTimer;
    QByteArray m_output; // until the service says it listens
    TState m_state = TState::Idle;
    bool m_settled = false;
    QElapsedTimer m_clock;
    QList<qint64> m_restarts; // times on m_clock
};
