/*
 * Drives the main search window and its preview window against a fake HTTP service. A keyword
 * typed into the box is posted as a form request, and the JSON reply fills the result table; the
 * status bar and the search button report how the search went, and the hot-word bar is fetched on
 * timer ticks or by its refresh button. Each test gets a fresh temporary folder and Fixture from
 * init, with message boxes answering Ok by themselves and shell opening recorded in m_opened.
 * Replies are queued on the service before the action that sends the request, and most tests then
 * wait for the idle button before checking the outcome.
 */
#include "net/service_messages.h"
#include "platform/file_icons.h"
#include "platform/shell_open.h"
#include "skin/skin_application.h"
#include "skin/skin_message_box.h"
#include "skin/skin_speed_button.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/result_list_model.h"
#include "ui/search_reply.h"
#include "ui/uMain.h"
#include "ui/uWB.h"
#include "util/gbk.h"

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// Encodes text as GBK bytes. Keywords and reply bodies with Chinese characters are built with it,
// because the tests compare them as raw bytes on the wire.
QByteArray Gb(const QString& text)
{
    return Gbk::fromUnicode(text);
}

// Builds one hit object of a search reply as GBK bytes. `size` is inserted without quotes, so a
// caller passes an already quoted string to test a string-valued size. Value, views and time are
// fixed here, which is why every row in the tests reads 8.5 and 120.
QByteArray Hit(const QString& name, const QString& ext, const QString& size, const QString& id,
               const QString& url = QStringLiteral("http://pan.example/s/1"))
{
    // The multi-argument arg() fills %1 to %5 in a single pass, so a percent sign inside a name or
    // address is not taken as another placeholder.
    return Gb(QStringLiteral("{\"file_name\":\"%1\",\"file_extension\":\"%2\",\"file_size\":%3,"
                             "\"file_value\":\"8.5\",\"file_views\":\"120\","
                             "\"file_time\":\"2013-09-20\",\"s_url\":\"%4\",\"file_id\":\"%5\"}")
                  .arg(name, ext, size, url, id));
}

// The main window with the preview window beside it, talking to a fake
// service. The hot-word timers are stopped; tests start them as needed.
struct Fixture
{
    // Members are initialised in declaration order: service is built and started before w asks it
    // for its base URL. started keeps the result of Start so that init can check it once
    // construction is over.
    explicit Fixture(const QString& folder) : started(service.Start()), w(folder, service.BaseUrl())
    {
        w.StopHotWordTimers();
    }
    QString Cell(int row, int column) const
    {
        // Columns are 0 name, 1 type, 2 size, 3 value, 4 views, 5 time, 6 share address and 7 id,
        // as hitsInReplyOrder checks them.
        return ui.lv1_rows->data(ui.lv1_rows->index(row, column), Qt::DisplayRole).toString();
    }
    bool Idle() const
    {
        // Both the enabled state and the caption must match. A moment where only one of them has
        // changed therefore counts as neither idle nor busy.
        return ui.btn_search->isEnabled() && ui.btn_search->text() == QStringLiteral("Lumo搜索");
    }
    bool Busy() const
    {
        return !ui.btn_search->isEnabled() && ui.btn_search->text() == QStringLiteral("搜索中...");
    }
    // Types `keyword` and presses Enter.
    void Search(const QString& keyword)
    {
        ui.ed_word->setText(keyword);
        // Enter in the box starts the search as the button does. setText runs first, so the box
        // holds exactly this keyword whatever was typed before.
        QTest::keyClick(ui.ed_word, Qt::Key_Return);
    }
    // True once HttpCli1 no longer holds a send stream. Tests use it to detect the end of a
    // request even when the button stays busy, as it does after a failed reply.
    bool SearchDone() const { return !ui.HttpCli1->SendStream(); }
    QList<TSkinSpeedButton*> HotWords() const
    {
        // Only direct children of pn4 are taken, sorted by x and then width. A hot word without a
        // caption has width 0 and shares its x with the next button, so width decides their order:
        // in hotWordsRightToLeft the empty button and "ccc" both sit at x 60.
        QList<TSkinSpeedButton*> buttons =
            ui.pn4->findChildren<TSkinSpeedButton*>(Qt::FindDirectChildrenOnly);
        std::sort(buttons.begin(), buttons.end(), [](QWidget* a, QWidget* b) {
            return std::pair(a->x(), a->width()) < std::pair(b->x(), b->width());
        });
        return buttons;
    }

    // Declared before started and w because both are initialised from it.
    FakeService service;
    // The service listens.
    bool started;
    // Holds the main and preview windows. The references below alias into it and are valid only
    // while the fixture lives.
    TestWindows w;
    TMainForm& main = w.main;
    TWBForm& wb = w.wb;
    const MainControls& ui = w.mainUi;
    const PreviewControls& wbUi = w.wbUi;
};

} // namespace

