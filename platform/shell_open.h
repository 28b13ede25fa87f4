#pragma once

#include <QUrl>

#include <functional>

// The system shell's "open" of an address: the default browser shows it.
// Tests install a hook that receives the address instead of opening it.
class TShell
{
public:
    // False when the system has nothing that could open the address (no
    // xdg-open, no browser Qt knows); what the opener then does with the
    // address is its own business.
    static bool OpenUrl(const QUrl& url);
    // An absolute http:// or https:// address with a host: the only kind
    // of address from the service that may be handed to the browser.
    static bool IsWebAddress(const QUrl& url);
    static void SetOpenHook(std::function<void(const QUrl&)> hook);
};
