/*
 * Tests the request-side helpers: SplitUrl, ResolveLocation, the document-name functions,
 * RequestPath and RequestHeaderLines. Each slot is data-driven. Parts flattens a target into one
 * string so a whole split can be compared at once. ContentTypeRead runs a Content-Type through
 * THttpReplyParser, so docName sees the type as the parser stores it, lower-cased, rather than as
 * it was sent.
 */
#include "net/http_reply_parser.h"
#include "net/http_request.h"
#include "net/http_target.h"

#include <QtTest>

namespace {

// The Accept value given to every request head; the expected header text repeats it.
const QByteArray kAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

// scheme|host|port|path
QByteArray Parts(const THttpTarget& t)
{
    // Empty parts show as adjacent bars, for example "http||80|/x".
    return t.Scheme + "|" + t.Host + "|" + t.Port + "|" + t.Path;
}

// The content type as the reply parser keeps it.
QByteArray ContentTypeRead(const QByteArray& value)
{
    // No blank line follows, so parsing stops at NeedMore, but the content type is already stored.
    THttpReplyParser parser;
    parser.Feed("HTTP/1.0 200 OK\r\nContent-Type: " + value + "\r\n");
    while (parser.Next().Kind != THttpReplyItem::NeedMore) {
    }
    return parser.ContentType();
}

} // namespace

class TestHttpTarget : public QObject
{
    Q_OBJECT

private slots:
    void splitUrl_data();
    void splitUrl();
    void resolveLocation_data();
    void resolveLocation();
    void docName_data();
    void docName();
    void requestPath_data();
    void requestPath();
    void requestHeader_data();
    void requestHeader();
};

void TestHttpTarget::splitUrl_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("parts");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    auto row = [](const char* name, const QByteArray& url, const QByteArray& parts,
                  const QByteArray& user = {}, const QByteArray& password = {}) {
        QTest::newRow(name) << url << parts << user << password;
    };
    row("service address", "http://127.0.0.1:8990/vexa_client.php",
        "http|127.0.0.1|8990|/vexa_client.php");
    // A missing port becomes "80" and a missing path becomes "/".
    row("no path, no port", "http://host", "http|host|80|/");
    // The scheme is lower-cased but the host keeps its case, and a query without a path gets "/".
    row("scheme lower-cased, query without path", "HTTP://Host:8080?q=1", "http|Host|8080|/?q=1");
    row("no scheme", "host/x", "http|host|80|/x");
    // '?' ends the host even when a slash follows inside the query.
    row("query before a slash", "http://h?a=/b", "http|h|80|/?a=/b");
    // The user runs to the first colon and the password takes the rest. The host starts after the
    // last '@'.
    row("user and password", "http://user:pw:x@h:81/p", "http|h|81|/p", "user", "pw:x");
    row("last @ ends the user", "http://a@b@c/x", "http|c|80|/x", "a@b");
    row("fragment cut", "http://h/p?q#frag", "http|h|80|/p?q");
    // https also defaults to port 80.
    row("https keeps the port default", "https://h/x", "https|h|80|/x");
    row("empty host", "http:///x", "http||80|/x");
    row("empty port", "http://h:/x", "http|h|80|/x");
    // The port follows the last colon, so a bracketed IPv6 host stays whole.
    row("last colon before the port", "http://[::1]:8080/x", "http|[::1]|8080|/x");
}

void TestHttpTarget::splitUrl()
{
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, parts);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    const THttpTarget target = SplitUrl(url);
    QCOMPARE(Parts(target), parts);
    QCOMPARE(target.User, user);
    QCOMPARE(target.Password, password);
}

void TestHttpTarget::resolveLocation_data()
{
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("parts");
    QTest::addColumn<QByteArray>("location");
    auto row = [](const char* name, const QByteArray& current, const QByteArray& value,
                  const QByteArray& parts, const QByteArray& location) {
        QTest::newRow(name) << current << value << parts << location;
    };
    // The fragment stays in the Location text but is dropped from the target path.
    row("absolute path keeps host and port, fragment stays in the text",
        "http://127.0.0.1:8080/vexa_client.php", "/final#frag", "http|127.0.0.1|8080|/final",
        "http://127.0.0.1:8080/final#frag");
    row("blanks around the value", "http://h/a", "  /x  ", "http|h|80|/x", "http://h/x");
    // A relative value replaces the last path segment. The current query is ignored even though it
    // holds a '/': "/dir/first?q=1/2" with "next" gives "/dir/next".
    row("relative to the folder, query left out", "http://h:81/dir/first?q=1/2", "next",
        "http|h|81|/dir/next", "http://h:81/dir/next");
    // A colon in the path does not make the value a scheme.
    row("relative after a colon", "http://h/a:b?x", "c", "http|h|80|/a:c", "http://h/a:c");
    row("relative at the root", "http://h", "x?y", "http|h|80|/x?y", "http://h/x?y");
    row("other scheme is a relative path", "http://h/dir/first", "ftp://x/y",
        "http|h|80|/dir/ftp://x/y", "http://h/dir/ftp://x/y");
    row("other host", "http://127.0.0.1:1/start", "http://localhost:9000/elsewhere?a=1",
        "http|localhost|9000|/elsewhere?a=1", "http://localhost:9000/elsewhere?a=1");
    // The scheme is recognized in any case and written lower-case.
    row("https in any case", "http://h/a", "HTTPS://127.0.0.1/x", "https|127.0.0.1|80|/x",
        "https://127.0.0.1/x");
    row("absolute without path", "http://h/a", "http://other", "http|other|80|/", "http://other");
    row("absolute with a query only", "http://h/a", "http://other?q", "http|other|80|/?q",
        "http://other/?q");
    // Port 80 is left out of the Location text.
    row("port 80 not written", "http://h:80/a", "/b", "http|h|80|/b", "http://h/b");
}

