/*
 * Runs a download in two phases. Start checks the properties and sends a probe GET. When the
 * probe's header shows 200, ProbeHeaderEnd keeps the length and aborts it, and the probe's
 * completion queues StartParts. StartParts reuses the probe as part 0, adds the other clients,
 * cuts the length into ranges and requests them. Each part's callbacks check its 206 reply and
 * write its bytes at their offsets in the one shared FileStream. A broken part is continued or
 * restarted. CheckDone finishes once every part is done, and Fail ends the transfer otherwise.
 * m_serial ties queued calls to the transfer that made them.
 */
#include "net/multipart_downloader.h"

#include "net/http_exception.h"
#include "net/part_http_cli.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>
#include <QMetaObject>

namespace {

// "Content-Range: bytes first-last/total" of the reply; total -1 for "*".
bool ReplyRange(const QList<QByteArray>& header, qint64& first, qint64& last, qint64& total)
{
    // When several Content-Range lines are present, each is checked and the last one decides,
    // while a malformed one refuses at once. Example: "bytes 100-199/1000" gives first 100, last
    // 199 and total 1000.
    bool found = false;
    for (const QByteArray& line : header) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-range")
            continue;
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!value.toLower().startsWith("bytes "))
            return false;
        const QByteArray range = value.mid(6).trimmed();
        const qsizetype dash = range.indexOf('-');
        const qsizetype slash = range.indexOf('/');
        // dash <= 0 also refuses a range with no first number, such as "-199/1000".
        if (dash <= 0 || slash < dash)
            return false;
        bool ok1 = false, ok2 = false, ok3 = true;
        first = range.left(dash).trimmed().toLongLong(&ok1);
        last = range.mid(dash + 1, slash - dash - 1).trimmed().toLongLong(&ok2);
        const QByteArray t = range.mid(slash + 1).trimmed();
        total = t == "*" ? -1 : t.toLongLong(&ok3);
        if (!ok1 || !ok2 || !ok3 || first < 0 || last < first)
            return false;
        found = true;
    }
    return found;
}

QByteArray PartName(const TPartHttpCli* client)
{
    return "part " + QByteArray::number(client->Index);
}

} // namespace

TMultipartHttpDownloader::TMultipartHttpDownloader(QObject* parent) : QObject(parent) {}

TMultipartHttpDownloader::~TMultipartHttpDownloader()
{
    // Only the clients are deleted here; FileStream is left as it is.
    DestroyClients();
}

void TMultipartHttpDownloader::DestroyClients()
{
    // Destroyed clients close their connections and raise nothing more, even
    // the one whose handler is running now.
    const QList<TPartHttpCli*> clients = m_clients;
    // The member is emptied before any client is deleted, so checks on m_clients such as
    // StartParts' size test never see deleted clients.
    m_clients.clear();
    qDeleteAll(clients);
}

void TMultipartHttpDownloader::Start()
{
    // Every check comes before any state changes, so a refused Start leaves a running transfer as
    // it was.
    if (m_partCount <= 1)
        throw EHttpException("PartCount must be positive", 0);
    if (m_partCount > MaxPartCount)
        throw EHttpException("PartCount must be at most " + std::to_string(MaxPartCount), 0);
    if (!m_fileStream || !m_fileStream->isWritable() || m_fileStream->isSequential())
        throw EHttpException("FileStream must be an open, writable, seekable stream",
                             THttpCli::httperrStream);

    // The new serial makes a StartParts still queued for an abandoned transfer return at once, and
    // DestroyClients below deletes the old clients.
    ++m_serial;
    m_parts = m_partCount;
    m_transferUrl = m_url;
    m_contentLength = 0;
    m_receivedCount = 0;
    DestroyClients();

    // No OnDocData handler is set on the probe, so its body bytes are written nowhere.
    auto* probe = new TPartHttpCli(this);
    probe->setObjectName(QStringLiteral("Part0"));
    probe->Index = 0;
    probe->SetURL(m_transferUrl);
    probe->SetNoDataTimeout(m_noDataTimeout);
    probe->SetRateFloor(m_rateFloor);
    probe->OnRequestDone = [this](THttpCli* client, THttpRequest, quint16 error) {
        GetASyncRequestDone(client, error);
    };
    probe->OnHeaderEnd = [this](THttpCli* client) { ProbeHeaderEnd(client); };
    m_clients << probe;
    probe->GetASync();
}

