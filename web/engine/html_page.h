#pragma once

#include <QWebEnginePage>

class THtmlHost;
class QWebEngineCertificateError;

// The page behind one document of a view: passes navigation and new-window
// requests to the view and answers everything else a page can ask of the
// user without any UI, refusing it: script dialogs (alert, confirm, prompt,
// beforeunload), file choosers, permissions, fullscreen, authentication,
// certificates, file-system access, protocol handlers and print requests.
// It counts what the page asks of the client, so that the watch can stop a
// page that keeps the event loop busy.
class THtmlPage : public QWebEnginePage
{
    Q_OBJECT

public:
    THtmlPage(THtmlHost& host, QWebEngineProfile* profile);

    // The requests counted since the last call.
    int TakeRequests();
    // The page has been replaced: from now on it answers no request by
    // asking its view, and refuses every navigation and window.
    void Retire();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    void RefusePermission(const QUrl& origin, Feature feature);
    void RefuseCertificate(const QWebEngineCertificateError& error);
    void Count() { ++m_requests; }

    THtmlHost* m_host;
    int m_requests = 0;
};