// QtTest runs each private slot as a test, with init before it and cleanup after it. A slot ending
// in _data supplies rows, and the slot without that ending runs once per row.
class TstSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layoutOfTheWindow();
    void blankKeywordIsRefused_data();
    void blankKeywordIsRefused();
    void trimmedKeywordInTheEnvelopeAndEmptyReply();
    void formCharactersReachTheServiceUnchanged_data();
    void formCharactersReachTheServiceUnchanged();
    void hitsInReplyOrder();
    void statusTellsTheSearchAndWhatWasFound_data();
    void statusTellsTheSearchAndWhatWasFound();
    void keywordBoxTakesWhatTheServiceSearches();
    void longReplyIsCutToTheRowBound();
    void failedReplyLeavesButtonBusyUntilTimeout_data();
    void failedReplyLeavesButtonBusyUntilTimeout();
    void replyWithoutHitsLeavesWindowUsable_data();
    void replyWithoutHitsLeavesWindowUsable();
    void secondSearchWhileOneRunsIsRefused();
    void formatFileSize_data();
    void formatFileSize();
    void openingAHit();
    void rowsThatCannotBeOpened();
    void shareAddressOpensOnlyAsWebAddress_data();
    void shareAddressOpensOnlyAsWebAddress();
    void hotWordsRightToLeft();
    void hotWordClickSearches();
    void refusedRefreshShowsErrorAndRetries();

private:
    // Recreated for every test, so each window starts in an empty folder.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Owns the fake service and the windows; it is rebuilt by init and dropped first in cleanup.
    std::unique_ptr<Fixture> f;
    // Addresses handed to the shell open hook, in order, instead of reaching a real browser.
    QList<QUrl> m_opened;
};

// The message-box hooks and the shell hook are set before the fixture is built, so anything the
// windows show or open during construction already goes to the hooks. Auto-answer Ok keeps a modal
// box from blocking the test.
void TstSearch::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    TSkinMessageBox::resetTestHooks();
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    m_opened.clear();
    TShell::SetOpenHook([this](const QUrl& url) { m_opened << url; });
    f = std::make_unique<Fixture>(m_folder->path() + "/");
    QVERIFY(f->started);
}

// The fixture goes first, so the windows are destroyed while the open hook still points at this
// object. The default locale is restored because formatFileSize changes it for the whole process.
void TstSearch::cleanup()
{
    f.reset();
    TShell::SetOpenHook(nullptr);
    QLocale::setDefault(QLocale::c());
    TSkinMessageBox::resetTestHooks();
}

// Builds its own window with CompiledBaseUrl instead of using the fixture, because the fixture
// stops the hot-word timers and this test checks that a fresh window starts them.
void TstSearch::layoutOfTheWindow()
{
    // A fresh window arms the hot-word timers, not the search timeout.
    TMainForm fresh(m_folder->path() + "/", CompiledBaseUrl());
    const MainControls freshUi(fresh);
    // tmr1 and tmr2 drive the hot words and tmr3 is the search timeout. Only the first two run
    // before any search has been made.
    QVERIFY(freshUi.tmr1->isActive() && freshUi.tmr2->isActive() && !freshUi.tmr3->isActive());
    QCOMPARE(freshUi.tmr1->interval(), 30000);
    QCOMPARE(freshUi.tmr2->interval(), 5000);
    QCOMPARE(freshUi.tmr3->interval(), 20000);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QCOMPARE(fresh.size(), QSize(760, 430));
    QCOMPARE(freshUi.ed_word->geometry(), QRect(6, 7, 208, 23));
    QCOMPARE(freshUi.ed_word->font().pixelSize(), 14);
    QCOMPARE(freshUi.btn_search->geometry(), QRect(219, 6, 75, 25));
    QCOMPARE(freshUi.btn_search->text(), QStringLiteral("Lumo搜索"));
    QCOMPARE(freshUi.pn5->width(), 438);
    // pn5 ends at the last pixel column of pn_top, so it sits against the right edge.
    QCOMPARE(freshUi.pn5->geometry().right(), freshUi.pn_top->width() - 1);
    QCOMPARE(freshUi.pn4->width(), 363);
    QCOMPARE(freshUi.SkinSpeedButton1->size(), QSize(35, 37));
    QCOMPARE(freshUi.SkinSpeedButton1->toolTip(), QStringLiteral("换一换"));
    QCOMPARE(freshUi.lv1->font().pixelSize(), 13);
    QCOMPARE(freshUi.lv1->columnWidth(0), 350);
    QCOMPARE(freshUi.lv1->columnWidth(7), 70);
    QCOMPARE(freshUi.lv1_rows->headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("文件地址"));
    QCOMPARE(freshUi.N3->text(), QStringLiteral("结果预览"));
    QCOMPARE(freshUi.N4->text(), QStringLiteral("浏览器打开"));
    // The table fills the area between the top bar and the status bar.
    QCOMPARE(freshUi.lv1->mapTo(&fresh, QPoint(0, 0)).y(), 22 + 37);
    // The bottom edge lands 18 pixels above the 430-pixel window edge, at y 412.
    QCOMPARE(freshUi.lv1->mapTo(&fresh, QPoint(0, freshUi.lv1->height())).y(), 430 - 18);
}

void TstSearch::blankKeywordIsRefused_data()
{
    // Every row holds only characters the keyword check refuses. This includes a control
    // character, which is not whitespace, so the check does more than plain trimming.
    QTest::addColumn<QString>("keyword");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("control characters") << QStringLiteral("\t \x01 ");
}

