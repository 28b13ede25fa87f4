#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QFile;
class TMultipartHttpDownloader;

// Why a download brought nothing: data from which the window composes
// its text.
struct TSkinDownloadFailure
{
    // The service has no such file: it answered 404, or gave no length.
    bool Missing = false;
    // The downloader's report: an HTTP status or a client error code.
    int ErrorCode = 0;
    QByteArray Url;
};

// One download of the skin manager: a file of the skin folder (a skin file
// or a preview picture) fetched by a two-part TMultipartHttpDownloader into
// "<file>.tmp", which is made anew without following a link and takes the
// file's place once data has come. A transfer abandoned by the next one,
// one that brought nothing and one cut short by the end of the program
// leave no temporary file behind.
class TSkinDownload : public QObject
{
public:
    using TDoneEvent = std::function<void(TMultipartHttpDownloader* Sender, int ErrorCode,
                                          const QByteArray& Reason)>;

    // `name`: the downloader's object name; `maxLength`: the longest file
    // accepted.
    TSkinDownload(const QString& name, qint64 maxLength, QObject* parent);
    ~TSkinDownload() override;

    // Fetches `url` into `path` for the skin `id`; a transfer still running
    // is abandoned. Throws WindowError when the temporary file cannot be
    // made, and the running transfer goes on then. A downloader that
    // refuses to start leaves no file and reports nothing.
    void Start(const QByteArray& id, const QByteArray& url, const QString& path);

    // A transfer is running: it holds its temporary file.
    bool Running() const { return !m_file.isNull(); }
    // The temporary file the running transfer writes is at `path`.
    bool Writes(const QString& path) const;
    // The skin of the running or the last transfer.
    QByteArray Id() const { return m_id; }
    // Progress: the file's length (-1 or 0 while unknown) and what has come.
    qint64 ContentLength() const;
    qint64 ReceivedCount() const;

    // After the last transfer's report: its file has taken its place, or
    // why nothing came.
    bool Placed() const { return m_placed; }
    const TSkinDownloadFailure& Failure() const { return m_failure; }

    // Raised when a transfer has ended, after its file has been put in its
    // place or removed.
    TDoneEvent OnRequestDone;

private:
    void Done(TMultipartHttpDownloader* sender, int errorCode, const QByteArray& reason);
    QString TempPath() const { return m_path + QLatin1String(".tmp"); }
    // Closes the temporary file, when the downloader has left it to us.
    void ReleaseFile();
    // Ends a transfer that brought nothing: its file is closed and removed.
    void Discard();

    TMultipartHttpDownloader* m_downloader;
    QPointer<QFile> m_file;
    QByteArray m_id;
    QString m_path;
    bool m_placed = false;
    TSkinDownloadFailure m_failure;
};
