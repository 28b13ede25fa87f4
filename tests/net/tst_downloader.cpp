/*
 * Tests the multipart HTTP downloader against a scripted local server and, where it can run, a
 * real nginx. Site serves one generated document with range replies, can be set to misbehave in
 * one chosen way, and logs each request as "path range". Transfer owns a temporary folder, the
 * file stream and the downloader, and keeps what the single report carried. Most tests start a
 * transfer and wait for that report. They then check the code, the reason, the file's bytes and
 * the requests made, and that the downloader goes idle with no further request or report.
 */
#include "net/http_cli.h"
#include "net/http_exception.h"
#include "net/multipart_downloader.h"
#include "net/part_http_cli.h"
#include "tests/support/nginx_server.h"
#include "tests/support/scripted_server.h"

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

using Reply = ScriptedServer::Reply;

// A document without zero bytes, so that a byte never written (a hole of
// the file) cannot pass for document data.
QByteArray Doc(qint64 n)
{
    // Every byte falls in 'a' to 'z', so none is zero. For example, i = 0 gives 'a' and i = 1
    // gives 'a' + 31 % 26 = 'f'. The i / 251 term keeps the pattern from repeating every 26 bytes.
    QByteArray d(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        d[i] = char('a' + (i * 31 + i / 251) % 26);
    return d;
}

QByteArray Head(const QByteArray& status, const QByteArray& fields)
{
    // Each entry of `fields` must end in CRLF; the added CRLF is the blank line that ends the
    // header.
    return "HTTP/1.0 " + status + "\r\n" + fields + "\r\n";
}

QByteArray Length(qint64 n)
{
    return "Content-Length: " + QByteArray::number(n) + "\r\n";
}

// What the server is made to do wrong.
enum class Fault
{
    None,
    ProbeRedirect, // the probe meets a 302 first
    Probe404,
    ProbeNoLength,   // 200 without Content-Length
    ProbeZeroLength, // 200 with Content-Length 0
    RedirectBefore,  // every range request to /doc gets a 302 with a body
    RedirectDuring,  // the later part gets half its bytes and a Location
    ResetHalfway,    // the later part's first reply is reset halfway
    ShortReply,      // the later part's first reply closes halfway, cleanly
    RangesIgnored,   // every range request gets 200 and the whole document
    WrongRange,      // the later part gets bytes from position 0
    AlwaysReset,     // every request of the later part is reset halfway
    SilentParts,     // range requests are never answered
    PartOverrun,     // the later part's reply has no length and runs on past its range
    SlowParts,       // range replies come a few bytes at a time
    ProbeHuge,       // the probe announces 10 GiB
    ProbeStalls,     // the probe is never answered
    ProbeTrickles,   // the probe's header comes a byte every 50 ms
    PartTrickles,    // the later part's range replies come a byte every 50 ms
};

// Against the slow and the trickling rows: 25 bytes each 500 ms window, an
// eighth of the slow parts' pace, 2.5 times a trickle's.
constexpr TRateFloor kFloor{50, 500};

// `bytes` a byte every 50 ms.
Reply Trickle(const QByteArray& bytes)
{
    // A cut at every inner position splits the bytes into one-byte pieces: "abc" gets cuts {1, 2}
    // and goes out as "a", "b", "c".
    QList<int> cuts;
    for (int i = 1; i < bytes.size(); ++i)
        cuts << i;
    return Reply::Split(bytes, cuts, 50);
}

// Serves one document at /doc (and /moved) with range replies, with one
// fault. Records path and range of every request.
class Site
{
public:
    explicit Site(const QByteArray& doc, Fault fault = Fault::None) : m_doc(doc), m_fault(fault)
    {
        m_server.Listen();
        // The lambda captures this; the server is a member, so it cannot outlive the Site it calls
        // back into.
        m_server.Responder = [this](const QByteArray& request) { return Answer(request); };
    }

    QByteArray Url() const { return m_server.BaseUrl() + "/doc"; }
    // "path range" of every request ("/doc -" for none).
    QList<QByteArray> Requests() const { return m_log; }
    // Probes carry no Range field and are logged with "-", so this keeps only the part requests.
    QList<QByteArray> RangeRequests() const
    {
        QList<QByteArray> out;
        for (const QByteArray& r : m_log)
            if (!r.endsWith(" -"))
                out << r;
        return out;
    }
    ScriptedServer& Server() { return m_server; }

private:
    Reply Answer(const QByteArray& bytes)
    {
        // A request that fails to parse becomes an empty request instead of failing the test.
        const TestRequest request = TestRequestReader::Parse(bytes).value_or(TestRequest());
        const QByteArray& path = request.target;
        const QByteArray field = request.Field("Range");
        // "bytes=501-1000" becomes "501-1000"; a missing or differently prefixed field becomes
        // "-", which marks a probe.
        const QByteArray range = field.startsWith("bytes=") ? field.mid(6) : QByteArray("-");
        m_log << path + " " + range;
        const qint64 len = m_doc.size();
        if (range == "-")
            return Probe(path);

        const qint64 a = range.left(range.indexOf('-')).toLongLong();
        const qint64 b = range.mid(range.indexOf('-') + 1).toLongLong();
        // Only a part that does not start at 0 counts as the later part, so the first part is
        // never hit by the faults that test `later`.
        const bool later = a > 0;
        switch (m_fault) {
        case Fault::RedirectBefore:
            if (path == "/doc")
                return Reply::Raw(Head("302 Found", "Location: /moved\r\n" + Length(9)) +
                                  "elsewhere");
            break;
        case Fault::RedirectDuring:
        case Fault::ShortReply:
        case Fault::ResetHalfway:
            // m_faulted makes these faults strike once: the request that follows, for example
            // "/doc 750-1000" after a short reply, is answered normally.
            if (later && !m_faulted && path == "/doc") {
                m_faulted = true;
                // Ranges may end one past the last byte. For 1000 bytes and "501-1000", last =
                // 999, the header announces 499 bytes and half holds 249 of them. The rest is then
                // asked for from 750.
                const qint64 last = qMin(b, len - 1);
                const QByteArray head =
                    Head("206 Partial Content",
                         (m_fault == Fault::RedirectDuring ? "Location: /moved\r\n" : "") +
                             ContentRange(a, last) + Length(last - a + 1));
                const QByteArray half = m_doc.mid(a, (last - a + 1) / 2);
                Reply r = Reply::Raw(head + half);
                // A reset right after the half body, where ShortReply closes cleanly instead. A
                // downloader that restarts the part rewrites those 249 bytes, which is the `extra`
                // of that row.
                if (m_fault == Fault::ResetHalfway)
                    r.resetAfter = head.size() + half.size();
                return r;
            }
            break;
        case Fault::AlwaysReset:
            if (later) {
                const qint64 last = qMin(b, len - 1);
                const QByteArray head =
                    Head("206 Partial Content", ContentRange(a, last) + Length(last - a + 1));
                Reply r = Reply::Raw(head + m_doc.mid(a, (last - a + 1) / 2));
                // pieces[0] is the head plus half the body, so every attempt of the later part
                // breaks at the same point, until the downloader gives up.
                r.resetAfter = r.pieces[0].size();
                return r;
            }
            break;
        case Fault::RangesIgnored:
            // The reply ignores the asked range: status 200 and the whole document for every part.
            return Reply::Raw(Head("200 OK", Length(len)) + m_doc);
        case Fault::WrongRange:
            if (later)
                return Partial(0, b - a);
            break;
        case Fault::SilentParts:
            // No bytes and no close: the request simply never gets an answer.
            return Reply::Raw(QByteArray(), Reply::Silent);
        case Fault::PartOverrun:
            if (later) {
                const qint64 last = qMin(b, len - 1);
                // No Content-Length. After the range's bytes, an endless run of '#' follows, so
                // only the downloader itself can end the part.
                Reply r = Reply::Raw(Head("206 Partial Content", ContentRange(a, last)) +
                                     m_doc.mid(a, last - a + 1));
                r.endless = QByteArray(4096, '#');
                return r;
            }
            break;
        case Fault::PartTrickles:
            if (later)
                return Trickle(Partial(a, b).pieces.first());
            break;
        case Fault::SlowParts: {
            Reply r = Partial(a, b);
            // The whole reply is re-cut into 25-byte pieces sent 60 ms apart, which never pauses
            // near the 800 ms bound of the slow row.
            const QByteArray all = r.pieces.takeFirst();
            for (qsizetype at = 0; at < all.size(); at += 25)
                r.pieces << all.mid(at, 25);
            r.gapMs = 60;
            return r;
        }
        default:
            break;
        }
        return Partial(a, b);
    }

    // Answers requests without a Range field, the downloader's length probe.
    Reply Probe(const QByteArray& path)
    {
        switch (m_fault) {
        case Fault::ProbeRedirect:
            // Only /doc redirects, so the probe that follows to /moved gets the normal answer.
            if (path == "/doc")
                return Reply::Raw(Head("302 Found", "Location: /moved\r\n" + Length(0)));
            break;
        case Fault::Probe404:
            return Reply::Raw(Head("404 Not Found", Length(9)) + "not found");
        case Fault::ProbeNoLength:
            return Reply::Raw(Head("200 OK", QByteArray()) + m_doc);
        case Fault::ProbeZeroLength:
            return Reply::Raw(Head("200 OK", Length(0)));
        case Fault::ProbeHuge: {
            // 10LL << 30 = 10737418240 bytes, the number the "probe announces more than the bound"
            // row expects. The endless 'h' body never reaches that length.
            Reply r = Reply::Raw(Head("200 OK", Length(10LL << 30)));
            r.endless = QByteArray(4096, 'h');
            return r;
        }
        case Fault::ProbeStalls:
            return Reply::Raw(QByteArray(), Reply::Silent);
        case Fault::ProbeTrickles:
            // The header comes to 254 bytes, which at one per 50 ms would take about 12.7 s. That
            // is past the default 10 s Wait, so only the rate floor can end the probe in time.
            return Trickle(Head("200 OK", "X-Padding: " + QByteArray(200, 'p') + "\r\n" +
                                              Length(m_doc.size())));
        default:
            break;
        }
        // The downloader never reads the probe's body.
        return Reply::Raw(Head("200 OK", Length(m_doc.size())) + m_doc.left(64 * 1024));
    }

    QByteArray ContentRange(qint64 a, qint64 last) const
    {
        // Formats "Content-Range: bytes a-last/total", for example "bytes 501-999/1000".
        return "Content-Range: bytes " + QByteArray::number(a) + "-" + QByteArray::number(last) +
               "/" + QByteArray::number(m_doc.size()) + "\r\n";
    }

    Reply Partial(qint64 a, qint64 b) const
    {
        const qint64 len = m_doc.size();
        if (a >= len)
            return Reply::Raw(
                Head("416 Range Not Satisfiable",
                     "Content-Range: bytes */" + QByteArray::number(len) + "\r\n" + Length(0)));
        // Clamps the end to the last byte: for 10 bytes, "6-10" is answered as bytes 6-9/10 with a
        // Content-Length of 4.
        const qint64 last = qMin(b, len - 1);
        return Reply::Raw(
            Head("206 Partial Content", ContentRange(a, last) + Length(last - a + 1)) +
            m_doc.mid(a, last - a + 1));
    }

    ScriptedServer m_server;
    QByteArray m_doc;
    Fault m_fault;
    // Set by the first faulted reply of RedirectDuring, ShortReply or ResetHalfway; it is never
    // cleared.
    bool m_faulted = false;
    QList<QByteArray> m_log;
};

// One downloader writing into a file of a temporary folder, and what it
// reported.
struct Transfer
{
    Transfer()
    {
        // Two parts unless a test sets another count.
        dl.SetPartCount(2);
        dl.OnRequestDone = [this](TMultipartHttpDownloader* sender, int code,
                                  const QByteArray& why) {
            ++reports;
            // QCOMPARE returns from the handler on failure, leaving the other fields unrecorded
            // for this report.
            QCOMPARE(sender, &dl);
            errorCode = code;
            reason = why;
            received = dl.ReceivedCount();
            streamAtReport = dl.FileStream();
            // The QPointer turns null if the downloader deleted the QFile before reporting, as the
            // successful rows expect.
            fileGoneAtReport = file.isNull();
            // Runs after everything is recorded, so it may start a new transfer or delete the
            // file.
            if (afterReport)
                afterReport();
        };
    }

    // Truncate gives each start an empty file. A file set earlier is not deleted here;
    // startWhileRunning deletes its first file itself.
    QFile* OpenFile(const QString& name = "doc.tmp")
    {
        path = dir.filePath(name);
        auto* f = new QFile(path);
        f->open(QIODevice::ReadWrite | QIODevice::Truncate);
        file = f;
        return f;
    }

    void Start(const QByteArray& url, int parts = 2, const QString& name = "doc.tmp")
    {
        dl.SetURL(url);
        dl.SetPartCount(parts);
        dl.SetFileStream(OpenFile(name));
        dl.Start();
    }

    QByteArray FileBytes() const
    {
        // Flushes buffered writes, so the second QFile reads what the downloader wrote.
        if (file)
            file->flush();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    bool Wait(int ms = 10000)
    {
        // Processes events until the first report arrives or `ms` elapse.
        return QTest::qWaitFor([this] { return reports > 0; }, ms);
    }

    // Deleting a null QPointer is a no-op, for when the downloader already deleted the file.
    ~Transfer() { delete file.data(); }

    QTemporaryDir dir;
    QString path;
    QPointer<QFile> file;
    // Declared after dir and file, so the downloader is destroyed before them and before the
    // folder is removed.
    TMultipartHttpDownloader dl;
    int reports = 0;
    // Left at -1 until a report sets it, so a missing report shows.
    int errorCode = -1;
    QByteArray reason;
    qint64 received = -1;
    QIODevice* streamAtReport = nullptr;
    bool fileGoneAtReport = false;
    std::function<void()> afterReport;
};

// Every byte of `file` is either a hole (0) or the document's byte there.
bool NoForeignBytes(const QByteArray& file, const QByteArray& doc)
{
    // A longer file holds bytes no part could have written.
    if (file.size() > doc.size())
        return false;
    for (qsizetype i = 0; i < file.size(); ++i)
        if (file[i] != 0 && file[i] != doc[i])
            return false;
    return true;
}

// Delivers every notification already queued, and those they queue in
// turn, without waiting.
void DeliverQueued()
{
    // Each round delivers events posted so far, including those posted by the round before. A
    // chain deeper than eight rounds would not be drained.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents();
}

// No client of the downloader has a request running (or none is left), and
// nothing queued starts one: no further request or report can come.
bool Idle(const TMultipartHttpDownloader& dl)
{
    DeliverQueued();
    // findChildren searches all descendants, so part clients under the downloader are checked too.
    for (const THttpCli* client : dl.findChildren<THttpCli*>()) {
        if (client->State() != httpReady)
            return false;
    }
    return true;
}

// A stream that refuses every write once it holds `limit` bytes.
class FullDevice : public QBuffer
{
public:
    explicit FullDevice(qint64 limit) : m_limit(limit) {}

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        // A write that would reach past the limit is refused whole. Returning -1 makes the write
        // fail and leaves "disk full" as the device's error string.
        if (pos() + len > m_limit) {
            setErrorString("disk full");
            return -1;
        }
        return QBuffer::writeData(data, len);
    }

private:
    qint64 m_limit;
};

quint16 FreePort()
{
    // Port 0 lets the system pick a free port. The server closes on return, so a connect to that
    // port is expected to be refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// Lets Fault be used as a QTest data column.
Q_DECLARE_METATYPE(Fault)

class TestDownloader : public QObject
{
    Q_OBJECT

private slots:
    void partCountRefused_data();
    void partCountRefused();
    void ranges_data();
    void ranges();
    void downloads_data();
    void downloads();
    void failures_data();
    void failures();
    void writeFailureEndsTransfer();
    void oldContentIsCut();
    void settingsChangedWhileRunning();
    void startWhileRunning_data();
    void startWhileRunning();
    void startAgainFromReport();
    void destroyFromReport();
    void nginx_data();
    void nginx();
};

void TestDownloader::partCountRefused_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("message");
    // All these rows are refused, including 1, so the accepted counts start at 2.
    QTest::newRow("unset (0)") << 0 << "PartCount must be positive";
    QTest::newRow("one") << 1 << "PartCount must be positive";
    QTest::newRow("negative") << -3 << "PartCount must be positive";
    QTest::newRow("too many") << TMultipartHttpDownloader::MaxPartCount + 1
                              << "PartCount must be at most 64";
}

void TestDownloader::partCountRefused()
{
    QFETCH(int, parts);
    QFETCH(QString, message);
    Site site(Doc(10));
    Transfer t;
    t.dl.SetURL(site.Url());
    t.dl.SetPartCount(parts);
    QFile* f = t.OpenFile();
    t.dl.SetFileStream(f);
    // Start refuses by throwing at once, before any request goes out.
    try {
        t.dl.Start();
        QFAIL("Start accepted the part count");
    } catch (const EHttpException& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    QVERIFY(Idle(t.dl));
    QCOMPARE(site.Requests().size(), 0);
    QCOMPARE(t.reports, 0);
    // A refused Start leaves the stream with the caller, still open.
    QCOMPARE(t.dl.FileStream(), f);
    QVERIFY(f->isOpen());

    // Without a usable stream Start refuses as well.
    t.dl.SetPartCount(2);
    // With a valid part count, a null stream alone makes Start throw.
    t.dl.SetFileStream(nullptr);
    QVERIFY_THROWS_EXCEPTION(EHttpException, t.dl.Start());
}

void TestDownloader::ranges_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QList<QByteArray>>("expected");
    // Each range ends one past the last byte of its share; the last part ends at the length
    // itself, for example "6-10" for 10 bytes.
    QTest::newRow("10, two parts") << qint64(10) << 2 << QList<QByteArray>{"0-5", "6-10"};
    QTest::newRow("1000, three parts")
        << qint64(1000) << 3 << QList<QByteArray>{"0-333", "334-667", "668-1000"};
    // A part with nothing to cover sends no request, so only one range is expected.
    QTest::newRow("1, two parts: the second is empty")
        << qint64(1) << 2 << QList<QByteArray>{"0-0"};
    QTest::newRow("3, four parts: the last is empty")
        << qint64(3) << 4 << QList<QByteArray>{"0-0", "1-1", "2-2"};
    // Both bounds lie beyond 32-bit range, so the ranges must be computed in 64 bits.
    QTest::newRow("5 GB: 64-bit positions")
        << qint64(5000000000LL) << 2 << QList<QByteArray>{"0-2500000000", "2500000001-5000000000"};
}

void TestDownloader::ranges()
{
    QFETCH(qint64, length);
    QFETCH(int, parts);
    QFETCH(QList<QByteArray>, expected);
    // The probe learns the length; the parts are never answered.
    ScriptedServer server;
    QVERIFY(server.Listen());
    // Only the probe gets a real reply, a header with the length and no body.
    server.Enqueue(Head("200 OK", Length(length)));
    server.Responder = [](const QByteArray&) { return Reply::Raw(QByteArray(), Reply::Silent); };
    Transfer t;
    t.Start(server.BaseUrl() + "/doc", parts);
    // One probe plus one request for each non-empty part.
    QTRY_COMPARE_WITH_TIMEOUT(server.Requests().size(), 1 + expected.size(), 10000);
    // Every part has asked for its range and waits for the answer, or has
    // nothing to ask for: no further request comes.
    DeliverQueued();
    const QList<TPartHttpCli*> clients = t.dl.findChildren<TPartHttpCli*>();
    // Each part has a client, including empty parts that send nothing.
    QCOMPARE(clients.size(), parts);
    for (const TPartHttpCli* client : clients)
        QVERIFY(client->State() == httpWaitingHeader || (client->Done && client->Size == 0));
    QList<QByteArray> ranges;
    for (const TestRequest& r : server.ParsedRequests()) {
        const QByteArray range = r.Field("Range");
        if (range.startsWith("bytes="))
            ranges << range.mid(6);
    }
    QCOMPARE(server.Requests().size(), 1 + expected.size());
    QVERIFY(!server.Requests()[0].contains("Range:"));
    // Parts may ask in any order, so the ranges are sorted by their numeric start.
    std::sort(ranges.begin(), ranges.end(), [](const QByteArray& x, const QByteArray& y) {
        return x.left(x.indexOf('-')).toLongLong() < y.left(y.indexOf('-')).toLongLong();
    });
    QCOMPARE(ranges, expected);
    QCOMPARE(t.dl.ContentLength(), length);
    // Silent parts never finish, so no report can have come.
    QCOMPARE(t.reports, 0);
}

void TestDownloader::downloads_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("parts");
    QTest::addColumn<Fault>("fault");
    // Bytes written beyond the length (written twice after a restart).
    QTest::addColumn<qint64>("extra");
    // Requests that must have been made ("path range").
    QTest::addColumn<QList<QByteArray>>("requests");
    // Bound of the clients (0: the default).
    QTest::addColumn<int>("noDataTimeout");

    // Only the default rows list the probe; every row checks just the requests it names.
    QTest::newRow("10, two parts") << qint64(10) << 2 << Fault::None << qint64(0)
                                   << QList<QByteArray>{"/doc -", "/doc 0-5", "/doc 6-10"} << 0;
    QTest::newRow("1000, three parts")
        << qint64(1000) << 3 << Fault::None << qint64(0)
        << QList<QByteArray>{"/doc 0-333", "/doc 334-667", "/doc 668-1000"} << 0;
    QTest::newRow("length 1: second part starts past the end")
        << qint64(1) << 2 << Fault::None << qint64(0) << QList<QByteArray>{"/doc 0-0"} << 0;
    QTest::newRow("length 2: second part starts at the end")
        << qint64(2) << 2 << Fault::None << qint64(0) << QList<QByteArray>{"/doc 0-1"} << 0;
    QTest::newRow("probe redirected") << qint64(10) << 2 << Fault::ProbeRedirect << qint64(0)
                                      << QList<QByteArray>{"/doc -", "/moved -"} << 0;
    // The probe of /doc is answered normally here; only range requests to /doc are redirected.
    QTest::newRow("redirect before the parts, with a body")
        << qint64(10) << 2 << Fault::RedirectBefore << qint64(0)
        << QList<QByteArray>{"/doc 0-5", "/moved 0-5", "/doc 6-10", "/moved 6-10"} << 0;
    // The part keeps the 249 bytes it got and asks /moved only for the rest, from 750, so nothing
    // is counted twice.
    QTest::newRow("redirect during a part asks for the rest")
        << qint64(1000) << 2 << Fault::RedirectDuring << qint64(0)
        << QList<QByteArray>{"/doc 501-1000", "/moved 750-1000"} << 0;
    // The retry asks the same range again, so its request equals the first and the 249 bytes are
    // received twice.
    QTest::newRow("reset halfway: the part starts again")
        << qint64(1000) << 2 << Fault::ResetHalfway << qint64(249)
        << QList<QByteArray>{"/doc 501-1000"} << 0;
    QTest::newRow("early clean close: the rest is asked for")
        << qint64(1000) << 2 << Fault::ShortReply << qint64(0)
        << QList<QByteArray>{"/doc 501-1000", "/doc 750-1000"} << 0;
    QTest::newRow("part overrun: the part stops reading once whole")
        << qint64(1000) << 2 << Fault::PartOverrun << qint64(0)
        << QList<QByteArray>{"/doc 0-500", "/doc 501-1000"} << 0;
    // Each part takes over a second, far beyond the bound, in pieces 60 ms apart.
    QTest::newRow("slow but flowing parts finish")
        << qint64(1000) << 2 << Fault::SlowParts << qint64(0)
        << QList<QByteArray>{"/doc 0-500", "/doc 501-1000"} << 800;
}

