/*
 * Drives the asynchronous HTTP client through whole requests and checks what it sends, what it
 * reports and what state it leaves behind. Each test connects to either a local ScriptedServer
 * that answers from a queue of canned replies, or a ScriptedSocket handed to the client's
 * constructor that feeds bytes when it connects. A Recorder hooks the client's handlers, so every
 * test reads completions, body bytes, event order and header lines from one place. The usual order
 * is: set properties and streams, call GetASync or PostASync, then wait with QTRY on the
 * Recorder's completion count. Idle then flushes queued notifications to show that no second
 * completion or hidden restart is pending.
 */
#include "net/http_cli.h"
#include "platform/wsocket.h"
#include "tests/support/scripted_server.h"
#include "tests/support/scripted_socket.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

namespace {

// The client's default Accept value. defaults checks it, and the expected request bytes in
// requestBytes_data reuse it, so the two cannot drift apart.
const QByteArray kAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

// Records what a client reports.
struct Recorder
{
    // Hooks the client's handlers for the lifetime of one test. Tests that replace a handler
    // afterwards, such as OnDocData in handlerExceptions, lose the recording that handler did.
    explicit Recorder(THttpCli* c) : cli(c)
    {
        // The busy refusal message checked in busyRefusalLeavesRequestAlone quotes this object
        // name.
        cli->setObjectName("HttpCli1");
        cli->OnRequestDone = [this](THttpCli*, THttpRequest rq, quint16 err) {
            ++done;
            rqType = rq;
            errCode = err;
            // Status and reason are copied at completion time because the next request on the same
            // client overwrites them.
            status = cli->StatusCode();
            reason = cli->ReasonPhrase();
            events << "done";
            // Optional hook so a test can act inside OnRequestDone itself, for example to start
            // the next request or to throw.
            if (afterDone)
                afterDone();
        };
        // Appends rather than replaces, so the body of several requests accumulates:
        // startFromInsideRequestDone expects "onetwo", and tests clear body by hand between
        // requests.
        cli->OnDocData = [this](THttpCli*, const char* buf, int len) {
            body.append(buf, len);
            ++pieces;
        };
        cli->OnHeaderBegin = [this](THttpCli*) { events << "headerbegin"; };
        cli->OnHeaderEnd = [this](THttpCli*) {
            events << "headerend";
            if (onHeaderEnd)
                onHeaderEnd();
        };
        cli->OnDocBegin = [this](THttpCli*) { events << "docbegin"; };
        cli->OnDocEnd = [this](THttpCli*) { events << "docend"; };
        cli->OnLocationChange = [this](THttpCli*) {
            events << "location:" + cli->Location();
            if (onLocationChange)
                onLocationChange();
        };
        // Receives each request header line without its CRLF, in the order the lines are sent;
        // requestBytes rebuilds the header block from these lines.
        cli->OnCommand = [this](THttpCli*, QByteArray& line) { commands << line; };
    }

    THttpCli* cli;
    int done = 0;
    // Starting values that no test expects, so a field the client never reported fails its
    // comparison instead of passing by chance.
    THttpRequest rqType = httpABORT;
    quint16 errCode = 0xFFFF;
    int status = -1;
    QByteArray reason;
    QByteArray body;
    int pieces = 0;
    QList<QByteArray> events;
    QList<QByteArray> commands;
    std::function<void()> afterDone;
    std::function<void()> onHeaderEnd;
    std::function<void()> onLocationChange;
};

// Delivers every notification already queued, and those they queue in
// turn, without waiting: a second completion or a restart would show now.
void DeliverQueued()
{
    // Each round delivers what the earlier rounds posted, so a chain of notifications posting
    // further notifications up to eight levels deep is flushed.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents();
}

// The client is ready and nothing it had queued sets it going again: no
// further completion, redirect or request can come from it.
bool Idle(const THttpCli& cli)
{
    // Flushing first lets a completion or restart that is still queued run before the state is
    // read; a check without it could see httpReady just before a queued event started another
    // request.
    DeliverQueued();
    return cli.State() == httpReady;
}

// Builds an HTTP/1.0 200 reply whose Content-Length matches body, so Ok("fine") gives
// "Content-Length: 4". Any extra header lines go before Content-Length and must end in CRLF
// themselves.
QByteArray Ok(const QByteArray& body, const QByteArray& extra = QByteArray())
{
    return "HTTP/1.0 200 OK\r\n" + extra + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

// A port on 127.0.0.1 that nobody listens on.
quint16 FreePort()
{
    // Port 0 lets the system choose an unused port. The listener is closed before returning, so a
    // connection to the port is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the table rows for the
// slot of the same name, which reads them with QFETCH.
class TestHttpCli : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void requestBytes_data();
    void requestBytes();
    void rangeIsClearedAfterOneRequest();
    void httpsGives501WithNothingSent();
    void transportFailures_data();
    void transportFailures();
    void startRefusals();
    void busyRefusalLeavesRequestAlone();
    void startFromInsideRequestDone();
    void nextRequestStartsFresh_data();
    void nextRequestStartsFresh();
    void abortBusy_data();
    void abortBusy();
    void abortIdleReportsAtOnce();
    void abortInsideHeaderEnd();
    void connectionReuse_data();
    void connectionReuse();
    void redirectCounting_data();
    void redirectCounting();
    void redirectTurnsPostIntoGet();
    void redirectToOtherHostAndHttps();
    void redirectBodiesAreNotMixedIn_data();
    void redirectBodiesAreNotMixedIn();
    void redirectOnKeptConnectionIsNotFollowed();
    void rangeForRedirectedRequest();
    void replyOutcomes_data();
    void replyOutcomes();
    void resetMidBodyIsAnError();
    void stalledReplyTimesOut_data();
    void stalledReplyTimesOut();
    void trickledReplyTimesOut_data();
    void trickledReplyTimesOut();
    void slowButFlowingReplyFinishes();
    void handlerExceptions();
    void destroyInsideHandlers_data();
    void destroyInsideHandlers();
    void sendsLargeBodyInChunks();
};

// Pins the default of every tunable the other tests rely on, such as the redirect limit of 5 that
// redirectCounting works against.
void TestHttpCli::defaults()
{
    THttpCli cli;
    QCOMPARE(cli.RequestVer(), QByteArray("1.0"));
    QCOMPARE(cli.Agent(), QByteArray("Mozilla/4.0 (compatible; VexaHttp)"));
    QCOMPARE(cli.Accept(), kAccept);
    QCOMPARE(cli.ContentTypePost(), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(cli.LocalAddr(), QByteArray("0.0.0.0"));
    QCOMPARE(cli.FollowRelocation(), true);
    QCOMPARE(cli.LocationChangeMaxCount(), 5);
    QCOMPARE(cli.Timeout(), 30);
    QCOMPARE(cli.BandwidthLimit(), 10000);
    QCOMPARE(cli.BandwidthSampling(), 1000);
    QCOMPARE(cli.NoDataTimeout(), 15000);
    QCOMPARE(cli.TotalTimeout(), -1);
    QCOMPARE(cli.RateFloor().BytesPerSecond, 1024);
    QCOMPARE(cli.RateFloor().WindowMs, 15000);
    QCOMPARE(cli.State(), httpReady);
    QCOMPARE(cli.ContentLength(), qint64(-1));
    QCOMPARE(cli.StatusCode(), 0);
}

void TestHttpCli::requestBytes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<bool>("noCache");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("expected"); // HOST stands for 127.0.0.1:port

    const QByteArray envelope = "Accept: " + kAccept +
                                "\r\nContent-Type: application/x-www-form-urlencoded"
                                "\r\nUser-Agent: vexa-client-http\r\nHost: HOST\r\n";
    // "action=search&word=abc" is 22 bytes, hence "Content-Length: 22".
    QTest::newRow("search envelope") << QByteArray("POST") << QByteArray("/vexa_client.php")
                                     << QByteArray("action=search&word=abc") << false
                                     << QByteArray("vexa-client-http") << false << QByteArray("1.0")
                                     << "POST /vexa_client.php HTTP/1.0\r\n" + envelope +
                                            "Content-Length: 22\r\n\r\naction=search&word=abc";
    // The body is read from the stream's current position, so a stream already seeked to its end
    // posts nothing and the length is 0.
    QTest::newRow("body stream at its end")
        << QByteArray("POST") << QByteArray("/p") << QByteArray("xyz") << true
        << QByteArray("vexa-client-http") << false << QByteArray("1.0")
        << "POST /p HTTP/1.0\r\n" + envelope + "Content-Length: 0\r\n\r\n";
    QTest::newRow("no agent, no-cache, 1.1")
        << QByteArray("GET") << QByteArray("/a/b?q=1&r=2") << QByteArray() << false << QByteArray()
        << true << QByteArray("1.1")
        << "GET /a/b?q=1&r=2 HTTP/1.1\r\nAccept: " + kAccept +
               "\r\nHost: HOST\r\nPragma: no-cache\r\n\r\n";
    // Space and CR in the path are percent-encoded as %20 and %0D, so they cannot split the
    // request line.
    QTest::newRow("control bytes in path are encoded")
        << QByteArray("GET") << QByteArray("/a b\rc") << QByteArray() << false << QByteArray("A")
        << false << QByteArray("1.0")
        << "GET /a%20b%0Dc HTTP/1.0\r\nAccept: " + kAccept +
               "\r\nUser-Agent: A\r\nHost: HOST\r\n\r\n";
}

void TestHttpCli::requestBytes()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, atEnd);
    QFETCH(QByteArray, agent);
    QFETCH(bool, noCache);
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, expected);

    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Enqueue(Ok("fine"));
    THttpCli cli;
    Recorder rec(&cli);
    cli.SetAgent(agent);
    cli.SetNoCache(noCache);
    cli.SetRequestVer(version);
    cli.SetURL(server.BaseUrl() + path);
    QBuffer send;
    QBuffer rcvd;
    // Only POST needs streams; atEnd moves the send stream to its end to check that the length is
    // counted from the current position.
    if (method == "POST") {
        send.setData(body);
        send.open(QIODevice::ReadOnly);
        if (atEnd)
            send.seek(send.size());
        rcvd.open(QIODevice::ReadWrite);
        cli.SetSendStream(&send);
        cli.SetRcvdStream(&rcvd);
        cli.PostASync();
    } else {
        cli.GetASync();
    }
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    // The port is only known once the server listens, so the placeholder is filled in here.
    expected.replace("HOST", "127.0.0.1:" + QByteArray::number(server.Port()));
    QCOMPARE(server.Requests().value(0), expected);
    QCOMPARE(rec.errCode, quint16(0));
    QCOMPARE(rec.status, 200);
    QCOMPARE(rec.body, QByteArray("fine"));
    if (method == "POST")
        QCOMPARE(rcvd.data(), QByteArray("fine"));
    // Every header line went through OnCommand, in order.
    QCOMPARE(rec.commands.join("\r\n") + "\r\n\r\n",
             expected.left(expected.indexOf("\r\n\r\n") + 4));
}

