#pragma once

#include "net/http_exception.h"
#include "net/http_reply_parser.h"
#include "net/http_target.h"
#include "net/transfer_deadline.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

class QIODevice;
class QTimer;
class TWSocket;

enum THttpRequest
{
    httpABORT,
    httpGET,
    httpPOST,
    httpPUT,
    httpHEAD,
    httpCLOSE
};

enum THttpState
{
    httpReady,
    httpNotConnected,
    httpConnected,
    httpDnsLookup,
    httpDnsLookupDone,
    httpWaitingHeader,
    httpWaitingBody,
    httpBodyReceived,
    httpWaitingProxyConnect,
    httpClosing,
    httpAborting
};

enum THttpCliOption
{
    httpoNoBasicAuth = 0x01,
    httpoNoNTLMAuth = 0x02,
    httpoBandwidthControl = 0x04,
    httpoEnableContentCoding = 0x08,
    httpoUseQuality = 0x10,
    httpoNoDigestAuth = 0x20
};
using THttpCliOptions = int;

enum THttpAuthType
{
    httpAuthNone,
    httpAuthBasic,
    httpAuthNtlm,
    httpAuthDigest
};

class THttpCli;

using TNotifyEvent = std::function<void(THttpCli* Sender)>;
using THttpRequestDone =
    std::function<void(THttpCli* Sender, THttpRequest RqType, quint16 ErrCode)>;
using TBeforeHeaderSendEvent =
    std::function<void(THttpCli* Sender, const QByteArray& Method, QList<QByteArray>& Headers)>;
using THttpCommandEvent = std::function<void(THttpCli* Sender, QByteArray& Line)>;
using TDocDataEvent = std::function<void(THttpCli* Sender, const char* Buffer, int Len)>;
using TCookieRcvdEvent =
    std::function<void(THttpCli* Sender, const QByteArray& Data, bool& Accept)>;
using TLocationChangeExceeded =
    std::function<void(THttpCli* Sender, int RelocationCount, bool& AllowMoreRelocations)>;

// Non-blocking HTTP/1.0 (and 1.1) client. A request is started by GetASync
// or PostASync, which return at once; progress and the end are reported by
// the events below, raised from the event loop. Each started request ends in
// exactly one OnRequestDone, raised after the client is ready again, so the
// next request may be started from inside it.
//
// Texts are byte strings (GBK / ASCII). SendStream and RcvdStream belong to
// the caller. When a redirect is followed, RcvdStream is cut back to the size
// it had at the start of the request; that works for QBuffer and QFileDevice
// (QFile, QSaveFile...). Any other device is only positioned back, so bytes
// of the redirect reply may remain beyond the final body.
//
// A client may be destroyed at any time, also inside one of its own event
// handlers: it then closes its connection and raises nothing further.
class THttpCli : public QObject
{
    Q_OBJECT

public:
    // Completion and exception codes.
    static constexpr quint16 httperrNoError = 0;
    static constexpr quint16 httperrBusy = 1;
    static constexpr quint16 httperrNoData = 2;
    static constexpr quint16 httperrAborted = 3;
    // The reply broke a limit (a header line or the header beyond its
    // bound) or its framing (a chunk size line that is not a hexadecimal
    // number of at most 63 bits).
    static constexpr quint16 httperrBadReply = 4;
    static constexpr quint16 httperrVersion = 5;
    // RcvdStream refused a write, or SendStream a read.
    static constexpr quint16 httperrStream = 6;
    // An event handler threw while the reply was processed.
    static constexpr quint16 httperrHandler = 7;
    // No byte arrived for NoDataTimeout milliseconds (name lookup and
    // connect included), the request ran past TotalTimeout, or its bytes
    // came slower than RateFloor.
    static constexpr quint16 httperrTimeout = 8;
    // The connection closed before the reply was complete: inside the
    // header, before Content-Length bytes of body, or before the last chunk.
    static constexpr quint16 httperrIncomplete = 9;
    // The body is longer than MaxBodySize.
    static constexpr quint16 httperrTooLarge = 10;