void TestDownloader::downloads()
{
    QFETCH(qint64, length);
    QFETCH(int, parts);
    QFETCH(Fault, fault);
    QFETCH(qint64, extra);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(int, noDataTimeout);
    const QByteArray doc = Doc(length);
    Site site(doc, fault);
    Transfer t;
    // The no-data bound and the rate floor apply only to rows that set a bound.
    if (noDataTimeout > 0) {
        t.dl.SetNoDataTimeout(noDataTimeout);
        t.dl.SetRateFloor(kFloor);
    }
    t.Start(site.Url(), parts);
    QVERIFY(t.Wait(30000));
    QCOMPARE(t.errorCode, 200);
    QCOMPARE(t.reason, QByteArray("OK"));
    // The stream was closed and released before the report.
    QVERIFY(t.fileGoneAtReport);
    QCOMPARE(t.streamAtReport, nullptr);
    QCOMPARE(t.dl.FileStream(), nullptr);
    QCOMPARE(t.dl.ContentLength(), length);
    // `extra` accounts for the bytes received twice after a restart, for example 1000 + 249 in the
    // reset row.
    QCOMPARE(t.received, length + extra);
    QCOMPARE(t.FileBytes(), doc);
    for (const QByteArray& r : requests)
        QVERIFY2(site.Requests().contains(r), r + " not among " + site.Requests().join(", "));
    // A second report after the wait would push the count past 1.
    QVERIFY(Idle(t.dl));
    QCOMPARE(t.reports, 1);
}

