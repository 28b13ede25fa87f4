/*
 * Splits one HTTP/1.x reply held in a growable byte buffer into items, one per Next() call. Next
 * dispatches on the phase: header lines are cut at LF and read as a first line or a field line,
 * the end of the header decides whether a body follows, and the body is handed out as pieces
 * pointing into the buffer, decoded from chunks when Transfer-Encoding is chunked. Space and
 * Commit, or Feed, append bytes to the window [m_start, m_len), and items consume it from the
 * front. Finish and Fail end the reply and drop all buffered bytes, after which Next yields only
 * NeedMore until Reset.
 */
#include "net/http_reply_parser.h"

#include "util/hex_digit.h"

#include <cstring>
#include <limits>

namespace {

using Item = THttpReplyItem;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Only leading spaces and tabs are skipped; trailing blanks stay.
QByteArray SkipBlanks(const QByteArray& s)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return s.mid(i);
}

// Builds an item of one kind with an optional line; every other member keeps its default.
Item Of(Item::TKind kind, const QByteArray& line = QByteArray())
{
    Item item;
    item.Kind = kind;
    item.Line = line;
    return item;
}

} // namespace

// Returns the end of the buffered bytes with at least minFree free bytes after it. When everything
// buffered has been consumed, the window simply restarts at zero. Otherwise, when room is short,
// the unread bytes are moved to the front, and the buffer grows only when that is still not
// enough. Example: size 16385, m_start 10000, m_len 16000 gives 384 free; after the move m_len is
// 6000 and 10384 are free, so with minFree 8192 no resize follows.
char* THttpReplyParser::Space(qsizetype minFree, qsizetype step, qsizetype* room)
{
    if (m_start == m_len)
        m_start = m_len = m_scanned = 0;
    // One byte stays free for the terminating zero.
    if (m_buf.size() - m_len - 1 < minFree) {
        if (m_start > 0) {
            // m_scanned counts from m_start, so it stays valid after the move. Any BodyData
            // pointer handed out earlier no longer points at its bytes.
            std::memmove(m_buf.data(), m_buf.constData() + m_start, size_t(m_len - m_start));
            m_len -= m_start;
            m_start = 0;
        }
        if (m_buf.size() - m_len - 1 < minFree)
            m_buf.resize(m_len + qMax(step, minFree) + 1);
    }
    *room = m_buf.size() - m_len - 1;
    return m_buf.data() + m_len;
}

// n must not exceed the room Space reported; the reserved byte takes the zero.
void THttpReplyParser::Commit(qsizetype n)
{
    m_len += n;
    m_buf.data()[m_len] = '\0';
}

// Asks for exactly len bytes of room, growing by no more than len; empty or negative input adds
// nothing.
void THttpReplyParser::Feed(const char* data, qsizetype len)
{
    if (len <= 0)
        return;
    qsizetype room = 0;
    char* space = Space(len, len, &room);
    std::memcpy(space, data, size_t(len));
    Commit(len);
}

// The body bound and the buffer's memory are kept; only the reply's state and bytes go.
void THttpReplyParser::Reset()
{
    ClearBuffer();
    m_phase = phaseHeader;
    m_begun = false;
    m_lineCount = 0;
    m_headerBytes = 0;
    m_responseVer.clear();
    m_statusCode = 0;
    m_contentType.clear();
    m_transferCoding.clear();
    m_contentCoding.clear();
    m_contentLength = -1;
    m_rangeBegin.clear();
    m_rangeEnd.clear();
    m_authHeaders.clear();
    m_docBegun = false;
    m_bodyCount = 0;
    m_chunkState = chunkGetSize;
    m_chunkSize = 0;
    m_chunkRcvd = 0;
    m_chunkDigits = 0;
    m_chunkLineBytes = 0;
    m_lastChunk = false;
}

// A line taken from the buffer but not yet handed out is dropped as well.
void THttpReplyParser::ClearBuffer()
{
    m_start = m_len = m_scanned = 0;
    m_line.clear();
    m_lineReady = false;
}

void THttpReplyParser::ReleaseBuffer()
{
    m_buf = QByteArray();
    ClearBuffer();
}

// A chunked body is short until its last chunk has ended; a plain body only when a length was
// announced and not reached.
bool THttpReplyParser::BodyShort() const
{
    if (Chunked())
        return m_chunkState != chunkDone;
    return m_contentLength >= 0 && m_bodyCount < m_contentLength;
}

