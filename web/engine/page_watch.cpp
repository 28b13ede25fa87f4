/*
 * Keeps one record per watched backend in m_pages and samples them all on a timer that runs only
 * while the map is not empty. Begin records the document's source and the client's memory at that
 * moment, and CapRenderer and each check apply the renderer's data limit once per renderer id.
 * Check stops a page for renderer memory, client growth or request rate, in that order of
 * precedence, going through End and then TEngineBackend::StopPage.
 */
#include "web/engine/page_watch.h"

#include "platform/process_memory.h"
#include "web/engine/engine_backend.h"
#include "web/engine/html_page.h"

#include <numeric>
#include <utility>
#include <vector>

using namespace PageBounds;

TPageWatch::TPageWatch()
{
    m_timer.setInterval(kWatchIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TPageWatch::Check);
}

void TPageWatch::Begin(TEngineBackend& backend, TDocumentSource source)
{
    Watched watched;
    watched.source = source;
    watched.baselineKib = TProcessMemory::ResidentKib(0);
    // QHash::insert replaces an existing entry, so a backend starting a new document also resets
    // its baseline, cap record and request counts.
    m_pages.insert(&backend, watched);
    m_timer.start();
}

void TPageWatch::End(TEngineBackend& backend)
{
    m_pages.remove(&backend);
    if (m_pages.isEmpty())
        m_timer.stop();
}

void TPageWatch::CapRenderer(TEngineBackend& backend)
{
    const auto watched = m_pages.find(&backend);
    if (watched != m_pages.end())
        Cap(backend, *watched);
}

int64_t TPageWatch::Cap(TEngineBackend& backend, Watched& watched)
{
    const int64_t pid = backend.Page()->renderProcessPid();
    // A new renderer id is capped again; an unchanged one is not limited twice.
    if (pid != 0 && pid != watched.cappedPid) {
        // Should the system refuse, the watch still stops the page at the cap.
        TProcessMemory::LimitData(pid, kRendererDataKib);
        watched.cappedPid = pid;
    }
    return pid;
}

void TPageWatch::EndRenderer(int64_t pid)
{
    if (pid == 0)
        return;
    // A renderer still showing a watched document that is not an opened window is left running;
    // one matching only opened windows, or nothing, is killed.
    for (auto watched = m_pages.cbegin(); watched != m_pages.cend(); ++watched)
        if (watched->source != TDocumentSource::Opened &&
            watched.key()->Page()->renderProcessPid() == pid)
            return;
    TProcessMemory::Kill(pid);
}

void TPageWatch::Check()
{
    const int64_t clientKib = TProcessMemory::ResidentKib(0);
    // With 1000 per second, 8 ticks and 250 ms, this is 2000 requests across the last 2 seconds.
    constexpr int kRequestBound =
        kRequestsPerSecond * kRequestWindowTicks * kWatchIntervalMs / 1000;
    std::vector<std::pair<TEngineBackend*, THtmlStop>> stops;
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        TEngineBackend& backend = *it.key();
        Watched& watched = *it;
        const int64_t pid = Cap(backend, watched);
        // The eight-slot ring is overwritten oldest first, so the sum covers only the latest eight
        // looks.
        watched.requests[watched.tick++ % kRequestWindowTicks] = backend.Page()->TakeRequests();
        const int requests = std::accumulate(watched.requests.begin(), watched.requests.end(), 0);
        THtmlStop stop;
        // The stop threshold is 7/8 of the cap: 917504 KiB of the 1048576 KiB limit.
        if (pid != 0 && TProcessMemory::DataKib(pid) >= kRendererStopKib) {
            stop.cause = THtmlStop::Cause::RendererMemory;
            stop.bound = kRendererDataKib;
        } else if (watched.source != TDocumentSource::Own &&
                   clientKib - watched.baselineKib > kClientGrowthKib) {
            stop.cause = THtmlStop::Cause::ClientMemory;
            stop.bound = kClientGrowthKib;
        } else if (requests > kRequestBound) {
            stop.cause = THtmlStop::Cause::Requests;
            stop.bound = kRequestsPerSecond;
        } else {
            continue;
        }
        stops.emplace_back(&backend, stop);
    }
    // A stopped page is watched no more: its renderer's id is stale once it
    // has ended.
    for (auto& [backend, stop] : stops) {
        // Stops are applied after the loop because End and StopPage both remove entries from
        // m_pages, which would break the iteration above.
        End(*backend);
        backend->StopPage(stop);
    }
}
