/*
 * Tests THttpReplyParser by feeding it HTTP replies and collecting every item that Next hands out
 * into a Run, which holds a short trace, the header lines, the body, the status and a closing
 * verdict. Parse feeds a reply in pieces and calls Drain after each Feed, as a client reads
 * between receives. ParseEveryWay parses each reply whole, byte by byte, and cut in two at every
 * byte, and it accepts only if all of these give the same outcome. Framing bugs that depend on
 * where a receive ends therefore show up as a mismatch. The other slots check field
 * classification, line and block bounds, the body size limit, the zero-copy Space/Commit path and
 * Reset.
 */
#include "net/http_reply_parser.h"

#include <QtTest>

namespace {

using Item = THttpReplyItem;

// Turns an error into the short text used in verdicts, for example "error: bad status line". A
// value the switch does not list falls through to "?".
QByteArray ErrorName(Item::TError error)
{
    switch (error) {
    case Item::NoError:
        return "none";
    case Item::BadStatusLine:
        return "bad status line";
    case Item::LineTooLong:
        return "line too long";
    case Item::HeaderTooLarge:
        return "header too large";
    case Item::BadChunkSize:
        return "bad chunk size";
    case Item::ChunkLineTooLong:
        return "chunk line too long";
    case Item::LengthTooLarge:
        return "length too large";
    case Item::BodyTooLarge:
        return "body too large";
    }
    return "?";
}

// What one parse of a reply gave: the items in a short text form (body
// pieces counted as one "data"), and what was read.
struct Run
{
    // Holds one token per item. Consecutive BodyData items become a single "data", so the trace
    // does not change with how the bytes were cut.
    QByteArrayList trace;
    // Cleared on Continue, so only the final reply's lines stay. A bad status line is added here
    // too.
    QByteArrayList lines; // the header lines as the client keeps them
    QByteArray body;
    // Counts the BodyData items. SameRun leaves it out because the count follows the cuts.
    int pieces = 0;
    int status = 0;
    QByteArray reason;
    // Set by each Failed item.
    Item::TError error = Item::NoError;
    // While draining, this holds "ended" once NoBody or BodyEnd arrives, which marks later items
    // as afterEnd. Parse then overwrites it with the closing verdict.
    QByteArray verdict;
    // Copied from parser.BodyCount() after the last piece is fed.
    qint64 bodyCount = 0;
    // Items handed out after the end or the failure of the reply.
    int afterEnd = 0;
};

// How the reply stands when its connection closes after these bytes.
QByteArray Verdict(const THttpReplyParser& parser, Item::TError error)
{
    // The order of checks matters: an error wins, then completion, then whether the header ended.
    // For example, Content-Length 9 followed by "abc" has a finished header and a short body, so
    // the verdict is "cut in body".
    if (error != Item::NoError)
        return "error: " + ErrorName(error);
    if (parser.Complete())
        return "complete";
    if (!parser.HeaderDone())
        return "cut in header";
    return parser.BodyShort() ? "cut in body" : "ends at close";
}

// Takes every item the buffered bytes give.
void Drain(THttpReplyParser& parser, Run& run)
{
    // Calls Next until it reports NeedMore, meaning the buffered bytes give nothing more.
    for (;;) {
        const Item item = parser.Next();
        if (item.Kind == Item::NeedMore)
            return;
        // This is tested before the item's own case runs, so the NoBody, BodyEnd or Failed item
        // that ends the reply is not itself counted.
        if (run.error != Item::NoError || run.verdict == "ended")
            ++run.afterEnd;
        // An empty token adds nothing to the trace.
        QByteArray token;
        switch (item.Kind) {
        case Item::NeedMore:
            break;
        case Item::HeaderBegin:
            token = "begin";
            break;
        case Item::StatusLine:
            run.lines << item.Line;
            run.status = item.StatusCode;
            run.reason = item.ReasonPhrase;
            token = "status " + QByteArray::number(item.StatusCode);
            break;
        case Item::NoStatusLine:
            run.lines << item.Line;
            token = "no status";
            break;
        case Item::BareHtml:
            token = "bare html";
            break;
        case Item::HeaderField:
            run.lines << item.Line;
            token = "field";
            break;
        case Item::Continue:
            // A skipped 100 Continue header is dropped, so the lines describe the reply that
            // follows it.
            run.lines.clear();
            token = "continue";
            break;
        case Item::HeaderEnd:
            token = "end";
            break;
        case Item::NoBody:
            run.verdict = "ended";
            token = "no body";
            break;
        case Item::BodyFollows:
            token = "body";
            break;
        case Item::DocBegin:
            token = "doc";
            break;
        case Item::BodyData:
            // An empty piece right after "data" leaves "empty piece" in the trace, which no
            // expected trace contains. After any other token it is overwritten with "data" below.
            if (item.Len <= 0)
                token = "empty piece";
            run.body.append(item.Data, item.Len);
            ++run.pieces;
            // Byte-by-byte feeding of "hi" gives two BodyData items but only one "data" token.
            if (run.trace.isEmpty() || run.trace.last() != "data")
                token = "data";
            break;
        case Item::BodyEnd:
            run.verdict = "ended";
            token = "doc end";
            break;
        case Item::Failed:
            run.error = item.Error;
            // Keeps the rejected first line, so the lines show what failed.
            if (item.Error == Item::BadStatusLine)
                run.lines << item.Line;
            token = "failed";
            break;
        }
        // NeedMore never gets here because of the return above. Other kinds always set a token,
        // except repeated data pieces.
        if (!token.isEmpty())
            run.trace << token;
    }
}

// Parses `reply` fed in pieces cut before each position of `cuts`.
Run Parse(const QByteArray& reply, const QList<qsizetype>& cuts = {}, qint64 maxBody = -1)
{
    // Every row uses maxBody -1 unless a caller passes another value.
    THttpReplyParser parser;
    parser.SetMaxBodySize(maxBody);
    Run run;
    qsizetype from = 0;
    // The reply size is added as the last end, so the final piece is always fed. For a 10-byte
    // reply with cuts {3}, the feeds are bytes 0–3 and then 3–10. With no cuts there is one Feed
    // of the whole reply; an empty reply still gets one Feed of 0 bytes.
    QList<qsizetype> ends = cuts;
    ends << reply.size();
    for (qsizetype to : ends) {
        parser.Feed(reply.constData() + from, to - from);
        from = to;
        // Draining after every piece hands out items as soon as they can be formed, not only at
        // the end.
        Drain(parser, run);
    }
    // Taken as if the connection closed right after the last byte.
    run.verdict = Verdict(parser, run.error);
    run.bodyCount = parser.BodyCount();
    return run;
}

// The cuts run from 1 to size−1, so each Feed carries one byte. Sizes 0 and 1 give no cuts.
QList<qsizetype> EveryByte(qsizetype size)
{
    QList<qsizetype> cuts;
    for (qsizetype i = 1; i < size; ++i)
        cuts << i;
    return cuts;
}

// The same outcome, however the bytes were cut.
bool SameRun(const Run& a, const Run& b)
{
    // Compares everything except pieces.
    return a.trace == b.trace && a.lines == b.lines && a.body == b.body && a.status == b.status &&
           a.reason == b.reason && a.error == b.error && a.verdict == b.verdict &&
           a.bodyCount == b.bodyCount && a.afterEnd == b.afterEnd;
}

QByteArray Describe(const Run& run)
{
    // Only the first 40 body bytes are shown in warnings.
    return run.trace.join(" | ") + " => " + run.verdict + ", body \"" + run.body.left(40) + "\"";
}

// Gives a trace that matches no expected trace, so the caller's trace comparison fails once a
// split changes the outcome.
Run Broken()
{
    Run run;
    run.trace << "split changes the outcome";
    return run;
}

// The reply parsed whole, byte by byte and cut in two at every byte gives
// the same outcome.
Run ParseEveryWay(const QByteArray& reply, qint64 maxBody = -1)
{
    // The whole-reply run is the reference that every split run is compared against.
    const Run whole = Parse(reply, {}, maxBody);
    const Run bytewise = Parse(reply, EveryByte(reply.size()), maxBody);
    if (!SameRun(whole, bytewise)) {
        qWarning("byte by byte: %s", Describe(bytewise).constData());
        return Broken();
    }
    // Each cut reparses the whole reply, so the cost grows with the square of its size. Replies
    // over 4096 bytes get only the whole and byte-by-byte runs.
    for (qsizetype cut = 1; cut < reply.size() && reply.size() <= 4096; ++cut) {
        const Run split = Parse(reply, {cut}, maxBody);
        if (!SameRun(whole, split)) {
            qWarning("cut at %lld: %s", qlonglong(cut), Describe(split).constData());
            return Broken();
        }
    }
    return whole;
}

} // namespace

