#pragma once

#include <QString>

#include <cstdint>

class QUrl;
class QWidget;

// Why a view lost its page: the engine's watch stopped it for passing one of
// its bounds, or its renderer ended on its own (crashed, killed from outside,
// or out of memory in a way the engine cannot tell apart from a crash).
struct THtmlStop
{
    enum class Cause
    {
        // The client's own memory grew past its bound while the page ran.
        ClientMemory,
        // The page kept the client's event loop busy with its requests
        // (title changes, dialogs, console messages, navigations...).
        Requests,
        // The page's renderer reached its memory ceiling.
        RendererMemory,
        // The renderer ended without the watch.
        RendererEnded,
    };
    // How a renderer that ended on its own went.
    enum class Ending
    {
        Normal,
        Abnormal,
        Crashed,
        Killed,
    };

    Cause cause = Cause::RendererEnded;
    // The address of the document that was stopped.
    QString url;
    // The bound passed: KiB for the memory causes, requests a second for
    // Requests.
    int64_t bound = 0;
    Ending ending = Ending::Crashed;
    int exitCode = 0;
};

// The engine side of one THtmlView. The web engine lives in a module of
// its own, loaded when the first view starts its engine, so that starting
// the client does not pay for loading the engine's libraries.
class THtmlBackend
{
public:
    virtual ~THtmlBackend() = default;

    // The widget the engine draws into, a child of the view.
    virtual QWidget* Widget() = 0;
    // A document starts in a page (and renderer) of its own unless the one
    // before was the client's own: whatever a page does (a script loop, a
    // dialog loop, a beforeunload handler) cannot hold up what follows it.
    virtual void SetUrl(const QUrl& url) = 0;
    // The client's own document (a failure page).
    virtual void SetHtml(const QString& html) = 0;
    virtual QString Url() const = 0;
    // Runs a script in the top-level document's own script world.
    virtual void RunScript(const QString& script) = 0;
    // The process that renders the page, or 0 while it has none.
    virtual int64_t RendererPid() const = 0;
};

// What the engine asks of the view it serves; every call arrives on the
// GUI thread.
class THtmlHost
{
public:
    // Whether a navigation (of the page or one of its frames) may start.
    virtual bool AcceptNavigation(const QUrl& url) = 0;
    // The backend of the view that takes a page's new window, or null to
    // drop the window.
    virtual THtmlBackend* NewWindowTarget() = 0;
    virtual void DocumentComplete(const QString& url) = 0;
    // The page is gone: stopped by the watch or its renderer ended.
    virtual void PageStopped(const THtmlStop& stop) = 0;

protected:
    ~THtmlHost() = default;
};

// The module's one entry point: a backend drawing into `parent`.
using THtmlBackendFactory = THtmlBackend* (*)(THtmlHost& host, QWidget* parent);
#define LUMO_HTML_BACKEND_FACTORY "lumo_create_html_backend"
