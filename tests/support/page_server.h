#pragma once

#include "tests/support/request_reader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

// A loopback web server for the preview tests: serves fixed pages as often
// as they are asked for, records every requested path, and holds back the
// pages a test holds until it releases them.
class PageServer : public QObject
{
    Q_OBJECT

public:
    explicit PageServer(QObject* parent = nullptr);

    bool Listen();
    // "http://127.0.0.1:" + port
    QString BaseUrl() const;
    void AddPage(const QString& path, const QByteArray& html);
    // Answers `path` with `reply` as it stands: status line, header and body.
    void AddRawReply(const QString& path, const QByteArray& reply);
    // Requests for a held page (one added before) wait, unanswered, until
    // it is released; after that it is served at once again.
    void Hold(const QString& path);
    void Release(const QString& path);
    QStringList RequestedPaths() const { return m_paths; }

private:
    struct Page
    {
        QByteArray html;
        QByteArray raw;
        bool held = false;
    };
    struct Waiting
    {
        QString path;
        QPointer<QTcpSocket> socket;
    };
    void Accept();
    void Read(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const QString& path);

    QTcpServer* m_server;
    QHash<QString, Page> m_pages;
    QStringList m_paths;
    QList<Waiting> m_waiting;
    // Connections whose request has not come whole yet.
    QHash<QTcpSocket*, TestRequestReader> m_readers;
};
