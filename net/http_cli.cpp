/*
 * Runs one asynchronous HTTP request at a time over a TWSocket connection layer. StartRequest
 * either reuses an open connection to the same scheme, host and port, or shuts the connection and
 * reconnects. Each later step (lookup, connect, header send, chunked body send) is started by a
 * socket notification. Every start gives m_run a new serial. After each raised event the code
 * checks Stopped(serial), because a handler may abort, start another request or destroy the
 * client. Completion normally passes through two queued calls: SetReady makes the client ready,
 * then RaiseRequestDone reports it on a later pass of the event loop. A single-shot timer checks
 * m_run.Deadline and fails the request once it is due.
 */
#include "net/http_cli.h"

#include "net/http_request.h"
#include "platform/wsocket.h"
#include "util/gbk.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>
#include <QMetaObject>
#include <QTimer>

namespace {

// The body is read in pieces of this size; each next piece waits for the layer's data-sent
// notification.
constexpr qint64 kSendChunk = 8192;

// The connection layer's text for an error, with its number.
QByteArray SocketErrorPhrase(int error)
{
    // For error 5 this gives the layer's text followed by " (Error #5)".
    return Gbk::fromUnicode(TWSocket::ErrorText(error)) + " (Error #" + QByteArray::number(error) +
           ")";
}

// Cuts a reply stream back to `size`: a redirect's body must not stay in
// front of the final body.
void CutBack(QIODevice* stream, qint64 size)
{
    if (!stream)
        return;
    // Shrinking the QBuffer's byte array drops the redirect's bytes. Seeking makes the next write
    // land at `size`, e.g. a buffer of 400 bytes that started at 100 is cut to 100 and positioned
    // there.
    if (auto* buffer = qobject_cast<QBuffer*>(stream)) {
        if (buffer->size() > size)
            buffer->buffer().resize(size);
        buffer->seek(size);
    } else if (auto* file = qobject_cast<QFileDevice*>(stream)) {
        // Flushed first so that bytes still held in the file's write buffer are not written past
        // the cut.
        file->flush();
        file->resize(size);
        file->seek(size);
    } else if (!stream->isSequential()) {
        // Other random-access devices are only positioned back; a sequential device is left as it
        // is.
        stream->seek(size);
    }
}

} // namespace

// Creates and owns its own connection layer.
THttpCli::THttpCli(QObject* parent) : THttpCli(new TWSocket, parent) {}

THttpCli::THttpCli(TWSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket), m_deadlineTimer(new QTimer(this))
{
    // Every deadline is measured in milliseconds of this clock.
    m_clock.start();
    m_deadlineTimer->setSingleShot(true);
    connect(m_deadlineTimer, &QTimer::timeout, this, &THttpCli::DeadlineExpired);
    m_socket->setParent(this);
    // The callbacks capture `this`; they stay valid because the destructor deletes the socket
    // before the client's members go.
    m_socket->OnDnsLookupDone = [this](int e) { SocketDnsLookupDone(e); };
    m_socket->OnSessionConnected = [this](int e) { SocketSessionConnected(e); };
    m_socket->OnDataAvailable = [this](int e) { SocketDataAvailable(e); };
    m_socket->OnDataSent = [this](int e) { SocketDataSent(e); };
    m_socket->OnSessionClosed = [this](int e) { SocketSessionClosed(e); };
    m_socket->OnBgException = [this] { SocketBgException(); };
}

THttpCli::~THttpCli()
{
    // Close without raising anything; posted notifications die with us.
    delete m_socket;
    m_socket = nullptr;
}

void THttpCli::SetRequestVer(const QByteArray& version)
{
    // Compared byte for byte, so "1" or "1.1 " throws.
    if (version != "1.0" && version != "1.1")
        throw EHttpException("Insupported HTTP version", httperrVersion);
    m_requestVer = version;
}

bool THttpCli::SetState(THttpState state)
{
    m_state = state;
    // False means an OnStateChange handler destroyed the client; callers must then touch no
    // member.
    return Raise(OnStateChange);
}

bool THttpCli::Stopped(quint32 serial) const
{
    // A serial mismatch means another request has started since the caller read its serial.
    return m_run.Serial != serial || m_state == httpReady || m_state == httpAborting ||
           m_run.Failed;
}

