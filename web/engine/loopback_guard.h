#pragma once

#include "platform/listener_owner.h"

#include <QWebEngineUrlRequestInterceptor>

#include <optional>

class QUrl;

// Keeps the engine's pages from a loopback port that another user of the
// machine listens on, as the client's own connections are kept (TWSocket):
// every request there (a document, a frame, a subresource, a web socket)
// is blocked before it is made. Qt 6.4 calls the guard on the GUI thread;
// it keeps no state, so any thread would do.
//
// Qt calls it for a redirect only once the redirect is being followed, too
// late to keep the request back: the page refuses redirected navigations to
// such a port itself (THtmlPage), before they are followed.
class TLoopbackGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // The listener of another user that a request to `url` would reach.
    static std::optional<TListenerOwner> OtherUsersListener(const QUrl& url);
    // The port a request to `url` goes to; 0 for a scheme of no network.
    static quint16 Port(const QUrl& url);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};
