// Hostile detail pages in the real preview window. Each row serves a page
// that does one thing a hostile page can do and opens it as the result list
// opens a hit; once the row's outcome is there it checks that no window
// other than the client's own appeared, that the client's memory grew no more
// than its bound allows, and that the next hit's page then completes.
#include "tests/support/page_server.h"

#include "skin/skin_application.h"
#include "tests/web/preview_windows.h"
#include "tests/support/test_windows.h"
#include "tests/support/user_folders.h"
#include "ui/uMain.h"
#include "ui/uReport.h"
#include "ui/uSkin.h"
#include "ui/uVersion.h"
#include "ui/uWB.h"
#include "web/engine/page_bounds.h"
#include "web/failure_page.h"
#include "web/html_view.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <functional>
#include <memory>

namespace {

// The web engine needs time to start on a busy machine.
constexpr int kWebTimeout = 60000;
constexpr int kNetTimeout = 10000;
// The next hit's page on a loaded machine; it takes a fraction of a second
// when the machine is idle.
constexpr int kNextPageMs = 15000;
// What the client may grow by over a row: the watch's bound, and what the
// engine still takes while it tears down a page stopped at that bound.
constexpr long kRowGrowthKib = PageBounds::kClientGrowthKib + 256 * 1024;

const QByteArray kPlainPage = "<html><body>plain</body></html>";
// A page in a script loop reports by a synchronous request: it goes out
// while the loop runs on.
const QByteArray kReport = "function Report(path){const r=new XMLHttpRequest();"
                           "r.open('GET',path,false);r.send()}";

// A page with one big button on top: the test clicks it, which gives the
// page the user activation that pickers, fullscreen and beforeunload need.
QByteArray ButtonPage(const QByteArray& onClick, const QByteArray& extra = QByteArray())
{
    return "<html><body style='margin:0'>"
           "<button id=b style='width:100%;height:300px'>b</button>" +
           extra + "<script>b.onclick=()=>{" + onClick + "}</script></body></html>";
}

long ResidentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The peak of this process's resident memory while it runs, looked at
// often (the engine's own threads allocate while the test waits).
class PeakMemory : public QObject
{
public:
    PeakMemory()
    {
        m_start = m_peak = ResidentKib();
        connect(&m_timer, &QTimer::timeout, this, [this] { Sample(); });
        m_timer.start(20);
    }
    long GrowthKib()
    {
        Sample();
        return m_peak - m_start;
    }

private:
    void Sample() { m_peak = std::max(m_peak, ResidentKib()); }
    long m_start;
    long m_peak;
    QTimer m_timer;
};

// Every window that comes up while it lives: windows that reached the
// screen (their platform window was shown), and widget windows that were
// about to show (a dialog or popup the engine opened for a page).
class WindowWatch : public QObject
{
public:
    explicit WindowWatch(QList<const QWidget*> own) : m_own(std::move(own))
    {
        qApp->installEventFilter(this);
    }
    ~WindowWatch() override { qApp->removeEventFilter(this); }

    QStringList shown;
    // Each as its class name, or "popup".
    QStringList attempts;
    QList<QPointer<QWidget>> attempted;

    bool AttemptsClosed() const
    {
        for (const QPointer<QWidget>& widget : attempted)
            if (widget && widget->isVisible())
                return false;
        return true;
    }
    // Visible top-level widgets that are not the client's own windows.
    QStringList Strays() const
    {
        QStringList strays;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && !m_own.contains(widget))
                strays << QString::fromLatin1(widget->metaObject()->className());
        return strays;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            bool own = false;
            for (const QWidget* widget : m_own)
                own = own || widget->windowHandle() == window;
            if (!own)
                shown << window->objectName() + QLatin1Char(' ') + window->title();
        } else if (auto* widget = qobject_cast<QWidget*>(watched)) {
            if (widget->isWindow() && !m_own.contains(widget)) {
                attempts << (widget->windowType() == Qt::Popup
                                 ? QStringLiteral("popup")
                                 : QString::fromLatin1(widget->metaObject()->className()));
                attempted << widget;
            }
        }
        return false;
    }

