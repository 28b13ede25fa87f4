/*
 * Checks what assistive technology gets from the client's windows: window and control names and
 * roles, that every control a user can act on has a row, the Tab cycle both ways, keys that act as
 * clicks, the skin toolkit's buttons and links, message boxes, and status texts announced as
 * notifications. init builds each test afresh. It makes a temporary folder with a cached skin in
 * use, a fake skin service offering a second skin, and the five windows with hot words filled, and
 * it hooks the browser to record what would open. cleanup tears these down again. An update
 * handler, installed once, records every accessible event as text in a static list that tests
 * clear and read.
 */
#include "platform/shell_open.h"
#include "skin/skin_data.h"
#include "skin/skin_file.h"
#include "skin/skin_link_label.h"
#include "skin/skin_message_box.h"
#include "skin/skin_speed_button.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fake_skin_service.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/uMain.h"
#include "ui/uReport.h"
#include "ui/uSkin.h"
#include "ui/uVersion.h"
#include "ui/uWB.h"
#include "util/gbk.h"
#include "util/settings_file.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <functional>
#include <memory>

namespace {

// The order is also that of the row-name prefixes in controlsAreNamed_data, which index an array
// by int(window).
enum class Window
{
    Main,
    Preview,
    SkinManager,
    About,
    Report
};

// nullptr comes only from a value outside the enum.
QWidget* windowOf(TestWindows& w, Window which)
{
    switch (which) {
    case Window::Main:
        return &w.main;
    case Window::Preview:
        return &w.wb;
    case Window::SkinManager:
        return &w.skin;
    case Window::About:
        return &w.ver;
    case Window::Report:
        return &w.report;
    }
    return nullptr;
}

// Shows `which` with the main window, which is always there and restores the
// skin in use, and makes it the active window; the skin manager once it
// lists its skins.
bool activate(TestWindows& w, Window which)
{
    w.main.show();
    QWidget* top = windowOf(w, which);
    top->show();
    top->activateWindow();
    if (!QTest::qWaitForWindowActive(top))
        return false;
    // The count of 2 is the two skins that init has the service list, Dark and Blue.
    return which != Window::SkinManager ||
           QTest::qWaitFor([&w] { return w.skinUi.SLBox->count() == 2; }, 5000);
}

// What a control is called in the rows below: its object name; a hot word
// by its caption; a menu of the menu bar by the menu's name.
QString keyOf(QObject* object)
{
    // focusWidget is null when no widget of the application has the focus. Its key is then empty
    // and matches no row.
    if (!object)
        return {};
    // All hot words share the object name "HotWord", so their captions tell them apart, as in
    // "HotWord:bb".
    if (auto* button = qobject_cast<TSkinSpeedButton*>(object);
        button && button->objectName() == QLatin1String("HotWord"))
        return QStringLiteral("HotWord:") + button->Caption();
    // An action with a menu stands for a menu of the menu bar, so N5's action and the menu N5 give
    // the same key.
    if (auto* action = qobject_cast<QAction*>(object); action && action->menu())
        return action->menu()->objectName();
    return object->objectName();
}

bool inTree(QAccessibleInterface* root, QAccessibleInterface* iface)
{
    // True when root is iface itself or any of its parents.
    for (QAccessibleInterface* up = iface; up; up = up->parent())
        if (up == root)
            return true;
    return false;
}

// The name a screen reader speaks: that of the label tied to the control,
// else the control's own. A group box around the control labels it too,
// but screen readers pass over a label that contains the control.
QString spokenName(QAccessibleInterface* iface)
{
    // A label that is iface's own ancestor, such as a group box around it, is skipped, and the
    // next label is tried.
    for (const auto& label : iface->relations(QAccessible::Label))
        if (!inTree(label.first, iface))
            return label.first->text(QAccessible::Name);
    return iface->text(QAccessible::Name);
}

bool actionable(QAccessibleInterface* iface)
{
    // Editable text or focus counts at once. Otherwise the control needs an action other than
    // setFocus.
    if (iface->editableTextInterface() || iface->state().focusable)
        return true;
    if (QAccessibleActionInterface* actions = iface->actionInterface()) {
        QStringList names = actions->actionNames();
        names.removeAll(QAccessibleActionInterface::setFocusAction());
        return !names.isEmpty();
    }
    return false;
}

// The controls of a list, a combo box or a menu are its items: content,
// not controls of the window.
bool holdsItems(QAccessible::Role role)
{
    return role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table ||
           role == QAccessible::ComboBox || role == QAccessible::PopupMenu;
}

// Every showing control under `iface` that the user can act on.
void collectControls(QAccessibleInterface* iface, QList<QAccessibleInterface*>& controls)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // A hidden or zero-size child is skipped together with everything below it.
        if (!child || child->state().invisible || child->rect().isEmpty())
            continue;
        if (actionable(child))
            controls.append(child);
        // A list, combo box or menu is collected itself, but its items are not.
        if (!holdsItems(child->role()))
            collectControls(child, controls);
    }
}

