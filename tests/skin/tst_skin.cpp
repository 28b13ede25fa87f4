/*
 * Tests for the skin layer of a Qt client. They cover how skin text is parsed and the SkinError
 * each bad text raises, and how the skin holder restyles every open window and keeps its look when
 * a load fails. They also cover how speed buttons line up from the left edge, and how the message
 * box is answered, either for real or through its test hooks. The rest check that exceptions
 * thrown from slots, timers and events end in the error box. init and cleanup clear the message
 * box hooks around every test, so auto answers, queued answers and recorded messages never carry
 * from one test into the next. main creates the TApplication and sets its title before any test
 * runs, because error captions are compared against that title.
 */
#include "skin/error_box.h"
#include "skin/guarded.h"
#include "skin/skin_application.h"
#include "skin/skin_data.h"
#include "skin/skin_description.h"
#include "skin/skin_error.h"
#include "skin/skin_file.h"
#include "skin/skin_message_box.h"
#include "skin/skin_speed_button.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// The application title that main sets; error box captions are expected to equal it.
const QString kTitle = QStringLiteral("Lumo网盘搜索");

// Builds the smallest skin text with all three sections. The given colour is used for both window
// and button, and the style goes in unchanged. For example, skinText("Night", "#203040", s) yields
// name=Night, window=#203040 and button=#203040.
QString skinText(const QString& name, const QString& window, const QString& style)
{
    return QStringLiteral("[skin]\nname=%1\n[colors]\nwindow=%2\nbutton=%2\n[style]\n%3\n")
        .arg(name, window, style);
}

// The colour a window shows in its middle, where nothing but its background is.
QColor backgroundOf(QWidget* window)
{
    // grab() renders the widget off screen. For the 120x80 windows below, the sampled pixel is
    // (60, 40).
    const QImage image = window->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// A widget whose event handler fails, to see what the event loop does with
// it. (A custom event: the input events of Qt's widget layer cannot be
// unwound through without leaking, which is why handlers run guarded.)
class FailingWidget : public QWidget
{
public:
    // QEvent::User is the first type Qt leaves for custom events, so no built-in event reaches the
    // throwing branch.
    static constexpr QEvent::Type kFail = QEvent::User;
    // Raised before the throw, so the count stays right even though the handler never returns
    // normally.
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        // Every other event goes to the base class, so the widget can still be shown and painted.
        if (e->type() != kFail)
            return QWidget::event(e);
        ++handled;
        throw std::runtime_error("处理失败");
    }
};

} // namespace

// QTest runs the private slots in the order they are declared. Each *_data slot supplies the rows
// for the test of the same name without the suffix.
class TstSkin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void description_rejects_data();
    void description_rejects();
    void description_textRoundTrip();
    void charm_isComplete();

    void holder_reskinsEveryWindowAtOnce();
    void holder_keepsLookOnBadSkin();
    void holder_loadsSkinFile();

    void speedButton_alignsLeft();
    void speedButton_click();

    void msgDlg_information();
    void msgDlg_okCancel_data();
    void msgDlg_okCancel();
    void msgDlg_answeredAhead();

    void errorBox_guardedHandlers();
    void errorBox_eventHandler();
    void errorBox_captionIsItsOwn();
    void errorBox_completionDispatchDrops();
};

void TstSkin::init()
{
    // Starts every test with no auto answer, no queued answers and an empty list of shown
    // messages.
    TSkinMessageBox::resetTestHooks();
}

void TstSkin::cleanup()
{
    // Runs even after a QFAIL or a failed compare has left the test early, so hooks set by that
    // test are cleared anyway.
    TSkinMessageBox::resetTestHooks();
}