// A range is used for one request only: it stays readable until the request is built and is
// cleared afterwards.
void TestHttpCli::rangeIsClearedAfterOneRequest()
{
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Enqueue(Ok("1"));
    server.Enqueue(Ok("2"));
    THttpCli cli;
    Recorder rec(&cli);
    // Binds the client's side of the connection to the loopback address, so a specific local
    // address works when it is one of the machine's own.
    cli.SetLocalAddr("127.0.0.1");
    cli.SetURL(server.BaseUrl() + "/f");
    // Only a begin is given, so the header is the open-ended "bytes=100-".
    cli.SetContentRangeBegin("100");
    cli.GetASync();
    QCOMPARE(cli.ContentRangeBegin(), QByteArray("100")); // not built yet
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QVERIFY(server.Requests().value(0).endsWith("\r\nRange: bytes=100-\r\n\r\n"));
    QCOMPARE(cli.ContentRangeBegin(), QByteArray());
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 2, 5000);
    // The second GetASync sets no range, and the cleared value from the first request does not
    // come back.
    QVERIFY(!server.Requests().value(1).contains("Range"));
}

// An https URL is answered locally with a 501 status and a reason naming the protocol. No
// connection is opened, no transport error is set, and exactly one completion is raised.
void TestHttpCli::httpsGives501WithNothingSent()
{
    ScriptedServer server;
    QVERIFY(server.Listen());
    THttpCli cli;
    Recorder rec(&cli);
    cli.SetURL("https://127.0.0.1:" + QByteArray::number(server.Port()) + "/x");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QCOMPARE(rec.status, 501);
    QCOMPARE(rec.reason, QByteArray("Protocol \"https\" not implemented"));
    QCOMPARE(rec.errCode, quint16(0));
    QVERIFY(Idle(cli));
    QCOMPARE(server.ConnectionCount(), 0);
    QCOMPARE(rec.done, 1);
}

// Every row fails before any HTTP exchange. The client reports status 404, a reason text and the
// socket error code in the completion.
void TestHttpCli::transportFailures_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("localAddr");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<int>("errCode");

    const QByteArray any = "0.0.0.0";
    const QByteArray cantAssign = "can't connect: Cannot assign requested address (Error #10049)";
    const QByteArray refusedUrl = "http://127.0.0.1:" + QByteArray::number(FreePort()) + "/x";
    // Names under the reserved .invalid domain never resolve.
    QTest::newRow("unresolvable host")
        << QByteArray("http://no-such-host.invalid/x") << any
        << QByteArray("can't resolve hostname to IP address") << WSocketError::HostNotFound;
    QTest::newRow("empty host") << QByteArray("http:///x") << any
                                << QByteArray("can't resolve hostname to IP address")
                                << WSocketError::HostNotFound;
    QTest::newRow("refused port") << refusedUrl << any
                                  << QByteArray("Connection refused (Error #10061)")
                                  << WSocketError::ConnectionRefused;
    // 70000 is above the largest TCP port, 65535, and is reported with the same reason and code as
    // a bad local address.
    QTest::newRow("port out of range") << QByteArray("http://127.0.0.1:70000/x") << any
                                       << cantAssign << WSocketError::AddressNotAvailable;
    // A local address that is not assigned to this machine cannot be bound, so the connect fails
    // before reaching the refused port.
    QTest::newRow("local address not ours")
        << refusedUrl << QByteArray("192.0.2.1") << cantAssign << WSocketError::AddressNotAvailable;
    // A local address that does not parse as an address is reported the same way as one that is
    // not ours.
    QTest::newRow("local address not an address")
        << refusedUrl << QByteArray("nowhere") << cantAssign << WSocketError::AddressNotAvailable;
}

void TestHttpCli::transportFailures()
{
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, localAddr);
    QFETCH(QByteArray, reason);
    QFETCH(int, errCode);
    THttpCli cli;
    Recorder rec(&cli);
    cli.SetLocalAddr(localAddr);
    cli.SetURL(url);
    cli.GetASync();
    // Even failures found at once are never reported from inside GetASync; the completion always
    // arrives from the event loop.
    QCOMPARE(rec.done, 0);
    // The longer wait allows for a name lookup that takes time to fail.
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 10000);
    QCOMPARE(rec.status, 404);
    QCOMPARE(rec.reason, reason);
    QCOMPARE(int(rec.errCode), errCode);
    QVERIFY(Idle(cli));
    QCOMPARE(rec.done, 1);
}

