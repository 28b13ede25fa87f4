#include "ui/skin_download.h"

#include "net/http_cli.h"
#include "net/multipart_downloader.h"
#include "platform/safe_files.h"
#include "ui/window_error.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>

namespace {

// Made anew, never through a link: whatever is in its place (a file left by
// an earlier run, a link, a FIFO) is removed first; a folder there is
// refused.
QFile* CreateTempFile(const QString& path)
{
    QString reason;
    std::unique_ptr<QFile> file;
    if (TSafeFiles::Remove(path, &reason))
        file = TSafeFiles::CreateNew(path, &reason);
    if (!file)
        throw WindowError(WindowError::CannotCreate, reason.toStdString(), path);
    return file.release();
}

} // namespace

TSkinDownload::TSkinDownload(const QString& name, qint64 maxLength, QObject* parent)
    : QObject(parent), m_downloader(new TMultipartHttpDownloader(this))
{
    m_downloader->setObjectName(name);
    m_downloader->SetMaxLength(maxLength);
    m_downloader->OnRequestDone = [this](TMultipartHttpDownloader* sender, int code,
                                         const QByteArray& reason) { Done(sender, code, reason); };
}

TSkinDownload::~TSkinDownload()
{
    // The downloader goes first, so that nothing writes into a file closed here.
    delete m_downloader;
    m_downloader = nullptr;
    Discard();
}

void TSkinDownload::Start(const QByteArray& id, const QByteArray& url, const QString& path)
{
    m_downloader->SetURL(url);
    m_downloader->SetPartCount(2);
    QFile* file = CreateTempFile(path + QLatin1String(".tmp"));
    // A running transfer of another file is abandoned: its file goes.
    Discard();
    m_file = file;
    m_id = id;
    m_path = path;
    m_downloader->SetFileStream(file);
    try {
        m_downloader->Start();
    } catch (const std::exception&) {
        Discard();
    }
}

bool TSkinDownload::Writes(const QString& path) const
{
    return m_file && m_downloader->FileStream() == m_file.data() &&
           QFileInfo(TempPath()) == QFileInfo(path);
}

qint64 TSkinDownload::ContentLength() const
{
    return m_downloader->ContentLength();
}

qint64 TSkinDownload::ReceivedCount() const
{
    return m_downloader->ReceivedCount();
}

void TSkinDownload::Done(TMultipartHttpDownloader* sender, int errorCode, const QByteArray& reason)
{
    ReleaseFile();
    m_placed = m_downloader->ReceivedCount() > 0;
    m_failure = {};
    if (m_placed) {
        // A file that cannot take its place is not kept either.
        if (!TSafeFiles::RenameOverRegular(TempPath(), m_path, nullptr))
            TSafeFiles::Remove(TempPath(), nullptr);
    } else {
        TSafeFiles::Remove(TempPath(), nullptr);
        m_failure.Missing = errorCode == 404 || errorCode == THttpCli::httperrAborted;
        m_failure.ErrorCode = errorCode;
        m_failure.Url = m_downloader->URL();
    }
    if (OnRequestDone)
        OnRequestDone(sender, errorCode, reason);
}

void TSkinDownload::ReleaseFile()
{
    if (m_downloader && m_downloader->FileStream() && m_downloader->FileStream() == m_file.data())
        m_downloader->SetFileStream(nullptr);
    if (QFile* open = m_file.data()) {
        m_file.clear();
        open->close();
        delete open;
    }
}

void TSkinDownload::Discard()
{
    if (!m_file)
        return;
    ReleaseFile();
    TSafeFiles::Remove(TempPath(), nullptr);
}
