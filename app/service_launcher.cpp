/*
 * Runs the local search service as a child process when the base URL names a loopback address
 * where nothing listens and no system socket unit is installed. Start asks who owns the port and
 * either leaves it alone or calls StartService. The service's merged output is scanned for a
 * listening line, which moves the state from Starting to Running. An unexpected end restarts it
 * within a sliding limit, and a normal exit during start-up counts as a failure. Settled is
 * emitted at most once, and the destructor stops a child still running.
 */
#include "app/service_launcher.h"

#include "platform/child_process.h"
#include "platform/listener_owner.h"
#include "platform/system_service.h"
#include "service/exit_status.h"

#include <QHostAddress>

namespace {

// A first start builds the catalogue before the service listens.
constexpr int kReadyTimeoutMs = 60000;
// Used twice in the destructor: a child that ignores terminate gets another 5 s after kill, so
// leaving can take up to 10 s.
constexpr int kStopTimeoutMs = 5000;
// Only the line that says the service listens is looked for.
constexpr qsizetype kOutputLimit = 4096;
const char kSystemSocketUnit[] = "lumo-service.socket";

QHostAddress LoopbackAddress(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    const QHostAddress address(host);
    return address.isLoopback() ? address : QHostAddress();
}

// How a service ended, for the user.
QString EndCause(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (exitStatus == QProcess::CrashExit)
        return QStringLiteral("被信号 %1 终止").arg(exitCode);
    return QStringLiteral("退出码 %1").arg(exitCode);
}

} // namespace

TServiceLauncher::TServiceLauncher(const QString& program, const QString& dataFolder,
                                   const QString& skinFolder, QObject* parent)
    : QObject(parent), m_program(program), m_dataFolder(dataFolder), m_skinFolder(skinFolder)
{
    m_clock.start();
    m_readyTimer.setSingleShot(true);
    m_readyTimer.setInterval(kReadyTimeoutMs);
    // Fail runs before kill so the state is already Done when finished arrives, and ServiceEnded
    // then ignores that end instead of restarting.
    connect(&m_readyTimer, &QTimer::timeout, this, [this] {
        Fail(QStringLiteral("本地搜索服务在 %1 秒内没有就绪，已停止").arg(kReadyTimeoutMs / 1000));
        m_service.kill();
    });
    m_service.setProcessChannelMode(QProcess::MergedChannels);
    EndWithParent(m_service);
    connect(&m_service, &QProcess::readyRead, this, &TServiceLauncher::ReadServiceOutput);
    connect(&m_service, &QProcess::finished, this, &TServiceLauncher::ServiceEnded);
    // No finished signal follows FailedToStart, so it is handled here; crashes arrive through
    // finished.
    connect(&m_service, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Fail(QStringLiteral("本地搜索服务无法启动：%1").arg(m_service.errorString()));
    });
}

TServiceLauncher::~TServiceLauncher()
{
    // The client is ending: nothing is reported any more.
    disconnect(&m_service, nullptr, this, nullptr);
    if (m_service.state() == QProcess::NotRunning)
        return;
    m_service.terminate();
    if (!m_service.waitForFinished(kStopTimeoutMs)) {
        m_service.kill();
        m_service.waitForFinished(kStopTimeoutMs);
    }
}

void TServiceLauncher::Start(const QUrl& baseUrl)
{
    if (m_state != TState::Idle)
        return;
    m_baseUrl = baseUrl;
    // Done is set at once, so any later call returns at the check above even when nothing was
    // started.
    m_state = TState::Done;
    const QHostAddress address = LoopbackAddress(baseUrl.host());
    if (address.isNull()) {
        Settle();
        return;
    }
    const quint16 port = quint16(baseUrl.port(80));
    const TListenerOwner owner = TListenerOwner::Find(address, port);
    switch (owner.kind) {
    case TListenerOwner::ThisUser:
    case TListenerOwner::System:
        break;
    case TListenerOwner::OtherUser:
        emit StatusText(
            QStringLiteral("端口 %1 上的本地搜索服务属于其他用户（%2），Lumo 不会向它发送任何请求")
                .arg(port)
                .arg(owner.userName.isEmpty() ? QStringLiteral("用户 ID %1").arg(owner.uid)
                                              : owner.userName));
        break;
    case TListenerOwner::None:
    case TListenerOwner::Unknown:
        if (SystemServiceInstalled(QString::fromLatin1(kSystemSocketUnit))) {
            emit StatusText(QStringLiteral("本地搜索服务没有运行（系统服务 %1 已停止）")
                                .arg(QString::fromLatin1(kSystemSocketUnit)));
            break;
        }
        // Where the table cannot be read, a service that is there already
        // makes the start fail with its own reason.
        StartService(QStringLiteral("正在启动本地搜索服务…"));
        // Returns without Settle: settling waits for the listening line, a failure or the ready
        // timeout.
        return;
    }
    Settle();
}