// Refusals that throw from the starting call or from a setter leave the client as it was: still
// ready, and with its previous version.
void TestHttpCli::startRefusals()
{
    THttpCli cli;
    cli.setObjectName("HttpCli1");
    cli.SetURL("http://127.0.0.1:1/x");
    try {
        // A POST needs a send stream; without one PostASync throws code 2 and does not start.
        cli.PostASync();
        QFAIL("POST without a body stream was accepted");
    } catch (const EHttpException& e) {
        QCOMPARE(e.Code(), 2);
        QCOMPARE(QByteArray(e.what()), QByteArray("HTTP component has nothing to post or put"));
    }
    QCOMPARE(cli.State(), httpReady);
    try {
        // Only 1.0 and 1.1 are accepted. The rejected value is not stored, and 1.0 remains set.
        cli.SetRequestVer("2.0");
        QFAIL("version 2.0 was accepted");
    } catch (const EHttpException& e) {
        QCOMPARE(e.Code(), 5);
        QCOMPARE(QByteArray(e.what()), QByteArray("Insupported HTTP version"));
    }
    QCOMPARE(cli.RequestVer(), QByteArray("1.0"));
    cli.SetRequestVer("1.1");
    QCOMPARE(cli.RequestVer(), QByteArray("1.1"));
}