void TMultipartHttpDownloader::ProbeHeaderEnd(THttpCli* client)
{
    // Redirects are followed by the client; a final status other than 200
    // is read to its end and dropped.
    if (client->StatusCode() != 200)
        return;
    if (m_maxLength >= 0 && client->ContentLength() > m_maxLength) {
        Fail(THttpCli::httperrTooLarge, "Download failed: the document has " +
                                            QByteArray::number(client->ContentLength()) +
                                            " bytes, more than " + QByteArray::number(m_maxLength));
        return;
    }
    // The length is stored only here. GetASyncRequestDone takes a positive value as the sign that
    // the probe succeeded, whatever error code the aborted probe then ends with.
    m_contentLength = client->ContentLength();
    client->Abort();
}

void TMultipartHttpDownloader::GetASyncRequestDone(THttpCli* client, quint16 ErrCode)
{
    if (m_contentLength > 0) {
        // The parts start once this client has finished its own completion
        // work, so that it can be reused as part 0.
        const quint32 serial = m_serial;
        QMetaObject::invokeMethod(
            this, [this, serial] { StartParts(serial); }, Qt::QueuedConnection);
        return;
    }
    if (ErrCode != 0) {
        Fail(ErrCode, "Download failed");
        return;
    }
    const int status = client->StatusCode();
    if (status == 0 || status == 200) {
        // An unreadable reply: never a code that could pass for success.
        Fail(THttpCli::httperrBadReply, "Download failed");
        return;
    }
    Fail(status, client->ReasonPhrase());
}

void TMultipartHttpDownloader::StartParts(quint32 serial)
{
    // The serial drops a call queued by an abandoned or failed transfer; the size check drops a
    // second call once the parts exist.
    if (!Current(serial) || m_clients.size() != 1)
        return;
    const qint64 length = m_contentLength;
    const qint64 partSize = length / m_parts;

    // Part 0 is the probe client itself; its probe header handler gives way to the part handlers
    // set in the loop below.
    m_clients[0]->OnHeaderEnd = nullptr;
    while (m_clients.size() < m_parts) {
        auto* client = new TPartHttpCli(this);
        client->setObjectName("Part" + QString::number(m_clients.size()));
        m_clients << client;
    }

    // Each part but the last covers partSize + 1 bytes, from offset to offset + partSize, and the
    // last takes the rest. Example: length 10 and 3 parts give partSize 3, with sizes 4, 4 and 2
    // at offsets 0, 4 and 8.
    qint64 offset = 0;
    for (int i = 0; i < m_parts; ++i) {
        TPartHttpCli* client = m_clients[i];
        client->StartOffset = offset;
        client->EndOffset = i < m_parts - 1 ? offset + partSize : length;
        offset += partSize + 1;
        // With more parts than bytes to spare, the last parts start past the
        // end of the document: they have nothing to fetch.
        client->Size = client->StartOffset < length
                           ? qMin(client->EndOffset, length - 1) - client->StartOffset + 1
                           : 0;
        client->Index = i;
        client->SetURL(m_transferUrl);
        client->SetNoDataTimeout(m_noDataTimeout);
        client->SetRateFloor(m_rateFloor);
        client->OnHeaderEnd = [this](THttpCli* c) { PartHeaderEnd(static_cast<TPartHttpCli*>(c)); };
        client->OnDocData = [this](THttpCli* c, const char* buffer, int len) {
            PartDocData(static_cast<TPartHttpCli*>(c), buffer, len);
        };
        client->OnLocationChange = [this](THttpCli* c) {
            PartLocationChange(static_cast<TPartHttpCli*>(c));
        };
        client->OnRequestDone = [this](THttpCli* c, THttpRequest, quint16 error) {
            PartRequestDone(static_cast<TPartHttpCli*>(c), error);
        };
        client->DataCount = 0;
        client->Failures = 0;
        // A part with Size 0 counts as done from the start, so CheckDone never waits on it.
        // Example: length 2 and 3 parts give sizes 1, 1 and 0.
        client->Done = client->Size == 0;
    }

    // The loop runs over a copy and checks the serial after each request. A refused request calls
    // Fail, which deletes every client and empties m_clients, so the loop must stop there.
    for (TPartHttpCli* client : QList<TPartHttpCli*>(m_clients)) {
        if (client->Done)
            continue;
        RequestPart(client, client->StartOffset);
        if (!Current(serial))
            return;
    }
}