// Accessible events as the update handler sees them, kept as text: the
// interfaces may be gone when a test looks.
struct Announced
{
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    // Only compared, never dereferenced: the window may be gone.
    QWindow* window;
};

QList<Announced>& announced()
{
    // The list lives for the whole run. init clears it, so each test sees only its own events.
    static QList<Announced> events;
    return events;
}

void recordEvent(QAccessibleEvent* event)
{
    // An event that carries no interface is dropped.
    if (QAccessibleInterface* iface = event->accessibleInterface())
        announced().append(
            {event->type(), iface->role(), iface->text(QAccessible::Name), iface->window()});
}

QList<Announced> notices()
{
    QList<Announced> found;
    // Only events of interfaces with the Notification role, in the order they came.
    for (const Announced& event : announced())
        if (event.role == QAccessible::Notification)
            found.append(event);
    return found;
}

} // namespace

// These types become QFETCH column types.
Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(QAccessible::Role)
Q_DECLARE_METATYPE(QAccessible::Event)
using Setup = std::function<void(TestWindows& w)>;
Q_DECLARE_METATYPE(Setup)
// Whether a key did what a click does; `opened` is what went to the browser.
using Done = std::function<bool(TestWindows& w, const QString& opened)>;
Q_DECLARE_METATYPE(Done)
using Make = std::function<QWidget*(QWidget* parent)>;
Q_DECLARE_METATYPE(Make)

class TstAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void windowsAreNamed_data();
    void windowsAreNamed();
    void controlsAreNamed_data();
    void controlsAreNamed();
    void noActionableControlWithoutRow_data();
    void noActionableControlWithoutRow();
    void tabCycle_data();
    void tabCycle();
    void keyboardActs_data();
    void keyboardActs();
    void refreshKeepsFocusInBar();
    void skinnedWidgetsReportTheirRole_data();
    void skinnedWidgetsReportTheirRole();
    void messageBoxReadsItsText_data();
    void messageBoxReadsItsText();
    void statusChangeIsAnnounced_data();
    void statusChangeIsAnnounced();

private:
    // Ends in "/", so file names are appended to it directly.
    QString skins() const { return m_folder->path() + "/skins/"; }
    // The five windows shown as a user meets them; the main window's hot
    // words are ccc, bb and a, from left to right.
    void showAll();

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<FakeSkinService> m_service;
    std::unique_ptr<TestWindows> m_w;
    // The last URL the shell hook received instead of opening it.
    QString m_opened;
};

void TstAccessibility::initTestCase()
{
    // Events reach an update handler only while the platform's bridge to
    // assistive technology is on. A platform switches it on when a screen
    // reader listens (QAccessible::setActive only tells observers), so the
    // test does as Qt's own tests do.
    QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(bridge);
    bridge->setActive(true);
    QVERIFY(QAccessible::isActive());
    QAccessible::installUpdateHandler(&recordEvent);
}

void TstAccessibility::cleanupTestCase()
{
    // Cleared, so no event reaches the handler after the tests end.
    QAccessible::installUpdateHandler(nullptr);
}

void TstAccessibility::init()
{
    // Each test function, and each data row, gets a fresh folder. The previous one goes when the
    // pointer is replaced.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir(m_folder->path()).mkpath("skins"));
    QVERIFY(QDir(m_folder->path()).mkpath("res"));
    QVERIFY(QFile::copy(LUMO_LOADING_JPG, m_folder->path() + "/res/loading.jpg"));
    // Blue is cached and in use; Dark is offered by the service.
    const QByteArray blue = PackSkinFile(ReadFileBytes(LUMO_SKIN_SOURCES "/blue.skin"));
    WriteFileBytes(skins() + "Blue.skn", blue);
    WriteFileBytes(skins() + "Blue.jpg", ReadFileBytes(LUMO_SKIN_SOURCES "/blue.jpg"));
    // Saves Blue as the skin in use, so the main window restores it.
    write_saved_skin_id(m_folder->path() + "/", "Blue");

    m_service = std::make_unique<FakeSkinService>();
    QVERIFY(m_service->Listen());
    // The service lists Dark first, then Blue.
    m_service->listReply = "Dark,Blue";
    // The fake service serves files by key, a command name and a skin id, so a download of Dark
    // finds its picture and packed skin.
    m_service->files["downimg:Dark"] = ReadFileBytes(LUMO_SKIN_SOURCES "/dark.jpg");
    m_service->files["downskin:Dark"] = PackSkinFile(ReadFileBytes(LUMO_SKIN_SOURCES "/dark.skin"));

    // Hooks left by a test are cleared first. Then every box is answered Ok at once, so no box
    // blocks a test.
    TSkinMessageBox::resetTestHooks();
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    m_w = std::make_unique<TestWindows>(m_folder->path() + "/", m_service->BaseUrl());
    // The timers are stopped before the words are filled, so nothing replaces the hot words during
    // a test.
    m_w->StopHotWordTimers();
    QVERIFY(m_w->main.FillHotWords(R"([{"word":"a"},{"word":"bb"},{"word":"ccc"}])"));
    m_opened.clear();
    // Records the URL rather than starting a browser.
    TShell::SetOpenHook([this](const QUrl& url) { m_opened = url.toString(); });
    // Events from building the windows are dropped.
    announced().clear();
}