void TServiceLauncher::StartService(const QString& text)
{
    // Starting is what lets ReadServiceOutput, ServiceEnded and Fail act; clearing the buffer
    // keeps an earlier run's output from matching for this one.
    m_state = TState::Starting;
    m_output.clear();
    emit StatusText(text);
    m_service.setProgram(m_program);
    m_service.setArguments({QStringLiteral("--host"), m_baseUrl.host(), QStringLiteral("--port"),
                            QString::number(m_baseUrl.port(80)), QStringLiteral("--data"),
                            m_dataFolder, QStringLiteral("--skins"), m_skinFolder});
    m_readyTimer.start();
    m_service.start(QIODevice::ReadOnly);
}

void TServiceLauncher::ReadServiceOutput()
{
    // Output is read even when it is not wanted, so it does not pile up in the process's buffer.
    const QByteArray output = m_service.readAll();
    if (m_state != TState::Starting)
        return;
    m_output += output;
    if (m_output.contains("listening on")) {
        m_state = TState::Running;
        m_readyTimer.stop();
        emit StatusText(QString());
        Settle();
    }
    // Only the last 4096 bytes are kept: after 5000 bytes without the marker the first 904 go,
    // which bounds memory while a marker split across reads can still be joined.
    if (m_output.size() > kOutputLimit)
        m_output = m_output.right(kOutputLimit);
}

void TServiceLauncher::ServiceEnded(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Ends in Idle or Done are ignored, which covers the kill after a timeout and any end after
    // giving up.
    const bool running = m_state == TState::Running;
    if (!running && m_state != TState::Starting)
        return;
    // A start that fails for a reason of its own fails again the same way.
    if (!running && exitStatus == QProcess::NormalExit) {
        // A normal exit during start-up is not restarted, because it would fail again; known exit
        // codes become a reason, others are shown by code.
        QString reason;
        switch (exitCode) {
        case ExitStatus::DataFolder:
            reason = QStringLiteral("无法创建数据文件夹 %1").arg(m_dataFolder);
            break;
        case ExitStatus::PortTaken:
            reason = QStringLiteral("端口 %1 已被其他程序占用").arg(m_baseUrl.port(80));
            break;
        case ExitStatus::Catalogue:
            reason = QStringLiteral("无法打开或建立数据文件夹 %1 中的目录数据库").arg(m_dataFolder);
            break;
        default:
            reason = EndCause(exitCode, exitStatus);
        }
        Fail(QStringLiteral("本地搜索服务无法启动：%1").arg(reason));
        return;
    }
    const QString cause = EndCause(exitCode, exitStatus);
    // With kMaxRestarts 3, after three restarts in five minutes a fourth end stops here and
    // reports 4 ends: the restarts still in the window plus this one.
    if (!MayRestart()) {
        m_state = TState::Done;
        m_readyTimer.stop();
        emit StatusText(
            QStringLiteral("本地搜索服务反复意外退出（%1 分钟内 %2 次，最近一次%3），不再重新启动")
                .arg(kRestartWindowMs / 60000)
                .arg(m_restarts.size() + 1)
                .arg(cause));
        Settle();
        return;
    }
    // Recorded before the start, so the limit counts attempts, not successful starts.
    m_restarts << m_clock.elapsed();
    StartService(QStringLiteral("本地搜索服务意外退出（%1），正在重新启动…").arg(cause));
}

bool TServiceLauncher::MayRestart()
{
    const qint64 now = m_clock.elapsed();
    while (!m_restarts.isEmpty() && now - m_restarts.first() >= kRestartWindowMs)
        m_restarts.removeFirst();
    return m_restarts.size() < kMaxRestarts;
}

void TServiceLauncher::Fail(const QString& text)
{
    if (m_state != TState::Starting)
        return;
    m_state = TState::Done;
    m_readyTimer.stop();
    emit StatusText(text);
    Settle();
}

void TServiceLauncher::Settle()
{
    if (m_settled)
        return;
    m_settled = true;
    emit Settled();
}
