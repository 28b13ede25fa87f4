/*
 * Qt Test suite for the main window's result list. A GBK-encoded JSON reply is fed to
 * FillResultList, and the tests check header sorting, the placeholder row for an empty reply, the
 * Enter, Ctrl+C and context-menu actions, cell alignment, the status-bar text, and what happens
 * when no program opens web addresses. Before each test, init shows a fresh Fixture over a
 * temporary folder, records opened URLs in m_opened through the shell hook and makes message boxes
 * answer Ok at once. cleanup undoes this and resets the default locale to C. Rows are compared as
 * lists of file ids read from column 7.
 */
#include "platform/session_bus.h"
#include "platform/shell_open.h"
#include "skin/skin_message_box.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/result_list_model.h"
#include "ui/uMain.h"
#include "ui/uWB.h"
#include "util/gbk.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QHeaderView>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// One hit; `size` is a JSON token, a number or a quoted text.
QByteArray Hit(const QString& name, const QString& ext, const QString& size, const QString& value,
               const QString& views, const QString& time, const QString& place, const QString& id)
{
    return Gbk::fromUnicode(
        QStringLiteral("{\"file_name\":\"%1\",\"file_extension\":\"%2\",\"file_size\":%3,"
                       "\"file_value\":\"%4\",\"file_views\":\"%5\",\"file_time\":\"%6\","
                       "\"s_url\":\"http://pan.example/s/%7\",\"file_id\":\"%8\"}")
            .arg(name, ext, size, value, views, time, place, id));
}

// Five hits built so that every column has ties, a missing value and an
// order as numbers that differs from the order as texts.
QByteArray Reply()
{
    // For size, a number order puts 500, 2048, "2048", 1048576 with "x" last, but a text order
    // would put "1048576" before "2048" before "500". Ids 11 and 103 tie at 2048 and keep their
    // reply order.
    return "[" +
           Hit(QStringLiteral("天津.rar"), "rar", "2048", "8.5", "120", "2013-09-20", "1", "11") +
           "," +
           Hit(QStringLiteral("北京.zip"), "zip", "1048576", "9", "5", "2013-10-01", "2", "2") +
           "," +
           Hit(QStringLiteral("上海.rar"), "rar", "\"2048\"", "10", "120", "2013-09-20", "3",
               "103") +
           "," + Hit(QStringLiteral("上海.rar"), "iso", "\"x\"", "", "40", "", "4", "4") + "," +
           Hit(QStringLiteral("重庆.7z"), "7z", "500", "7.25", "1000", "2012-01-31", "5", "50") +
           "]";
}
// The file ids in the order the reply lists them.
const QStringList kServiceOrder{"11", "2", "103", "4", "50"};

struct Fixture
{
    explicit Fixture(const QString& folder) : w(folder)
    {
        // Stops the hot-word timers so that nothing else refreshes the window during a test.
        w.StopHotWordTimers();
        // Every header in view, so that a click can reach it.
        main.resize(1400, 500);
    }
    // The file ids from top to bottom.
    QStringList Ids() const
    {
        QStringList ids;
        for (int r = 0; r < ui.lv1_rows->rowCount(); ++r)
            ids << ui.lv1_rows->data(ui.lv1_rows->index(r, 7), Qt::DisplayRole).toString();
        return ids;
    }
    void ClickHeader(int column)
    {
        QHeaderView* header = ui.lv1->header();
        // Ten pixels into the section and halfway down the header, so the click lands on that
        // header and not on a border between sections.
        const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // Uses column 1 only as a cell in the row; the whole row becomes current.
    void Select(int row) { ui.lv1->setCurrentIndex(ui.lv1_rows->index(row, 1)); }

    TestWindows w;
    // These references are bound after w, which is declared first, so they point at a fully built
    // TestWindows.
    TMainForm& main = w.main;
    TWBForm& wb = w.wb;
    const MainControls& ui = w.mainUi;
};

} // namespace

