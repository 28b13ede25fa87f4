#pragma once

#include <cstdint>

// What a page may cost. The figures behind each bound are in the README
// (web engine section); a detail page stays far below all of them.
namespace PageBounds {

// How often the watch looks at the pages.
constexpr int kWatchIntervalMs = 250;

// The JavaScript heap of a renderer (V8's old generation), in MB. A detail
// page uses a few MB; past the limit the renderer ends (out of memory).
constexpr int kScriptHeapMb = 256;

// Private writable memory (heap, buffers, anything the renderer allocates)
// of a renderer process, in KiB: the system refuses its allocations past
// it. A detail page's renderer holds about 90 MB.
constexpr int64_t kRendererDataKib = 1024 * 1024;
// A renderer this close to its cap has reached it: allocations fail one by
// one there, and a page that catches the failures would run on at the cap.
constexpr int64_t kRendererStopKib = kRendererDataKib / 8 * 7;

// Growth of the client's own resident memory while a page from the network
// runs, over what it held when the page started, in KiB. A detail page
// grows the client by up to 60 MB (a long page in a large window); the
// sanitizer build's quarantine adds about 150 MB during a flood.
constexpr int64_t kClientGrowthKib = 256 * 1024;

// Requests a page may raise at the client (title changes, dialogs, console
// messages, navigations, windows...) per second, averaged over
// kRequestWindowTicks looks of the watch. A detail page raises a few dozen
// while it loads.
constexpr int kRequestsPerSecond = 1000;
constexpr int kRequestWindowTicks = 8;

} // namespace PageBounds
