#include "ui/uSkin.h"

#include "net/http_cli.h"
#include "net/service_messages.h"
#include "net/skin_catalogue.h"
#include "platform/safe_files.h"
#include "skin/guarded.h"
#include "skin/jpeg_decoder.h"
#include "skin/skin_data.h"
#include "skin/skin_file.h"
#include "skin/skin_error.h"
#include "skin/skin_message_box.h"
#include "skin/skin_status_label.h"
#include "ui/search_reply.h"
#include "ui/service_completion.h"
#include "ui/service_failure_text.h"
#include "ui/skin_download.h"
#include "ui/skin_id.h"
#include "ui/uMain.h"
#include "ui/window_error.h"
#include "util/gbk.h"
#include "util/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

constexpr int kPictureWidth = 381;
constexpr int kPictureHeight = 255;
// What the loaders accept: a skin file is its description behind an 8-byte
// header (header word and length); a preview is a small JPEG.
constexpr qint64 kMaxSkinDownload = kMaxSkinDescription + 8;
constexpr qint64 kMaxPreviewDownload = 4 * 1024 * 1024;
// A few updates a second tell that a transfer moves without busying the
// window.
constexpr int kProgressInterval = 250;

// Completion handlers end quietly when something fails inside them: the
// rest of the handler is skipped and nothing is shown.
template <typename F> void dropErrors(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

QString SkinText(const QByteArray& id)
{
    return QStringLiteral("皮肤“%1”").arg(Gbk::toUnicode(id));
}

// "正在下载皮肤“Dark”：40%（12.00KB / 30.00KB）", or what has come so far
// when the service gave no length.
QString ProgressText(const QString& what, const TSkinDownload& download)
{
    const qint64 total = download.ContentLength();
    const qint64 received = download.ReceivedCount();
    if (total > 0) {
        // Bytes written again after a restart count twice: never past 100%.
        const qint64 shown = std::min(received, total);
        return QStringLiteral("正在下载%1：%2%（%3 / %4）")
            .arg(what)
            .arg(shown * 100 / total)
            .arg(FileSizeText(shown), FileSizeText(total));
    }
    if (received > 0)
        return QStringLiteral("正在下载%1：已收到 %2").arg(what, FileSizeText(received));
    return QStringLiteral("正在下载%1…").arg(what);
}

} // namespace