void TestDownloader::failures_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("refused");
    // -1 accepts any code but 0 and 200; the reason is then matched only as a prefix.
    QTest::addColumn<int>("code"); // -1: any code but 0 and 200
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<int>("rangeRequests"); // -1: not checked

    const int aborted = THttpCli::httperrAborted;
    QTest::newRow("probe 404") << Fault::Probe404 << false << 404 << QByteArray("Not Found") << 0;
    QTest::newRow("probe without length")
        << Fault::ProbeNoLength << false << aborted << QByteArray("Download failed") << 0;
    QTest::newRow("probe with length 0")
        << Fault::ProbeZeroLength << false << aborted << QByteArray("Download failed") << 0;
    QTest::newRow("connection refused")
        << Fault::None << true << -1 << QByteArray("Download failed") << 0;
    QTest::newRow("ranges ignored")
        << Fault::RangesIgnored << false << -1 << QByteArray("Download failed: part ") << -1;
    QTest::newRow("wrong range") << Fault::WrongRange << false << -1
                                 << QByteArray("Download failed: part 1") << -1;
    QTest::newRow("part keeps breaking")
        << Fault::AlwaysReset << false << -1 << QByteArray("Download failed: part 1")
        << 1 + TMultipartHttpDownloader::MaxPartFailures;
    // The bound is the 1 << 20 bytes that failures() sets for every row.
    QTest::newRow("probe announces more than the bound")
        << Fault::ProbeHuge << false << int(THttpCli::httperrTooLarge)
        << QByteArray("Download failed: the document has 10737418240 bytes, more than 1048576")
        << 0;
    QTest::newRow("probe never answered")
        << Fault::ProbeStalls << false << int(THttpCli::httperrTimeout)
        << QByteArray("Download failed") << 0;
    // Never a pause near the no-data bound, far below the rate floor.
    QTest::newRow("probe trickles")
        << Fault::ProbeTrickles << false << int(THttpCli::httperrTimeout)
        << QByteArray("Download failed") << 0;
    QTest::newRow("part trickles")
        << Fault::PartTrickles << false << int(THttpCli::httperrTimeout)
        << QByteArray("Download failed: part 1 broke off (error 8) (5 attempts)")
        << 1 + TMultipartHttpDownloader::MaxPartFailures;
}