void TstSearch::blankKeywordIsRefused()
{
    // A refused keyword shows one prompt with a single button. It leaves the box as typed, arms no
    // timeout, and opens no connection to the server.
    QFETCH(QString, keyword);
    f->Search(keyword);
    const QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).caption, QStringLiteral("提示信息"));
    QCOMPARE(shown.at(0).text, QStringLiteral("请输入搜索关键词"));
    QCOMPARE(shown.at(0).buttons, QStringList{QStringLiteral("确定")});
    QVERIFY(f->Idle());
    QVERIFY(!f->ui.tmr3->isActive());
    QCOMPARE(f->ui.ed_word->text(), keyword);
    // Nothing was started that could still reach the service.
    QCOMPARE(f->ui.HttpCli1->State(), httpReady);
    QCOMPARE(f->service.Server().ConnectionCount(), 0);
}

void TstSearch::trimmedKeywordInTheEnvelopeAndEmptyReply()
{
    // The empty array queued here is the whole reply for this search.
    f->service.Reply(200, "[]");
    f->Search(QStringLiteral("  abc \t"));
    // The button turns busy and the 20-second timeout is armed before the reply arrives. The box
    // keeps its blanks while the body carries the trimmed word.
    QVERIFY(f->Busy());
    QVERIFY(f->ui.tmr3->isActive());
    QCOMPARE(f->ui.ed_word->text(), QStringLiteral("  abc \t"));
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);

    // The whole request is compared byte for byte: HTTP/1.0, the fixed headers in this order, and
    // the host with the server's port. Content-Length 22 is 13 bytes for action=search, 1 for the
    // ampersand and 8 for word=abc.
    const QByteArray host = "127.0.0.1:" + QByteArray::number(f->service.Server().Port());
    QCOMPARE(f->service.Requests().size(), 1);
    QCOMPARE(f->service.Requests().at(0),
             "POST /vexa_client.php HTTP/1.0\r\n"
             "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
             "Content-Type: application/x-www-form-urlencoded\r\n"
             "User-Agent: vexa-client-http\r\n"
             "Host: " +
                 host +
                 "\r\n"
                 "Content-Length: 22\r\n"
                 "\r\n"
                 "action=search&word=abc");

    // "[]": the single placeholder row, and the timeout is off.
    QCOMPARE(f->ui.lv1_rows->rowCount(), 1);
    QCOMPARE(f->Cell(0, 0), QStringLiteral("...暂无文件..."));
    // The other seven columns of the placeholder row stay empty.
    for (int c = 1; c < 8; ++c)
        QVERIFY(f->Cell(0, c).isEmpty());
    QVERIFY(!f->ui.tmr3->isActive());
    // After the reply, HttpCli1 has released both its send and its receive stream.
    QVERIFY(!f->ui.HttpCli1->SendStream() && !f->ui.HttpCli1->RcvdStream());
}

void TstSearch::statusTellsTheSearchAndWhatWasFound_data()
{
    // Extra header lines of the reply, the hits in it, the status text.
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("hits");
    QTest::addColumn<QString>("status");
    QTest::newRow("no count header") << QByteArray() << 3 << "显示 3 个文件";
    // 1234 found and 3 shown gives the found-and-shown text. A count equal to the hits, one with
    // trailing letters, or a negative one falls back to the shown-only text.
    QTest::newRow("more found than shown")
        << QByteArray("X-Total-Count: 1234\r\n") << 3 << "找到 1234 个文件，显示前 3 个";
    // The header name is matched regardless of letter case, and blanks around the number are
    // accepted.
    QTest::newRow("header in other letter case")
        << QByteArray("x-total-count:  250 \r\n") << 3 << "找到 250 个文件，显示前 3 个";
    QTest::newRow("as many found as shown")
        << QByteArray("X-Total-Count: 3\r\n") << 3 << "显示 3 个文件";
    QTest::newRow("count that is no number")
        << QByteArray("X-Total-Count: 12abc\r\n") << 3 << "显示 3 个文件";
    QTest::newRow("negative count") << QByteArray("X-Total-Count: -9\r\n") << 3 << "显示 3 个文件";
    QTest::newRow("nothing found") << QByteArray() << 0 << "没有找到相关文件";
}

// While a search runs the status bar says so; the outcome takes its place
// and never claims a total the service did not send.
void TstSearch::statusTellsTheSearchAndWhatWasFound()
{
    QFETCH(QByteArray, header);
    QFETCH(int, hits);
    QFETCH(QString, status);
    QByteArray body = "[";
    for (int i = 0; i < hits; ++i)
        body += (i ? "," : "") + Hit("f.zip", "zip", "1", QString::number(i));
    body += "]";
    // A raw reply lets the row choose its header lines. Content-Length is computed from the body
    // built above.
    ScriptedServer::Reply reply = ScriptedServer::Reply::Raw(
        "HTTP/1.0 200 OK\r\n" + header + "Content-Length: " + QByteArray::number(body.size()) +
        "\r\n\r\n" + body);
    // The 300 ms delay keeps the request open long enough to read the searching message before the
    // reply replaces it.
    reply.delayMs = 300;
    f->service.Server().Enqueue(reply);
    // The keyword has blanks around it; the status message quotes it trimmed.
    f->Search(QStringLiteral(" 三体 "));
    QCOMPARE(f->main.statusBar()->currentMessage(), QStringLiteral("正在搜索“三体”…"));
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);
    QCOMPARE(f->main.statusBar()->currentMessage(), status);
}

