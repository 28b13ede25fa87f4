/*
 * Answers loopback requests from a script. Accept wraps each connection in a Conn, and Read
 * answers each whole request with the next queued Reply, else the Responder's, else a close.
 * Answer marks the connection busy; after delayMs, SendPiece writes the pieces one timer tick
 * apart, cuts them short for resetAfter, then pours the endless body or carries out the After
 * action. While a connection is answering, further requests wait in its reader.
 */
#include "tests/support/scripted_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

ScriptedServer::Reply ScriptedServer::Reply::Raw(const QByteArray& bytes, After after)
{
    Reply r;
    r.pieces << bytes;
    r.after = after;
    return r;
}

ScriptedServer::Reply ScriptedServer::Reply::Split(const QByteArray& bytes, const QList<int>& cuts,
                                                   int gapMs, After after)
{
    Reply r;
    int from = 0;
    // Cuts that are not strictly after the previous one, or not inside the bytes, are skipped. For
    // "abcdef" with cuts {2, 2, 9, 4} the pieces are "ab", "cd" and "ef".
    for (int cut : cuts) {
        if (cut <= from || cut >= bytes.size())
            continue;
        r.pieces << bytes.mid(from, cut - from);
        from = cut;
    }
    r.pieces << bytes.mid(from);
    r.gapMs = gapMs;
    r.after = after;
    return r;
}

ScriptedServer::ScriptedServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ScriptedServer::Accept);
}

ScriptedServer::~ScriptedServer()
{
    // Conns are deleted only here, so the Conn pointers captured by the lambdas below outlive
    // every callback. A socket already destroyed is skipped through the QPointer.
    for (Conn* c : m_conns) {
        if (c->socket)
            c->socket->abort();
        delete c;
    }
}

bool ScriptedServer::Listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

void ScriptedServer::StopListening()
{
    m_server->close();
}

quint16 ScriptedServer::Port() const
{
    return m_server->serverPort();
}

QByteArray ScriptedServer::BaseUrl() const
{
    return "http://127.0.0.1:" + QByteArray::number(Port());
}

void ScriptedServer::Enqueue(const Reply& reply)
{
    m_replies << reply;
}

QList<QByteArray> ScriptedServer::Requests() const
{
    QList<QByteArray> raw;
    raw.reserve(m_requests.size());
    for (const TestRequest& request : m_requests)
        raw << request.raw;
    return raw;
}

QByteArray ScriptedServer::AllReceived() const
{
    QByteArray all;
    for (const Conn* c : m_conns)
        all += c->all;
    return all;
}

void ScriptedServer::Accept()
{
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        ++m_connectionCount;
        s->setParent(this);
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* conn = new Conn;
        conn->socket = s;
        m_conns << conn;
        connect(s, &QTcpSocket::readyRead, this, [this, conn] { Read(conn); });
    }
}

void ScriptedServer::Read(Conn* conn)
{
    if (!conn->socket)
        return;
    const QByteArray data = conn->socket->readAll();
    conn->reader.Feed(data);
    conn->all += data;
    while (!conn->answering) {
        std::optional<TestRequest> request = conn->reader.Take();
        if (!request)
            return;
        m_requests << *request;
        if (!m_replies.isEmpty()) {
            Answer(conn, m_replies.takeFirst());
        } else if (Responder) {
            Answer(conn, Responder(request->raw));
        } else {
            conn->socket->disconnectFromHost();
            return;
        }
    }
}

void ScriptedServer::Answer(Conn* conn, const Reply& reply)
{
    conn->answering = true;
    QTimer::singleShot(reply.delayMs, this, [this, conn, reply] { SendPiece(conn, reply, 0, 0); });
}

void ScriptedServer::SendPiece(Conn* conn, Reply reply, int index, qint64 sent)
{
    QTcpSocket* s = conn->socket;
    if (!s)
        return;
    // Counting at the first piece ties the counts to the moment the delay has run out; a peer that
    // has gone by then is counted as unheard.
    if (index == 0) {
        ++m_answered;
        if (s->state() != QAbstractSocket::ConnectedState)
            ++m_unheard;
    }
    if (index < reply.pieces.size()) {
        QByteArray piece = reply.pieces[index];
        bool reset = false;
        // With resetAfter 10 and two 6-byte pieces, the first goes out whole (sent 6) and the
        // second is cut to 4 bytes. The reply then ends in a reset whatever its After value, and
        // any endless body is skipped.
        if (reply.resetAfter >= 0 && sent + piece.size() >= reply.resetAfter) {
            piece.truncate(reply.resetAfter - sent);
            reset = true;
        }
        s->write(piece);
        s->flush();
        sent += piece.size();
        if (!reset) {
            QTimer::singleShot(reply.gapMs, this, [this, conn, reply, index, sent] {
                SendPiece(conn, reply, index + 1, sent);
            });
            return;
        }
        reply.after = Reply::Reset;
    } else if (!reply.endless.isEmpty()) {
        const QByteArray fill = reply.endless;
        // Each bytesWritten tops the buffer up again, so the body keeps flowing while the peer
        // reads and stops growing when it stops reading.
        connect(s, &QTcpSocket::bytesWritten, this, [this, conn, fill] { Pour(conn, fill); });
        Pour(conn, fill);
        return;
    }
    switch (reply.after) {
    case Reply::Close:
        s->disconnectFromHost();
        break;
    case Reply::KeepOpen:
        // Re-entering Read takes a request already buffered on this connection; without this call,
        // that request would wait until more bytes arrived.
        conn->answering = false;
        Read(conn);
        break;
    case Reply::Reset: {
        // Give the bytes a moment to leave, then reset (linger 0 sends RST).
        QTimer::singleShot(20, this, [conn] {
            if (QTcpSocket* sock = conn->socket) {
                linger l{1, 0};
                ::setsockopt(int(sock->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
                sock->abort();
            }
        });
        break;
    }
    case Reply::Silent:
        break;
    }
}

void ScriptedServer::Pour(Conn* conn, const QByteArray& fill)
{
    // Only as much ahead of the peer as a socket buffer: the server itself
    // stays small however long the body runs.
    constexpr qint64 kAhead = 256 * 1024;
    QTcpSocket* s = conn->socket;
    if (!s || s->state() != QAbstractSocket::ConnectedState)
        return;
    // Starting from an empty buffer, a 1000-byte fill is written 263 times: 263000 is the first
    // total at or over 262144.
    while (s->bytesToWrite() < kAhead) {
        s->write(fill);
        m_poured += fill.size();
    }
}
