// Docs helper: shows the main window and the preview window on one detail
// page, the way opening a hit from the result list does, for a screenshot.
// Usage: preview_shot DETAIL_URL SECONDS VALUE VIEWS FILE_NAME SHARE_URL
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/uMain.h"
#include "ui/uWB.h"

#include <QTimer>

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    if (argc < 7)
        return 2;
    const QString url = QString::fromLocal8Bit(argv[1]);
    const int seconds = QByteArray(argv[2]).toInt();

    TestWindows w(QCoreApplication::applicationDirPath() + "/../bin/");
    w.main.show();

    w.main.view_url = url;
    w.main.sel_file_id = url.section('-', -1).toLatin1();
    w.main.sel_value = argv[3];
    w.main.sel_views = argv[4];
    w.main.sel_share_url = argv[6];
    w.wb.ShowHit(QString::fromLocal8Bit(argv[5]) + "- [" + QString::fromLocal8Bit(argv[6]) +
                 "] - Lumo网盘搜索结果预览");
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
