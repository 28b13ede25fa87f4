/*
 * Qt Test suite that checks where the main window's controls and the second window (wb) are
 * placed, how keys and icons behave, and how TWindowMemory keeps geometry, column widths and
 * keywords between runs. Before each test row, init() creates a fresh temporary folder and sets
 * message boxes to answer Ok at once. Each row builds its windows over that folder through the
 * Windows helper. Tests that send requests start a FakeService, queue a reply with Reply() before
 * the action that sends the request, and then poll SendStream() until it is false.
 */
#include "skin/skin_data.h"
#include "skin/skin_message_box.h"
#include "skin/skin_link_label.h"
#include "skin/skin_speed_button.h"
#include "tests/support/fake_service.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/result_list_model.h"
#include "ui/uMain.h"
#include "ui/uWB.h"
#include "ui/window_memory.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// The windows, the hot-word timers off.
struct Windows : TestWindows
{
    // baseUrl defaults to CompiledBaseUrl(), so tests without a FakeService still get working
    // windows.
    explicit Windows(const QString& folder, const QString& baseUrl = CompiledBaseUrl())
        : TestWindows(folder, baseUrl)
    {
        // Called in the constructor, so the timers are stopped before any test code touches the
        // windows.
        StopHotWordTimers();
    }
};

// Linear search on QScreen::name(); returns nullptr when nothing matches, which the caller turns
// into a failed QVERIFY2 instead of a crash.
QScreen* ScreenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// A control's rectangle in the coordinates of its window.
QRect RectOf(const QWidget* control)
{
    // Mapping the origin up to the top-level window puts controls with different parents into one
    // coordinate system, which the overlap checks need.
    return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

// Builds a JSON array of 30 objects. The comma goes before every element except the first: i = 0
// gives [{"word":"word0"} and i = 1 appends ,{"word":"word1"}.
QByteArray ManyHotWords()
{
    QByteArray reply = "[";
    for (int i = 0; i < 30; ++i)
        reply += (i ? "," : "") + QByteArray("{\"word\":\"word") + QByteArray::number(i) + "\"}";
    return reply + "]";
}

} // namespace

class TstWindowPlaces : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every data row, so each row gets its own empty folder.
    void init();

    void noControlCoversAnother_data();
    void noControlCoversAnother();
    void previewInsideTheMainWindowsScreen_data();
    void previewInsideTheMainWindowsScreen();
    void keysClosePreview_data();
    void keysClosePreview();
    void refreshGlyphSharpAtDoubleDensity();
    void memoryAcrossTwoSetsOfWindows_data();
    void memoryAcrossTwoSetsOfWindows();
    void damagedMemoryGivesDefaults_data();
    void damagedMemoryGivesDefaults();
    void keywordsKeepTheLatestFifty();
    void savingReplacesALinkNeverFollowsIt();

private:
    // Replaced in each init(); the old QTemporaryDir is destroyed then and removes its folder.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Ends with a slash, so callers append file names directly, as in Folder() + "settings.cfg".
    QString Folder() const { return m_folder->path() + "/"; }
};

void TstWindowPlaces::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    TSkinMessageBox::resetTestHooks();
    // With an automatic Ok answer, no message box can block a test waiting for input.
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
}

void TstWindowPlaces::noControlCoversAnother_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<int>("width");
    // Four skins times two widths gives eight rows; width 0 means the window stays at its minimum
    // size.
    for (const char* skin : {"charm", "blue", "dark", "green"}) {
        QTest::addRow("%s, minimum size", skin) << skin << 0;
        QTest::addRow("%s, 700 wide", skin) << skin << 700;
    }
}