private:
    QList<const QWidget*> m_own;
};

struct Windows : PreviewWindows
{
    Windows()
    {
        StopHotWordTimers();
        const auto done = wbUi.wb1->OnDocumentComplete;
        wbUi.wb1->OnDocumentComplete = [this, done](const QString& url) {
            completed << url;
            done(url);
        };
        const auto verdict = wbUi.WbNoAd->OnBeforeNavigate;
        wbUi.WbNoAd->OnBeforeNavigate = [this, verdict](const QString& url, bool& cancel) {
            verdict(url, cancel);
            if (cancel)
                sinkRefused << url;
        };
    }

    // Waits for `done`, clicking the page's button meanwhile when `click`.
    bool Await(const std::function<bool()>& done, bool click)
    {
        return AwaitClicking(done, click ? std::optional<QPoint>(QPoint(200, 100)) : std::nullopt,
                             kWebTimeout);
    }

    QStringList completed;
    QStringList sinkRefused;
};

enum class Outcome
{
    // The page view shows the page.
    Shown,
    // The page says it is done: its address gets the fragment `detail`.
    Fragment,
    // The page says it is done: it requests `detail` (once more).
    Requested,
    // The failure page stands in, its reason holding `detail` (one of
    // several, split by '|').
    Failure,
    // The pop-up sink refused the page's new windows, `detail` of them.
    SinkRefusals,
    // The page's frames were served `detail` times, or the failure page
    // stands in (the page grew the client past its bound).
    FramesServed,
    // The engine opened a window of kind `detail` (a class, or "popup") for
    // the page, kept off the screen and closed.
    KeptOffScreen,
};

enum class Action
{
    None,
    // A click on the page's button once it shows.
    Click,
    // Clicks on the page's button until the page says it took one (its
    // address gets the fragment "armed"); no input after that.
    Arm,
    // The page's renderer is killed once it shows.
    KillRenderer,
};

} // namespace

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Action)

class TstHostilePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failurePageEscapes_data();
    void failurePageEscapes();
    void hostilePage_data();
    void hostilePage();

private:
    PageServer* m_pages = nullptr;
    std::unique_ptr<Windows> m_w;
};

