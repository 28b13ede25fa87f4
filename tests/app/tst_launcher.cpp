// The local service's launcher with the windows it serves: a listener of
// another user gets nothing and the status bar says why, one of our own is
// used, a service that dies is started again a few times, and a start that
// fails keeps its reason in the status bar.
#include "app/service_launcher.h"
#include "skin/skin_message_box.h"
#include "skin/skin_speed_button.h"
#include "tests/support/fake_service.h"
#include "tests/support/other_user_listener.h"
#include "tests/support/service_process.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "tests/support/user_folders.h"
#include "ui/uMain.h"
#include "ui/uSkin.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// A first start of the service builds its catalogue.
constexpr int kServiceTimeout = 90000;
constexpr int kNetTimeout = 10000;

quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QString LoopbackUrl(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

// The forum page, fetched with a connection of the test's own.
bool Answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kNetTimeout))
        return false;
    socket.write("GET /forum-32-1.html HTTP/1.0\r\n\r\n");
    QByteArray reply;
    QDeadlineTimer deadline(kNetTimeout);
    while (!reply.contains("\r\n") && !deadline.hasExpired() &&
           socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(200);
        reply += socket.readAll();
    }
    return reply.startsWith("HTTP/1.1 200") || reply.startsWith("HTTP/1.0 200");
}

} // namespace

class TstLauncher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void otherUsersListenerGetsNothing();
    void ownListenerIsUsed();
    void serviceThatDiesIsStartedAgainThreeTimes();
    void startFailureKeepsItsReason();

private:
    // The windows as the client builds them, on `baseUrl`, with the
    // launcher's texts in the main window's status bar as in the client.
    struct Client
    {
        Client(const QString& folder, const QString& baseUrl, const QString& dataFolder)
            : w(folder, baseUrl), launcher(LUMO_SERVICE_BINARY, dataFolder, LUMO_SAMPLE_SKINS),
              settled(&launcher, &TServiceLauncher::Settled),
              texts(&launcher, &TServiceLauncher::StatusText)
        {
            w.StopHotWordTimers();
            QObject::connect(&launcher, &TServiceLauncher::StatusText, &w.main,
                             &TMainForm::ShowServiceState);
        }

        // A search, the hot words and the skin list; returns once the skin
        // list, sent last, has its outcome in the skin manager's panel.
        bool SendEverything()
        {
            w.mainUi.ed_word->setText(QStringLiteral("abc"));
            QTest::keyClick(w.mainUi.ed_word, Qt::Key_Return);
            w.mainUi.SkinSpeedButton1->click();
            w.skinUi.SFStatus->clear();
            w.skin.RequestList();
            return QTest::qWaitFor([this] { return !w.skinUi.SFStatus->text().isEmpty(); },
                                   kNetTimeout);
        }

        QString Status() const { return w.mainUi.status->currentMessage(); }
        QString LastText() const
        {
            return texts.isEmpty() ? QString() : texts.last().first().toString();
        }

        TestWindows w;
        TServiceLauncher launcher;
        QSignalSpy settled;
        QSignalSpy texts;
    };

    QString Folder() const { return m_folder->path() + "/"; }

    std::unique_ptr<QTemporaryDir> m_folder;
};

void TstLauncher::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir(m_folder->path()).mkpath("skins"));
    // A box that opens is answered, never left waiting.
    TSkinMessageBox::resetTestHooks();
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
}

void TstLauncher::cleanup()
{
    TSkinMessageBox::resetTestHooks();
    m_folder.reset();
}

