// The real client, ended as a desktop session ends it: started in a
// portable folder of its own under a display server the test starts, a
// keyword typed and searched as a user does (xdotool), its window moved,
// then SIGTERM. What the user did must be in window-memory.json, and the
// client must have ended by its ordinary path (exit code 0).
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kTimeout = 20000;

QJsonObject ReadMemory(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The frame's top left corner as QWidget::saveGeometry keeps it.
QPoint SavedCorner(const QJsonObject& memory)
{
    QByteArray geometry = QByteArray::fromBase64(memory.value("main").toString().toLatin1());
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    stream >> magic >> major >> minor >> frame;
    return magic == 0x1D9D0CB ? frame.topLeft() : QPoint(-1, -1);
}

} // namespace

class TstSessionEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sigtermKeepsKeywordAndPlace();

private:
    // Runs xdotool with `arguments` on the test's display; its output.
    QByteArray XDoTool(const QStringList& arguments, bool* ok = nullptr);

    QTemporaryDir m_home;
    QProcess m_display;
    QString m_displayName;
    QString m_xdotool;
};

void TstSessionEnd::initTestCase()
{
    QVERIFY(m_home.isValid());
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    m_xdotool = QStandardPaths::findExecutable("xdotool");
    QVERIFY2(!xvfb.isEmpty() && !m_xdotool.isEmpty(),
             "Xvfb and xdotool are needed (scripts/setup test installs them)");
    // Xvfb picks a free display and writes its number to the given descriptor.
    m_display.setProgram(xvfb);
    m_display.setArguments({"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    m_display.start(QIODevice::ReadOnly);
    QVERIFY(m_display.waitForStarted(kTimeout));
    QVERIFY(QTest::qWaitFor([this] { return m_display.canReadLine(); }, kTimeout));
    const QByteArray number = m_display.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), "Xvfb gave no display");
    m_displayName = ":" + QString::fromLatin1(number);
}

void TstSessionEnd::cleanupTestCase()
{
    m_display.terminate();
    if (!m_display.waitForFinished(5000))
        m_display.kill();
}

QByteArray TstSessionEnd::XDoTool(const QStringList& arguments, bool* ok)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_displayName);
    tool.setProcessEnvironment(environment);
    tool.start(m_xdotool, arguments);
    const bool done = tool.waitForFinished(kTimeout) && tool.exitStatus() == QProcess::NormalExit &&
                      tool.exitCode() == 0;
    if (ok)
        *ok = done;
    return tool.readAllStandardOutput().trimmed();
}

void TstSessionEnd::sigtermKeepsKeywordAndPlace()
{
    // The client alone in a portable folder: it starts no service and keeps
    // its memory beside itself.
    const QString app = m_home.path() + "/app/";
    QVERIFY(QDir().mkpath(app + "res"));
    QVERIFY(QFile::copy(LUMO_CLIENT_BINARY, app + "lumo"));
    QVERIFY(QFile(app + "lumo").setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    for (const char* file : {"res/loading.html", "res/loading.jpg"})
        QVERIFY(QFile::copy(QStringLiteral(LUMO_APP_DIR "/") + file, app + file));
    QFile marker(app + "portable");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    const QString memoryPath = app + "window-memory.json";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                               "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = m_home.path() + "/" + folder;
        QVERIFY(QDir().mkpath(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
        environment.insert(folder, path);
    }
    environment.insert("DISPLAY", m_displayName);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(app + "lumo", QStringList());
    QVERIFY(client.waitForStarted(kTimeout));
    const auto stop = qScopeGuard([&client] {
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(5000);
        }
    });

    bool ok = false;
    const QByteArray window =
        XDoTool({"search", "--sync", "--onlyvisible", "--name", "Lumo网盘文件搜索"}, &ok)
            .split('\n')
            .value(0);
    QVERIFY2(ok && !window.isEmpty(), "the main window did not appear");
    // Into the keyword box, as a user clicks and types.
    XDoTool({"windowfocus", "--sync", window}, &ok);
    QVERIFY(ok);
    XDoTool({"mousemove", "--window", window, "100", "40", "click", "1"}, &ok);
    QVERIFY(ok);
    XDoTool({"type", "--delay", "30", "santi"}, &ok);
    QVERIFY(ok);
    XDoTool({"key", "Return"}, &ok);
    QVERIFY(ok);
    // Kept as soon as the search starts.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return ReadMemory(memoryPath).value("keywords").toArray().contains(QJsonValue("santi"));
        },
        kTimeout));

    // Moved after the search: only the end of the session can save this.
    XDoTool({"windowmove", "--sync", window, "123", "87"}, &ok);
    QVERIFY(ok);
    QVERIFY(SavedCorner(ReadMemory(memoryPath)) != QPoint(123, 87));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return XDoTool({"getwindowgeometry", window}).contains("Position: 123,87");
        },
        kTimeout));

    ::kill(pid_t(client.processId()), SIGTERM);
    QVERIFY(client.waitForFinished(kTimeout));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    const QJsonObject memory = ReadMemory(memoryPath);
    QCOMPARE(memory.value("keywords").toArray().first().toString(), QStringLiteral("santi"));
    QCOMPARE(SavedCorner(memory), QPoint(123, 87));
}

QTEST_GUILESS_MAIN(TstSessionEnd)
#include "tst_session_end.moc"
