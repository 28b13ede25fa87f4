// THttpCli, its reply side: what arrives on the connection is read by the
// reply parser, and its items become the client's events and properties.
#include "net/http_cli.h"

#include "platform/wsocket.h"

#include <QIODevice>

namespace {

// Room made in the receive buffer before each read (never below 8192).
constexpr qsizetype kReadSize = 256 * 1024;
// Space compacts or grows the parser's buffer only when fewer than this many bytes are free, so a
// small leftover does not force a move on every read.
constexpr qsizetype kMinFree = 8192;
// Bytes taken from one data-available notification before yielding to the
// event loop, so that one fast connection cannot starve the others.
constexpr qint64 kReadPerRound = 4 * 1024 * 1024;

} // namespace

// Readies the parser and the four per-reply progress flags for a new reply. Other run fields, such
// as Serial, Failed, RelocatePending and the header lines collected so far, are left as they are.
void THttpCli::ResetReply()
{
    m_parser.Reset();
    m_run.HeaderEnded = false;
    m_run.BodyBegun = false;
    m_run.DocEndRaised = false;
    m_run.ReplyDone = false;
}

// Reads while a header or body is awaited and the run has neither ended, failed nor a relocation
// pending. It receives straight into the parser's buffer, up to kReadPerRound bytes per call, and
// lets ReadReply turn each read into events. The run's serial is taken first so that, after any
// event, Stopped(serial) tells whether a handler ended or restarted the run.
void THttpCli::SocketDataAvailable(int)
{
    const bool reading = (m_state == httpWaitingHeader || m_state == httpWaitingBody) &&
                         !m_run.ReplyDone && !m_run.Failed && !m_run.RelocatePending;
    if (!reading) {
        // Nothing is expected: drop what came. Bytes on an idle kept-alive
        // connection mean it is out of step, so it is not reused.
        char scratch[8192];
        // Receive is called until it returns zero or less, so every byte waiting now is discarded.
        while (m_socket->Receive(scratch, sizeof scratch) > 0) {
        }
        if (m_state == httpReady)
            m_socket->Shutdown();
        return;
    }
    const quint32 serial = m_run.Serial;
    qint64 taken = 0;
    while (taken < kReadPerRound) {
        qsizetype room = 0;
        // At least kMinFree bytes of room are made; room receives all free space up to the
        // buffer's end.
        char* space = m_parser.Space(kMinFree, kReadSize, &room);
        const qint64 n = m_socket->Receive(space, room);
        // A result of zero or less ends this round.
        if (n <= 0)
            break;
        m_run.Deadline.Received(n, m_clock.elapsed());
        // The deadline is armed once per round, only after the first bytes have arrived.
        if (taken == 0)
            ArmDeadline();
        taken += n;
        // Commit comes before ReadReply so the parser sees the new bytes, zero-terminated.
        m_parser.Commit(n);
        // When ReadReply reports false, this returns at once, touching neither the parser's buffer
        // nor the socket again.
        if (!ReadReply())
            return;
        if (Stopped(serial) || m_run.ReplyDone || m_run.RelocatePending)
            break;
    }
    // Once the reply is over, bytes still buffered are dropped, and those still waiting on the
    // socket are drained.
    if (Stopped(serial) || m_run.ReplyDone || m_run.RelocatePending) {
        m_parser.ClearBuffer();
        // The socket is drained only when it still exists, the same run is current and the state
        // is not httpReady.
        if (m_socket && serial == m_run.Serial && m_state != httpReady) {
            char scratch[8192];
            while (m_socket->Receive(scratch, sizeof scratch) > 0) {
            }
        }
    }
}

// Pulls items until the parser needs more bytes. It returns false only when ReplyItem does;
// stopping the run, finishing the reply or a pending relocation end the loop with true, so later
// items in the buffer are not delivered.
bool THttpCli::ReadReply()
{
    const quint32 serial = m_run.Serial;
    for (;;) {
        const THttpReplyItem item = m_parser.Next();
        if (item.Kind == THttpReplyItem::NeedMore)
            return true;
        if (!ReplyItem(item))
            return false;
        if (Stopped(serial) || m_run.ReplyDone || m_run.RelocatePending)
            return true;
    }
}

