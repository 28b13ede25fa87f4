// The client's windows against a service that misbehaves in every way a
// network peer can: each request of each window ends, the control keeps its
// specified state, the status text says what happened, and no box opens
// that the user did not ask for.
#include "net/multipart_downloader.h"
#include "skin/skin_data.h"
#include "skin/skin_message_box.h"
#include "skin/skin_speed_button.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/uMain.h"
#include "ui/uReport.h"
#include "ui/uSkin.h"
#include "ui/uWB.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Reply = ScriptedServer::Reply;

// Bounds of every client in the windows: short, so that the rows are quick.
constexpr int kNoData = 300;
// Below the search timeout as stalledServiceOpensNoBoxByItself scales it.
constexpr int kTotal = 700;
// A trickle (a byte every kTrickleGap ms) is far below it.
constexpr TRateFloor kFloor{100, kTotal};
constexpr int kTrickleGap = 100;

enum class Fault
{
    NeverAnswers,
    AnswersLate, // a good reply, but long after the bound
    ClosesEarly, // fewer bytes than the reply announced
    Refuses,     // nobody listens
    Status500,
    EndlessBody,   // 200, no length, the body never ends
    EndlessChunks, // 200, chunked, the last chunk never comes
    Trickles       // a good reply, a byte at a time, never a pause near the bound
};

enum class Request
{
    Search,
    HotWords,
    Review,
    Report,
    SkinList,
    PreviewDownload,
    SkinDownload
};

bool IsDownload(Request r)
{
    return r == Request::PreviewDownload || r == Request::SkinDownload;
}

// The reply a well-behaved service gives.
QByteArray GoodBody(Request r)
{
    switch (r) {
    case Request::Search:
    case Request::HotWords:
        return "[]";
    case Request::Review:
    case Request::Report:
        return "true";
    default:
        return "Dark,Blue";
    }
}

