#pragma once

#include <QString>

struct THtmlStop;

// The client's own page in place of one that cannot be shown: what failed,
// the page's address and the reason, in Chinese. Both texts are escaped, so
// an address may hold anything.
QString FailurePageHtml(const QString& url, const QString& reason);

// Why a page was stopped or lost its renderer, for the failure page.
QString StopReasonText(const THtmlStop& stop);