class TstResultList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headerClickSortsAndReverses_data();
    void headerClickSortsAndReverses();
    void newReplyAndPlaceholderKeepTheServiceOrder();
    void hitActions_data();
    void hitActions();
    void numbersRightAlignedAndCountInStatusBar();
    void shareAddressWithoutAnOpener_data();
    void shareAddressWithoutAnOpener();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Fixture> f;
    QList<QUrl> m_opened;
};

void TstResultList::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    TSkinMessageBox::resetTestHooks();
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    m_opened.clear();
    TShell::SetOpenHook([this](const QUrl& url) { m_opened << url; });
    f = std::make_unique<Fixture>(m_folder->path() + "/");
    f->main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->main));
}

void TstResultList::cleanup()
{
    f.reset();
    TShell::SetOpenHook(nullptr);
    QLocale::setDefault(QLocale::c());
    TSkinMessageBox::resetTestHooks();
}

void TstResultList::headerClickSortsAndReverses_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    QTest::addColumn<QStringList>("descending");
    // Ties keep the service's order both ways; missing values go last.
    QTest::newRow("name, by pinyin") << 0 << QStringList{"2", "50", "103", "4", "11"}
                                     << QStringList{"11", "103", "4", "50", "2"};
    QTest::newRow("type") << 1 << QStringList{"50", "4", "11", "103", "2"}
                          << QStringList{"2", "11", "103", "4", "50"};
    QTest::newRow("size in bytes") << 2 << QStringList{"50", "11", "103", "2", "4"}
                                   << QStringList{"2", "11", "103", "50", "4"};
    // Values 7.25, 8.5, 9 and 10 go in number order, and id 4's empty value stays last even when
    // descending.
    QTest::newRow("value as number") << 3 << QStringList{"50", "11", "2", "103", "4"}
                                     << QStringList{"103", "2", "11", "50", "4"};
    // Views 5, 40, 120, 120, 1000; the tie between ids 11 and 103 keeps reply order in both
    // directions.
    QTest::newRow("views as number") << 4 << QStringList{"2", "4", "11", "103", "50"}
                                     << QStringList{"50", "11", "103", "4", "2"};
    // The empty date of id 4 goes last both ways, like every missing value.
    QTest::newRow("date") << 5 << QStringList{"50", "11", "103", "2", "4"}
                          << QStringList{"2", "11", "103", "50", "4"};
    QTest::newRow("address") << 6 << QStringList{"11", "2", "103", "4", "50"}
                             << QStringList{"50", "4", "103", "2", "11"};
    QTest::newRow("id as number") << 7 << QStringList{"2", "4", "11", "50", "103"}
                                  << QStringList{"103", "50", "11", "4", "2"};
}

void TstResultList::headerClickSortsAndReverses()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    QFETCH(QStringList, descending);
    // Pinyin order for the name column depends on a Chinese default locale; cleanup restores the C
    // locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    f->main.FillResultList(Reply());
    QCOMPARE(f->Ids(), kServiceOrder);

    // The selected hit stays selected while the rows move.
    f->Select(1);
    f->ClickHeader(column);
    QCOMPARE(f->Ids(), ascending);
    // The current row must follow id 2 to its new place.
    QCOMPARE(f->ui.lv1->currentIndex().row(), int(ascending.indexOf("2")));
    f->ClickHeader(column);
    QCOMPARE(f->Ids(), descending);
    // After the descending sort the selection is still id 2, so its address, ending in s/2, is the
    // one opened.
    f->main.OpenSelectedHit(false);
    QCOMPARE(m_opened, QList<QUrl>{QUrl("http://pan.example/s/2")});
}

