/*
 * Qt Test suite that builds the application's five windows through TestWindows over a fresh
 * portable folder and checks their captions, size and placement, skin propagation, application
 * exit, links left after a window is destroyed, Chinese error texts, message-box ownership and
 * Qt's Chinese catalogue. init runs before every test, so each test gets a new folder and
 * message-box hooks that auto-answer Ok and record what was shown. Tests read those records with
 * takeShownMessages. The data-driven tests pass their cases through the Gone, Failing and Raiser
 * metatypes, declared next to the tests that use them.
 */
#include "net/http_cli.h"
#include "skin/guarded.h"
#include "skin/jpeg_decoder.h"
#include "skin/skin_file.h"
#include "skin/skin_data.h"
#include "skin/skin_message_box.h"
#include "tests/support/fake_skin_service.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/result_list_model.h"
#include "ui/uMain.h"
#include "ui/uReport.h"
#include "ui/uSkin.h"
#include "ui/uVersion.h"
#include "ui/uWB.h"
#include "util/settings_file.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The main window comes first; createdInOrderWithCaptions relies on mid(1) skipping exactly that
// one window.
QList<QWidget*> all(TestWindows& w)
{
    return {&w.main, &w.wb, &w.skin, &w.ver, &w.report};
}

// The window's own background, drawn without its controls.
QColor backgroundOf(QWidget* window)
{
    // The image is filled transparent first, so only what the background pass paints is sampled.
    QImage image(window->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Without DrawChildren in the flags, child controls are not rendered, so a button under the
    // centre cannot change the sampled colour; for 760 x 430 the pixel read is (380, 215).
    window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TstWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createdInOrderWithCaptions();
    void everyWindowTakesTheMainWindowsSkin();
    void closingMainWindowEndsApplication();
    void destroyedWindowLeavesNoLink_data();
    void destroyedWindowLeavesNoLink();
    void errorBoxSpeaksChinese_data();
    void errorBoxSpeaksChinese();
    void skinDescriptionErrorsSpeakChinese_data();
    void skinDescriptionErrorsSpeakChinese();
    void boxBelongsToTheWindowThatRaisedIt_data();
    void boxBelongsToTheWindowThatRaisedIt();
    void qtSpeaksChinese();

private:
    // Held by pointer so that init can replace it; the old directory is deleted, and removed from
    // disk, when the next test starts.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TstWindows::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // Hooks are cleared before the auto-answer is set, so no state from an earlier test carries
    // over and any box is recorded rather than blocking.
    TSkinMessageBox::resetTestHooks();
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
}

void TstWindows::createdInOrderWithCaptions()
{
    // The trailing slash matters because paths are joined by plain concatenation, giving
    // "<folder>/settings.cfg" below.
    TestWindows w(m_folder->path() + "/");
    QVERIFY(w.main.Paths().IsPortable());
    QCOMPARE(w.main.Paths().SettingsFile(), m_folder->path() + "/settings.cfg");
    QCOMPARE(w.main.windowTitle(), QStringLiteral("Lumo网盘文件搜索 v1.5"));
    QCOMPARE(w.wb.windowTitle(), QStringLiteral("Lumo搜索浏览器"));
    QCOMPARE(w.skin.windowTitle(), QStringLiteral("更换皮肤"));
    QCOMPARE(w.ver.windowTitle(), QStringLiteral("关于软件"));
    QCOMPARE(w.report.windowTitle(), QStringLiteral("举报投诉文件"));
    QCOMPARE(w.main.app_version, QStringLiteral("1.5"));
    QCOMPARE(w.main.app_build, QStringLiteral("20130924"));
    QVERIFY(w.main.base_url.startsWith("http://") && w.main.base_url.endsWith("/"));

    // The main window alone is shown, 760 x 430 and centred.
    w.main.show();
    for (QWidget* window : all(w).mid(1))
        QVERIFY2(!window->isVisible(), qPrintable(window->windowTitle()));
    QCOMPARE(w.main.size(), QSize(760, 430));
    // The available geometry excludes panels and docks, which is the area the window is expected
    // to be centred in.
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Centred up to the frame, whose size the window system decides.
    QVERIFY((w.main.frameGeometry().center() - centre).manhattanLength() <= 8);
    QCOMPARE(w.main.skin_name, QStringLiteral("Charm"));
    QVERIFY(w.main.MsgDlg);
}

void TstWindows::everyWindowTakesTheMainWindowsSkin()
{
    TestWindows w(m_folder->path() + "/");
    // Reference colour taken from the skin loaded at start-up, which the previous test shows is
    // Charm.
    const QColor charm = w.main.SkinData1->Current().Color("window");
    for (QWidget* window : all(w)) {
        window->show();
        QCOMPARE(backgroundOf(window), charm);
    }
    // Loading a skin after the windows are shown must restyle all five; @window in the style is
    // replaced by the colour defined in [colors].
    w.main.SkinData1->LoadFromText("[skin]\nname=Moss\n[colors]\nwindow=#335533\n[style]\n"
                                   "QMainWindow, QDialog, QWidget { background: @window; }\n");
    for (QWidget* window : all(w))
        QCOMPARE(backgroundOf(window), QColor("#335533"));
    // Going back to the built-in skin must restore the original background everywhere.
    w.main.SkinData1->LoadBuiltin();
    for (QWidget* window : all(w))
        QCOMPARE(backgroundOf(window), charm);
}

void TstWindows::closingMainWindowEndsApplication()
{
    TestWindows w(m_folder->path() + "/");
    w.main.show();
    bool timedOut = false;
    // A zero-delay timer runs only after exec starts, so the secondary windows are open when the
    // main window closes; the event loop must still end.
    QTimer::singleShot(0, [&] {
        w.wb.show();
        w.ver.show();
        w.main.close();
    });
    // Safety net: if closing the main window leaves the loop running, this quits it and sets
    // timedOut so the test fails instead of hanging.
    QTimer::singleShot(10000, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!timedOut);
}

enum class Gone
{
    Preview,
    SkinManager,
    About,
    Report
};
Q_DECLARE_METATYPE(Gone)

void TstWindows::destroyedWindowLeavesNoLink_data()
{
    QTest::addColumn<Gone>("gone");
    QTest::newRow("preview, then a hit is opened") << Gone::Preview;
    QTest::newRow("skin manager, then 更换皮肤") << Gone::SkinManager;
    QTest::newRow("about window, then 关于软件") << Gone::About;
    QTest::newRow("report dialog, then 举报投诉") << Gone::Report;
}

// A window destroyed before the main window must not be reached from the
// windows left: the action that would show it does nothing.
void TstWindows::destroyedWindowLeavesNoLink()
{
    QFETCH(Gone, gone);
    TestWindows w(m_folder->path() + "/");
    // A selected row gives the menu actions a target; FileId "7" is what the Preview case later
    // expects in sel_file_id.
    TResultRow hit;
    hit.Caption = "a.zip";
    hit.SubItems[TResultRow::ShareUrl] = "http://pan.example/s/1";
    hit.SubItems[TResultRow::FileId] = "7";
    w.mainUi.lv1_rows->ReplaceRows({hit});
    w.mainUi.lv1->setCurrentIndex(w.mainUi.lv1_rows->index(0, 0));

    switch (gone) {
    case Gone::Preview:
        w.Destroy(w.wb);
        // With the preview gone, N3 must still record the selected file id even though nothing is
        // shown.
        w.mainUi.N3->trigger();
        QCOMPARE(w.main.sel_file_id, QByteArray("7"));
        break;
    case Gone::SkinManager:
        w.Destroy(w.skin);
        w.mainUi.N1->trigger();
        break;
    case Gone::About:
        w.Destroy(w.ver);
        w.mainUi.N2->trigger();
        break;
    case Gone::Report:
        w.Destroy(w.report);
        // The report dialog is reached through the preview window's button, which must do nothing
        // once that dialog is destroyed.
        w.wbUi.btn_report->click();
        break;
    }
    // Nothing may have been reported through a message box either.
    QVERIFY(TSkinMessageBox::takeShownMessages().isEmpty());
    // Only the main window may remain visible among all top-level widgets.
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(window == &w.main || !window->isVisible(), qPrintable(window->objectName()));
}

using Failing = std::function<void(const QString& folder)>;
Q_DECLARE_METATYPE(Failing)

void TstWindows::errorBoxSpeaksChinese_data()
{
    QTest::addColumn<Failing>("failing");
    // The expected text is only the start of the message, since the technical detail after it
    // varies.
    QTest::addColumn<QString>("text"); // up to the detail; %1 is the folder

    const auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The "missing/" subfolder is never created, so writing settings.cfg inside it fails.
    QTest::newRow("settings file cannot be written")
        << Failing([](const QString& folder) { write_saved_skin_id(folder + "missing/", "Dark"); })
        << QStringLiteral("无法写入文件“%1missing/settings.cfg”：");
    QTest::newRow("settings file does not decode") << Failing([writeFile](const QString& folder) {
        // Content that cannot be decoded makes reading the saved skin id fail.
        writeFile(folder + "settings.cfg", "A0ZZ not an encoding at all, long enough Z");
        read_saved_skin_id(folder);
    }) << QStringLiteral("文件“%1settings.cfg”的内容无法识别：");
    QTest::newRow("skin file missing")
        << Failing([](const QString& folder) { ReadSkinFile(folder + "Dark.skn"); })
        << QStringLiteral("无法打开皮肤文件“%1Dark.skn”：");
    QTest::newRow("not a skin file") << Failing([writeFile](const QString& folder) {
        writeFile(folder + "Dark.skn", "not a skin");
        ReadSkinFile(folder + "Dark.skn");
    }) << QStringLiteral("“%1Dark.skn”不是有效的皮肤文件：");
    // Bytes that are not a JPEG make the decoder fail without any file.
    QTest::newRow("picture that does not decode")
        << Failing([](const QString&) { DecodeJpeg("GIF89a"); })
        << QStringLiteral("无法显示图片：");
    QTest::newRow("busy HTTP component") << Failing([](const QString&) {
        // Thrown directly so the busy error code's own Chinese text is checked without a real
        // request.
        throw EHttpException("HTTP component HttpCli1 is busy", THttpCli::httperrBusy);
    }) << QStringLiteral("上一个网络请求尚未完成，请稍后再试：");
}

// Errors of every layer reach the default error box as Chinese text with
// the technical detail after it, under the application title.
void TstWindows::errorBoxSpeaksChinese()
{
    QFETCH(Failing, failing);
    QFETCH(QString, text);
    const QString folder = m_folder->path() + "/";
    TestWindows w(folder);
    QPushButton button;
    // guarded wraps the handler; an exception escaping failing must end as exactly one recorded
    // box, which the checks below count.
    connect(&button, &QPushButton::clicked, &button, guarded([&] { failing(folder); }));
    button.click();
    const QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("Lumo网盘搜索"));
    // Rows without %1 involve no folder and are compared as they are.
    const QString expected = text.contains("%1") ? text.arg(folder) : text;
    QVERIFY2(shown[0].text.startsWith(expected), qPrintable(shown[0].text));
    // A message no longer than the expected prefix would mean the detail was dropped.
    QVERIFY2(shown[0].text.size() > expected.size(), "no detail after the text");
}