TSkinFrm::TSkinFrm(const TMainForm& mainForm) : QDialog(nullptr), MainForm(mainForm)
{
    setObjectName(QStringLiteral("SkinFrm"));
    setWindowTitle(QStringLiteral("更换皮肤"));
    // Fixed frame with the close button only.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(531, 342);

    constexpr int statusHeight = 21;
    const int bodyHeight = height() - statusHeight;

    SkinGroupBox1 = new QGroupBox(QStringLiteral("可用皮肤"), this);
    SkinGroupBox1->setObjectName(QStringLiteral("SkinGroupBox1"));
    SkinGroupBox1->setGeometry(0, 4, 150, bodyHeight - 8);
    SLBox = new QListWidget(SkinGroupBox1);
    SLBox->setObjectName(QStringLiteral("SLBox"));
    SLBox->setSelectionMode(QAbstractItemView::SingleSelection);
    SLBox->setSortingEnabled(false);
    SLBox->setUniformItemSizes(true);
    SLBox->setGeometry(6, 20, SkinGroupBox1->width() - 12, SkinGroupBox1->height() - 26);
    SLBox->setAccessibleName(QStringLiteral("可用皮肤"));

    SkinGroupBox2 = new QGroupBox(QStringLiteral("皮肤预览"), this);
    SkinGroupBox2->setObjectName(QStringLiteral("SkinGroupBox2"));
    SkinGroupBox2->setGeometry(150, 4, width() - 150, bodyHeight - 8);
    PVImg = new QLabel(SkinGroupBox2);
    PVImg->setObjectName(QStringLiteral("PVImg"));
    PVImg->setAlignment(Qt::AlignCenter);
    PVImg->setGeometry(0, 18, kPictureWidth, kPictureHeight);
    PVImg->setAccessibleName(QStringLiteral("皮肤预览图"));
    SKBtnApply = new QPushButton(QStringLiteral("使用皮肤"), SkinGroupBox2);
    SKBtnApply->setObjectName(QStringLiteral("SKBtnApply"));
    SKBtnApply->setGeometry(200, 280, 75, 25);
    SKBtnDel = new QPushButton(QStringLiteral("删除皮肤"), SkinGroupBox2);
    SKBtnDel->setObjectName(QStringLiteral("SKBtnDel"));
    SKBtnDel->setGeometry(288, 280, 75, 25);
    // Both act on the selected row: off until there is one.
    SKBtnApply->setEnabled(false);
    SKBtnDel->setEnabled(false);
    // Keep the picture and the buttons inside the box whatever its frame is.
    PVImg->lower();

    SkinStatusBar1 = new QStatusBar(this);
    SkinStatusBar1->setObjectName(QStringLiteral("SkinStatusBar1"));
    SkinStatusBar1->setSizeGripEnabled(false);
    SkinStatusBar1->setGeometry(0, bodyHeight, width(), statusHeight);
    SFStatus = new TSkinStatusLabel(SkinStatusBar1);
    SFStatus->setObjectName(QStringLiteral("SFStatus"));
    SkinStatusBar1->addWidget(SFStatus, 1);

    HttpCli1 = new THttpCli(this);
    ConfigureServiceClient(*HttpCli1, QStringLiteral("HttpCli1"));
    HttpCli1->OnRequestDone = [this](THttpCli* sender, THttpRequest rqType, quint16 errCode) {
        HttpCli1RequestDone(sender, rqType, errCode);
    };
    HttpDownFile = new TSkinDownload(QStringLiteral("HttpDownFile"), kMaxSkinDownload, this);
    HttpDownFile->OnRequestDone = [this](TMultipartHttpDownloader* sender, int code,
                                         const QByteArray& reason) {
        HttpDownFileRequestDone(sender, code, reason);
    };
    HttpImg = new TSkinDownload(QStringLiteral("HttpImg"), kMaxPreviewDownload, this);
    HttpImg->OnRequestDone = [this](TMultipartHttpDownloader* sender, int code,
                                    const QByteArray& reason) {
        HttpImgRequestDone(sender, code, reason);
    };
    m_progress = new QTimer(this);
    m_progress->setInterval(kProgressInterval);
    connect(m_progress, &QTimer::timeout, this, [this] { ShowProgress(false); });

    // The window acts on the row the user sees selected: a row selected by
    // the mouse or the keyboard counts as clicked, and so does a click on
    // the row already selected (a click that selects a row acts once).
    SLBox->viewport()->installEventFilter(this);
    SLBox->installEventFilter(this);
    connect(SLBox, &QListWidget::itemSelectionChanged, this, guarded(this, [this] {
                ++m_selectionMoves;
                SLBoxListBoxClick();
            }));
    connect(SLBox, &QListWidget::itemClicked, this, guarded(this, [this] {
                if (m_selectionMoves == m_movesAtPress)
                    SLBoxListBoxClick();
            }));
    connect(SLBox, &QListWidget::itemDoubleClicked, this,
            guarded(this, &TSkinFrm::SLBoxListBoxDblClick));
    connect(SKBtnApply, &QPushButton::clicked, this, guarded(this, &TSkinFrm::SKBtnApplyClick));
    connect(SKBtnDel, &QPushButton::clicked, this, guarded(this, &TSkinFrm::SKBtnDelClick));
}

bool TSkinFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SLBox->viewport() && event->type() == QEvent::MouseButtonPress)
        m_movesAtPress = m_selectionMoves;
    // Enter on a row does what a double click does.
    if (watched == SLBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && SLBox->currentItem()) {
            guarded(this, &TSkinFrm::SLBoxListBoxDblClick)();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSkinFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        guarded(this, &TSkinFrm::FormShow)();
}

