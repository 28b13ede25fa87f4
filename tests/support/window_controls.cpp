/*
 * Finds the windows' controls by object name and type. FindControl searches every descendant of a
 * window, the Control template casts what it finds, and each Controls struct fills all its fields
 * once from one window. A failed lookup prints the owner's class, the wanted type and the name,
 * then aborts, so a renamed control stops the whole run at once. Tick fires a timer's timeout
 * directly.
 */
#include "tests/support/window_controls.h"

#include "net/http_cli.h"
#include "net/multipart_downloader.h"
#include "skin/skin_link_label.h"
#include "skin/skin_speed_button.h"
#include "ui/result_list_model.h"
#include "ui/uMain.h"
#include "ui/uReport.h"
#include "ui/uSkin.h"
#include "ui/uVersion.h"
#include "ui/uWB.h"
#include "web/html_view.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>

QObject* FindControl(const QObject& owner, const char* name, const QMetaObject& type)
{
    // findChildren searches every level below owner. Several children may share a name, and the
    // first one of the wanted type is taken, so a child of another type with the same name is
    // passed over.
    const QList<QObject*> named = owner.findChildren<QObject*>(QLatin1String(name));
    for (QObject* child : named)
        if (type.cast(child))
            return child;
    std::fprintf(stderr, "%s has no %s named %s\n", owner.metaObject()->className(),
                 type.className(), name);
    // Because the run aborts here, Control never returns null.
    std::abort();
}

void Tick(QTimer* timer)
{
    // Emitting timeout by name with a direct connection runs the connected slots before Tick
    // returns. The timer's interval and running state are not touched.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// lv1 is declared before lv1_rows, so the view exists when its model is cast. lv1_rows is null if
// the model is not a TResultListModel. The status bar is looked up by its object name,
// SkinStatusBar1.
MainControls::MainControls(const TMainForm& form)
    : pn_top(Control<QWidget>(form, "pn_top")), ed_word(Control<QLineEdit>(form, "ed_word")),
      btn_search(Control<QPushButton>(form, "btn_search")), pn5(Control<QWidget>(form, "pn5")),
      pn4(Control<QWidget>(form, "pn4")), SkinStdLabel1(Control<QLabel>(form, "SkinStdLabel1")),
      SkinSpeedButton1(Control<TSkinSpeedButton>(form, "SkinSpeedButton1")),
      lv1(Control<QTreeView>(form, "lv1")), lv1_rows(qobject_cast<TResultListModel*>(lv1->model())),
      pm1(Control<QMenu>(form, "pm1")), N3(Control<QAction>(form, "N3")),
      N4(Control<QAction>(form, "N4")), N8(Control<QAction>(form, "N8")),
      N9(Control<QAction>(form, "N9")), N5(Control<QMenu>(form, "N5")),
      N1(Control<QAction>(form, "N1")), Q1(Control<QAction>(form, "Q1")),
      N6(Control<QMenu>(form, "N6")), F1(Control<QAction>(form, "F1")),
      N7(Control<QAction>(form, "N7")), N2(Control<QAction>(form, "N2")),
      bbs_link(Control<TSkinLinkLabel>(form, "bbs_link")),
      status(Control<QStatusBar>(form, "SkinStatusBar1")),
      HttpCli1(Control<THttpCli>(form, "HttpCli1")),
      HttpCliCmd(Control<THttpCli>(form, "HttpCliCmd")), tmr1(Control<QTimer>(form, "tmr1")),
      tmr2(Control<QTimer>(form, "tmr2")), tmr3(Control<QTimer>(form, "tmr3"))
{
}

// Every lookup is limited to this window, so btn_report and HttpCli1 here are not the controls of
// the same names in the other windows.
PreviewControls::PreviewControls(const TWBForm& form)
    : pn1(Control<QWidget>(form, "pn1")), SkinPanel1(Control<QWidget>(form, "SkinPanel1")),
      lb1(Control<QLabel>(form, "lb1")), lb2(Control<QLabel>(form, "lb2")),
      lb3(Control<QLabel>(form, "lb3")), cb_score(Control<QComboBox>(form, "cb_score")),
      btn_review(Control<QPushButton>(form, "btn_review")),
      btn_report(Control<QPushButton>(form, "btn_report")),
      btn_view(Control<QPushButton>(form, "btn_view")), wb1(Control<THtmlView>(form, "wb1")),
      wb_load(Control<THtmlView>(form, "wb_load")), WbNoAd(Control<THtmlView>(form, "WbNoAd")),
      HttpCli1(Control<THttpCli>(form, "HttpCli1"))
{
}

// HttpDownFile and HttpImg are looked up as TMultipartHttpDownloader.
SkinManagerControls::SkinManagerControls(const TSkinFrm& form)
    : SkinGroupBox1(Control<QGroupBox>(form, "SkinGroupBox1")),
      SLBox(Control<QListWidget>(form, "SLBox")), PVImg(Control<QLabel>(form, "PVImg")),
      SKBtnApply(Control<QPushButton>(form, "SKBtnApply")),
      SKBtnDel(Control<QPushButton>(form, "SKBtnDel")), SFStatus(Control<QLabel>(form, "SFStatus")),
      HttpCli1(Control<THttpCli>(form, "HttpCli1")),
      HttpDownFile(Control<TMultipartHttpDownloader>(form, "HttpDownFile")),
      HttpImg(Control<TMultipartHttpDownloader>(form, "HttpImg"))
{
}

// Fields are filled in the order they are declared in the struct.
ReportControls::ReportControls(const TRpForm& form)
    : cb_reason(Control<QComboBox>(form, "cb_reason")), mm1(Control<QPlainTextEdit>(form, "mm1")),
      btn_report(Control<QPushButton>(form, "btn_report")),
      HttpCli1(Control<THttpCli>(form, "HttpCli1"))
{
}

// SkinPanel3 is looked up as a QFrame, and VerM1 as a QPlainTextEdit.
VersionControls::VersionControls(const TVerFrm& form)
    : VerM1(Control<QPlainTextEdit>(form, "VerM1")),
      SkinPanel3(Control<QFrame>(form, "SkinPanel3")), VerText(Control<QLabel>(form, "VerText")),
      SkinButton1(Control<QPushButton>(form, "SkinButton1"))
{
}
