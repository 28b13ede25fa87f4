#include "platform/session_bus.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The per-user bus as libdbus finds it: a socket of this user.
bool UserBusExists()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    struct stat info = {};
    return ::lstat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_uid == ::getuid();
}

} // namespace

void TSessionBus::StartNoneOfOurOwn()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if ((address && *address) || UserBusExists())
        return;
    // An address of no known transport: libdbus and GLib refuse it without
    // falling back to starting a bus ("autolaunch:").
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
}