// ---- starting a request ----

void THttpCli::GetASync()
{
    StartRequest(httpGET);
}

void THttpCli::PostASync()
{
    StartRequest(httpPOST);
}

void THttpCli::StartRequest(THttpRequest type)
{
    if (IsBusy())
        throw EHttpException("HTTP component " + objectName().toStdString() + " is busy",
                             httperrBusy);
    if ((type == httpPOST || type == httpPUT) && !m_sendStream)
        throw EHttpException("HTTP component has nothing to post or put", httperrNoData);

    TRun run;
    // Queued calls and checks made for the previous request compare their serial with this one and
    // so turn stale.
    run.Serial = m_run.Serial + 1;
    run.Type = type;
    run.Target = SplitUrl(m_url);
    run.DocName = DocNameFromPath(run.Target.Path);
    run.Location = m_url;
    run.CloseAfterReply = m_requestVer == "1.0";
    // Built from the timeouts as they are now, so changing them later does not affect this
    // request.
    run.Deadline = TTransferDeadline(m_noDataTimeout, m_totalTimeout, m_rateFloor);
    run.Deadline.Start(m_clock.elapsed());
    // Kept so a redirect can cut RcvdStream back to this size.
    run.RcvdStreamStartSize = m_rcvdStream ? m_rcvdStream->size() : 0;
    // Replacing the whole run clears every flag of the previous request before any event is
    // raised.
    m_run = std::move(run);
    m_parser.Reset();
    // Armed before the lookup, so name lookup and connect count against the deadline.
    ArmDeadline();

    const quint32 serial = m_run.Serial;
    Guard([&] {
        // Reuse needs a connected socket and all three target parts equal to those recorded when
        // it was opened.
        if (m_socket->State() == TWSocket::wsConnected && m_curHost == m_run.Target.Host &&
            m_curPort == m_run.Target.Port && m_curScheme == m_run.Target.Scheme) {
            // The previous reply left the connection open: send on it.
            if (!SetState(httpConnected) || Stopped(serial))
                return;
            SendRequest();
            return;
        }
        m_socket->Shutdown();
        if (!SetState(httpNotConnected) || Stopped(serial))
            return;
        Connecting();
    });
}

void THttpCli::EndActivity()
{
    m_deadlineTimer->stop();
    m_parser.ClearBuffer();
    m_run.SendingBody = false;
    m_run.HoldSetReady = false;
    m_run.RelocatePending = false;
    m_run.LocationFlag = false;
}

void THttpCli::ArmDeadline()
{
    // Never further ahead than the no-data bound, an int.
    m_deadlineTimer->start(int(qMax<qint64>(0, m_run.Deadline.Due() - m_clock.elapsed())));
}

void THttpCli::DeadlineExpired()
{
    // A timer firing after completion, during an abort or after a failure does nothing.
    if (!IsBusy() || m_state == httpAborting || m_run.Failed)
        return;
    const TTransferDeadline::Verdict verdict = m_run.Deadline.Check(m_clock.elapsed());
    // Not due yet, so the timer waits for the newly computed due time.
    if (verdict == TTransferDeadline::Running) {
        ArmDeadline();
        return;
    }
    m_reasonPhrase = m_run.Deadline.Reason(verdict);
    FailReply(httperrTimeout);
}

// ---- connecting ----

void THttpCli::Connecting()
{
    const quint32 serial = m_run.Serial;
    if (!SetState(httpDnsLookup) || Stopped(serial))
        return;
    m_socket->DnsLookup(QString::fromLatin1(m_run.Target.Host));
}

