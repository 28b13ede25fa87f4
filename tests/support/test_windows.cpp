/*
 * Owns the five windows and builds them in a fixed order: first the main window, then the four
 * others, each given the main window, and then ConnectWindows ties them together. The control
 * structs look up each window's controls once, in the constructor. Destruction frees the others
 * before the main window, and Destroy lets a test free one of them earlier.
 */
#include "tests/support/test_windows.h"

#include "app/window_links.h"
#include "ui/uMain.h"
#include "ui/uReport.h"
#include "ui/uSkin.h"
#include "ui/uVersion.h"
#include "ui/uWB.h"
#include "util/app_paths.h"

#include <QTimer>

// The references and control structs are declared after the owning pointers, so they are
// initialised after them and bind to windows that already exist.
TestWindows::TestWindows(const TAppPaths& paths, const QString& baseUrl)
    : m_main(std::make_unique<TMainForm>(paths, baseUrl)), m_wb(std::make_unique<TWBForm>(*m_main)),
      m_skin(std::make_unique<TSkinFrm>(*m_main)), m_ver(std::make_unique<TVerFrm>(*m_main)),
      m_report(std::make_unique<TRpForm>(*m_main)), main(*m_main), wb(*m_wb), skin(*m_skin),
      ver(*m_ver), report(*m_report), mainUi(main), wbUi(wb), skinUi(skin), verUi(ver),
      reportUi(report)
{
    ConnectWindows(main, wb, skin, ver, report);
}

// The other windows go first, as at the end of the entry point: they read
// the main window until they are gone.
TestWindows::~TestWindows()
{
    m_report.reset();
    m_ver.reset();
    m_skin.reset();
    m_wb.reset();
}

void TestWindows::StopHotWordTimers()
{
    mainUi.tmr1->stop();
    mainUi.tmr2->stop();
}

void TestWindows::Destroy(const QWidget& window)
{
    // A widget that is not one of the four others, or one already destroyed, matches nothing and
    // is left alone. The main window is never freed here.
    if (&window == m_wb.get())
        m_wb.reset();
    else if (&window == m_skin.get())
        m_skin.reset();
    else if (&window == m_ver.get())
        m_ver.reset();
    else if (&window == m_report.get())
        m_report.reset();
}
