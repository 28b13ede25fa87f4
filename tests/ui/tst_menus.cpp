/*
 * Qt Test suite that builds the client's windows over a fresh temporary folder and checks the main
 * window's menus, the feedback link, the about and history text window, the skin manager,
 * quitting, and how a saved skin is restored at start-up. init makes the folder and its skins/
 * subfolder and clears the message-box hooks. Each test writes the files it needs there before
 * calling create(), because the windows are built over what the folder already holds. cleanup
 * drops the windows before clearing the shell-open and message-box hooks, so no hook reaches the
 * next test. Modal windows are driven through whileModal.
 */
#include "platform/shell_open.h"
#include "skin/skin_data.h"
#include "skin/skin_file.h"
#include "skin/skin_link_label.h"
#include "skin/skin_message_box.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/uMain.h"
#include "ui/uSkin.h"
#include "ui/uVersion.h"
#include "util/gbk.h"
#include "util/settings_file.h"
#include "util/uFunctions.h"
#include "tests/support/bounded_fifo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QVERIFY in a void helper returns from this helper only: a failed open records the failure
    // and skips the write, and the calling test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray darkSkinFile()
{
    QFile file(QStringLiteral(LUMO_SKIN_SOURCES "/dark.skin"));
    // Gives an empty array when the source skin can't be read, and the data rows treat an empty
    // array as "write no file".
    return file.open(QIODevice::ReadOnly) ? PackSkinFile(file.readAll()) : QByteArray();
}

// Runs `inside` once the modal window is up, then closes it; returns
// whether the window was shown at all.
bool whileModal(QDialog* window, const std::function<void()>& inside,
                const std::function<void()>& open)
{
    bool shown = false;
    QTimer poll;
    poll.setInterval(10);
    // The poll fires inside the nested event loop that open() runs for the modal window, so
    // inside() sees the window while it is up. Closing it ends that loop and lets open() return.
    // With window as context, the slot is dropped if the window is destroyed.
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        if (!window->isVisible())
            return;
        poll.stop();
        shown = true;
        inside();
        window->close();
    });
    poll.start();
    // Bounded: a window that never shows ends the wait.
    QTimer::singleShot(5000, window, [&] { poll.stop(); });
    // Blocks until the modal window is closed. If the window never becomes visible, shown stays
    // false.
    open();
    return shown;
}

} // namespace

class TstMenus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuItemsAndAccelerators();
    void aboutAndHistoryShareOneMemo();
    void textWindowWithoutFilesShowsEmptyMemo();
    void feedbackLinkOpensForumPage();
    void skinMenuShowsManagerModally();
    void quitEndsApplication();
    void restoresSavedSkin_data();
    void restoresSavedSkin();

private:
    // Ends in a slash so that callers can append file names directly.
    QString folder() const { return m_folder->path() + "/"; }
    // Nothing answers on port 9: the skin list request fails quietly.
    void create(const QString& baseUrl = QStringLiteral("http://127.0.0.1:9/"));

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TestWindows> m_w;
};

void TstMenus::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir(m_folder->path()).mkpath("skins"));
    TSkinMessageBox::resetTestHooks();
}

void TstMenus::create(const QString& baseUrl)
{
    // The previous set of windows is destroyed before the next one is built over the same folder,
    // so two sets never exist at once.
    m_w.reset();
    m_w = std::make_unique<TestWindows>(folder(), baseUrl);
}

void TstMenus::cleanup()
{
    m_w.reset();
    TShell::SetOpenHook(nullptr);
    TSkinMessageBox::resetTestHooks();
}

void TstMenus::menuItemsAndAccelerators()
{
    create();
    const QList<QAction*> menus = m_w->main.menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    // The "&" marks the accelerator letter, so the expected texts include it as the user would
    // press it.
    QCOMPARE(menus[0]->text(), QStringLiteral("选项(&O)"));
    QCOMPARE(menus[1]->text(), QStringLiteral("帮助(&H)"));
    QStringList options, help;
    for (QAction* item : m_w->mainUi.N5->actions())
        options << item->text();
    for (QAction* item : m_w->mainUi.N6->actions())
        help << item->text();
    QCOMPARE(options, QStringList({"更换皮肤(&C)", "退出软件(&Q)"}));
    QCOMPARE(help, QStringList({"交流反馈(&F)", "更新历史(U)", "关于软件(&A)"}));
    QCOMPARE(m_w->mainUi.bbs_link->text(), QStringLiteral("小伙伴们，来这里交流反馈"));
    QCOMPARE(m_w->mainUi.bbs_link->size(), QSize(150, 18));
    QVERIFY(m_w->mainUi.bbs_link->font().underline());
    QCOMPARE(m_w->mainUi.bbs_link->cursor().shape(), Qt::PointingHandCursor);

    // Both menus fit the 22-pixel bar, none folded behind its extension.
    m_w->main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_w->main));
    // A bar taller than 22 pixels would mean the menus had wrapped or folded.
    QCOMPARE(m_w->main.menuBar()->height(), 22);
    // The feedback link's text is whole, clear of the window's edge.
    const QRect linkText = m_w->mainUi.bbs_link->contentsRect();
    // Compares the text's full advance with the contents width, so an elided or clipped link
    // fails.
    QVERIFY(m_w->mainUi.bbs_link->fontMetrics().horizontalAdvance(m_w->mainUi.bbs_link->text()) <=
            linkText.width());
    QVERIFY(m_w->mainUi.bbs_link->mapTo(&m_w->main, linkText.topRight()).x() <
            m_w->main.width() - 2);
    for (QAction* menu : menus)
        QVERIFY2(m_w->main.menuBar()->rect().contains(m_w->main.menuBar()->actionGeometry(menu)),
                 qPrintable(menu->text()));
}