// The box holds no more than the service searches, so a long keyword
// (typed, pasted or put there by a hot word) is searched, not refused.
void TstSearch::keywordBoxTakesWhatTheServiceSearches()
{
    f->service.Reply(200, "[]");
    const QString longWord = QString(120, QChar(0x5b57));
    // Typing past the bound stops at kMaxKeywordLength characters. setText below is cut the same
    // way, so the box enforces the bound however it is filled.
    QTest::keyClicks(f->ui.ed_word, QString(kMaxKeywordLength + 5, QLatin1Char('a')));
    QCOMPARE(f->ui.ed_word->text().size(), kMaxKeywordLength);
    f->Search(longWord);
    QCOMPARE(f->ui.ed_word->text(), longWord.left(kMaxKeywordLength));
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);
    // The posted word is the GBK form of the cut keyword, so the service receives exactly what the
    // box shows.
    QCOMPARE(FakeService::FormField(f->service.Bodies().value(0), "word"),
             Gb(longWord.left(kMaxKeywordLength)));
}

void TstSearch::formCharactersReachTheServiceUnchanged_data()
{
    // Every keyword holds a character with a meaning in form bodies: plus, ampersand, equals,
    // percent or blank.
    QTest::addColumn<QString>("keyword");
    QTest::newRow("plus") << QStringLiteral("C++");
    QTest::newRow("ampersand") << QStringLiteral("a&b");
    QTest::newRow("smuggled field") << QStringLiteral("x&action=report");
    QTest::newRow("equals and percent") << QStringLiteral("100%=%41");
    QTest::newRow("inner blank") << QStringLiteral("a b");
}

void TstSearch::formCharactersReachTheServiceUnchanged()
{
    QFETCH(QString, keyword);
    f->service.Reply(200, "[]");
    f->Search(keyword);
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);
    const QByteArray body = f->service.Bodies().value(0);
    // FormField decodes the field, so equality with the keyword shows it survived encoding.
    // toLatin1 suffices because every keyword in the table is ASCII.
    QCOMPARE(FakeService::FormField(body, "word"), keyword.toLatin1());
    QCOMPARE(FakeService::FormField(body, "action"), QByteArray("search"));
    // A single ampersand shows that the keyword's own ampersands were escaped and that no extra
    // field, such as a second action, was added.
    QCOMPARE(body.count('&'), 1);
}

void TstSearch::hitsInReplyOrder()
{
    // GBK bytes of a Chinese keyword go out raw.
    const QByteArray reply =
        "[" + Hit(QStringLiteral("资料合集.rar"), "rar", "1536", "101") + "," +
        Hit("big.iso", "iso", "3221225472", "102") + "," +
        Gb(QStringLiteral("{\"file_name\":\"notes.txt\",\"file_extension\":\"txt\","
                          "\"file_size\":\"2.5\",\"s_url\":\"u3\",\"file_id\":\"103\"}")) +
        "," + Hit("movie.mkv", "mkv", "\"1073741824\"", "104") + "]";
    // Four hits in order: a Chinese name of 1536 bytes; 3221225472 bytes, beyond 32 bits; a quoted
    // non-integer size with no value, views or time; and a size sent as a quoted string of digits.
    f->service.Reply(200, reply);
    f->Search(QStringLiteral("资料"));
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);
    QCOMPARE(f->service.Bodies().value(0), "action=search&word=" + Gb(QStringLiteral("资料")));

    QCOMPARE(f->ui.lv1_rows->rowCount(), 4);
    const QStringList first{QStringLiteral("资料合集.rar"),
                            QStringLiteral("rar文件"),
                            QStringLiteral("1.50KB"),
                            QStringLiteral("8.5"),
                            QStringLiteral("120"),
                            QStringLiteral("2013-09-20"),
                            QStringLiteral("http://pan.example/s/1"),
                            QStringLiteral("101")};
    // Column 1 is the extension followed by a fixed suffix. Column 2 is 1536 / 1024 = 1.50KB, and
    // 3221225472 / 1024³ gives the 3.00GB in row 1.
    for (int c = 0; c < 8; ++c)
        QCOMPARE(f->Cell(0, c), first.at(c));
    // Sizes of 2 GB and more are common on cloud disks.
    QCOMPARE(f->Cell(1, 2), QStringLiteral("3.00GB"));
    // A size that is no integer leaves its column empty; missing members
    // read as empty text; the hits after it are still shown.
    QCOMPARE(f->Cell(2, 0), QStringLiteral("notes.txt"));
    QCOMPARE(f->Cell(2, 1), QStringLiteral("txt文件"));
    QVERIFY(f->Cell(2, 2).isEmpty());
    QVERIFY(f->Cell(2, 5).isEmpty());
    QCOMPARE(f->Cell(2, 7), QStringLiteral("103"));
    // The quoted string of digits is still read as a size: 1073741824 / 1024³ = 1.00GB.
    QCOMPARE(f->Cell(3, 2), QStringLiteral("1.00GB"));
    QCOMPARE(f->Cell(3, 7), QStringLiteral("104"));
    QVERIFY(!f->ui.tmr3->isActive());
    // Every row has a file-type icon.
    const QIcon rar =
        f->ui.lv1_rows->data(f->ui.lv1_rows->index(0, 0), Qt::DecorationRole).value<QIcon>();
    // The index is looked up from the GBK bytes of the file name. Equal cache keys mean the row
    // holds the very icon that image list 1 returns for that index.
    const int rarIndex = GetSystemIconIndexA(Gb(QStringLiteral("资料合集.rar")).constData(), 0);
    QVERIFY(!rar.isNull());
    QCOMPARE(rar.cacheKey(), GetSystemImageListHandle(1)->Icon(rarIndex).cacheKey());
}

