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

// Room made in the receive buffer before each read (never below 8192).
constexpr qsizetype kReadSize = 256 * 1024;
constexpr qsizetype kMinFree = 8192;
// Bytes taken from one data-available notification before yielding to the
// event loop, so that one fast connection cannot starve the others.
constexpr qint64 kReadPerRound = 4 * 1024 * 1024;
constexpr qint64 kSendChunk = 8192;

// The connection layer's text for an error, with its number.
QByteArray SocketErrorPhrase(int error)
{
    return Gbk::fromUnicode(TWSocket::ErrorText(error)) + " (Error #" + QByteArray::number(error) +
           ")";
}

// Cuts a reply stream back to `size`: a redirect's body must not stay in
// front of the final body.
void CutBack(QIODevice* stream, qint64 size)
{
    if (!stream)
        return;
    if (auto* buffer = qobject_cast<QBuffer*>(stream)) {
        if (buffer->size() > size)
            buffer->buffer().resize(size);
        buffer->seek(size);
    } else if (auto* file = qobject_cast<QFileDevice*>(stream)) {
        file->flush();
        file->resize(size);
        file->seek(size);
    } else if (!stream->isSequential()) {
        stream->seek(size);
    }
}

} // namespace

THttpCli::THttpCli(QObject* parent) : THttpCli(new TWSocket, parent) {}

