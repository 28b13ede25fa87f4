/*
 * Tests the preview window for detail pages by driving real widgets and the web engine against
 * local servers, and polling with the QTRY macros until the expected state appears. One PageServer
 * lives for the whole run and serves the pages and raw replies. Each test gets a fresh
 * ScriptedServer, which answers the rating and report requests, and a fresh Windows set whose base
 * URL points at it. Message boxes are auto-answered with Ok and recorded, so a test can check what
 * the user would have seen without blocking. cleanup clears the message box and shell hooks so
 * that no test's lambdas outlive it.
 */
#include "tests/support/page_server.h"

#include "platform/shell_open.h"
#include "tests/support/other_user_listener.h"
#include "skin/skin_message_box.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/uMain.h"
#include "ui/uReport.h"
#include "ui/uWB.h"
#include "tests/web/preview_windows.h"
#include "util/gbk.h"
#include "web/engine/page_bounds.h"
#include "web/html_view.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

// The web engine needs time to start on a busy machine.
constexpr int kWebTimeout = 60000;
// Used for waits on service replies and UI events that do not depend on the web engine starting
// up.
constexpr int kNetTimeout = 10000;

// Besides its pop-ups the page raises a script error and asks for dialogs,
// none of which may reach the user.
const QByteArray kDetailPage =
    "<html><head><title>detail</title>"
    "<script>alert('welcome'); confirm('stay?'); prompt('name'); noSuchFunction();</script>"
    "</head>"
    "<body onload=\"window.open('/popup-ad.html?from=script')\">"
    "<a id=\"ad\" target=\"_blank\" href=\"/popup-ad.html?from=link\">ad</a>"
    "</body></html>";
// A page with nothing to trigger. It serves as the "next hit" after a failure and as the page
// under the rating and report tests.
const QByteArray kPlainPage = "<html><body>plain</body></html>";

// Builds a minimal HTTP/1.0 response. Content-Length is the body's byte size, so body "true" gives
// "Content-Length: 4" and "true\r\n" gives 6. The status line text is passed through as given, so
// a caller can write "201 Created" or "500 Oops".
QByteArray Reply(const QByteArray& status, const QByteArray& body)
{
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

// Drains the message box record. Each call returns only the texts shown since the previous call,
// which secondRatingWhileOneRuns relies on when it expects an empty list after having read one
// message.
QStringList ShownTexts()
{
    QStringList texts;
    for (const TShownMessage& message : TSkinMessageBox::takeShownMessages())
        texts.append(message.text);
    return texts;
}

using Windows = PreviewWindows;

// Says whether `failure` (the failure page's markup) names `url` and
// `reason`; a message saying what is missing otherwise.
QString FailureMismatch(const QString& failure, const QString& url, const QString& reason)
{
    // Checks the three parts in order and reports the first one missing. The URL is HTML-escaped
    // because the failure page's markup escapes it, so a query with "&" must be looked for as
    // "&amp;".
    for (const QString& part : {QStringLiteral("无法显示此网页"),
                                QStringLiteral("地址：<span class=\"url\">") + url.toHtmlEscaped(),
                                QStringLiteral("原因：") + reason})
        if (!failure.contains(part))
            return QStringLiteral("no \"%1\" in %2").arg(part, failure);
    return QString();
}

} // namespace

// Test object for the preview window, run by QTest::qExec. The private slots run in declaration
// order, and each "_data" slot feeds rows to the slot of the same name.
class TstPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void popupsOfTheDetailPageOpenNothing();
    void popupSinkPassesOnlyAboutBlank_data();
    void popupSinkPassesOnlyAboutBlank();
    void loadingViewCoversPageUntilComplete();
    void failurePageForUnloadableDetailPage_data();
    void failurePageForUnloadableDetailPage();
    void userOpensSelectList_data();
    void userOpensSelectList();
    void otherUsersListenerGetsNothing_data();
    void otherUsersListenerGetsNothing();
    void activationKeepsOrResetsState();
    void rating_data();
    void rating();
    void secondRatingWhileOneRuns();
    void reportFlows_data();
    void reportFlows();
    void reportTrueAfterDialogClosed();
    void reportReasonsAndRefusals();

private:
    // Parented to the test object and created once in initTestCase. Some tests add or override
    // pages on it, and those entries stay for the later tests.
    PageServer* m_pages = nullptr;
    // Recreated in init, so queued replies and recorded requests never carry over from one test to
    // the next.
    std::unique_ptr<ScriptedServer> m_service;
    // Rebuilt in init and destroyed first in cleanup, while the service its clients point at still
    // exists.
    std::unique_ptr<Windows> m_w;
};