void TestHttpTarget::resolveLocation()
{
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, parts);
    QFETCH(QByteArray, location);
    // The current URL is split first, as the client does before resolving.
    const THttpRelocation next = ResolveLocation(SplitUrl(current), value);
    QCOMPARE(Parts(next.Target), parts);
    QCOMPARE(next.Location, location);
}

void TestHttpTarget::docName_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType"); // as the reply sends it
    QTest::addColumn<QByteArray>("docName");
    QTest::newRow("file") << QByteArray("/skins/a.skn?x=1") << QByteArray("application/x")
                          << QByteArray("a.skn");
    // A path ending in '/' gets "document.htm".
    QTest::newRow("folder") << QByteArray("/skins/") << QByteArray("text/html")
                            << QByteArray("document.htm");
    QTest::newRow("root") << QByteArray("") << QByteArray("text/plain")
                          << QByteArray("document.htm");
    // For text/html, "setup.EXE" becomes "setup.htm". The sent "Text/HTML" matches only because
    // the parser lower-cases it.
    QTest::newRow("html named exe")
        << QByteArray("/a/setup.EXE") << QByteArray("Text/HTML") << QByteArray("setup.htm");
    QTest::newRow("html without extension")
        << QByteArray("/a/page") << QByteArray("text/html") << QByteArray("page.htm");
    // With a charset parameter the type no longer equals "text/html", so the name stays as it is.
    QTest::newRow("html with charset keeps name")
        << QByteArray("/a/page") << QByteArray("text/html; charset=gbk") << QByteArray("page");
    // A trailing dot gets "htm" appended.
    QTest::newRow("html with empty extension")
        << QByteArray("/a/page.") << QByteArray("text/html") << QByteArray("page.htm");
    QTest::newRow("html keeps another extension")
        << QByteArray("/a/page.php") << QByteArray("text/html") << QByteArray("page.php");
    // The path is "/?x=1", whose name part is empty, so the default name is used.
    QTest::newRow("query only") << QByteArray("?x=1") << QByteArray() << QByteArray("document.htm");
    // Longer names are cut to 255 characters.
    QTest::newRow("at most 255 characters")
        << "/d/" + QByteArray(300, 'n') << QByteArray() << QByteArray(255, 'n');
}

void TestHttpTarget::docName()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, docName);
    // The path goes through SplitUrl first, so DocNameFromPath sees it as the client does, with
    // the query still attached.
    const QByteArray name = DocNameFromPath(SplitUrl("http://127.0.0.1:8990" + path).Path);
    QCOMPARE(HtmlDocName(name, ContentTypeRead(contentType)), docName);
}

void TestHttpTarget::requestPath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("written");
    // Existing escapes, '?' and '&' are left as they are.
    QTest::newRow("plain") << QByteArray("/a/b?q=1&r=%20") << QByteArray("/a/b?q=1&r=%20");
    QTest::newRow("blank and CR") << QByteArray("/a b\rc") << QByteArray("/a%20b%0Dc");
    // The encoded LF cannot end the request line and start a new header line.
    QTest::newRow("header smuggled by LF")
        << QByteArray("/x\nHost: evil") << QByteArray("/x%0AHost:%20evil");
    // Control bytes and DEL become %XX with upper-case hex.
    QTest::newRow("NUL, tab, DEL") << QByteArray("/\0\t\x7f", 4) << QByteArray("/%00%09%7F");
    // Bytes above 0x7F are written raw.
    QTest::newRow("GBK bytes stay") << QByteArray("/\xd6\xd0") << QByteArray("/\xd6\xd0");
}

void TestHttpTarget::requestPath()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, written);
    QCOMPARE(RequestPath(path), written);
}