    // Bounds on what a reply may make the client hold.
    static constexpr int MaxHeaderLine = THttpReplyParser::MaxHeaderLine;
    static constexpr int MaxHeaderBlock = THttpReplyParser::MaxHeaderBlock;
    // A stalled service frees the client within this bound: before the
    // search window's 20 s timeout and the hot-word bar's 30 s tick.
    static constexpr int DefaultNoDataTimeout = 15000;
    // 1 kB/s over 15 s: a skin of a few hundred kilobytes still comes at
    // this rate within minutes, while a byte every few seconds is cut off.
    static constexpr TRateFloor DefaultRateFloor{1024, 15000};

    explicit THttpCli(QObject* parent = nullptr);
    // For tests and fuzzing: run on the given connection layer (taken over).
    THttpCli(TWSocket* socket, QObject* parent);
    ~THttpCli() override;

    // ---- configuration ----
    // The client's name, in the busy error, is its objectName().
    QByteArray URL() const { return m_url; }
    void SetURL(const QByteArray& url) { m_url = url; }
    QByteArray RequestVer() const { return m_requestVer; }
    // Only "1.0" and "1.1"; anything else raises EHttpException (code 5).
    void SetRequestVer(const QByteArray& version);
    QByteArray Agent() const { return m_agent; }
    void SetAgent(const QByteArray& agent) { m_agent = agent; }
    QByteArray Accept() const { return m_accept; }
    void SetAccept(const QByteArray& accept) { m_accept = accept; }
    QByteArray ContentTypePost() const { return m_contentTypePost; }
    void SetContentTypePost(const QByteArray& type) { m_contentTypePost = type; }
    bool NoCache() const { return m_noCache; }
    void SetNoCache(bool noCache) { m_noCache = noCache; }
    QByteArray LocalAddr() const { return m_localAddr; }
    void SetLocalAddr(const QByteArray& addr) { m_localAddr = addr; }
    bool FollowRelocation() const { return m_followRelocation; }
    void SetFollowRelocation(bool follow) { m_followRelocation = follow; }
    int LocationChangeMaxCount() const { return m_locationChangeMaxCount; }
    void SetLocationChangeMaxCount(int count) { m_locationChangeMaxCount = count; }
    QByteArray ContentRangeBegin() const { return m_contentRangeBegin; }
    void SetContentRangeBegin(const QByteArray& begin) { m_contentRangeBegin = begin; }
    QByteArray ContentRangeEnd() const { return m_contentRangeEnd; }
    void SetContentRangeEnd(const QByteArray& end) { m_contentRangeEnd = end; }
    // Milliseconds without a received byte after which a request ends with
    // httperrTimeout. Counted from the start and from every byte, so a slow
    // but flowing reply runs as long as it keeps above RateFloor.
    int NoDataTimeout() const { return m_noDataTimeout; }
    void SetNoDataTimeout(int ms) { m_noDataTimeout = ms; }
    // Milliseconds from the start after which a request ends with
    // httperrTimeout however its bytes flow, redirects included (-1: no
    // bound).
    int TotalTimeout() const { return m_totalTimeout; }
    void SetTotalTimeout(int ms) { m_totalTimeout = ms; }
    // The slowest transfer accepted; a slower one ends with httperrTimeout.
    TRateFloor RateFloor() const { return m_rateFloor; }
    void SetRateFloor(TRateFloor floor) { m_rateFloor = floor; }
    // Largest reply body accepted (-1: no bound); a longer one ends the
    // request with httperrTooLarge as soon as its length is known or its
    // bytes pass the bound, before RcvdStream holds more than this.
    qint64 MaxBodySize() const { return m_parser.MaxBodySize(); }
    void SetMaxBodySize(qint64 bytes) { m_parser.SetMaxBodySize(bytes); }
    // Stored only: these take effect in no asynchronous request.
    int Timeout() const { return m_timeout; }
    void SetTimeout(int seconds) { m_timeout = seconds; }
    int BandwidthLimit() const { return m_bandwidthLimit; }
    void SetBandwidthLimit(int limit) { m_bandwidthLimit = limit; }
    int BandwidthSampling() const { return m_bandwidthSampling; }
    void SetBandwidthSampling(int sampling) { m_bandwidthSampling = sampling; }
    THttpCliOptions Options() const { return m_options; }
    void SetOptions(THttpCliOptions options) { m_options = options; }
    THttpAuthType ServerAuth() const { return m_serverAuth; }
    void SetServerAuth(THttpAuthType auth) { m_serverAuth = auth; }
    THttpAuthType ProxyAuth() const { return m_proxyAuth; }
    void SetProxyAuth(THttpAuthType auth) { m_proxyAuth = auth; }
    QIODevice* SendStream() const { return m_sendStream; }
    void SetSendStream(QIODevice* stream) { m_sendStream = stream; }
    QIODevice* RcvdStream() const { return m_rcvdStream; }
    void SetRcvdStream(QIODevice* stream) { m_rcvdStream = stream; }

