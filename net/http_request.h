#pragma once

#include "net/http_target.h"

#include <QByteArray>
#include <QList>

// What goes into a request's header besides its target. Empty texts give
// no line.
struct THttpRequestHead
{
    QByteArray Method = "GET"; // "GET", "POST", "PUT" or "HEAD"
    QByteArray Version = "1.0";
    QByteArray Accept;
    QByteArray ContentType; // sent with a body only
    QByteArray Agent;
    bool NoCache = false;
    // Bytes of body to follow; -1: the request has no body.
    qint64 BodyLength = -1;
    // A Range line when either is non-empty.
    QByteArray RangeBegin;
    QByteArray RangeEnd;
};

// The header lines of a request, without their CR LF and without the empty
// line that ends the header: the request line, then Accept, Content-Type,
// User-Agent, Host, Pragma, Content-Length and Range.
QList<QByteArray> RequestHeaderLines(const THttpTarget& target, const THttpRequestHead& head);