class TestHttpReplyParser : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void headerNamesIgnoreCase_data();
    void headerNamesIgnoreCase();
    void fields_data();
    void fields();
    void chunkedSplitAtEveryByte();
    void limits_data();
    void limits();
    void bodyLimit_data();
    void bodyLimit();
    void bodyPiecesPointIntoTheBuffer();
    void resetForgetsTheReply();
};

void TestHttpReplyParser::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("trace");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("body");
    // How the reply stands when the connection closes after it; the client
    // completes "cut in ..." with httperrIncomplete, an error with its code
    // (a bad status line with 0 and status 0), the others with 0.
    QTest::addColumn<QByteArray>("verdict");

    // The trace for a complete reply with one header field and a framed body.
    const QByteArray whole = "begin | status 200 | field | end | body | doc | data | doc end";
    // The header of a chunked 1.1 reply; the rows append chunk bytes after it.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    auto row = [](const char* name, const QByteArray& reply, const QByteArray& trace, int status,
                  const QByteArray& reason, const QByteArray& body, const QByteArray& verdict) {
        QTest::newRow(name) << reply << trace << status << reason << body << verdict;
    };

    // Status lines.
    row("1.1 200 OK", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", whole, 200, "OK", "hi",
        "complete");
    row("1.0 404", "HTTP/1.0 404 Not Found\r\nContent-Length: 1\r\n\r\nx",
        "begin | status 404 | field | end | body | doc | data | doc end", 404, "Not Found", "x",
        "complete");
    // Without a length or chunking, the body runs until close, so there is no "doc end" and the
    // verdict is "ends at close".
    row("no reason", "HTTP/1.0 200\r\n\r\nbody", "begin | status 200 | end | body | doc | data",
        200, "", "body", "ends at close");
    // Several blanks between the version and the code are accepted.
    row("extra blanks", "HTTP/1.0    201 Made\r\n\r\nb",
        "begin | status 201 | end | body | doc | data", 201, "Made", "b", "ends at close");
    // Bare LF line ends are accepted in the header.
    row("LF only", "HTTP/1.0 200 OK\nContent-Length: 2\n\nok", whole, 200, "OK", "ok", "complete");
    // The code must be three digits. The failure happens at the first line, so no body is read and
    // the status stays 0.
    row("code not three digits", "HTTP/1.0 2x0 Odd\r\n\r\nbody", "begin | failed", 0, "", "",
        "error: bad status line");
    row("no code", "HTTP/1.0\r\n\r\nbody", "begin | failed", 0, "", "", "error: bad status line");
    // Not a status line: status 0, and the empty line ends a reply without
    // body (a status below 200 has none).
    row("HTTP/2.0", "HTTP/2.0 200 OK\r\n\r\nbody", "begin | no status | end | no body", 0, "", "",
        "complete");
    row("lower-case http", "http/1.0 200 OK\r\n\r\nbody", "begin | no status | end | no body", 0,
        "", "", "complete");
    // A reply that starts with markup has no header, so the trace goes straight to the document.
    // The body expected is only what follows the first line end.
    row("bare html", "<html><body>hi\r\n</body></html>", "begin | bare html | doc | data", 0, "",
        "</body></html>", "ends at close");
    // Leading blank lines are skipped. The doctype line itself is not part of the body; only
    // "rest" is.
    row("bare doctype after blank lines", "\r\n\n<!DOCTYPE html>\nrest",
        "begin | bare html | doc | data", 0, "", "rest", "ends at close");
    // An empty reply gives no items at all, not even "begin".
    row("closed before any byte", "", "", 0, "", "", "cut in header");
    // The status item is handed out before the header ends.
    row("closed inside header", "HTTP/1.0 200 OK\r\nContent-Le", "begin | status 200", 200, "OK",
        "", "cut in header");
    row("204 without length", "HTTP/1.0 204 No Content\r\n\r\n",
        "begin | status 204 | end | no body", 204, "No Content", "", "complete");
    // A redirect without a length has no body, so the bytes after the header are never read.
    row("302 without length", "HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\nignored",
        "begin | status 302 | field | end | no body", 302, "Found", "", "complete");
    row("100 Continue skipped",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
        "begin | status 100 | continue | status 200 | field | end | body | doc | data | doc end",
        200, "OK", "ok", "complete");
    // Under 1.0 a 100 status is not skipped. It ends as a reply without body, and the second reply
    // stays unread.
    row("1.0 100 is a reply", "HTTP/1.0 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\n\r\n",
        "begin | status 100 | end | no body", 100, "Continue", "", "complete");

    // Body framing.
    row("length with surplus bytes", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789ABCDE",
        whole, 200, "OK", "0123456789", "complete");
    row("length, kept connection",
        "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc",
        "begin | status 200 | field | field | end | body | doc | data | doc end", 200, "OK", "abc",
        "complete");
    row("until close", "HTTP/1.0 200 OK\r\n\r\nall of it",
        "begin | status 200 | end | body | doc | data", 200, "OK", "all of it", "ends at close");
    // A length of 0 gives NoBody, and the stray bytes after the header are not read.
    row("length 0", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nstray",
        "begin | status 200 | field | end | no body", 200, "OK", "", "complete");
    row("closed before its length", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc",
        "begin | status 200 | field | end | body | doc | data", 200, "OK", "abc", "cut in body");
    row("closed before the body", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n",
        "begin | status 200 | field | end | body", 200, "OK", "", "cut in body");
    // A negative length is treated like no length: the body runs until close.
    row("negative length is no length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nrest",
        "begin | status 200 | field | end | body | doc | data", 200, "OK", "rest", "ends at close");
    row("chunked, closed inside a chunk", chunked + "5\r\nhel",
        "begin | status 200 | field | end | body | doc | data", 200, "OK", "hel", "cut in body");
    // A full chunk without the terminating zero chunk is still "cut in body".
    row("chunked, closed before the last chunk", chunked + "5\r\nhello\r\n",
        "begin | status 200 | field | end | body | doc | data", 200, "OK", "hello", "cut in body");
    // Bytes after the terminating chunk do not belong to the body.
    row("chunked", chunked + "5\r\nhello\r\n0\r\n\r\nstray", whole, 200, "OK", "hello", "complete");
    // Chunk extensions after ';' are skipped, hex may be upper case ("A" is 10 bytes), and the
    // coding name matches in any case.
    row("chunked, extensions and upper hex",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n"
        "5;name=val\r\nhello\r\nA ; x\r\n0123456789\r\n0;end\r\n\r\n",
        whole, 200, "OK", "hello0123456789", "complete");
    // Leading zeros do not count against any digit limit in these rows; the value 3 is what
    // matters.
    row("chunked, leading zeros", chunked + "00000000000000000000003\r\nabc\r\n0\r\n\r\n", whole,
        200, "OK", "abc", "complete");
    row("chunk size not hex", chunked + "zz\r\nhello\r\n0\r\n\r\n",
        "begin | status 200 | field | end | body | doc | failed", 200, "OK", "",
        "error: bad chunk size");
    // 0x8000000000000000 exceeds the largest qint64, so the chunk size is rejected.
    // 0x7fffffffffffffff, one less, is accepted below.
    row("chunk size beyond 63 bits", chunked + "8000000000000000\r\nhello\r\n0\r\n\r\n",
        "begin | status 200 | field | end | body | doc | failed", 200, "OK", "",
        "error: bad chunk size");
    row("chunk size of 63 bits", chunked + "7fffffffffffffff\r\nhello",
        "begin | status 200 | field | end | body | doc | data", 200, "OK", "hello", "cut in body");
    // Chunking wins, so Content-Length 2 is ignored and all three chunk bytes are read.
    row("chunked wins over a length",
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
        "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
        "begin | status 200 | field | field | end | body | doc | data | doc end", 200, "OK", "abc",
        "complete");
}

