/*
 * Serves test pages over loopback. Accept gives each new connection a TestRequestReader, and Read
 * feeds that reader until one whole request comes. Read then records the path and either answers
 * at once or parks the socket in m_waiting when its page is held; Release answers the parked
 * sockets of that path. Answer writes a 404, the raw reply or a sized HTML page, then closes, so
 * each connection carries one request and one reply.
 */
#include "tests/support/page_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

PageServer::PageServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &PageServer::Accept);
}

bool PageServer::Listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString PageServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void PageServer::AddPage(const QString& path, const QByteArray& html)
{
    m_pages.insert(path, Page{html, QByteArray()});
}

void PageServer::AddRawReply(const QString& path, const QByteArray& reply)
{
    m_pages.insert(path, Page{QByteArray(), reply});
}

void PageServer::Hold(const QString& path)
{
    const auto page = m_pages.find(path);
    if (page != m_pages.end())
        page->held = true;
}

void PageServer::Release(const QString& path)
{
    const auto page = m_pages.find(path);
    if (page != m_pages.end())
        page->held = false;
    // The list is swapped out first so that waiters for other paths can be put back while the loop
    // runs. A waiter whose socket is already gone (a null QPointer) is dropped unanswered.
    QList<Waiting> waiting;
    waiting.swap(m_waiting);
    for (const Waiting& w : waiting) {
        if (w.path != path)
            m_waiting.append(w);
        else if (w.socket)
            Answer(w.socket, path);
    }
}

void PageServer::Accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_readers.insert(socket, TestRequestReader());
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Destroying the socket removes its reader, so a connection closed before its request came
        // whole leaves no entry keyed by a dead pointer.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_readers.remove(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
    }
}

// One request a connection: what comes after it is not read.
void PageServer::Read(QTcpSocket* socket)
{
    const auto reader = m_readers.find(socket);
    if (reader == m_readers.end())
        return;
    reader->Feed(socket->readAll());
    const std::optional<TestRequest> request = reader->Take();
    if (!request)
        return;
    // The reader is dropped once its request is taken, so later bytes on this connection find no
    // reader and are ignored by the check above.
    m_readers.erase(reader);
    const QString path = QString::fromLatin1(request->target);
    m_paths.append(path);
    const auto page = m_pages.constFind(path);
    if (page != m_pages.cend() && page->held)
        m_waiting.append(Waiting{path, socket});
    else
        Answer(socket, path);
}

void PageServer::Answer(QTcpSocket* socket, const QString& path)
{
    const auto page = m_pages.constFind(path);
    if (page == m_pages.cend()) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (!page->raw.isEmpty()) {
        socket->write(page->raw);
    } else {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                      "Content-Length: " +
                      QByteArray::number(page->html.size()) + "\r\nConnection: close\r\n\r\n" +
                      page->html);
    }
    socket->disconnectFromHost();
}