// A second start while busy throws code 1 and leaves the running GET untouched. Exactly one
// request goes out, on one connection, and it is still a GET even though a send stream was set in
// the meantime.
void TestHttpCli::busyRefusalLeavesRequestAlone()
{
    // Refused while looking the host up and while waiting for the reply.
    auto* socket = new ScriptedSocket;
    // The scripted socket replaces the real one, so the host name is never looked up for real and
    // the reply comes only from Feed.
    THttpCli cli(socket, nullptr);
    Recorder rec(&cli);
    cli.SetURL("http://service.invalid/x");
    cli.GetASync();
    QBuffer send;
    send.setData("a=b");
    send.open(QIODevice::ReadOnly);
    // Setting a send stream while a GET runs does not turn that GET into a POST; the assertions on
    // Sent() below show this.
    cli.SetSendStream(&send);
    for (int round = 0; round < 2; ++round) {
        // Round 0 tries right after GetASync, during the lookup; round 1 waits until the request
        // has been sent and the client is waiting for the header.
        if (round == 1)
            QTRY_COMPARE_WITH_TIMEOUT(cli.State(), httpWaitingHeader, 5000);
        try {
            if (round == 0)
                cli.PostASync();
            else
                cli.GetASync();
            QFAIL("a busy client started a second request");
        } catch (const EHttpException& e) {
            QCOMPARE(e.Code(), 1);
            QCOMPARE(QByteArray(e.what()), QByteArray("HTTP component HttpCli1 is busy"));
        }
    }
    socket->Feed(Ok("whole body"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QCOMPARE(rec.rqType, httpGET);
    QCOMPARE(rec.errCode, quint16(0));
    QCOMPARE(rec.status, 200);
    QCOMPARE(rec.body, QByteArray("whole body"));
    QCOMPARE(socket->Connections(), 1);
    // Counting the version suffix of request lines shows that only one request line was ever
    // written.
    QCOMPARE(socket->Sent().count("HTTP/1.0\r\n"), 1);
    QVERIFY(socket->Sent().startsWith("GET /x HTTP/1.0\r\n"));
}

// A new request may be started from inside OnRequestDone: the client is already httpReady there.
// The done == 1 guard stops the second completion from starting a third request.
void TestHttpCli::startFromInsideRequestDone()
{
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Enqueue(Ok("one"));
    server.Enqueue(Ok("two"));
    THttpCli cli;
    Recorder rec(&cli);
    cli.SetURL(server.BaseUrl() + "/1");
    rec.afterDone = [&] {
        if (rec.done == 1) {
            QCOMPARE(cli.State(), httpReady);
            cli.SetURL(server.BaseUrl() + "/2");
            cli.GetASync();
        }
    };
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 2, 5000);
    QCOMPARE(rec.body, QByteArray("onetwo"));
    QVERIFY(server.Requests().value(1).startsWith("GET /2 HTTP/1.0\r\n"));
}

// Ways a first request can end, each followed by a second request that must start from a clean
// slate.
enum class FirstEnd
{
    AbortedInHeader,
    BodyTooLarge,
    BadStatusLine,
    RedirectLimit
};
// Declares the enum to Qt's meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(FirstEnd)

void TestHttpCli::nextRequestStartsFresh_data()
{
    QTest::addColumn<FirstEnd>("first");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("errCode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("ranges");
    // The header has been parsed before OnHeaderEnd aborts, so AcceptRanges already holds "bytes"
    // afterwards, while the status is replaced by 404 with the abort reason.
    QTest::newRow("aborted in its header")
        << FirstEnd::AbortedInHeader
        << QByteArray("HTTP/1.0 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 5\r\n\r\nabcde")
        << int(THttpCli::httperrAborted) << 404 << QByteArray("Connection aborted on request")
        << QByteArray("bytes");
    // With the limit set to 3, a Content-Length of 10 is refused before any body byte. The status
    // 200 stays, and the reason gives both numbers.
    QTest::newRow("body beyond its bound")
        << FirstEnd::BodyTooLarge
        << QByteArray("HTTP/1.0 200 Fine\r\nContent-Length: 10\r\n\r\n0123456789")
        << int(THttpCli::httperrTooLarge) << 200
        << QByteArray("Reply body of 10 bytes, more than 3") << QByteArray();
    // "2x" is not a status code: the request ends with status 0, an empty reason and no error
    // code.
    QTest::newRow("unreadable status line")
        << FirstEnd::BadStatusLine << QByteArray("HTTP/1.0 2x OK\r\n\r\n") << 0 << 0 << QByteArray()
        << QByteArray();
    // With the limit at 0 the first 302 is not followed. Its status and reason are reported, and
    // its Accept-Ranges value "none" is kept.
    QTest::newRow("redirect beyond the limit")
        << FirstEnd::RedirectLimit
        << QByteArray("HTTP/1.0 302 Moved\r\nLocation: /b\r\nAccept-Ranges: none\r\n"
                      "Content-Length: 0\r\n\r\n")
        << 0 << 302 << QByteArray("Moved") << QByteArray("none");
}

// Whatever ended a request, the next one starts from nothing but what
// outlives a request: ReasonPhrase until a status line comes, AcceptRanges
// until the request is sent.
void TestHttpCli::nextRequestStartsFresh()
{
    QFETCH(FirstEnd, first);
    QFETCH(QByteArray, reply);
    QFETCH(int, errCode);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, ranges);
    // The first connection gets the row's reply and every later one gets a small Ok reply; each
    // connection is closed by the peer after its bytes, so the two requests use two connections.
    auto* socket = new ScriptedSocket;
    socket->OnConnected = [&](ScriptedSocket* s) {
        s->Feed(s->Connections() == 1 ? reply : Ok("ok", "Accept-Ranges: bytes\r\n"));
        s->PeerClose();
    };
    THttpCli cli(socket, nullptr);
    Recorder rec(&cli);
    if (first == FirstEnd::AbortedInHeader)
        rec.onHeaderEnd = [&] { cli.Abort(); };
    if (first == FirstEnd::BodyTooLarge)
        cli.SetMaxBodySize(3);
    if (first == FirstEnd::RedirectLimit)
        cli.SetLocationChangeMaxCount(0);
    QBuffer rcvd;
    rcvd.open(QIODevice::ReadWrite);
    cli.SetRcvdStream(&rcvd);
    cli.SetURL("http://service.invalid/first/a.zip");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QVERIFY(Idle(cli));
    QCOMPARE(int(rec.errCode), errCode);
    QCOMPARE(rec.status, status);
    QCOMPARE(rec.reason, reason);
    QCOMPARE(cli.AcceptRanges(), ranges);

    // Undoes the row's settings so that only state left inside the client, not configuration,
    // could affect the second request.
    rec.onHeaderEnd = nullptr;
    cli.SetMaxBodySize(-1);
    cli.SetLocationChangeMaxCount(5);
    QByteArray reasonBeforeStatus = "unseen";
    QByteArray rangesAtSend = "unseen";
    // At connect time the status and the received header are already cleared, while ReasonPhrase
    // and AcceptRanges still hold the first request's values.
    cli.OnSessionConnected = [&](THttpCli*) {
        reasonBeforeStatus = cli.ReasonPhrase();
        QCOMPARE(cli.StatusCode(), 0);
        QCOMPARE(cli.RcvdHeader(), QList<QByteArray>());
        QCOMPARE(cli.AcceptRanges(), ranges);
    };
    // By the time the request header is built, AcceptRanges has been cleared.
    cli.OnRequestHeaderBegin = [&](THttpCli*) { rangesAtSend = cli.AcceptRanges(); };
    rec.body.clear();
    cli.SetURL("http://service.invalid/second/b.txt");
    cli.GetASync();
    // Redirect count, Location and DocName are reset synchronously by GetASync; DocName is the
    // last path segment, "b.txt".
    QCOMPARE(cli.LocationChangeCurCount(), 0);
    QCOMPARE(cli.Location(), QByteArray("http://service.invalid/second/b.txt"));
    QCOMPARE(cli.DocName(), QByteArray("b.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 2, 5000);
    QVERIFY(Idle(cli));
    QCOMPARE(reasonBeforeStatus, reason);
    QCOMPARE(rangesAtSend, QByteArray());
    QCOMPARE(int(rec.errCode), 0);
    QCOMPARE(rec.status, 200);
    QCOMPARE(rec.reason, QByteArray("OK"));
    QCOMPARE(rec.body, QByteArray("ok"));
    QCOMPARE(cli.RcvdCount(), qint64(2));
    QCOMPARE(cli.ContentLength(), qint64(2));
    QCOMPARE(cli.AcceptRanges(), QByteArray("bytes"));
    QCOMPARE(cli.RcvdHeader(),
             QList<QByteArray>({"HTTP/1.0 200 OK", "Accept-Ranges: bytes", "Content-Length: 2"}));
    QCOMPARE(socket->Connections(), 2);
}

// The row number chooses the moment Abort is called.
void TestHttpCli::abortBusy_data()
{
    QTest::addColumn<int>("when"); // 0: during the lookup, 1: waiting for the reply, 2: in body
    QTest::newRow("during lookup") << 0;
    QTest::newRow("waiting for the header") << 1;
    QTest::newRow("inside the body") << 2;
}

void TestHttpCli::abortBusy()
{
    QFETCH(int, when);
    ScriptedServer server;
    QVERIFY(server.Listen());
    // The reply promises 100 body bytes but carries only 3, and the server then stays silent, so
    // the request can only end by Abort.
    ScriptedServer::Reply reply =
        ScriptedServer::Reply::Raw("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    reply.after = ScriptedServer::Reply::Silent;
    if (when == 1)
        reply.delayMs = 3000;
    server.Enqueue(reply);
    THttpCli cli;
    Recorder rec(&cli);
    int closed = 0;
    cli.OnSessionClosed = [&](THttpCli*) { ++closed; };
    // For the lookup case the client is pointed at a name that must be resolved; the server is not
    // used.
    cli.SetURL(when == 0 ? QByteArray("http://localhost:1/x") : server.BaseUrl() + "/x");
    cli.GetASync();
    if (when == 1)
        QTRY_COMPARE_WITH_TIMEOUT(cli.State(), httpWaitingHeader, 5000);
    if (when == 2)
        QTRY_COMPARE_WITH_TIMEOUT(rec.body, QByteArray("abc"), 5000);
    // Abort returns the client to httpReady at once, but OnRequestDone only arrives later through
    // the event loop, with errCode 3, status 404 and the abort reason.
    cli.Abort();
    QCOMPARE(cli.State(), httpReady);
    QCOMPARE(rec.done, 0); // reported from the event loop
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QCOMPARE(rec.errCode, quint16(3));
    QCOMPARE(rec.status, 404);
    QCOMPARE(rec.reason, QByteArray("Connection aborted on request"));
    QVERIFY(Idle(cli));
    QCOMPARE(rec.done, 1);
    // An aborted body never raises OnDocEnd.
    QVERIFY(!rec.events.contains("docend"));
    if (when == 0) {
        // The cancelled lookup still runs to its end in Qt, which does not
        // free its answer when the socket is gone by then: let it end
        // first. A lookup of the same name ends after it.
        bool lookedUp = false;
        // Answered only once the client's cancelled lookup of the same name has finished, so the
        // flush below also covers anything that lookup queued.
        QHostInfo::lookupHost("localhost", this, [&](const QHostInfo&) { lookedUp = true; });
        QTRY_VERIFY_WITH_TIMEOUT(lookedUp, 5000);
        DeliverQueued();
        QCOMPARE(rec.done, 1);
    }
}

// Abort on an idle client raises OnRequestDone synchronously, with errCode 0 and status 200 "OK",
// unlike a busy abort, and queues nothing more.
void TestHttpCli::abortIdleReportsAtOnce()
{
    THttpCli cli;
    Recorder rec(&cli);
    cli.Abort();
    QCOMPARE(rec.done, 1);
    QCOMPARE(rec.errCode, quint16(0));
    QCOMPARE(rec.status, 200);
    QCOMPARE(rec.reason, QByteArray("OK"));
    QVERIFY(Idle(cli));
    QCOMPARE(rec.done, 1);
}

// Aborting from inside OnHeaderEnd does not raise OnRequestDone within the handler, since
// doneInHandler stays 0. The completion comes later with errCode 3, and no body byte is delivered
// even though the server sent ten.
void TestHttpCli::abortInsideHeaderEnd()
{
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Enqueue(Ok("0123456789"));
    THttpCli cli;
    Recorder rec(&cli);
    bool inHandler = false;
    int doneInHandler = -1;
    rec.onHeaderEnd = [&] {
        inHandler = true;
        QCOMPARE(cli.StatusCode(), 200);
        QCOMPARE(cli.ContentLength(), qint64(10));
        cli.Abort();
        doneInHandler = rec.done;
        inHandler = false;
    };
    cli.SetURL(server.BaseUrl() + "/x");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QCOMPARE(doneInHandler, 0);
    QCOMPARE(rec.errCode, quint16(3));
    QCOMPARE(rec.body, QByteArray());
    QVERIFY(Idle(cli));
    QCOMPARE(rec.done, 1);
    QCOMPARE(rec.events.count("headerend"), 1);
}

// Rows combine the request version, an optional Connection header and the reply version, with
// whether the second request should reuse the first connection. Reuse needs 1.1 on both sides or
// 1.0 with Keep-Alive, and a Connection: Close always ends it.
void TestHttpCli::connectionReuse_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("connectionHeader");
    QTest::addColumn<QByteArray>("replyVersion");
    QTest::addColumn<bool>("reused");

    QTest::newRow("1.0 plain: closed")
        << QByteArray("1.0") << QByteArray() << QByteArray("1.0") << false;
    QTest::newRow("1.0 keep-alive: kept")
        << QByteArray("1.0") << QByteArray("Keep-Alive") << QByteArray("1.0") << true;
    QTest::newRow("1.1 to 1.1: kept")
        << QByteArray("1.1") << QByteArray() << QByteArray("1.1") << true;
    QTest::newRow("1.1 to 1.0: closed")
        << QByteArray("1.1") << QByteArray() << QByteArray("1.0") << false;
    QTest::newRow("1.1 Connection: Close")
        << QByteArray("1.1") << QByteArray("Close") << QByteArray("1.1") << false;
}

void TestHttpCli::connectionReuse()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, connectionHeader);
    QFETCH(QByteArray, replyVersion);
    QFETCH(bool, reused);
    ScriptedServer server;
    QVERIFY(server.Listen());
    const QByteArray extra =
        connectionHeader.isEmpty() ? QByteArray() : "Connection: " + connectionHeader + "\r\n";
    const QByteArray reply =
        "HTTP/" + replyVersion + " 200 OK\r\n" + extra + "Content-Length: 3\r\n\r\nabc";
    // The server keeps its side open: only the client decides.
    server.Enqueue(reply, ScriptedServer::Reply::KeepOpen);
    server.Enqueue(reply, ScriptedServer::Reply::KeepOpen);
    THttpCli cli;
    Recorder rec(&cli);
    cli.SetRequestVer(version);
    cli.SetURL(server.BaseUrl() + "/x");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QCOMPARE(rec.status, 200);
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 2, 5000);
    QCOMPARE(rec.errCode, quint16(0));
    QCOMPARE(rec.body, QByteArray("abcabc"));
    // The second request repeats the same URL; one accepted connection means the client kept the
    // socket, two mean it closed and reconnected.
    QCOMPARE(server.ConnectionCount(), reused ? 1 : 2);
}