void TSkinFrm::FormShow()
{
    RequestList();
}

QString TSkinFrm::SkinPath(const QByteArray& id, const char* suffix) const
{
    return MainForm.Paths().SkinFile(Gbk::toUnicode(id) + QLatin1String(suffix));
}

void TSkinFrm::RequestList()
{
    PostServiceMessage(*HttpCli1, SkinCatalogueAddress(MainForm.base_url), SkinListMessage(),
                       kSkinListReplyLimit);
}

void TSkinFrm::HttpCli1RequestDone(THttpCli* Sender, int RqType, quint16 ErrCode)
{
    Q_UNUSED(Sender);
    Q_UNUSED(RqType);
    const std::optional<QByteArray> reply = ReadServiceCompletion(
        *HttpCli1, ErrCode, [this](const QString& failure) { ReportNetOutcome(failure); });
    if (!reply)
        return;
    list_reply = *reply;
    dropErrors([&] { FillList(list_reply); });
}

void TSkinFrm::FillList(const QByteArray& reply)
{
    const QVector<TSkinRes> entries = ParseSkinList(reply);
    {
        // Rows placed by the window are no click of the user.
        const QSignalBlocker quiet(SLBox);
        SLBox->clear();
        for (const TSkinRes& entry : entries)
            SLBox->addItem(Gbk::toUnicode(entry.Title));
    }
    SKBtnApply->setEnabled(false);
    SKBtnDel->setEnabled(false);

    const QString skinName = MainForm.skin_name;
    if (!skinName.isEmpty()) {
        const QString caption = skinName + QStringLiteral("皮肤");
        for (int row = 0; row < SLBox->count(); ++row) {
            if (SLBox->item(row)->text() != caption)
                continue;
            // Selected first, so that what is shown is what the buttons act
            // on even when the preview fails.
            {
                const QSignalBlocker quiet(SLBox);
                SLBox->setCurrentRow(row);
            }
            SKBtnApply->setEnabled(true);
            sel_skin_id = Gbk::fromUnicode(skinName);
            ShowPicture(MainForm.Paths().InstallationFile(QStringLiteral("res/loading.jpg")));
            FetchPreview();
        }
    } else {
        ShowPicture(MainForm.Paths().InstallationFile(QStringLiteral("res/loading.jpg")));
    }
}

void TSkinFrm::SLBoxListBoxClick()
{
    const QList<QListWidgetItem*> selected = SLBox->selectedItems();
    SKBtnApply->setEnabled(!selected.isEmpty());
    SKBtnDel->setEnabled(false);
    ShowPicture(MainForm.Paths().InstallationFile(QStringLiteral("res/loading.jpg")));
    if (selected.isEmpty())
        return;
    const QVector<TSkinRes> entries = ParseSkinList(list_reply);
    const QByteArray caption = Gbk::fromUnicode(selected.first()->text());
    for (const TSkinRes& entry : entries) {
        if (entry.Title != caption)
            continue;
        sel_skin_id = entry.Id;
        SKBtnDel->setEnabled(IsSafeSkinId(entry.Id) &&
                             QFileInfo::exists(SkinPath(entry.Id, ".skn")));
        FetchPreview();
    }
}

void TSkinFrm::SLBoxListBoxDblClick()
{
    SKBtnApplyClick();
}

bool TSkinFrm::CheckId(const QByteArray& id)
{
    if (IsSafeSkinId(id))
        return true;
    SFStatus->ShowStatus(QStringLiteral("皮肤编号【%1】不能作为文件名，已拒绝")
                             .arg(Gbk::toUnicode(PrintableSkinId(id))));
    return false;
}

void TSkinFrm::FetchPreview()
{
    const QByteArray id = sel_skin_id;
    if (!CheckId(id))
        return;
    if (QFileInfo::exists(SkinPath(id, ".jpg"))) {
        ShowPreview(id);
        return;
    }
    // A transfer that is still running writes that file.
    if (FileInUse(SkinPath(id, ".jpg.tmp")))
        return;
    HttpImg->Start(id, PreviewDownloadUrl(MainForm.base_url, id), SkinPath(id, ".jpg"));
    ShowProgress(true);
}