// Maps one parser item to client state and events. It returns false when a raised event or
// SetState returns false, and that value travels back through ReadReply to SocketDataAvailable.
bool THttpCli::ReplyItem(const THttpReplyItem& item)
{
    const quint32 serial = m_run.Serial;
    switch (item.Kind) {
    case THttpReplyItem::NeedMore:
        return true;
    case THttpReplyItem::HeaderBegin:
        return Raise(OnHeaderBegin);
    case THttpReplyItem::BareHtml:
        m_run.HeaderEnded = true;
        // A document without a header has no length: its body runs until the connection closes.
        m_run.ContentLength = -1;
        if (!SetState(httpWaitingBody))
            return false;
        // When the state change stopped the run, OnHeaderEnd is not raised.
        if (Stopped(serial))
            return true;
        return Raise(OnHeaderEnd);
    case THttpReplyItem::StatusLine:
        m_run.RcvdHeader.append(item.Line);
        // Either side speaking HTTP/1.0 means close after the reply; a later Connection or
        // Proxy-Connection field can still change this in HeaderField.
        m_run.CloseAfterReply = m_requestVer == "1.0" || m_parser.ResponseVersion() == "1.0";
        m_run.StatusCode = item.StatusCode;
        m_reasonPhrase = item.ReasonPhrase;
        return Raise(OnHeaderData);
    case THttpReplyItem::NoStatusLine:
        m_run.RcvdHeader.append(item.Line);
        if (!Raise(OnDataPush2))
            return false;
        if (Stopped(serial))
            return true;
        return Raise(OnHeaderData);
    case THttpReplyItem::HeaderField:
        m_run.RcvdHeader.append(item.Line);
        if (!HeaderField(item))
            return false;
        if (Stopped(serial))
            return true;
        return Raise(OnHeaderData);
    case THttpReplyItem::Continue:
        // The lines of the interim 100 reply are dropped; the real status line follows.
        m_run.RcvdHeader.clear();
        return true;
    case THttpReplyItem::HeaderEnd:
        m_run.HeaderEnded = true;
        return Raise(OnHeaderEnd);
    case THttpReplyItem::NoBody:
        return NoBody();
    case THttpReplyItem::BodyFollows:
        // The document name is derived again once the content type is known.
        m_run.DocName = HtmlDocName(m_run.DocName, m_parser.ContentType());
        return SetState(httpWaitingBody);
    case THttpReplyItem::DocBegin:
        if (!Raise(OnDocBegin))
            return false;
        // BodyBegun is set only when the OnDocBegin handler did not stop the run.
        if (!Stopped(serial))
            m_run.BodyBegun = true;
        return true;
    case THttpReplyItem::BodyData:
        return DeliverBody(item.Data, item.Len);
    case THttpReplyItem::BodyEnd:
        return BodyComplete();
    case THttpReplyItem::Failed:
        // Failure is handled by FailReply; the item loop itself goes on, and ReadReply stops it
        // when the run is stopped.
        ReplyFailed(item);
        return true;
    }
    return true;
}

// Copies what a header field means into client state. Only a Set-Cookie field can return false,
// through the result of raising OnCookie.
bool THttpCli::HeaderField(const THttpReplyItem& item)
{
    switch (item.Field) {
    case THttpReplyItem::Location:
        HandleLocation(item.Value);
        break;
    case THttpReplyItem::ContentLength:
        // The parser holds -1 when the value is no number or negative.
        m_run.ContentLength = m_parser.ContentLength();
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
        // Close and keep-alive each overwrite CloseAfterReply, so the last such field wins.
        m_run.CloseAfterReply = true;
        break;
    case THttpReplyItem::KeepAlive:
        m_run.CloseAfterReply = false;
        break;
    default:
        break;
    }
    return true;
}

// When relocation is not followed, or the request is a PUT, only the trimmed value is kept.
// Otherwise LocationFlag is set and the value is resolved against the current target, which it
// replaces.
void THttpCli::HandleLocation(const QByteArray& value)
{
    if (!m_followRelocation || m_run.Type == httpPUT) {
        m_run.Location = value.trimmed();
        return;
    }
    m_run.LocationFlag = true;
    const THttpRelocation next = ResolveLocation(m_run.Target, value);
    m_run.Target = next.Target;
    m_run.Location = next.Location;
}

// Ends a reply that has no body. On a connection to be closed, a pending redirect is followed
// through RelocateAfterReply and its result returned; otherwise the socket is closed delayed. On a
// kept connection the reply completes, and any redirect is dropped.
bool THttpCli::NoBody()
{
    m_run.ReplyDone = true;
    if (m_run.CloseAfterReply) {
        if (m_run.LocationFlag)
            return RelocateAfterReply();
        m_socket->CloseDelayed();
    } else {
        ReplyComplete();
    }
    return true;
}

// Maps a parser error to a client failure code. Size errors get a reason phrase; for example, with
// Content-Length 5000000 and MaxBodySize() 1000000 the phrase is "Reply body of 5000000 bytes,
// more than 1000000".
void THttpCli::ReplyFailed(const THttpReplyItem& item)
{
    switch (item.Error) {
    case THttpReplyItem::BadStatusLine:
        // Unreadable reply: given up with status 0.
        m_run.RcvdHeader.append(item.Line);
        // The close decision is made just as for a good status line.
        m_run.CloseAfterReply = m_requestVer == "1.0" || m_parser.ResponseVersion() == "1.0";
        m_run.StatusCode = 0;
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
        // Every other error, for example an overlong line or a bad chunk size, is a bad reply.
        FailReply(httperrBadReply);
        return;
    }
}

// Counts the piece, writes it to the receive stream when one is set, then raises OnDocData. A
// short write fails the reply and returns true without raising OnDocData.
bool THttpCli::DeliverBody(const char* data, qint64 len)
{
    m_run.RcvdCount += len;
    if (m_rcvdStream && m_rcvdStream->write(data, len) != len) {
        FailReply(httperrStream);
        return true;
    }
    return Raise(OnDocData, data, int(len));
}

bool THttpCli::BodyComplete()
{
    const quint32 serial = m_run.Serial;
    // Both flags are set before OnDocEnd is raised, so its handler already sees the reply as done.
    m_run.ReplyDone = true;
    m_run.DocEndRaised = true;
    if (!Raise(OnDocEnd))
        return false;
    // When the handler stopped the run, the connection is neither closed nor completed here.
    if (Stopped(serial))
        return true;
    if (m_run.CloseAfterReply)
        m_socket->CloseDelayed();
    else
        ReplyComplete();
    return true;
}

void THttpCli::ReplyComplete()
{
    // On a kept connection a redirect is not followed.
    m_run.LocationFlag = false;
    // After sending a request body, a 401 or 407 reply holds back setting ready instead of posting
    // it.
    if (m_run.SendingBody && (m_run.StatusCode == 401 || m_run.StatusCode == 407))
        m_run.HoldSetReady = true;
    else
        PostSetReady();
}