void TstSearch::longReplyIsCutToTheRowBound()
{
    QByteArray reply = "[";
    // Sends 500 hits more than kMaxResultRows. Only the first kMaxResultRows are kept, in reply
    // order, so the last row carries id kMaxResultRows - 1. The longer timeout allows for the
    // large body.
    for (int i = 0; i < kMaxResultRows + 500; ++i)
        reply += (i ? "," : "") + Hit("f.zip", "zip", "1", QString::number(i));
    f->service.Reply(200, reply + "]");
    f->Search(QStringLiteral("many"));
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 10000);
    QCOMPARE(f->ui.lv1_rows->rowCount(), kMaxResultRows);
    QCOMPARE(f->Cell(kMaxResultRows - 1, 7), QString::number(kMaxResultRows - 1));
}

void TstSearch::failedReplyLeavesButtonBusyUntilTimeout_data()
{
    // false: the service answers with status 500; true: it resets the connection.
    QTest::addColumn<bool>("reset");
    QTest::newRow("status 500") << false;
    QTest::newRow("connection reset") << true;
}

void TstSearch::failedReplyLeavesButtonBusyUntilTimeout()
{
    QFETCH(bool, reset);
    // A first successful search leaves one row, so the test can see that the failure below keeps
    // it.
    f->service.Reply(200, "[" + Hit("keep.zip", "zip", "10", "7") + "]");
    f->Search("one");
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);

    if (reset)
        f->service.Server().Enqueue(ScriptedServer::Reply::Raw("", ScriptedServer::Reply::Reset));
    else
        f->service.Reply(500, "[]");
    f->Search("two");
    // Waits for the request to end rather than for idle, since after a failure the button stays
    // busy until tmr3 fires.
    QTRY_VERIFY_WITH_TIMEOUT(f->SearchDone(), 5000);
    QVERIFY(f->Busy());
    QVERIFY(f->ui.tmr3->isActive());
    QCOMPARE(f->ui.lv1_rows->rowCount(), 1);
    QCOMPARE(f->Cell(0, 0), QStringLiteral("keep.zip"));
    // The failure is silent: no message box appears, the receive stream is released, and the
    // previous row stays in place.
    QVERIFY(!f->ui.HttpCli1->RcvdStream());
    QVERIFY(TSkinMessageBox::takeShownMessages().isEmpty());

    // The timeout tick frees the button and keeps ticking.
    Tick(f->ui.tmr3);
    QVERIFY(f->Idle());
    QVERIFY(f->ui.tmr3->isActive());
}

void TstSearch::replyWithoutHitsLeavesWindowUsable_data()
{
    // Bodies that are not a JSON array of objects, including an array whose elements are all
    // non-objects.
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("object") << QByteArray("{\"file_name\":\"x\"}");
    QTest::newRow("plain text") << QByteArray("error");
    QTest::newRow("truncated array") << QByteArray("[{\"file_name\":\"x\"");
    QTest::newRow("empty body") << QByteArray();
    QTest::newRow("elements that are no objects") << QByteArray("[1,\"a\",null,[]]");
}

void TstSearch::replyWithoutHitsLeavesWindowUsable()
{
    QFETCH(QByteArray, reply);
    f->service.Reply(200, "[" + Hit("old.zip", "zip", "10", "7") + "]");
    f->Search("old");
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);

    f->service.Reply(200, reply);
    f->Search("odd");
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);
    // Unlike "[]", which gives the placeholder row, these replies leave the table with no rows at
    // all. The timeout is stopped and nothing is shown.
    QCOMPARE(f->ui.lv1_rows->rowCount(), 0);
    QVERIFY(!f->ui.tmr3->isActive());
    QVERIFY(TSkinMessageBox::takeShownMessages().isEmpty());

    // The next search works as usual.
    f->service.Reply(200, "[" + Hit("new.zip", "zip", "10", "8") + "]");
    f->Search("new");
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);
    QCOMPARE(f->Cell(0, 0), QStringLiteral("new.zip"));
}