void TstPreview::initTestCase()
{
    m_pages = new PageServer(this);
    QVERIFY(m_pages->Listen());
    // The first page registered is the one with pop-ups, dialogs and a script error. "/vexa-slow"
    // serves the plain page but is held by the loading test until it is released.
    m_pages->AddPage("/vexa-1", kDetailPage);
    m_pages->AddPage("/vexa-2", kPlainPage);
    m_pages->AddPage("/vexa-slow", kPlainPage);
    m_pages->AddPage("/popup-ad.html", "<html>ad</html>");
    // A 404 with an HTML body. The "error status without a page" row uses "/vexa-unknown", which
    // is never registered, so both rows expect the same reason.
    m_pages->AddRawReply("/vexa-gone", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n"
                                       "Content-Length: 29\r\nConnection: close\r\n\r\n"
                                       "<html><body>gone</body></html>");
    // The list takes the focus and keeps it when the page is clicked beside
    // it; such a click or an "o" shows as "#live", a change of the list as
    // "#picked<value>".
    m_pages->AddPage("/vexa-select",
                     "<html><body style='margin:0'>"
                     "<select id=s style='position:absolute;left:20px;top:20px;width:160px;"
                     "height:30px' onchange=\"location.hash='picked'+this.value\">"
                     "<option value=1>one<option value=2>two<option value=3>three</select>"
                     "<script>onload=()=>{s.focus();location.hash='ready';"
                     "onmousedown=e=>{if(e.target!=s){e.preventDefault();location.hash='live'}};"
                     "onkeydown=e=>{if(e.key=='o')location.hash='live'}}"
                     "</script>"
                     "</body></html>");
}

// Auto-answering Ok lets any message box return at once instead of waiting in its own event loop.
// The service URL gets a trailing slash before it is handed to Windows. Each test starts with the
// main window shown and active.
void TstPreview::init()
{
    TSkinMessageBox::resetTestHooks();
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    m_service = std::make_unique<ScriptedServer>();
    QVERIFY(m_service->Listen());
    m_w = std::make_unique<Windows>(QString::fromLatin1(m_service->BaseUrl()) + "/");
    m_w->main.show();
    QVERIFY(m_w->ActivateMain());
}

// The shell open hook is cleared because activationKeepsOrResetsState installs one that writes to
// a local variable by reference.
void TstPreview::cleanup()
{
    m_w.reset();
    m_service.reset();
    TSkinMessageBox::resetTestHooks();
    TShell::SetOpenHook(nullptr);
}

// Checks that script pop-ups, target=_blank links and late window.open calls never reach the page
// server and never create a top-level window, and that the page's alert, confirm, prompt and
// script error never show a message box.
void TstPreview::popupsOfTheDetailPageOpenNothing()
{
    Windows& w = *m_w;
    // Watch what reaches the sink without changing its verdict.
    QStringList sinkUrls;
    // The original handler is kept and wrapped. It still decides, and only the URLs it cancels are
    // recorded.
    auto verdict = w.wbUi.WbNoAd->OnBeforeNavigate;
    w.wbUi.WbNoAd->OnBeforeNavigate = [&](const QString& url, bool& cancel) {
        verdict(url, cancel);
        if (!cancel)
            return;
        sinkUrls.append(url);
    };
    // Baseline for the final check that no window was added.
    const int windowsBefore = QApplication::topLevelWidgets().size();
    const QString url = m_pages->BaseUrl() + "/vexa-1";

    QVERIFY(w.Open(url));
    QTRY_VERIFY_WITH_TIMEOUT(w.PageShown(), kWebTimeout);
    // The script's window.open on load went to the sink and stopped there.
    QTRY_VERIFY_WITH_TIMEOUT(sinkUrls.contains(m_pages->BaseUrl() + "/popup-ad.html?from=script"),
                             kWebTimeout);

    // A link aimed at a new window, and window.open after the override.
    QString linkUrl = m_pages->BaseUrl() + "/popup-ad.html?from=link";
    // Clicks the target=_blank link and calls window.open a second time, after the page's load.
    w.wbUi.wb1->ExecScript("document.getElementById('ad').click();"
                           "window.open('/popup-ad.html?from=late');");
    QTRY_VERIFY_WITH_TIMEOUT(sinkUrls.contains(linkUrl), kWebTimeout);
    // Give a stray request time to arrive: a page reload marks the end.
    w.wb.NavigatePage(m_pages->BaseUrl() + "/vexa-2");
    QTRY_VERIFY_WITH_TIMEOUT(m_pages->RequestedPaths().contains("/vexa-2"), kWebTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(w.wbUi.wb1->LocationURL(), m_pages->BaseUrl() + "/vexa-2",
                              kWebTimeout);

    // No path starting with the pop-up page was ever requested, whether from the script, the link
    // or the late call.
    for (const QString& path : m_pages->RequestedPaths())
        QVERIFY2(!path.startsWith("/popup-ad.html"), qPrintable(path));
    // The late window.open must not even reach the sink.
    QVERIFY(!sinkUrls.contains(m_pages->BaseUrl() + "/popup-ad.html?from=late"));
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    QVERIFY(!w.wbUi.WbNoAd->isVisible());
    QVERIFY(ShownTexts().isEmpty());
}

// Only the exact lower-case string "about:blank" passes the sink. Case variants, a fragment, a
// query, other about: URLs, http and the empty string are all cancelled.
void TstPreview::popupSinkPassesOnlyAboutBlank_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("about:blank") << "about:blank" << false;
    QTest::newRow("upper case") << "ABOUT:BLANK" << true;
    QTest::newRow("mixed case") << "about:Blank" << true;
    QTest::newRow("fragment") << "about:blank#x" << true;
    QTest::newRow("query") << "about:blank?x" << true;
    QTest::newRow("other about") << "about:srcdoc" << true;
    QTest::newRow("http") << "http://127.0.0.1/popup" << true;
    QTest::newRow("empty") << "" << true;
}