void TestDownloader::failures()
{
    QFETCH(Fault, fault);
    QFETCH(bool, refused);
    QFETCH(int, code);
    QFETCH(QByteArray, reason);
    QFETCH(int, rangeRequests);
    const QByteArray doc = Doc(1000);
    Site site(doc, fault);
    Transfer t;
    // Refused rows point at the free port found by FreePort, so the connection fails.
    const QByteArray url =
        refused ? "http://127.0.0.1:" + QByteArray::number(FreePort()) + "/doc" : site.Url();
    // 1 MiB is far above the 1000-byte document, so this bound stops only the huge probe.
    t.dl.SetMaxLength(1 << 20);
    if (fault == Fault::ProbeStalls)
        t.dl.SetNoDataTimeout(300);
    if (fault == Fault::ProbeTrickles || fault == Fault::PartTrickles)
        t.dl.SetRateFloor(kFloor);
    t.Start(url);
    // Kept as a raw pointer because on failure the stream must stay with the caller and not be
    // deleted.
    QFile* f = t.file;
    QVERIFY(t.Wait());
    if (code >= 0) {
        QCOMPARE(t.errorCode, code);
        QCOMPARE(t.reason, reason);
    } else {
        QVERIFY2(t.errorCode != 0 && t.errorCode != 200, QByteArray::number(t.errorCode));
        QVERIFY2(t.reason.startsWith(reason), t.reason);
    }
    // The stream stays with the caller, and nothing counts as delivered.
    QCOMPARE(t.streamAtReport, f);
    QCOMPARE(t.dl.FileStream(), f);
    QVERIFY(f->isOpen());
    // Parts that finished before the failure wrote bytes, yet the report counts none.
    QCOMPARE(t.received, 0);
    // The file may hold the parts that finished, but only as document bytes or holes.
    QVERIFY(NoForeignBytes(t.FileBytes(), doc));
    if (rangeRequests >= 0)
        QCOMPARE(site.RangeRequests().size(), rangeRequests);
    // A bounded number of requests, then silence.
    const int made = site.Requests().size();
    // One probe plus at most MaxPartFailures attempts for each of the two parts.
    QVERIFY(made <= 1 + 2 * TMultipartHttpDownloader::MaxPartFailures);
    QVERIFY(Idle(t.dl));
    QCOMPARE(site.Requests().size(), made);
    QCOMPARE(t.reports, 1);
}