void TstAccessibility::cleanup()
{
    // The windows go before the service they talk to. The hooks are reset last, once no window can
    // call them.
    m_w.reset();
    m_service.reset();
    TShell::SetOpenHook(nullptr);
    TSkinMessageBox::resetTestHooks();
}

void TstAccessibility::showAll()
{
    for (Window which :
         {Window::Main, Window::Preview, Window::SkinManager, Window::About, Window::Report}) {
        QWidget* window = windowOf(*m_w, which);
        window->show();
        // Every window must be exposed before the next one is shown.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    // Waits for the skin list, as activate does.
    QTRY_COMPARE_WITH_TIMEOUT(m_w->skinUi.SLBox->count(), 2, 5000);
}

void TstAccessibility::windowsAreNamed_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    // The main window and the preview are windows; the other three are dialogs.
    QTest::newRow("main") << Window::Main << QAccessible::Window
                          << QStringLiteral("Lumo网盘文件搜索 v1.5");
    QTest::newRow("preview") << Window::Preview << QAccessible::Window
                             << QStringLiteral("Lumo搜索浏览器");
    QTest::newRow("skins") << Window::SkinManager << QAccessible::Dialog
                           << QStringLiteral("更换皮肤");
    QTest::newRow("about") << Window::About << QAccessible::Dialog << QStringLiteral("关于软件");
    QTest::newRow("report") << Window::Report << QAccessible::Dialog
                            << QStringLiteral("举报投诉文件");
}

// Each window is a window or a dialog named by its caption; the report
// dialog's explanation describes it.
void TstAccessibility::windowsAreNamed()
{
    QFETCH(Window, window);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    showAll();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(windowOf(*m_w, window));
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // Only the report dialog has its description checked.
    if (window == Window::Report)
        QVERIFY(
            iface->text(QAccessible::Description).startsWith(QStringLiteral("如果你看到的文件")));
}