// The followed column counts redirects made before the limit of 5 stops them. Without a body:
// after two redirects the count is 4, and a third would make it 6, so the requests are /r0, /r1
// and /r2. With a body each redirect counts once, so five are followed and the last request is
// /r5.
void TestHttpCli::redirectCounting_data()
{
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<int>("followed"); // redirects followed before the limit stops
    // Without a body each redirect counts twice: two of them fit in five.
    QTest::newRow("302 without body") << false << 2;
    QTest::newRow("302 with body") << true << 5;
}

void TestHttpCli::redirectCounting()
{
    QFETCH(bool, withBody);
    QFETCH(int, followed);
    ScriptedServer server;
    QVERIFY(server.Listen());
    // Ten chained redirects, more than any row can follow, so the limit rather than the queue ends
    // each run.
    for (int i = 0; i < 10; ++i) {
        const QByteArray location = "Location: /r" + QByteArray::number(i + 1) + "\r\n";
        server.Enqueue(
            "HTTP/1.0 302 Found\r\n" + location +
            (withBody ? QByteArray("Content-Length: 4\r\n\r\nmove") : QByteArray("\r\n")));
    }
    THttpCli cli;
    Recorder rec(&cli);
    int exceeded = 0;
    // The handler is raised once, with allow false; leaving it false stops following, and the
    // final 302 is reported as a normal completion with errCode 0.
    cli.OnLocationChangeExceeded = [&](THttpCli*, int, bool& allow) {
        ++exceeded;
        QCOMPARE(allow, false);
    };
    cli.SetURL(server.BaseUrl() + "/r0");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QVERIFY(Idle(cli));
    QCOMPARE(rec.done, 1);
    QCOMPARE(rec.status, 302);
    QCOMPARE(rec.errCode, quint16(0));
    QCOMPARE(exceeded, 1);
    // Requests equal the redirects followed plus the first one.
    QCOMPARE(server.Requests().size(), followed + 1);
    QVERIFY(server.Requests().last().startsWith("GET /r" + QByteArray::number(followed) + " "));
}

// A 302 after a POST is followed as a GET without a body or body headers. The fragment is removed
// from Location, the send stream is moved back to its start, and one redirect with a zero-length
// body leaves the count at 2.
void TestHttpCli::redirectTurnsPostIntoGet()
{
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Enqueue("HTTP/1.0 302 Found\r\nContent-Length: 0\r\nLocation: /final#frag\r\n\r\n");
    server.Enqueue(Ok("done"));
    THttpCli cli;
    Recorder rec(&cli);
    QBuffer send;
    send.setData("action=search&word=abc");
    send.open(QIODevice::ReadOnly);
    QBuffer rcvd;
    rcvd.open(QIODevice::ReadWrite);
    cli.SetSendStream(&send);
    cli.SetRcvdStream(&rcvd);
    cli.SetURL(server.BaseUrl() + "/vexa_client.php");
    cli.PostASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QVERIFY(Idle(cli));
    QCOMPARE(rec.done, 1);
    QCOMPARE(rec.status, 200);
    QCOMPARE(rec.rqType, httpGET);
    QCOMPARE(cli.RequestType(), httpGET);
    QCOMPARE(rcvd.data(), QByteArray("done"));
    QCOMPARE(cli.LocationChangeCurCount(), 2);
    QCOMPARE(cli.Location(), server.BaseUrl() + "/final");
    QCOMPARE(cli.DocName(), QByteArray("final"));
    // pos 0 shows the client rewound the stream after sending it.
    QCOMPARE(send.pos(), qint64(0)); // moved back over what was sent
    const QByteArray second = server.Requests().value(1);
    QVERIFY2(second.startsWith("GET /final HTTP/1.0\r\n"), second.constData());
    QVERIFY(!second.contains("Content-Length"));
    QVERIFY(!second.contains("Content-Type"));
    QVERIFY(second.endsWith("\r\n\r\n"));
    QCOMPARE(rec.events.count("location:" + server.BaseUrl() + "/final"), 1);
}

// An absolute Location moves to another host and port: the query is kept, and Host names the new
// host and port. A later redirect to https ends exactly as a direct https request does, with 501
// and Location left at the https URL.
void TestHttpCli::redirectToOtherHostAndHttps()
{
    ScriptedServer first;
    ScriptedServer second;
    QVERIFY(first.Listen());
    QVERIFY(second.Listen());
    const QByteArray other = "http://localhost:" + QByteArray::number(second.Port());
    first.Enqueue("HTTP/1.0 301 Moved\r\nLocation: " + other + "/elsewhere?a=1\r\n\r\n");
    second.Enqueue("HTTP/1.0 302 Found\r\nLocation: https://127.0.0.1/x\r\n\r\n");
    THttpCli cli;
    Recorder rec(&cli);
    cli.SetURL(first.BaseUrl() + "/start");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QVERIFY(second.Requests().value(0).startsWith("GET /elsewhere?a=1 HTTP/1.0\r\n"));
    QVERIFY(second.Requests().value(0).contains(
        "\r\nHost: localhost:" + QByteArray::number(second.Port()) + "\r\n"));
    QCOMPARE(rec.status, 501);
    QCOMPARE(rec.reason, QByteArray("Protocol \"https\" not implemented"));
    QCOMPARE(cli.Location(), QByteArray("https://127.0.0.1/x"));
}

// The same check runs with an in-memory buffer and with a file as the receive stream.
void TestHttpCli::redirectBodiesAreNotMixedIn_data()
{
    QTest::addColumn<bool>("toFile");
    QTest::newRow("memory buffer") << false;
    QTest::newRow("file") << true;
}

void TestHttpCli::redirectBodiesAreNotMixedIn()
{
    QFETCH(bool, toFile);
    ScriptedServer server;
    QVERIFY(server.Listen());
    // The 302 has a 20-byte HTML body that must not reach the receive stream. The relative
    // Location "next" resolves against "/dir/first?q=1" as "/dir/next", and the query is dropped.
    server.Enqueue("HTTP/1.0 302 Found\r\nLocation: next\r\nContent-Type: text/html\r\n"
                   "Content-Length: 20\r\n\r\n<a>moved here</a>...");
    QByteArray big(1000, 'z');
    // The final 1000-byte reply is split into pieces, so its body crosses more than one read.
    server.Enqueue(ScriptedServer::Reply::Split(Ok(big), {40, 500}, 5));
    THttpCli cli;
    Recorder rec(&cli);
    QBuffer buffer;
    QTemporaryFile file;
    QIODevice* rcvd = toFile ? static_cast<QIODevice*>(&file) : &buffer;
    QVERIFY(toFile ? file.open() : buffer.open(QIODevice::ReadWrite));
    // Bytes already in the stream stay in front of the body: the client writes from the stream's
    // current position and never truncates it.
    rcvd->write("kept:");
    cli.SetRcvdStream(rcvd);
    cli.SetURL(server.BaseUrl() + "/dir/first?q=1");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QCOMPARE(rec.status, 200);
    rcvd->seek(0);
    QCOMPARE(rcvd->readAll(), "kept:" + big);
    // RcvdCount counts only the final body, not the 20 redirect bytes.
    QCOMPARE(cli.RcvdCount(), qint64(1000));
    QCOMPARE(cli.LocationChangeCurCount(), 1);
    QVERIFY(server.Requests().value(1).startsWith("GET /dir/next HTTP/1.0\r\n"));
}