void TestDownloader::writeFailureEndsTransfer()
{
    const QByteArray doc = Doc(100000);
    Site site(doc);
    Transfer t;
    // Every part reaches past 1000 bytes of a 100000-byte document, so the first write beyond that
    // position fails and ends the transfer.
    FullDevice device(1000);
    QVERIFY(device.open(QIODevice::ReadWrite));
    t.dl.SetURL(site.Url());
    t.dl.SetPartCount(2);
    t.dl.SetFileStream(&device);
    t.dl.Start();
    QVERIFY(t.Wait());
    QCOMPARE(t.errorCode, int(THttpCli::httperrStream));
    QVERIFY2(t.reason.startsWith("Download failed: cannot write the file: disk full"), t.reason);
    // The device lives on the stack, and after the failure it is still the caller's.
    QCOMPARE(t.dl.FileStream(), &device);
    QCOMPARE(t.received, 0);
    const int made = site.Requests().size();
    QVERIFY(Idle(t.dl));
    QCOMPARE(site.Requests().size(), made);
    QCOMPARE(t.reports, 1);
}

void TestDownloader::oldContentIsCut()
{
    // A stream handed in with longer old content ends as the document.
    const QByteArray doc = Doc(1000);
    Site site(doc);
    Transfer t;
    QFile* f = t.OpenFile();
    // Leaves 5000 bytes of old content, far more than the 1000-byte document, which the downloader
    // must cut.
    f->write(QByteArray(5000, 'x'));
    t.dl.SetURL(site.Url());
    t.dl.SetPartCount(3);
    t.dl.SetFileStream(f);
    t.dl.Start();
    QVERIFY(t.Wait());
    QCOMPARE(t.errorCode, 200);
    QCOMPARE(t.FileBytes(), doc);
}

