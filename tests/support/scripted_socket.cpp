/*
 * Stands in for the network layer. Each event the real layer reports later is posted to the event
 * loop, carrying the m_gen value current when it was posted. Connect, Close, Abort, Shutdown and
 * PeerClose raise m_gen, so a posted report of an older connection sees a different number and
 * does nothing. Feed and Play are the test's side and deliver bytes only while connected.
 */
#include "tests/support/scripted_socket.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <cstring>

ScriptedSocket::~ScriptedSocket() = default;

template <class F> void ScriptedSocket::Post(F f)
{
    QMetaObject::invokeMethod(this, f, Qt::QueuedConnection);
}

void ScriptedSocket::DnsLookup(const QString&)
{
    SetState(wsDnsLookup);
    const int g = ++m_gen;
    Post([this, g] {
        if (g != m_gen || State() != wsDnsLookup)
            return;
        SetState(wsClosed);
        SetDnsResult(QStringLiteral("127.0.0.1"));
        TriggerDnsLookupDone(0);
    });
}

void ScriptedSocket::CancelDnsLookup()
{
    if (State() == wsDnsLookup) {
        ++m_gen;
        SetState(wsClosed);
    }
}

int ScriptedSocket::Connect(const QString&, quint16, const QString&)
{
    ++m_gen;
    m_in.clear();
    SetState(wsConnecting);
    const int g = m_gen;
    Post([this, g] {
        if (g != m_gen || State() != wsConnecting)
            return;
        SetState(wsConnected);
        ++m_connections;
        // The generation and state are checked again so that a close or a new connect made during
        // the trigger leaves OnConnected uncalled.
        if (!TriggerSessionConnected(0))
            return;
        if (g == m_gen && State() == wsConnected && OnConnected)
            OnConnected(this);
    });
    return 0;
}

qint64 ScriptedSocket::Send(const char* data, qint64 len)
{
    if (State() != wsConnected)
        return -1;
    m_sent.append(data, len);
    const int g = m_gen;
    Post([this, g] {
        if (g == m_gen && State() == wsConnected)
            TriggerDataSent(0);
    });
    return len;
}

qint64 ScriptedSocket::Receive(char* buffer, qint64 maxLen)
{
    // Hands out at most maxLen bytes from the front, and zero when nothing is buffered.
    const qint64 n = qMin<qint64>(maxLen, m_in.size());
    std::memcpy(buffer, m_in.constData(), size_t(n));
    m_in.remove(0, n);
    return n;
}

void ScriptedSocket::Close()
{
    if (State() == wsConnected || State() == wsConnecting) {
        const int g = ++m_gen;
        SetState(wsClosing);
        Post([this, g] {
            if (g != m_gen)
                return;
            SetState(wsClosed);
            TriggerSessionClosed(0);
        });
    }
}

void ScriptedSocket::Abort()
{
    // Unlike Close, Abort reports the close at once rather than posting it, and skips the
    // wsClosing step.
    CancelDnsLookup();
    if (State() == wsConnected || State() == wsConnecting || State() == wsClosing) {
        ++m_gen;
        SetState(wsClosed);
        TriggerSessionClosed(0);
    }
}

void ScriptedSocket::Shutdown()
{
    // Shutdown reports nothing: the state drops to closed silently and buffered bytes are lost.
    ++m_gen;
    SetState(wsClosed);
    m_in.clear();
}

void ScriptedSocket::Feed(const QByteArray& bytes)
{
    if (State() != wsConnected)
        return;
    m_in += bytes;
    TriggerDataAvailable(0);
}

void ScriptedSocket::PeerClose(int error)
{
    if (State() != wsConnected)
        return;
    ++m_gen;
    SetState(wsClosed);
    TriggerSessionClosed(error);
}

void ScriptedSocket::Play(const QList<QByteArray>& pieces, int gapMs, bool close)
{
    if (!m_player) {
        m_player = new QTimer(this);
        m_player->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_player, &QTimer::timeout, this, [this] { PlayNext(); });
    }
    m_script = pieces;
    m_closeAfterScript = close;
    m_scriptGen = m_gen;
    m_player->start(gapMs);
}

void ScriptedSocket::PlayNext()
{
    if (m_scriptGen != m_gen || State() != wsConnected) {
        m_player->stop();
        return;
    }
    if (m_script.isEmpty()) {
        m_player->stop();
        if (m_closeAfterScript)
            PeerClose(0);
        return;
    }
    // Feed runs the client's data handler, which may destroy this socket; the QPointer tells
    // whether m_player may still be touched.
    QPointer<ScriptedSocket> self(this);
    Feed(m_script.takeFirst());
    // Without a close to follow, the timer stops on the last piece instead of ticking once more
    // only to find an empty script.
    if (self && m_script.isEmpty() && !m_closeAfterScript)
        m_player->stop();
}
