#pragma once

#include <QByteArray>
#include <QList>

// One thing found in a reply, handed out by THttpReplyParser::Next().
struct THttpReplyItem
{
    enum TKind
    {
        // Every buffered byte is used up: feed more.
        NeedMore,
        // The first line of a reply is next (not again after a 100 Continue).
        HeaderBegin,
        // Line read as "HTTP/1.x" status line: StatusCode, ReasonPhrase.
        StatusLine,
        // The first line is not an HTTP/1.0 or HTTP/1.1 status line; the
        // lines after it are still read as header fields.
        NoStatusLine,
        // The first line starts a document without header ("<HTML>",
        // "<!DOCTYPE"); it is not part of the body, all after it is.
        BareHtml,
        // Line, Field, Value.
        HeaderField,
        // The empty line ended a 100 Continue block: its lines are void and
        // the next line is read as a status line again.
        Continue,
        // The empty line ending the header.
        HeaderEnd,
        // The reply ends with its header.
        NoBody,
        // A body follows.
        BodyFollows,
        // The first body bytes are here.
        DocBegin,
        // Data, Len: body bytes, inside the parser's buffer until it is fed
        // again.
        BodyData,
        // The body is complete by its framing; later bytes are dropped.
        BodyEnd,
        // Error: the reply is unreadable or beyond a bound; nothing follows.
        Failed
    };

    // What a header field means to the reader.
    enum TField
    {
        Other, // no known name, a value not understood, or no ":" at all
        Location,
        ContentLength, // ContentLength() holds the value, -1 when it is no number
        TransferEncoding,
        ContentRange, // "bytes first-last/total": ContentRangeBegin(), ContentRangeEnd()
        AcceptRanges,
        ContentType,
        ContentEncoding,
        SetCookie,
        Authenticate, // WWW- or Proxy-Authenticate
        Close,        // Connection or Proxy-Connection: close
        KeepAlive     // Connection or Proxy-Connection: keep-alive
    };

    enum TError
    {
        NoError,
        BadStatusLine,    // "HTTP/1.x" without a three-digit code; Line holds it
        LineTooLong,      // a header line beyond MaxHeaderLine
        HeaderTooLarge,   // the header beyond MaxHeaderBlock
        BadChunkSize,     // a chunk size line without a hexadecimal number of at most 63 bits
        ChunkLineTooLong, // a chunk size or end line beyond MaxHeaderLine
        LengthTooLarge,   // Content-Length above MaxBodySize
        BodyTooLarge      // the body's bytes pass MaxBodySize
    };

    TKind Kind = NeedMore;
    QByteArray Line; // a header line without its CR LF
    TField Field = Other;
    QByteArray Value; // of a header field: after the ":", leading blanks skipped
    int StatusCode = 0;
    QByteArray ReasonPhrase;
    const char* Data = nullptr;
    qint64 Len = 0;
    TError Error = NoError;
};

// Turns the bytes of one HTTP/1.x reply into items: status line, header
// fields, the end of the header, body pieces and the end of the body, with
// chunked transfer coding decoded and every line and length bounded. It
// knows no connection and raises nothing; its user receives into its
// buffer (Space, Commit) or copies in (Feed), then takes items with Next()
// one at a time, and may stop after any of them.
//
// Body pieces point into the buffer, so a body byte is never copied on its
// way from the receive call to its consumer.
class THttpReplyParser
{
public:
    static constexpr int MaxHeaderLine = 64 * 1024;
    static constexpr int MaxHeaderBlock = 1024 * 1024;

    // Room for at least minFree more bytes at the end of the buffer (it
    // grows by `step` when it must); receive into it, then Commit.
    char* Space(qsizetype minFree, qsizetype step, qsizetype* room);
    void Commit(qsizetype n);
    void Feed(const char* data, qsizetype len);
    void Feed(const QByteArray& bytes) { Feed(bytes.constData(), bytes.size()); }

