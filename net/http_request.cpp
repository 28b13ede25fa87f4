/*
 * Builds the request line and header field lines, without line ends, from a target and request
 * head; a body length below zero means no body, so Content-Type and Content-Length are then left
 * out.
 */
#include "net/http_request.h"

QList<QByteArray> RequestHeaderLines(const THttpTarget& target, const THttpRequestHead& head)
{
    const bool withBody = head.BodyLength >= 0;
    QList<QByteArray> lines;
    lines << head.Method + " " + RequestPath(target.Path) + " HTTP/" + head.Version;
    if (!head.Accept.isEmpty())
        lines << "Accept: " + head.Accept;
    if (withBody && !head.ContentType.isEmpty())
        lines << "Content-Type: " + head.ContentType;
    if (!head.Agent.isEmpty())
        lines << "User-Agent: " + head.Agent;
    // Port 80, or none, is left out of Host; port 8080 gives "Host: " + host + ":8080".
    if (target.Port.isEmpty() || target.Port == "80")
        lines << "Host: " + target.Host;
    else
        lines << "Host: " + target.Host + ":" + target.Port;
    if (head.NoCache)
        lines << "Pragma: no-cache";
    if (withBody)
        lines << "Content-Length: " + QByteArray::number(head.BodyLength);
    if (!head.RangeBegin.isEmpty() || !head.RangeEnd.isEmpty())
        lines << "Range: bytes=" + head.RangeBegin + "-" + head.RangeEnd;
    return lines;
}