void TstSearch::secondSearchWhileOneRunsIsRefused()
{
    // The third argument delays the reply by 400 ms, so the first request is still running after
    // the timeout tick below.
    f->service.Reply(200, "[" + Hit("first.zip", "zip", "10", "1") + "]", 400);
    f->Search("first");
    QVERIFY(f->Busy());
    // The timeout frees the button while the request still runs.
    Tick(f->ui.tmr3);
    QVERIFY(f->Idle());
    // Kept to show below that the refused click does not replace the running request's receive
    // stream.
    QIODevice* const running = f->ui.HttpCli1->RcvdStream();

    f->ui.ed_word->setText("second");
    QTest::mouseClick(f->ui.btn_search, Qt::LeftButton);
    QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    // The refusal comes from the busy HTTP component. It is shown with the application title as
    // caption and names HttpCli1.
    QCOMPARE(shown.at(0).caption, TApplication::Title());
    QCOMPARE(shown.at(0).text,
             QStringLiteral("上一个网络请求尚未完成，请稍后再试：HTTP component HttpCli1 is busy"));
    QCOMPARE(f->ui.HttpCli1->RcvdStream(), running);
    QVERIFY(f->ui.tmr3->isActive());

    // Enter while the button is busy is refused the same way.
    QTest::keyClick(f->ui.ed_word, Qt::Key_Return);
    QCOMPARE(TSkinMessageBox::takeShownMessages().size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(f->SearchDone(), 5000);
    QVERIFY(f->Idle());
    QCOMPARE(f->Cell(0, 0), QStringLiteral("first.zip"));
    // Only the first search reached the service, and its result fills the table once it ends.
    QCOMPARE(f->service.Requests().size(), 1);
    QVERIFY(f->service.Bodies().at(0).endsWith("word=first"));
}

void TstSearch::formatFileSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    // Units step by 1024, and values from one KB up are printed with two decimals. 1048575 / 1024
    // = 1023.999 rounds to 1024.00KB instead of moving to MB, and the largest qint64 / 1024³ =
    // 8589934591.99… rounds to 8589934592.00GB. Negative sizes stay in bytes.
    const struct
    {
        qint64 size;
        const char* text;
    } examples[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1.00KB"},
        {1536, "1.50KB"},
        {1048575, "1024.00KB"},
        {1048576, "1.00MB"},
        {1073741823, "1024.00MB"},
        {1073741824, "1.00GB"},
        {2147483647, "2.00GB"},
        {-5000, "-5000B"},
        {5368709120LL, "5.00GB"},
        {Q_INT64_C(9223372036854775807), "8589934592.00GB"},
    };
    for (const auto& e : examples)
        QTest::addRow("%lld", static_cast<long long>(e.size)) << e.size << "C" << e.text;
    // de_DE turns the decimal point into a comma. 1024,00KB shows that no group separator is added
    // to a four-digit value.
    QTest::newRow("comma locale") << qint64(1536) << "de_DE"
                                  << "1,50KB";
    QTest::newRow("comma locale, no grouping") << qint64(1048575) << "de_DE"
                                               << "1024,00KB";
}

void TstSearch::formatFileSize()
{
    QFETCH(qint64, size);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    // Sets the process-wide default locale, which the expected texts depend on; cleanup puts C
    // back.
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(TMainForm::FormatFileSize(size), text);
}

void TstSearch::openingAHit()
{
    f->main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->main));
    // The second hit's address has blanks around it, and every later check sees it trimmed.
    f->service.Reply(
        200, "[" + Hit("a.rar", "rar", "10", "11", "http://pan.example/a") + "," +
                 Hit(QStringLiteral("教程.pdf"), "pdf", "20", "22", "  http://pan.example/b ") +
                 "]");
    f->Search("x");
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);

    // Double click on the second row: the preview window.
    const QRect second = f->ui.lv1->visualRect(f->ui.lv1_rows->index(1, 0));
    // The single click selects the row first; the double click then opens it in the preview
    // window.
    QTest::mouseClick(f->ui.lv1->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(f->ui.lv1->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(f->main.sel_share_url, QByteArray("http://pan.example/b"));
    QCOMPARE(f->main.sel_file_id, QByteArray("22"));
    QCOMPARE(f->main.sel_value, QByteArray("8.5"));
    QCOMPARE(f->main.sel_views, QByteArray("120"));
    // The preview address is the service base URL followed by a fixed prefix and the file id 22.
    QCOMPARE(f->main.view_url, f->service.BaseUrl() + "vexa-22");
    QCOMPARE(f->wb.PageUrl(), f->main.view_url);
    QCOMPARE(f->wb.windowTitle(),
             QStringLiteral("教程.pdf- [http://pan.example/b] - Lumo网盘搜索结果预览"));
    QVERIFY(f->wb.isVisible());
    // Each time it opens, the preview window is placed 200 pixels right of and 100 pixels below
    // the main window.
    QCOMPARE(f->wb.pos(), f->main.pos() + QPoint(200, 100));
    // Previewing hands nothing to the shell.
    QVERIFY(m_opened.isEmpty());

    // Moved away and opened again through the context menu: back in place.
    f->wb.move(f->main.pos() + QPoint(5, 5));
    // N3 acts on the current row, here row 0, and fills the selection fields from it.
    f->ui.lv1->setCurrentIndex(f->ui.lv1_rows->index(0, 0));
    f->ui.N3->trigger();
    QCOMPARE(f->wb.pos(), f->main.pos() + QPoint(200, 100));
    QCOMPARE(f->wb.windowTitle(),
             QStringLiteral("a.rar- [http://pan.example/a] - Lumo网盘搜索结果预览"));
    QCOMPARE(f->main.sel_file_id, QByteArray("11"));

    // The browser gets the share page itself.
    f->ui.lv1->setCurrentIndex(f->ui.lv1_rows->index(1, 3));
    // N4 opens the current row whatever column is current. It also makes row 1 the selected hit
    // again and recomputes the preview address from its id.
    f->ui.N4->trigger();
    QCOMPARE(m_opened, QList<QUrl>{QUrl("http://pan.example/b")});
    QCOMPARE(f->main.sel_file_id, QByteArray("22"));
    QCOMPARE(f->main.view_url, f->service.BaseUrl() + "vexa-22");
}

void TstSearch::rowsThatCannotBeOpened()
{
    f->main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->main));
    f->service.Reply(200, "[]");
    f->Search("nothing");
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);
    // Rectangle of the placeholder row, used for the double click below.
    const QRect placeholder = f->ui.lv1->visualRect(f->ui.lv1_rows->index(0, 0));

    // The placeholder row, selected or not, and an empty part of the list.
    QTest::mouseDClick(f->ui.lv1->viewport(), Qt::LeftButton, {},
                       QPoint(10, f->ui.lv1->viewport()->height() - 5));
    // Selecting the placeholder row makes no difference: neither the double click nor N4 opens
    // anything.
    f->ui.lv1->setCurrentIndex(f->ui.lv1_rows->index(0, 0));
    QTest::mouseDClick(f->ui.lv1->viewport(), Qt::LeftButton, {}, placeholder.center());
    f->ui.N4->trigger();
    QVERIFY(!f->wb.isVisible());
    QVERIFY(m_opened.isEmpty());
    // No hit was ever chosen, so the selection fields stay empty.
    QVERIFY(f->main.view_url.isEmpty() && f->main.sel_file_id.isEmpty());

    // An address of blanks only becomes the hit last opened with an empty
    // share address, which the browser is not given.
    f->service.Reply(200, "[" + Hit("blank.zip", "zip", "1", "9", "   ") + "]");
    f->Search("blank");
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);
    f->ui.lv1->setCurrentIndex(f->ui.lv1_rows->index(0, 0));
    // N4 refuses the blank address with one message. The hit still becomes the selected one, with
    // id 9 and an empty share address.
    f->ui.N4->trigger();
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(TSkinMessageBox::takeShownMessages().size(), 1);
    QVERIFY(f->main.sel_share_url.isEmpty());
    QCOMPARE(f->main.sel_file_id, QByteArray("9"));
}

