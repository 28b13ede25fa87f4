#pragma once

#include "web/html_backend.h"

#include <memory>
#include <vector>

class QWebEngineView;
class THtmlPage;
enum class TDocumentSource;

// A view's engine: a web engine view on the shared profile, showing each
// document in a page of its own.
class TEngineBackend : public THtmlBackend
{
public:
    TEngineBackend(THtmlHost& host, QWidget* parent);
    ~TEngineBackend() override;

    QWidget* Widget() override;
    void SetUrl(const QUrl& url) override;
    void SetHtml(const QString& html) override;
    QString Url() const override;
    void RunScript(const QString& script) override;
    int64_t RendererPid() const override;

    THtmlPage* Page() const { return m_page.get(); }
    // A page opens a new window into this view: the engine carries the
    // window's document into the page returned.
    THtmlPage* AdoptWindow();
    // Ends the page's renderer for `stop` and tells the view.
    void StopPage(const THtmlStop& stop);

private:
    // A page for the next document: a new one unless the page holds one
    // of the client's own.
    void StartPage(TDocumentSource source);
    std::unique_ptr<THtmlPage> NewPage();
    void RendererEnded(int status, int exitCode);
    // The page is gone: the view is told why.
    void DropPage(THtmlStop stop);

    THtmlHost& m_host;
    QWebEngineView* m_view = nullptr;
    std::unique_ptr<THtmlPage> m_page;
    // Whether the next document may start in the page as it is: it is new,
    // or its document is the client's own.
    bool m_reusable = true;
    // Where the page's document comes from.
    TDocumentSource m_source{};
    // Pages replaced, deleted on the next turn of the event loop: one may
    // be replaced from within its own signal.
    std::vector<std::unique_ptr<THtmlPage>> m_retired;
};