// After the reply is done or failed, any bytes still fed are dropped and NeedMore is returned.
THttpReplyItem THttpReplyParser::Next()
{
    switch (m_phase) {
    case phaseHeader:
        return HeaderItem();
    case phaseHeaderEnd:
        return BodyDecision();
    case phaseBody:
        return BodyItem();
    case phaseDone:
    case phaseFailed:
        break;
    }
    ClearBuffer();
    return Of(Item::NeedMore);
}

// Cuts the next line at LF, strips one CR before it and keeps it in m_line until it is handed out.
// The first non-blank line of a reply is held over one call so that HeaderBegin comes first and
// the same line then goes to FirstLine. An empty line after fields ends either a 100 Continue
// block or the header.
THttpReplyItem THttpReplyParser::HeaderItem()
{
    for (;;) {
        if (!m_lineReady) {
            const char* p = m_buf.constData() + m_start;
            const qsizetype avail = m_len - m_start;
            // Bytes searched already are not searched again when a long
            // line comes in many small pieces.
            const char* lf = static_cast<const char*>(
                std::memchr(p + m_scanned, '\n', size_t(avail - m_scanned)));
            if (!lf) {
                m_scanned = avail;
                // An unterminated line is failed as soon as it passes the bound, without waiting
                // for its LF.
                if (avail > MaxHeaderLine)
                    return Fail(Item::LineTooLong);
                return Of(Item::NeedMore);
            }
            m_scanned = 0;
            const qsizetype len = lf - p;
            // The count includes each LF and is not reset by a 100 Continue, so interim blocks
            // count toward MaxHeaderBlock too.
            m_headerBytes += len + 1;
            if (len > MaxHeaderLine)
                return Fail(Item::LineTooLong);
            if (m_headerBytes > MaxHeaderBlock)
                return Fail(Item::HeaderTooLarge);
            m_line = QByteArray(p, len > 0 && p[len - 1] == '\r' ? len - 1 : len);
            m_start += len + 1;
            m_lineReady = true;
        }
        if (m_lineCount == 0) {
            // Blank lines before a status line (left over from a previous
            // reply) are skipped.
            if (m_line.isEmpty()) {
                m_lineReady = false;
                continue;
            }
            // m_lineReady stays set, so the next call hands this same line to FirstLine.
            if (!m_begun) {
                m_begun = true;
                return Of(Item::HeaderBegin);
            }
            m_lineReady = false;
            return FirstLine(m_line);
        }
        m_lineReady = false;
        if (!m_line.isEmpty()) {
            ++m_lineCount;
            return FieldLine(m_line);
        }
        // Only an HTTP/1.1 100 reply is interim; m_begun stays set, so no second HeaderBegin
        // follows. An HTTP/1.0 100 reply ends its header normally.
        if (m_responseVer == "1.1" && m_statusCode == 100) {
            // Interim reply: the real status line follows.
            m_lineCount = 0;
            return Of(Item::Continue);
        }
        m_phase = phaseHeaderEnd;
        return Of(Item::HeaderEnd);
    }
}