// A 301 arriving on a connection that is kept open is reported as the final reply: no second
// request is made and no later restart is queued.
void TestHttpCli::redirectOnKeptConnectionIsNotFollowed()
{
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Enqueue("HTTP/1.0 301 Moved\r\nConnection: keep-alive\r\nLocation: /x\r\n\r\n",
                   ScriptedServer::Reply::KeepOpen);
    THttpCli cli;
    Recorder rec(&cli);
    cli.SetURL(server.BaseUrl() + "/a");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QCOMPARE(rec.status, 301);
    QVERIFY(Idle(cli));
    QCOMPARE(server.Requests().size(), 1);
    QCOMPARE(rec.done, 1);
}

// A range set from inside OnLocationChange applies to the redirected request, replacing the one
// used for the first request.
void TestHttpCli::rangeForRedirectedRequest()
{
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Enqueue("HTTP/1.0 302 Found\r\nLocation: /b\r\n\r\n");
    server.Enqueue("HTTP/1.0 206 Partial\r\nContent-Range: bytes 5-9/10\r\nContent-Length: 5\r\n"
                   "\r\n56789");
    THttpCli cli;
    Recorder rec(&cli);
    rec.onLocationChange = [&] {
        cli.SetContentRangeBegin("5");
        cli.SetContentRangeEnd("9");
    };
    cli.SetContentRangeBegin("0");
    cli.SetContentRangeEnd("9");
    cli.SetURL(server.BaseUrl() + "/a");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QVERIFY(server.Requests().value(0).contains("\r\nRange: bytes=0-9\r\n"));
    QVERIFY(server.Requests().value(1).contains("\r\nRange: bytes=5-9\r\n"));
    QCOMPARE(rec.status, 206);
    QCOMPARE(rec.body, QByteArray("56789"));
}

void TestHttpCli::replyOutcomes_data()
{
    // What the client makes of each way a reply can stand, over a scripted
    // connection: events, properties, stream and completion code. The
    // framing itself is tabled in tst_http_reply_parser.
    QTest::addColumn<QByteArray>("reply");
    // Any value other than -1 is passed to PeerClose, so 0 is a plain close and a socket error
    // code is an abrupt one.
    QTest::addColumn<int>("close"); // -1: the peer keeps the connection; else closes with it
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<qint64>("maxBody");
    QTest::addColumn<int>("errCode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("events");
    // A space-separated summary built by replyOutcomes from length, count, doc name, and range,
    // ranges and header when they are present.
    QTest::addColumn<QByteArray>("properties");

    const int keep = -1;
    const int incomplete = THttpCli::httperrIncomplete;
    const int bad = THttpCli::httperrBadReply;
    const int tooLarge = THttpCli::httperrTooLarge;
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The event sequence of a complete reply; rows append "closed" when the session ends and
    // "done" for the completion.
    const QByteArray whole = "headerbegin headerend docbegin docend";
    auto row = [](const char* name, const QByteArray& reply, int close, const QByteArray& version,
                  qint64 maxBody, int errCode, int status, const QByteArray& reason,
                  const QByteArray& body, const QByteArray& events, const QByteArray& properties) {
        QTest::newRow(name) << reply << close << version << maxBody << errCode << status << reason
                            << body << events << properties;
    };
    row("length, kept connection", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", keep, "1.1",
        -1, 0, 200, "OK", "hi", whole + " done", "length=2 count=2 doc=page");
    // The peer keeps its side open, yet with a 1.0 request the client closes the session itself.
    row("length, 1.0: the client closes", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi", keep,
        "1.0", -1, 0, 200, "OK", "hi", whole + " closed done", "length=2 count=2 doc=page");
    row("Connection: close on 1.1",
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nhi", keep, "1.1", -1, 0,
        200, "OK", "hi", whole + " closed done", "length=2 count=2 doc=page");
    // Without a length the body runs until the close: length stays -1, and count is 9, the size of
    // "all of it".
    row("ends at close", "HTTP/1.0 200 OK\r\n\r\nall of it", 0, "1.0", -1, 0, 200, "OK",
        "all of it", whole + " closed done", "length=-1 count=9 doc=page");
    // Nothing at all was received, so no header events are raised, status stays 0 and the reason
    // is empty.
    row("closed before any byte", "", 0, "1.0", -1, incomplete, 0, "", "", "closed done",
        "length=-1 count=0 doc=page");
    // A header cut off is no header: OnHeaderEnd is not raised for it.
    row("closed inside header", "HTTP/1.0 200 OK\r\nContent-Le", 0, "1.0", -1, incomplete, 200,
        "OK", "", "headerbegin closed done", "length=-1 count=0 doc=page");
    row("closed before its length", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc", 0, "1.0", -1,
        incomplete, 200, "OK", "abc", whole + " closed done", "length=9 count=3 doc=page");
    row("closed before the body", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n", 0, "1.0", -1,
        incomplete, 200, "OK", "", "headerbegin headerend closed done",
        "length=9 count=0 doc=page");
    row("chunked, closed before the last chunk", chunked + "5\r\nhello\r\n", 0, "1.1", -1,
        incomplete, 200, "OK", "hello", whole + " closed done", "length=-1 count=5 doc=page");
    // The reset's socket error code becomes the completion code, and the three bytes already
    // received are kept.
    row("reset inside the body", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc",
        WSocketError::ConnectionReset, "1.0", -1, WSocketError::ConnectionReset, 200, "OK", "abc",
        whole + " closed done", "length=9 count=3 doc=page");
    row("chunked, kept connection", chunked + "5\r\nhello\r\n0\r\n\r\n", keep, "1.1", -1, 0, 200,
        "OK", "hello", whole + " done", "length=-1 count=5 doc=page");
    // Unreadable: given up at once with status 0 and no transport error.
    row("status code not three digits", "HTTP/1.0 2x0 Odd\r\n\r\nbody", 0, "1.0", -1, 0, 0, "", "",
        "headerbegin done", "length=-1 count=0 doc=page");
    // "HTTP/2.0" raises the push2 handler rather than being read as a status line; status stays 0.
    row("not a status line", "HTTP/2.0 200 OK\r\n\r\nbody", 0, "1.0", -1, 0, 0, "", "",
        "headerbegin push2 headerend closed done", "length=-1 count=0 doc=page");
    // With no status line, only the text after the first line break, 14 bytes, arrives as body.
    row("bare html", "<html><body>hi\r\n</body></html>", 0, "1.0", -1, 0, 0, "", "</body></html>",
        whole + " closed done", "length=-1 count=14 doc=page");
    row("chunk size not hex", chunked + "zz\r\nhello\r\n0\r\n\r\n", keep, "1.1", -1, bad, 200, "OK",
        "", "headerbegin headerend docbegin done", "length=-1 count=0 doc=page");
    row("header line too long",
        "HTTP/1.0 200 OK\r\nX-Long: " + QByteArray(THttpCli::MaxHeaderLine + 10, 'a'), keep, "1.0",
        -1, bad, 200, "OK", "", "headerbegin done", "length=-1 count=0 doc=page");
    // A Content-Length above the 10-byte limit is refused before OnDocBegin.
    row("length above the limit", "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\n01234567890", keep,
        "1.0", 10, tooLarge, 200, "Reply body of 11 bytes, more than 10", "",
        "headerbegin headerend done", "length=11 count=0 doc=page");
    // Without a length the limit is enforced once the body passes 10 bytes, after OnDocBegin. None
    // of the body is delivered, and the reason says "longer than".
    row("body above the limit", "HTTP/1.0 200 OK\r\n\r\n01234567890", keep, "1.0", 10, tooLarge,
        200, "Reply body longer than 10 bytes", "", "headerbegin headerend docbegin done",
        "length=-1 count=0 doc=page");
    row("body at the limit", "HTTP/1.0 200 OK\r\n\r\n0123456789", 0, "1.0", 10, 0, 200, "OK",
        "0123456789", whole + " closed done", "length=-1 count=10 doc=page");
    // The interim 100 reply is dropped entirely: RcvdHeader holds only the final reply's lines.
    row("100 Continue skipped",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", keep, "1.0",
        -1, 0, 200, "OK", "ok", whole + " closed done",
        "length=2 count=2 doc=page header=HTTP/1.1 200 OK|Content-Length: 2");
    // Field names match in any case and the Content-Range value parses without a space after the
    // colon. Text/HTML gives the doc name an .htm suffix, Set-Cookie is reported before headerend,
    // and bytes past Content-Length are not delivered.
    row("fields to properties",
        "HTTP/1.0 206 Partial\r\ncontent-length: 4\r\nCONTENT-RANGE:bytes 100-199/1000\r\n"
        "Accept-Ranges: bytes\r\nContent-Type: Text/HTML\r\nSet-Cookie: a=b\r\n\r\nbodyIGNORED",
        0, "1.0", -1, 0, 206, "Partial", "body",
        "headerbegin cookie:a=b headerend docbegin docend closed done",
        "length=4 count=4 doc=page.htm range=100-199 ranges=bytes");
}

void TestHttpCli::replyOutcomes()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, close);
    QFETCH(QByteArray, version);
    QFETCH(qint64, maxBody);
    QFETCH(int, errCode);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, events);
    QFETCH(QByteArray, properties);
    auto* socket = new ScriptedSocket;
    // Called when the client connects: the whole reply is fed at once, then the peer closes if the
    // row asks for it.
    socket->OnConnected = [&](ScriptedSocket* s) {
        s->Feed(reply);
        if (close >= 0)
            s->PeerClose(close);
    };
    THttpCli cli(socket, nullptr);
    Recorder rec(&cli);
    // These handlers write into the same events list as Recorder, so the expected string also
    // fixes their position relative to the other events.
    cli.OnDataPush2 = [&](THttpCli*) { rec.events << "push2"; };
    cli.OnSessionClosed = [&](THttpCli*) { rec.events << "closed"; };
    cli.OnCookie = [&](THttpCli*, const QByteArray& data, bool&) {
        rec.events << "cookie:" + data;
    };
    cli.SetRequestVer(version);
    cli.SetMaxBodySize(maxBody);
    QBuffer rcvd;
    rcvd.open(QIODevice::ReadWrite);
    cli.SetRcvdStream(&rcvd);
    cli.SetURL("http://service.invalid/a/page");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QVERIFY(Idle(cli));
    QCOMPARE(rec.done, 1);
    QCOMPARE(int(rec.errCode), errCode);
    QCOMPARE(rec.status, status);
    QCOMPARE(rec.reason, reason);
    QCOMPARE(rec.body, body);
    // The receive stream and OnDocData must carry the same bytes.
    QCOMPARE(rcvd.data(), body);
    QCOMPARE(rec.events.join(" "), events);
    QByteArray seen = "length=" + QByteArray::number(cli.ContentLength()) +
                      " count=" + QByteArray::number(cli.RcvdCount()) + " doc=" + cli.DocName();
    if (!cli.ContentRangeBegin().isEmpty() || !cli.ContentRangeEnd().isEmpty())
        seen += " range=" + cli.ContentRangeBegin() + "-" + cli.ContentRangeEnd();
    if (!cli.AcceptRanges().isEmpty())
        seen += " ranges=" + cli.AcceptRanges();
    if (properties.contains(" header="))
        seen += " header=" + cli.RcvdHeader().join("|");
    QCOMPARE(seen, properties);
    // Every outcome, failures included, uses exactly one connection: the client never retries on
    // its own.
    QCOMPARE(socket->Connections(), 1);
}