void TMultipartHttpDownloader::RequestPart(TPartHttpCli* client, qint64 begin)
{
    client->Done = false;
    client->Accepted = false;
    // AttemptStart marks DataCount as this request begins, so PartRequestDone can tell whether it
    // brought any bytes; the failure fields are cleared so that a reason belongs to this attempt
    // only.
    client->AttemptStart = client->DataCount;
    client->FailCode = 0;
    client->FailReason.clear();
    client->SetContentRangeBegin(QByteArray::number(begin));
    client->SetContentRangeEnd(QByteArray::number(client->EndOffset));
    try {
        client->GetASync();
    } catch (const EHttpException& e) {
        Fail(e.Code(), QByteArray("Download failed: ") + e.what());
    }
}

void TMultipartHttpDownloader::PartHeaderEnd(TPartHttpCli* client)
{
    client->Accepted = false;
    const int status = client->StatusCode();
    // want is the next byte the part still lacks; a reply starting anywhere else would put bytes
    // at the wrong offsets. A total of "*" passes, and any other total must equal the probe's
    // length.
    const qint64 want = client->StartOffset + client->DataCount;
    if (status == 206) {
        qint64 first = 0, last = 0, total = 0;
        if (ReplyRange(client->RcvdHeader(), first, last, total) && first == want &&
            (total < 0 || total == m_contentLength)) {
            client->Accepted = true;
            return;
        }
        client->FailCode = THttpCli::httperrBadReply;
        client->FailReason = "Download failed: " + PartName(client) +
                             ": the server sent another range than bytes " +
                             QByteArray::number(want) + "-" + QByteArray::number(client->EndOffset);
    } else {
        // Redirects are followed by the client; a reply without a status
        // line ends the request by itself.
        if (status == 0 || (status >= 300 && status < 400))
            return;
        // A 200 reply to a range request counts as a bad reply, never as success.
        client->FailCode = status == 200 ? THttpCli::httperrBadReply : status;
        client->FailReason = "Download failed: " + PartName(client) + ": the server answered " +
                             QByteArray::number(status) + " " + client->ReasonPhrase() +
                             " to a range request";
    }
    // Whatever this reply carries does not belong in the file.
    client->Abort();
}

void TMultipartHttpDownloader::PartDocData(TPartHttpCli* client, const char* Buffer, int Len)
{
    // Data of a reply that PartHeaderEnd did not accept, such as a redirect body or a refused
    // range, never reaches the file.
    if (Len <= 0 || !client->Accepted)
        return;
    // Bytes beyond the part (a server sending more than asked) are dropped.
    const qint64 n = qMin<qint64>(Len, client->Size - client->DataCount);
    // Example: Size 4, DataCount 3 and Len 10 give n = 1; once DataCount reaches Size, n is 0 and
    // the reply is aborted.
    if (n <= 0) {
        client->Abort();
        return;
    }
    QIODevice* stream = m_fileStream;
    if (!stream) {
        Fail(THttpCli::httperrStream, "Download failed: the file was taken away");
        return;
    }
    // All parts share one stream, so its position is wherever the last write of any part left it;
    // it is moved only when that differs from this part's next offset.
    const qint64 position = client->StartOffset + client->DataCount;
    if ((stream->pos() != position && !stream->seek(position)) || stream->write(Buffer, n) != n) {
        Fail(THttpCli::httperrStream,
             "Download failed: cannot write the file: " + stream->errorString().toUtf8());
        return;
    }
    client->DataCount += n;
    m_receivedCount += n;
    // The part is whole: whatever else the server sends is not read.
    if (client->DataCount >= client->Size)
        client->Abort();
}

void TMultipartHttpDownloader::PartLocationChange(TPartHttpCli* client)
{
    if (client->DataCount >= client->Size) {
        // All of the part is there already: nothing to ask the new address.
        client->Abort();
        return;
    }
    // The redirected request asks only for the bytes still missing, counted from DataCount as it
    // stands now.
    client->SetContentRangeBegin(QByteArray::number(client->StartOffset + client->DataCount));
    client->SetContentRangeEnd(QByteArray::number(client->EndOffset));
}