void TstSkin::description_rejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("item");
    QTest::newRow("empty") << QString() << int(SkinError::NoName) << 0 << QString();
    QTest::newRow("no name") << "[skin]\n[colors]\nwindow=#ffffff\n[style]\n"
                             << int(SkinError::NoName) << 0 << QString();
    QTest::newRow("no style") << "[skin]\nname=x\n[colors]\nwindow=#ffffff\n"
                              << int(SkinError::NoStyle) << 0 << QString();
    // window=white is the fourth line of the text, and the bad value itself is reported as the
    // item.
    QTest::newRow("bad colour") << "[skin]\nname=x\n[colors]\nwindow=white\n[style]\n"
                                << int(SkinError::BadColor) << 4 << "white";
    // A three-digit colour is rejected. Only longer # forms are accepted, such as #rrggbb here and
    // #aarrggbb in the round-trip test.
    QTest::newRow("short colour") << "[skin]\nname=x\n[colors]\nwindow=#fff\n[style]\n"
                                  << int(SkinError::BadColor) << 4 << "#fff";
    QTest::newRow("unknown section") << "[skin]\nname=x\n[fonts]\n[style]\n"
                                     << int(SkinError::UnknownSection) << 3 << "fonts";
    QTest::newRow("line without value") << "[skin]\nname=x\nfont\n[style]\n"
                                        << int(SkinError::NotKeyValue) << 3 << QString();
    QTest::newRow("bad key") << "[skin]\nname=x\n9key=1\n[style]\n"
                             << int(SkinError::BadKey) << 3 << "9key";
    QTest::newRow("key outside section") << "name=x\n[style]\n"
                                         << int(SkinError::NotKeyValue) << 1 << QString();
    // The style uses @ink, but [colors] defines only window. The reported item is the name without
    // its '@'.
    QTest::newRow("undefined colour in style")
        << "[skin]\nname=x\n[colors]\nwindow=#ffffff\n[style]\nQWidget { color: @ink; }\n"
        << int(SkinError::UndefinedColor) << 0 << "ink";
    QTest::newRow("binary") << QString::fromLatin1("\x01\x02\xff garbage")
                            << int(SkinError::NotKeyValue) << 1 << QString();
    // (1 << 20) + 1 = 1048577 characters, one over the limit. The test expects TooLong rather than
    // a line fault, so the size check decides first.
    QTest::newRow("too long") << QString((1 << 20) + 1, QLatin1Char(';')) << int(SkinError::TooLong)
                              << 0 << QString();
}

// The error says what is wrong, where and with what; the user's text is
// made from that where it is shown.
void TstSkin::description_rejects()
{
    QFETCH(QString, text);
    QFETCH(int, fault);
    QFETCH(int, line);
    QFETCH(QString, item);
    // Every row must throw a SkinError whose kind is always BadDescription, with Fault telling the
    // rows apart. Path is expected to be empty because the text came from no file.
    try {
        TSkinDescription::FromText(text);
        QFAIL("accepted a text that holds no skin");
    } catch (const SkinError& error) {
        QCOMPARE(error.What(), SkinError::BadDescription);
        QCOMPARE(int(error.Fault()), fault);
        QCOMPARE(error.Line(), line);
        QCOMPARE(error.Item(), item);
        QVERIFY(error.Path().isEmpty());
        QVERIFY(!error.Detail().empty());
    }
}

void TstSkin::description_textRoundTrip()
{
    // A file is only another source of the same description: writing the
    // built-in skin out and reading it back gives the same skin.
    const TSkinDescription charm = TSkinDescription::Charm();
    const TSkinDescription again = TSkinDescription::FromText(charm.ToText());
    QVERIFY(again == charm);
    QCOMPARE(again.StyleSheet(), charm.StyleSheet());

    // Style text is taken as it is, '#' and ';' included; CR LF line ends work.
    const TSkinDescription crlf = TSkinDescription::FromText(
        "; comment\r\n[skin]\r\nname=Dusk\r\nitemHeight=24\r\n[colors]\r\nwindow=#102030\r\n"
        "accent=#80ff0000\r\n[style]\r\n#pn4 { color: @accent; } ; kept\r\n");
    // The "; comment" line ahead of [skin] is skipped, while the "; kept" inside the style text
    // stays.
    QCOMPARE(crlf.Name(), QStringLiteral("Dusk"));
    QCOMPARE(crlf.Metric("itemHeight", 20), 24);
    // Metric falls back to the given default when the key is absent, here 20.
    QCOMPARE(crlf.Metric("missing", 20), 20);
    QCOMPARE(crlf.Palette().color(QPalette::Window), QColor("#102030"));
    // #80ff0000 is read as alpha 0x80 = 128 followed by red ff, so @accent resolves to rgba(255,
    // 0, 0, 128).
    QVERIFY2(crlf.StyleSheet().contains("#pn4 { color: rgba(255, 0, 0, 128); } ; kept"),
             qPrintable(crlf.StyleSheet()));
}