void TstSearch::shareAddressOpensOnlyAsWebAddress_data()
{
    // Accepted: http and https in any letter case, with a host free of blanks. Refused: other
    // schemes, no scheme, no host, a blank inside the host, and an address of blanks only.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    QTest::newRow("http") << "http://pan.example/s/1" << true;
    QTest::newRow("https, scheme in capitals") << "HTTPS://pan.example/s/1?pwd=ab" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("smb") << "smb://host/share/setup.exe" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("ftp") << "ftp://pan.example/a.zip" << false;
    QTest::newRow("bare path") << "/home/user/.bashrc" << false;
    QTest::newRow("no scheme") << "pan.example/s/1" << false;
    QTest::newRow("http without host") << "http:///etc/passwd" << false;
    QTest::newRow("blank inside the host") << "http://pan example/s/1" << false;
    QTest::newRow("blanks only") << "   " << false;
}

// The browser is given only web addresses, from the result list and from
// the preview window alike; everything else is refused with a message.
void TstSearch::shareAddressOpensOnlyAsWebAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, opens);
    f->service.Reply(200, "[" + Hit("a.zip", "zip", "1", "7", address) + "]");
    f->Search("a");
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);
    f->ui.lv1->setCurrentIndex(f->ui.lv1_rows->index(0, 0));

    // Both ways of opening are tried for the same hit: N4 from the result list and the preview
    // window's view button. An accepted address is therefore opened twice, and a refused one gives
    // two messages.
    f->ui.N4->trigger();
    f->wbUi.btn_view->click();
    const QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    if (opens) {
        QCOMPARE(m_opened, QList<QUrl>({QUrl(address), QUrl(address)}));
        QVERIFY(shown.isEmpty());
        return;
    }
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(shown.size(), 2);
    for (const TShownMessage& m : shown) {
        QCOMPARE(m.caption, QStringLiteral("提示信息"));
        QVERIFY2(m.text.startsWith(QStringLiteral("该文件的分享地址不是网页地址")),
                 qPrintable(m.text));
    }
}

void TstSearch::hotWordsRightToLeft()
{
    f->main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->main));
    // Five entries in reply order. The fourth has no word member and still gets a button, with an
    // empty caption.
    f->service.Reply(200,
                     Gb(QStringLiteral("[{\"word\":\"a\"},{\"word\":\"bb\"},{\"word\":\"ccc\"},"
                                       "{\"other\":1},{\"word\":\"网盘搜索\"}]")));
    // Queued for the refresh later in this test.
    f->service.Reply(200, "[]");
    f->ui.tmr2->start();
    // A tick on tmr2 sends the hot-word request and stops the timer, so it fires once per start.
    Tick(f->ui.tmr2);
    QVERIFY(!f->ui.tmr2->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(f->HotWords().size(), 5, 5000);
    QCOMPARE(f->service.Bodies().at(0), QByteArray("action=commend"));

    const QList<TSkinSpeedButton*> bar = f->HotWords();
    // Buttons are laid out from the right, so the last reply entry is leftmost at x 0. Width is 15
    // pixels per character: 60, 0, 45, 30 and 15 give x values of 0, 60, 60, 105 and 135.
    const QStringList captions{QStringLiteral("网盘搜索"), QString(), "ccc", "bb", "a"};
    const QList<int> widths{60, 0, 45, 30, 15};
    int left = 0;
    for (int i = 0; i < bar.size(); ++i) {
        QCOMPARE(bar.at(i)->Caption(), captions.at(i));
        QCOMPARE(bar.at(i)->width(), widths.at(i));
        QCOMPARE(bar.at(i)->x(), left);
        left += widths.at(i);
    }

    // A refresh empties the bar at once and "[]" leaves it empty; the
    // refresh button survives.
    QTest::mouseClick(f->ui.SkinSpeedButton1, Qt::LeftButton);
    QVERIFY(f->HotWords().isEmpty());
    // Waits for the refresh request to reach the service and to end before checking that the empty
    // reply left no buttons.
    QTRY_COMPARE_WITH_TIMEOUT(f->service.Requests().size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!f->ui.HttpCliCmd->SendStream(), 5000);
    QVERIFY(f->HotWords().isEmpty());
    QVERIFY(f->ui.SkinSpeedButton1->isVisible());
}

