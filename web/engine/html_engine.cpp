#include "web/engine/html_engine.h"

#include "platform/process_user.h"
#include "web/engine/page_bounds.h"
#include "web/engine/page_watch.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

namespace {

QWebEngineProfile* profile = nullptr;

// The engine's command line is the client's alone: whatever the user's
// environment holds for it is replaced, so it can neither lift the
// renderers' bounds nor switch off what the client relies on.
void SetEngineFlags()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArrayLiteral("--js-flags=--max-old-space-size=") +
                                              QByteArray::number(PageBounds::kScriptHeapMb));
}

} // namespace

QWebEngineProfile* THtmlEngine::Profile()
{
    if (!profile) {
        // The engine's sandbox refuses to run as root; only then is it
        // switched off, before the engine starts.
        if (TProcessUser::IsSuperuser())
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        SetEngineFlags();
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