void TestDownloader::settingsChangedWhileRunning()
{
    // The transfer keeps the part count and address Start found.
    const QByteArray doc = Doc(1000);
    Site site(doc);
    Transfer t;
    t.Start(site.Url(), 2);
    // Changes after Start are ignored: a count of 0 would be refused and port 1 is not served.
    t.dl.SetPartCount(0);
    t.dl.SetURL("http://127.0.0.1:1/elsewhere");
    QVERIFY(t.Wait());
    QCOMPARE(t.errorCode, 200);
    QCOMPARE(t.FileBytes(), doc);
    QCOMPARE(site.RangeRequests().size(), 2);
}

void TestDownloader::startWhileRunning_data()
{
    QTest::addColumn<bool>("duringParts");
    QTest::newRow("during the probe") << false;
    QTest::newRow("during the parts") << true;
}

void TestDownloader::startWhileRunning()
{
    QFETCH(bool, duringParts);
    const QByteArray doc = Doc(1000);
    Site stuck(doc, Fault::SilentParts);
    Site good(doc);
    Transfer t;
    if (duringParts) {
        t.Start(stuck.Url());
        // The probe and both range requests have arrived, and the range requests are never
        // answered.
        QTRY_COMPARE_WITH_TIMEOUT(stuck.Requests().size(), 3, 10000);
    } else {
        // A probe that is never answered.
        stuck.Server().Enqueue(QByteArray(), Reply::Silent);
        t.Start(stuck.Url());
        QTRY_COMPARE_WITH_TIMEOUT(stuck.Server().Requests().size(), 1, 10000);
    }
    // Start replaces t.file, so the first file is watched here and deleted at the end.
    QPointer<QFile> first = t.file;
    // Taken before the second Start, so any later write into the abandoned file shows up in the
    // comparison.
    const QByteArray firstBytes = t.FileBytes();

    t.Start(good.Url(), 2, "second.tmp");
    QVERIFY(t.Wait());
    QCOMPARE(t.errorCode, 200);
    QCOMPARE(t.FileBytes(), doc);
    QVERIFY(Idle(t.dl));
    // The abandoned transfer never reports; the single report is the second transfer's.
    QCOMPARE(t.reports, 1);
    // The abandoned stream is the caller's, untouched since.
    QVERIFY(first);
    QVERIFY(first->isOpen());
    QFile old(first->fileName());
    first->flush();
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), firstBytes);
    delete first.data();
}