void TstSearch::hotWordClickSearches()
{
    f->main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->main));
    f->service.Reply(200, "[{\"word\":\"C++\"},{\"word\":\"a&b\"}]");
    // A tick on tmr1 fetches hot words without the timer having been started.
    Tick(f->ui.tmr1);
    QTRY_COMPARE_WITH_TIMEOUT(f->HotWords().size(), 2, 5000);
    // An "&" is shown as it is, not as a mnemonic underline.
    TSkinSpeedButton* ampersand = f->HotWords().at(0);
    QCOMPARE(ampersand->Caption(), QStringLiteral("a&b"));
    // Width 45 is three characters at 15 pixels each, so the ampersand counts as a character.
    QCOMPARE(ampersand->width(), 45);
    // mnemonic() finds no Alt shortcut in the button text.
    QVERIFY(QKeySequence::mnemonic(ampersand->text()).isEmpty());

    f->service.Reply(200, "[" + Hit("cpp.pdf", "pdf", "1", "5") + "]");
    f->ui.ed_word->setText("something else");
    // Index 1 is C++, because the first reply entry ends up rightmost.
    QTest::mouseClick(f->HotWords().at(1), Qt::LeftButton);
    // The hot word replaces whatever the box held and starts the search at once.
    QCOMPARE(f->ui.ed_word->text(), QStringLiteral("C++"));
    QVERIFY(f->Busy());
    QTRY_VERIFY_WITH_TIMEOUT(f->Idle(), 5000);
    // Index 1, because the hot-word request was the first one the service saw.
    QCOMPARE(FakeService::FormField(f->service.Bodies().value(1), "word"), QByteArray("C++"));
    QCOMPARE(f->Cell(0, 0), QStringLiteral("cpp.pdf"));
    // The search leaves the hot-word bar as it was.
    QCOMPARE(f->HotWords().size(), 2);
}

void TstSearch::refusedRefreshShowsErrorAndRetries()
{
    f->main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->main));
    // The first reply is delayed by 300 ms, so the refresh request is still running when tmr2
    // ticks.
    f->service.Reply(200, "[{\"word\":\"slow\"}]", 300);
    f->service.Reply(200, "[{\"word\":\"again\"}]");
    QTest::mouseClick(f->ui.SkinSpeedButton1, Qt::LeftButton);

    // The first tick comes while the reply is slow: refused, shown, and
    // the timer stays on to try again.
    f->ui.tmr2->setInterval(20);
    // A 20 ms interval makes tmr2 tick several times within the delay.
    f->ui.tmr2->start();
    QList<TShownMessage> shown;
    // Accumulates every message taken so far, since several ticks may each be refused and show one
    // before the slow reply ends. The loop at the end checks all of them.
    const auto collect = [&] {
        shown += TSkinMessageBox::takeShownMessages();
        return !shown.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(collect(), 5000);
    QVERIFY(f->ui.tmr2->isActive());

    // Once the slow reply is in, a later tick posts and the timer stops.
    QTRY_VERIFY_WITH_TIMEOUT(!f->ui.tmr2->isActive(), 5000);
    // The second request is the one the later tick posted.
    QTRY_COMPARE_WITH_TIMEOUT(f->service.Requests().size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!f->ui.HttpCliCmd->SendStream(), 5000);
    // The bar is rebuilt from the reply once the request has ended.
    const auto barShowsAgain = [&] {
        const QList<TSkinSpeedButton*> bar = f->HotWords();
        return bar.size() == 1 && bar.at(0)->Caption() == QStringLiteral("again");
    };
    QTRY_VERIFY_WITH_TIMEOUT(barShowsAgain(), 5000);
    // Picks up any message shown between the first check and the rebuilt bar.
    collect();
    for (const TShownMessage& m : shown) {
        QCOMPARE(m.caption, TApplication::Title());
        QCOMPARE(m.text,
                 QStringLiteral(
                     "上一个网络请求尚未完成，请稍后再试：HTTP component HttpCliCmd is busy"));
    }
}

int main(int argc, char** argv)
{
    // TestApplication is declared first, so it exists before any widget and is destroyed last.
    TestApplication app(argc, argv);
    TstSearch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_search.moc"