void TestHttpReplyParser::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, trace);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, verdict);
    // Each row is also checked under every cut; a cut that changes the outcome makes the trace
    // comparison fail.
    const Run run = ParseEveryWay(reply);
    QCOMPARE(run.trace.join(" | "), trace);
    QCOMPARE(run.status, status);
    QCOMPARE(run.reason, reason);
    QCOMPARE(run.body, body);
    // BodyCount must equal the number of bytes handed out in body pieces.
    QCOMPARE(run.bodyCount, qint64(body.size()));
    QCOMPARE(run.verdict, verdict);
    // Nothing comes after the end or the failure of a reply.
    QCOMPARE(run.afterEnd, 0);
}

// The same three fields in canonical, lower and upper case, the last with no blank after the
// colon.
void TestHttpReplyParser::headerNamesIgnoreCase_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("canonical") << QByteArray(
        "Content-Length: 4\r\nContent-Range: bytes 100-199/1000"
        "\r\nAccept-Ranges: bytes\r\n");
    QTest::newRow("lower") << QByteArray("content-length: 4\r\ncontent-range: bytes 100-199/1000"
                                         "\r\naccept-ranges: bytes\r\n");
    QTest::newRow("upper, no blank") << QByteArray("CONTENT-LENGTH:4\r\nCONTENT-RANGE:bytes "
                                                   "100-199/1000\r\nACCEPT-RANGES:bytes\r\n");
}

