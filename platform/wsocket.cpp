/*
 * Drives one non-blocking IPv4 TCP connection through the system calls in WSocketSystem and two
 * one-shot QSocketNotifiers, with every outcome delivered later from the event loop through
 * Trigger. Each notifier disables itself when it fires and posts a handler, which re-arms it once
 * the work is done. Every posted callback carries m_generation, and DropSocket raises it, so
 * callbacks of a dropped socket do nothing. Name lookups are matched the same way by
 * m_lookupSerial. Outgoing bytes queue in m_sendBuf, with m_sendPos marking how far they have
 * gone. A graceful Close waits in wsClosing until that queue is sent.
 */
#include "platform/wsocket.h"

#include "platform/listener_owner.h"
#include "platform/wsocket_system.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QSocketNotifier>

TWSocket::TWSocket(QObject* parent) : QObject(parent) {}

TWSocket::~TWSocket()
{
    // Clearing every handler before Shutdown keeps destruction silent, whatever state the object
    // is in.
    OnDnsLookupDone = nullptr;
    OnSessionConnected = nullptr;
    OnDataAvailable = nullptr;
    OnDataSent = nullptr;
    OnSessionClosed = nullptr;
    OnBgException = nullptr;
    Shutdown();
}

QString TWSocket::ErrorText(int error)
{
    // Every number without its own case, WSocketError::Unknown among them, reads as "Network
    // error".
    switch (error) {
    case WSocketError::None:
        return QStringLiteral("No error");
    case WSocketError::Interrupted:
        return QStringLiteral("Interrupted function call");
    case WSocketError::PermissionDenied:
        return QStringLiteral("Permission denied");
    case WSocketError::InvalidArgument:
        return QStringLiteral("Invalid argument");
    case WSocketError::TooManyOpenFiles:
        return QStringLiteral("Too many open files");
    case WSocketError::InProgress:
        return QStringLiteral("Operation now in progress");
    case WSocketError::AddressInUse:
        return QStringLiteral("Address already in use");
    case WSocketError::AddressNotAvailable:
        return QStringLiteral("Cannot assign requested address");
    case WSocketError::NetworkDown:
        return QStringLiteral("Network is down");
    case WSocketError::NetworkUnreachable:
        return QStringLiteral("Network is unreachable");
    case WSocketError::ConnectionAborted:
        return QStringLiteral("Software caused connection abort");
    case WSocketError::ConnectionReset:
        return QStringLiteral("Connection reset by peer");
    case WSocketError::NoBufferSpace:
        return QStringLiteral("No buffer space available");
    case WSocketError::NotConnected:
        return QStringLiteral("Socket is not connected");
    case WSocketError::TimedOut:
        return QStringLiteral("Connection timed out");
    case WSocketError::ConnectionRefused:
        return QStringLiteral("Connection refused");
    case WSocketError::HostUnreachable:
        return QStringLiteral("No route to host");
    case WSocketError::HostNotFound:
        return QStringLiteral("Host not found");
    case WSocketError::TryAgain:
        return QStringLiteral("Non-authoritative host not found");
    case WSocketError::NoRecovery:
        return QStringLiteral("Non-recoverable lookup error");
    case WSocketError::NoData:
        return QStringLiteral("No IPv4 address for this host name");
    case WSocketError::OtherUsersListener:
        return QStringLiteral("Port held by another user");
    default:
        return QStringLiteral("Network error");
    }
}

template <class F> void TWSocket::Post(F&& f)
{
    // Queued to this object, so the functor runs from its event loop and never inside the call
    // that posted it.
    QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
}

bool TWSocket::Trigger(const std::function<void(int)>& handler, int error)
{
    // A missing handler counts as delivered, and the object is known to be alive.
    if (!handler)
        return true;
    // A handler may delete this object; the QPointer turns null when that happens, and nothing
    // else is touched afterwards.
    QPointer<TWSocket> self(this);
    try {
        handler(error);
    } catch (...) {
        if (!self)
            return false;
        if (OnBgException) {
            try {
                OnBgException();
            } catch (...) {
            }
            if (!self)
                return false;
        }
        // Abort reports the close through OnSessionClosed. If that handler throws as well, the
        // second Abort finds no socket and stops there.
        Abort();
    }
    // True only if the object outlived the handler and the recovery; callers return at once on
    // false.
    return !self.isNull();
}

bool TWSocket::TriggerDnsLookupDone(int error)
{
    return Trigger(OnDnsLookupDone, error);
}

bool TWSocket::TriggerSessionConnected(int error)
{
    return Trigger(OnSessionConnected, error);
}

bool TWSocket::TriggerDataAvailable(int error)
{
    return Trigger(OnDataAvailable, error);
}