void THttpCli::SocketDnsLookupDone(int error)
{
    // A lookup result arriving after an abort or a new start is ignored.
    if (m_state != httpDnsLookup)
        return;
    const quint32 serial = m_run.Serial;
    if (error != 0) {
        m_run.ErrCode = quint16(error);
        // A lookup failure completes the request with status 404 and the layer's error code.
        m_run.StatusCode = 404;
        m_reasonPhrase = "can't resolve hostname to IP address";
        ConnectionClosed(error);
        return;
    }
    if (!SetState(httpDnsLookupDone) || Stopped(serial))
        return;
    // StartRequest compares these with the next target to decide on reuse.
    m_curHost = m_run.Target.Host;
    m_curPort = m_run.Target.Port;
    m_curScheme = m_run.Target.Scheme;
    // Only the "http" scheme is served; any other ends with status 501.
    if (m_run.Target.Scheme != "http") {
        m_run.StatusCode = 501;
        m_reasonPhrase = "Protocol \"" + m_run.Target.Scheme + "\" not implemented";
        m_socket->Shutdown();
        ConnectionClosed(0);
        return;
    }
    bool ok = false;
    const uint port = m_run.Target.Port.toUInt(&ok);
    // A port that is not a number or is above 65535 is passed as 0, e.g. "8080" gives 8080 while
    // "70000" gives 0.
    const int rc = m_socket->Connect(m_socket->DnsResult(), ok && port <= 65535 ? quint16(port) : 0,
                                     QString::fromLatin1(m_localAddr));
    // A connect that fails at once completes the request here.
    if (rc != 0) {
        m_run.ErrCode = quint16(rc);
        m_run.StatusCode = 404;
        m_reasonPhrase = "can't connect: " + SocketErrorPhrase(rc);
        ConnectionClosed(rc);
    }
}

void THttpCli::SocketSessionConnected(int error)
{
    // Only meaningful right after a successful lookup; late notifications are dropped.
    if (m_state != httpDnsLookupDone)
        return;
    const quint32 serial = m_run.Serial;
    if (error != 0) {
        // The layer reports the close next; that completes the request.
        m_run.ErrCode = quint16(error);
        m_run.StatusCode = 404;
        m_reasonPhrase = SocketErrorPhrase(error);
        Raise(OnSessionConnected);
        return;
    }
    if (!SetState(httpConnected) || Stopped(serial))
        return;
    if (!Raise(OnSessionConnected) || Stopped(serial))
        return;
    SendRequest();
}

void THttpCli::SendRequest()
{
    const quint32 serial = m_run.Serial;
    if (!SetState(httpWaitingHeader) || Stopped(serial))
        return;
    ResetReply();

    THttpRequestHead head;
    switch (m_run.Type) {
    case httpPOST:
        head.Method = "POST";
        break;
    case httpPUT:
        head.Method = "PUT";
        break;
    case httpHEAD:
        head.Method = "HEAD";
        break;
    default:
        head.Method = "GET";
        break;
    }
    // Only POST and PUT carry a body.
    const bool withBody = m_run.Type == httpPOST || m_run.Type == httpPUT;
    head.Version = m_requestVer;
    head.Accept = m_accept;
    head.ContentType = m_contentTypePost;
    head.Agent = m_agent;
    head.NoCache = m_noCache;
    if (withBody)
        head.BodyLength =
            m_sendStream ? qMax<qint64>(0, m_sendStream->size() - m_sendStream->pos()) : 0;
    head.RangeBegin = m_contentRangeBegin;
    head.RangeEnd = m_contentRangeEnd;
    QList<QByteArray> headers = RequestHeaderLines(m_run.Target, head);
    // A range is asked for once.
    m_contentRangeBegin.clear();
    m_contentRangeEnd.clear();
    // AcceptRanges of an earlier reply is dropped before this reply can set it.
    m_acceptRanges.clear();
    const QByteArray& method = head.Method;

    // A handler may edit the header list in place before it is sent.
    if (!Raise(OnBeforeHeaderSend, method, headers) || Stopped(serial))
        return;
    if (!Raise(OnRequestHeaderBegin) || Stopped(serial))
        return;
    QByteArray out;
    for (QByteArray& line : headers) {
        // Each line may be rewritten by OnCommand before it is joined with CRLF.
        if (!Raise(OnCommand, line) || Stopped(serial))
            return;
        out += line;
        out += "\r\n";
    }
    if (!Raise(OnRequestHeaderEnd) || Stopped(serial))
        return;
    out += "\r\n";
    // The whole header goes out in one Send, ended by the blank line added above.
    m_socket->Send(out.constData(), out.size());

    if (withBody) {
        // Set before OnSendBegin so that data-sent notifications drive the following chunks.
        m_run.SendingBody = true;
        if (!Raise(OnSendBegin) || Stopped(serial))
            return;
        SendNextChunk();
    }
}

