#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace {

std::function<void(const QUrl&)>& openHook()
{
    static std::function<void(const QUrl&)> hook;
    return hook;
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
    if (!opener.isEmpty() && QProcess::startDetached(opener, {QString::fromUtf8(url.toEncoded())}))
        return true;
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