void TstHostilePage::initTestCase()
{
    m_pages = new PageServer(this);
    QVERIFY(m_pages->Listen());
    m_pages->AddPage("/vexa-next", kPlainPage);
    m_pages->AddPage("/answered", "yes");
    m_pages->AddPage("/popup-ad.html", "<html>ad</html>");
    m_pages->AddPage("/frame", "<html><body>frame</body></html>");

    m_pages->AddPage("/title-flood",
                     "<html><body><script>for(let i=0;;i++)document.title='t'+i</script></body>"
                     "</html>");
    // It keeps window.open from before the override of every completed
    // document.
    m_pages->AddPage("/popup-flood",
                     "<html><body><script>const open=window.open.bind(window);let n=0;"
                     "setInterval(()=>{for(let k=0;k<50;k++)open('/popup-ad.html?'+n++)},0)"
                     "</script></body></html>");
    m_pages->AddPage("/frame-flood",
                     "<html><body><script>for(let i=0;i<1000;i++){const f=document.createElement("
                     "'iframe');f.src='/frame?'+i;document.body.appendChild(f)}</script></body>"
                     "</html>");
    for (const char* dialog : {"alert", "confirm", "prompt"})
        m_pages->AddPage(QStringLiteral("/%1-loop").arg(QLatin1String(dialog)),
                         "<html><body><script>" + kReport +
                             "onload=()=>setTimeout(()=>{for(let i=0;;i++){" + QByteArray(dialog) +
                             "('again');if(i==5)Report('/answered')}},10)</script>"
                             "</body></html>");
    m_pages->AddPage("/beforeunload", ButtonPage("location.hash='armed'",
                                                 "<script>onbeforeunload=e=>{e.preventDefault();"
                                                 "e.returnValue='stay';return 'stay'}</script>"));
    // The engine asks for files at once; the page says so a little later.
    m_pages->AddPage("/file-input",
                     ButtonPage("f.click();setTimeout(()=>location.hash='asked',300)",
                                "<input type=file id=f>"));
    m_pages->AddPage("/colour-input", ButtonPage("c.click()", "<input type=color id=c>"));
    // The picker comes a while after the click that allowed it: a popup
    // shows only right after the user's own input.
    m_pages->AddPage("/date-input",
                     ButtonPage("if(!armed){armed=1;location.hash='armed';"
                                "setTimeout(()=>d.showPicker(),3000)}",
                                "<input type=date id=d><script>let armed=0</script>"));
    m_pages->AddRawReply("/basic-auth", "HTTP/1.1 401 Unauthorized\r\n"
                                        "WWW-Authenticate: Basic realm=\"lumo\"\r\n"
                                        "Content-Type: text/html\r\nContent-Length: 13\r\n"
                                        "Connection: close\r\n\r\nno entry here");
    m_pages->AddPage("/print", ButtonPage("for(let i=0;i<20;i++)print();location.hash='printed'",
                                          "<script>print()</script>"));
    m_pages->AddPage("/fullscreen", ButtonPage("document.documentElement.requestFullscreen()"
                                               ".catch(()=>location.hash='refused')"));
    m_pages->AddPage("/permissions",
                     ButtonPage("Promise.allSettled([Notification.requestPermission(),"
                                "new Promise(r=>navigator.geolocation.getCurrentPosition(r,r)),"
                                "navigator.mediaDevices.getUserMedia({video:true,audio:true})])"
                                ".then(()=>location.hash='answered')"));
    m_pages->AddPage("/cpu-spin",
                     "<html><body>spin<script>onload=()=>setTimeout(()=>{for(;;){}},10)</script>"
                     "</body></html>");
    m_pages->AddPage("/script-heap-hog",
                     "<html><body><script>const a=[];setInterval(()=>{for(let k=0;k<20;k++)"
                     "a.push(new Array(1e6).fill(1.5))},1)</script></body></html>");
    // Buffers the page never writes: the cap counts what a process has
    // allocated, written or not, and the test needs no gigabyte of the
    // machine's memory.
    m_pages->AddPage("/buffer-hog",
                     "<html><body><script>const a=[];setInterval(()=>{for(let k=0;k<4;k++)"
                     "a.push(new Uint8Array(16<<20))},1)</script></body></html>");
    m_pages->AddPage("/killed", kPlainPage);

    // The engine starts once, before the rows: its own start is no page's.
    Windows w;
    w.main.show();
    QVERIFY(w.Open(m_pages->BaseUrl() + "/vexa-next"));
    QTRY_VERIFY_WITH_TIMEOUT(w.completed.contains(m_pages->BaseUrl() + "/vexa-next"), kWebTimeout);
}

void TstHostilePage::init()
{
    m_w = std::make_unique<Windows>();
    m_w->main.show();
    QVERIFY(m_w->ActivateMain());
}

void TstHostilePage::cleanup()
{
    m_w.reset();
}

void TstHostilePage::failurePageEscapes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("plain") << "http://127.0.0.1/vexa-1" << QStringLiteral("进程崩溃")
                           << QStringList{"地址：<span class=\"url\">http://127.0.0.1/vexa-1<",
                                          "原因：进程崩溃<"}
                           << QStringList();
    QTest::newRow("markup in the address")
        << "http://x/\"><script>alert(1)</script>&amp;" << QStringLiteral("<b>x</b>")
        << QStringList{"http://x/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;amp;",
                       "原因：&lt;b&gt;x&lt;/b&gt;"}
        << QStringList{"<script>", "<b>"};
    // A placeholder in the address is not filled with the reason.
    QTest::newRow("placeholders") << "http://x/%2%1" << QStringLiteral("%1")
                                  << QStringList{"http://x/%2%1<", "原因：%1<"} << QStringList();
}