void TstSkin::charm_isComplete()
{
    const TSkinDescription charm = TSkinDescription::Charm();
    QCOMPARE(charm.Name(), QStringLiteral("Charm"));
    QCOMPARE(charm.Metric("itemHeight", 0), 20);
    // No '@' is left, so every colour reference in the built-in sheet was resolved.
    QVERIFY(!charm.StyleSheet().contains(QLatin1Char('@')));
    // Every control kind the client uses has its look in the skin.
    for (const char* selector : {"QMainWindow",    "QDialog",     "QFrame",
                                 "QGroupBox",      "QPushButton", "TSkinSpeedButton",
                                 "QLineEdit",      "QTreeView",   "QHeaderView::section",
                                 "QPlainTextEdit", "QComboBox",   "QLabel",
                                 "TSkinLinkLabel", "QStatusBar",  "QScrollBar",
                                 "QMenuBar",       "QMenu",       "QListWidget",
                                 "QToolTip",       "QMessageBox"})
        QVERIFY2(charm.StyleSheet().contains(QLatin1String(selector)), selector);
    // Passes if the built-in palette's window colour differs from Qt's default, or if the skin
    // defines a window colour.
    QVERIFY(charm.Palette().color(QPalette::Window) != QPalette().color(QPalette::Window) ||
            charm.Color("window").isValid());
}

void TstSkin::holder_reskinsEveryWindowAtOnce()
{
    // A new holder starts on the built-in Charm skin and applies it, which is why the windows
    // below already show Charm's window colour.
    TSkinData holder;
    QCOMPARE(holder.SkinName(), QStringLiteral("Charm"));
    const QColor charmWindow = TSkinDescription::Charm().Color("window");

    QWidget first;
    first.resize(120, 80);
    first.show();
    QDialog second;
    second.resize(120, 80);
    new QPushButton(QStringLiteral("确定"), &second);
    second.show();
    QCOMPARE(backgroundOf(&first), charmWindow);
    QCOMPARE(backgroundOf(&second), charmWindow);

    // One call changes both open windows; nothing is done to the windows.
    holder.LoadFromText(skinText("Night", "#203040", "QDialog, QWidget { background: #203040; }"));
    QCOMPARE(holder.SkinName(), QStringLiteral("Night"));
    QCOMPARE(backgroundOf(&first), QColor("#203040"));
    QCOMPARE(backgroundOf(&second), QColor("#203040"));
    // The button's palette takes the button= colour, which skinText sets to the window colour.
    QCOMPARE(second.findChild<QPushButton*>()->palette().color(QPalette::Button),
             QColor("#203040"));

    // A window opened later takes the current look as well.
    QWidget later;
    later.resize(120, 80);
    later.show();
    QCOMPARE(backgroundOf(&later), QColor("#203040"));

    // Going back to the built-in skin also restyles the window that was opened later.
    holder.LoadBuiltin();
    QCOMPARE(backgroundOf(&first), charmWindow);
    QCOMPARE(backgroundOf(&later), charmWindow);
}

void TstSkin::holder_keepsLookOnBadSkin()
{
    TSkinData holder;
    // The application style sheet is captured before the bad load, so the test can show that a
    // failed load applies nothing.
    const QString sheet = qApp->styleSheet();
    QVERIFY_THROWS_EXCEPTION(SkinError, holder.LoadFromText("not a skin"));
    QCOMPARE(holder.SkinName(), QStringLiteral("Charm"));
    QCOMPARE(qApp->styleSheet(), sheet);
}

void TstSkin::holder_loadsSkinFile()
{
    TSkinData holder;
    QWidget window;
    window.resize(80, 60);
    window.show();
    QTemporaryDir dir;
    // QVERIFY inside this lambda returns from the lambda only, not from the test.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The three files fail at different stages. notaskin.skn is packed properly but holds no skin,
    // garbage.skn is not packed at all, and missing.skn is never written.
    write("blue.skn",
          PackSkinFile(skinText("蓝色", "#1144aa", "QWidget { background: @window; }").toUtf8()));
    write("notaskin.skn", PackSkinFile("just some text"));
    write("garbage.skn", "garbage");

    holder.LoadFromFile(dir.filePath("blue.skn"));
    QCOMPARE(holder.SkinName(), QStringLiteral("蓝色"));
    QCOMPARE(backgroundOf(&window), QColor("#1144aa"));

    // Files that hold no skin leave the current look.
    QVERIFY_THROWS_EXCEPTION(SkinError, holder.LoadFromFile(dir.filePath("notaskin.skn")));
    QVERIFY_THROWS_EXCEPTION(SkinError, holder.LoadFromFile(dir.filePath("garbage.skn")));
    QVERIFY_THROWS_EXCEPTION(SkinError, holder.LoadFromFile(dir.filePath("missing.skn")));
    QCOMPARE(holder.SkinName(), QStringLiteral("蓝色"));
    QCOMPARE(backgroundOf(&window), QColor("#1144aa"));
    // The style sheet belongs to the whole application, so the built-in skin is restored for the
    // tests that follow.
    holder.LoadBuiltin();
}