void TstWindows::skinDescriptionErrorsSpeakChinese_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QString>("text"); // the whole text of the box

    QString manyColours = "[skin]\nname=x\n[colors]\n";
    for (int i = 0; i <= 256; ++i)
        manyColours += QStringLiteral("c%1=#102030\n").arg(i);
    manyColours += "[style]\n";
    QTest::newRow("empty") << QString() << QStringLiteral("皮肤描述有误：缺少皮肤名称");
    // (1 << 20) + 1 is 1048577 characters, one past a length of 1048576.
    QTest::newRow("too long") << QString((1 << 20) + 1, QLatin1Char(';'))
                              << QStringLiteral("皮肤描述有误：内容过长");
    QTest::newRow("unknown section") << "[skin]\nname=x\n[fonts]\n[style]\n"
                                     << QStringLiteral("皮肤描述有误（第 3 行）：未知的段 [fonts]");
    QTest::newRow("line without value") << "[skin]\nname=x\nfont\n[style]\n"
                                        << QStringLiteral("皮肤描述有误（第 3 行）：应为 键=值");
    QTest::newRow("bad key") << "[skin]\nname=x\n9key=1\n[style]\n"
                             << QStringLiteral("皮肤描述有误（第 3 行）：无效的键“9key”");
    QTest::newRow("bad colour") << "[skin]\nname=x\n[colors]\nwindow=white\n[style]\n"
                                << QStringLiteral("皮肤描述有误（第 4 行）：无效的颜色“white”");
    QTest::newRow("too many colours")
        << manyColours << QStringLiteral("皮肤描述有误（第 260 行）：颜色过多");
    QTest::newRow("no style") << "[skin]\nname=x\n"
                              << QStringLiteral("皮肤描述有误：缺少 [style] 段");
    QTest::newRow("undefined colour")
        << "[skin]\nname=x\n[colors]\nwindow=#ffffff\n[style]\nQWidget { color: @ink; }\n"
        << QStringLiteral("皮肤描述有误：样式引用了未定义的颜色 @ink");
}

