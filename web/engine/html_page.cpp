#include "web/engine/html_page.h"

#include "web/engine/engine_backend.h"
#include "web/html_backend.h"

#include <QAuthenticator>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

#include <utility>

THtmlPage::THtmlPage(THtmlHost& host, QWebEngineProfile* profile)
    : QWebEnginePage(profile), m_host(&host)
{
    // Every request is answered here and now; none waits for a user. What
    // the client does not use (the title, print requests) is only counted.
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &THtmlPage::RefusePermission);
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) {
                Count();
                request.reject();
            });
    // An authenticator left empty refuses the challenge.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl&, QAuthenticator*) { Count(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl&, QAuthenticator*, const QString&) { Count(); });
    connect(this, &QWebEnginePage::certificateError, this, &THtmlPage::RefuseCertificate);
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [this](QWebEngineClientCertificateSelection selection) {
                Count();
                selection.selectNone();
            });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [this](QWebEngineFileSystemAccessRequest request) {
                Count();
                request.reject();
            });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [this](QWebEngineRegisterProtocolHandlerRequest request) {
                Count();
                request.reject();
            });
    connect(this, &QWebEnginePage::quotaRequested, this, [this](QWebEngineQuotaRequest request) {
        Count();
        request.reject();
    });
    connect(this, &QWebEnginePage::printRequested, this, &THtmlPage::Count);
    connect(this, &QWebEnginePage::titleChanged, this, &THtmlPage::Count);
}

int THtmlPage::TakeRequests()
{
    return std::exchange(m_requests, 0);
}

void THtmlPage::Retire()
{
    m_host = nullptr;
}

bool THtmlPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool)
{
    Count();
    return m_host && m_host->AcceptNavigation(url);
}

QWebEnginePage* THtmlPage::createWindow(WebWindowType)
{
    Count();
    // No target: the request is dropped and no window appears.
    auto* target = m_host ? static_cast<TEngineBackend*>(m_host->NewWindowTarget()) : nullptr;
    return target ? target->AdoptWindow() : nullptr;
}

QStringList THtmlPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    // No file leaves the machine through a page.
    Count();
    return {};
}

void THtmlPage::javaScriptAlert(const QUrl&, const QString&)
{
    Count();
}

// Also asked for beforeunload: the page stays, which holds up no navigation
// of the client's own (those start in a new page).
bool THtmlPage::javaScriptConfirm(const QUrl&, const QString&)
{
    Count();
    return false;
}

bool THtmlPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*)
{
    Count();
    return false;
}

void THtmlPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                         const QString&)
{
    // Script errors of a page are its own business: the script goes on and
    // nothing is shown or written.
    Count();
}

void THtmlPage::RefusePermission(const QUrl& origin, Feature feature)
{
    Count();
    setFeaturePermission(origin, feature, PermissionDeniedByUser);
}

void THtmlPage::RefuseCertificate(const QWebEngineCertificateError& error)
{
    Count();
    QWebEngineCertificateError refused = error;
    refused.rejectCertificate();
}
