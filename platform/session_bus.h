#pragma once

// The desktop session's message bus (D-Bus). Where the session has none,
// Qt's D-Bus, its accessibility bridge and the web engine would each ask
// libdbus for one, and libdbus would start its own on X11 (dbus-launch and a
// dbus-daemon that outlive the client, with a file under ~/.dbus).
class TSessionBus
{
public:
    // The address that leads nowhere. Programs the client starts for the
    // user (the browser) get the session as it was, without it.
    static constexpr const char* kNoBus = "disabled:";

    // Called first in main, before anything reaches the bus: where the
    // session has no bus (no DBUS_SESSION_BUS_ADDRESS and no socket at
    // $XDG_RUNTIME_DIR/bus), the bus address becomes one that leads
    // nowhere, so every connection fails at once and nothing is started.
    // A session with a bus keeps it.
    static void StartNoneOfOurOwn();
};
