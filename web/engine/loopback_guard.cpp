/*
 * Blocks any engine request whose URL reaches a loopback listener owned by another user;
 * OtherUsersListener checks each loopback address of the URL's host and returns the first such
 * owner.
 */
#include "web/engine/loopback_guard.h"

#include <QUrl>

quint16 TLoopbackGuard::Port(const QUrl& url)
{
    const QString scheme = url.scheme();
    // An explicit port wins; otherwise ws and http default to 80 and wss and https to 443, while
    // other schemes give 0 and are never blocked.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return quint16(url.port(80));
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return quint16(url.port(443));
    return 0;
}

std::optional<TListenerOwner> TLoopbackGuard::OtherUsersListener(const QUrl& url)
{
    const quint16 port = Port(url);
    if (port == 0)
        return std::nullopt;
    for (const QHostAddress& address : TListenerOwner::LoopbackAddresses(url.host())) {
        const TListenerOwner owner = TListenerOwner::Find(address, port);
        if (owner.kind == TListenerOwner::OtherUser)
            return owner;
    }
    return std::nullopt;
}

void TLoopbackGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (OtherUsersListener(info.requestUrl()))
        info.block(true);
}
