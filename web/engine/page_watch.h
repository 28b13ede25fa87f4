#pragma once

#include "web/engine/page_bounds.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>

class TEngineBackend;

// Where a view's document comes from.
enum class TDocumentSource
{
    // A local file, an empty page or the client's own page.
    Own,
    // An address given to the view.
    Network,
    // A new window that a page opened into the view.
    Opened,
};

// Keeps pages from taking the client down. Every renderer gets a memory
// cap; a page is stopped (its renderer ended, see TEngineBackend::StopPage)
// when its renderer reaches that cap, when it keeps the client's event loop
// busy with requests, or, for documents not of the client's own, when the
// client's memory grows past its bound while it runs. The watch looks at the
// pages every PageBounds::kWatchIntervalMs while any is watched, and costs
// nothing otherwise. One serves the whole engine.
class TPageWatch : public QObject
{
public:
    TPageWatch();

    // `backend` shows a new document: it is watched from now on, measured
    // against the client's memory as it stands now.
    void Begin(TEngineBackend& backend, TDocumentSource source);
    void End(TEngineBackend& backend);
    // Caps the renderer of the backend's page once it is known; the
    // renderer may already run the page's scripts.
    void CapRenderer(TEngineBackend& backend);
    // Ends the renderer of a page that was replaced, unless it also renders
    // another view's document: a page that holds its renderer (a script
    // loop) could otherwise go on in the pop-up windows it opened.
    void EndRenderer(int64_t pid);

private:
    struct Watched
    {
        TDocumentSource source = TDocumentSource::Own;
        int64_t baselineKib = 0;
        int64_t cappedPid = 0;
        std::array<int, PageBounds::kRequestWindowTicks> requests{};
        int tick = 0;
    };
    void Check();
    // The renderer's id, 0 while there is none.
    int64_t Cap(TEngineBackend& backend, Watched& watched);

    QHash<TEngineBackend*, Watched> m_pages;
    QTimer m_timer;
};
