/*
 * Tests TestRequestReader, which cuts HTTP requests out of bytes that arrive in pieces. Feed
 * appends bytes, Take yields each whole request in turn, and Failed and Pending tell whether the
 * reader stopped and how much it still holds. framing feeds table rows through Feed and Take.
 * requestParts checks how a request is split into method, target, version, fields and body.
 * parseTakesTheFirstRequest checks the static Parse on recorded bytes.
 */
#include "tests/support/request_reader.h"

#include <QtTest>

namespace {

// kGet has no body and is 40 bytes long. kPost's Content-Length of 5 matches "hello", so the
// request ends exactly at its last byte.
const QByteArray kGet = "GET /a?b=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
const QByteArray kPost = "POST /p HTTP/1.0\r\nContent-Length: 5\r\n\r\nhello";

} // namespace

class TstRequestReader : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void requestParts();
    void parseTakesTheFirstRequest();
};

void TstRequestReader::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces"); // fed one after the other
    QTest::addColumn<int>("headBound");
    QTest::addColumn<QList<QByteArray>>("taken"); // raw bytes of the requests taken
    QTest::addColumn<bool>("failed");

    // The default bound, for rows that do not test the limit.
    const int bound = TestRequestReader::kHeadBound;
    QList<QByteArray> byteByByte;
    for (char c : kPost)
        byteByByte << QByteArray(1, c);
    QTest::newRow("GET in one piece") << QList<QByteArray>{kGet} << bound << QList{kGet} << false;
    QTest::newRow("POST byte by byte") << byteByByte << bound << QList{kPost} << false;
    // kPost.left(30) stops inside the Content-Length line of the head. So only kPost and kGet are
    // taken, and the cut bytes wait without a failure.
    QTest::newRow("two in one piece, the second cut")
        << QList<QByteArray>{kPost + kGet + kPost.left(30)} << bound << QList{kPost, kGet} << false;
    QTest::newRow("body not yet whole")
        << QList<QByteArray>{kPost.chopped(1)} << bound << QList<QByteArray>{} << false;
    QTest::newRow("head not yet whole")
        << QList<QByteArray>{kGet.chopped(1)} << bound << QList<QByteArray>{} << false;
    // A head exactly 40 bytes long, counted up to and including its closing blank line, passes a
    // bound of 40. With a bound of 39 the same head fails, so the bound is inclusive.
    QTest::newRow("head at the bound")
        << QList<QByteArray>{kGet} << int(kGet.size()) << QList{kGet} << false;
    QTest::newRow("head past the bound")
        << QList<QByteArray>{kGet} << int(kGet.size() - 1) << QList<QByteArray>{} << true;
    // The first piece is 19 bytes with no blank line, and the 100 'a' bytes take the head past 64.
    // The reader fails instead of waiting for more.
    QTest::newRow("head without end reaches the bound")
        << QList<QByteArray>{"GET / HTTP/1.0\r\nX: ", QByteArray(100, 'a')} << 64
        << QList<QByteArray>{} << true;
    // 64 bytes with no line end reach the bound of 64. kGet, fed after that, is not taken: a
    // failed reader stays failed.
    QTest::newRow("nothing after a failure")
        << QList<QByteArray>{QByteArray(64, 'a'), kGet} << 64 << QList<QByteArray>{} << true;
    // Content-Length must be a whole number with no trailing characters. "5x" is not read as 5.
    QTest::newRow("length not a number")
        << QList<QByteArray>{"POST / HTTP/1.0\r\nContent-Length: 5x\r\n\r\nhello"} << bound
        << QList<QByteArray>{} << true;
    // A negative length fails too; it is not read as an empty body.
    QTest::newRow("negative length")
        << QList<QByteArray>{"POST / HTTP/1.0\r\nContent-Length: -1\r\n\r\n"} << bound
        << QList<QByteArray>{} << true;
    // The field name matches in any case, and the blanks around the value are trimmed. Exactly 2
    // body bytes are taken, so "GET" stays behind as the start of a next request.
    QTest::newRow("length in lower case, blanks around")
        << QList<QByteArray>{"POST / HTTP/1.0\r\ncontent-length:  2 \r\n\r\nokGET"} << bound
        << QList<QByteArray>{"POST / HTTP/1.0\r\ncontent-length:  2 \r\n\r\nok"} << false;
}

void TstRequestReader::framing()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, headBound);
    QFETCH(QList<QByteArray>, taken);
    QFETCH(bool, failed);

    // Take is called until it yields nothing after each piece, so every request that a piece
    // completes is taken before the next piece comes.
    TestRequestReader reader(headBound);
    QList<QByteArray> got;
    for (const QByteArray& piece : pieces) {
        reader.Feed(piece);
        while (const std::optional<TestRequest> request = reader.Take())
            got << request->raw;
    }
    QCOMPARE(got, taken);
    QCOMPARE(reader.Failed(), failed);
    // After a failure the reader keeps no bytes.
    if (failed)
        QCOMPARE(reader.Pending(), 0);
}

void TstRequestReader::requestParts()
{
    TestRequestReader reader;
    // The head holds five fields with a colon: Host, X-Two, RANGE, x-two and Content-Length. The
    // line without a colon is dropped. A value is split at its first colon only.
    reader.Feed("PUT /up%20load?x=1 HTTP/1.1\r\nHost: h\r\nno colon\r\nX-Two: a: b \r\n"
                "RANGE: bytes=5-\r\nx-two: second\r\nContent-Length: 3\r\n\r\nabc");
    const std::optional<TestRequest> request = reader.Take();
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("PUT"));
    QCOMPARE(request->target, QByteArray("/up%20load?x=1"));
    QCOMPARE(request->version, QByteArray("HTTP/1.1"));
    // With two x-two lines, Field returns the first value, "a: b", not "second". A field that is
    // missing gives an empty array.
    QCOMPARE(request->fields.size(), 5);
    QCOMPARE(request->fields[1], qMakePair(QByteArray("X-Two"), QByteArray("a: b")));
    QCOMPARE(request->Field("range"), QByteArray("bytes=5-"));
    QCOMPARE(request->Field("X-TWO"), QByteArray("a: b"));
    QVERIFY(request->HasField("host"));
    QVERIFY(!request->HasField("no colon"));
    QCOMPARE(request->Field("Accept"), QByteArray());
    QCOMPARE(request->body, QByteArray("abc"));
    QCOMPARE(reader.Pending(), 0);

    // A request line with only a method leaves target and version empty. No Content-Length means
    // no body.
    reader.Feed("GET\r\n\r\n");
    const std::optional<TestRequest> bare = reader.Take();
    QVERIFY(bare);
    QCOMPARE(bare->method, QByteArray("GET"));
    QVERIFY(bare->target.isEmpty() && bare->version.isEmpty() && bare->fields.isEmpty());
}

void TstRequestReader::parseTakesTheFirstRequest()
{
    // Parse returns only the first request of its input, and nothing for a request that is cut
    // short.
    QCOMPARE(TestRequestReader::Parse(kPost + kGet)->raw, kPost);
    QVERIFY(!TestRequestReader::Parse(kPost.chopped(1)));
    // A recorded request is read whole, however long its head.
    const QByteArray longHead =
        "GET / HTTP/1.0\r\nX: " + QByteArray(TestRequestReader::kHeadBound, 'a') + "\r\n\r\n";
    QCOMPARE(TestRequestReader::Parse(longHead)->raw, longHead);
}

// A QCoreApplication is enough, since the reader uses no widgets.
QTEST_GUILESS_MAIN(TstRequestReader)
#include "tst_request_reader.moc"