    // ---- run-time properties ----
    int StatusCode() const { return m_run.StatusCode; }
    QByteArray ReasonPhrase() const { return m_reasonPhrase; }
    qint64 ContentLength() const { return m_run.ContentLength; }
    QByteArray AcceptRanges() const { return m_acceptRanges; }
    QByteArray DocName() const { return m_run.DocName; }
    QByteArray Location() const { return m_run.Location; }
    qint64 RcvdCount() const { return m_run.RcvdCount; }
    const QList<QByteArray>& RcvdHeader() const { return m_run.RcvdHeader; }
    THttpRequest RequestType() const { return m_run.Type; }
    THttpState State() const { return m_state; }
    int LocationChangeCurCount() const { return m_run.LocationChangeCurCount; }

    // ---- operations ----
    void GetASync();
    void PostASync();
    void Abort();

    // ---- events ----
    THttpRequestDone OnRequestDone;
    TNotifyEvent OnStateChange;
    TNotifyEvent OnSessionConnected;
    TNotifyEvent OnSessionClosed;
    TBeforeHeaderSendEvent OnBeforeHeaderSend;
    TNotifyEvent OnRequestHeaderBegin;
    TNotifyEvent OnRequestHeaderEnd;
    THttpCommandEvent OnCommand;
    TNotifyEvent OnSendBegin;
    TNotifyEvent OnSendEnd;
    TDocDataEvent OnSendData;
    TNotifyEvent OnHeaderBegin;
    TNotifyEvent OnHeaderData;
    TNotifyEvent OnHeaderEnd;
    TNotifyEvent OnDataPush2;
    TCookieRcvdEvent OnCookie;
    TNotifyEvent OnDocBegin;
    TDocDataEvent OnDocData;
    TNotifyEvent OnDocEnd;
    TNotifyEvent OnLocationChange;
    TLocationChangeExceeded OnLocationChangeExceeded;

private:
    // What belongs to one request, from its start to its completion, the
    // run-time properties it sets included: made anew by every start, its
    // activity ended in one place (EndActivity). ReasonPhrase and
    // AcceptRanges outlive a request and are kept apart.
    struct TRun
    {
        quint32 Serial = 0;
        THttpRequest Type = httpGET;
        THttpTarget Target;
        int StatusCode = 0;
        qint64 ContentLength = -1;
        QByteArray DocName;
        QByteArray Location;
        qint64 RcvdCount = 0;
        QList<QByteArray> RcvdHeader;
        int LocationChangeCurCount = 0;
        quint16 ErrCode = 0;
        bool CloseAfterReply = true;
        TTransferDeadline Deadline{DefaultNoDataTimeout, -1, DefaultRateFloor};
        qint64 SentCount = 0;
        qint64 RcvdStreamStartSize = 0;
        bool Failed = false; // given up (limit, handler, stream, deadline)
        // Under way until the activity ends.
        bool SendingBody = false;
        bool HoldSetReady = false;    // until the body is sent (401, 407)
        bool RelocatePending = false; // relocate once the connection closed
        bool LocationFlag = false;    // a redirect is to be followed
        // Of the reply being read: what has been raised of it.
        bool HeaderEnded = false;
        bool BodyBegun = false;
        bool DocEndRaised = false;
        bool ReplyDone = false;
    };