void TstPreview::popupSinkPassesOnlyAboutBlank()
{
    QFETCH(QString, url);
    QFETCH(bool, cancelled);
    bool cancel = false;
    // Calls the handler directly, without involving the engine.
    m_w->wbUi.WbNoAd->OnBeforeNavigate(url, cancel);
    QCOMPARE(cancel, cancelled);

    // For the http row only, the engine side is checked too: a request refused by the sink must
    // never reach the page server.
    if (QTest::currentDataTag() == QLatin1String("http")) {
        // The engine itself never asks for an address the sink refuses.
        const QString refused = m_pages->BaseUrl() + "/vexa-2?sink";
        m_w->wbUi.WbNoAd->Navigate(refused);
        // A marker navigation shows that the engine is processing requests. The extra 500 ms wait
        // gives a stray request for the sink's address time to arrive.
        m_w->wbUi.wb1->Navigate(m_pages->BaseUrl() + "/vexa-2?marker");
        QTRY_VERIFY_WITH_TIMEOUT(m_pages->RequestedPaths().contains("/vexa-2?marker"), kWebTimeout);
        QTest::qWait(500);
        QVERIFY(!m_pages->RequestedPaths().contains("/vexa-2?sink"));
    }
}

// Holding the page keeps the request open, so the loading state can be inspected before the
// document completes.
void TstPreview::loadingViewCoversPageUntilComplete()
{
    Windows& w = *m_w;
    // The page comes only when the test lets it.
    m_pages->Hold("/vexa-slow");
    QVERIFY(w.Open(m_pages->BaseUrl() + "/vexa-slow", "95", "10"));
    // The label text carries the two values passed to Open, in the order they were given.
    QCOMPARE(w.wbUi.lb1->text(), QStringLiteral("【文件价值指数：95 , 人气：10】"));
    // The loading view lies over the page view's area.
    QVERIFY(w.wbUi.wb_load->isVisible());
    QVERIFY(!w.wbUi.wb1->isVisible());
    // QRect::bottom() is top + height - 1, so a bottom equal to height - 1 means the view reaches
    // the last pixel row of that area.
    QCOMPARE(w.wbUi.wb_load->geometry(), w.wbUi.wb1->geometry());
    QVERIFY(w.wbUi.wb_load->geometry().top() >= w.wbUi.SkinPanel1->geometry().bottom());
    QCOMPARE(w.wbUi.wb_load->geometry().bottom(), w.wbUi.pn1->height() - 1);
    QTRY_VERIFY_WITH_TIMEOUT(w.wbUi.wb_load->LocationURL().endsWith("/res/loading.html"),
                             kWebTimeout);
    // The engine asks for the page, which cannot complete while it is held.
    QTRY_VERIFY_WITH_TIMEOUT(m_pages->RequestedPaths().contains("/vexa-slow"), kWebTimeout);
    // While the page is held, the request has been made but the page must not be shown yet.
    QVERIFY2(!w.PageShown(), "the page view shows before its document completed");
    m_pages->Release("/vexa-slow");
    QTRY_VERIFY_WITH_TIMEOUT(w.PageShown(), kWebTimeout);
    QCOMPARE(w.wbUi.wb1->LocationURL(), m_pages->BaseUrl() + "/vexa-slow");
}

// Each row names either a path on the page server or one of the keywords the test maps to its own
// server.
void TstPreview::failurePageForUnloadableDetailPage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    // Paths of the silent server start with "silent", those of the server
    // that closes at once with "closed"; "refused" is a port nothing
    // listens on.
    QTest::newRow("connection refused") << "refused"
                                        << "连接被拒绝（ERR_CONNECTION_REFUSED）";
    QTest::newRow("closed without a reply") << "closed"
                                            << "服务器没有返回任何数据（ERR_EMPTY_RESPONSE）";
    QTest::newRow("error status with a page") << "/vexa-gone"
                                              << "服务器返回错误（HTTP 404）";
    QTest::newRow("error status without a page") << "/vexa-unknown"
                                                 << "服务器返回错误（HTTP 404）";
    // The reason quotes the no-response bound in whole seconds. For example, 15000 ms would read
    // 15.
    QTest::newRow("no answer") << "silent"
                               << QStringLiteral("服务器没有及时回复（%1 秒内没有收到网页）")
                                      .arg(PageBounds::kNoResponseMs / 1000);
}