Reply Misbehave(Fault fault, Request request)
{
    const QByteArray body = GoodBody(request);
    const QByteArray ok = "HTTP/1.0 200 OK\r\nContent-Length: ";
    switch (fault) {
    case Fault::NeverAnswers:
        return Reply::Raw(QByteArray(), Reply::Silent);
    case Fault::AnswersLate: {
        Reply r = Reply::Raw(ok + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        r.delayMs = 4 * kNoData;
        return r;
    }
    case Fault::ClosesEarly:
        // A download's probe reads only the header: it is the header that
        // breaks off.
        if (IsDownload(request))
            return Reply::Raw("HTTP/1.0 200 OK\r\nContent-Len");
        return Reply::Raw(ok + QByteArray::number(body.size() + 2) + "\r\n\r\n" + body);
    case Fault::Status500:
        return Reply::Raw("HTTP/1.0 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops");
    case Fault::EndlessBody: {
        // A download is refused by the length its probe announces.
        Reply r = Reply::Raw(IsDownload(request)
                                 ? "HTTP/1.0 200 OK\r\nContent-Length: 10737418240\r\n\r\n"
                                 : "HTTP/1.0 200 OK\r\n\r\n[");
        r.endless = QByteArray(64 * 1024, ' ');
        return r;
    }
    case Fault::EndlessChunks: {
        Reply r = Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        r.endless = "4000\r\n" + QByteArray(0x4000, ' ') + "\r\n";
        return r;
    }
    case Fault::Trickles: {
        // Long enough to outlast every row by far.
        const QByteArray reply = "HTTP/1.0 200 OK\r\nX-Padding: " + QByteArray(200, 'p') +
                                 "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                 "\r\n\r\n" + body;
        QList<int> cuts;
        for (int i = 1; i < reply.size(); ++i)
            cuts << i;
        return Reply::Split(reply, cuts, kTrickleGap);
    }
    case Fault::Refuses:
        break;
    }
    return Reply::Raw(QByteArray());
}

quint16 UnusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The five windows as the program builds them, their clients bounded by
// kNoData and kTotal, their downloads by kNoData and kFloor, the hot-word
// timers stopped.
struct Client
{
    explicit Client(const QString& folder, const QString& baseUrl) : w(folder, baseUrl)
    {
        w.StopHotWordTimers();
        for (THttpCli* cli :
             {mainUi.HttpCli1, mainUi.HttpCliCmd, wbUi.HttpCli1, rpUi.HttpCli1, skinUi.HttpCli1}) {
            cli->SetNoDataTimeout(kNoData);
            cli->SetTotalTimeout(kTotal);
        }
        for (TMultipartHttpDownloader* download : {skinUi.HttpImg, skinUi.HttpDownFile}) {
            download->SetNoDataTimeout(kNoData);
            download->SetRateFloor(kFloor);
        }
        main.view_url = baseUrl + QStringLiteral("vexa-7");
        main.sel_file_id = "7";
    }

    void Send(Request request)
    {
        switch (request) {
        case Request::Search:
            mainUi.ed_word->setText(QStringLiteral("abc"));
            QTest::keyClick(mainUi.ed_word, Qt::Key_Return);
            break;
        case Request::HotWords:
            mainUi.SkinSpeedButton1->click();
            break;
        case Request::Review:
            wbUi.cb_score->setCurrentIndex(1);
            wbUi.btn_review->click();
            break;
        case Request::Report:
            rp.show();
            rpUi.mm1->setPlainText(QStringLiteral("文件不能下载"));
            rpUi.btn_report->click();
            break;
        case Request::SkinList:
            skin.RequestList();
            break;
        case Request::PreviewDownload: {
            // The list came while the service answered; the user picks a
            // skin whose preview is still to be fetched.
            skin.RequestList();
            QTRY_COMPARE_WITH_TIMEOUT(skinUi.SLBox->count(), 2, 5000);
            if (listed)
                listed();
            skinUi.SLBox->setCurrentRow(1);
            break;
        }
        case Request::SkinDownload:
            skin.UseSkin("Blue");
            break;
        }
    }

    QString StatusText(Request request) const
    {
        if (request == Request::SkinList || IsDownload(request))
            return skinUi.SFStatus->text();
        return mainUi.status->currentMessage();
    }

    // The control that started the request, as the window leaves it after
    // a failure.
    bool HeldAsSpecified(Request request) const
    {
        switch (request) {
        case Request::Search:
            return !mainUi.btn_search->isEnabled() &&
                   mainUi.btn_search->text() == QStringLiteral("搜索中...") &&
                   mainUi.tmr3->isActive();
        case Request::HotWords:
            return mainUi.pn4->findChildren<TSkinSpeedButton*>().isEmpty();
        case Request::Review:
            return !wbUi.btn_review->isEnabled() &&
                   wbUi.btn_review->text() == QStringLiteral("提交中...") && wbUi.lb2->isHidden();
        case Request::Report:
            return rp.isVisible() && !rpUi.btn_report->isEnabled() &&
                   rpUi.btn_report->text() == QStringLiteral("提交中...");
        case Request::SkinList:
            return skinUi.SLBox->count() == 0 && skin.ListReply().isEmpty();
        case Request::PreviewDownload:
            // Neither a picture nor the loading picture that promises one.
            return skinUi.PVImg->pixmap().isNull() && !QFile::exists(skin.SkinPath("Blue", ".jpg"));
        case Request::SkinDownload:
            return !QFile::exists(skin.SkinPath("Blue", ".skn"));
        }
        return false;
    }

    bool Idle(Request request) const
    {
        switch (request) {
        case Request::Search:
            return mainUi.HttpCli1->State() == httpReady;
        case Request::HotWords:
            return mainUi.HttpCliCmd->State() == httpReady;
        case Request::Review:
            return wbUi.HttpCli1->State() == httpReady;
        case Request::Report:
            return rpUi.HttpCli1->State() == httpReady;
        case Request::SkinList:
            return skinUi.HttpCli1->State() == httpReady;
        // A transfer hands its file back when it is over.
        case Request::PreviewDownload:
            return !skinUi.HttpImg->FileStream();
        case Request::SkinDownload:
            return !skinUi.HttpDownFile->FileStream();
        }
        return false;
    }

    // Runs once the skin list has come, before a preview download.
    std::function<void()> listed;
    TestWindows w;
    TMainForm& main = w.main;
    TWBForm& wb = w.wb;
    TSkinFrm& skin = w.skin;
    TRpForm& rp = w.report;
    const MainControls& mainUi = w.mainUi;
    const PreviewControls& wbUi = w.wbUi;
    const SkinManagerControls& skinUi = w.skinUi;
    const ReportControls& rpUi = w.reportUi;
};

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Request)

class TstHostileService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void failureIsToldWithoutABox_data();
    void failureIsToldWithoutABox();
    void laterSuccessClearsTheText();
    void boundsEndBeforeTheTimers();
    void stalledServiceOpensNoBoxByItself_data();
    void stalledServiceOpensNoBoxByItself();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TstHostileService::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir(m_folder->path()).mkpath("skins"));
    // The skin manager shows its loading picture while a preview comes.
    QVERIFY(QDir(m_folder->path()).mkpath("res"));
    QVERIFY(QFile::copy(LUMO_LOADING_JPG, m_folder->path() + "/res/loading.jpg"));
    TSkinMessageBox::resetTestHooks();
    // A box that opens is recorded and answered, never left waiting.
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
}

