#pragma once

#include "net/http_cli.h"
#include "ui/window_memory.h"
#include "util/app_paths.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStringListModel;
class QTimer;
class QTreeView;
class TResultListModel;
struct TResultRow;
class TSkinLinkLabel;
class TSkinData;
class TSkinMessageBox;
class TSkinSpeedButton;
class TSystemImageList;

// The main window (search window). It is created first: it holds the skin
// holder every window draws from, the message box all windows use and the
// state they share (the service address, the version and the hit last
// opened), and closing it ends the application. It knows the other windows
// only through its signals, which their owner connects.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // `paths`: where the client's files are; a folder ending in "/" is a
    // portable application folder. `baseUrl`: the service's address, an
    // absolute "http://" URL ending in "/".
    TMainForm(const TAppPaths& paths, const QString& baseUrl, QWidget* parent = nullptr);
    ~TMainForm() override;

    const TAppPaths& Paths() const { return m_paths; }
    // What is remembered between runs; the preview window takes its place
    // from it when it is created.
    const TWindowMemory& Memory() const { return m_memory; }
    // The preview window's place, saved with the rest when this window closes.
    void RememberPreviewPlace(const QByteArray& geometry);

    // Writes what is remembered between runs: the places and sizes of the
    // windows, the column widths and the keywords.
    void SaveWindowMemory();

    // A short message in the status bar, left of the feedback link; an
    // empty text clears it.
    void ShowStatusText(const QString& text);
    // Tells in the status bar why an exchange with the service failed (a
    // text of ServiceFailureText); an empty text takes such a message away
    // again once an exchange has succeeded, and leaves any other alone.
    void ReportServiceOutcome(const QString& failure);
    // Shows what keeps the local service from answering (it starts, it
    // failed, it is another user's); no failed exchange replaces it until
    // an empty text says the service answers again.
    void ShowServiceState(const QString& text);

    // Shared with the other windows.
    TSkinData* SkinData1;
    TSkinMessageBox* MsgDlg;

    // Set when the window is created and never changed.
    const QString base_url;
    QString app_version;
    QString app_build;
    QString skin_name;

    // The hit last opened; the preview window and the report dialog read it.
    QString view_url;
    QByteArray sel_share_url;
    QByteArray sel_file_id;
    QByteArray sel_value;
    QByteArray sel_views;

    // Operations.
    void StartSearch();
    // False when the reply was no JSON array.
    bool FillResultList(const QByteArray& reply);
    void OpenSelectedHit(bool preview);
    // Hands sel_share_url to the browser when it is a web address; anything
    // else is refused with a message. When nothing can open it, the user is
    // told and the address is put on the clipboard. `raisedBy`: the window
    // asking, which any message belongs to.
    void OpenSharePage(QWidget* raisedBy);
    void SearchTimeout();
    void RefreshHotWords();
    // False when the reply was no JSON array.
    bool FillHotWords(const QByteArray& reply);
    static QString FormatFileSize(qint64 size);

signals:
    // A hit is to be shown in the preview window; view_url and the other
    // fields of the hit are set. `caption` is the preview window's caption.
    void PreviewRequested(const QString& caption);
    void SkinManagerRequested();
    // The about / update-history window is to be shown modally with this
    // caption; `text` replaces its text, none keeps the text it has.
    void TextWindowRequested(const QString& caption, const std::optional<QString>& text);
    // The window memory is about to be written (a search started, the
    // session ends, the window closes): the moment to hand it what it keeps.
    void SavingMemory();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Handlers.
    void btn_searchClick();
    void ed_wordKeyPress();
    void HttpCli1RequestDone(THttpCli* Sender, THttpRequest RqType, quint16 ErrCode);
    void HttpCliCmdRequestDone(THttpCli* Sender, THttpRequest RqType, quint16 ErrCode);
    void lv1DblClick();
    void lv1KeyPress();
    void lv1ContextPopup(const QPoint& pos);
    void N3Click();
    void N4Click();
    void N8Click();
    void ed_wordContextPopup(const QPoint& pos);
    void N9Click();
    void tmr1Timer();
    void tmr2Timer();
    void tmr3Timer();
    void SkinSpeedButton1Click();
    void HotWordClick(TSkinSpeedButton* Sender);
    // Main menu and feedback link (uMain_menus.cpp).
    void N1Click();
    void Q1Click();
    void F1Click();
    void N7Click();
    void N2Click();
    void bbs_linkClick();

    void CopySelectedAddress();
    void ClearKeywords();
    void ShowTextWindow(const QString& caption, const QString& fileName);
    void RestoreSkin();

    void CreateControls();
    void CreateMenus();
    void FormCreate();
    void FormShow();
    void FormClose();
    void LayOutTopBar();
    // The Tab order, rebuilt whenever the hot words or the bar's width change.
    void OrderTabs();
    void RestoreWindowMemory();
    void RememberKeyword(const QString& keyword);
    // The feedback forum page of the service the client talks to.
    QString ForumPageUrl() const;
    // The selected row that can be opened, or null.
    const TResultRow* SelectedHit() const;

    // Controls.
    QWidget* pn_top;
    QLineEdit* ed_word;
    QPushButton* btn_search;
    QWidget* pn5;
    QWidget* SkinPanel8;
    QLabel* SkinStdLabel1;
    QWidget* pn4;
    QWidget* SkinPanel7;
    TSkinSpeedButton* SkinSpeedButton1;
    QTreeView* lv1;
    TResultListModel* lv1_rows;
    QMenu* pm1;
    QAction* N3;
    QAction* N4;
    QAction* N8;
    // The keyword box's own menu ends with N9, which forgets the keywords.
    QAction* N9;
    QMenu* N5 = nullptr;
    QAction* N1 = nullptr;
    QAction* Q1 = nullptr;
    QMenu* N6 = nullptr;
    QAction* F1 = nullptr;
    QAction* N7 = nullptr;
    QAction* N2 = nullptr;
    TSkinLinkLabel* bbs_link = nullptr;
    THttpCli* HttpCli1;
    THttpCli* HttpCliCmd;
    QTimer* tmr1;
    QTimer* tmr2;
    QTimer* tmr3;

    TAppPaths m_paths;
    // Hits the last reply put into the list.
    int m_hitsShown = 0;
    // The failure ReportServiceOutcome showed last.
    QString m_serviceFailure;
    QString m_serviceState;
    TWindowMemory m_memory;
    QStringListModel* m_keywords = nullptr;
    TSystemImageList* m_smallIcons = nullptr;
    TSystemImageList* m_largeIcons = nullptr;
};