void TestHttpReplyParser::headerNamesIgnoreCase()
{
    QFETCH(QByteArray, header);
    THttpReplyParser parser;
    // Content-Length 4 limits the body to "body"; the bytes after it are not read.
    parser.Feed("HTTP/1.0 206 Partial\r\n" + header + "\r\nbodyIGNORED");
    QList<Item> items;
    // Collects every item the single Feed gives.
    for (Item item = parser.Next(); item.Kind != Item::NeedMore; item = parser.Next())
        items << item;
    QCOMPARE(parser.StatusCode(), 206);
    QCOMPARE(parser.ContentLength(), qint64(4));
    QCOMPARE(parser.ContentRangeBegin(), QByteArray("100"));
    QCOMPARE(parser.ContentRangeEnd(), QByteArray("199"));
    QByteArray body;
    QByteArrayList lines;
    QList<Item::TField> fields;
    QByteArray acceptRanges;
    for (const Item& item : items) {
        if (item.Kind == Item::BodyData)
            body.append(item.Data, item.Len);
        if (item.Kind == Item::StatusLine || item.Kind == Item::HeaderField)
            lines << item.Line;
        if (item.Kind == Item::HeaderField)
            fields << item.Field;
        if (item.Field == Item::AcceptRanges)
            acceptRanges = item.Value;
    }
    QCOMPARE(body, QByteArray("body"));
    QCOMPARE(parser.BodyCount(), qint64(4));
    QCOMPARE(acceptRanges, QByteArray("bytes"));
    // Four lines: the status line and three fields.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.first(), QByteArray("HTTP/1.0 206 Partial"));
    QCOMPARE(fields,
             (QList<Item::TField>{Item::ContentLength, Item::ContentRange, Item::AcceptRanges}));
    // The reply ends once the length is reached, and the surplus bytes give no further items.
    QCOMPARE(items.last().Kind, Item::BodyEnd);
}

