#pragma once

#include "web/html_view.h"

#include <QString>
#include <QUrl>

// The markup of the client's failure page when `view` shows it (the page
// comes from a data: address, which holds it whole), otherwise empty.
inline QString FailurePageText(const THtmlView& view)
{
    const QString url = view.LocationURL();
    if (!url.startsWith(QLatin1String("data:text/html")))
        return QString();
    return QUrl::fromPercentEncoding(url.toUtf8());
}