void TstLauncher::otherUsersListenerGetsNothing()
{
    OtherUserListener other;
    if (!other.Start())
        QSKIP("needs root to listen as another user");
    Client client(Folder(), LoopbackUrl(other.Port()), m_folder->filePath("data"));
    client.launcher.Start(QUrl(client.w.main.base_url));
    QTRY_COMPARE_WITH_TIMEOUT(client.settled.count(), 1, kNetTimeout);
    QVERIFY(!client.launcher.ServiceRunning());
    const QString told =
        QStringLiteral("端口 %1 上的本地搜索服务属于其他用户（nobody），Lumo 不会向它发送任何请求")
            .arg(other.Port());
    QCOMPARE(client.Status(), told);

    QVERIFY(client.SendEverything());
    QCOMPARE(
        client.w.skinUi.SFStatus->text(),
        QStringLiteral("无法连接服务器 127.0.0.1:%1（该端口上的服务属于其他用户，未向其发送请求）")
            .arg(other.Port()));
    // The search under way is told, then the state takes its place again.
    QTRY_COMPARE_WITH_TIMEOUT(client.Status(), told, kNetTimeout);
    QCOMPARE(other.Connections(), 0);

    // What does reach it is counted: a connection of the test's own.
    QTcpSocket direct;
    direct.connectToHost(QHostAddress::LocalHost, other.Port());
    QVERIFY(direct.waitForConnected(kNetTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(other.Connections(), 1, kNetTimeout);
}

void TstLauncher::ownListenerIsUsed()
{
    FakeService service;
    QVERIFY(service.Start());
    service.Reply(200, "[]");
    Client client(Folder(), service.BaseUrl(), m_folder->filePath("data"));
    client.launcher.Start(QUrl(client.w.main.base_url));
    QTRY_COMPARE_WITH_TIMEOUT(client.settled.count(), 1, kNetTimeout);
    QVERIFY(!client.launcher.ServiceRunning());
    QCOMPARE(client.texts.count(), 0);

    client.w.mainUi.ed_word->setText(QStringLiteral("abc"));
    QTest::keyClick(client.w.mainUi.ed_word, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(client.Status(), QStringLiteral("没有找到相关文件"), kNetTimeout);
    QCOMPARE(service.Bodies(), QList<QByteArray>{"action=search&word=abc"});
}

void TstLauncher::serviceThatDiesIsStartedAgainThreeTimes()
{
    // A small catalogue first, so that the starts need not build one.
    const QString data = m_folder->filePath("data");
    {
        ServiceProcess seed(LUMO_SERVICE_BINARY);
        QVERIFY(seed.Start(data, LUMO_SAMPLE_SKINS, 300));
        QVERIFY(seed.Stop());
    }
    const quint16 port = FreePort();
    QVERIFY(port != 0);
    Client client(Folder(), LoopbackUrl(port), data);
    client.launcher.Start(QUrl(client.w.main.base_url));
    QTRY_COMPARE_WITH_TIMEOUT(client.settled.count(), 1, kServiceTimeout);
    QVERIFY(client.launcher.ServiceRunning());
    QVERIFY(Answers(port));

    const QString dying = QStringLiteral("本地搜索服务意外退出（被信号 9 终止），正在重新启动…");
    for (int death = 1; death <= TServiceLauncher::kMaxRestarts; ++death) {
        const qint64 pid = client.launcher.ServiceProcessId();
        QVERIFY(pid > 0);
        client.texts.clear();
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(client.texts.count() >= 2, kServiceTimeout);
        QCOMPARE(client.texts.first().first().toString(), dying);
        QCOMPARE(client.texts.last().first().toString(), QString()); // it listens again
        QVERIFY(client.launcher.ServiceProcessId() != pid);
        QVERIFY2(Answers(port), qPrintable(QString::number(death)));
        QCOMPARE(client.settled.count(), 1);
    }

    // The fourth death within the window is one too many.
    client.texts.clear();
    QCOMPARE(::kill(pid_t(client.launcher.ServiceProcessId()), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(client.texts.count(), 1, kServiceTimeout);
    const QString failing = QStringLiteral(
        "本地搜索服务反复意外退出（5 分钟内 4 次，最近一次被信号 9 终止），不再重新启动");
    QCOMPARE(client.LastText(), failing);
    QVERIFY(!client.launcher.ServiceRunning());
    QCOMPARE(client.Status(), failing);
    // A failed exchange does not replace it.
    QVERIFY(client.SendEverything());
    QTRY_COMPARE_WITH_TIMEOUT(client.Status(), failing, kNetTimeout);
}

void TstLauncher::startFailureKeepsItsReason()
{
    // A data folder below a plain file cannot be made, not even by root.
    QFile file(m_folder->filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString data = m_folder->filePath("file/data");
    const quint16 port = FreePort();
    QVERIFY(port != 0);
    Client client(Folder(), LoopbackUrl(port), data);
    client.launcher.Start(QUrl(client.w.main.base_url));
    QTRY_COMPARE_WITH_TIMEOUT(client.settled.count(), 1, kServiceTimeout);
    QVERIFY(!client.launcher.ServiceRunning());
    const QString reason = QStringLiteral("本地搜索服务无法启动：无法创建数据文件夹 %1").arg(data);
    QCOMPARE(client.Status(), reason);

    // Nothing listens: the exchanges fail, and the reason stays.
    QVERIFY(client.SendEverything());
    QCOMPARE(client.w.skinUi.SFStatus->text(),
             QStringLiteral("无法连接服务器 127.0.0.1:%1（连接被拒绝）").arg(port));
    QTRY_COMPARE_WITH_TIMEOUT(client.Status(), reason, kNetTimeout);
}

int main(int argc, char** argv)
{
    // The user's folders are temporary ones, made before anything asks for them.
    return ExecInUserFolders<TestApplication, TstLauncher>(argc, argv);
}

#include "tst_launcher.moc"