    void StartRequest(THttpRequest type);
    // The end of a request's activity, whether it is done, failed or
    // aborted: no more body goes out, no redirect is followed, nothing
    // waits for the body's end and no deadline runs.
    void EndActivity();
    void ArmDeadline();
    void DeadlineExpired();
    // The connection closed before the reply being read was complete.
    bool ReplyCutShort() const;
    bool SetState(THttpState state);
    // True once the request `serial` is over or given up, so that the
    // caller stops working on it.
    bool Stopped(quint32 serial) const;
    void Connecting();
    void SendRequest();
    void SendNextChunk();
    void ResetReply();

    // Connection-layer notifications.
    void SocketDnsLookupDone(int error);
    void SocketSessionConnected(int error);
    void SocketDataAvailable(int error);
    void SocketDataSent(int error);
    void SocketSessionClosed(int error);
    void SocketBgException();

    // Reply reading (http_cli_reply.cpp): the parser's items turned into
    // events and properties. Each returns false once the client is gone.
    bool ReadReply();
    bool ReplyItem(const THttpReplyItem& item);
    bool HeaderField(const THttpReplyItem& item);
    bool NoBody();
    bool DeliverBody(const char* data, qint64 len);
    bool BodyComplete();
    void ReplyFailed(const THttpReplyItem& item);
    void ReplyComplete();
    void HandleLocation(const QByteArray& value);

    bool ConnectionClosed(int error);
    bool RelocateAfterReply();
    bool Relocate();
    void RelocationRestart(quint32 serial);
    // 1: go on, 0: the request ends here, -1: the client is gone.
    int TestRelocationLimit();

    // Completion.
    void PostSetReady();
    void SetReady(quint32 serial);
    void PostRequestDone(THttpRequest type, quint16 error);
    void RaiseRequestDone(THttpRequest type, quint16 error);
    // Gives the reply up at once: the connection is dropped and the request
    // completes with `error` (0 keeps the code it has).
    void FailReply(quint16 error);
    // Runs f; a handler exception escaping it gives the request up.
    template <class F> void Guard(F&& f);

    bool IsBusy() const { return m_state != httpReady; }

    // Raise an event; false when a handler destroyed the client.
    template <class E, class... A> bool Raise(const E& event, A&&... args);

    TWSocket* m_socket = nullptr;
    QTimer* m_deadlineTimer = nullptr;
    QElapsedTimer m_clock;

    // Configuration.
    QByteArray m_url;
    QByteArray m_requestVer = "1.0";
    QByteArray m_agent = "Mozilla/4.0 (compatible; VexaHttp)";
    QByteArray m_accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    QByteArray m_contentTypePost = "application/x-www-form-urlencoded";
    bool m_noCache = false;
    QByteArray m_localAddr = "0.0.0.0";
    bool m_followRelocation = true;
    int m_locationChangeMaxCount = 5;
    QByteArray m_contentRangeBegin;
    QByteArray m_contentRangeEnd;
    int m_timeout = 30;
    int m_noDataTimeout = DefaultNoDataTimeout;
    int m_totalTimeout = -1;
    TRateFloor m_rateFloor = DefaultRateFloor;
    int m_bandwidthLimit = 10000;
    int m_bandwidthSampling = 1000;
    THttpCliOptions m_options = 0;
    THttpAuthType m_serverAuth = httpAuthNone;
    THttpAuthType m_proxyAuth = httpAuthNone;
    QIODevice* m_sendStream = nullptr;
    QIODevice* m_rcvdStream = nullptr;

    THttpState m_state = httpReady;
    TRun m_run;
    QByteArray m_reasonPhrase;
    QByteArray m_acceptRanges;
    // The target the connection is open to.
    QByteArray m_curScheme, m_curHost, m_curPort;
    // The receive buffer and the reply read from it.
    THttpReplyParser m_parser;
};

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