void TestDownloader::startAgainFromReport()
{
    // The first transfer fails; its report starts a second one at once.
    const QByteArray doc = Doc(10);
    Site missing(doc, Fault::Probe404);
    Site good(doc);
    Transfer t;
    QList<int> codes;
    t.afterReport = [&] {
        codes << t.errorCode;
        if (codes.size() == 1) {
            // After a failure the stream stays with the caller, so the handler deletes it before
            // starting again.
            delete t.file.data();
            t.Start(good.Url());
        }
    };
    t.Start(missing.Url());
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 2, 10000);
    QCOMPARE(codes, (QList<int>{404, 200}));
    QCOMPARE(t.FileBytes(), doc);
    QVERIFY(Idle(t.dl));
    // After both transfers have settled, no third report has come.
    QCOMPARE(codes.size(), 2);
}

void TestDownloader::destroyFromReport()
{
    // The caller may drop the downloader in its handler, on success as on
    // failure, while the client that reported is still on the stack.
    for (Fault fault : {Fault::None, Fault::AlwaysReset}) {
        Site site(Doc(1000), fault);
        QTemporaryDir dir;
        auto* dl = new TMultipartHttpDownloader;
        QPointer<TMultipartHttpDownloader> watch(dl);
        auto* f = new QFile(dir.filePath("x"));
        QVERIFY(f->open(QIODevice::ReadWrite));
        QPointer<QFile> file(f);
        int reports = 0;
        dl->OnRequestDone = [&](TMultipartHttpDownloader* sender, int, const QByteArray&) {
            ++reports;
            // Deletes the downloader inside its own report handler, on the stack of the client
            // that reported.
            delete sender;
        };
        dl->SetURL(site.Url());
        dl->SetPartCount(2);
        dl->SetFileStream(f);
        dl->Start();
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 10000);
        // Events queued before the deletion must not bring a second report.
        DeliverQueued();
        QCOMPARE(reports, 1);
        // After success the downloader has already deleted the file and the pointer is null; after
        // failure the file is deleted here.
        delete file.data();
    }
}