// Three local endpoints are set up for each row. A server that reads the request and never
// answers, a server with no reply queued, and a port that was taken and then released so that
// nothing listens on it.
void TstPreview::failurePageForUnloadableDetailPage()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    Windows& w = *m_w;
    ScriptedServer silent;
    ScriptedServer::Reply none;
    // Silent makes the server keep the connection without ever answering, which is the "no answer"
    // row.
    none.after = ScriptedServer::Reply::Silent;
    silent.Responder = [none](const QByteArray&) { return none; };
    QVERIFY(silent.Listen());
    ScriptedServer closing;
    QVERIFY(closing.Listen());
    // Listening on port 0 lets the system pick a free port. Closing the server right away leaves
    // that port with no listener, so connecting to it is refused.
    QTcpServer nobody;
    QVERIFY(nobody.listen(QHostAddress::LocalHost));
    const quint16 freePort = nobody.serverPort();
    nobody.close();

    QString url = m_pages->BaseUrl() + path;
    if (path == "refused")
        url = QStringLiteral("http://127.0.0.1:%1/vexa-3").arg(freePort);
    else if (path == "silent")
        url = silent.BaseUrl() + "/vexa-4";
    else if (path == "closed")
        url = closing.BaseUrl() + "/vexa-5";

    QVERIFY(w.Open(url));
    QVERIFY(w.wbUi.wb_load->isVisible());
    // The silent row cannot fail before the no-response bound has passed, so that bound is added
    // to the usual wait.
    QTRY_VERIFY_WITH_TIMEOUT(!w.ShownFailure().isEmpty(), kWebTimeout + PageBounds::kNoResponseMs);
    const QString mismatch = FailureMismatch(w.ShownFailure(), url, reason);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // Exactly one request means no retry was made while waiting.
    if (path == "silent")
        QCOMPARE(silent.Requests().size(), 1);

    // The next hit shows its own page.
    QVERIFY(w.ActivateMain());
    const QString next = m_pages->BaseUrl() + "/vexa-2";
    QVERIFY(w.Open(next));
    QTRY_VERIFY_WITH_TIMEOUT(w.ShowsPage(next), kWebTimeout);
}

void TstPreview::userOpensSelectList_data()
{
    QTest::addColumn<bool>("click");
    QTest::newRow("mouse click") << true;
    QTest::newRow("Alt+Down") << false;
}

// The list's popup is a window of the engine's own: it shows when the
// user asks for it, and the user picks from it.
void TstPreview::userOpensSelectList()
{
    QFETCH(bool, click);
    Windows& w = *m_w;
    const QString url = m_pages->BaseUrl() + "/vexa-select";
    QVERIFY(w.Open(url));
    QTRY_VERIFY_WITH_TIMEOUT(w.PageShown() && w.wbUi.wb1->LocationURL() == url + "#ready",
                             kWebTimeout);
    // The point (100, 35) lies inside the list, which spans x 20 to 180 and y 20 to 50 on the
    // page.
    const QPoint onList(100, 35);
    // Input goes to the engine's child widget under that point, because that widget is what
    // receives mouse and key events.
    QWidget* engine = w.wbUi.wb1->childAt(onList);
    QVERIFY(engine);
    // The engine drops input that comes before the page takes it, even after
    // the document has loaded: input the list ignores is repeated until the
    // page has seen it ("#live"); then the user acts once, in the same way.
    const auto live = [&] { return w.wbUi.wb1->LocationURL() == url + "#live"; };
    if (click) {
        // Clicks beside the list, which keeps the focus.
        QVERIFY(w.AwaitClicking(live, QPoint(300, 200), kWebTimeout));
        QTest::mouseClick(engine, Qt::LeftButton, {}, engine->mapFrom(w.wbUi.wb1, onList));
    } else {
        // The keys go to the list, which has the page's focus, once the view
        // has the window's. "o" picks "one", which is picked already.
        w.wb.activateWindow();
        engine->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(engine->hasFocus(), kNetTimeout);
        // At most kWebTimeout / 500 presses, 120 with the value above, each followed by a wait of
        // up to 500 ms. Together they cover about the web timeout. Pressing "o" keeps "one"
        // selected, so it does not fire onchange.
        for (int press = 0; press < kWebTimeout / 500 && !live(); ++press) {
            QTest::keyClick(engine, Qt::Key_O);
            QTest::qWaitFor(live, 500);
        }
        QVERIFY(live());
        // Alt+Down opens the list the way a keyboard user would.
        QTest::keyClick(engine, Qt::Key_Down, Qt::AltModifier);
    }
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), kNetTimeout);
    QWidget* list = QApplication::activePopupWidget();
    QVERIFY(list->isVisible());
    // The popup must be shown on screen, not merely created.
    QVERIFY(!list->testAttribute(Qt::WA_DontShowOnScreen));

    // Down moves from "one" to "two" and Return picks it, so the hash becomes "#picked2".
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(w.wbUi.wb1->LocationURL(), url + "#picked2", kNetTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), kNetTimeout);
}