// Reads the first line of a header block. m_lineCount is raised first, so the lines after it are
// read as fields whatever this line turns out to be.
THttpReplyItem THttpReplyParser::FirstLine(const QByteArray& line)
{
    ++m_lineCount;
    // Nine characters cover "<!doctype"; the test ignores case.
    const QByteArray opening = line.left(9).toLower();
    if (opening.startsWith("<html>") || opening.startsWith("<!doctype")) {
        // A bare document without a header: all of it until the close is
        // body.
        if (m_contentType.isEmpty())
            m_contentType = "text/html";
        // No length and no transfer coding: the body runs until the connection closes.
        m_contentLength = -1;
        m_transferCoding.clear();
        m_phase = phaseBody;
        return Of(Item::BareHtml, line);
    }
    const QByteArray start = line.left(8);
    // The test is case-sensitive; for any other line the status code stays as it was.
    if (start != "HTTP/1.0" && start != "HTTP/1.1")
        return Of(Item::NoStatusLine, line);
    m_responseVer = line.mid(5, 3);
    // Non-digits after the version are skipped. Example: "HTTP/1.1 404 Not Found" gives i 9, code
    // 404 and reason "Not Found" from index 13.
    qsizetype i = 9;
    while (i < line.size() && !IsDigit(line[i]))
        ++i;
    // Three digits are required, so "HTTP/1.1 20" fails.
    if (i + 3 > line.size() || !IsDigit(line[i]) || !IsDigit(line[i + 1]) ||
        !IsDigit(line[i + 2])) {
        m_statusCode = 0;
        return Fail(Item::BadStatusLine, line);
    }
    m_statusCode = (line[i] - '0') * 100 + (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
    Item item = Of(Item::StatusLine, line);
    item.StatusCode = m_statusCode;
    item.ReasonPhrase = line.mid(i + 4);
    return item;
}

// Lowercases the field name, skips blanks before the value and records what the parser needs.
// Unknown names, values not understood and lines without a colon come back as Other.
THttpReplyItem THttpReplyParser::FieldLine(const QByteArray& line)
{
    Item item = Of(Item::HeaderField, line);
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return item;
    const QByteArray name = line.left(colon).toLower();
    item.Value = SkipBlanks(line.mid(colon + 1));
    const QByteArray& value = item.Value;

    if (name == "location") {
        item.Field = Item::Location;
    } else if (name == "content-length") {
        bool ok = false;
        // Surrounding blanks are trimmed; "12abc" is no number and gives -1.
        const qint64 length = value.trimmed().toLongLong(&ok);
        // A negative length is no length: the body then runs to the close.
        m_contentLength = ok && length >= 0 ? length : -1;
        item.Field = Item::ContentLength;
    } else if (name == "transfer-encoding") {
        m_transferCoding = value.trimmed().toLower();
        item.Field = Item::TransferEncoding;
    } else if (name == "content-range") {
        // "bytes " first "-" last "/" total
        const QByteArray v = value.trimmed();
        if (v.toLower().startsWith("bytes ")) {
            const QByteArray range = v.mid(6).trimmed();
            const qsizetype dash = range.indexOf('-');
            const qsizetype slash = range.indexOf('/');
            if (dash > 0 && slash > dash) {
                m_rangeBegin = range.left(dash).trimmed();
                m_rangeEnd = range.mid(dash + 1, slash - dash - 1).trimmed();
                item.Field = Item::ContentRange;
            }
        }
    } else if (name == "accept-ranges") {
        // The value is kept in the item only, not in the parser.
        item.Field = Item::AcceptRanges;
    } else if (name == "content-type") {
        // The whole value is lowercased, parameters included, as in "text/html; charset=utf-8".
        m_contentType = value.toLower();
        item.Field = Item::ContentType;
    } else if (name == "set-cookie") {
        item.Field = Item::SetCookie;
    } else if (name == "connection" || name == "proxy-connection") {
        const QByteArray v = value.trimmed().toLower();
        // Only a single exact token counts: "keep-alive, Upgrade" stays Other.
        if (v == "close")
            item.Field = Item::Close;
        else if (v == "keep-alive")
            item.Field = Item::KeepAlive;
    } else if (name == "content-encoding") {
        m_contentCoding = value;
        item.Field = Item::ContentEncoding;
    } else if (name == "www-authenticate" || name == "proxy-authenticate") {
        // At most 64 values are kept; later ones are still marked Authenticate but not stored.
        if (m_authHeaders.size() < 64)
            m_authHeaders.append(value);
        item.Field = Item::Authenticate;
    }
    return item;
}

// Decides whether a body follows the header. Content-Length 0 never has one. A reply with neither
// a length nor chunking has none for 1xx, 204, 301, 302, 304, 401 and 407. So a 304 without a
// length ends here, while a 200 without one reads until the close.
THttpReplyItem THttpReplyParser::BodyDecision()
{
    const int s = m_statusCode;
    const bool noBody =
        (m_contentLength == -1 && !Chunked() &&
         (s < 200 || s == 204 || s == 301 || s == 302 || s == 304 || s == 401 || s == 407)) ||
        m_contentLength == 0;
    if (noBody)
        return Finish(Item::NoBody);
    // A bound of -1 accepts any length, and an unknown length of -1 never passes a bound.
    if (m_maxBodySize >= 0 && m_contentLength > m_maxBodySize)
        return Fail(Item::LengthTooLarge);
    m_phase = phaseBody;
    return Of(Item::BodyFollows);
}

// Hands out body bytes straight from the buffer. A reached length ends the body before anything
// else is checked. DocBegin waits until some body byte is buffered and also resets the chunk
// state.
THttpReplyItem THttpReplyParser::BodyItem()
{
    const bool chunked = Chunked();
    if (!chunked && m_contentLength >= 0 && m_bodyCount >= m_contentLength)
        return Finish(Item::BodyEnd);
    // A body that runs to the close never gets an end item here; it only asks for more bytes.
    if (m_start == m_len)
        return Of(Item::NeedMore);
    if (!m_docBegun) {
        m_docBegun = true;
        m_chunkState = chunkGetSize;
        m_chunkSize = m_chunkRcvd = 0;
        m_chunkDigits = m_chunkLineBytes = 0;
        m_lastChunk = false;
        return Of(Item::DocBegin);
    }
    if (chunked)
        return ChunkedItem();
    const char* data = m_buf.constData() + m_start;
    qint64 n = m_len - m_start;
    if (m_contentLength >= 0)
        n = qMin(n, m_contentLength - m_bodyCount);
    // Bytes beyond the length are not the body's: dropped.
    m_start = m_contentLength >= 0 && m_bodyCount + n >= m_contentLength ? m_len : m_start + n;
    return Piece(data, n);
}

// Walks the buffered bytes through the chunk states, which persist across calls, so a size line
// split between reads continues where it stopped. m_start moves only when a data piece is returned
// or all bytes are used, so size and line bytes before a piece are consumed with it.
THttpReplyItem THttpReplyParser::ChunkedItem()
{
    const char* const base = m_buf.constData();
    const char* p = base + m_start;
    const char* const end = base + m_len;
    while (p < end) {
        switch (m_chunkState) {
        case chunkGetSize: {
            // The first non-hex character, such as ';' or CR, ends the size; the rest of the line
            // is skipped as an extension.
            const int digit = HexDigit(*p);
            if (digit < 0) {
                if (m_chunkDigits == 0)
                    return Fail(Item::BadChunkSize);
                m_chunkState = chunkGetExt;
                break;
            }
            // Checked before multiplying by 16, so the size can never overflow a qint64.
            if (m_chunkSize > (std::numeric_limits<qint64>::max() >> 4))
                return Fail(Item::BadChunkSize);
            m_chunkSize = m_chunkSize * 16 + digit;
            ++m_chunkDigits;
            ++p;
            if (++m_chunkLineBytes > MaxHeaderLine)
                return Fail(Item::ChunkLineTooLong);
            break;
        }
        case chunkGetExt:
        // The same LF search skips a size line's extension and the line end after chunk data. The
        // skipped count is capped before it is added, so the int cannot overflow.
        case chunkSkipDataEnd: {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const qint64 skipped = (lf ? lf : end) - p;
            m_chunkLineBytes += int(qMin<qint64>(skipped, MaxHeaderLine + 1));
            if (m_chunkLineBytes > MaxHeaderLine)
                return Fail(Item::ChunkLineTooLong);
            if (!lf) {
                p = end;
                break;
            }
            p = lf + 1;
            m_chunkLineBytes = 0;
            if (m_chunkState == chunkGetExt) {
                // A size of 0 marks the last chunk; the next line end finishes the body.
                if (m_chunkSize == 0) {
                    m_lastChunk = true;
                    m_chunkState = chunkSkipDataEnd;
                } else {
                    m_chunkRcvd = 0;
                    m_chunkState = chunkGetData;
                }
            } else if (m_lastChunk) {
                // Trailer lines after the first are not read.
                m_chunkState = chunkDone;
                return Finish(Item::BodyEnd);
            } else {
                // After a chunk's data and its line end, a new size line is read.
                m_chunkSize = 0;
                m_chunkDigits = 0;
                m_chunkState = chunkGetSize;
            }
            break;
        }
        case chunkGetData: {
            // A piece never passes the chunk's end. Example: a size of 1A with 10 bytes buffered
            // gives a piece of 10 and stays in chunkGetData with 16 to go.
            const qint64 n = qMin<qint64>(end - p, m_chunkSize - m_chunkRcvd);
            m_chunkRcvd += n;
            if (m_chunkRcvd == m_chunkSize) {
                m_chunkState = chunkSkipDataEnd;
                m_chunkLineBytes = 0;
            }
            m_start = p + n - base;
            return Piece(p, n);
        }
        case chunkDone:
            return Finish(Item::BodyEnd);
        }
    }
    // Only size, extension and line-end bytes were left; they are all consumed.
    m_start = m_len;
    return Of(Item::NeedMore);
}

// The bound is checked before counting, so a piece that would pass it is never handed out; the
// failure drops the buffer.
THttpReplyItem THttpReplyParser::Piece(const char* data, qint64 len)
{
    if (m_maxBodySize >= 0 && m_bodyCount + len > m_maxBodySize)
        return Fail(Item::BodyTooLarge);
    m_bodyCount += len;
    Item item = Of(Item::BodyData);
    item.Data = data;
    item.Len = len;
    return item;
}

// Ends the reply by its framing; any bytes after it are dropped.
THttpReplyItem THttpReplyParser::Finish(THttpReplyItem::TKind kind)
{
    m_phase = phaseDone;
    ClearBuffer();
    return Of(kind);
}

// The line is passed for a bad status line, so the client can still record it.
THttpReplyItem THttpReplyParser::Fail(THttpReplyItem::TError error, const QByteArray& line)
{
    m_phase = phaseFailed;
    ClearBuffer();
    Item item = Of(Item::Failed, line);
    item.Error = error;
    return item;
}