void TstWindowPlaces::noControlCoversAnother()
{
    QFETCH(QString, skin);
    QFETCH(int, width);
    FakeService service;
    QVERIFY(service.Start());
    Windows w(Folder(), service.BaseUrl());
    QFile source(QStringLiteral(LUMO_SKIN_SOURCES "/") + skin + ".skin");
    QVERIFY(source.open(QIODevice::ReadOnly));
    w.main.SkinData1->LoadFromText(QString::fromUtf8(source.readAll()));
    w.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.main));
    // Queued before RefreshHotWords so that the request it sends receives the 30 words.
    service.Reply(200, ManyHotWords());
    w.main.RefreshHotWords();
    // Polls for up to 5 s until SendStream() is false, so the words are in the strip before the
    // layout is measured.
    QTRY_VERIFY_WITH_TIMEOUT(!w.mainUi.HttpCliCmd->SendStream(), 5000);

    // Nothing smaller than the minimum is possible.
    w.main.resize(1, 1);
    // Qt clamps resize(1, 1) to the minimum size, so this checks that the minimum is what actually
    // applies.
    QCOMPARE(w.main.size(), w.main.minimumSize());
    if (width)
        w.main.resize(width, w.main.minimumHeight());
    // Lets pending resize and layout events run before any geometry is read.
    QCoreApplication::processEvents();

    const QList<QWidget*> controls{
        w.main.menuBar(), w.mainUi.ed_word,          w.mainUi.btn_search, w.mainUi.SkinStdLabel1,
        w.mainUi.pn4,     w.mainUi.SkinSpeedButton1, w.mainUi.lv1,        w.main.statusBar()};
    const QRect window = w.main.rect();
    // Comparing only j > i checks each pair once: 8 controls give 28 pairs.
    for (int i = 0; i < controls.size(); ++i) {
        const QRect a = RectOf(controls[i]);
        // The object name is the failure message, so the report names the control that is empty or
        // sticks out.
        QVERIFY2(!a.isEmpty() && window.contains(a), qPrintable(controls[i]->objectName()));
        for (int j = i + 1; j < controls.size(); ++j)
            QVERIFY2(!a.intersects(RectOf(controls[j])),
                     qPrintable(controls[i]->objectName() + " / " + controls[j]->objectName()));
    }
    // The keyword box and the button keep their design places; the strip
    // still shows words, and the feedback link stays below the list.
    QCOMPARE(w.mainUi.ed_word->geometry(), QRect(6, 7, 208, 23));
    QCOMPARE(w.mainUi.btn_search->geometry(), QRect(219, 6, 75, 25));
    const QList<TSkinSpeedButton*> words =
        w.mainUi.pn4->findChildren<TSkinSpeedButton*>(Qt::FindDirectChildrenOnly);
    // At least one direct child button must lie wholly inside pn4's rectangle.
    QVERIFY(std::any_of(words.begin(), words.end(), [&](TSkinSpeedButton* b) {
        return w.mainUi.pn4->rect().contains(b->geometry());
    }));
    const QRect link = RectOf(w.mainUi.bbs_link);
    QVERIFY(link.left() >= 0 && link.right() <= window.right());
    QVERIFY(!link.intersects(RectOf(w.mainUi.lv1)));
    // The label's whole text must fit its width without clipping.
    QVERIFY(w.mainUi.SkinStdLabel1->fontMetrics().horizontalAdvance(
                w.mainUi.SkinStdLabel1->text()) <= w.mainUi.SkinStdLabel1->width());
}

void TstWindowPlaces::previewInsideTheMainWindowsScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QPoint>("mainAt");
    QTest::addColumn<QSize>("previewSize");
    QTest::addColumn<bool>("keepsX");
    QTest::addColumn<bool>("keepsY");
    QTest::addColumn<bool>("shrunk");
    // The wide screen is 1920 x 1080 at 0,0; the small one 800 x 600 right
    // of it. Where the offset does not fit, the window meets the far edge.
    QTest::newRow("fits: 200/100 from the corner")
        << "1-wide" << QPoint(100, 50) << QSize(800, 450) << true << true << false;
    // Wanted x is 1000 + 200 = 1200; an 800-wide frame would pass the screen's right edge at 1920,
    // so it is pushed left to meet that edge; y fails in the same way.
    QTest::newRow("wide screen, near its corner")
        << "1-wide" << QPoint(1000, 700) << QSize(800, 450) << false << false << false;
    // Wanted y is 0 + 100 = 100, and 100 + 400 stays under 600, so y is kept; x at 2120 plus 600
    // passes 2720, so the right edge is used.
    QTest::newRow("small screen, top left")
        << "2-small" << QPoint(1920, 0) << QSize(600, 400) << false << true << false;
    QTest::newRow("small screen, lower down")
        << "2-small" << QPoint(1940, 300) << QSize(600, 400) << false << false << false;
    // 1000 x 700 exceeds 800 x 600, so the frame is cut to the available area.
    QTest::newRow("preview larger than the small screen")
        << "2-small" << QPoint(1920, 0) << QSize(1000, 700) << false << false << true;
}

