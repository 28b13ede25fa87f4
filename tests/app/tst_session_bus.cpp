// The real client on a display of its own (Xvfb), with its home, temporary
// and XDG folders in a temporary folder: where the session has no message
// bus it starts none, and nothing it started outlives it; where the session
// has one, the client uses it.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kBound = 30000;

// Every process whose environment holds `entry`: the client and whatever
// it started, which inherit it.
QList<qint64> ProcessesWith(const QByteArray& entry)
{
    QList<qint64> found;
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        QFile environ("/proc/" + name + "/environ");
        if (number && environ.open(QIODevice::ReadOnly) &&
            environ.readAll().split('\0').contains(entry))
            found << pid;
    }
    return found;
}

QString CommandOf(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly)
               ? QString::fromLocal8Bit(cmdline.readAll()).replace(QChar('\0'), QChar(' '))
               : QString();
}

// A process of the test's own, ended when it goes.
struct Child
{
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kBound);
        }
    }
    QProcess process;
};

} // namespace

class TestSessionBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void busIsUsedNeverStarted_data();
    void busIsUsedNeverStarted();

private:
    // Starts Xvfb on a free display; its name, such as ":3", or empty.
    QString StartDisplay();
    // Starts a message bus listening at `address`.
    bool StartBus(const QString& address);
    // Starts the client with `bus` as DBUS_SESSION_BUS_ADDRESS (none when
    // empty) and waits for its main window.
    bool StartClient(const QString& display, const QString& bus);
    bool ClientOnScreen(const QString& display);

    QTemporaryDir m_app; // the client's application folder, a copy of the build's
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Child> m_display, m_bus, m_client;
};

void TestSessionBus::initTestCase()
{
    if (!QFile::exists("/usr/bin/dbus-launch"))
        QSKIP("dbus-launch is not installed: nothing could start a bus anyway");
    QVERIFY(m_app.isValid());
    const QDir from(QStringLiteral(LUMO_APP_DIR));
    for (const QString folder : {"res", "skins"}) {
        QVERIFY(QDir(m_app.path()).mkpath(folder));
        for (const QFileInfo& file : QDir(from.filePath(folder)).entryInfoList(QDir::Files))
            QVERIFY(QFile::copy(file.filePath(), m_app.filePath(folder + "/" + file.fileName())));
    }
    for (const QString file : {"lumo", "info.txt", "history.txt", "portable"})
        QVERIFY(QFile::copy(from.filePath(file), m_app.filePath(file)));
}

void TestSessionBus::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const QString folder : {"home", "tmp", "config", "data", "cache", "runtime"})
        QVERIFY(QDir(m_dir->path()).mkpath(folder));
    QVERIFY(QFile::setPermissions(m_dir->filePath("runtime"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestSessionBus::cleanup()
{
    m_client.reset();
    m_bus.reset();
    m_display.reset();
    // Whatever the client left behind is ended here, so that a failing row
    // leaves nothing either.
    for (qint64 pid : ProcessesWith("HOME=" + m_dir->filePath("home").toLocal8Bit()))
        ::kill(pid_t(pid), SIGKILL);
    m_dir.reset();
}

QString TestSessionBus::StartDisplay()
{
    m_display = std::make_unique<Child>();
    QProcess& xvfb = m_display->process;
    xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    // The display number comes on standard output once it accepts clients.
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!QTest::qWaitFor([&] { return xvfb.canReadLine(); }, kBound))
        return QString();
    return ":" + QString::fromLatin1(xvfb.readLine().trimmed());
}

bool TestSessionBus::StartBus(const QString& address)
{
    m_bus = std::make_unique<Child>();
    QProcess& bus = m_bus->process;
    bus.start("dbus-daemon",
              {"--session", "--nofork", "--nosyslog", "--print-address", "--address=" + address});
    return QTest::qWaitFor([&] { return bus.canReadLine(); }, kBound);
}

bool TestSessionBus::StartClient(const QString& display, const QString& bus)
{
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("LANG", "C.UTF-8");
    env.insert("HOME", m_dir->filePath("home"));
    env.insert("TMPDIR", m_dir->filePath("tmp"));
    env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    env.insert("XDG_DATA_HOME", m_dir->filePath("data"));
    env.insert("XDG_CACHE_HOME", m_dir->filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", m_dir->filePath("runtime"));
    env.insert("DISPLAY", display);
    // A desktop's own platform: the one whose accessibility bridge asks for
    // the bus at start.
    env.insert("QT_QPA_PLATFORM", "xcb");
    if (!bus.isEmpty())
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    for (const char* sanitizer : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(sanitizer))
            env.insert(sanitizer, qEnvironmentVariable(sanitizer));
    m_client = std::make_unique<Child>();
    QProcess& client = m_client->process;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(m_app.filePath("lumo"), {});
    return client.waitForStarted(kBound) &&
           QTest::qWaitFor(
               [&] { return client.state() != QProcess::Running || ClientOnScreen(display); },
               kBound) &&
           client.state() == QProcess::Running;
}

bool TestSessionBus::ClientOnScreen(const QString& display)
{
    QProcess windows;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    windows.setProcessEnvironment(env);
    windows.start("xwininfo", {"-root", "-tree"});
    windows.waitForFinished(kBound);
    return windows.readAllStandardOutput().contains("(\"lumo\" \"lumo\")");
}

void TestSessionBus::busIsUsedNeverStarted_data()
{
    QTest::addColumn<QString>("where"); // "": no bus; "address" or "runtime" folder
    QTest::newRow("no session bus") << QString();
    QTest::newRow("bus in DBUS_SESSION_BUS_ADDRESS") << QStringLiteral("address");
    QTest::newRow("bus in the runtime folder") << QStringLiteral("runtime");
}

void TestSessionBus::busIsUsedNeverStarted()
{
    QFETCH(QString, where);
    const QString display = StartDisplay();
    QVERIFY(!display.isEmpty());
    const QString address = "unix:path=" + (where == "runtime" ? m_dir->filePath("runtime/bus")
                                                               : m_dir->filePath("bus"));
    if (!where.isEmpty())
        QVERIFY(StartBus(address));
    QVERIFY(StartClient(display, where == "address" ? address : QString()));
    const qint64 client = m_client->process.processId();

    if (!where.isEmpty()) {
        // The client is on the session's bus.
        QDBusConnection probe = QDBusConnection::connectToBus(address, "probe");
        QVERIFY(probe.isConnected());
        auto clientOnBus = [&] {
            for (const QString& name : probe.interface()->registeredServiceNames().value())
                if (probe.interface()->servicePid(name).value() == client)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(clientOnBus(), kBound);
        QDBusConnection::disconnectFromBus("probe");
    }

    ::kill(pid_t(client), SIGTERM);
    QVERIFY(m_client->process.waitForFinished(kBound));
    // Nothing the client started is left, and it made no bus's file.
    const QByteArray home = "HOME=" + m_dir->filePath("home").toLocal8Bit();
    QTRY_VERIFY2_WITH_TIMEOUT(ProcessesWith(home).isEmpty(),
                              qPrintable(CommandOf(ProcessesWith(home).value(0))), 5000);
    QVERIFY(!QFile::exists(m_dir->filePath("home/.dbus")));
}

QTEST_GUILESS_MAIN(TestSessionBus)
#include "tst_session_bus.moc"