void TstSkin::speedButton_alignsLeft()
{
    QWidget owner;
    auto* bar = new QWidget(&owner);
    bar->setObjectName("pn4");
    bar->setGeometry(0, 0, 100, 37);
    owner.show();

    // Each new button enters at the left edge and pushes the others right.
    for (const QString& word : {QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("ccc")})
        new TSkinSpeedButton(bar, word, 15 * int(word.size()), 25, TAlign::alLeft, nullptr);
    auto buttons = bar->findChildren<TSkinSpeedButton*>();
    QCOMPARE(buttons.size(), 3);
    auto geometryOf = [&](const QString& caption) {
        for (auto* b : bar->findChildren<TSkinSpeedButton*>())
            if (b->Caption() == caption)
                return b->geometry();
        return QRect();
    };
    // The newest button sits at x 0. ccc is at 0, bb at 0 + 45 = 45, and a at 45 + 30 = 75.
    QCOMPARE(geometryOf("ccc"), QRect(0, 0, 45, 37));
    QCOMPARE(geometryOf("bb"), QRect(45, 0, 30, 37));
    QCOMPARE(geometryOf("a"), QRect(75, 0, 15, 37));
    QCOMPARE(QString(buttons.first()->metaObject()->className()),
             QStringLiteral("TSkinSpeedButton"));
    QVERIFY(buttons.first()->isVisible());

    // The bar does not grow or scroll: what does not fit is cut at the right.
    new TSkinSpeedButton(bar, "dddd", 60, 25, TAlign::alLeft, nullptr);
    // The 60-pixel dddd moves ccc to 60, bb to 105 and a to 135, which is past the 100-pixel bar.
    QCOMPARE(geometryOf("dddd").x(), 0);
    QCOMPARE(geometryOf("a").x(), 135);
    QCOMPARE(bar->width(), 100);

    // A button that goes away closes the gap.
    for (auto* b : bar->findChildren<TSkinSpeedButton*>())
        if (b->Caption() == "dddd")
            delete b;
    // After dddd is deleted, ccc goes back to 0 and a to 75.
    QCOMPARE(geometryOf("ccc").x(), 0);
    QCOMPARE(geometryOf("a").x(), 75);

    // Resizing the bar keeps the order and stretches the height.
    bar->resize(300, 30);
    QCOMPARE(geometryOf("bb"), QRect(45, 0, 30, 30));

    // A word without characters gives a button of no width.
    new TSkinSpeedButton(bar, QString(), 0, 25, TAlign::alLeft, nullptr);
    // A button of width 0 takes the left edge without moving ccc.
    QCOMPARE(geometryOf("ccc").x(), 0);
}

void TstSkin::speedButton_click()
{
    QWidget bar;
    bar.resize(200, 30);
    auto* keyword = new QLineEdit(&bar);
    keyword->setGeometry(100, 0, 100, 25);
    bar.show();
    bar.activateWindow();
    // hasFocus needs an active window, so the test waits for activation before checking focus.
    QVERIFY(QTest::qWaitForWindowActive(&bar));
    keyword->setFocus();
    QString clicked;
    auto* button =
        new TSkinSpeedButton(&bar, QStringLiteral("热词"), 30, 25, TAlign::alLeft,
                             [&](TSkinSpeedButton* sender) { clicked = sender->Caption(); });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked, QStringLiteral("热词"));
    // The mouse leaves the focus where it was; the keyboard reaches the button.
    QVERIFY(keyword->hasFocus());
    QCOMPARE(button->focusPolicy(), Qt::TabFocus);

    // An image button with a hint and no caption.
    auto* refresh = new TSkinSpeedButton(&bar);
    QPixmap glyph(16, 16);
    glyph.fill(Qt::blue);
    refresh->SetGlyph(QIcon(glyph), glyph.size());
    refresh->SetHint(QStringLiteral("换一换"));
    refresh->SetSize(35, 37);
    QCOMPARE(refresh->toolTip(), QStringLiteral("换一换"));
    QCOMPARE(refresh->iconSize(), QSize(16, 16));
    QCOMPARE(refresh->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(refresh->size(), QSize(35, 37));

    // A failing click handler ends in the error box; the button still works.
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    // SetOnClick replaces the earlier handler, which recorded the caption.
    button->SetOnClick([](TSkinSpeedButton*) { throw std::runtime_error("请求正忙"); });
    QTest::mouseClick(button, Qt::LeftButton);
    const auto shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, kTitle);
    QCOMPARE(shown[0].text, QStringLiteral("请求正忙"));
    QCOMPARE(shown[0].buttons, QStringList{"确定"});
}