void TestDownloader::nginx_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("parts");
    // Twelve rows: six lengths, each with two and with four parts.
    for (qint64 length : {qint64(0), qint64(1), qint64(2), qint64(10), qint64(1024 * 1024 + 1),
                          qint64(20 * 1024 * 1024)}) {
        for (int parts : {2, 4}) {
            const QByteArray name =
                QByteArray::number(length) + " bytes, " + QByteArray::number(parts) + " parts";
            QTest::newRow(name.constData()) << length << parts;
        }
    }
}

void TestDownloader::nginx()
{
    QFETCH(qint64, length);
    QFETCH(int, parts);
    // Static, so one nginx serves every row. A start failure is remembered, and the later rows
    // skip without trying again.
    static NginxServer* server = nullptr;
    static QByteArray failure;
    if (!server && failure.isEmpty()) {
        server = new NginxServer;
        if (!server->Start()) {
            failure = server->Error().toUtf8();
            delete server;
            server = nullptr;
        }
        // Stopped when the test program ends.
        qAddPostRoutine([] { delete server; });
    }
    if (!server)
        QSKIP(("nginx cannot run here: " + failure).constData());

    const QByteArray doc = Doc(length);
    const QString name = QString("f%1.bin").arg(length);
    QFile file(server->Root() + "/" + name);
    // Files are named by length only, so the row with four parts reuses the file the row with two
    // parts wrote.
    if (!file.exists()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(doc), length);
        file.close();
    }
    Transfer t;
    t.Start(server->BaseUrl() + "/" + name.toLatin1(), parts);
    QVERIFY(t.Wait(60000));
    // An empty document fails like a probe with length 0, and the stream stays with the caller.
    if (length == 0) {
        // The probe learns no usable length.
        QCOMPARE(t.errorCode, int(THttpCli::httperrAborted));
        QCOMPARE(t.reason, QByteArray("Download failed"));
        QCOMPARE(t.received, 0);
        QVERIFY(t.dl.FileStream() != nullptr);
        return;
    }
    QCOMPARE(t.errorCode, 200);
    QCOMPARE(t.reason, QByteArray("OK"));
    QCOMPARE(t.received, length);
    const QByteArray got = t.FileBytes();
    QCOMPARE(got.size(), doc.size());
    QVERIFY(got == doc);
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestDownloader)
#include "tst_downloader.moc"
