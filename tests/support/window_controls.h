#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTreeView;
class THtmlView;
class THttpCli;
class TMainForm;
class TMultipartHttpDownloader;
class TResultListModel;
class TRpForm;
class TSkinFrm;
class TSkinLinkLabel;
class TSkinSpeedButton;
class TVerFrm;
class TWBForm;

// The windows keep their controls to themselves; tests find them by their
// object names, as a user finds them by sight. A control that is missing
// ends the test run with its name.

// The child of `owner` named `name`.
QObject* FindControl(const QObject& owner, const char* name, const QMetaObject& type);
template <class T> T* Control(const QObject& owner, const char* name)
{
    return static_cast<T*>(FindControl(owner, name, T::staticMetaObject));
}

// Runs what a tick of `timer` runs, now, and leaves the timer as it is.
void Tick(QTimer* timer);

struct MainControls
{
    explicit MainControls(const TMainForm& form);

    QWidget* pn_top;
    QLineEdit* ed_word;
    QPushButton* btn_search;
    QWidget* pn5;
    QWidget* pn4;
    QLabel* SkinStdLabel1;
    TSkinSpeedButton* SkinSpeedButton1;
    QTreeView* lv1;
    TResultListModel* lv1_rows;
    QMenu* pm1;
    QAction* N3;
    QAction* N4;
    QAction* N8;
    QAction* N9;
    QMenu* N5;
    QAction* N1;
    QAction* Q1;
    QMenu* N6;
    QAction* F1;
    QAction* N7;
    QAction* N2;
    TSkinLinkLabel* bbs_link;
    QStatusBar* status;
    THttpCli* HttpCli1;
    THttpCli* HttpCliCmd;
    QTimer* tmr1;
    QTimer* tmr2;
    QTimer* tmr3;
};

struct PreviewControls
{
    explicit PreviewControls(const TWBForm& form);

    QWidget* pn1;
    QWidget* SkinPanel1;
    QLabel* lb1;
    QLabel* lb2;
    QLabel* lb3;
    QComboBox* cb_score;
    QPushButton* btn_review;
    QPushButton* btn_report;
    QPushButton* btn_view;
    THtmlView* wb1;
    THtmlView* wb_load;
    THtmlView* WbNoAd;
    THttpCli* HttpCli1;
};

struct SkinManagerControls
{
    explicit SkinManagerControls(const TSkinFrm& form);

    QGroupBox* SkinGroupBox1;
    QListWidget* SLBox;
    QLabel* PVImg;
    QPushButton* SKBtnApply;
    QPushButton* SKBtnDel;
    QLabel* SFStatus;
    THttpCli* HttpCli1;
    TMultipartHttpDownloader* HttpDownFile;
    TMultipartHttpDownloader* HttpImg;
};

struct ReportControls
{
    explicit ReportControls(const TRpForm& form);

    QComboBox* cb_reason;
    QPlainTextEdit* mm1;
    QPushButton* btn_report;
    THttpCli* HttpCli1;
};

struct VersionControls
{
    explicit VersionControls(const TVerFrm& form);

    QPlainTextEdit* VerM1;
    QFrame* SkinPanel3;
    QLabel* VerText;
    QPushButton* SkinButton1;
};