// Each row is one header line under an HTTP/1.1 200 status. It checks the field kind and the
// value, which drops the blanks after the colon but keeps trailing ones (for example "/next page
// ").
void TestHttpReplyParser::fields_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("value");
    // The parser's state after the line: "name=value" of the one it changes.
    QTest::addColumn<QByteArray>("state");

    auto row = [](const char* name, const QByteArray& line, Item::TField field,
                  const QByteArray& value, const QByteArray& state) {
        QTest::newRow(name) << line << int(field) << value << state;
    };
    row("location keeps its text", "LOCATION:  /next page ", Item::Location, "/next page ", "");
    // The value keeps its trailing blank, but the length still parses as 1234.
    row("content length", "Content-Length:  1234 ", Item::ContentLength, "1234 ", "length=1234");
    row("content length not a number", "Content-Length: 12a", Item::ContentLength, "12a",
        "length=-1");
    // 9223372036854775808 is 2^63, one past the largest qint64, so no length is stored.
    row("content length beyond 63 bits", "Content-Length: 9223372036854775808", Item::ContentLength,
        "9223372036854775808", "length=-1");
    // The stored coding is trimmed and lower-cased, while the item value keeps the sent case.
    row("transfer coding lower-cased", "transfer-encoding:  CHUNKED ", Item::TransferEncoding,
        "CHUNKED ", "coding=chunked");
    row("content range", "Content-Range: bytes 100-199/1000", Item::ContentRange,
        "bytes 100-199/1000", "range=100-199");
    // Blanks around the numbers are tolerated: begin "5", end "9".
    row("content range, blanks", "content-range:  bytes  5 - 9 /10 ", Item::ContentRange,
        "bytes  5 - 9 /10 ", "range=5-9");
    // Without a "/total" the line is classified Other and no range is kept, which is shown as
    // "range=-".
    row("content range without total", "Content-Range: bytes 100-199", Item::Other, "bytes 100-199",
        "range=-");
    row("content range of another unit", "Content-Range: items 1-2/3", Item::Other, "items 1-2/3",
        "range=-");
    row("unsatisfied range", "Content-Range: bytes */1000", Item::Other, "bytes */1000", "range=-");
    row("accept ranges", "Accept-Ranges: bytes", Item::AcceptRanges, "bytes", "");
    // The whole content type is lower-cased, parameters included.
    row("content type lower-cased", "Content-Type: Text/HTML; Charset=GBK", Item::ContentType,
        "Text/HTML; Charset=GBK", "type=text/html; charset=gbk");
    row("cookie", "Set-Cookie: a=b; path=/", Item::SetCookie, "a=b; path=/", "");
    // Connection and Proxy-Connection are classified by their value: close gives Close, keep-alive
    // gives KeepAlive, and anything else gives Other.
    row("connection close", "Connection: Close", Item::Close, "Close", "");
    row("proxy connection keep-alive", "Proxy-Connection:  Keep-Alive ", Item::KeepAlive,
        "Keep-Alive ", "");
    row("connection other", "Connection: upgrade", Item::Other, "upgrade", "");
    // Unlike the transfer coding, the content coding keeps its case.
    row("content coding kept as sent", "Content-Encoding: GZip", Item::ContentEncoding, "GZip",
        "content coding=GZip");
    row("authenticate", "WWW-Authenticate: Basic realm=x", Item::Authenticate, "Basic realm=x",
        "auth=Basic realm=x");
    row("proxy authenticate", "Proxy-Authenticate: NTLM", Item::Authenticate, "NTLM", "auth=NTLM");
    row("unknown name", "X-Thing: 1", Item::Other, "1", "");
    // A line without a colon is Other with an empty value; a blank name is also Other.
    row("no colon", "just words", Item::Other, "", "");
    row("blank name", ": value", Item::Other, "value", "");
}

