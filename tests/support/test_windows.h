#pragma once

#include "app/client_setup.h"
#include "tests/support/window_controls.h"

#include <QString>

#include <memory>

class QWidget;
class TAppPaths;
class TMainForm;
class TRpForm;
class TSkinFrm;
class TVerFrm;
class TWBForm;

// The five windows, created in the entry point's order and connected as it
// connects them, with their controls at hand. Only the main window is shown
// by a test; the others show themselves as in the client.
class TestWindows
{
public:
    // A folder ending in "/" converts to a portable layout in that folder.
    // The windows talk to the service at `baseUrl`.
    explicit TestWindows(const TAppPaths& paths, const QString& baseUrl = CompiledBaseUrl());
    ~TestWindows();

    // The hot-word timers of a new main window, off: tests that do not
    // look at hot words are spared the requests they start.
    void StopHotWordTimers();
    // Destroys one of the other windows before the main window, as a
    // window closed for good would be; its reference must not be used after.
    void Destroy(const QWidget& window);

private:
    std::unique_ptr<TMainForm> m_main;
    std::unique_ptr<TWBForm> m_wb;
    std::unique_ptr<TSkinFrm> m_skin;
    std::unique_ptr<TVerFrm> m_ver;
    std::unique_ptr<TRpForm> m_report;

public:
    TMainForm& main;
    TWBForm& wb;
    TSkinFrm& skin;
    TVerFrm& ver;
    TRpForm& report;

    const MainControls mainUi;
    const PreviewControls wbUi;
    const SkinManagerControls skinUi;
    const VersionControls verUi;
    const ReportControls reportUi;
};
