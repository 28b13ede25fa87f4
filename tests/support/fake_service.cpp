/*
 * Wraps ScriptedServer as a scripted HTTP service. Replies are queued in order as raw HTTP/1.0
 * bytes, each with an optional delay, and the bodies of parsed requests can be read back and their
 * form fields decoded.
 */
#include "tests/support/fake_service.h"

FakeService::FakeService() = default;

bool FakeService::Start()
{
    return m_server.Listen();
}

QString FakeService::BaseUrl() const
{
    return QString::fromLatin1(m_server.BaseUrl()) + QLatin1Char('/');
}

QByteArray FakeService::ReplyBytes(int status, const QByteArray& body)
{
    // Content-Length is taken from the body, so the client reads exactly that many bytes.
    return "HTTP/1.0 " + QByteArray::number(status) +
           " Scripted\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nContent-Type: text/html\r\n\r\n" + body;
}

void FakeService::Reply(int status, const QByteArray& body, int delayMs)
{
    ScriptedServer::Reply reply = ScriptedServer::Reply::Raw(ReplyBytes(status, body));
    reply.delayMs = delayMs;
    m_server.Enqueue(reply);
}

QList<QByteArray> FakeService::Bodies() const
{
    QList<QByteArray> bodies;
    for (const TestRequest& request : m_server.ParsedRequests())
        bodies << request.body;
    return bodies;
}

// The first field with a matching name wins. A field without "=" and a missing field both give an
// empty result. For example, "a=1&skin+id=x%26y" with key "skin id" yields "x&y".
QByteArray FakeService::FormField(const QByteArray& body, const QString& key)
{
    // application/x-www-form-urlencoded as browsers and servers decode it:
    // fields split at "&", name and value at the first "=", "+" a blank,
    // then %XX decoded to bytes.
    const auto decode = [](QByteArray text) {
        text.replace('+', ' ');
        return QByteArray::fromPercentEncoding(text);
    };
    for (const QByteArray& field : body.split('&')) {
        const qsizetype equals = field.indexOf('=');
        const QByteArray name = decode(equals < 0 ? field : field.left(equals));
        if (name == key.toLatin1())
            return equals < 0 ? QByteArray() : decode(field.mid(equals + 1));
    }
    return {};
}