// The controls' names and roles as a screen reader gets them: a caption,
// the label tied to the control, or a name saying what the control holds
// or does.
void TstAccessibility::controlsAreNamed_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    // A row is named by window and key, for example "main N5". The description defaults to empty,
    // and the test always compares it, so a row without one requires that the control has none.
    const auto row = [](Window window, const char* control, QAccessible::Role role,
                        const QString& name, const QString& description = QString()) {
        static const char* const windows[] = {"main", "preview", "skins", "about", "report"};
        QTest::addRow("%s %s", windows[int(window)], control)
            << window << QString::fromUtf8(control) << role << name << description;
    };
    const auto M = Window::Main;
    row(M, "N5", QAccessible::MenuItem, QStringLiteral("选项(O)"));
    row(M, "N6", QAccessible::MenuItem, QStringLiteral("帮助(H)"));
    row(M, "ed_word", QAccessible::EditableText, QStringLiteral("搜索关键词"));
    row(M, "btn_search", QAccessible::Button, QStringLiteral("Lumo搜索"));
    row(M, "pn4", QAccessible::Grouping, QStringLiteral("动态："));
    row(M, "HotWord:ccc", QAccessible::Button, QStringLiteral("ccc"));
    row(M, "HotWord:bb", QAccessible::Button, QStringLiteral("bb"));
    row(M, "HotWord:a", QAccessible::Button, QStringLiteral("a"));
    // The only row whose description is not empty: it repeats the name.
    row(M, "SkinSpeedButton1", QAccessible::Button, QStringLiteral("换一换"),
        QStringLiteral("换一换"));
    row(M, "lv1", QAccessible::Tree, QStringLiteral("搜索结果"));
    // An empty name here means the name is not checked, as for SFStatus.
    row(M, "SkinStatusBar1", QAccessible::StatusBar, QString());
    row(M, "bbs_link", QAccessible::Link, QStringLiteral("小伙伴们，来这里交流反馈"));

    const auto P = Window::Preview;
    row(P, "cb_score", QAccessible::ComboBox, QStringLiteral("评价文件："));
    row(P, "btn_review", QAccessible::Button, QStringLiteral("评分"));
    row(P, "btn_report", QAccessible::Button, QStringLiteral("举报投诉"));
    row(P, "btn_view", QAccessible::Button, QStringLiteral("浏览器打开"));
    // Both page views have the Client role, and the view that shows while loading is named apart
    // from the page.
    row(P, "wb1", QAccessible::Client, QStringLiteral("文件详情页"));
    row(P, "wb_load", QAccessible::Client, QStringLiteral("正在加载文件详情页"));

    const auto S = Window::SkinManager;
    row(S, "SLBox", QAccessible::List, QStringLiteral("可用皮肤"));
    row(S, "PVImg", QAccessible::Graphic, QStringLiteral("皮肤预览图"));
    row(S, "SKBtnApply", QAccessible::Button, QStringLiteral("使用皮肤"));
    row(S, "SKBtnDel", QAccessible::Button, QStringLiteral("删除皮肤"));
    row(S, "SFStatus", QAccessible::Notification, QString());

    const auto A = Window::About;
    row(A, "VerM1", QAccessible::EditableText, QStringLiteral("关于软件"));
    row(A, "SkinButton1", QAccessible::Button, QStringLiteral("关 闭"));

    const auto R = Window::Report;
    row(R, "cb_reason", QAccessible::ComboBox, QStringLiteral("举报原因："));
    row(R, "mm1", QAccessible::EditableText, QStringLiteral("举报内容"));
    row(R, "btn_report", QAccessible::Button, QStringLiteral("提 交"));
}

void TstAccessibility::controlsAreNamed()
{
    QFETCH(Window, window);
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    showAll();

    QWidget* top = windowOf(*m_w, window);
    QObject* object = nullptr;
    // When several children share a key, the last one found wins.
    for (QObject* candidate : top->findChildren<QObject*>())
        if (keyOf(candidate) == control)
            object = candidate;
    // A menu of the menu bar is reached through its action.
    if (auto* menu = qobject_cast<QMenu*>(object))
        object = menu->menuAction();
    QVERIFY2(object, qPrintable(control));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (auto* action = qobject_cast<QAction*>(object)) {
        // Menu items have no interface of their own outside their menu bar.
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(
            m_w->main.findChild<QWidget*>("SkinMainMenuBar1"));
        iface = nullptr;
        for (int i = 0; i < bar->childCount(); ++i)
            if (bar->child(i)->object() == action)
                iface = bar->child(i);
    }
    QVERIFY2(iface, qPrintable(control));
    // The control must be in its own window's tree, not in another window's.
    QVERIFY(inTree(QAccessible::queryAccessibleInterface(top), iface));
    QCOMPARE(iface->role(), role);
    // Rows with an empty name skip this check only; their role and description are still compared.
    if (!name.isEmpty())
        QCOMPARE(spokenName(iface), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
}

void TstAccessibility::noActionableControlWithoutRow_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QStringList>("controls");
    // Only controls that collectControls finds are listed. Rows in controlsAreNamed_data that are
    // not actionable, such as pn4, PVImg or SFStatus, do not appear here.
    QTest::newRow("main window") << Window::Main << QStringList{"N5",          "N6",
                                                                "ed_word",     "btn_search",
                                                                "HotWord:ccc", "HotWord:bb",
                                                                "HotWord:a",   "SkinSpeedButton1",
                                                                "lv1",         "bbs_link"};
    QTest::newRow("preview") << Window::Preview
                             << QStringList{"cb_score", "btn_review", "btn_report", "btn_view"};
    QTest::newRow("skin manager") << Window::SkinManager
                                  << QStringList{"SLBox", "SKBtnApply", "SKBtnDel"};
    QTest::newRow("about") << Window::About << QStringList{"VerM1", "SkinButton1"};
    QTest::newRow("report") << Window::Report << QStringList{"cb_reason", "mm1", "btn_report"};
}

