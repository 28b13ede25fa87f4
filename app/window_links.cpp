#include "app/window_links.h"

#include "ui/uMain.h"
#include "ui/uReport.h"
#include "ui/uSkin.h"
#include "ui/uVersion.h"
#include "ui/uWB.h"

void ConnectWindows(TMainForm& MainForm, TWBForm& WBForm, TSkinFrm& SkinFrm, TVerFrm& VerFrm,
                    TRpForm& RpForm)
{
    // The main window opens the others.
    QObject::connect(&MainForm, &TMainForm::PreviewRequested, &WBForm, &TWBForm::ShowHit);
    QObject::connect(&MainForm, &TMainForm::SkinManagerRequested, &SkinFrm, &TSkinFrm::exec);
    QObject::connect(&MainForm, &TMainForm::TextWindowRequested, &VerFrm, &TVerFrm::ShowText);
    // The preview window's place is remembered with the main window's.
    QObject::connect(&MainForm, &TMainForm::SavingMemory, &WBForm, [&MainForm, &WBForm] {
        MainForm.RememberPreviewPlace(WBForm.saveGeometry());
    });

    // The preview window's messages about the share page belong to it.
    QObject::connect(&WBForm, &TWBForm::SharePageRequested, &MainForm,
                     [&MainForm, &WBForm] { MainForm.OpenSharePage(&WBForm); });
    QObject::connect(&WBForm, &TWBForm::ReportRequested, &RpForm, &TRpForm::exec);
    QObject::connect(&RpForm, &TRpForm::ReportSent, &WBForm, &TWBForm::MarkReported);

    // Windows without a status bar tell their failures in the main window's.
    QObject::connect(&WBForm, &TWBForm::ServiceOutcome, &MainForm,
                     &TMainForm::ReportServiceOutcome);
    QObject::connect(&RpForm, &TRpForm::ServiceOutcome, &MainForm,
                     &TMainForm::ReportServiceOutcome);
}
