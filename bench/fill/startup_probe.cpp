// Start-up probe for fill_bench: starts like the client (the application
// object and the five windows in their order, the main window shown) and
// prints "shown" once the main window's first frame is complete.
#include "bench/fill/first_frame.h"
#include "skin/skin_application.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/uMain.h"

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    FirstFrame firstFrame;
    const QString appFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    TestWindows windows(appFolder);
    windows.StopHotWordTimers();
    windows.main.installEventFilter(&firstFrame);
    windows.main.show();
    return TApplication::exec();
}