// Every showing control a user can act on is named and is one of the rows
// above: a new control fails here until it has a name and a row.
void TstAccessibility::noActionableControlWithoutRow()
{
    QFETCH(Window, window);
    QFETCH(QStringList, controls);
    showAll();

    QList<QAccessibleInterface*> found;
    collectControls(QAccessible::queryAccessibleInterface(windowOf(*m_w, window)), found);
    QStringList keys;
    for (QAccessibleInterface* control : found) {
        const QString key = keyOf(control->object());
        // An unnamed control fails with its key and its role in hex.
        QVERIFY2(!spokenName(control).isEmpty(),
                 qPrintable(QStringLiteral("unnamed control %1 (role %2)")
                                .arg(key)
                                .arg(int(control->role()), 0, 16)));
        keys.append(key);
    }
    // Both lists are sorted, so order does not matter, but a control found twice, or a row without
    // its control, still fails the comparison.
    keys.sort();
    controls.sort();
    QCOMPARE(keys, controls);
}

void TstAccessibility::tabCycle_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("order"); // from the focus at start

    const Setup none = [](TestWindows&) {};
    // The hot words run from left to right: ccc, bb, a.
    QTest::newRow("main window") << Window::Main << none
                                 << QStringList{"ed_word",    "btn_search", "HotWord:ccc",
                                                "HotWord:bb", "HotWord:a",  "SkinSpeedButton1",
                                                "lv1",        "bbs_link"};
    // Of x, an empty word and yy, only yy and x become buttons, from left to right. The empty word
    // gets no place in the cycle.
    QTest::newRow("main window, hot words refilled") << Window::Main << Setup([](TestWindows& w) {
        w.main.RefreshHotWords();
        w.main.FillHotWords(R"([{"word":"x"},{"word":""},{"word":"yy"}])");
    }) << QStringList{"ed_word",          "btn_search", "HotWord:yy", "HotWord:x",
                      "SkinSpeedButton1", "lv1",        "bbs_link"};
    // Narrowed to its minimum width, the window leaves the bar 185 pixels:
    // 一二三四五六七八 (120), 一二三四 (60) and 一二三四五 (75, partly seen)
    // from the left; 甲乙 is cut off whole.
    QTest::newRow("main window narrowed to its minimum width")
        << Window::Main << Setup([](TestWindows& w) {
               w.main.RefreshHotWords();
               w.main.FillHotWords(Gbk::fromUnicode(
                   QStringLiteral(R"([{"word":"甲乙"},{"word":"一二三四五"},{"word":"一二三四"},)"
                                  R"({"word":"一二三四五六七八"}])")));
               w.main.resize(w.main.minimumSize());
           })
        << QStringList{"ed_word",
                       "btn_search",
                       "HotWord:一二三四五六七八",
                       "HotWord:一二三四",
                       "HotWord:一二三四五",
                       "SkinSpeedButton1",
                       "lv1",
                       "bbs_link"};
    QTest::newRow("preview") << Window::Preview << none
                             << QStringList{"cb_score", "btn_review", "btn_report", "btn_view"};
    // With the skin in use selected, SKBtnDel is not in the cycle.
    QTest::newRow("skin manager, current skin listed")
        << Window::SkinManager << none << QStringList{"SLBox", "SKBtnApply"};
    // Up, then Down, selects a row by keyboard, and SKBtnDel then joins the cycle after
    // SKBtnApply.
    QTest::newRow("skin manager, cached skin chosen by keyboard")
        << Window::SkinManager << Setup([](TestWindows& w) {
               QTest::keyClick(w.skinUi.SLBox, Qt::Key_Up);
               QTest::keyClick(w.skinUi.SLBox, Qt::Key_Down);
           })
        << QStringList{"SLBox", "SKBtnApply", "SKBtnDel"};
    QTest::newRow("about") << Window::About << none << QStringList{"VerM1", "SkinButton1"};
    // The text comes first, as specified; on from there in the dialog's order.
    QTest::newRow("report") << Window::Report << none
                            << QStringList{"mm1", "btn_report", "cb_reason"};
}

void TstAccessibility::tabCycle()
{
    QFETCH(Window, window);
    QFETCH(Setup, setup);
    QFETCH(QStringList, order);

    QVERIFY(activate(*m_w, window));
    // The setup runs in the active window, so its changes to focus and layout are made where the
    // keys will go.
    setup(*m_w);
    // Layouts follow a change of size in posted events.
    QCoreApplication::processEvents();

    // The focus at the start must already be on the first control of the order.
    QCOMPARE(keyOf(QApplication::focusWidget()), order.first());
    QStringList forward{order.first()};
    // As many Tabs as there are controls must visit each one and come back to the first. For the
    // about box, the focus goes from VerM1 to SkinButton1 and back: VerM1, SkinButton1, VerM1.
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(keyOf(QApplication::focusWidget()));
    }
    QCOMPARE(forward, order + QStringList{order.first()});

    // Prepending puts the backward walk in forward order. For the about box, the first Backtab
    // gives SkinButton1, VerM1, and the second gives VerM1, SkinButton1, VerM1, which is what the
    // forward walk gave. So Shift+Tab must reverse the cycle exactly.
    QStringList backward{order.first()};
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(keyOf(QApplication::focusWidget()));
    }
    QCOMPARE(backward, order + QStringList{order.first()});
}