bool TWSocket::TriggerDataSent(int error)
{
    return Trigger(OnDataSent, error);
}

bool TWSocket::TriggerSessionClosed(int error)
{
    return Trigger(OnSessionClosed, error);
}

// ---- name lookup ----

void TWSocket::DnsLookup(const QString& host)
{
    // Raising the serial makes any earlier lookup's answer stale, even one already posted.
    CancelDnsLookup();
    DropSocket();
    const int serial = ++m_lookupSerial;
    m_state = wsDnsLookup;
    m_dnsResult.clear();

    // Only non-empty printable ASCII without spaces reaches a lookup. "ex ample" or a name with
    // non-ASCII letters fails with HostNotFound, still posted.
    bool plain = !host.isEmpty();
    for (QChar c : host) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            plain = false;
    }
    if (!plain) {
        Post([this, serial] { LookupFinished(serial, WSocketError::HostNotFound, QString()); });
        return;
    }
    quint32 dotted;
    // A dotted address answers with its own text and no lookup, yet it is still posted, like every
    // outcome.
    if (WSocketSystem::ParseIPv4(host, &dotted)) {
        const QString text = host;
        Post([this, serial, text] { LookupFinished(serial, 0, text); });
        return;
    }
    m_lookupId = QHostInfo::lookupHost(host, this, [this, serial](const QHostInfo& info) {
        int error = 0;
        QString address;
        if (info.error() != QHostInfo::NoError) {
            // Every failure except HostNotFound is reported as TryAgain.
            error = info.error() == QHostInfo::HostNotFound ? WSocketError::HostNotFound
                                                            : WSocketError::TryAgain;
        } else {
            // The first IPv4 address wins. An answer holding only IPv6 addresses ends as NoData.
            for (const QHostAddress& a : info.addresses()) {
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    address = a.toString();
                    break;
                }
            }
            if (address.isEmpty())
                error = WSocketError::NoData;
        }
        // Handlers may destroy this object; keep them out of QHostInfo's
        // own delivery.
        Post([this, serial, error, address] { LookupFinished(serial, error, address); });
    });
}

void TWSocket::CancelDnsLookup()
{
    // Outside a lookup there is nothing to cancel, and the state is left untouched.
    if (m_state != wsDnsLookup)
        return;
    // The lookup is left to finish and its answer ignored (the serial has
    // moved on): aborting a lookup that has a functor leaks it in Qt.
    m_lookupId = -1;
    ++m_lookupSerial;
    m_state = wsClosed;
}

void TWSocket::LookupFinished(int serial, int error, const QString& address)
{
    // A raised serial (cancel or a newer lookup) or a state that has moved on drops the answer
    // without a notification.
    if (serial != m_lookupSerial || m_state != wsDnsLookup)
        return;
    m_lookupId = -1;
    m_state = wsClosed;
    m_lastError = error;
    m_dnsResult = error == 0 ? address : QString();
    TriggerDnsLookupDone(error);
}

// ---- connection ----

void TWSocket::DropSocket()
{
    // Raising the generation invalidates every posted ConnectDone, ReadReady, WriteReady,
    // DataSentPosted and close of the old descriptor.
    ++m_generation;
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_socket != WSocketSystem::NoSocket)
        WSocketSystem::Close(m_socket);
    m_socket = WSocketSystem::NoSocket;
    m_sendBuf.clear();
    m_sendPos = 0;
    m_dataSentPosted = false;
    m_writePosted = false;
    m_eof = false;
    m_recvError = 0;
    // A running lookup keeps its state: dropping a socket does not end it.
    if (m_state != wsDnsLookup)
        m_state = wsClosed;
}