// The listener is a local server run as another user. No request may reach it, whether it is
// addressed directly, reached through a redirect, or asked for by a page.
void TstPreview::otherUsersListenerGetsNothing_data()
{
    // "PORT" stands for the listener's port, "PAGES" for the page server.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("failure");

    // These rows expect the failure page, because the top-level address itself is the listener's.
    QTest::newRow("detail page there") << "http://127.0.0.1:PORT/vexa-6" << QByteArray() << true;
    QTest::newRow("by the name localhost")
        << "http://localhost:PORT/vexa-6" << QByteArray() << true;
    // "/vexa-moved" is a 302 redirect to the listener, which the test registers once the
    // listener's port is known.
    QTest::newRow("redirected there") << "PAGES/vexa-moved" << QByteArray() << true;
    // A page of the service's that asks for everything it can there; once
    // all of it has failed it asks for "/vexa-tried".
    QTest::newRow("a page's requests")
        << "PAGES/vexa-asks"
        << QByteArray(
               "<html><head><link rel=preconnect href='http://127.0.0.1:PORT'>"
               "<link rel=stylesheet href='http://127.0.0.1:PORT/s.css'>"
               "<script src='http://127.0.0.1:PORT/s.js'></script></head><body>"
               "<img src='http://127.0.0.1:PORT/i.png'><iframe "
               "src='http://localhost:PORT/f'></iframe>"
               "<iframe src='/vexa-moved'></iframe><script>"
               "const tries=[fetch('http://127.0.0.1:PORT/fetch').catch(()=>0),"
               "new Promise(r=>{const s=new WebSocket('ws://127.0.0.1:PORT/ws');"
               "s.onerror=s.onclose=r}),"
               "new Promise(r=>{const e=new EventSource('http://[::ffff:127.0.0.1]:PORT/es');"
               "e.onerror=()=>{e.close();r()}}),"
               "new Promise(r=>{const x=new XMLHttpRequest();x.open('GET','http://0.0.0.0:PORT/x');"
               "x.onloadend=r;x.send()})];"
               "navigator.sendBeacon('http://127.0.0.1:PORT/beacon','b');"
               "onload=()=>Promise.all(tries).then(()=>fetch('/vexa-tried'))"
               "</script></body></html>")
        << false;
}

// Skipped rather than failed when another user's listener cannot be started.
void TstPreview::otherUsersListenerGetsNothing()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, page);
    QFETCH(bool, failure);
    OtherUserListener other;
    if (!other.Start())
        QSKIP("needs root to listen as another user");
    const QString port = QString::number(other.Port());
    url.replace("PORT", port).replace("PAGES", m_pages->BaseUrl());
    // Registered for each row because the redirect target carries that row's port.
    m_pages->AddRawReply("/vexa-moved",
                         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + port.toLatin1() +
                             "/vexa-7\r\nContent-Length: 0\r\n"
                             "Connection: close\r\n\r\n");
    // For the failure rows the page is empty, and the path is never requested.
    m_pages->AddPage("/vexa-asks", page.replace("PORT", port.toLatin1()));
    Windows& w = *m_w;

    QVERIFY(w.Open(url));
    if (failure) {
        QTRY_VERIFY_WITH_TIMEOUT(!w.ShownFailure().isEmpty(), kWebTimeout);
        // For the redirect row, the failure page names the redirect target, not the address that
        // was opened.
        const QString shown = url.contains("vexa-moved")
                                  ? QStringLiteral("http://127.0.0.1:%1/vexa-7").arg(port)
                                  : url;
        const QString mismatch =
            FailureMismatch(w.ShownFailure(), shown,
                            QStringLiteral("端口 %1 上的本地服务属于其他用户（nobody），"
                                           "Lumo 不会向它发送任何请求")
                                .arg(port));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    } else {
        // "/vexa-tried" is fetched only after every attempt toward the listener has settled, so it
        // marks the end of the page's requests.
        QTRY_VERIFY_WITH_TIMEOUT(m_pages->RequestedPaths().contains("/vexa-tried"), kWebTimeout);
        QVERIFY(w.ShowsPage(url));
    }

    // The next hit loads; by then nothing is on its way to the listener.
    QVERIFY(w.ActivateMain());
    const QString next = m_pages->BaseUrl() + "/vexa-2";
    QVERIFY(w.Open(next));
    QTRY_VERIFY_WITH_TIMEOUT(w.ShowsPage(next), kWebTimeout);
    // Counts connections over the whole row, including the next hit, to catch requests that were
    // still on their way.
    QCOMPARE(other.Connections(), 0);
}