// A skin description that holds no skin reaches the box with the line and
// the item at fault.
void TstWindows::skinDescriptionErrorsSpeakChinese()
{
    QFETCH(QString, skin);
    QFETCH(QString, text);
    TestWindows w(m_folder->path() + "/");
    QPushButton button;
    connect(&button, &QPushButton::clicked, &button,
            guarded([&] { w.main.SkinData1->LoadFromText(skin); }));
    button.click();
    const QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    // Here the whole text is compared exactly, including the line number.
    QCOMPARE(shown[0].text, text);
}

enum class Raiser
{
    Main,
    Preview,
    Report,
    SkinManagerQuestion,
    SkinManagerError
};
Q_DECLARE_METATYPE(Raiser)

void TstWindows::boxBelongsToTheWindowThatRaisedIt_data()
{
    QTest::addColumn<Raiser>("raiser");
    QTest::addColumn<QString>("text"); // the start of the box's text
    QTest::newRow("main window: empty keyword") << Raiser::Main << "请输入搜索关键词";
    QTest::newRow("preview: 评分 without a score") << Raiser::Preview << "请选择分数进行点评";
    QTest::newRow("report dialog: empty report") << Raiser::Report << "请输入举报内容";
    QTest::newRow("skin manager: delete question")
        << Raiser::SkinManagerQuestion << "确认删除皮肤“Dark”？";
    QTest::newRow("skin manager: error box") << Raiser::SkinManagerError << "“";
}