void THttpCli::SendNextChunk()
{
    // Data-sent notifications after the body ended do nothing.
    if (!m_run.SendingBody)
        return;
    const quint32 serial = m_run.Serial;
    char buffer[kSendChunk];
    const qint64 n = m_sendStream ? m_sendStream->read(buffer, kSendChunk) : 0;
    // A read error gives the request up with httperrStream.
    if (n < 0) {
        FailReply(httperrStream);
        return;
    }
    if (n == 0) {
        m_run.SendingBody = false;
        // Only a new start stops here. A held completion is posted even if the run failed
        // meanwhile; SetReady ignores it once ready.
        if (!Raise(OnSendEnd) || m_run.Serial != serial)
            return;
        if (m_run.HoldSetReady) {
            m_run.HoldSetReady = false;
            PostSetReady();
        }
        return;
    }
    // Counted before sending so that Relocate can rewind the send stream by this many bytes.
    m_run.SentCount += n;
    if (!Raise(OnSendData, static_cast<const char*>(buffer), int(n)) || Stopped(serial))
        return;
    m_socket->Send(buffer, n);
}

void THttpCli::SocketDataSent(int)
{
    // Chunks go out only while the reply's header or body is awaited.
    if (m_run.SendingBody && (m_state == httpWaitingHeader || m_state == httpWaitingBody))
        SendNextChunk();
}

// ---- close and relocation ----

void THttpCli::SocketSessionClosed(int error)
{
    ConnectionClosed(error);
}

bool THttpCli::ConnectionClosed(int error)
{
    const quint32 serial = m_run.Serial;
    m_parser.ClearBuffer();
    // A close after completion, e.g. of a kept-open connection, raises only OnSessionClosed.
    if (m_state == httpReady)
        return Raise(OnSessionClosed);
    if (error != 0)
        m_run.ErrCode = quint16(error);
    if (m_run.HoldSetReady) {
        // The body can go no further: do not wait for its end.
        m_run.HoldSetReady = false;
        m_run.SendingBody = false;
        PostSetReady();
    }
    m_run.SendingBody = false;
    // Set by RelocateAfterReply before it closed the connection; this close starts the redirect.
    if (m_run.RelocatePending) {
        m_run.RelocatePending = false;
        return Relocate();
    }
    const bool givenUp = m_state == httpAborting || m_run.Failed;
    // A redirect's own body is not checked for completeness.
    const bool cutShort = !givenUp && !m_run.LocationFlag && ReplyCutShort();
    // An error code from the layer is kept rather than replaced by httperrIncomplete.
    if (cutShort && m_run.ErrCode == 0)
        m_run.ErrCode = httperrIncomplete;
    if (!givenUp) {
        if (m_state == httpWaitingHeader && !m_run.HeaderEnded) {
            m_run.HeaderEnded = true;
            // A header cut off is no header: nobody may act on its part.
            if (!cutShort && !Raise(OnHeaderEnd))
                return false;
        } else if (m_run.BodyBegun && !m_run.DocEndRaised) {
            // The flag keeps OnDocEnd from being raised twice for one reply.
            m_run.DocEndRaised = true;
            if (!Raise(OnDocEnd))
                return false;
        }
        // A handler started another request; this close concerns the old one no longer.
        if (m_run.Serial != serial)
            return true;
        if (m_run.LocationFlag && !Stopped(serial))
            return Relocate();
    }
    if (!Raise(OnSessionClosed))
        return false;
    // Posted only for the same request and only when not ready yet.
    if (m_run.Serial == serial && m_state != httpReady)
        PostSetReady();
    return true;
}

bool THttpCli::ReplyCutShort() const
{
    if (m_run.ReplyDone)
        return false;
    // Without a complete header, the close cuts the reply only while the header was still awaited.
    if (!m_run.HeaderEnded)
        return m_state == httpWaitingHeader;
    // Whether a body is short (missing Content-Length bytes or the last chunk) is decided by the
    // parser.
    return m_state == httpWaitingBody && m_parser.BodyShort();
}