void TstResultList::newReplyAndPlaceholderKeepTheServiceOrder()
{
    f->main.FillResultList(Reply());
    // An ascending sort by id puts id 2 first, proving the sort took effect before the refill.
    f->ClickHeader(7);
    QCOMPARE(f->Ids().first(), QStringLiteral("2"));

    // A new reply comes in the service's order, with no sort arrow.
    f->main.FillResultList(Reply());
    QCOMPARE(f->Ids(), kServiceOrder);
    // -1 means no column shows a sort indicator.
    QCOMPARE(f->ui.lv1->header()->sortIndicatorSection(), -1);

    // The placeholder row stays alone whatever is clicked.
    f->main.FillResultList("[]");
    for (int column : {0, 2, 0})
        f->ClickHeader(column);
    QCOMPARE(f->ui.lv1_rows->rowCount(), 1);
    QCOMPARE(f->ui.lv1_rows->data(f->ui.lv1_rows->index(0, 0), Qt::DisplayRole).toString(),
             QStringLiteral("...暂无文件..."));
}

void TstResultList::hitActions_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("previewShown");
    QTest::addColumn<QString>("clipboard");
    const QByteArray hit = "[{\"file_name\":\"a.rar\",\"file_size\":1,"
                           "\"s_url\":\"  http://pan.example/a \",\"file_id\":\"7\"}]";
    const QString untouched = QStringLiteral("before");
    QTest::newRow("hit, Enter") << hit << "enter" << true << untouched;
    QTest::newRow("hit, Ctrl+C") << hit << "ctrl+c" << false << "http://pan.example/a";
    QTest::newRow("hit, 复制地址") << hit << "menu" << false << "http://pan.example/a";
    // The placeholder row opens nothing and copies nothing.
    QTest::newRow("placeholder, Enter") << QByteArray("[]") << "enter" << false << untouched;
    QTest::newRow("placeholder, Ctrl+C") << QByteArray("[]") << "ctrl+c" << false << untouched;
    QTest::newRow("placeholder, menu") << QByteArray("[]") << "menu" << false << untouched;
}

void TstResultList::hitActions()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, action);
    QFETCH(bool, previewShown);
    QFETCH(QString, clipboard);
    // A known clipboard text, so that an untouched clipboard can be told from a copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    f->main.FillResultList(reply);
    f->Select(0);
    f->ui.lv1->setFocus();
    const bool hit = reply != "[]";

    if (action == "enter") {
        QTest::keyClick(f->ui.lv1, Qt::Key_Return);
    } else if (action == "ctrl+c") {
        QTest::keyClick(f->ui.lv1, Qt::Key_C, Qt::ControlModifier);
    } else {
        // The menu holds the two opening items and the copy; none for the
        // placeholder row.
        const QRect row = f->ui.lv1->visualRect(f->ui.lv1_rows->index(0, 0));
        // Emits the signal directly instead of right-clicking, so no platform menu handling is
        // involved.
        emit f->ui.lv1->customContextMenuRequested(row.center());
        // The menu pops up only over a real hit.
        QCOMPARE(f->ui.pm1->isVisible(), hit);
        QStringList items;
        for (QAction* item : f->ui.pm1->actions())
            items << item->text();
        QCOMPARE(items, QStringList({"结果预览", "浏览器打开", "复制地址"}));
        if (hit)
            f->ui.N8->trigger();
        // Hidden so that the open menu cannot catch input in later steps.
        f->ui.pm1->hide();
    }
    QCOMPARE(f->wb.isVisible(), previewShown);
    if (previewShown)
        QCOMPARE(f->main.sel_file_id, QByteArray("7"));
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // A copy says so in the status bar.
    if (clipboard != QStringLiteral("before"))
        QCOMPARE(f->main.statusBar()->currentMessage(),
                 QStringLiteral("已复制文件地址：") + clipboard);
    // None of these actions may open an address in a browser.
    QVERIFY(m_opened.isEmpty());
}

