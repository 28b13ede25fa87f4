#include "web/engine/html_engine.h"

#include "platform/process_user.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QWebEngineProfile>

namespace {

QWebEngineProfile* profile = nullptr;

// Read by the engine when it starts. Its own texts (error pages, the
// page's context menu) in the program's language, Chinese; its
// diagnostics, meant for its developers, kept off the user's terminal. A
// developer's own flags and logging rules come first.
void PrepareEngine()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--lang="))
        flags += " --lang=zh-CN";
    if (!flags.contains("--log-level=") && !flags.contains("--enable-logging"))
        flags += " --disable-logging --log-level=3";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    // Rules of QT_LOGGING_RULES take precedence over these.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine*=false"));
}

} // namespace

bool THtmlEngine::Started()
{
    return profile != nullptr;
}

QWebEngineProfile* THtmlEngine::Profile()
{
    if (!profile) {
        // The engine's sandbox refuses to run as root; only then is it
        // switched off, before the engine starts.
        if (TProcessUser::IsSuperuser())
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        PrepareEngine();
        // Off the record: a profile without a storage name. It lives as
        // long as the application object, after every view is gone.
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QObject::connect(profile, &QObject::destroyed, [] { profile = nullptr; });
    }
    return profile;
}
