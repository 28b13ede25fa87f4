#pragma once

#include "platform/wsocket.h"

#include <QByteArray>
#include <QList>

#include <functional>

class QTimer;

// A connection layer without a network, driven by hand. A lookup of any
// host gives 127.0.0.1 and a connect succeeds, each reported from the event
// loop as the real layer does; reply bytes arrive when the test feeds them
// and the peer closes when the test says so. Every byte the client sends is
// recorded. For tests that need exact timing or byte-by-byte delivery, and
// for the fuzz target of the client.
class ScriptedSocket : public TWSocket
{
public:
    ScriptedSocket() = default;
    ~ScriptedSocket() override;

    void DnsLookup(const QString& host) override;
    void CancelDnsLookup() override;
    int Connect(const QString& addr, quint16 port, const QString& localAddr) override;
    qint64 Send(const char* data, qint64 len) override;
    qint64 RcvdCount() const override { return m_in.size(); }
    qint64 Receive(char* buffer, qint64 maxLen) override;
    void Close() override;
    void Abort() override;
    void Shutdown() override;

    // ---- test side ----
    // Bytes arrive now (dropped when no connection is open).
    void Feed(const QByteArray& bytes);
    // The peer closes the connection; a non-zero error is a reset.
    void PeerClose(int error = 0);
    // Feeds the pieces one by one, gapMs apart on the event loop, the first
    // gapMs from now; then closes when `close` is set. A new connection or a
    // close stops what is left.
    void Play(const QList<QByteArray>& pieces, int gapMs, bool close);

    // Called once a connection is made and the client has been told (it has
    // sent its request header then).
    std::function<void(ScriptedSocket*)> OnConnected;

    int Connections() const { return m_connections; }
    // Everything the client sent, over all connections.
    QByteArray Sent() const { return m_sent; }

private:
    template <class F> void Post(F f);
    void PlayNext();

    QByteArray m_in;
    QByteArray m_sent;
    int m_connections = 0;
    // Raised whenever the connection changes, so that posted work of an
    // old one is recognised and dropped.
    int m_gen = 0;
    QTimer* m_player = nullptr;
    QList<QByteArray> m_script;
    bool m_closeAfterScript = false;
    int m_scriptGen = 0;
};