void TestHttpTarget::requestHeader_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<bool>("noCache");
    QTest::addColumn<qint64>("bodyLength");
    QTest::addColumn<QByteArray>("contentType");
    // Split at the comma in requestHeader; an empty side means that end is not set.
    QTest::addColumn<QByteArray>("range"); // begin "," end
    QTest::addColumn<QByteArray>("expected");

    const QByteArray form = "application/x-www-form-urlencoded";
    const QByteArray accept = "Accept: " + kAccept + "\r\n";
    auto row = [&](const char* name, const QByteArray& url, const QByteArray& method,
                   const QByteArray& version, const QByteArray& agent, bool noCache,
                   qint64 bodyLength, const QByteArray& contentType, const QByteArray& range,
                   const QByteArray& expected) {
        QTest::newRow(name) << url << method << version << agent << noCache << bodyLength
                            << contentType << range << expected;
    };
    row("search envelope", "http://127.0.0.1:8990/vexa_client.php", "POST", "1.0",
        "vexa-client-http", false, 22, form, ",",
        "POST /vexa_client.php HTTP/1.0\r\n" + accept + "Content-Type: " + form +
            "\r\nUser-Agent: vexa-client-http\r\nHost: 127.0.0.1:8990\r\nContent-Length: 22");
    // With no body length (−1), no Content-Type line is written even though a type is set.
    row("get without path", "http://127.0.0.1:8990", "GET", "1.0", "A", false, -1, form, ",",
        "GET / HTTP/1.0\r\n" + accept + "User-Agent: A\r\nHost: 127.0.0.1:8990");
    row("no agent, no-cache, 1.1", "http://127.0.0.1:8990/a/b?q=1&r=2", "GET", "1.1", "", true, -1,
        form, ",",
        "GET /a/b?q=1&r=2 HTTP/1.1\r\n" + accept + "Host: 127.0.0.1:8990\r\nPragma: no-cache");
    row("control bytes in path are encoded", "http://127.0.0.1:8990/a b\rc", "GET", "1.0", "A",
        false, -1, form, ",",
        "GET /a%20b%0Dc HTTP/1.0\r\n" + accept + "User-Agent: A\r\nHost: 127.0.0.1:8990");
    // Port 80 is left out of Host, whether it was written in the URL or defaulted.
    row("port 80: Host without port", "http://127.0.0.1:80/x", "GET", "1.0", "", false, -1, form,
        ",", "GET /x HTTP/1.0\r\n" + accept + "Host: 127.0.0.1");
    row("no port: Host without port", "http://example.invalid/x", "GET", "1.0", "", false, -1, form,
        ",", "GET /x HTTP/1.0\r\n" + accept + "Host: example.invalid");
    // A body length of 0 still writes Content-Length, but an empty type gives no Content-Type.
    row("post with empty body and no content type", "http://h:8080/p", "POST", "1.0", "", false, 0,
        "", ",", "POST /p HTTP/1.0\r\n" + accept + "Host: h:8080\r\nContent-Length: 0");
    // Only the begin is set, so the range is written open-ended: "bytes=100-".
    row("range begin only", "http://h/f", "GET", "1.0", "", false, -1, form, "100,",
        "GET /f HTTP/1.0\r\n" + accept + "Host: h\r\nRange: bytes=100-");
    // Range comes after Content-Length.
    row("range end only, after the length", "http://h/f", "PUT", "1.0", "", false, 3, "t/x", ",9",
        "PUT /f HTTP/1.0\r\n" + accept +
            "Content-Type: t/x\r\nHost: h\r\nContent-Length: 3\r\nRange: bytes=-9");
    row("head", "http://h/f", "HEAD", "1.1", "", false, -1, form, "0,9",
        "HEAD /f HTTP/1.1\r\n" + accept + "Host: h\r\nRange: bytes=0-9");
}

void TestHttpTarget::requestHeader()
{
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, agent);
    QFETCH(bool, noCache);
    QFETCH(qint64, bodyLength);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, expected);
    THttpRequestHead head;
    head.Method = method;
    head.Version = version;
    head.Accept = kAccept;
    head.ContentType = contentType;
    head.Agent = agent;
    head.NoCache = noCache;
    head.BodyLength = bodyLength;
    // "100," gives begin "100" and end ""; "," gives both empty. Every row contains a comma.
    head.RangeBegin = range.left(range.indexOf(','));
    head.RangeEnd = range.mid(range.indexOf(',') + 1);
    // Joining the lines with CRLF lets the rows state the expected header as plain text.
    QCOMPARE(RequestHeaderLines(SplitUrl(url), head).join("\r\n"), expected);
}

QTEST_GUILESS_MAIN(TestHttpTarget)
#include "tst_http_target.moc"
