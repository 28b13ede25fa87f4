#pragma once

#include "tests/support/request_reader.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

// A loopback web server for the preview tests: serves fixed pages as often
// as they are asked for, optionally late, and records every requested path.
class PageServer : public QObject
{
    Q_OBJECT

public:
    explicit PageServer(QObject* parent = nullptr);

    bool Listen();
    // "http://127.0.0.1:" + port
    QString BaseUrl() const;
    void AddPage(const QString& path, const QByteArray& html, int delayMs = 0);
    // Answers `path` with `reply` as it stands: status line, header and body.
    void AddRawReply(const QString& path, const QByteArray& reply);
    QStringList RequestedPaths() const { return m_paths; }

private:
    struct Page
    {
        QByteArray html;
        int delayMs = 0;
        QByteArray raw;
    };
    void Accept();
    void Read(QTcpSocket* socket);

    QTcpServer* m_server;
    QHash<QString, Page> m_pages;
    QStringList m_paths;
    // Connections whose request has not come whole yet.
    QHash<QTcpSocket*, TestRequestReader> m_readers;
};