void TstWindowPlaces::previewInsideTheMainWindowsScreen()
{
    QFETCH(QString, screen);
    QFETCH(QPoint, mainAt);
    QFETCH(QSize, previewSize);
    QFETCH(bool, keepsX);
    QFETCH(bool, keepsY);
    QFETCH(bool, shrunk);
    QScreen* target = ScreenNamed(screen);
    QVERIFY2(target, "the test runs with the two screens of tests/ui/screens.json");
    const QRect area = target->availableGeometry();
    Windows w(Folder());
    // Lowers the minimum size so that the 400 x 300 size requested next can be applied.
    w.main.setMinimumSize(100, 100);
    w.main.resize(400, 300);
    w.main.move(mainAt);
    w.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.main));
    // Confirms the window landed on the intended screen; otherwise the expectations built on area
    // would not apply.
    QCOMPARE(QGuiApplication::screenAt(w.main.frameGeometry().center()), target);
    w.wb.resize(previewSize);
    w.wb.show();
    // Shown once only to measure the frame with its decorations; the expected size then includes
    // the title bar and borders.
    const QSize frameSize = w.wb.frameGeometry().size();
    w.wb.hide();

    // One result row, so lv1 has a current index when N3 is triggered.
    w.main.FillResultList("[{\"file_name\":\"a.rar\",\"s_url\":\"http://pan.example/a\","
                          "\"file_id\":\"1\",\"file_size\":1}]");
    w.mainUi.lv1->setCurrentIndex(w.mainUi.lv1_rows->index(0, 0));
    w.mainUi.N3->trigger();
    QVERIFY(w.wb.isVisible());
    const QRect frame = w.wb.frameGeometry();
    // The expected place is 200 to the right and 100 below the main window's position.
    const QPoint wanted = w.main.pos() + QPoint(200, 100);
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())));
    // A shrunk frame fills the available area exactly; otherwise it keeps the size measured above.
    QCOMPARE(frame.size(), shrunk ? area.size() : frameSize);
    if (keepsX)
        QCOMPARE(frame.x(), wanted.x());
    else
        QCOMPARE(frame.right(), area.right());
    if (keepsY)
        QCOMPARE(frame.y(), wanted.y());
    else
        QCOMPARE(frame.bottom(), area.bottom());
}

void TstWindowPlaces::keysClosePreview_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The key and modifiers are stored as int to fit the int columns, and are cast back in
    // keyClick.
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
}

void TstWindowPlaces::keysClosePreview()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Windows w(Folder());
    w.main.show();
    w.wb.show();
    w.wb.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.wb));
    QTest::keyClick(&w.wb, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Hiding may happen after an event round, so this polls for up to 5 s instead of checking
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(!w.wb.isVisible(), 5000);
    QVERIFY(w.main.isVisible());
}

void TstWindowPlaces::refreshGlyphSharpAtDoubleDensity()
{
    Windows w(Folder());
    const QIcon glyph = w.mainUi.SkinSpeedButton1->icon();
    // The icon is requested at 16 x 16 logical pixels for both device pixel ratios.
    QCOMPARE(w.mainUi.SkinSpeedButton1->iconSize(), QSize(16, 16));
    for (qreal ratio : {1.0, 2.0}) {
        // Drawn at the screen's own pixels, not a 16-pixel picture blown up.
        const QPixmap pixmap = glyph.pixmap(QSize(16, 16), ratio);
        // At ratio 2 the pixmap is 32 x 32 physical pixels and reports a devicePixelRatio of 2.
        QCOMPARE(pixmap.size(), QSize(16, 16) * ratio);
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        const QImage image = pixmap.toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) == 255;
        // At least one fully opaque pixel shows that something was drawn, not an empty image.
        QVERIFY(opaque > 0);
    }
}

