/*
 * Builds the service's form messages and runs one message through a THttpCli.
 * ConfigureServiceClient sets a client up, and PostServiceMessage gives it fresh body and reply
 * buffers and starts a POST. TakeServiceReply, called at completion, frees both buffers and
 * returns the body of a successful reply. SearchMatchCount and IsTrueReply read what the service
 * answered.
 */
#include "net/service_messages.h"

#include "net/http_cli.h"
#include "util/gbk.h"

#include <QBuffer>

#include <algorithm>

QByteArray ServiceEndpoint(const QString& baseUrl)
{
    // The endpoint name is appended to the base URL as it stands, with no separator added.
    return baseUrl.toUtf8() + "vexa_client.php";
}

QString DetailPageUrl(const QString& baseUrl, const QByteArray& fileId)
{
    // The file id is GBK bytes and is converted to Unicode before it joins the URL text.
    return baseUrl + QStringLiteral("vexa-") + Gbk::toUnicode(fileId);
}

QByteArray FormValue(const QByteArray& value)
{
    QByteArray out;
    out.reserve(value.size());
    // Examples: "C++" becomes "C%2B%2B" and "a&b" becomes "a%26b"; spaces and bytes from 0x80 up
    // go out unchanged.
    for (char c : value) {
        switch (c) {
        case '%':
            out.append("%25");
            break;
        case '&':
            out.append("%26");
            break;
        case '+':
            out.append("%2B");
            break;
        case '=':
            out.append("%3D");
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

QByteArray SearchMessage(const QByteArray& keyword)
{
    return "action=search&word=" + FormValue(keyword);
}

QByteArray CommendMessage()
{
    return "action=commend";
}

QByteArray ReviewMessage(const QByteArray& fileId, const QByteArray& score)
{
    return "action=review&file_id=" + FormValue(fileId) + "&score=" + FormValue(score);
}

QByteArray ReportMessage(const QByteArray& content, const QByteArray& fileId)
{
    return "action=report&content=" + FormValue(content) + "&file_id=" + FormValue(fileId);
}

void ConfigureServiceClient(THttpCli& client, const QString& name)
{
    client.setObjectName(name);
    client.SetRequestVer("1.0");
    client.SetAgent("vexa-client-http");
    client.SetAccept("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    client.SetContentTypePost("application/x-www-form-urlencoded");
    client.SetNoCache(false);
    client.SetFollowRelocation(true);
    client.SetLocationChangeMaxCount(5);
    client.SetLocalAddr("0.0.0.0");
    client.SetServerAuth(httpAuthNone);
    client.SetProxyAuth(httpAuthNone);
    client.SetOptions(0);
    client.SetTimeout(30);
    client.SetBandwidthLimit(10000);
    client.SetBandwidthSampling(1000);
    // The total timeout is what bounds a trickling reply to kServiceReplyTimeout milliseconds.
    client.SetTotalTimeout(kServiceReplyTimeout);
}

void PostServiceMessage(THttpCli& client, const QByteArray& url, const QByteArray& body,
                        qint64 replyLimit)
{
    // Both buffers are children of the client, so they are freed with it if no completion ever
    // takes them.
    auto* request = new QBuffer(&client);
    request->setData(body);
    request->open(QIODevice::ReadOnly);
    auto* reply = new QBuffer(&client);
    reply->open(QIODevice::ReadWrite);

    // A busy client refuses before it looks at anything; the running
    // request keeps its own buffers.
    QIODevice* const runningSend = client.SendStream();
    QIODevice* const runningRcvd = client.RcvdStream();
    const QByteArray runningUrl = client.URL();
    // The running request's settings are saved because the setters below change them before
    // PostASync can refuse.
    const qint64 runningLimit = client.MaxBodySize();
    client.SetSendStream(request);
    client.SetRcvdStream(reply);
    client.SetURL(url);
    client.SetContentTypePost("application/x-www-form-urlencoded");
    client.SetMaxBodySize(replyLimit);
    try {
        client.PostASync();
    } catch (...) {
        // On refusal the running request gets its streams, URL and limit back, and the new buffers
        // are deleted before the exception reaches the caller.
        client.SetSendStream(runningSend);
        client.SetRcvdStream(runningRcvd);
        client.SetURL(runningUrl);
        client.SetMaxBodySize(runningLimit);
        delete request;
        delete reply;
        throw;
    }
}

std::optional<QByteArray> TakeServiceReply(THttpCli& client, quint16 errCode)
{
    // Both streams are cleared on the client, so it never keeps a pointer to a deleted buffer.
    delete client.SendStream();
    client.SetSendStream(nullptr);
    QIODevice* const reply = client.RcvdStream();
    client.SetRcvdStream(nullptr);
    std::optional<QByteArray> body;
    if (errCode == 0 && client.StatusCode() == 200 && reply) {
        // Writing the reply left the buffer's position at its end, so it is rewound before
        // reading.
        reply->seek(0);
        body = reply->readAll();
    }
    // Freed on every path, also when the request failed and no body is returned.
    delete reply;
    return body;
}

std::optional<qint64> SearchMatchCount(const THttpCli& client)
{
    static const QByteArray name = "x-total-count:";
    // The header name is matched without regard to case, and the first matching line decides even
    // when its value is refused.
    for (const QByteArray& line : client.RcvdHeader()) {
        if (!line.toLower().startsWith(name))
            continue;
        const QByteArray digits = line.mid(name.size()).trimmed();
        bool ok = false;
        const qint64 count = digits.toLongLong(&ok);
        // Digits only: no sign, no blanks, nothing a reader would guess at.
        const bool plain =
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Example: "X-Total-Count: 42" gives 42, while "+42" parses but is not plain digits and
        // gives none; a value too large for qint64 fails to parse.
        return ok && plain && !digits.isEmpty() ? std::optional<qint64>(count) : std::nullopt;
    }
    return std::nullopt;
}

bool IsTrueReply(const QByteArray& reply)
{
    // A reply with anything around the word, such as "true\n", does not count.
    return reply == "true";
}