// Each box is modal over the window whose action raised it, transient for
// it and centred on it; closing it makes that window active again, and the
// main window never comes forward for a box raised elsewhere. (The text
// window raises no box of its own.)
void TstWindows::boxBelongsToTheWindowThatRaisedIt()
{
    QFETCH(Raiser, raiser);
    QFETCH(QString, text);
    const QString folder = m_folder->path() + "/";
    // The skin manager looks under skins/, and res/loading.jpg is copied in from the path
    // LUMO_LOADING_JPG gives.
    QVERIFY(QDir(folder).mkpath("skins") && QDir(folder).mkpath("res"));
    QVERIFY(QFile::copy(LUMO_LOADING_JPG, folder + "res/loading.jpg"));
    // One skin in the catalogue, whose preview is not found.
    FakeSkinService service;
    QVERIFY(service.Listen());
    service.listReply = "Dark";
    TestWindows w(folder, service.BaseUrl());
    // Stopped before the windows are used.
    w.StopHotWordTimers();
    w.main.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.main));

    QWidget* window = nullptr;
    std::function<void()> act;
    switch (raiser) {
    case Raiser::Main:
        window = &w.main;
        act = [&] { w.mainUi.btn_search->click(); };
        break;
    case Raiser::Preview:
        window = &w.wb;
        act = [&] { w.wbUi.btn_review->click(); };
        break;
    case Raiser::Report:
        window = &w.report;
        act = [&] { w.reportUi.btn_report->click(); };
        break;
    case Raiser::SkinManagerQuestion:
    case Raiser::SkinManagerError: {
        window = &w.skin;
        // Both skin-manager cases write the same file holding text that is not a skin: Delete asks
        // the question, and Apply fails on the unreadable file.
        const bool broken = raiser == Raiser::SkinManagerError;
        QFile skin(folder + "skins/Dark.skn");
        QVERIFY(skin.open(QIODevice::WriteOnly));
        skin.write("not a skin");
        skin.close();
        act = [&w, broken] { (broken ? w.skinUi.SKBtnApply : w.skinUi.SKBtnDel)->click(); };
        break;
    }
    }
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    if (window == &w.skin) {
        // The list fills only after the service replies, so this waits up to 5 seconds for its one
        // entry.
        QTRY_COMPARE_WITH_TIMEOUT(w.skinUi.SLBox->count(), 1, 5000);
        w.skinUi.SLBox->setCurrentRow(0);
        QVERIFY(w.skinUi.SKBtnDel->isEnabled());
    }
    QList<QWindow*> activated;
    // Watched for as long as this test runs, and no longer.
    QObject watching;
    // The context object ends the connection when it goes out of scope, so later tests record
    // nothing here.
    connect(qApp, &QGuiApplication::focusWindowChanged, &watching,
            [&activated](QWindow* focus) { activated << focus; });

    // The box is answered from inside its own loop.
    TSkinMessageBox::resetTestHooks();
    QPointer<QWidget> parent;
    QWindow* transientFor = nullptr;
    QPoint offCentre;
    QString shownText;
    bool answered = false;
    QTimer answer;
    answer.setInterval(20);
    // Polls every 20 ms from inside the box's own event loop and records the box's parent,
    // transient parent, offset from the window's centre and text only once, then dismisses it with
    // its escape button.
    connect(&answer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->windowHandle() || answered)
            return;
        answered = true;
        parent = box->parentWidget();
        transientFor = box->windowHandle()->transientParent();
        offCentre = box->frameGeometry().center() - window->frameGeometry().center();
        shownText = box->text();
        box->escapeButton()->click();
    });
    answer.start();
    QTimer giveUp;
    giveUp.setSingleShot(true);
    // If no box is ever answered, this closes whatever modal is open after 10 seconds so act()
    // returns and the answered check fails.
    connect(&giveUp, &QTimer::timeout, this, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    giveUp.start(10000);
    // Blocks inside the box's event loop until one of the timers closes it.
    act();
    answer.stop();
    giveUp.stop();

    QVERIFY(answered);
    QVERIFY2(shownText.startsWith(text), qPrintable(shownText));
    QCOMPARE(parent.data(), window);
    QCOMPARE(transientFor, window->windowHandle());
    // Allows 40 pixels of frame difference between the box's centre and its window's centre.
    QVERIFY2(offCentre.manhattanLength() <= 40,
             qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
    // Focus must return to the raising window, and for the other windows the main window must
    // never have been activated along the way.
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), window->windowHandle(), 5000);
    if (window != &w.main)
        QVERIFY(!activated.contains(w.main.windowHandle()));
}

// Qt's own texts come from its Chinese catalogue whatever the locale (the
// tests run with LANG=C.UTF-8): standard buttons and the text-box menu.
void TstWindows::qtSpeaksChinese()
{
    // Built with no application window so the standard button text is checked first.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    TestWindows w(m_folder->path() + "/");
    // createStandardContextMenu hands ownership to the caller, so the menu is deleted when menu
    // goes out of scope.
    std::unique_ptr<QMenu> menu(w.mainUi.ed_word->createStandardContextMenu());
    QStringList items;
    for (const QAction* action : menu->actions())
        items << action->text();
    QVERIFY2(items.join(' ').contains(QStringLiteral("粘贴")), qPrintable(items.join(' ')));
    // The web view's page menu comes from the web engine's catalogue.
    for (const char* item : {"Back", "Copy", "Paste"}) {
        // A text differing from its source string shows that the web engine's Chinese catalogue
        // was installed for that context.
        const QString text = QCoreApplication::translate("RenderViewContextMenuQt", item);
        QVERIFY2(text != QLatin1String(item), item);
    }
}

int main(int argc, char** argv)
{
    // The application object must exist before any widget the test creates.
    TestApplication app(argc, argv);
    TstWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windows.moc"