bool THttpCli::RelocateAfterReply()
{
    const quint32 serial = m_run.Serial;
    m_run.RcvdCount = 0;
    m_parser.ClearBuffer();
    m_run.BodyBegun = false;
    // Counted before the limit test, so the redirect being followed counts.
    ++m_run.LocationChangeCurCount;
    const int verdict = TestRelocationLimit();
    if (verdict < 0)
        return false;
    if (verdict == 0 || Stopped(serial))
        return true;
    m_run.RelocatePending = true;
    // The redirect waits for this close: ConnectionClosed sees RelocatePending and calls Relocate.
    m_socket->CloseDelayed();
    return true;
}

int THttpCli::TestRelocationLimit()
{
    // With the maximum at 5, a count of 5 passes and 6 raises OnLocationChangeExceeded.
    if (m_run.LocationChangeCurCount <= m_locationChangeMaxCount)
        return 1;
    const quint32 serial = m_run.Serial;
    bool allow = false;
    // A handler may set `allow` to permit further redirects.
    if (!Raise(OnLocationChangeExceeded, m_run.LocationChangeCurCount, allow))
        return -1;
    if (Stopped(serial))
        return 0;
    if (allow)
        return 1;
    // The request ends with the redirect reply's own status.
    m_run.LocationFlag = false;
    m_run.RelocatePending = false;
    PostSetReady();
    return 0;
}

bool THttpCli::Relocate()
{
    const quint32 serial = m_run.Serial;
    // The fragment after '#' is dropped from the new location.
    const qsizetype hash = m_run.Location.indexOf('#');
    if (hash >= 0)
        m_run.Location.truncate(hash);
    m_run.DocName = DocNameFromPath(m_run.Target.Path);
    m_run.LocationFlag = false;
    // A redirected POST is repeated as GET.
    if (m_run.Type == httpPOST)
        m_run.Type = httpGET;
    ++m_run.LocationChangeCurCount;
    const int verdict = TestRelocationLimit();
    if (verdict < 0)
        return false;
    if (verdict == 0 || Stopped(serial))
        return true;
    if (!Raise(OnLocationChange))
        return false;
    if (Stopped(serial))
        return true;

    m_run.RcvdCount = 0;
    m_run.RcvdHeader.clear();
    m_run.StatusCode = 0;
    m_run.ContentLength = -1;
    // Removes the redirect reply's bytes written to RcvdStream since the start.
    CutBack(m_rcvdStream, m_run.RcvdStreamStartSize);
    if (m_sendStream && m_run.SentCount > 0 && !m_sendStream->isSequential())
        m_sendStream->seek(qMax<qint64>(0, m_sendStream->pos() - m_run.SentCount));
    m_run.SentCount = 0;
    m_run.SendingBody = false;

    // Queued so that the restart runs after the current close handling has unwound.
    QMetaObject::invokeMethod(
        this, [this, serial] { RelocationRestart(serial); }, Qt::QueuedConnection);
    return true;
}

void THttpCli::RelocationRestart(quint32 serial)
{
    if (Stopped(serial))
        return;
    // Connection reuse after the reply is decided again from the configured version.
    m_run.CloseAfterReply = m_requestVer == "1.0";
    ResetReply();
    Guard([&] {
        m_socket->Shutdown();
        if (!SetState(httpNotConnected) || Stopped(serial))
            return;
        Connecting();
    });
}

// ---- completion ----

void THttpCli::PostSetReady()
{
    const quint32 serial = m_run.Serial;
    QMetaObject::invokeMethod(
        this, [this, serial] { SetReady(serial); }, Qt::QueuedConnection);
}