    THttpReplyItem Next();

    // A new reply: all state and buffered bytes gone.
    void Reset();
    // Buffered bytes not yet read are dropped.
    void ClearBuffer();
    // Also gives the buffer's memory back.
    void ReleaseBuffer();

    // Largest body accepted (-1: no bound); read when the body is reached
    // and with each piece.
    qint64 MaxBodySize() const { return m_maxBodySize; }
    void SetMaxBodySize(qint64 bytes) { m_maxBodySize = bytes; }

    // The reply so far.
    QByteArray ResponseVersion() const { return m_responseVer; }
    int StatusCode() const { return m_statusCode; }
    QByteArray ContentType() const { return m_contentType; } // lower case
    QByteArray TransferCoding() const { return m_transferCoding; }
    QByteArray ContentCoding() const { return m_contentCoding; }
    qint64 ContentLength() const { return m_contentLength; }
    QByteArray ContentRangeBegin() const { return m_rangeBegin; }
    QByteArray ContentRangeEnd() const { return m_rangeEnd; }
    const QList<QByteArray>& AuthHeaders() const { return m_authHeaders; }
    bool Chunked() const { return m_transferCoding == "chunked"; }
    // Body bytes handed out.
    qint64 BodyCount() const { return m_bodyCount; }
    // The header has ended.
    bool HeaderDone() const { return m_phase != phaseHeader; }
    // The reply ended by its own framing (no body, or the body's end).
    bool Complete() const { return m_phase == phaseDone; }
    // The body falls short of what its framing announced: the last chunk
    // not read, or fewer bytes than Content-Length. A body without either
    // runs until the connection closes and is never short.
    bool BodyShort() const;

private:
    enum TPhase
    {
        phaseHeader,
        phaseHeaderEnd, // whether a body follows is decided next
        phaseBody,
        phaseDone,
        phaseFailed
    };
    enum TChunkState
    {
        chunkGetSize,
        chunkGetExt,
        chunkGetData,
        chunkSkipDataEnd,
        chunkDone
    };

    THttpReplyItem HeaderItem();
    THttpReplyItem FirstLine(const QByteArray& line);
    THttpReplyItem FieldLine(const QByteArray& line);
    THttpReplyItem BodyDecision();
    THttpReplyItem BodyItem();
    THttpReplyItem ChunkedItem();
    THttpReplyItem Piece(const char* data, qint64 len);
    THttpReplyItem Finish(THttpReplyItem::TKind kind);
    THttpReplyItem Fail(THttpReplyItem::TError error, const QByteArray& line = QByteArray());

    qint64 m_maxBodySize = -1;

    // Bytes [m_start, m_len) wait; m_scanned of them have no LF.
    QByteArray m_buf;
    qsizetype m_start = 0;
    qsizetype m_len = 0;
    qsizetype m_scanned = 0;

    TPhase m_phase = phaseHeader;
    QByteArray m_line; // a line taken from the buffer and not yet handed out
    bool m_lineReady = false;
    bool m_begun = false; // HeaderBegin handed out: once, not again after a 100 Continue
    int m_lineCount = 0;  // lines of the current header block; 0 before its first
    qint64 m_headerBytes = 0;

    QByteArray m_responseVer;
    int m_statusCode = 0;
    QByteArray m_contentType;
    QByteArray m_transferCoding;
    QByteArray m_contentCoding;
    qint64 m_contentLength = -1;
    QByteArray m_rangeBegin;
    QByteArray m_rangeEnd;
    QList<QByteArray> m_authHeaders;

    bool m_docBegun = false;
    qint64 m_bodyCount = 0;
    TChunkState m_chunkState = chunkGetSize;
    qint64 m_chunkSize = 0;
    qint64 m_chunkRcvd = 0;
    int m_chunkDigits = 0;
    int m_chunkLineBytes = 0;
    bool m_lastChunk = false;
};