void TstResultList::numbersRightAlignedAndCountInStatusBar()
{
    f->main.FillResultList(Reply());
    TResultListModel* rows = f->ui.lv1_rows;
    for (int c = 0; c < TResultListModel::kColumnCount; ++c) {
        // Size, value, views and id are the numeric columns.
        const bool number = c == 2 || c == 3 || c == 4 || c == 7;
        const auto cell =
            rows->data(rows->index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>();
        QCOMPARE(bool(cell & Qt::AlignRight), number);
    }
    // A reply alone does not say how many were found: only what it shows.
    QCOMPARE(f->main.statusBar()->currentMessage(), QStringLiteral("显示 5 个文件"));
    f->main.FillResultList("[]");
    QCOMPARE(f->main.statusBar()->currentMessage(), QStringLiteral("没有找到相关文件"));
}

void TstResultList::shareAddressWithoutAnOpener_data()
{
    QTest::addColumn<bool>("fromPreview");
    QTest::addColumn<bool>("opener");
    QTest::newRow("浏览器打开 in the list, no opener") << false << false;
    QTest::newRow("浏览器打开 in the preview, no opener") << true << false;
    QTest::newRow("浏览器打开 in the list, xdg-open there") << false << true;
}

// With nothing on the system that opens web addresses, the user is told in
// the window that asked, and the address waits on the clipboard; with
// xdg-open there, the address goes to it and nothing is said.
void TstResultList::shareAddressWithoutAnOpener()
{
    QFETCH(bool, fromPreview);
    QFETCH(bool, opener);
    // The system's own opening, in a system that has no browser and maybe
    // an xdg-open that notes what it was given.
    TShell::SetOpenHook(nullptr);
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString noted = bin.path() + "/opened";
    if (opener) {
        QFile script(bin.path() + "/xdg-open");
        QVERIFY(script.open(QIODevice::WriteOnly));
        // It also notes the session bus it was given.
        script.write("#!/bin/sh\nprintf '%s %s' \"$1\" \"${DBUS_SESSION_BUS_ADDRESS-none}\" > '" +
                     noted.toUtf8() + "'\n");
        script.close();
        // Read and execute for the owner only, enough for the shell to run it.
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Restores PATH and the bus address on every exit from the test, including failed checks and
    // the early return.
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    });
    // PATH holds only the temporary folder, so xdg-open exists only in the rows that wrote it.
    qputenv("PATH", QFile::encodeName(bin.path()));
    // A session without a bus, where the client blanked the address for
    // itself: the browser gets the session as it was.
    qputenv("DBUS_SESSION_BUS_ADDRESS", TSessionBus::kNoBus);
    // Clears the variables that might name a browser or a desktop, so none can supply another way
    // to open the address.
    for (const char* name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        qunsetenv(name);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    const QString address = QStringLiteral("http://pan.example/s/9");
    // Place "9" makes this hit's address the one in address.
    f->main.FillResultList("[" + Hit("a.rar", "rar", "1", "1", "1", "", "9", "9") + "]");
    f->Select(0);
    QWidget* asking = &f->main;
    if (fromPreview) {
        // Sets the preview's address directly; the list selection is not what the preview button
        // uses.
        f->main.sel_share_url = address.toLatin1();
        asking = &f->wb;
        f->wb.show();
        QTest::mouseClick(f->w.wbUi.btn_view, Qt::LeftButton);
    } else {
        // N4 is the list's browser-open item named in the rows.
        f->ui.N4->trigger();
    }

    const QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    if (opener) {
        QVERIFY(shown.isEmpty());
        const auto given = [&noted] {
            QFile file(noted);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // xdg-open runs as a separate process, so the file is polled for up to 5 seconds. "none"
        // shows that the child got the bus variable unset, not the blanked value set above.
        QTRY_COMPARE_WITH_TIMEOUT(given(), address.toUtf8() + " none", 5000);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        return;
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("提示信息"));
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("系统中没有可以打开网页地址的程序")),
             qPrintable(shown[0].text));
    QVERIFY2(shown[0].text.endsWith(address), qPrintable(shown[0].text));
    // The message is owned by the window whose button asked.
    QCOMPARE(shown[0].owner.data(), asking);
    // With nothing to open it, the address is left on the clipboard.
    QCOMPARE(QGuiApplication::clipboard()->text(), address);
}

int main(int argc, char** argv)
{
    // The application object must exist before the fixture's widgets are made in init.
    TestApplication app(argc, argv);
    TstResultList test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resultlist.moc"