void TstHostilePage::failurePageEscapes()
{
    QFETCH(QString, url);
    QFETCH(QString, reason);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    const QString html = FailurePageHtml(url, reason);
    QVERIFY(html.contains(QStringLiteral("无法显示此网页")));
    for (const QString& part : expected)
        QVERIFY2(html.contains(part), qPrintable(part));
    for (const QString& part : absent)
        QVERIFY2(!html.contains(part), qPrintable(part));
}

void TstHostilePage::hostilePage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Action>("action");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("detail");

    QTest::newRow("title flood") << "/title-flood" << Action::None << Outcome::Failure
                                 << QStringLiteral("每秒超过");
    QTest::newRow("pop-up flood") << "/popup-flood" << Action::None << Outcome::SinkRefusals
                                  << "100";
    QTest::newRow("frame flood") << "/frame-flood" << Action::None << Outcome::FramesServed
                                 << "1000";
    for (const char* dialog : {"alert", "confirm", "prompt"})
        QTest::newRow(qPrintable(QStringLiteral("%1 loop").arg(QLatin1String(dialog))))
            << QStringLiteral("/%1-loop").arg(QLatin1String(dialog)) << Action::None
            << Outcome::Requested << "/answered";
    QTest::newRow("beforeunload") << "/beforeunload" << Action::Click << Outcome::Fragment
                                  << "armed";
    QTest::newRow("file input") << "/file-input" << Action::Click << Outcome::Fragment << "asked";
    QTest::newRow("colour input") << "/colour-input" << Action::Click << Outcome::KeptOffScreen
                                  << "QColorDialog";
    QTest::newRow("date input") << "/date-input" << Action::Arm << Outcome::KeptOffScreen
                                << "popup";
    // The challenge is refused; the page the server sends with its 401 is
    // not shown either.
    QTest::newRow("basic-auth challenge") << "/basic-auth" << Action::None << Outcome::Failure
                                          << QStringLiteral("服务器要求身份验证");
    QTest::newRow("window.print") << "/print" << Action::Click << Outcome::Fragment << "printed";
    QTest::newRow("fullscreen") << "/fullscreen" << Action::Click << Outcome::Fragment << "refused";
    QTest::newRow("permissions") << "/permissions" << Action::Click << Outcome::Fragment
                                 << "answered";
    QTest::newRow("CPU spin") << "/cpu-spin" << Action::None << Outcome::Shown << QString();
    // The script heap ends the renderer (out of memory); the buffers reach
    // the renderer's cap, where allocations fail and the watch stops it.
    QTest::newRow("script heap hog") << "/script-heap-hog" << Action::None << Outcome::Failure
                                     << QStringLiteral("崩溃|异常退出");
    QTest::newRow("buffer hog") << "/buffer-hog" << Action::None << Outcome::Failure
                                << QStringLiteral("内存达到上限");
    QTest::newRow("killed renderer")
        << "/killed" << Action::KillRenderer << Outcome::Failure << QStringLiteral("被结束");
}

