#include "app/client_setup.h"
#include "app/service_launcher.h"
#include "app/window_links.h"
#include "app/wdRunOnce.h"
#include "platform/end_signals.h"
#include "platform/session_bus.h"
#include "skin/skin_application.h"
#include "ui/uMain.h"
#include "ui/uReport.h"
#include "ui/uSkin.h"
#include "ui/uVersion.h"
#include "ui/uWB.h"
#include "util/app_paths.h"

#include <QIcon>
#include <QUrl>

int main(int argc, char** argv)
{
    // Before anything can ask for a session bus: none of our own.
    TSessionBus::StartNoneOfOurOwn();
    // The slot is opened before the application object exists.
    RunOnceInit();

    int result = 0;
    {
        // The client reads no command line: Qt sees the program name only.
        char fallbackName[] = "lumo";
        char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
        int qtArgc = 1;
        TApplication app(qtArgc, qtArgv);
        SetUpClientApplication();
        TApplication::setWindowIcon(QIcon(QStringLiteral(":/lumo/lumo.png")));
        // Desktops match the windows to the desktop entry and its icon.
        TApplication::setDesktopFileName(QStringLiteral("lumo"));

        if (!RunOnceCheck()) {
            const TAppPaths paths = TAppPaths::ForApplicationFolder(
                QCoreApplication::applicationDirPath() + QLatin1Char('/'));
            // A folder that cannot be made shows up when a file is written there.
            paths.CreateUserFolders();
            // The main window first: it holds the skin every other window draws from.
            TMainForm MainForm(paths, CompiledBaseUrl());
            TWBForm WBForm(MainForm);
            TSkinFrm SkinFrm(MainForm);
            TVerFrm VerFrm(MainForm);
            TRpForm RpForm(MainForm);
            ConnectWindows(MainForm, WBForm, SkinFrm, VerFrm, RpForm);
            // An installed client brings its own service, or uses the
            // system's; a portable one is started beside it (./run). The
            // connection layer talks to no loopback port of another user.
            TServiceLauncher launcher(paths.InstallationFile(QStringLiteral("lumo-service")),
                                      paths.ServiceDataFolder(),
                                      paths.InstallationFile(QStringLiteral("skins-sample")));
            QObject::connect(&launcher, &TServiceLauncher::StatusText, &MainForm,
                             &TMainForm::ShowServiceState);
            // A logout, a shutdown or a closed terminal ends the client the way
            // its close button does: the memory is written, the loop ends and
            // the service started here is stopped.
            TEndSignals endSignals;
            QObject::connect(&endSignals, &TEndSignals::Received, &MainForm,
                             [&MainForm] { MainForm.close(); });
            // The session manager may still cancel the logout: only save.
            QObject::connect(&app, &QGuiApplication::commitDataRequest, &MainForm,
                             &TMainForm::SaveWindowMemory);
            MainForm.show();
            if (!paths.IsPortable())
                launcher.Start(QUrl(MainForm.base_url));
            result = TApplication::exec();
        }
        RunOnceDone();
    }
    return result;
}