void TstPreview::activationKeepsOrResetsState()
{
    Windows& w = *m_w;
    QUrl opened;
    // Captures the URL instead of letting the shell open it.
    TShell::SetOpenHook([&](const QUrl& url) { opened = url; });
    const QString first = m_pages->BaseUrl() + "/vexa-2";
    QVERIFY(w.Open(first));
    QTRY_VERIFY_WITH_TIMEOUT(w.PageShown(), kWebTimeout);

    // Rated, reported and a score chosen.
    m_service->Enqueue(Reply("200 OK", "true"));
    w.wbUi.cb_score->setCurrentIndex(3);
    w.wbUi.btn_review->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.wbUi.lb2->isVisible(), kNetTimeout);
    // The report's success state is set directly rather than through the dialog.
    w.wbUi.btn_report->setEnabled(false);
    w.wbUi.btn_report->setText(QStringLiteral("举报成功，谢谢支持！"));
    w.wbUi.btn_view->click();
    QCOMPARE(opened, QUrl("http://pan.example.com/s/abc"));

    // Away to the main window and back, same hit: nothing changes.
    QVERIFY(w.ActivateMain());
    // Deactivation records the last viewed URL, which is the hit that was opened.
    QCOMPARE(w.wb.LastViewUrl(), first);
    w.wb.activateWindow();
    // Waits until the platform reports the focus window, because activation happens
    // asynchronously.
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == w.wb.windowHandle(), kNetTimeout);
    QVERIFY(w.PageShown());
    QVERIFY(w.wbUi.lb2->isVisible());
    QVERIFY(!w.wbUi.btn_review->isVisible());
    QCOMPARE(w.wbUi.btn_report->text(), QStringLiteral("举报成功，谢谢支持！"));
    QCOMPARE(w.wbUi.cb_score->currentIndex(), 3);

    // Another hit: the loading view, a fresh rating area and report button.
    QVERIFY(w.ActivateMain());
    QVERIFY(w.Open(m_pages->BaseUrl() + "/vexa-1", "5", "6"));
    QVERIFY(w.wbUi.wb_load->isVisible());
    QCOMPARE(w.wbUi.lb1->text(), QStringLiteral("【文件价值指数：5 , 人气：6】"));
    QVERIFY(!w.wbUi.lb2->isVisible());
    QVERIFY(w.wbUi.lb3->isVisible() && w.wbUi.cb_score->isVisible() &&
            w.wbUi.btn_review->isVisible());
    QVERIFY(w.wbUi.btn_review->isEnabled());
    QCOMPARE(w.wbUi.btn_review->text(), QStringLiteral("评分"));
    // The chosen score is kept across hits even though the rating area is reset.
    QCOMPARE(w.wbUi.cb_score->currentIndex(), 3);
    QVERIFY(w.wbUi.btn_report->isEnabled());
    QCOMPARE(w.wbUi.btn_report->text(), QStringLiteral("举报投诉"));
    // The report button's reset geometry. A successful report moves it to x 30 and widens it to
    // 150, as reportFlows checks.
    QCOMPARE(w.wbUi.btn_report->geometry().left(), 104);
    QCOMPARE(w.wbUi.btn_report->width(), 75);
    QTRY_VERIFY_WITH_TIMEOUT(w.PageShown(), kWebTimeout);

    // Hiding the window also counts as losing activation.
    w.main.view_url = "changed-while-hidden";
    w.wb.hide();
    QCOMPARE(w.wb.LastViewUrl(), QStringLiteral("changed-while-hidden"));
}

void TstPreview::rating_data()
{
    QTest::addColumn<int>("score");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("rated");
    QTest::addColumn<QString>("message");

    const QByteArray none;
    // Score index 0 is refused before any connection is made.
    QTest::newRow("no score") << 0 << none << false << false << "请选择分数进行点评";
    // Only a 200 reply whose body is exactly "true" rates. "true\r\n" and "TRUE" get the error
    // message, while other statuses and a dropped connection fail without any message.
    QTest::newRow("true") << 3 << Reply("200 OK", "true") << true << true << "";
    QTest::newRow("true CR LF") << 3 << Reply("200 OK", "true\r\n") << true << false
                                << "评分系统出错，请联系我们";
    QTest::newRow("TRUE") << 3 << Reply("200 OK", "TRUE") << true << false
                          << "评分系统出错，请联系我们";
    QTest::newRow("status 201") << 3 << Reply("201 Created", "true") << true << false << "";
    QTest::newRow("status 500") << 3 << Reply("500 Oops", "true") << true << false << "";
    // The reply breaks off after the status code, with no line end and no headers.
    QTest::newRow("connection dropped") << 3 << QByteArray("HTTP/1.0 200") << true << false << "";
}