void TstWindowPlaces::memoryAcrossTwoSetsOfWindows_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("normal windows") << false;
    QTest::newRow("maximised windows") << true;
}

void TstWindowPlaces::memoryAcrossTwoSetsOfWindows()
{
    QFETCH(bool, maximised);
    FakeService service;
    QVERIFY(service.Start());
    const QRect mainPlace(120, 90, 900, 520);
    const QRect previewPlace(300, 200, 640, 400);
    {
        Windows w(Folder(), service.BaseUrl());
        w.main.setGeometry(mainPlace);
        w.wb.setGeometry(previewPlace);
        w.main.show();
        w.wb.show();
        // Maximised after the normal geometry is set, so the normal geometry is still expected to
        // be saved.
        if (maximised) {
            w.main.showMaximized();
            w.wb.showMaximized();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&w.main));
        w.mainUi.lv1->setColumnWidth(0, 210);
        w.mainUi.lv1->setColumnWidth(6, 180);
        // The third keyword has spaces around the first one; the list expected later has two
        // entries, so it counts as the same keyword and moves to the front again.
        for (const char* keyword : {"电影", "教程", " 电影 "}) {
            service.Reply(200, "[]");
            w.mainUi.ed_word->setText(QString::fromUtf8(keyword));
            w.main.StartSearch();
            QTRY_VERIFY_WITH_TIMEOUT(!w.mainUi.HttpCli1->SendStream(), 5000);
        }
        // Closed inside this block, so the first windows are destroyed before the second set reads
        // the folder.
        w.main.close();
    }
    QVERIFY(QFile::exists(WindowMemoryPath(Folder())));
    // settings.cfg keeps its own format, and is not even created for this.
    QVERIFY(!QFile::exists(Folder() + "settings.cfg"));

    // The memory is applied during construction, so column widths are checked even before show().
    Windows w(Folder(), service.BaseUrl());
    QCOMPARE(w.mainUi.lv1->columnWidth(0), 210);
    QCOMPARE(w.mainUi.lv1->columnWidth(6), 180);
    // Column 7 was never resized, so it keeps its default width of 70.
    QCOMPARE(w.mainUi.lv1->columnWidth(7), 70);
    w.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.main));
    QCOMPARE(w.main.isMaximized(), maximised);
    // normalGeometry() must equal the place that was set, even when the window is maximised.
    QCOMPARE(w.main.normalGeometry(), mainPlace);
    w.wb.show();
    QCOMPARE(w.wb.isMaximized(), maximised);
    // For wb, only the size of its normal geometry is compared.
    QCOMPARE(w.wb.normalGeometry().size(), previewPlace.size());

    // The keywords, latest first, complete what is typed.
    auto* keywords = qobject_cast<QStringListModel*>(w.mainUi.ed_word->completer()->model());
    QVERIFY(keywords);
    // Searched in the order A, B, " A ", which gives A, B with the latest first.
    QCOMPARE(keywords->stringList(), QStringList({"电影", "教程"}));
    w.mainUi.ed_word->completer()->setCompletionPrefix(QStringLiteral("教"));
    QCOMPARE(w.mainUi.ed_word->completer()->currentCompletion(), QStringLiteral("教程"));

    // Typing offers them; the search that starts closes the list.
    service.Reply(200, "[]");
    w.mainUi.ed_word->clear();
    w.mainUi.ed_word->setFocus();
    w.mainUi.ed_word->setText(QStringLiteral("电"));
    w.mainUi.ed_word->completer()->setCompletionPrefix(QStringLiteral("电"));
    // complete() opens the popup for the prefix that was set just before.
    w.mainUi.ed_word->completer()->complete();
    QTRY_VERIFY_WITH_TIMEOUT(w.mainUi.ed_word->completer()->popup()->isVisible(), 5000);
    // Return starts a search; the popup must already be closed when keyClick returns.
    QTest::keyClick(w.mainUi.ed_word, Qt::Key_Return);
    QVERIFY(!w.mainUi.ed_word->completer()->popup()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!w.mainUi.HttpCli1->SendStream(), 5000);

    // The keyword box's menu forgets them, also for the next run.
    w.mainUi.N9->trigger();
    QVERIFY(keywords->stringList().isEmpty());
    w.main.close();
    Windows again(Folder());
    QVERIFY(again.main.Memory().Keywords.isEmpty());
}