THttpCli::THttpCli(TWSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket), m_deadlineTimer(new QTimer(this))
{
    m_clock.start();
    m_deadlineTimer->setSingleShot(true);
    connect(m_deadlineTimer, &QTimer::timeout, this, &THttpCli::DeadlineExpired);
    m_socket->setParent(this);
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

template <class E, class... A> bool THttpCli::Raise(const E& event, A&&... args)
{
    if (!event)
        return true;
    // A copy, so that a handler may replace the event while it runs.
    const E handler = event;
    QPointer<THttpCli> self(this);
    handler(this, std::forward<A>(args)...);
    return !self.isNull();
}

void THttpCli::SetRequestVer(const QByteArray& version)
{
    if (version != "1.0" && version != "1.1")
        throw EHttpException("Insupported HTTP version", httperrVersion);
    m_requestVer = version;
}

bool THttpCli::SetState(THttpState state)
{
    m_state = state;
    return Raise(OnStateChange);
}

bool THttpCli::Stopped(quint32 serial) const
{
    return m_serial != serial || m_state == httpReady || m_state == httpAborting || m_failed;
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
    if (IsBusy()) {
        const QByteArray name = m_name.toUtf8();
        throw EHttpException("HTTP component " + name.toStdString() + " is busy", httperrBusy);
    }
    if ((type == httpPOST || type == httpPUT) && !m_sendStream)
        throw EHttpException("HTTP component has nothing to post or put", httperrNoData);

    m_locationChangeCurCount = 0;
    m_requestType = type;
    ++m_serial;
    m_errCode = 0;
    m_statusCode = 0;
    m_rcvdCount = 0;
    m_sentCount = 0;
    m_contentLength = -1;
    m_rcvdHeader.clear();
    m_location = m_url;
    m_locationFlag = false;
    m_closeAfterReply = m_requestVer == "1.0";
    m_failed = false;
    m_relocatePending = false;
    m_sendingBody = false;
    m_holdSetReady = false;
    ResetReply();
    m_rcvdStreamStartSize = m_rcvdStream ? m_rcvdStream->size() : 0;

    m_target = SplitUrl(m_url);
    m_docName = DocNameFromPath(m_target.Path);
    const quint32 serial = m_serial;
    m_deadline = TTransferDeadline(m_noDataTimeout, m_totalTimeout, m_rateFloor);
    m_deadline.Start(m_clock.elapsed());
    ArmDeadline();

    Guard([&] {
        if (m_socket->State() == TWSocket::wsConnected && m_curHost == m_target.Host &&
            m_curPort == m_target.Port && m_curScheme == m_target.Scheme) {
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

void THttpCli::ArmDeadline()
{
    // Never further ahead than the no-data bound, an int.
    m_deadlineTimer->start(int(qMax<qint64>(0, m_deadline.Due() - m_clock.elapsed())));
}

void THttpCli::DeadlineExpired()
{
    if (!IsBusy() || m_state == httpAborting || m_failed)
        return;
    const TTransferDeadline::Verdict verdict = m_deadline.Check(m_clock.elapsed());
    if (verdict == TTransferDeadline::Running) {
        ArmDeadline();
        return;
    }
    m_reasonPhrase = m_deadline.Reason(verdict);
    FailReply(httperrTimeout);
}

// ---- connecting ----

void THttpCli::Connecting()
{
    const quint32 serial = m_serial;
    if (!SetState(httpDnsLookup) || Stopped(serial))
        return;
    m_socket->DnsLookup(QString::fromLatin1(m_target.Host));
}

void THttpCli::SocketDnsLookupDone(int error)
{
    if (m_state != httpDnsLookup)
        return;
    const quint32 serial = m_serial;
    if (error != 0) {
        m_errCode = quint16(error);
        m_statusCode = 404;
        m_reasonPhrase = "can't resolve hostname to IP address";
        ConnectionClosed(error);
        return;
    }
    if (!SetState(httpDnsLookupDone) || Stopped(serial))
        return;
    m_curHost = m_target.Host;
    m_curPort = m_target.Port;
    m_curScheme = m_target.Scheme;
    if (m_target.Scheme != "http") {
        m_statusCode = 501;
        m_reasonPhrase = "Protocol \"" + m_target.Scheme + "\" not implemented";
        m_socket->Shutdown();
        ConnectionClosed(0);
        return;
    }
    bool ok = false;
    const uint port = m_target.Port.toUInt(&ok);
    const int rc = m_socket->Connect(m_socket->DnsResult(), ok && port <= 65535 ? quint16(port) : 0,
                                     QString::fromLatin1(m_localAddr));
    if (rc != 0) {
        m_errCode = quint16(rc);
        m_statusCode = 404;
        m_reasonPhrase = "can't connect: " + SocketErrorPhrase(rc);
        ConnectionClosed(rc);
    }
}

void THttpCli::SocketSessionConnected(int error)
{
    if (m_state != httpDnsLookupDone)
        return;
    const quint32 serial = m_serial;
    if (error != 0) {
        // The layer reports the close next; that completes the request.
        m_errCode = quint16(error);
        m_statusCode = 404;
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
    const quint32 serial = m_serial;
    if (!SetState(httpWaitingHeader) || Stopped(serial))
        return;
    ResetReply();

    THttpRequestHead head;
    switch (m_requestType) {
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
    const bool withBody = m_requestType == httpPOST || m_requestType == httpPUT;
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
    QList<QByteArray> headers = RequestHeaderLines(m_target, head);
    // A range is asked for once.
    m_contentRangeBegin.clear();
    m_contentRangeEnd.clear();
    m_acceptRanges.clear();
    const QByteArray& method = head.Method;

    if (!Raise(OnBeforeHeaderSend, method, headers) || Stopped(serial))
        return;
    if (!Raise(OnRequestHeaderBegin) || Stopped(serial))
        return;
    QByteArray out;
    for (QByteArray& line : headers) {
        if (!Raise(OnCommand, line) || Stopped(serial))
            return;
        out += line;
        out += "\r\n";
    }
    if (!Raise(OnRequestHeaderEnd) || Stopped(serial))
        return;
    out += "\r\n";
    m_socket->Send(out.constData(), out.size());

    if (withBody) {
        m_sendingBody = true;
        if (!Raise(OnSendBegin) || Stopped(serial))
            return;
        SendNextChunk();
    }
}

void THttpCli::SendNextChunk()
{
    if (!m_sendingBody)
        return;
    const quint32 serial = m_serial;
    char buffer[kSendChunk];
    const qint64 n = m_sendStream ? m_sendStream->read(buffer, kSendChunk) : 0;
    if (n < 0) {
        FailReply(httperrStream);
        return;
    }
    if (n == 0) {
        m_sendingBody = false;
        if (!Raise(OnSendEnd) || m_serial != serial)
            return;
        if (m_holdSetReady) {
            m_holdSetReady = false;
            PostSetReady();
        }
        return;
    }
    m_sentCount += n;
    if (!Raise(OnSendData, static_cast<const char*>(buffer), int(n)) || Stopped(serial))
        return;
    m_socket->Send(buffer, n);
}

void THttpCli::SocketDataSent(int)
{
    if (m_sendingBody && (m_state == httpWaitingHeader || m_state == httpWaitingBody))
        SendNextChunk();
}

// ---- receiving ----

void THttpCli::ResetReply()
{
    m_parser.Reset();
    m_headerEnded = false;
    m_bodyBegun = false;
    m_docEndRaised = false;
    m_replyDone = false;
}

void THttpCli::SocketDataAvailable(int)
{
    const bool reading = (m_state == httpWaitingHeader || m_state == httpWaitingBody) &&
                         !m_replyDone && !m_failed && !m_relocatePending;
    if (!reading) {
        // Nothing is expected: drop what came. Bytes on an idle kept-alive
        // connection mean it is out of step, so it is not reused.
        char scratch[8192];
        while (m_socket->Receive(scratch, sizeof scratch) > 0) {
        }
        if (m_state == httpReady)
            m_socket->Shutdown();
        return;
    }
    const quint32 serial = m_serial;
    qint64 taken = 0;
    while (taken < kReadPerRound) {
        qsizetype room = 0;
        char* space = m_parser.Space(kMinFree, kReadSize, &room);
        const qint64 n = m_socket->Receive(space, room);
        if (n <= 0)
            break;
        m_deadline.Received(n, m_clock.elapsed());
        if (taken == 0)
            ArmDeadline();
        taken += n;
        m_parser.Commit(n);
        if (!ReadReply())
            return;
        if (Stopped(serial) || m_replyDone || m_relocatePending)
            break;
    }
    if (Stopped(serial) || m_replyDone || m_relocatePending) {
        m_parser.ClearBuffer();
        if (m_socket && serial == m_serial && m_state != httpReady) {
            char scratch[8192];
            while (m_socket->Receive(scratch, sizeof scratch) > 0) {
            }
        }
    }
}

bool THttpCli::ReadReply()
{
    const quint32 serial = m_serial;
    for (;;) {
        const THttpReplyItem item = m_parser.Next();
        if (item.Kind == THttpReplyItem::NeedMore)
            return true;
        if (!ReplyItem(item))
            return false;
        if (Stopped(serial) || m_replyDone || m_relocatePending)
            return true;
    }
}

bool THttpCli::ReplyItem(const THttpReplyItem& item)
{
    const quint32 serial = m_serial;
    switch (item.Kind) {
    case THttpReplyItem::NeedMore:
        return true;
    case THttpReplyItem::HeaderBegin:
        return Raise(OnHeaderBegin);
    case THttpReplyItem::BareHtml:
        m_headerEnded = true;
        m_contentLength = -1;
        if (!SetState(httpWaitingBody))
            return false;
        if (Stopped(serial))
            return true;
        return Raise(OnHeaderEnd);
    case THttpReplyItem::StatusLine:
        m_rcvdHeader.append(item.Line);
        m_closeAfterReply = m_requestVer == "1.0" || m_parser.ResponseVersion() == "1.0";
        m_statusCode = item.StatusCode;
        m_reasonPhrase = item.ReasonPhrase;
        return Raise(OnHeaderData);
    case THttpReplyItem::NoStatusLine:
        m_rcvdHeader.append(item.Line);
        if (!Raise(OnDataPush2))
            return false;
        if (Stopped(serial))
            return true;
        return Raise(OnHeaderData);
    case THttpReplyItem::HeaderField:
        m_rcvdHeader.append(item.Line);
        if (!HeaderField(item))
            return false;
        if (Stopped(serial))
            return true;
        return Raise(OnHeaderData);
    case THttpReplyItem::Continue:
        m_rcvdHeader.clear();
        return true;
    case THttpReplyItem::HeaderEnd:
        m_headerEnded = true;
        return Raise(OnHeaderEnd);
    case THttpReplyItem::NoBody:
        return NoBody();
    case THttpReplyItem::BodyFollows:
        m_docName = HtmlDocName(m_docName, m_parser.ContentType());
        return SetState(httpWaitingBody);
    case THttpReplyItem::DocBegin:
        if (!Raise(OnDocBegin))
            return false;
        if (!Stopped(serial))
            m_bodyBegun = true;
        return true;
    case THttpReplyItem::BodyData:
        return DeliverBody(item.Data, item.Len);
    case THttpReplyItem::BodyEnd:
        return BodyComplete();
    case THttpReplyItem::Failed:
        ReplyFailed(item);
        return true;
    }
    return true;
}

bool THttpCli::HeaderField(const THttpReplyItem& item)
{
    switch (item.Field) {
    case THttpReplyItem::Location:
        HandleLocation(item.Value);
        break;
    case THttpReplyItem::ContentLength:
        m_contentLength = m_parser.ContentLength();
        break;
    case THttpReplyItem::ContentRange:
        m_contentRangeBegin = m_parser.ContentRangeBegin();
        m_contentRangeEnd = m_parser.ContentRangeEnd();
        break;
    case THttpReplyItem::AcceptRanges:
        m_acceptRanges = item.Value;
        break;
    case THttpReplyItem::SetCookie: {
        bool accept = true;
        return Raise(OnCookie, item.Value, accept);
    }
    case THttpReplyItem::Close:
        m_closeAfterReply = true;
        break;
    case THttpReplyItem::KeepAlive:
        m_closeAfterReply = false;
        break;
    default:
        break;
    }
    return true;
}

void THttpCli::HandleLocation(const QByteArray& value)
{
    if (!m_followRelocation || m_requestType == httpPUT) {
        m_location = value.trimmed();
        return;
    }
    m_locationFlag = true;
    const THttpRelocation next = ResolveLocation(m_target, value);
    m_target = next.Target;
    m_location = next.Location;
}

bool THttpCli::NoBody()
{
    m_replyDone = true;
    if (m_closeAfterReply) {
        if (m_locationFlag)
            return RelocateAfterReply();
        m_socket->CloseDelayed();
    } else {
        ReplyComplete();
    }
    return true;
}

void THttpCli::ReplyFailed(const THttpReplyItem& item)
{
    switch (item.Error) {
    case THttpReplyItem::BadStatusLine:
        // Unreadable reply: given up with status 0.
        m_rcvdHeader.append(item.Line);
        m_closeAfterReply = m_requestVer == "1.0" || m_parser.ResponseVersion() == "1.0";
        m_statusCode = 0;
        FailReply(0);
        return;
    case THttpReplyItem::LengthTooLarge:
        m_reasonPhrase = "Reply body of " + QByteArray::number(m_parser.ContentLength()) +
                         " bytes, more than " + QByteArray::number(MaxBodySize());
        FailReply(httperrTooLarge);
        return;
    case THttpReplyItem::BodyTooLarge:
        m_reasonPhrase = "Reply body longer than " + QByteArray::number(MaxBodySize()) + " bytes";
        FailReply(httperrTooLarge);
        return;
    default:
        FailReply(httperrBadReply);
        return;
    }
}

bool THttpCli::DeliverBody(const char* data, qint64 len)
{
    m_rcvdCount += len;
    if (m_rcvdStream && m_rcvdStream->write(data, len) != len) {
        FailReply(httperrStream);
        return true;
    }
    return Raise(OnDocData, data, int(len));
}

bool THttpCli::BodyComplete()
{
    const quint32 serial = m_serial;
    m_replyDone = true;
    m_docEndRaised = true;
    if (!Raise(OnDocEnd))
        return false;
    if (Stopped(serial))
        return true;
    if (m_closeAfterReply)
        m_socket->CloseDelayed();
    else
        ReplyComplete();
    return true;
}

void THttpCli::ReplyComplete()
{
    // On a kept connection a redirect is not followed.
    m_locationFlag = false;
    if (m_sendingBody && (m_statusCode == 401 || m_statusCode == 407))
        m_holdSetReady = true;
    else
        PostSetReady();
}

// ---- close and relocation ----

void THttpCli::SocketSessionClosed(int error)
{
    ConnectionClosed(error);
}

bool THttpCli::ConnectionClosed(int error)
{
    const quint32 serial = m_serial;
    m_parser.ClearBuffer();
    if (m_state == httpReady)
        return Raise(OnSessionClosed);
    if (error != 0)
        m_errCode = quint16(error);
    if (m_holdSetReady) {
        // The body can go no further: do not wait for its end.
        m_holdSetReady = false;
        m_sendingBody = false;
        PostSetReady();
    }
    m_sendingBody = false;
    if (m_relocatePending) {
        m_relocatePending = false;
        return Relocate();
    }
    const bool givenUp = m_state == httpAborting || m_failed;
    const bool cutShort = !givenUp && !m_locationFlag && ReplyCutShort();
    if (cutShort && m_errCode == 0)
        m_errCode = httperrIncomplete;
    if (!givenUp) {
        if (m_state == httpWaitingHeader && !m_headerEnded) {
            m_headerEnded = true;
            // A header cut off is no header: nobody may act on its part.
            if (!cutShort && !Raise(OnHeaderEnd))
                return false;
        } else if (m_bodyBegun && !m_docEndRaised) {
            m_docEndRaised = true;
            if (!Raise(OnDocEnd))
                return false;
        }
        if (m_serial != serial)
            return true;
        if (m_locationFlag && !Stopped(serial))
            return Relocate();
    }
    if (!Raise(OnSessionClosed))
        return false;
    if (m_serial == serial && m_state != httpReady)
        PostSetReady();
    return true;
}

bool THttpCli::ReplyCutShort() const
{
    if (m_replyDone)
        return false;
    if (!m_headerEnded)
        return m_state == httpWaitingHeader;
    return m_state == httpWaitingBody && m_parser.BodyShort();
}

bool THttpCli::RelocateAfterReply()
{
    const quint32 serial = m_serial;
    m_rcvdCount = 0;
    m_parser.ClearBuffer();
    m_bodyBegun = false;
    ++m_locationChangeCurCount;
    const int verdict = TestRelocationLimit();
    if (verdict < 0)
        return false;
    if (verdict == 0 || Stopped(serial))
        return true;
    m_relocatePending = true;
    m_socket->CloseDelayed();
    return true;
}

int THttpCli::TestRelocationLimit()
{
    if (m_locationChangeCurCount <= m_locationChangeMaxCount)
        return 1;
    const quint32 serial = m_serial;
    bool allow = false;
    if (!Raise(OnLocationChangeExceeded, m_locationChangeCurCount, allow))
        return -1;
    if (Stopped(serial))
        return 0;
    if (allow)
        return 1;
    // The request ends with the redirect reply's own status.
    m_locationFlag = false;
    m_relocatePending = false;
    PostSetReady();
    return 0;
}

bool THttpCli::Relocate()
{
    const quint32 serial = m_serial;
    const qsizetype hash = m_location.indexOf('#');
    if (hash >= 0)
        m_location.truncate(hash);
    m_docName = DocNameFromPath(m_target.Path);
    m_locationFlag = false;
    if (m_requestType == httpPOST)
        m_requestType = httpGET;
    ++m_locationChangeCurCount;
    const int verdict = TestRelocationLimit();
    if (verdict < 0)
        return false;
    if (verdict == 0 || Stopped(serial))
        return true;
    if (!Raise(OnLocationChange))
        return false;
    if (Stopped(serial))
        return true;

    m_rcvdCount = 0;
    m_rcvdHeader.clear();
    m_statusCode = 0;
    m_contentLength = -1;
    CutBack(m_rcvdStream, m_rcvdStreamStartSize);
    if (m_sendStream && m_sentCount > 0 && !m_sendStream->isSequential())
        m_sendStream->seek(qMax<qint64>(0, m_sendStream->pos() - m_sentCount));
    m_sentCount = 0;
    m_sendingBody = false;

    QMetaObject::invokeMethod(
        this, [this, serial] { RelocationRestart(serial); }, Qt::QueuedConnection);
    return true;
}

void THttpCli::RelocationRestart(quint32 serial)
{
    if (Stopped(serial))
        return;
    m_closeAfterReply = m_requestVer == "1.0";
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
    const quint32 serial = m_serial;
    QMetaObject::invokeMethod(
        this, [this, serial] { SetReady(serial); }, Qt::QueuedConnection);
}

void THttpCli::SetReady(quint32 serial)
{
    if (serial != m_serial || m_state == httpReady)
        return;
    m_deadlineTimer->stop();
    // A reply's bytes are not kept beyond its request.
    m_parser.ReleaseBuffer();
    const bool reusable =
        !m_closeAfterReply && m_replyDone && !m_failed && !m_sendingBody && m_statusCode != 0;
    if (!reusable)
        m_socket->Shutdown();
    m_locationFlag = false;
    m_relocatePending = false;
    m_sendingBody = false;
    m_holdSetReady = false;
    const THttpRequest type = m_requestType;
    const quint16 error = m_errCode;
    m_state = httpReady;
    QPointer<THttpCli> self(this);
    try {
        if (!Raise(OnStateChange))
            return;
    } catch (...) {
        if (!self)
            return;
    }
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
    if (!IsBusy() || m_state == httpAborting)
        return;
    if (error != 0)
        m_errCode = error;
    m_failed = true;
    m_locationFlag = false;
    m_relocatePending = false;
    m_sendingBody = false;
    m_holdSetReady = false;
    m_parser.ClearBuffer();
    m_socket->Shutdown();
    PostSetReady();
}

void THttpCli::SocketBgException()
{
    FailReply(m_errCode != 0 ? m_errCode : httperrHandler);
}

template <class F> void THttpCli::Guard(F&& f)
{
    QPointer<THttpCli> self(this);
    try {
        f();
    } catch (...) {
        if (self)
            FailReply(m_errCode != 0 ? m_errCode : httperrHandler);
    }
}

// ---- abort ----

void THttpCli::Abort()
{
    if (m_state == httpAborting)
        return;
    QPointer<THttpCli> self(this);
    auto raiseStateChange = [&] {
        try {
            return Raise(OnStateChange);
        } catch (...) {
            return !self.isNull();
        }
    };

    m_deadlineTimer->stop();
    if (m_state == httpReady) {
        m_state = httpAborting;
        m_socket->Shutdown();
        m_statusCode = 200;
        m_reasonPhrase = "OK";
        m_errCode = 0;
        m_state = httpReady;
        if (!raiseStateChange())
            return;
        RaiseRequestDone(m_requestType, 0);
        return;
    }

    const quint32 serial = m_serial;
    m_state = httpAborting;
    if (!raiseStateChange())
        return;
    if (m_serial != serial)
        return;
    m_state = httpAborting;
    m_statusCode = 404;
    m_reasonPhrase = "Connection aborted on request";
    m_errCode = httperrAborted;
    m_locationFlag = false;
    m_relocatePending = false;
    m_sendingBody = false;
    m_holdSetReady = false;
    m_parser.ClearBuffer();
    const TWSocket::TSocketState socketState = m_socket->State();
    try {
        if (socketState == TWSocket::wsConnecting || socketState == TWSocket::wsConnected ||
            socketState == TWSocket::wsClosing) {
            m_socket->Abort(); // its close is handled at once
        } else {
            m_socket->Shutdown();
            ConnectionClosed(0);
        }
    } catch (...) {
    }
    if (!self || m_serial != serial)
        return;
    m_socket->Shutdown();
    const THttpRequest type = m_requestType;
    m_state = httpReady;
    if (!raiseStateChange())
        return;
    PostRequestDone(type, httperrAborted);
}