void TstPreview::rating()
{
    QFETCH(int, score);
    QFETCH(QByteArray, reply);
    QFETCH(bool, sent);
    QFETCH(bool, rated);
    QFETCH(QString, message);
    const PreviewControls& wbUi = m_w->wbUi;
    QVERIFY(m_w->Open(m_pages->BaseUrl() + "/vexa-2"));
    // The no-score row queues nothing, because no request should be made.
    if (!reply.isEmpty())
        m_service->Enqueue(reply);
    wbUi.cb_score->setCurrentIndex(score);
    wbUi.btn_review->click();

    if (!sent) {
        QCOMPARE(ShownTexts(), QStringList{message});
        QCOMPARE(wbUi.HttpCli1->State(), httpReady);
        QCOMPARE(m_service->ConnectionCount(), 0);
        QVERIFY(wbUi.btn_review->isEnabled());
        return;
    }
    QVERIFY(!wbUi.btn_review->isEnabled());
    QCOMPARE(wbUi.btn_review->text(), QStringLiteral("提交中..."));
    // The request is over once the client is back in httpReady and has released its receive
    // stream.
    QTRY_VERIFY_WITH_TIMEOUT(wbUi.HttpCli1->State() == httpReady && !wbUi.HttpCli1->RcvdStream(),
                             kNetTimeout);
    QCOMPARE(m_service->Requests().size(), 1);
    // The body carries file_id=7 and the GBK bytes of the text at score index 3, the combo box's
    // fourth item.
    QCOMPARE(m_service->ParsedRequests().first().body,
             "action=review&file_id=7&score=" + Gbk::fromUnicode(QStringLiteral("8分优秀")));
    QVERIFY(m_service->Requests().first().startsWith("POST /vexa_client.php HTTP/1.0\r\n"));
    QCOMPARE(ShownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(wbUi.lb2->isVisible(), rated);
    QCOMPARE(wbUi.btn_review->isVisible(), !rated);
    QCOMPARE(wbUi.cb_score->isVisible(), !rated);
    QCOMPARE(wbUi.lb3->isVisible(), !rated);
    // The send stream is released whatever the outcome.
    QVERIFY(!wbUi.HttpCli1->SendStream());
    if (rated) {
        QCOMPARE(wbUi.lb2->x(), 16);
    } else {
        // Held until another hit is opened.
        QVERIFY(!wbUi.btn_review->isEnabled());
        QCOMPARE(wbUi.btn_review->text(), QStringLiteral("提交中..."));
    }
}

void TstPreview::secondRatingWhileOneRuns()
{
    Windows& w = *m_w;
    QVERIFY(w.Open(m_pages->BaseUrl() + "/vexa-2"));
    ScriptedServer::Reply late = ScriptedServer::Reply::Raw(Reply("200 OK", "true"));
    // The delay keeps the first rating running while the second hit is opened.
    late.delayMs = 1500;
    m_service->Enqueue(late);
    w.wbUi.cb_score->setCurrentIndex(2);
    w.wbUi.btn_review->click();
    // The receive stream's address identifies the running request, so the later comparison proves
    // the refused click did not replace it.
    QIODevice* const running = w.wbUi.HttpCli1->RcvdStream();
    QVERIFY(running);

    // Another hit frees the button while the first rating still runs.
    QVERIFY(w.ActivateMain());
    QVERIFY(w.Open(m_pages->BaseUrl() + "/vexa-1"));
    QVERIFY(w.wbUi.btn_review->isEnabled());
    w.wbUi.btn_review->click();
    // The refusal comes from the running request, not from the button state, since the button is
    // enabled again on the new hit.
    QCOMPARE(ShownTexts(), QStringList{QStringLiteral("上一次评分仍在提交，请稍后再试")});
    QCOMPARE(w.wbUi.HttpCli1->RcvdStream(), running);
    QVERIFY(w.wbUi.btn_review->isEnabled());
    QCOMPARE(w.wbUi.btn_review->text(), QStringLiteral("评分"));

    // The late "true" belongs to the earlier hit: this one stays unrated.
    QTRY_VERIFY_WITH_TIMEOUT(
        w.wbUi.HttpCli1->State() == httpReady && !w.wbUi.HttpCli1->RcvdStream(), kNetTimeout);
    QCOMPARE(m_service->Requests().size(), 1);
    QVERIFY(!w.wbUi.lb2->isVisible());
    QVERIFY(w.wbUi.btn_review->isVisible());
    QVERIFY(ShownTexts().isEmpty());
}

void TstPreview::reportFlows_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("message");
    QTest::newRow("true") << Reply("200 OK", "true") << true << "";
    QTest::newRow("true CR LF") << Reply("200 OK", "true\r\n") << false
                                << "举报提交出错，请联系我们";
    QTest::newRow("status 201") << Reply("201 Created", "true") << false << "";
    // The status line is cut off after its first digit.
    QTest::newRow("connection dropped") << QByteArray("HTTP/1.0 2") << false << "";
}

void TstPreview::reportFlows()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, done);
    QFETCH(QString, message);
    Windows& w = *m_w;
    QVERIFY(w.Open(m_pages->BaseUrl() + "/vexa-2"));
    m_service->Enqueue(reply);

    // The preview's button shows the dialog modally.
    bool modal = false;
    // btn_report's click shows the dialog modally and does not return until the dialog closes. A
    // zero-delay timer therefore runs this lambda inside the dialog's event loop.
    QTimer::singleShot(0, &w.report, [&] {
        modal = w.report.isVisible() && w.report.isModal();
        // Leading and trailing blanks and the trailing empty lines are expected to be dropped, and
        // line breaks become CRLF. For example, "  A\nB \n\n" is sent as "A\r\nB".
        w.reportUi.mm1->setPlainText(QStringLiteral("  第一行\n第二行 \n\n"));
        w.reportUi.cb_reason->setCurrentIndex(0);
        w.reportUi.btn_report->click();
        QCOMPARE(w.reportUi.btn_report->text(), QStringLiteral("提交中..."));
        QVERIFY(!w.reportUi.btn_report->isEnabled());
        // On failure rows the dialog stays open, so the lambda waits for the request to end and
        // closes it. On success the dialog closes by itself.
        if (!done) {
            QTRY_VERIFY_WITH_TIMEOUT(!w.reportUi.HttpCli1->RcvdStream(), kNetTimeout);
            w.report.reject();
        }
    });
    w.wbUi.btn_report->click();
    QVERIFY(modal);
    QVERIFY(!w.report.isVisible());
    // Neither stream of the dialog's client is left behind once the dialog has closed.
    QVERIFY(!w.reportUi.HttpCli1->SendStream() && !w.reportUi.HttpCli1->RcvdStream());
    QCOMPARE(m_service->Requests().size(), 1);
    QCOMPARE(m_service->ParsedRequests().first().body,
             "action=report&content=" + Gbk::fromUnicode(QStringLiteral("第一行\r\n第二行")) +
                 "&file_id=7");
    QCOMPARE(ShownTexts(), message.isEmpty() ? QStringList() : QStringList{message});

    QPushButton* preview = w.wbUi.btn_report;
    if (done) {
        // Success clears the text and resets the reason to the placeholder.
        QVERIFY(w.reportUi.mm1->toPlainText().isEmpty());
        QCOMPARE(w.reportUi.cb_reason->currentIndex(), 0);
        QVERIFY(!preview->isEnabled());
        QCOMPARE(preview->text(), QStringLiteral("举报成功，谢谢支持！"));
        QCOMPARE(preview->geometry().left(), 30);
        QCOMPARE(preview->width(), 150);
        // Back in the preview with the same hit: the thanks stay.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == w.wb.windowHandle(),
                                 kNetTimeout);
        QCOMPARE(preview->text(), QStringLiteral("举报成功，谢谢支持！"));
        return;
    }
    // Held: the dialog kept its text; showing it again makes it ready.
    QVERIFY(preview->isEnabled());
    QCOMPARE(preview->text(), QStringLiteral("举报投诉"));
    QCOMPARE(w.reportUi.btn_report->text(), QStringLiteral("提交中..."));
    w.report.open();
    QCOMPARE(w.reportUi.btn_report->text(), QStringLiteral("提 交"));
    QVERIFY(w.reportUi.btn_report->isEnabled());
    QVERIFY(w.reportUi.mm1->toPlainText().contains(QStringLiteral("第二行")));
    w.report.reject();
}