void TSkinFrm::ShowPreview(const QByteArray& id)
{
    const QFileInfo info(SkinPath(id, ".jpg"));
    if (IsSafeSkinId(id) && info.exists() && info.size() > 0)
        ShowPicture(info.filePath());
    else
        ShowPicture(MainForm.Paths().InstallationFile(QStringLiteral("res/loading.jpg")));
}

void TSkinFrm::ShowPicture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WindowError(WindowError::CannotReadPicture, file.errorString().toStdString(), path);
    QImage image;
    try {
        image = DecodeJpeg(file.readAll(), QSize(kPictureWidth, kPictureHeight));
    } catch (const SkinError& e) {
        throw e.InFile(path);
    }
    // Scaled to the picture area; the picture keeps its proportions.
    PVImg->setPixmap(QPixmap::fromImage(image.scaled(
        kPictureWidth, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TSkinFrm::HttpImgRequestDone(TMultipartHttpDownloader* Sender, int ErrorCode,
                                  const QByteArray& Reason)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Reason);
    Q_UNUSED(ErrorCode);
    // The completion acts on the preview that was downloaded, which need not
    // be the one selected now.
    const QByteArray id = HttpImg->Id();
    ShowProgress(false);
    dropErrors([&] {
        if (HttpImg->Placed()) {
            ReportNetOutcome(QString());
            if (id == sel_skin_id)
                ShowPreview(id);
            return;
        }
        const bool broke = ReportDownloadFailure(QStringLiteral("预览图文件【") +
                                                     Gbk::toUnicode(id) + QStringLiteral("】"),
                                                 HttpImg->Failure());
        // The loading picture would promise a preview that is not coming.
        if (broke && id == sel_skin_id) {
            PVImg->clear();
            PVImg->setText(QStringLiteral("暂无预览图"));
        }
    });
}

void TSkinFrm::SKBtnApplyClick()
{
    // settings.cfg names a skin only once it has loaded: a skin still to be
    // downloaded is remembered when its download has loaded it, so a failed
    // download keeps the last working skin for the next start.
    if (UseSkin(sel_skin_id))
        write_saved_skin_id(MainForm.Paths().SettingsFolder(), sel_skin_id);
}

bool TSkinFrm::UseSkin(const QByteArray& id)
{
    if (!CheckId(id))
        return false;
    if (QFileInfo::exists(SkinPath(id, ".skn"))) {
        LoadSkin(id);
        return true;
    }
    const QString tmp = SkinPath(id, ".skn.tmp");
    // Files are not locked here, so a temporary file that a running download
    // writes is refused explicitly; that download goes on undisturbed.
    if (FileInUse(tmp))
        throw WindowError(WindowError::HeldByDownload, "held by a running download", tmp);
    HttpDownFile->Start(id, SkinDownloadUrl(MainForm.base_url, id), SkinPath(id, ".skn"));
    sel_skin_id = id;
    ShowProgress(true);
    return false;
}

void TSkinFrm::LoadSkin(const QByteArray& id)
{
    if (!CheckId(id))
        return;
    const QString path = SkinPath(id, ".skn");
    // A FIFO or a device there would hold the window up for ever.
    if (!QFileInfo(path).isFile())
        throw WindowError(WindowError::NotRegularFile, "not a regular file", path);
    MainForm.SkinData1->LoadFromFile(path);
}

void TSkinFrm::HttpDownFileRequestDone(TMultipartHttpDownloader* Sender, int ErrorCode,
                                       const QByteArray& Reason)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Reason);
    Q_UNUSED(ErrorCode);
    // The skin that was downloaded is the one the user applied.
    const QByteArray id = HttpDownFile->Id();
    ShowProgress(false);
    dropErrors([&] {
        if (HttpDownFile->Placed()) {
            ReportNetOutcome(QString());
            // The skin is on disk now: its row can delete it.
            if (id == sel_skin_id && !SLBox->selectedItems().isEmpty())
                SKBtnDel->setEnabled(QFileInfo::exists(SkinPath(id, ".skn")));
            LoadSkin(id);
            SFStatus->ShowStatus(QStringLiteral("已下载并使用") + SkinText(id));
            RememberSkin(id);
            return;
        }
        ReportDownloadFailure(QStringLiteral("皮肤文件【") + Gbk::toUnicode(id) +
                                  QStringLiteral("】"),
                              HttpDownFile->Failure());
    });
}