void TstHostileService::cleanup()
{
    TSkinMessageBox::resetTestHooks();
    m_folder.reset();
}

void TstHostileService::failureIsToldWithoutABox_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("told"); // %1: the service's host and port

    const QList<QPair<const char*, Request>> requests = {
        {"search", Request::Search},
        {"hot words", Request::HotWords},
        {"rating", Request::Review},
        {"report", Request::Report},
        {"skin list", Request::SkinList},
        {"preview download", Request::PreviewDownload},
        {"skin download", Request::SkinDownload}};
    const QString late = QStringLiteral("服务器 %1 没有及时回复");
    const QString tooLarge = QStringLiteral("服务器 %1 的回复过大");
    const QList<std::tuple<const char*, Fault, QString>> faults = {
        {"never answers", Fault::NeverAnswers, late},
        {"answers after the bound", Fault::AnswersLate, late},
        {"closes before Content-Length", Fault::ClosesEarly,
         QStringLiteral("服务器 %1 的回复不完整")},
        {"refuses", Fault::Refuses, QStringLiteral("无法连接服务器 %1（连接被拒绝）")},
        {"answers 500", Fault::Status500, QStringLiteral("服务器 %1 返回错误（HTTP 500）")},
        {"body without end", Fault::EndlessBody, tooLarge},
        {"chunked without end", Fault::EndlessChunks, tooLarge},
        {"trickles", Fault::Trickles, late}};
    for (const auto& [requestName, request] : requests) {
        for (const auto& [faultName, fault, told] : faults) {
            // A download's probe never reads a body, chunked or not.
            if (IsDownload(request) && fault == Fault::EndlessChunks)
                continue;
            QString text = told;
            if (request == Request::PreviewDownload)
                text = QStringLiteral("预览图文件【Blue】下载失败：") + told;
            else if (request == Request::SkinDownload)
                text = QStringLiteral("皮肤文件【Blue】下载失败：") + told;
            QTest::addRow("%s: %s", requestName, faultName) << fault << request << text;
        }
    }
}

void TstHostileService::failureIsToldWithoutABox()
{
    QFETCH(Fault, fault);
    QFETCH(Request, request);
    QFETCH(QString, told);
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Responder = [=](const QByteArray&) { return Misbehave(fault, request); };
    if (request == Request::PreviewDownload)
        server.Enqueue("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nDark,Blue");
    // The skin list comes before the service stops listening.
    const bool listFirst = request == Request::PreviewDownload;
    const quint16 port = fault == Fault::Refuses && !listFirst ? UnusedPort() : server.Port();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    Client client(m_folder->path() + "/", QStringLiteral("http://%1/").arg(address));
    if (fault == Fault::Refuses && listFirst)
        client.listed = [&server] { server.StopListening(); };

    client.Send(request);
    // What is under way is told first; the failure takes its place.
    QTRY_COMPARE_WITH_TIMEOUT(client.StatusText(request), told.arg(address), 20000);
    QVERIFY(client.HeldAsSpecified(request));
    QVERIFY(client.Idle(request));
    QCOMPARE(TSkinMessageBox::takeShownMessages().size(), 0);
    if (fault == Fault::AnswersLate) {
        // The client let the connection go at its bound: the late answer
        // reaches nobody and changes nothing. (The skin list before a
        // preview download was answered in time.)
        QTRY_COMPARE_WITH_TIMEOUT(server.AnsweredCount(), server.Requests().size(), 10000);
        const int late = server.AnsweredCount() - (request == Request::PreviewDownload ? 1 : 0);
        QCOMPARE(server.UnheardCount(), late);
        QCOMPARE(client.StatusText(request), told.arg(address));
        QCOMPARE(TSkinMessageBox::takeShownMessages().size(), 0);
    }
}

