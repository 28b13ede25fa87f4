#include "web/engine/engine_backend.h"

#include "platform/process_memory.h"
#include "web/engine/html_engine.h"
#include "web/engine/html_page.h"
#include "web/engine/page_watch.h"

#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

THtmlStop::Ending EndingOf(int status)
{
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        return THtmlStop::Ending::Normal;
    case QWebEnginePage::AbnormalTerminationStatus:
        return THtmlStop::Ending::Abnormal;
    case QWebEnginePage::KilledTerminationStatus:
        return THtmlStop::Ending::Killed;
    default:
        return THtmlStop::Ending::Crashed;
    }
}

} // namespace

TEngineBackend::TEngineBackend(THtmlHost& host, QWidget* parent) : m_host(host)
{
    // The profile first: it starts the engine with the client's settings.
    THtmlEngine::Profile();
    m_view = new QWebEngineView(parent);
    m_page = NewPage();
    m_view->setPage(m_page.get());
}

TEngineBackend::~TEngineBackend()
{
    THtmlEngine::Watch().End(*this);
    // The pages go before their view and all before the shared profile.
    m_page.reset();
    m_retired.clear();
    delete m_view;
}

QWidget* TEngineBackend::Widget()
{
    return m_view;
}

std::unique_ptr<THtmlPage> TEngineBackend::NewPage()
{
    auto page = std::make_unique<THtmlPage>(m_host, THtmlEngine::Profile());
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    THtmlPage* raw = page.get();
    QObject::connect(raw, &QWebEnginePage::loadFinished, m_view,
                     [this, raw](bool) { m_host.DocumentComplete(raw->url().toString()); });
    QObject::connect(raw, &QWebEnginePage::loadProgress, m_view,
                     [this] { THtmlEngine::Watch().CapRenderer(*this); });
    QObject::connect(raw, &QWebEnginePage::renderProcessTerminated, m_view,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                         RendererEnded(status, exitCode);
                     });
    return page;
}

void TEngineBackend::StartPage(TDocumentSource source)
{
    if (!m_reusable) {
        std::unique_ptr<THtmlPage> page = NewPage();
        m_view->setPage(page.get());
        m_page.swap(page);
        page->Retire();
        QObject::disconnect(page.get(), nullptr, m_view, nullptr);
        THtmlEngine::Watch().EndRenderer(page->renderProcessPid());
        if (m_retired.empty())
            QTimer::singleShot(0, m_view, [this] { m_retired.clear(); });
        m_retired.push_back(std::move(page));
    }
    // The client's own documents hold nothing up: the next one may follow
    // in the same page.
    m_reusable = source == TDocumentSource::Own;
    m_source = source;
    THtmlEngine::Watch().Begin(*this, source);
}

void TEngineBackend::SetUrl(const QUrl& url)
{
    const bool own = url.isLocalFile() || url == QUrl(QStringLiteral("about:blank"));
    StartPage(own ? TDocumentSource::Own : TDocumentSource::Network);
    m_page->setUrl(url);
}

void TEngineBackend::SetHtml(const QString& html)
{
    StartPage(TDocumentSource::Own);
    m_page->setHtml(html);
}

THtmlPage* TEngineBackend::AdoptWindow()
{
    m_reusable = false;
    m_source = TDocumentSource::Opened;
    THtmlEngine::Watch().Begin(*this, TDocumentSource::Opened);
    return m_page.get();
}

QString TEngineBackend::Url() const
{
    return m_page->url().toString();
}

void TEngineBackend::RunScript(const QString& script)
{
    m_page->runJavaScript(script, QWebEngineScript::MainWorld);
}

int64_t TEngineBackend::RendererPid() const
{
    return m_page->renderProcessPid();
}

// The page is dropped at once, not when the engine has seen its renderer
// end: what the page had queued up for the client (a flood's backlog) is
// dropped with it instead of being worked through.
void TEngineBackend::StopPage(const THtmlStop& stop)
{
    TProcessMemory::Kill(m_page->renderProcessPid());
    DropPage(stop);
}

void TEngineBackend::RendererEnded(int status, int exitCode)
{
    THtmlStop stop;
    stop.ending = EndingOf(status);
    stop.exitCode = exitCode;
    DropPage(stop);
}

void TEngineBackend::DropPage(THtmlStop stop)
{
    THtmlEngine::Watch().End(*this);
    // A window that a page opened here ends with it: the view was never
    // asked to show anything, and the page stays for the next window.
    if (m_source == TDocumentSource::Opened)
        return;
    // The page has nothing more to say; the view replaces it.
    QObject::disconnect(m_page.get(), nullptr, m_view, nullptr);
    m_reusable = false;
    stop.url = m_page->url().toString();
    if (stop.url.isEmpty())
        stop.url = m_page->requestedUrl().toString();
    m_host.PageStopped(stop);
}

extern "C" Q_DECL_EXPORT THtmlBackend* lumo_create_html_backend(THtmlHost& host, QWidget* parent)
{
    return new TEngineBackend(host, parent);
}