void TMultipartHttpDownloader::PartRequestDone(TPartHttpCli* client, quint16 ErrCode)
{
    client->Done = true;
    // A whole part ends well whatever ErrCode says, since PartDocData aborts the reply once the
    // part holds its last byte.
    if (client->DataCount >= client->Size) {
        client->Failures = 0;
        CheckDone(200, "OK");
        return;
    }

    const int status = client->StatusCode();
    const bool shortReply = client->FailReason.isEmpty() && status == 206 &&
                            (ErrCode == 0 || ErrCode == THttpCli::httperrIncomplete);
    // Progress resets the count, so MaxPartFailures counts only attempts in a row that added
    // nothing.
    if (shortReply && client->DataCount > client->AttemptStart) {
        // The server closed before the end of the range but sent something:
        // ask for the rest.
        client->Failures = 0;
        ContinuePart(client);
        return;
    }

    int code = client->FailCode;
    QByteArray reason = client->FailReason;
    // A FailReason set by PartHeaderEnd is kept. Otherwise the reason comes from the transport
    // error, from a 206 that brought no data, or from the status.
    if (reason.isEmpty()) {
        if (ErrCode != 0) {
            code = ErrCode;
            reason = "Download failed: " + PartName(client) + " broke off (error " +
                     QByteArray::number(ErrCode) + ")";
        } else if (status == 206) {
            code = THttpCli::httperrBadReply;
            reason = "Download failed: " + PartName(client) + ": the server sent no data";
        } else {
            code = status == 0 || status == 200 ? THttpCli::httperrBadReply : status;
            reason = "Download failed: " + PartName(client) + ": the server answered " +
                     QByteArray::number(status) + " " + client->ReasonPhrase() +
                     " to a range request";
        }
    }
    // With MaxPartFailures 5, the fifth failing attempt in a row ends the whole transfer.
    if (++client->Failures >= MaxPartFailures) {
        Fail(code, reason + " (" + QByteArray::number(client->Failures) + " attempts)");
        return;
    }
    // A short 206 that brought nothing keeps the bytes already held and asks for the rest; any
    // other failure starts the part over.
    if (shortReply)
        ContinuePart(client);
    else
        RestartPart(client);
}

void TMultipartHttpDownloader::RestartPart(TPartHttpCli* client)
{
    // From the part's first byte again; its bytes overwrite what it wrote.
    client->DataCount = 0;
    RequestPart(client, client->StartOffset);
}

void TMultipartHttpDownloader::ContinuePart(TPartHttpCli* client)
{
    RequestPart(client, client->StartOffset + client->DataCount);
}

void TMultipartHttpDownloader::CheckDone(int code, const QByteArray& reason)
{
    // Returns while any part is still running, so only the last part to finish goes on to check
    // and close the file.
    for (const TPartHttpCli* client : m_clients) {
        if (!client->Done)
            return;
    }
    QIODevice* stream = m_fileStream;
    if (!stream) {
        Fail(THttpCli::httperrStream, "Download failed: the file was taken away");
        return;
    }
    // A stream handed in with old content longer than the document is cut
    // to the document.
    auto* file = qobject_cast<QFileDevice*>(stream);
    if (file && !file->flush()) {
        Fail(THttpCli::httperrStream,
             "Download failed: cannot write the file: " + file->errorString().toUtf8());
        return;
    }
    // Only a QFileDevice or a QBuffer is cut to length; any other device that is too long fails
    // the size check below.
    if (stream->size() > m_contentLength) {
        if (file)
            file->resize(m_contentLength);
        else if (auto* buffer = qobject_cast<QBuffer*>(stream))
            buffer->buffer().resize(m_contentLength);
    }
    if (stream->size() != m_contentLength) {
        Fail(THttpCli::httperrStream,
             "Download failed: the file holds " + QByteArray::number(stream->size()) +
                 " bytes instead of " + QByteArray::number(m_contentLength));
        return;
    }
    // The property is cleared before the stream is deleted, so FileStream never returns the
    // deleted device.
    m_fileStream = nullptr;
    stream->close();
    delete stream;
    Report(code, reason);
}

void TMultipartHttpDownloader::Fail(int code, const QByteArray& reason)
{
    // Nothing of a failed transfer may pass for delivered data.
    ++m_serial;
    m_receivedCount = 0;
    DestroyClients();
    Report(code, reason);
}

void TMultipartHttpDownloader::Report(int code, const QByteArray& reason)
{
    if (!OnRequestDone)
        return;
    // The handler is copied before it runs, so it may replace OnRequestDone or destroy the
    // downloader without destroying the function being called.
    const TDownloadDoneEvent handler = OnRequestDone;
    try {
        handler(this, code, reason);
    } catch (...) {
        // A failing handler changes nothing here.
    }
}