void TestHttpReplyParser::fields()
{
    QFETCH(QByteArray, line);
    QFETCH(int, field);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, state);
    THttpReplyParser parser;
    // No blank line follows, so the header stays open and the next Next must report NeedMore.
    parser.Feed("HTTP/1.1 200 OK\r\n" + line + "\r\n");
    QCOMPARE(parser.Next().Kind, Item::HeaderBegin);
    QCOMPARE(parser.Next().Kind, Item::StatusLine);
    const Item item = parser.Next();
    QCOMPARE(item.Kind, Item::HeaderField);
    QCOMPARE(item.Line, line);
    QCOMPARE(int(item.Field), field);
    QCOMPARE(item.Value, value);
    QCOMPARE(parser.Next().Kind, Item::NeedMore);

    QByteArray seen;
    // Reports the first getter in this order that shows something. The length is also reported
    // when a row expects "length=", so a stored −1 is compared too. The range is reported only
    // when expected, since empty begin and end look like "-". Rows with an empty state expect no
    // getter to be set.
    if (parser.ContentLength() != -1 || state.startsWith("length="))
        seen = "length=" + QByteArray::number(parser.ContentLength());
    else if (!parser.TransferCoding().isEmpty())
        seen = "coding=" + parser.TransferCoding();
    else if (state.startsWith("range="))
        seen = "range=" + parser.ContentRangeBegin() + "-" + parser.ContentRangeEnd();
    else if (!parser.ContentType().isEmpty())
        seen = "type=" + parser.ContentType();
    else if (!parser.ContentCoding().isEmpty())
        seen = "content coding=" + parser.ContentCoding();
    else if (!parser.AuthHeaders().isEmpty())
        seen = "auth=" + parser.AuthHeaders().join(",");
    QCOMPARE(seen, state);
}

void TestHttpReplyParser::chunkedSplitAtEveryByte()
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Includes a chunk extension and a one-byte chunk holding a blank.
    const QByteArray reply = head + "5;e=1\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\n\r\n";
    // Only single cuts are tested here, and every cut must still give one complete body.
    for (qsizetype cut = 1; cut < reply.size(); ++cut) {
        const Run run = Parse(reply, {cut});
        QVERIFY2(run.body == "hello world", qPrintable("cut at " + QString::number(cut)));
        QCOMPARE(run.status, 200);
        QCOMPARE(run.verdict, QByteArray("complete"));
        // There must be exactly one "doc end", not one per piece.
        QCOMPARE(run.trace.count("doc end"), 1);
    }
    // The reply ends with its last byte, not before: on a kept connection the
    // next reply starts exactly there.
    for (qsizetype size = 0; size < reply.size(); ++size)
        QVERIFY2(Parse(reply.left(size)).verdict != "complete", qPrintable(QString::number(size)));
    // Bytes after the end belong to no reply of this parser.
    const Run run = ParseEveryWay(reply + "HTTP/1.1 200 OK\r\n\r\n");
    QCOMPARE(run.body, QByteArray("hello world"));
    QCOMPARE(run.afterEnd, 0);
}