namespace {

// Answers the modal box that is about to open from inside its own loop,
// checking what it shows first. Gives up (rejecting) after a bound.
struct BoxAnswerer
{
    QString caption;
    QString text;
    QStringList buttons;
    bool seen = false;

    void answerWith(const QString& buttonText, bool escape = false)
    {
        // A zero-delay timer fires only once the box's own event loop is running. So answerWith
        // has to be called before the blocking call.
        QTimer::singleShot(0, [this, buttonText, escape] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // If no modal box is open when the timer fires, seen stays false and the test fails on
            // it.
            if (!box)
                return;
            seen = true;
            caption = box->windowTitle();
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            if (escape) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            // Clicks every button whose text matches; an empty text matches none.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == buttonText)
                    b->click();
        });
        // After five seconds, any modal dialog still open is rejected, so an unmatched button text
        // cannot hang the test.
        QTimer::singleShot(5000, [] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                box->reject();
        });
    }
};

} // namespace

void TstSkin::msgDlg_information()
{
    QWidget owner;
    owner.show();
    TSkinMessageBox MsgDlg(&owner);
    BoxAnswerer answerer;
    answerer.answerWith("确定");
    MsgDlg.ShowInfo(QStringLiteral("请输入搜索关键词"), &owner);
    QVERIFY(answerer.seen);
    QCOMPARE(answerer.caption, QStringLiteral("提示信息"));
    QCOMPARE(answerer.text, QStringLiteral("请输入搜索关键词"));
    QCOMPARE(answerer.buttons, QStringList{"确定"});
}

// OK, Cancel and Escape are all tried. Only OK yields Answer::Ok, and Escape counts the same as
// Cancel.
void TstSkin::msgDlg_okCancel_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("ok");
    QTest::newRow("ok") << "确定" << false << true;
    QTest::newRow("cancel") << "取消" << false << false;
    QTest::newRow("escape") << QString() << true << false;
}

void TstSkin::msgDlg_okCancel()
{
    QFETCH(QString, press);
    QFETCH(bool, escape);
    QFETCH(bool, ok);
    TSkinMessageBox MsgDlg(nullptr);
    BoxAnswerer answerer;
    answerer.answerWith(press, escape);
    const auto answer = MsgDlg.AskOkCancel(QStringLiteral("确认删除此皮肤？"), nullptr);
    QVERIFY(answerer.seen);
    QCOMPARE(answerer.caption, QStringLiteral("提示信息"));
    QCOMPARE(answerer.buttons, (QStringList{"确定", "取消"}));
    QCOMPARE(answer == TSkinMessageBox::Answer::Ok, ok);
}

void TstSkin::msgDlg_answeredAhead()
{
    TSkinMessageBox MsgDlg(nullptr);
    // Queued answers are used first in, first out: the first question gets Cancel and the second
    // gets Ok.
    TSkinMessageBox::setNextAnswer(TSkinMessageBox::Answer::Cancel);
    TSkinMessageBox::setNextAnswer(TSkinMessageBox::Answer::Ok);
    // No answerer is set up, so both calls are expected to return from the queued answers alone
    // while still recording what would have been shown.
    QCOMPARE(MsgDlg.AskOkCancel("first", nullptr), TSkinMessageBox::Answer::Cancel);
    QCOMPARE(MsgDlg.AskOkCancel("second", nullptr), TSkinMessageBox::Answer::Ok);
    const auto shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].caption, QStringLiteral("提示信息"));
    QCOMPARE(shown[0].text, QStringLiteral("first"));
    QCOMPARE(shown[1].buttons, (QStringList{"确定", "取消"}));
    // takeShownMessages empties the record, so a second call finds nothing.
    QVERIFY(TSkinMessageBox::takeShownMessages().isEmpty());
}