// A reset after 10 of 100 promised bytes ends the request with the reset code, while the 206
// status and the bytes received so far remain readable.
void TestHttpCli::resetMidBodyIsAnError()
{
    ScriptedServer server;
    QVERIFY(server.Listen());
    ScriptedServer::Reply reply =
        ScriptedServer::Reply::Raw("HTTP/1.0 206 Partial\r\nContent-Length: 100\r\n\r\n0123456789");
    reply.after = ScriptedServer::Reply::Reset;
    server.Enqueue(reply);
    THttpCli cli;
    Recorder rec(&cli);
    cli.SetURL(server.BaseUrl() + "/x");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QCOMPARE(int(rec.errCode), WSocketError::ConnectionReset);
    QCOMPARE(rec.status, 206);
    QCOMPARE(rec.body, QByteArray("0123456789"));
    QCOMPARE(cli.RcvdCount(), qint64(10));
}

void TestHttpCli::stalledReplyTimesOut_data()
{
    // status is what the completion reports: 0 when no status line arrived before the stall,
    // otherwise the parsed 200.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::newRow("accepts and never answers") << QByteArray() << 0;
    QTest::newRow("stalls inside the header") << QByteArray("HTTP/1.0 200 OK\r\nConte") << 200;
    QTest::newRow("stalls inside the body")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc") << 200;
    QTest::newRow("chunked without end")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n") << 200;
}

void TestHttpCli::stalledReplyTimesOut()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    // Kept small so the test is quick; the reason text quotes this value in milliseconds.
    const int bound = 100;
    auto* socket = new ScriptedSocket;
    // The first connection stalls; the second answers at once.
    socket->OnConnected = [&](ScriptedSocket* s) {
        // The first connection stalls without closing, so only the no-data timer can end that
        // request.
        if (s->Connections() == 1) {
            s->Feed(reply);
            return;
        }
        s->Feed(Ok("next"));
        s->PeerClose();
    };
    THttpCli cli(socket, nullptr);
    Recorder rec(&cli);
    cli.SetNoDataTimeout(bound);
    QBuffer rcvd;
    rcvd.open(QIODevice::ReadWrite);
    cli.SetRcvdStream(&rcvd);
    cli.SetURL("http://service.invalid/x");
    QElapsedTimer clock;
    clock.start();
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 10000);
    // Shows the timeout did not fire before the configured bound.
    QVERIFY(clock.elapsed() >= bound);
    QCOMPARE(rec.errCode, THttpCli::httperrTimeout);
    QCOMPARE(rec.status, status);
    QCOMPARE(rec.reason, QByteArray("No data from the server for 100 ms"));
    QVERIFY(Idle(cli));
    QCOMPARE(rec.done, 1);

    // The client is free for the next request.
    rcvd.buffer().clear();
    rcvd.seek(0);
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 2, 10000);
    QCOMPARE(rec.errCode, quint16(0));
    QCOMPARE(rcvd.data(), QByteArray("next"));
    // The stalled connection is not reused: the second request opens a fresh one.
    QCOMPARE(socket->Connections(), 2);
}

void TestHttpCli::trickledReplyTimesOut_data()
{
    // total is the whole-request bound and floorRate the minimum bytes per second. A total of -1
    // leaves the request to the rate floor, which ends it: one byte every 20 ms is 50 bytes a
    // second, under 400 over the 300 ms window.
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("floorRate");
    QTest::addColumn<int>("bound"); // the one that ends the request
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("total bound") << 300 << 0 << 300
                                 << QByteArray("No complete reply from the server within 300 ms");
    QTest::newRow("rate floor") << -1 << 400 << 300
                                << QByteArray(
                                       "Fewer than 400 bytes a second from the server over 300 ms");
}

