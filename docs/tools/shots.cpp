// lumo-shots: renders the sample skin previews and the documentation
// screenshots from real windows. Not part of the client.
//
//   lumo-shots previews SKINDIR SAMPLEDIR OUTDIR
//       offscreen: writes <source>.jpg (381 x 255) for every sample skin
//   lumo-shots scene SKINDIR SAMPLEDIR APPDIR SKIN manager|main|menu|minimum OUT.png
//       under X (xvfb-run): shows the windows and captures the screen

#include "skin/skin_application.h"
#include "skin/skin_data.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/uMain.h"
#include "ui/uSkin.h"
#include "ui/uVersion.h"
#include "util/gbk.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

namespace {

struct Sample
{
    const char* id;
    const char* source;
};
// previews selects the list row by a sample's index in this array, so this order has to match the
// name list given to FillList (Charm is row 0, Green is row 3).
const Sample kSamples[] = {
    {"Charm", "charm"}, {"Dark", "dark"}, {"Blue", "blue"}, {"Green", "green"}};

// An application folder with the sample skins cached, as after downloads.
void fillFolder(const QString& folder, const QString& appDir, const QString& sampleDir)
{
    // QFile::copy does not overwrite an existing file, so these copies expect a new folder, such
    // as the temporary one each caller makes.
    QDir().mkpath(folder + "skins");
    QDir().mkpath(folder + "res");
    QFile::copy(appDir + "/res/loading.jpg", folder + "res/loading.jpg");
    QFile::copy(appDir + "/info.txt", folder + "info.txt");
    for (const Sample& s : kSamples) {
        QFile::copy(sampleDir + "/" + s.id + ".skn", folder + "skins/" + s.id + ".skn");
        QFile::copy(sampleDir + "/" + s.id + ".jpg", folder + "skins/" + s.id + ".jpg");
    }
}

// A reply as the service sends it for "教程", and the hot words beside it.
void fillSortedList(TMainForm& main)
{
    const MainControls mainUi(main);
    const struct
    {
        const char* name;
        const char* ext;
        qint64 size;
        const char* value;
        const char* views;
        const char* time;
    } hits[] = {
        {"Python编程入门教程.pdf", "pdf", 5347737, "8.6", "1532", "2013-09-12"},
        {"摄影后期调色教程合集.rar", "rar", 1288490188, "9.1", "2890", "2013-08-30"},
        {"吉他自学教程(视频).mp4", "mp4", 734003200, "7.4", "966", "2013-09-18"},
        {"C语言程序设计教程.chm", "chm", 2411724, "8.0", "4120", "2013-07-02"},
        {"PS抠图教程.zip", "zip", 48234496, "6.9", "712", "2013-09-20"},
        {"Excel函数教程.xls", "xls", 389120, "7.8", "2305", "2013-06-15"},
        {"日语五十音教程.mp3", "mp3", 15938355, "8.3", "1108", "2013-09-01"},
        {"素描基础教程.pdf", "pdf", 27787264, "7.1", "845", "2013-08-11"},
    };
    // The reply is built as Unicode JSON text and turned into GBK bytes only when handed over,
    // which is the form FillResultList and FillHotWords are given.
    QString reply = QStringLiteral("[");
    // Each hit takes the next id for both s_url and file_id, running from 31870 for the first to
    // 31877 for the eighth.
    int id = 31870;
    for (const auto& h : hits) {
        // A comma goes before every object except the first, since at that point the reply holds
        // only "[" and has size 1.
        if (reply.size() > 1)
            reply += QLatin1Char(',');
        // arg replaces the lowest-numbered markers left, so the chain fills %1 and %2, then %3,
        // then %4 to %6, and finally both %7 markers with the same id. file_size stays an unquoted
        // number.
        reply += QStringLiteral("{\"file_name\":\"%1\",\"file_extension\":\"%2\","
                                "\"file_size\":%3,\"file_value\":\"%4\",\"file_views\":\"%5\","
                                "\"file_time\":\"%6\",\"s_url\":\"http://pan.example/s/%7\","
                                "\"file_id\":\"%7\"}")
                     .arg(QString::fromUtf8(h.name), QString::fromUtf8(h.ext))
                     .arg(h.size)
                     .arg(QString::fromUtf8(h.value), QString::fromUtf8(h.views),
                          QString::fromUtf8(h.time))
                     .arg(id++);
    }
    main.FillResultList(Gbk::fromUnicode(reply + QLatin1Char(']')));
    main.FillHotWords(Gbk::fromUnicode(QStringLiteral(
        "[{\"word\":\"美剧\"},{\"word\":\"小说\"},{\"word\":\"电影\"},{\"word\":\"教程\"}]")));
    mainUi.ed_word->setText(QStringLiteral("教程"));
    // Sorted by size, largest first.
    mainUi.lv1->header()->setSortIndicator(2, Qt::DescendingOrder);
}

// Makes the given skin the main window's current one by name, then fills the manager's list with
// the four sample names in kSamples order.
void prepareManager(TSkinFrm& frm, TMainForm& main, const QByteArray& id)
{
    main.skin_name = Gbk::toUnicode(id);
    frm.FillList("Charm,Dark,Blue,Green");
}

// Each sample gets a new temporary folder and a new set of windows, so no skin starts from
// another's state. Returns 1 at the first skin file that cannot be opened or preview that cannot
// be saved, with earlier previews already written, and 0 otherwise.
int previews(const QString& skinDir, const QString& appDir, const QString& outDir)
{
    for (const Sample& s : kSamples) {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/";
        fillFolder(folder, appDir, QString());
        TestWindows w(folder);
        TMainForm& main = w.main;
        TSkinFrm& frm = w.skin;
        TVerFrm& ver = w.ver;
        QFile source(skinDir + "/" + s.source + ".skin");
        if (!source.open(QIODevice::ReadOnly))
            return 1;
        // The skin is loaded from its text form in skinDir rather than from a .skn file.
        main.SkinData1->LoadFromText(QString::fromUtf8(source.readAll()));
        main.skin_name = s.id;
        frm.FillList(QByteArray("Charm,Dark,Blue,Green"));
        // &s - kSamples is the sample's index in the array, for example 2 for Blue.
        w.skinUi.SLBox->setCurrentRow(int(&s - kSamples));
        // The picture area shows the about window in the same skin.
        QFile info(appDir + "/info.txt");
        info.open(QIODevice::ReadOnly);
        w.verUi.VerM1->setPlainText(Gbk::toUnicode(info.readAll()));
        // Showing the window and processing events lets it be laid out and painted in the skin
        // before grab. The image is then fitted inside 381 x 255 with its aspect ratio kept.
        ver.show();
        QCoreApplication::processEvents();
        w.skinUi.PVImg->setPixmap(QPixmap::fromImage(
            ver.grab().toImage().scaled(381, 255, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        ver.hide();
        frm.show();
        QCoreApplication::processEvents();
        // The skin manager itself in that skin, cut to the picture area.
        const QImage shot = frm.grab().toImage();
        // This scales until both sides reach at least 381 x 255, and the centred piece is then cut
        // out; a 600 x 300 shot becomes 510 x 255 and is cut from x = 64, y = 0.
        const QImage scaled =
            shot.scaled(381, 255, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QImage preview =
            scaled.copy((scaled.width() - 381) / 2, (scaled.height() - 255) / 2, 381, 255);
        if (!preview.save(outDir + "/" + s.source + ".jpg", "JPEG", 88))
            return 1;
    }
    return 0;
}

// Shows the main window, then after 300 ms the part chosen by what. At 1500 ms it captures the
// main window's frame rectangle from the root window with the import command and quits the event
// loop.
int scene(const QString& skinDir, const QString& sampleDir, const QString& appDir,
          const QString& skin, const QString& what, const QString& out)
{
    Q_UNUSED(skinDir);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    fillFolder(folder, appDir, sampleDir);
    TestWindows w(folder, QStringLiteral("http://127.0.0.1:9/"));
    TMainForm& main = w.main;
    TSkinFrm& frm = w.skin;
    TVerFrm& ver = w.ver;
    // For Charm nothing is loaded, so the windows keep the skin they start with.
    if (skin != "Charm")
        main.SkinData1->LoadFromFile(folder + "skins/" + skin + ".skn");
    main.move(40, 30);
    main.show();
    // Both lambdas capture locals by reference; this holds because exec below runs until the
    // second timer quits, and only then does scene return. Any what other than manager, minimum or
    // menu shows the about window.
    QTimer::singleShot(300, [&] {
        if (what == "manager") {
            prepareManager(frm, main, skin.toLatin1());
            frm.move(150, 90);
            frm.show();
        } else if (what == "minimum") {
            // The window is shrunk to its minimum size before the list is filled, so the shot
            // shows the filled list at that size.
            main.resize(main.minimumSize());
            fillSortedList(main);
        } else if (what == "menu") {
            // The help menu dropped down from the menu bar.
            main.menuBar()->setActiveAction(w.mainUi.N6->menuAction());
        } else {
            QFile info(folder + "info.txt");
            info.open(QIODevice::ReadOnly);
            w.verUi.VerM1->setPlainText(Gbk::toUnicode(info.readAll()));
            ver.setWindowTitle(QStringLiteral("关于软件"));
            ver.move(170, 80);
            ver.show();
        }
    });
    QTimer::singleShot(1500, [&] {
        // The crop string has the form width x height + x + y, for example 640x480+40+30;
        // frameGeometry includes any window frame.
        const QRect area = main.frameGeometry();
        const QString crop = QStringLiteral("%1x%2+%3+%4")
                                 .arg(area.width())
                                 .arg(area.height())
                                 .arg(area.x())
                                 .arg(area.y());
        // execute waits for import to finish, so the file is written before the loop quits.
        QProcess::execute("import", {"-window", "root", "-crop", crop, out});
        QCoreApplication::quit();
    });
    // The result is the event loop's exit code, which is 0 after quit.
    return TApplication::exec();
}

} // namespace

// Dispatches on the subcommand and on the exact argument count, which includes the program name.
// Anything else prints the usage to stderr and returns 2.
int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == "previews")
        return previews(args[2], args[3], args[4]);
    if (args.size() == 8 && args[1] == "scene")
        return scene(args[2], args[3], args[4], args[5], args[6], args[7]);
    std::fprintf(stderr, "usage: see docs/tools/shots.cpp\n");
    return 2;
}