void TstHostileService::laterSuccessClearsTheText()
{
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Enqueue(Misbehave(Fault::Status500, Request::Search));
    server.Enqueue(Misbehave(Fault::Status500, Request::SkinList));
    server.Enqueue("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n[]");
    server.Enqueue("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nDark,Blue");
    Client client(m_folder->path() + "/", QString::fromLatin1(server.BaseUrl() + "/"));

    client.Send(Request::Search);
    QTRY_VERIFY_WITH_TIMEOUT(client.StatusText(Request::Search).contains("HTTP 500"), 10000);
    client.Send(Request::SkinList);
    QTRY_VERIFY_WITH_TIMEOUT(!client.StatusText(Request::SkinList).isEmpty(), 10000);
    // The search timeout frees the button for the next search.
    client.main.SearchTimeout();
    client.Send(Request::Search);
    // The search's own outcome takes the failure's place.
    QTRY_COMPARE_WITH_TIMEOUT(client.StatusText(Request::Search),
                              QStringLiteral("没有找到相关文件"), 10000);
    QVERIFY(client.mainUi.btn_search->isEnabled());
    client.Send(Request::SkinList);
    QTRY_VERIFY_WITH_TIMEOUT(client.StatusText(Request::SkinList).isEmpty(), 10000);
    QCOMPARE(client.skinUi.SLBox->count(), 2);
    QCOMPARE(TSkinMessageBox::takeShownMessages().size(), 0);
}

void TstHostileService::boundsEndBeforeTheTimers()
{
    // As the windows build them: whatever the service does, a request is
    // over before the timer that would start the next one on its client.
    TestWindows w(m_folder->path() + "/");
    w.StopHotWordTimers();
    const MainControls& ui = w.mainUi;
    auto over = [](const THttpCli* cli) {
        return std::max(cli->TotalTimeout(), cli->NoDataTimeout());
    };
    QVERIFY(ui.HttpCli1->TotalTimeout() >= 0 && ui.HttpCliCmd->TotalTimeout() >= 0);
    // A search, before the search timeout frees its button.
    QVERIFY(over(ui.HttpCli1) < ui.tmr3->interval());
    // The first hot words (tmr2) before tmr1's first tick, and each refresh
    // before the next.
    QVERIFY(over(ui.HttpCliCmd) < ui.tmr1->interval() - ui.tmr2->interval());
    for (const THttpCli* cli : {w.wbUi.HttpCli1, w.reportUi.HttpCli1, w.skinUi.HttpCli1})
        QVERIFY(cli->TotalTimeout() >= 0 && over(cli) <= over(ui.HttpCli1));
}

void TstHostileService::stalledServiceOpensNoBoxByItself_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("never answers") << Fault::NeverAnswers;
    // Each byte restarts the no-data bound; only the total bound ends it.
    QTest::newRow("trickles") << Fault::Trickles;
}

void TstHostileService::stalledServiceOpensNoBoxByItself()
{
    QFETCH(Fault, fault);
    // The window's timers at a smaller scale than their 5, 20 and 30 s, the
    // clients' bounds below the search timeout as they are at full scale.
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Responder = [fault](const QByteArray&) { return Misbehave(fault, Request::Search); };
    Client client(m_folder->path() + "/", QString::fromLatin1(server.BaseUrl() + "/"));
    client.mainUi.tmr1->setInterval(1500);
    client.mainUi.tmr2->setInterval(100);
    client.mainUi.tmr3->setInterval(1000);
    client.mainUi.tmr1->start();
    client.mainUi.tmr2->start();

    client.Send(Request::Search);
    // The first hot words (tmr2) and three ticks of tmr1 each find the
    // client free and go out; a tick that met a busy client would open a
    // box instead, and no request would follow it.
    int boxes = 0;
    auto refreshedOrBoxed = [&] {
        boxes += int(TSkinMessageBox::takeShownMessages().size());
        const QList<QByteArray> requests = server.Requests();
        return boxes > 0 ||
               std::count_if(requests.begin(), requests.end(),
                             [](const QByteArray& r) { return r.endsWith("action=commend"); }) >= 4;
    };
    QTRY_VERIFY_WITH_TIMEOUT(refreshedOrBoxed(), 15000);
    QCOMPARE(boxes, 0);
    // Free again: a new search goes out.
    QTRY_VERIFY_WITH_TIMEOUT(client.mainUi.btn_search->isEnabled(), 5000);
    const int before = server.Requests().size();
    client.Send(Request::Search);
    QTRY_VERIFY_WITH_TIMEOUT(server.Requests().size() > before, 5000);
    // Its failure is told too (the hot words fail alike); still no box.
    QTRY_COMPARE_WITH_TIMEOUT(client.mainUi.status->currentMessage(),
                              QStringLiteral("服务器 127.0.0.1:%1 没有及时回复").arg(server.Port()),
                              10000);
    QCOMPARE(TSkinMessageBox::takeShownMessages().size(), 0);
}

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    TstHostileService test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hostile_service.moc"