void THttpCli::SetReady(quint32 serial)
{
    // A second post for the same request, or one for an old request, is ignored.
    if (serial != m_run.Serial || m_state == httpReady)
        return;
    // The connection stays open only after a complete, successful reply with a status, no body
    // still going out, and HTTP/1.1.
    const bool reusable = !m_run.CloseAfterReply && m_run.ReplyDone && !m_run.Failed &&
                          !m_run.SendingBody && m_run.StatusCode != 0;
    EndActivity();
    // A reply's bytes are not kept beyond its request.
    m_parser.ReleaseBuffer();
    if (!reusable)
        m_socket->Shutdown();
    // Read before raising, since a handler may start another request and replace m_run.
    const THttpRequest type = m_run.Type;
    const quint16 error = m_run.ErrCode;
    m_state = httpReady;
    QPointer<THttpCli> self(this);
    // An exception from OnStateChange does not skip OnRequestDone, unless the client was
    // destroyed.
    try {
        if (!Raise(OnStateChange))
            return;
    } catch (...) {
        if (!self)
            return;
    }
    // Queued, so a handler of OnRequestDone sees the client ready and may start the next request.
    PostRequestDone(type, error);
}

void THttpCli::PostRequestDone(THttpRequest type, quint16 error)
{
    QMetaObject::invokeMethod(
        this, [this, type, error] { RaiseRequestDone(type, error); }, Qt::QueuedConnection);
}

void THttpCli::RaiseRequestDone(THttpRequest type, quint16 error)
{
    try {
        Raise(OnRequestDone, type, error);
    } catch (...) {
        // The client is ready already; a failing handler changes nothing.
    }
}

void THttpCli::FailReply(quint16 error)
{
    // A request already ready or being aborted is not failed again.
    if (!IsBusy() || m_state == httpAborting)
        return;
    if (error != 0)
        m_run.ErrCode = error;
    m_run.Failed = true;
    EndActivity();
    m_socket->Shutdown();
    PostSetReady();
}

void THttpCli::SocketBgException()
{
    // Keeps an error the run already has; otherwise reports a handler failure.
    FailReply(m_run.ErrCode != 0 ? m_run.ErrCode : httperrHandler);
}

template <class F> void THttpCli::Guard(F&& f)
{
    // Detects whether f destroyed the client before FailReply touches it.
    QPointer<THttpCli> self(this);
    try {
        f();
    } catch (...) {
        if (self)
            FailReply(m_run.ErrCode != 0 ? m_run.ErrCode : httperrHandler);
    }
}

// ---- abort ----

void THttpCli::Abort()
{
    // A nested Abort from a handler is ignored.
    if (m_state == httpAborting)
        return;
    QPointer<THttpCli> self(this);
    // Handler exceptions are swallowed here; false only when the client is gone.
    auto raiseStateChange = [&] {
        try {
            return Raise(OnStateChange);
        } catch (...) {
            return !self.isNull();
        }
    };

    m_deadlineTimer->stop();
    // Aborting a ready client drops its connection and reports 200 OK at once, not queued.
    if (m_state == httpReady) {
        m_state = httpAborting;
        m_socket->Shutdown();
        m_run.StatusCode = 200;
        m_reasonPhrase = "OK";
        m_run.ErrCode = 0;
        m_state = httpReady;
        if (!raiseStateChange())
            return;
        RaiseRequestDone(m_run.Type, 0);
        return;
    }

    const quint32 serial = m_run.Serial;
    m_state = httpAborting;
    if (!raiseStateChange())
        return;
    // The run changed while the handler ran, so this abort ends here.
    if (m_run.Serial != serial)
        return;
    // Set again in case a handler changed the state.
    m_state = httpAborting;
    m_run.StatusCode = 404;
    m_reasonPhrase = "Connection aborted on request";
    m_run.ErrCode = httperrAborted;
    EndActivity();
    const TWSocket::TSocketState socketState = m_socket->State();
    try {
        // In these states the layer reports its own close; otherwise ConnectionClosed is called
        // directly.
        if (socketState == TWSocket::wsConnecting || socketState == TWSocket::wsConnected ||
            socketState == TWSocket::wsClosing) {
            m_socket->Abort(); // its close is handled at once
        } else {
            m_socket->Shutdown();
            ConnectionClosed(0);
        }
    } catch (...) {
    }
    // Stops if the close handling destroyed the client or another request began.
    if (!self || m_run.Serial != serial)
        return;
    m_socket->Shutdown();
    const THttpRequest type = m_run.Type;
    // Ready before OnRequestDone is posted with httperrAborted.
    m_state = httpReady;
    if (!raiseStateChange())
        return;
    PostRequestDone(type, httperrAborted);
}