void TSkinFrm::ReportNetOutcome(const QString& failure)
{
    if (!failure.isEmpty()) {
        m_netFailure = failure;
        SFStatus->ShowStatus(failure);
    } else if (!m_netFailure.isEmpty() && SFStatus->text() == m_netFailure) {
        m_netFailure.clear();
        SFStatus->ShowStatus(QString());
    }
}

bool TSkinFrm::ReportDownloadFailure(const QString& what, const TSkinDownloadFailure& failure)
{
    if (failure.Missing) {
        SFStatus->ShowStatus(what + QStringLiteral("不存在"));
        return false;
    }
    ReportNetOutcome(what + QStringLiteral("下载失败：") +
                     DownloadFailureText(failure.ErrorCode, failure.Url));
    return true;
}

void TSkinFrm::SKBtnDelClick()
{
    const QByteArray id = sel_skin_id;
    if (!CheckId(id))
        return;
    if (MainForm.MsgDlg->AskOkCancel(
            QStringLiteral("确认删除") + SkinText(id) + QStringLiteral("？"), this) !=
        TSkinMessageBox::Answer::Ok)
        return;
    const QString path = SkinPath(id, ".skn");
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.remove())
            throw WindowError(WindowError::CannotDelete, file.errorString().toStdString(), path);
        SFStatus->ShowStatus(QStringLiteral("已删除") + SkinText(id));
    }
    // Nothing of this skin is left to delete.
    SKBtnDel->setEnabled(false);
}

void TSkinFrm::ShowProgress(bool started)
{
    QStringList running;
    if (HttpDownFile->Running())
        running << ProgressText(SkinText(HttpDownFile->Id()), *HttpDownFile);
    if (HttpImg->Running())
        running << ProgressText(QStringLiteral("预览图“%1”").arg(Gbk::toUnicode(HttpImg->Id())),
                                *HttpImg);
    const QString text = running.join(QStringLiteral("；"));
    // A text put there since (a failure, a result) stays until a new
    // transfer starts.
    const bool mine = started || SFStatus->text() == m_progressText;
    if (text.isEmpty()) {
        m_progress->stop();
        if (mine)
            SFStatus->ShowStatus(QString());
        m_progressText.clear();
        return;
    }
    if (!m_progress->isActive())
        m_progress->start();
    if (mine) {
        m_progressText = text;
        // The start is announced; its progress only updates the panel.
        if (started)
            SFStatus->ShowStatus(text);
        else
            SFStatus->UpdateStatus(text);
    }
}

void TSkinFrm::RememberSkin(const QByteArray& id)
{
    // Runs at the end of a download, where nothing else would tell the user
    // that the next start will not find the skin.
    try {
        write_saved_skin_id(MainForm.Paths().SettingsFolder(), id);
    } catch (const std::exception& error) {
        SFStatus->ShowStatus(QStringLiteral("皮肤已使用，但无法记住它：") +
                             QString::fromUtf8(error.what()));
    }
}

bool TSkinFrm::FileInUse(const QString& path) const
{
    if (HttpImg->Writes(path) || HttpDownFile->Writes(path))
        return true;
    // Only a regular file can be someone's; anything else in its place is
    // replaced when the temporary file is created.
    if (TSafeFiles::KindAt(path) != TSafeFiles::TKind::Regular)
        return false;
    const QFileInfo target(path);
    return !target.isReadable() || !target.isWritable();
}