int TWSocket::Connect(const QString& addr, quint16 port, const QString& localAddr)
{
    CancelDnsLookup();
    DropSocket();
    m_lastError = 0;

    quint32 remote;
    // Only a dotted IPv4 address is accepted here; a host name must go through DnsLookup first.
    if (!WSocketSystem::ParseIPv4(addr, &remote))
        return m_lastError = WSocketError::InvalidArgument;
    if (port == 0)
        return m_lastError = WSocketError::AddressNotAvailable;
    // Any user can listen on a loopback port: not a byte goes to one that
    // is neither ours nor the system's.
    const QHostAddress target(addr);
    // Only loopback targets are checked; a port owned by this user or by the system passes.
    if (target.isLoopback() && TListenerOwner::Find(target, port).kind == TListenerOwner::OtherUser)
        return m_lastError = WSocketError::OtherUsersListener;

    quint32 local = 0;
    const bool bindLocal = !localAddr.isEmpty() && localAddr != QLatin1String("0.0.0.0");
    if (bindLocal && !WSocketSystem::ParseIPv4(localAddr, &local))
        return m_lastError = WSocketError::AddressNotAvailable;

    qintptr handle = WSocketSystem::NoSocket;
    if (const int error = WSocketSystem::Open(bindLocal, local, &handle))
        return m_lastError = error;

    m_socket = handle;
    // Captured by every callback below, so that callbacks still queued after a reconnect find a
    // different generation and return.
    const int generation = m_generation;
    m_state = wsConnecting;
    m_writeNotifier = new QSocketNotifier(handle, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    // While connecting, writability means the connect has settled. Later it means backlog can
    // drain, and m_writePosted tells Send that a WriteReady is queued, so no bytes overtake the
    // backlog.
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this, generation] {
        m_writeNotifier->setEnabled(false);
        if (m_state == wsConnecting) {
            Post([this, generation] { ConnectDone(generation); });
        } else {
            m_writePosted = true;
            Post([this, generation] { WriteReady(generation); });
        }
    });
    m_readNotifier = new QSocketNotifier(handle, QSocketNotifier::Read, this);
    m_readNotifier->setEnabled(false);
    // The read notifier is one-shot. ReadReady re-enables it only if the connection is still open
    // after the handler.
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this, generation] {
        m_readNotifier->setEnabled(false);
        Post([this, generation] { ReadReady(generation); });
    });

    int error = 0;
    switch (WSocketSystem::StartConnect(handle, remote, port, &error)) {
    case WSocketSystem::ConnectStart::Settled:
        // Reported from the event loop, like any attempt.
        Post([this, generation] { ConnectDone(generation); });
        break;
    case WSocketSystem::ConnectStart::Pending:
        m_writeNotifier->setEnabled(true);
        break;
    // A connect that cannot start is returned, not reported: no OnSessionConnected follows.
    case WSocketSystem::ConnectStart::Failed:
        m_lastError = error;
        DropSocket();
        return m_lastError;
    }
    return 0;
}

void TWSocket::ConnectDone(int generation)
{
    // Stale for an older socket, or for one already closed or closing; Close during a connect
    // leaves the close to ClosedPosted.
    if (generation != m_generation || m_state != wsConnecting)
        return;
    const int error = WSocketSystem::ConnectError(m_socket);
    if (error != 0) {
        m_lastError = error;
        // Dropped before reporting, so both handlers see wsClosed and may call Connect again.
        DropSocket();
        if (!TriggerSessionConnected(error))
            return;
        // The layer closes a socket whose connect failed.
        TriggerSessionClosed(error);
        return;
    }
    m_state = wsConnected;
    m_readNotifier->setEnabled(true);
    TriggerSessionConnected(0);
}

qint64 TWSocket::Send(const char* data, qint64 len)
{
    // Not connected (including wsClosing) returns -1 and queues nothing.
    if (m_state != wsConnected || m_socket == WSocketSystem::NoSocket)
        return -1;
    if (len <= 0)
        return 0;
    // A fully sent buffer is emptied before new bytes go in, so it does not grow forever.
    if (m_sendPos > 0 && m_sendPos == m_sendBuf.size()) {
        m_sendBuf.clear();
        m_sendPos = 0;
    }
    m_sendBuf.append(data, len);
    // A write notifier waiting or a WriteReady queued means earlier bytes are still pending; these
    // wait behind them.
    if (m_writeNotifier->isEnabled() || m_writePosted)
        return len;
    const int error = Flush();
    const int generation = m_generation;
    // A send error is posted as a close, so the caller's handler is never re-entered from inside
    // Send.
    if (error != 0) {
        m_lastError = error;
        Post([this, generation, error] { ClosedPosted(generation, error); });
    } else if (m_sendPos < m_sendBuf.size()) {
        m_writeNotifier->setEnabled(true);
    } else if (!m_dataSentPosted) {
        m_dataSentPosted = true;
        Post([this, generation] { DataSentPosted(generation); });
    }
    return len;
}

int TWSocket::Flush()
{
    while (m_sendPos < m_sendBuf.size()) {
        int error = 0;
        const qint64 n = WSocketSystem::Send(m_socket, m_sendBuf.constData() + m_sendPos,
                                             m_sendBuf.size() - m_sendPos, &error);
        // When the system takes nothing and sets no error, 0 comes back with bytes left, and
        // callers then wait on the write notifier.
        if (n <= 0)
            return error;
        m_sendPos += n;
    }
    m_sendBuf.clear();
    m_sendPos = 0;
    return 0;
}

void TWSocket::WriteReady(int generation)
{
    // wsClosing is accepted so that a graceful close can still send its backlog.
    if (generation != m_generation || (m_state != wsConnected && m_state != wsClosing))
        return;
    m_writePosted = false;
    const int error = Flush();
    if (error != 0) {
        m_lastError = error;
        CloseNow(error);
        return;
    }
    if (m_sendPos < m_sendBuf.size()) {
        m_writeNotifier->setEnabled(true);
        return;
    }
    // Backlog sent during a graceful close: the close is reported at once, with no OnDataSent.
    if (m_state == wsClosing) {
        CloseNow(0);
        return;
    }
    TriggerDataSent(0);
}

