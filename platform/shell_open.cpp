#include "platform/shell_open.h"

#include "platform/session_bus.h"

#include <QDesktopServices>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <utility>

namespace {

std::function<void(const QUrl&)>& openHook()
{
    static std::function<void(const QUrl&)> hook;
    return hook;
}

// The environment the user's session gave the client: the browser may use
// (or start) a session bus of its own.
QProcessEnvironment UserEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString bus = QStringLiteral("DBUS_SESSION_BUS_ADDRESS");
    if (environment.value(bus) == QLatin1String(TSessionBus::kNoBus))
        environment.remove(bus);
    return environment;
}

} // namespace

bool TShell::OpenUrl(const QUrl& url)
{
    if (openHook()) {
        openHook()(url);
        return true;
    }
    // The desktop's own opener, which follows the user's choice of
    // browser; without it, whatever Qt finds (a portal, $BROWSER, a known
    // browser).
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        QProcess process;
        process.setProgram(opener);
        process.setArguments({QString::fromUtf8(url.toEncoded())});
        process.setProcessEnvironment(UserEnvironment());
        if (process.startDetached())
            return true;
    }
    return QDesktopServices::openUrl(url);
}

bool TShell::IsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
            scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
}

void TShell::SetOpenHook(std::function<void(const QUrl&)> hook)
{
    openHook() = std::move(hook);
}