void TstAccessibility::keyboardActs_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<Done>("done");

    const Done searched = [](TestWindows& w, const QString&) {
        // Pressing the hot word bb puts its text in the search box, and the search button takes
        // its searching caption.
        return w.mainUi.ed_word->text() == QLatin1String("bb") &&
               w.mainUi.btn_search->text() == QStringLiteral("搜索中...");
    };
    // After a refresh, pn4 holds no speed button.
    const Done refreshed = [](TestWindows& w, const QString&) {
        return w.mainUi.pn4->findChildren<TSkinSpeedButton*>().isEmpty();
    };
    const Done opened = [](TestWindows& w, const QString& url) {
        // The feedback link sends base_url plus its forum page to the browser hook.
        return url == w.main.base_url + QStringLiteral("forum-32-1.html");
    };
    const Done applied = [](TestWindows& w, const QString&) {
        // Dark becomes the skin name in use, which needs its download from the fake service to
        // finish.
        return w.main.SkinData1->SkinName() == QLatin1String("Dark");
    };
    const auto M = Window::Main;
    QTest::newRow("hot word, Space") << M << "HotWord:bb" << QList<int>{Qt::Key_Space} << searched;
    QTest::newRow("hot word, Enter") << M << "HotWord:bb" << QList<int>{Qt::Key_Return} << searched;
    QTest::newRow("refresh, Space")
        << M << "SkinSpeedButton1" << QList<int>{Qt::Key_Space} << refreshed;
    // Enter on the keypad is tried here; the Return key is tried for the other buttons.
    QTest::newRow("refresh, Enter")
        << M << "SkinSpeedButton1" << QList<int>{Qt::Key_Enter} << refreshed;
    QTest::newRow("feedback link, Space") << M << "bbs_link" << QList<int>{Qt::Key_Space} << opened;
    QTest::newRow("feedback link, Enter")
        << M << "bbs_link" << QList<int>{Qt::Key_Return} << opened;
    // As a double click: the skin is downloaded and applied.
    QTest::newRow("skin row, Enter")
        << Window::SkinManager << "SLBox" << QList<int>{Qt::Key_Up, Qt::Key_Return} << applied;
}

// The controls Tab reaches act on the keyboard as on the mouse: Space and
// Enter click a button or a link, Enter on a skin applies it.
void TstAccessibility::keyboardActs()
{
    QFETCH(Window, window);
    QFETCH(QString, control);
    QFETCH(QList<int>, keys);
    QFETCH(Done, done);
    QVERIFY(activate(*m_w, window));
    QWidget* top = windowOf(*m_w, window);

    QWidget* target = nullptr;
    // The last widget with the key wins.
    for (QWidget* candidate : top->findChildren<QWidget*>())
        if (keyOf(candidate) == control)
            target = candidate;
    QVERIFY(target);
    // The focus arrives as if Tab had brought it.
    target->setFocus(Qt::TabFocusReason);
    for (int key : keys)
        QTest::keyClick(target, Qt::Key(key));
    // Searching, opening and downloading finish in later events, so done is polled for up to five
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(done(*m_w, m_opened), 5000);
}

// A refresh takes away the hot word that has the focus: the focus stays in
// the bar, on the refresh button, instead of leaving the window.
void TstAccessibility::refreshKeepsFocusInBar()
{
    m_w->main.show();
    m_w->main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_w->main));
    QWidget* word = nullptr;
    for (QWidget* candidate : m_w->main.findChildren<QWidget*>())
        if (keyOf(candidate) == QLatin1String("HotWord:bb"))
            word = candidate;
    QVERIFY(word);
    word->setFocus(Qt::TabFocusReason);
    // tmr1's tick is the refresh. It runs now even though the timer was stopped in init.
    Tick(m_w->mainUi.tmr1);
    QCOMPARE(QApplication::focusWidget(), m_w->mainUi.SkinSpeedButton1);
}