void TstPreview::reportTrueAfterDialogClosed()
{
    Windows& w = *m_w;
    QVERIFY(w.Open(m_pages->BaseUrl() + "/vexa-2"));
    ScriptedServer::Reply late = ScriptedServer::Reply::Raw(Reply("200 OK", "true"));
    late.delayMs = 800;
    m_service->Enqueue(late);
    // open() shows the dialog without a nested event loop, so the test goes on while it is
    // visible.
    w.report.open();
    w.reportUi.cb_reason->setCurrentIndex(5);
    w.reportUi.mm1->setPlainText(QStringLiteral("病毒文件"));
    w.reportUi.btn_report->click();
    // Closing the dialog does not cancel the running report.
    w.report.reject();
    QVERIFY(!w.report.isVisible());

    // Reopened while the first report runs: refused, the running one intact.
    QIODevice* const running = w.reportUi.HttpCli1->RcvdStream();
    QVERIFY(running);
    w.report.open();
    // A second submit while the first one runs is refused and leaves the button enabled.
    w.reportUi.btn_report->click();
    QCOMPARE(ShownTexts(), QStringList{QStringLiteral("上一次举报仍在提交，请稍后再试")});
    QCOMPARE(w.reportUi.HttpCli1->RcvdStream(), running);
    QVERIFY(w.reportUi.btn_report->isEnabled());
    w.report.reject();

    QTRY_VERIFY_WITH_TIMEOUT(!w.reportUi.HttpCli1->RcvdStream(), kNetTimeout);
    QCOMPARE(m_service->Requests().size(), 1);
    QVERIFY(!w.report.isVisible());
    // The late "true" still clears the dialog and marks the preview's report button done, even
    // though the dialog was closed when the reply arrived.
    QVERIFY(w.reportUi.mm1->toPlainText().isEmpty());
    QCOMPARE(w.reportUi.cb_reason->currentIndex(), 0);
    QVERIFY(!w.wbUi.btn_report->isEnabled());
    QCOMPARE(w.wbUi.btn_report->text(), QStringLiteral("举报成功，谢谢支持！"));
}

void TstPreview::reportReasonsAndRefusals()
{
    TRpForm& report = m_w->report;
    const ReportControls& reportUi = m_w->reportUi;
    report.open();
    // Eight entries, the first of which is the placeholder.
    QCOMPARE(reportUi.cb_reason->count(), 8);
    QCOMPARE(reportUi.cb_reason->itemText(0), QStringLiteral("- 选择预设原因 -"));
    QCOMPARE(reportUi.cb_reason->itemText(7), QStringLiteral("私服外挂"));

    // A preset replaces what was typed; the placeholder keeps the preset.
    reportUi.mm1->setPlainText(QStringLiteral("自己写的"));
    reportUi.cb_reason->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand to act like the user picking.
    emit reportUi.cb_reason->activated(2);
    QCOMPARE(reportUi.mm1->toPlainText(), QStringLiteral("文件内容不符"));
    reportUi.cb_reason->setCurrentIndex(0);
    emit reportUi.cb_reason->activated(0);
    // Picking the placeholder leaves the text from the preset unchanged.
    QCOMPARE(reportUi.mm1->toPlainText(), QStringLiteral("文件内容不符"));

    // Blanks and line breaks only are no report.
    reportUi.mm1->setPlainText(QStringLiteral(" \n\t\n  "));
    // Text made only of blanks, tabs and line breaks is refused with a message. No connection is
    // opened, and the button stays ready.
    reportUi.btn_report->click();
    QCOMPARE(ShownTexts(), QStringList{QStringLiteral("请输入举报内容")});
    QVERIFY(reportUi.btn_report->isEnabled());
    QCOMPARE(reportUi.btn_report->text(), QStringLiteral("提 交"));
    QCOMPARE(reportUi.HttpCli1->State(), httpReady);
    QCOMPARE(m_service->ConnectionCount(), 0);
    report.reject();
}

int main(int argc, char** argv)
{
    // TestApplication is created before the test object so that widgets can be built in its slots.
    // qExec runs the slots and returns the failure count.
    TestApplication app(argc, argv);
    TstPreview test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_preview.moc"