void TstMenus::aboutAndHistoryShareOneMemo()
{
    // The file is GBK with CRLF line ends; the memo should show the two lines joined by a single
    // "\n", with the trailing break dropped.
    writeFile(folder() + "info.txt", Gbk::fromUnicode(QStringLiteral("关于 Lumo\r\n第二行\r\n")));
    create();
    m_w->main.show();
    QString text, caption, version;
    QVERIFY(whileModal(
        &m_w->ver,
        [&] {
            text = m_w->verUi.VerM1->toPlainText();
            caption = m_w->ver.windowTitle();
            version = m_w->verUi.VerText->text();
            // The main window's menus are out of reach meanwhile.
            QVERIFY(m_w->ver.isModal() || QApplication::activeModalWidget() == &m_w->ver);
        },
        [&] { m_w->mainUi.N2->trigger(); }));
    QCOMPARE(text, QStringLiteral("关于 Lumo\n第二行"));
    QCOMPARE(caption, QStringLiteral("关于软件"));
    // The version label's text starts with the line-break pair exactly as compared here.
    QCOMPARE(version, QStringLiteral("\n\r程序版本：v1.5  Build 20130924"));
    QVERIFY(!m_w->ver.isVisible());

    // history.txt is absent: the memo keeps the about text.
    QVERIFY(whileModal(
        &m_w->ver,
        [&] {
            text = m_w->verUi.VerM1->toPlainText();
            caption = m_w->ver.windowTitle();
        },
        [&] { m_w->mainUi.N7->trigger(); }));
    QCOMPARE(text, QStringLiteral("关于 Lumo\n第二行"));
    QCOMPARE(caption, QStringLiteral("更新历史"));

    // "关 闭" closes the window too.
    QCOMPARE(m_w->verUi.SkinButton1->text(), QStringLiteral("关 闭"));
    QVERIFY(whileModal(
        &m_w->ver, [&] { QTest::mouseClick(m_w->verUi.SkinButton1, Qt::LeftButton); },
        [&] { m_w->mainUi.N7->trigger(); }));
    QVERIFY(!m_w->ver.isVisible());
}

void TstMenus::textWindowWithoutFilesShowsEmptyMemo()
{
    create();
    m_w->main.show();
    // Starts non-empty so that an empty result proves the memo really was cleared.
    QString text = "unset";
    QVERIFY(whileModal(
        &m_w->ver, [&] { text = m_w->verUi.VerM1->toPlainText(); },
        [&] { m_w->mainUi.N7->trigger(); }));
    QCOMPARE(text, QString());
    // A file that exists but cannot be read: error box, no window.
    const QString info = folder() + "info.txt";
    // Making info.txt a directory gives a path that exists but cannot be opened as a file. The
    // probe confirms this and supplies the exact errorString the message must quote.
    QVERIFY(QDir().mkpath(info));
    QFile probe(info);
    QVERIFY(!probe.open(QIODevice::ReadOnly));
    // Answers the box at once so that it does not block the test.
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    // Here whileModal must return false: the read error stops the ver window from ever showing.
    QVERIFY(!whileModal(
        &m_w->ver, [] {}, [&] { m_w->mainUi.N2->trigger(); }));
    const QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("Lumo网盘搜索"));
    QCOMPARE(shown[0].text, QStringLiteral("无法读取文件“%1”：%2").arg(info, probe.errorString()));
}

void TstMenus::feedbackLinkOpensForumPage()
{
    // The client as it is built, not pointed at a port where nothing answers.
    create(CompiledBaseUrl());
    QList<QUrl> opened;
    // Records each URL instead of opening it. cleanup removes the hook, because it captures this
    // test's local list.
    TShell::SetOpenHook([&](const QUrl& url) { opened << url; });
    m_w->mainUi.F1->trigger();
    m_w->main.show();
    QTest::mouseClick(m_w->mainUi.bbs_link, Qt::LeftButton);
    // The forum page of the service the client is built for.
    const QUrl forum(CompiledBaseUrl() + QStringLiteral("forum-32-1.html"));
    // One entry comes from the F1 menu item and one from the link click, and both go to the same
    // forum address.
    QCOMPARE(opened, QList<QUrl>({forum, forum}));
    // Nothing happens while the target is empty.
    create(QString());
    m_w->main.show();
    QTest::mouseClick(m_w->mainUi.bbs_link, Qt::LeftButton);
    QCOMPARE(opened.size(), 2);
}