void TstAccessibility::skinnedWidgetsReportTheirRole_data()
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    QTest::newRow("speed button with caption") << Make([](QWidget* parent) {
        return new TSkinSpeedButton(parent, QStringLiteral("教程"), 30, 25, TAlign::alLeft,
                                    nullptr);
    }) << QAccessible::Button << QStringLiteral("教程")
                                               << QString();
    // The & is kept in the spoken name, not taken as a shortcut mark.
    QTest::newRow("speed button, caption with &") << Make([](QWidget* parent) {
        return new TSkinSpeedButton(parent, QStringLiteral("R&B"), 45, 25, TAlign::alLeft, nullptr);
    }) << QAccessible::Button << QStringLiteral("R&B")
                                                  << QString();
    // With a picture and no caption, the hint names the button and also describes it.
    QTest::newRow("speed button with picture and hint") << Make([](QWidget* parent) {
        auto* button = new TSkinSpeedButton(parent);
        button->SetGlyph(QIcon(), QSize(16, 16));
        button->SetHint(QStringLiteral("换一换"));
        return button;
    }) << QAccessible::Button << QStringLiteral("换一换")
                                                        << QStringLiteral("换一换");
    // Set after the hint, the caption becomes the name, and the hint stays as the description.
    QTest::newRow("speed button, hint then caption") << Make([](QWidget* parent) {
        auto* button = new TSkinSpeedButton(parent);
        button->SetHint(QStringLiteral("按热词搜索"));
        button->SetCaption(QStringLiteral("电影"));
        return button;
    }) << QAccessible::Button << QStringLiteral("电影")
                                                     << QStringLiteral("按热词搜索");
    QTest::newRow("link label") << Make([](QWidget* parent) {
        auto* link = new TSkinLinkLabel(parent);
        link->setText(QStringLiteral("交流反馈"));
        return link;
    }) << QAccessible::Link << QStringLiteral("交流反馈")
                                << QString();
}

// Buttons and links of the skin toolkit are what they look like, named by
// their captions; pressing them through assistive technology clicks them.
void TstAccessibility::skinnedWidgetsReportTheirRole()
{
    QFETCH(Make, make);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);

    // The parent lives on the stack and deletes the control along with itself when the test ends.
    QWidget parent;
    parent.resize(200, 40);
    QWidget* control = make(&parent);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    QVERIFY(iface);
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
    QVERIFY(iface->state().focusable);
    // The control is focusable by Tab only, not by a mouse click.
    QCOMPARE(control->focusPolicy(), Qt::TabFocus);

    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    auto* link = qobject_cast<TSkinLinkLabel*>(control);
    // A link is watched through its own clicked signal; any other control is watched as a
    // QAbstractButton.
    const auto spy = link ? std::make_unique<QSignalSpy>(link, &TSkinLinkLabel::clicked)
                          : std::make_unique<QSignalSpy>(qobject_cast<QAbstractButton*>(control),
                                                         &QAbstractButton::clicked);
    // The press may land in a later event, so the spy is waited on for up to two seconds.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE_WITH_TIMEOUT(spy->size(), 1, 2000);
}

void TstAccessibility::messageBoxReadsItsText_data()
{
    QTest::addColumn<bool>("ask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("information") << false << QStringLiteral("请输入搜索关键词")
                                 << QStringList{QStringLiteral("确定")};
    QTest::newRow("question") << true << QStringLiteral("确认删除此皮肤？")
                              << QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
}

// A box is an alert whose text is read when it opens, with buttons named
// by their captions.
void TstAccessibility::messageBoxReadsItsText()
{
    QFETCH(bool, ask);
    QFETCH(QString, text);
    QFETCH(QStringList, buttons);
    // This also clears the automatic Ok set in init, so the box really opens and blocks.
    TSkinMessageBox::resetTestHooks(); // real boxes
    m_w->main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_w->main));

    QAccessible::Role role = QAccessible::NoRole;
    QStringList labels;
    QStringList buttonNames;
    QStringList focused;
    QTimer poll;
    // The box runs its own event loop inside ShowInfo or AskOkCancel, and this timer polls from
    // within that loop every 10 ms.
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        // Only a visible QMessageBox that is the active modal widget is read.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped first, so the box is read once.
        poll.stop();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        role = iface->role();
        QList<QAccessibleInterface*> controls;
        // Button names are gathered in the order collectControls finds them, and that order is
        // compared with the row.
        collectControls(iface, controls);
        for (QAccessibleInterface* control : controls)
            if (control->role() == QAccessible::Button)
                buttonNames.append(control->text(QAccessible::Name));
        // The text must be the name of one of the box's visible labels.
        for (QLabel* label : box->findChildren<QLabel*>())
            if (label->isVisible())
                labels.append(
                    QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name));
        // The first entry is the focus widget's key. The second is the focused button's caption,
        // if a button has the focus.
        focused.append(keyOf(QApplication::focusWidget()));
        if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget()))
            focused.append(button->text());
        // Rejecting the box ends its loop, so the call below returns.
        box->reject();
    });
    poll.start();
    // Bounded: a box that never shows ends the wait.
    QTimer::singleShot(5000, &poll, [&] {
        poll.stop();
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
    });
    // Blocks until the poll or the time-out rejects the box.
    if (ask)
        m_w->main.MsgDlg->AskOkCancel(text, &m_w->main);
    else
        m_w->main.MsgDlg->ShowInfo(text, &m_w->main);

    QCOMPARE(role, QAccessible::AlertMessage);
    QVERIFY2(labels.contains(text), qPrintable(labels.join('|')));
    QCOMPARE(buttonNames, buttons);
    // The keyboard is on the first button.
    QCOMPARE(focused.value(1), buttons.first());
}