void TstWindowPlaces::damagedMemoryGivesDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    // Every row below must end with the same defaults and no message box.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("\x01\xff garbage");
    QTest::newRow("truncated") << QByteArray("{\"main\":\"AdnQywADAAAAAAB4AAAAWgAAA");
    QTest::newRow("a JSON array") << QByteArray("[1,2,3]");
    QTest::newRow("wrong types") << QByteArray(
        "{\"main\":12,\"preview\":[],\"columns\":\"wide\",\"keywords\":{}}");
    QTest::newRow("geometry that is no geometry")
        << QByteArray("{\"main\":\"") + QByteArray(600, 'A').toBase64() + "\"}";
    QTest::newRow("column widths out of range")
        << QByteArray("{\"columns\":[350,100,100,100,100,100,250,-5]}");
    QTest::newRow("too few column widths") << QByteArray("{\"columns\":[10,10]}");
    QTest::newRow("keywords that are no texts") << QByteArray("{\"keywords\":[1,null,{},\"\"]}");
    // A single keyword of 400000 characters.
    QTest::newRow("far too large")
        << QByteArray("{\"keywords\":[\"") + QByteArray(400000, 'a') + "\"]}";
}

void TstWindowPlaces::damagedMemoryGivesDefaults()
{
    QFETCH(QByteArray, content);
    QFile file(WindowMemoryPath(Folder()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    Windows w(Folder());
    w.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.main));
    // The defaults: main window 760 x 430, column 0 at 350, column 7 at 70, wb at 800 x 450.
    QCOMPARE(w.main.size(), QSize(760, 430));
    QCOMPARE(w.mainUi.lv1->columnWidth(0), 350);
    QCOMPARE(w.mainUi.lv1->columnWidth(7), 70);
    QVERIFY(w.main.Memory().Keywords.isEmpty());
    QCOMPARE(w.wb.size(), QSize(800, 450));
    // Damaged memory is ignored silently; no message of any kind is shown.
    QVERIFY(TSkinMessageBox::takeShownMessages().isEmpty());
}

void TstWindowPlaces::keywordsKeepTheLatestFifty()
{
    TWindowMemory memory;
    // Keywords 词0 to 词59, each added in front; with a cap of 50, 词59 down to 词10 remain.
    for (int i = 0; i < 60; ++i)
        memory.RememberKeyword(QStringLiteral("词%1").arg(i));
    // 词20 is already in the list, so it moves to the front and the size stays at 50; 词10 stays
    // last.
    memory.RememberKeyword(QStringLiteral("词20"));
    QCOMPARE(memory.Keywords.size(), 50);
    QCOMPARE(memory.Keywords.first(), QStringLiteral("词20"));
    QCOMPARE(memory.Keywords.at(1), QStringLiteral("词59"));
    QCOMPARE(memory.Keywords.last(), QStringLiteral("词10"));
    QVERIFY(memory.Save(WindowMemoryPath(Folder())));
    // Saving and loading again gives the same list in the same order.
    QCOMPARE(TWindowMemory::Load(WindowMemoryPath(Folder())).Keywords, memory.Keywords);
}

void TstWindowPlaces::savingReplacesALinkNeverFollowsIt()
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + "/other.json";
    QFile other(target);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("not yours");
    other.close();
    const QString path = WindowMemoryPath(Folder());
    // The memory path becomes a link to a file in another folder.
    QVERIFY(QFile::link(target, path));

    TWindowMemory memory;
    memory.RememberKeyword(QStringLiteral("电影"));
    QVERIFY(memory.Save(path));
    // After Save, the path is a regular file and the link target still holds its old content.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("not yours"));
    QCOMPARE(TWindowMemory::Load(path).Keywords, QStringList{"电影"});
    // Nothing is left beside it.
    QCOMPARE(QDir(Folder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The application object is built before the test object, because widgets need an application to
// exist.
int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    TstWindowPlaces test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowplaces.moc"