void TWSocket::DataSentPosted(int generation)
{
    if (generation != m_generation)
        return;
    // The flag is cleared even when nothing is reported, so a later Send can post again. Bytes
    // still pending are reported by WriteReady instead.
    m_dataSentPosted = false;
    if (m_state != wsConnected || m_sendPos < m_sendBuf.size())
        return;
    TriggerDataSent(0);
}

qint64 TWSocket::RcvdCount() const
{
    if (m_socket == WSocketSystem::NoSocket)
        return 0;
    return WSocketSystem::Pending(m_socket);
}

qint64 TWSocket::Receive(char* buffer, qint64 maxLen)
{
    // After end of stream or an error every call returns 0, so a handler reading in a loop ends.
    // The error stays in m_recvError for ReadReady.
    if (m_socket == WSocketSystem::NoSocket || maxLen <= 0 || m_eof || m_recvError != 0)
        return 0;
    const qint64 n = WSocketSystem::Receive(m_socket, buffer, maxLen, &m_recvError);
    if (n > 0) {
        // Counted so ReadReady can tell whether the handler took anything.
        m_readThisRound += n;
        return n;
    }
    // Only a zero count marks end of stream. A negative count with no error leaves both markers
    // clear.
    m_eof = n == 0;
    return 0;
}

void TWSocket::ReadReady(int generation)
{
    if (generation != m_generation || m_state != wsConnected)
        return;
    // Reset each round; Receive adds to it during the handler.
    m_readThisRound = 0;
    if (!OnDataAvailable) {
        // Nobody reads: drain, so that the close is still seen.
        char scratch[16384];
        // Reading until Receive returns 0 also sets m_eof or m_recvError, so the close is handled
        // below.
        while (Receive(scratch, sizeof scratch) > 0) {
        }
    } else if (!TriggerDataAvailable(0)) {
        return;
    }
    // The handler may have closed, aborted or reconnected; then this round's socket is gone.
    if (generation != m_generation || m_state != wsConnected)
        return;
    if (m_readThisRound == 0 && !m_eof && m_recvError == 0) {
        // The handler took nothing; look whether the peer has gone, so that a
        // readable socket cannot keep waking us.
        m_eof = WSocketSystem::Peek(m_socket, &m_recvError) == 0;
    }
    // An orderly end reports error 0; a failed read reports its own error.
    if (m_eof || m_recvError != 0) {
        if (m_recvError != 0)
            m_lastError = m_recvError;
        CloseNow(m_recvError);
        return;
    }
    m_readNotifier->setEnabled(true);
}

void TWSocket::CloseNow(int error)
{
    // Dropped before reporting, so the close handler sees wsClosed and may reconnect.
    DropSocket();
    TriggerSessionClosed(error);
}

void TWSocket::ClosedPosted(int generation, int error)
{
    if (generation != m_generation)
        return;
    CloseNow(error);
}

void TWSocket::Close()
{
    // Closing a lookup only cancels it; no OnSessionClosed follows.
    if (m_state == wsDnsLookup) {
        CancelDnsLookup();
        return;
    }
    if (m_socket == WSocketSystem::NoSocket || m_state == wsClosing)
        return;
    const int generation = m_generation;
    // Reads stop and the write notifier drains the backlog; WriteReady then closes once the buffer
    // is empty.
    if (m_state == wsConnected && m_sendPos < m_sendBuf.size()) {
        // Let the queued bytes go out first.
        m_state = wsClosing;
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(true);
        return;
    }
    m_state = wsClosing;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    // No data waits, or no connect finished: both directions shut now, and the close is reported
    // later from the event loop.
    WSocketSystem::ShutdownBoth(m_socket);
    Post([this, generation] { ClosedPosted(generation, 0); });
}

void TWSocket::CloseDelayed()
{
    // The generation ties the posted close to this socket; if it has been replaced by then,
    // nothing closes.
    const int generation = m_generation;
    Post([this, generation] { CloseDelayedPosted(generation); });
}

void TWSocket::CloseDelayedPosted(int generation)
{
    if (generation != m_generation)
        return;
    Close();
}

void TWSocket::Abort()
{
    // A lookup ends silently; an existing socket is closed and reported before Abort returns.
    CancelDnsLookup();
    if (m_socket == WSocketSystem::NoSocket)
        return;
    CloseNow(0);
}

void TWSocket::Shutdown()
{
    CancelDnsLookup();
    DropSocket();
}