void TstAccessibility::statusChangeIsAnnounced_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<Setup>("change");
    QTest::addColumn<QAccessible::Event>("event");
    QTest::addColumn<QString>("text");

    // An empty list of hits puts a status text up.
    QTest::newRow("hits of a search")
        << Window::Main << Setup([](TestWindows& w) { w.main.FillResultList("[]"); })
        << QAccessible::ObjectShow << QStringLiteral("没有找到相关文件");
    QTest::newRow("a failure") << Window::Main << Setup([](TestWindows& w) {
        w.main.ReportServiceOutcome(QStringLiteral("无法连接服务"));
    }) << QAccessible::ObjectShow
                               << QStringLiteral("无法连接服务");
    // Only the events of clearing the text are kept. They must hide the notice and carry no name.
    QTest::newRow("failure taken away") << Window::Main << Setup([](TestWindows& w) {
        w.main.ReportServiceOutcome(QStringLiteral("无法连接服务"));
        announced().clear();
        w.main.ReportServiceOutcome(QString());
    }) << QAccessible::ObjectHide << QString();
    // A skin id with no file ends in a status text naming the id.
    QTest::newRow("end of a skin download")
        << Window::SkinManager << Setup([](TestWindows& w) { w.skin.UseSkin("Gone"); })
        << QAccessible::ObjectShow << QStringLiteral("皮肤文件【Gone】不存在");
    // An id with path parts is refused before any file is used.
    QTest::newRow("refused skin id")
        << Window::SkinManager << Setup([](TestWindows& w) { w.skin.UseSkin("../x"); })
        << QAccessible::ObjectShow << QStringLiteral("皮肤编号【../x】不能作为文件名，已拒绝");
    // A second text is announced anew even though a notice is already showing.
    QTest::newRow("a second text while one shows")
        << Window::SkinManager << Setup([](TestWindows& w) {
               w.skin.UseSkin("../x");
               announced().clear();
               w.skin.UseSkin("../y");
           })
        << QAccessible::ObjectShow << QStringLiteral("皮肤编号【../y】不能作为文件名，已拒绝");
}

// A changed status text reaches assistive technology as a notification of
// the window's status bar that is shown anew (screen readers speak it) or,
// when the text goes, hidden.
void TstAccessibility::statusChangeIsAnnounced()
{
    QFETCH(Window, window);
    QFETCH(Setup, change);
    QFETCH(QAccessible::Event, event);
    QFETCH(QString, text);
    m_w->main.show();
    QWidget* top = windowOf(*m_w, window);
    top->show();
    QVERIFY(QTest::qWaitForWindowExposed(top));
    if (window == Window::SkinManager)
        QTRY_COMPARE_WITH_TIMEOUT(m_w->skinUi.SLBox->count(), 2, 5000);
    // A window that opens presents no empty notification.
    for (const Announced& notice : notices())
        QVERIFY(notice.type != QAccessible::ObjectShow || !notice.name.isEmpty());
    // From here on, only the change's events count.
    announced().clear();

    change(*m_w);
    // Polled until the last notice is the wanted event with the wanted text.
    QTRY_VERIFY_WITH_TIMEOUT(!notices().isEmpty() && notices().last().type == event &&
                                 notices().last().name == text,
                             5000);
    // The change is announced once (a download announces its start too).
    const QList<Announced> seen = notices();
    // Exactly one matching notice is allowed.
    QCOMPARE(std::count_if(seen.begin(), seen.end(),
                           [&](const Announced& notice) {
                               return notice.type == event && notice.name == text;
                           }),
             1);
    // This guards the index below. The name change comes just before the show or hide, and the
    // notice belongs to the changed window's own window handle.
    QVERIFY(seen.size() >= 2);
    QCOMPARE(seen[seen.size() - 2].type, QAccessible::NameChanged);
    QCOMPARE(seen.last().name, text);
    QCOMPARE(seen.last().window, top->windowHandle());
}

int main(int argc, char** argv)
{
    // The application object is made before the test object, so every window that init builds has
    // it.
    TestApplication app(argc, argv);
    TstAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