void TstMenus::skinMenuShowsManagerModally()
{
    create();
    m_w->main.show();
    bool modal = false;
    QVERIFY(whileModal(
        &m_w->skin, [&] { modal = QApplication::activeModalWidget() == &m_w->skin; },
        [&] { m_w->mainUi.N1->trigger(); }));
    QVERIFY(modal);
}

void TstMenus::quitEndsApplication()
{
    create();
    m_w->main.show();
    bool timedOut = false;
    // Quit can only end a running event loop, so the trigger is queued to run inside exec().
    QTimer::singleShot(0, &m_w->main, [&] { m_w->mainUi.Q1->trigger(); });
    // A guard that ends the loop after 5 seconds, so a quit that does nothing fails the test
    // instead of hanging it.
    QTimer::singleShot(5000, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!timedOut);
    QVERIFY(!m_w->main.isVisible());
}

void TstMenus::restoresSavedSkin_data()
{
    // Empty: no file; "<fifo>", "<folder>": one of these in the file's place.
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("skinFile"); // skins/Dark.skn
    QTest::addColumn<QString>("skinName");
    QTest::addColumn<bool>("errorShown");
    // A valid saved setting names the skin Dark; each row that breaks it should fall back to
    // Charm.
    const QByteArray saved = settings_encode("Dark|user") + "\r\n";
    QTest::newRow("saved skin present") << saved << darkSkinFile() << "Dark" << false;
    QTest::newRow("no settings file") << QByteArray() << darkSkinFile() << "Charm" << false;
    QTest::newRow("skin file missing") << saved << QByteArray() << "Charm" << false;
    // Only the two undecodable rows expect an error box; a missing, refused or special file is
    // passed over without one.
    QTest::newRow("settings undecodable")
        << QByteArray("garbage\r\n") << darkSkinFile() << "Charm" << true;
    QTest::newRow("skin file undecodable") << saved << QByteArray("not a skin") << "Charm" << true;
    // "../Dark" resolves to folder()/Dark.skn. restoresSavedSkin writes a real skin there, so
    // Charm here shows that the path is refused, not merely missing.
    QTest::newRow("saved id leaves skins/") << settings_encode("../Dark|user") + "\r\n"
                                            << darkSkinFile() << "Charm" << false;
    // Start-up never waits on a special file.
    QTest::newRow("settings is a fifo")
        << QByteArray("<fifo>") << darkSkinFile() << "Charm" << false;
    QTest::newRow("settings is a folder")
        << QByteArray("<folder>") << darkSkinFile() << "Charm" << false;
    QTest::newRow("skin file is a fifo") << saved << QByteArray("<fifo>") << "Charm" << false;
}

void TstMenus::restoresSavedSkin()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, skinFile);
    QFETCH(QString, skinName);
    QFETCH(bool, errorShown);
    // Held until the test ends, so that the special file stays in place for all of start-up.
    std::unique_ptr<BoundedFifo> fifo;
    const auto place = [&](const QString& path, const QByteArray& content) {
        if (content == "<fifo>")
            fifo = std::make_unique<BoundedFifo>(path);
        else if (content == "<folder>")
            QDir().mkpath(path);
        else if (!content.isEmpty())
            writeFile(path, content);
    };
    place(folder() + "settings.cfg", settings);
    place(folder() + "skins/Dark.skn", skinFile);
    // A copy outside skins/ is the target that the "../Dark" row must refuse.
    if (!skinFile.startsWith('<'))
        place(folder() + "Dark.skn", skinFile);
    // Answers any error box at once; the boxes shown are counted afterwards.
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    create();
    m_w->main.SkinData1->LoadBuiltin();
    m_w->main.show();
    QCOMPARE(m_w->main.skin_name, skinName);
    QCOMPARE(m_w->main.SkinData1->SkinName(), skinName);
    const QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), errorShown ? 1 : 0);
    if (errorShown)
        QCOMPARE(shown[0].caption, QStringLiteral("Lumo网盘搜索"));
    // Only the fifo rows check that start-up left the fifo without reporting Released().
    if (fifo)
        QVERIFY(!fifo->Released());
    // The settings file is left as it was.
    if (!settings.isEmpty() && !settings.startsWith('<')) {
        QFile file(folder() + "settings.cfg");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), settings);
    }
}

int main(int argc, char** argv)
{
    // The application object must exist before any widget in the test is made.
    TestApplication app(argc, argv);
    TstMenus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menus.moc"