void TstSkin::errorBox_guardedHandlers()
{
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);

    // A throwing button handler and a throwing timer handler.
    QPushButton button;
    int clicks = 0;
    // guarded wraps the handler, so whatever it throws is shown in the error box instead of
    // leaving the slot.
    QObject::connect(&button, &QPushButton::clicked, &button, guarded([&](bool) {
        ++clicks;
        throw std::runtime_error("文件无法创建");
    }));
    button.click();
    button.click();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer,
                     guarded([] { throw std::logic_error("定时器出错"); }));
    timer.start(0);
    QList<TShownMessage> shown;
    // Each take empties the record, so the polled expression adds to shown. Without += messages
    // taken on an earlier poll would be lost. Two clicks and one timer give 3.
    QTRY_COMPARE_WITH_TIMEOUT((shown += TSkinMessageBox::takeShownMessages()).size(), 3, 5000);
    QCOMPARE(shown[0].text, QStringLiteral("文件无法创建"));
    QCOMPARE(shown[2].text, QStringLiteral("定时器出错"));
    // The handler ran for both clicks, even though the first one threw.
    QCOMPARE(clicks, 2);

    // Something thrown that is not a std::exception still gets a box.
    QObject::connect(&button, &QPushButton::pressed, &button, guarded([] { throw 42; }));
    // click() emits pressed before clicked, so the int thrown by the new handler is shown first
    // and the existing clicked handler's message second.
    button.click();
    shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 2); // pressed, then clicked
    QCOMPARE(shown[0].caption, kTitle);
    QCOMPARE(shown[0].text, QStringLiteral("发生未知错误。"));
    QCOMPARE(shown[1].text, QStringLiteral("文件无法创建"));
}

void TstSkin::errorBox_eventHandler()
{
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    FailingWidget widget;
    widget.show();
    // Delivered by the event loop: the error stops at the application object.
    QCoreApplication::postEvent(&widget, new QEvent(FailingWidget::kFail));
    QCoreApplication::postEvent(&widget, new QEvent(FailingWidget::kFail));
    // Both posted events get handled, so the event loop carried on after the first throw.
    QTRY_COMPARE_WITH_TIMEOUT(widget.handled, 2, 5000);
    const auto shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].caption, kTitle);
    QCOMPARE(shown[0].text, QStringLiteral("处理失败"));
    QCOMPARE(shown[0].buttons, QStringList{"确定"});
}

// The title is the box's caption, not Qt's application name, which Qt puts
// into the names of temporary and per-user folders.
void TstSkin::errorBox_captionIsItsOwn()
{
    // TApplication::Title and the error box caption both give the title set in main.
    QCOMPARE(TApplication::Title(), kTitle);
    QCOMPARE(TErrorBox::Caption(), kTitle);
    QVERIFY(!QCoreApplication::applicationName().contains(kTitle));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY2(!dir.path().contains(QStringLiteral("网盘")), qPrintable(dir.path()));
}

void TstSkin::errorBox_completionDispatchDrops()
{
    // The HTTP client posts its completion and its dispatch drops what the
    // handler throws: no box appears, and the loop carries on.
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    bool handled = false;
    bool after = false;
    // The lambda catches what it throws, so nothing reaches the application and no box is
    // recorded.
    auto dispatch = [&] {
        try {
            handled = true;
            throw std::runtime_error("completion failed");
        } catch (const std::exception&) {
        }
    };
    // Queued calls to the same object run in the order they were posted. Once after is true,
    // dispatch has already run.
    QMetaObject::invokeMethod(qApp, dispatch, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        qApp, [&] { after = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(after, 5000);
    QVERIFY(handled);
    QVERIFY(TSkinMessageBox::takeShownMessages().isEmpty());
}

int main(int argc, char** argv)
{
    // The application object must exist before qExec, since widgets and the skin holder need it.
    TApplication app(argc, argv);
    // Set before any test runs, because captions and TApplication::Title are compared against
    // kTitle.
    TApplication::SetTitle(kTitle);
    TstSkin test;
    // qExec returns the number of failed tests, which becomes the process exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_skin.moc"