void TestHttpReplyParser::limits_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<QByteArray>("body");
    // The bounds come from the parser's own constants, so the rows follow any change to them.
    const int line = THttpReplyParser::MaxHeaderLine;
    const QByteArray status = "HTTP/1.0 200 OK\r\n";
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // "X-Long: " and the CR count in the line.
    const QByteArray longest = "X-Long: " + QByteArray(line - 9, 'a') + "\r\n";
    // The line has no end but already exceeds the bound, so it fails without waiting for more
    // bytes.
    QTest::newRow("header line without end") << status + "X-Long: " + QByteArray(line + 10, 'a')
                                             << QByteArray("error: line too long") << QByteArray();
    QTest::newRow("header line too long")
        << status + "X-Long: " + QByteArray(line + 10, 'a') + "\r\n\r\nbody"
        << QByteArray("error: line too long") << QByteArray();
    // The longest line is "X-Long: " (8 bytes) plus line−9 letters plus the CR, which equals the
    // bound. If the bound were 100, that is 8 + 91 + 1 = 100.
    QTest::newRow("header line at the bound") << status + longest + "Content-Length: 4\r\n\r\nbody"
                                              << QByteArray("complete") << QByteArray("body");
    // One more letter than the longest line makes the line exceed the bound by one.
    QTest::newRow("header line one past the bound")
        << status + "X-Long: " + QByteArray(line - 8, 'a') + "\r\n\r\nbody"
        << QByteArray("error: line too long") << QByteArray();
    // Adds filler lines of about 1012 bytes each until the header exceeds MaxHeaderBlock.
    QByteArray many = status;
    while (many.size() <= THttpReplyParser::MaxHeaderBlock)
        many += "X-Filler: " + QByteArray(1000, 'b') + "\r\n";
    QTest::newRow("header block too large")
        << many + "\r\nbody" << QByteArray("error: header too large") << QByteArray();
    // MaxHeaderBlock + 1 blank lines before the status line must already exceed the block.
    QByteArray blanks = QByteArray(THttpReplyParser::MaxHeaderBlock + 1, '\n');
    QTest::newRow("blank lines count in the block")
        << blanks + status << QByteArray("error: header too large") << QByteArray();
    // An extension without a line end beyond the bound fails as a chunk line.
    QTest::newRow("chunk extension without end")
        << chunked + "5;" + QByteArray(line + 10, 'e') << QByteArray("error: chunk line too long")
        << QByteArray();
    // "5;", line−3 letters and the CR give exactly the bound, which is still accepted.
    QTest::newRow("chunk extension at the bound")
        << chunked + "5;" + QByteArray(line - 3, 'e') + "\r\nhello\r\n0\r\n\r\n"
        << QByteArray("complete") << QByteArray("hello");
    // Size digits alone longer than the bound also fail, even though they are all zeros.
    QTest::newRow("chunk size digits beyond the bound")
        << chunked + QByteArray(line + 1, '0') << QByteArray("error: chunk line too long")
        << QByteArray();
    // After the chunk data a line end is expected. Blanks without one count as a chunk line, yet
    // "hello" has already been handed out.
    QTest::newRow("chunk data end without end")
        << chunked + "5\r\nhello" + QByteArray(line + 10, ' ')
        << QByteArray("error: chunk line too long") << QByteArray("hello");
}

void TestHttpReplyParser::limits()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, verdict);
    QFETCH(QByteArray, body);
    QList<qsizetype> cuts;
    // Cuts every 7919 bytes from byte 1000, so long replies also arrive in several pieces.
    // ParseEveryWay would be too slow for these sizes.
    for (qsizetype at = 1000; at < reply.size(); at += 7919)
        cuts << at;
    for (const QList<qsizetype>& pieces : {QList<qsizetype>(), cuts}) {
        const Run run = Parse(reply, pieces);
        QCOMPARE(run.verdict, verdict);
        QCOMPARE(run.afterEnd, 0);
        QCOMPARE(run.body, body);
    }
}

void TestHttpReplyParser::bodyLimit_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("endless"); // fed again and again after the head
    QTest::addColumn<QByteArray>("verdict");
    // The limit that bodyLimit sets, so "exactly the limit" is a 1000-byte body.
    const QByteArray limitBody(1000, 'x');
    // Builds a reply whose Content-Length matches its body.
    auto ok = [](const QByteArray& body) {
        return "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\n\r\n" + body;
    };
    QTest::newRow("exactly the limit") << ok(limitBody) << QByteArray() << QByteArray("complete");
    // A declared length of 1001 exceeds the limit and fails with "length too large".
    QTest::newRow("length above the limit")
        << ok(limitBody + "y") << QByteArray() << QByteArray("error: length too large");
    // Without a length, the 1001st byte before close triggers "body too large".
    QTest::newRow("no length, one byte too many")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n" + limitBody + "y") << QByteArray()
        << QByteArray("error: body too large");
    // Up to 100 rounds of 4096 bytes are fed, far past the limit.
    QTest::newRow("body without end")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << QByteArray(4096, 'z')
        << QByteArray("error: body too large");
    // Each round is one 0x100 = 256-byte chunk, so the fourth chunk reaches 1024 bytes and exceeds
    // 1000.
    QTest::newRow("chunked without end")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        << "100\r\n" + QByteArray(256, 'c') + "\r\n"
        << QByteArray("error: body too large");
    // 0x3E8 is 1000, so one chunk fills the limit exactly.
    QTest::newRow("chunked up to the limit")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3E8\r\n" + limitBody +
                      "\r\n0\r\n\r\n")
        << QByteArray() << QByteArray("complete");
}