void TestHttpCli::trickledReplyTimesOut()
{
    QFETCH(int, total);
    QFETCH(int, floorRate);
    QFETCH(int, bound);
    QFETCH(QByteArray, reason);
    // A header, then a body byte every 20 ms: never a pause near the no-data
    // bound, and 4 s to the end.
    QList<QByteArray> pieces{"HTTP/1.0 200 OK\r\nContent-Length: 200\r\n\r\n"};
    for (int i = 0; i < 200; ++i)
        pieces << "x";
    auto* socket = new ScriptedSocket;
    // Plays the pieces 20 ms apart, each gap well under the 200 ms no-data bound.
    socket->OnConnected = [&](ScriptedSocket* s) { s->Play(pieces, 20, true); };
    THttpCli cli(socket, nullptr);
    Recorder rec(&cli);
    cli.SetNoDataTimeout(200);
    cli.SetTotalTimeout(total);
    cli.SetRateFloor({floorRate, 300});
    cli.SetURL("http://service.invalid/x");
    QElapsedTimer clock;
    clock.start();
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 10000);
    QVERIFY(clock.elapsed() >= bound);
    QCOMPARE(rec.errCode, THttpCli::httperrTimeout);
    QCOMPARE(rec.status, 200);
    QCOMPARE(rec.reason, reason);
    // The request ended before all 200 body bytes arrived.
    QVERIFY(rec.body.size() < 200);
    QVERIFY(Idle(cli));
    QCOMPARE(rec.done, 1);
}

void TestHttpCli::slowButFlowingReplyFinishes()
{
    // Far longer in all than the bound, but never a pause near it: one byte
    // every 10 ms against a bound of 200 ms.
    const int bound = 200;
    const int gap = 10;
    const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n";
    QByteArray body;
    QList<QByteArray> pieces{head};
    for (int i = 0; i < 50; ++i) {
        body += char('a' + i % 26);
        pieces << body.right(1);
    }
    auto* socket = new ScriptedSocket;
    socket->OnConnected = [&](ScriptedSocket* s) { s->Play(pieces, gap, false); };
    THttpCli cli(socket, nullptr);
    Recorder rec(&cli);
    cli.SetNoDataTimeout(bound);
    // A tenth of the pace it flows at.
    cli.SetRateFloor({10, bound});
    cli.SetURL("http://service.invalid/x");
    QElapsedTimer clock;
    clock.start();
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 30000);
    QCOMPARE(rec.errCode, quint16(0));
    QCOMPARE(rec.body, body);
    // Each byte arrives in its own OnDocData call, 50 in all.
    QCOMPARE(rec.pieces, 50);
    // Over twice the no-data bound must have passed, which proves the request ran beyond the bound
    // without being cut off.
    QVERIFY2(clock.elapsed() > 2 * bound, QByteArray::number(clock.elapsed()));
}

// An exception from OnDocData ends the request with httperrHandler. An exception from
// OnRequestDone does not reach the test and raises no second completion, and the client then
// serves another request normally.
void TestHttpCli::handlerExceptions()
{
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Enqueue(ScriptedServer::Reply::Split(Ok("0123456789"), {40}, 20));
    server.Enqueue(Ok("again"));
    THttpCli cli;
    Recorder rec(&cli);
    cli.OnDocData = [&](THttpCli*, const char* buf, int len) {
        rec.body.append(buf, len);
        throw std::runtime_error("disk full");
    };
    // Throws from inside OnRequestDone after Recorder has counted the completion.
    rec.afterDone = [&] { throw std::runtime_error("handler fails too"); };
    cli.SetURL(server.BaseUrl() + "/x");
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QCOMPARE(rec.errCode, THttpCli::httperrHandler);
    QVERIFY(Idle(cli));
    QCOMPARE(rec.done, 1);
    // The client is fine for the next request.
    cli.OnDocData = [&](THttpCli*, const char* buf, int len) { rec.body.append(buf, len); };
    rec.body.clear();
    cli.GetASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 2, 5000);
    QCOMPARE(rec.errCode, quint16(0));
    QCOMPARE(rec.body, QByteArray("again"));
}

// The handlers in which the client deletes itself; the two-reply script, a redirect then a body,
// passes through every one of them.
void TestHttpCli::destroyInsideHandlers_data()
{
    QTest::addColumn<QByteArray>("where");
    QTest::newRow("OnHeaderEnd") << QByteArray("headerend");
    QTest::newRow("OnDocData") << QByteArray("docdata");
    QTest::newRow("OnDocEnd") << QByteArray("docend");
    QTest::newRow("OnRequestDone") << QByteArray("done");
    QTest::newRow("OnLocationChange") << QByteArray("location");
    QTest::newRow("OnStateChange") << QByteArray("state");
}

void TestHttpCli::destroyInsideHandlers()
{
    QFETCH(QByteArray, where);
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Enqueue("HTTP/1.0 302 Found\r\nLocation: /b\r\nContent-Length: 2\r\n\r\nzz");
    server.Enqueue(Ok("0123456789"));
    // Allocated on the heap because a handler deletes it; the QPointer turns null when it is gone.
    auto* cli = new THttpCli;
    QPointer<THttpCli> guard(cli);
    int events = 0;
    bool afterDeath = false;
    // Counts every handler call, records any call made after deletion, and deletes the client
    // once, only in the handler the row names.
    auto kill = [&](const QByteArray& here) {
        if (!guard)
            afterDeath = true;
        ++events;
        if (here == where && guard)
            delete cli;
    };
    cli->OnHeaderEnd = [&](THttpCli*) { kill("headerend"); };
    cli->OnDocData = [&](THttpCli*, const char*, int) { kill("docdata"); };
    cli->OnDocEnd = [&](THttpCli*) { kill("docend"); };
    cli->OnRequestDone = [&](THttpCli*, THttpRequest, quint16) { kill("done"); };
    cli->OnLocationChange = [&](THttpCli*) { kill("location"); };
    // Deletes on entering httpWaitingBody, a transition that happens inside the client's own code.
    cli->OnStateChange = [&](THttpCli* c) {
        if (c->State() == httpWaitingBody)
            kill("state");
    };
    cli->SetURL(server.BaseUrl() + "/a");
    cli->GetASync();
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    // No handler may run after deletion, including ones already queued: the count must not change
    // once the queue is flushed.
    const int seen = events;
    DeliverQueued();
    QCOMPARE(events, seen);
    QVERIFY(!afterDeath);
}

// A large POST body is sent in several OnSendData calls of at most 8192 bytes each, bracketed by
// exactly one OnSendBegin and one OnSendEnd, and the calls add up to the full payload.
void TestHttpCli::sendsLargeBodyInChunks()
{
    ScriptedServer server;
    QVERIFY(server.Listen());
    server.Enqueue(Ok("got"));
    QByteArray payload(100000, 'p');
    // Cycling letters make any lost, repeated or reordered chunk show in the comparison with the
    // payload.
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char('a' + i % 26);
    THttpCli cli;
    Recorder rec(&cli);
    QList<int> chunks;
    int begins = 0;
    int ends = 0;
    cli.OnSendBegin = [&](THttpCli*) { ++begins; };
    cli.OnSendEnd = [&](THttpCli*) { ++ends; };
    cli.OnSendData = [&](THttpCli*, const char*, int len) { chunks << len; };
    QBuffer send;
    send.setData("HEAD" + payload);
    send.open(QIODevice::ReadOnly);
    // Content-Length is counted from the current position: 100000, not 100004, and "HEAD" is not
    // sent.
    send.seek(4); // sent from the current position on
    cli.SetSendStream(&send);
    cli.SetURL(server.BaseUrl() + "/up");
    cli.PostASync();
    QTRY_COMPARE_WITH_TIMEOUT(rec.done, 1, 5000);
    QCOMPARE(rec.status, 200);
    const QByteArray request = server.Requests().value(0);
    QVERIFY(request.contains("\r\nContent-Length: 100000\r\n\r\n"));
    QVERIFY(request.endsWith("\r\n\r\n" + payload));
    QCOMPARE(begins, 1);
    QCOMPARE(ends, 1);
    int total = 0;
    for (int len : chunks) {
        QVERIFY(len > 0 && len <= 8192);
        total += len;
    }
    QCOMPARE(total, payload.size());
}

// Runs the tests with a QCoreApplication; no GUI is needed. The moc include compiles the Q_OBJECT
// class declared in this file.
QTEST_GUILESS_MAIN(TestHttpCli)
#include "tst_httpcli.moc"