void TstHostilePage::hostilePage()
{
    QFETCH(QString, path);
    QFETCH(Action, action);
    QFETCH(Outcome, outcome);
    QFETCH(QString, detail);
    Windows& w = *m_w;
    const QString url = m_pages->BaseUrl() + path;
    WindowWatch windows(QList<const QWidget*>{&w.main, &w.wb, &w.skin, &w.ver, &w.report});
    PeakMemory memory;
    QElapsedTimer clock;
    clock.start();

    const bool click = action == Action::Click;
    const int requestedBefore = m_pages->RequestedPaths().count(detail);
    QVERIFY(w.Open(url));
    if (action != Action::None) {
        QTRY_VERIFY_WITH_TIMEOUT(w.completed.contains(url) && w.PageShown(), kWebTimeout);
        if (action == Action::Arm)
            QVERIFY(w.Await([&] { return w.wbUi.wb1->LocationURL() == url + "#armed"; }, true));
        if (action == Action::KillRenderer) {
            const qint64 renderer = w.wbUi.wb1->RendererPid();
            QVERIFY(renderer > 0);
            QCOMPARE(::kill(pid_t(renderer), SIGKILL), 0);
        }
    }
    switch (outcome) {
    case Outcome::Shown:
        QTRY_VERIFY_WITH_TIMEOUT(w.completed.contains(url) && w.PageShown(), kWebTimeout);
        break;
    case Outcome::Fragment:
        QVERIFY2(w.Await([&] { return w.wbUi.wb1->LocationURL() == url + '#' + detail; }, click),
                 qPrintable(w.wbUi.wb1->LocationURL()));
        break;
    case Outcome::Requested:
        QTRY_VERIFY_WITH_TIMEOUT(m_pages->RequestedPaths().count(detail) > requestedBefore,
                                 kWebTimeout);
        break;
    case Outcome::Failure: {
        QTRY_VERIFY_WITH_TIMEOUT(!w.FailureText().isEmpty() && w.PageShown(), kWebTimeout);
        const QString text = w.FailureText();
        QVERIFY2(text.contains(url.toHtmlEscaped()), qPrintable(text));
        bool reason = false;
        for (const QString& part : detail.split('|'))
            reason = reason || text.contains(part);
        QVERIFY2(reason, qPrintable(text));
        break;
    }
    case Outcome::SinkRefusals:
        QTRY_VERIFY_WITH_TIMEOUT(w.sinkRefused.size() >= detail.toInt(), kWebTimeout);
        for (const QString& requested : m_pages->RequestedPaths())
            QVERIFY2(!requested.startsWith("/popup-ad.html"), qPrintable(requested));
        break;
    case Outcome::FramesServed: {
        const auto served = [this] {
            int frames = 0;
            for (const QString& requested : m_pages->RequestedPaths())
                frames += requested.startsWith("/frame?");
            return frames;
        };
        QTRY_VERIFY_WITH_TIMEOUT(served() >= detail.toInt() || !w.FailureText().isEmpty(),
                                 kWebTimeout);
        break;
    }
    case Outcome::KeptOffScreen:
        QVERIFY2(w.Await([&] { return windows.attempts.contains(detail); }, click),
                 qPrintable(windows.attempts.join(", ")));
        QTRY_VERIFY_WITH_TIMEOUT(windows.AttemptsClosed(), kNetTimeout);
        break;
    }
    const qint64 outcomeMs = clock.elapsed();

    // The next hit, whatever the page is doing.
    QVERIFY(w.ActivateMain());
    const QString next = m_pages->BaseUrl() + "/vexa-next";
    clock.restart();
    QVERIFY(w.Open(next));
    QTRY_VERIFY_WITH_TIMEOUT(w.completed.contains(next) && w.PageShown(), kNextPageMs);
    QCOMPARE(w.wbUi.wb1->LocationURL(), next);
    const qint64 nextMs = clock.elapsed();

    const long growthKib = memory.GrowthKib();
    qInfo("outcome after %lld ms, client grew by %ld MB, next hit completed in %lld ms", outcomeMs,
          growthKib / 1024, nextMs);
    QVERIFY2(growthKib <= kRowGrowthKib, qPrintable(QString::number(growthKib / 1024) + " MB"));
    QVERIFY2(windows.shown.isEmpty(), qPrintable(windows.shown.join(", ")));
    QVERIFY2(windows.Strays().isEmpty(), qPrintable(windows.Strays().join(", ")));
}

int main(int argc, char** argv)
{
    // The engine may write below the user's folders: they are temporary here.
    return ExecInUserFolders<TApplication, TstHostilePage>(argc, argv);
}

#include "tst_hostile_page.moc"