void TestHttpReplyParser::bodyLimit()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, endless);
    QFETCH(QByteArray, verdict);
    THttpReplyParser parser;
    parser.SetMaxBodySize(1000);
    Run run;
    parser.Feed(head);
    Drain(parser, run);
    // Stops after 100 rounds, when there is nothing more to feed, or at the first error.
    for (int round = 0; round < 100 && !endless.isEmpty() && run.error == Item::NoError; ++round) {
        parser.Feed(endless);
        Drain(parser, run);
    }
    QCOMPARE(Verdict(parser, run.error), verdict);
    // Never more than the bound handed out.
    QVERIFY(run.body.size() <= 1000);
    // Bytes counted by the parser must equal the bytes handed out, even when it stops at the
    // limit.
    QCOMPARE(parser.BodyCount(), qint64(run.body.size()));
    if (verdict == "complete")
        QCOMPARE(run.body.size(), 1000);
    QCOMPARE(run.afterEnd, 0);
}

void TestHttpReplyParser::bodyPiecesPointIntoTheBuffer()
{
    // Received straight into the parser's buffer, a body piece is those very
    // bytes: nothing is copied on the way.
    THttpReplyParser parser;
    const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n";
    parser.Feed(head);
    QCOMPARE(parser.Next().Kind, Item::HeaderBegin);
    // Skips items up to BodyFollows. DocBegin comes only once body bytes are there.
    while (parser.Next().Kind != Item::BodyFollows) {
    }
    qsizetype room = 0;
    // Asks for writable room inside the parser's buffer. The test needs at least 8192 bytes of it.
    char* space = parser.Space(8192, 256 * 1024, &room);
    QVERIFY(room >= 8192);
    std::memcpy(space, QByteArray(60, 'b').constData(), 60);
    // Commit makes the 60 written bytes parseable, as Feed would.
    parser.Commit(60);
    QCOMPARE(parser.Next().Kind, Item::DocBegin);
    const Item piece = parser.Next();
    QCOMPARE(piece.Kind, Item::BodyData);
    // Pointer equality shows that the piece is the received bytes themselves.
    QVERIFY(piece.Data == space);
    QCOMPARE(piece.Len, qint64(60));
    // Only 60 of the 100 bytes are there, so the parser waits for more.
    QCOMPARE(parser.Next().Kind, Item::NeedMore);
    // All taken: the next receive starts at the front again.
    QVERIFY(parser.Space(8192, 256 * 1024, &room) == space);
}

void TestHttpReplyParser::resetForgetsTheReply()
{
    THttpReplyParser parser;
    // Feeds a 100 Continue with a Content-Type, then a chunked 200 that also sends a length, then
    // a 3-byte chunk with only "ab" present.
    parser.Feed("HTTP/1.1 100 Continue\r\nContent-Type: text/html\r\n\r\nHTTP/1.1 200 OK\r\n"
                "Transfer-Encoding: chunked\r\nContent-Length: 7\r\n\r\n3\r\nab");
    while (parser.Next().Kind != Item::NeedMore) {
    }
    QVERIFY(parser.Chunked());
    // Set because the 3-byte chunk has only 2 bytes so far.
    QVERIFY(parser.BodyShort());
    // After a 100 Continue the fields before it still count.
    QCOMPARE(parser.ContentType(), QByteArray("text/html"));
    // Reset must clear the status, the length, the type, chunking, the header state and the body
    // count.
    parser.Reset();
    QCOMPARE(parser.StatusCode(), 0);
    QCOMPARE(parser.ContentLength(), qint64(-1));
    QCOMPARE(parser.ContentType(), QByteArray());
    QVERIFY(!parser.Chunked());
    QVERIFY(!parser.HeaderDone());
    QCOMPARE(parser.BodyCount(), qint64(0));
    // The next reply is read from its first line on.
    parser.Feed("HTTP/1.0 204 None\r\n\r\n");
    QCOMPARE(parser.Next().Kind, Item::HeaderBegin);
    // The second item is the status line of the new reply.
    QCOMPARE(parser.Next().StatusCode, 204);
    QCOMPARE(parser.Next().Kind, Item::HeaderEnd);
    QCOMPARE(parser.Next().Kind, Item::NoBody);
    QVERIFY(parser.Complete());
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestHttpReplyParser)
#include "tst_http_reply_parser.moc"
