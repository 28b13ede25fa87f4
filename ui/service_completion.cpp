/*
 * Builds the failure text from the client's status code and URL before TakeServiceReply releases
 * the client's buffers, then reports it and returns the reply.
 */
#include "ui/service_completion.h"

#include "net/http_cli.h"
#include "net/service_messages.h"
#include "ui/service_failure_text.h"

std::optional<QByteArray> ReadServiceCompletion(THttpCli& client, quint16 errCode,
                                                const std::function<void(const QString&)>& report)
{
    const QString failure = ServiceFailureText(errCode, client.StatusCode(), client.URL());
    std::optional<QByteArray> reply = TakeServiceReply(client, errCode);
    report(failure);
    return reply;
}
