#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class THttpCli;

// The completion of a service message sent with PostServiceMessage, read
// the same way by every window: the client's buffers are released, how the
// exchange went is handed to `report` (the failure's text, or an empty
// text when it succeeded), and the reply body comes back when it
// succeeded.
std::optional<QByteArray> ReadServiceCompletion(THttpCli& client, quint16 errCode,
                                                const std::function<void(const QString&)>& report);
