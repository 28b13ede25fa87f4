/*
 * Runs a loopback TCP server that answers HTTP/1.0 from in-memory tables. POSTs get listReply or a
 * failure status; GETs look up files by "action:skin_id" and are served whole or as one byte
 * range. Each socket has its own TestRequestReader, so a request split across reads is assembled,
 * and several requests in one read are all answered. Holding parks download GETs until
 * SetHolding(false), and trickle sends half of a range and keeps the rest until SetTrickle(false).
 * Each complete answer disconnects after writing.
 */
#include "tests/support/fake_skin_service.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

FakeSkinService::FakeSkinService(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can cover several sockets, so the loop drains them all.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Dropping the reader and held requests of a destroyed socket keeps SetHolding(false)
            // from writing to it; m_rests instead uses QPointer and skips null entries.
            connect(socket, &QObject::destroyed, this, [this, socket] {
                m_readers.remove(socket);
                // Walking backwards lets removeAt run without skipping entries.
                for (int i = m_held.size() - 1; i >= 0; --i)
                    if (m_held[i].first == socket)
                        m_held.removeAt(i);
            });
        }
    });
}

bool FakeSkinService::Listen()
{
    // Port 0 lets the system pick a free port, which BaseUrl reads back.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString FakeSkinService::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server->serverPort());
}

int FakeSkinService::DownloadRequestCount() const
{
    int count = 0;
    for (const Request& request : requests)
        count += request.method == "GET";
    return count;
}

void FakeSkinService::SetHolding(bool hold)
{
    m_holding = hold;
    if (hold)
        return;
    // Held requests are answered in arrival order from a copy, with the list already emptied.
    const auto held = m_held;
    m_held.clear();
    for (const auto& [socket, request] : held)
        Answer(socket, request);
}

void FakeSkinService::SetTrickle(bool trickle)
{
    m_trickle = trickle;
    if (trickle)
        return;
    const auto rests = m_rests;
    m_rests.clear();
    for (const auto& [socket, rest] : rests) {
        if (!socket)
            continue;
        // The rest of the range follows the half sent earlier, and then the connection closes.
        socket->write(rest);
        socket->disconnectFromHost();
    }
}

void FakeSkinService::Read(QTcpSocket* socket)
{
    TestRequestReader& reader = m_readers[socket];
    reader.Feed(socket->readAll());
    // Every complete request is recorded before it is held or answered, so held GETs count in
    // DownloadRequestCount. Only GETs are held; list POSTs are always answered.
    while (std::optional<Request> request = reader.Take()) {
        requests.append(*request);
        if (m_holding && request->method == "GET")
            m_held.append({socket, *request});
        else
            Answer(socket, *request);
    }
}

void FakeSkinService::Answer(QTcpSocket* socket, const Request& request)
{
    auto send = [socket](int status, const QByteArray& reason, const QByteArray& extra,
                         const QByteArray& body) {
        socket->write("HTTP/1.0 " + QByteArray::number(status) + " " + reason + "\r\n" + extra +
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    };
    if (request.method == "POST") {
        if (listStatus == 200)
            send(200, "OK", "", listReply);
        else
            send(listStatus, "Failed", "", "no");
        return;
    }
    const QUrlQuery query(QUrl::fromEncoded(request.target).query());
    // For "?action=downskin&skin_id=7" the key is "downskin:7"; absent items become empty strings.
    const QByteArray key = query.queryItemValue("action").toLatin1() + ":" +
                           query.queryItemValue("skin_id").toLatin1();
    if (!files.contains(key)) {
        send(404, "Not Found", "", "missing");
        return;
    }
    const QByteArray file = files.value(key);
    const QByteArray range = request.Field("Range");
    if (range.isEmpty()) {
        send(200, "OK", "", file);
        return;
    }
    // "bytes=a-b", b inclusive and clipped to the file.
    const QList<QByteArray> bounds = range.mid(6).split('-');
    const qsizetype begin = bounds.value(0).toLongLong();
    qsizetype end = bounds.value(1).isEmpty() ? file.size() - 1 : bounds.value(1).toLongLong();
    end = qMin(end, file.size() - 1);
    if (begin > end) {
        send(416, "Range Not Satisfiable", "", "");
        return;
    }
    const QByteArray part = file.mid(begin, end - begin + 1);
    const QByteArray contentRange = "Content-Range: bytes " + QByteArray::number(begin) + "-" +
                                    QByteArray::number(end) + "/" +
                                    QByteArray::number(file.size()) + "\r\n";
    if (m_trickle) {
        // The header announces the whole part but only its first half is sent, and the socket
        // stays open. An 11-byte part sends 5 bytes now and 6 later.
        const qsizetype half = part.size() / 2;
        socket->write("HTTP/1.0 206 Partial Content\r\n" + contentRange + "Content-Length: " +
                      QByteArray::number(part.size()) + "\r\n\r\n" + part.left(half));
        m_rests.append({socket, part.mid(half)});
        return;
    }
    send(206, "Partial Content", contentRange, part);
}
