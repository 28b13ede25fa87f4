#pragma once

#include "tests/support/test_windows.h"
#include "ui/uMain.h"
#include "ui/uWB.h"
#include "web/html_view.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <optional>

// The windows of a preview test, on the build's application folder, with
// the steps of opening a hit and looking at what the page view shows.
struct PreviewWindows : TestWindows
{
    // How long the windows may take to take the focus.
    static constexpr int kFocusTimeout = 10000;

    explicit PreviewWindows(const QString& baseUrl = CompiledBaseUrl())
        : TestWindows(QStringLiteral(LUMO_APP_DIR "/"), baseUrl)
    {
    }

    // Opens a hit the way the result list does and waits until the preview
    // window is the active window.
    bool Open(const QString& url, const QByteArray& value = "88", const QByteArray& views = "1234")
    {
        main.view_url = url;
        main.sel_file_id = "7";
        main.sel_value = value;
        main.sel_views = views;
        main.sel_share_url = "http://pan.example.com/s/abc";
        wb.NavigatePage(url);
        wb.move(main.pos() + QPoint(200, 100));
        wb.show();
        wb.raise();
        wb.activateWindow();
        return QTest::qWaitFor(
            [this] { return QGuiApplication::focusWindow() == wb.windowHandle(); }, kFocusTimeout);
    }
    bool ActivateMain()
    {
        main.activateWindow();
        return QTest::qWaitFor(
            [this] { return QGuiApplication::focusWindow() == main.windowHandle(); },
            kFocusTimeout);
    }
    // The page view shows, the loading view has given way.
    bool PageShown() const { return wbUi.wb1->isVisible() && !wbUi.wb_load->isVisible(); }
    // The page view's document is the real page at `url`, shown.
    bool ShowsPage(const QString& url) const
    {
        return PageShown() && wbUi.wb1->LocationURL() == url;
    }
    // The markup of the failure page in the page view (it comes from a
    // data: address, which holds it whole), or empty.
    QString FailureText() const
    {
        const QString url = wbUi.wb1->LocationURL();
        if (!url.startsWith(QLatin1String("data:text/html")))
            return QString();
        return QUrl::fromPercentEncoding(url.toUtf8());
    }
    // The failure page, once it stands shown in the page view, or empty.
    QString ShownFailure() const { return PageShown() ? FailureText() : QString(); }

    // A click on the page at `pos` in the page view.
    void ClickPage(const QPoint& pos)
    {
        if (QWidget* target = wbUi.wb1->childAt(pos))
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(wbUi.wb1, pos));
    }
    // Waits up to `timeout` ms for `done`, clicking the page at `clickAt`
    // meanwhile when given: the engine drops a click that comes before the
    // page takes input, even after the document has loaded.
    bool AwaitClicking(const std::function<bool()>& done, std::optional<QPoint> clickAt,
                       int timeout)
    {
        QDeadlineTimer deadline(timeout);
        while (!deadline.hasExpired()) {
            if (clickAt)
                ClickPage(*clickAt);
            if (QTest::qWaitFor(done, 500))
                return true;
        }
        return done();
    }
};
