#include "web/engine/html_engine.h"

#include "platform/process_user.h"
#include "web/engine/page_bounds.h"
#include "web/engine/page_watch.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QWebEngineProfile>

namespace {

QWebEngineProfile* profile = nullptr;

// Read by the engine when it starts. Its command line is the client's
// alone: whatever the user's environment holds for it is replaced, so it
// can neither lift the renderers' bounds nor switch off what the client
// relies on. The engine's own texts (its context menu) are in the
// program's language, Chinese; its diagnostics, meant for its developers,
// stay off the user's terminal.
void PrepareEngine()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArrayLiteral("--js-flags=--max-old-space-size=") +
                                              QByteArray::number(PageBounds::kScriptHeapMb) +
                                              " --lang=zh-CN --disable-logging --log-level=3");
    // Rules of QT_LOGGING_RULES take precedence over these.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine*=false"));
}

} // namespace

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

TPageWatch& THtmlEngine::Watch()
{
    static TPageWatch watch;
    return watch;
}
