/*
 * Builds the client's own failure page and the Chinese text that says why a page was stopped.
 * StopReasonText picks a message by the stop's cause, and a renderer that ended on its own falls
 * through to EndingText. FailurePageHtml escapes both the address and the reason, then fills them
 * into the static template.
 */
#include "web/failure_page.h"

#include "web/html_backend.h"

namespace {

// Plain HTML without scripts, frames or anything fetched: it shows even
// where the engine has nothing else left.
const char kTemplate[] = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>无法显示此网页</title>
<style>
  body { margin: 40px; background: #f4f6f9; color: #3c4653;
         font: 14px "WenQuanYi Micro Hei", "Microsoft YaHei", sans-serif; }
  h1 { font-size: 18px; color: #b23b3b; }
  p { line-height: 1.6; }
  .url { word-break: break-all; color: #5b6573; }
</style>
</head>
<body>
<h1>无法显示此网页</h1>
<p>地址：<span class="url">%1</span></p>
<p>原因：%2</p>
</body>
</html>
)";

QString Megabytes(int64_t kib)
{
    // The bound is in KiB and integer division truncates, so 1536 KiB shows as "1".
    return QString::number(kib / 1024);
}

QString EndingText(const THtmlStop& stop)
{
    switch (stop.ending) {
    case THtmlStop::Ending::Killed:
        return QStringLiteral("显示网页的进程被结束。");
    case THtmlStop::Ending::Normal:
        return QStringLiteral("显示网页的进程已退出。");
    case THtmlStop::Ending::Abnormal:
        return QStringLiteral("显示网页的进程异常退出（退出码 %1），可能是网页占用的内存超过上限。")
            .arg(stop.exitCode);
    case THtmlStop::Ending::Crashed:
        break;
    }
    // Crashed lands here, and so does any value outside the enum; exitCode is then reported as the
    // signal.
    return QStringLiteral("显示网页的进程崩溃（信号 %1），可能是网页占用的内存超过上限。")
        .arg(stop.exitCode);
}

} // namespace

QString FailurePageHtml(const QString& url, const QString& reason)
{
    // The multi-argument arg fills %1 and %2 in one pass, so a "%2" inside the address is not
    // substituted again.
    return QString::fromUtf8(kTemplate).arg(url.toHtmlEscaped(), reason.toHtmlEscaped());
}

QString StopReasonText(const THtmlStop& stop)
{
    switch (stop.cause) {
    case THtmlStop::Cause::ClientMemory:
        return QStringLiteral("网页使本程序占用的内存增加超过 %1 MB，已被停止。")
            .arg(Megabytes(stop.bound));
    case THtmlStop::Cause::Requests:
        return QStringLiteral("网页不断向本程序发出请求（每秒超过 %1 次），已被停止。")
            .arg(stop.bound);
    case THtmlStop::Cause::RendererMemory:
        return QStringLiteral("网页占用的内存达到上限 %1 MB，已被停止。")
            .arg(Megabytes(stop.bound));
    case THtmlStop::Cause::RendererEnded:
        break;
    }
    // RendererEnded, or any unlisted cause, is described by how the renderer ended.
    return EndingText(stop);
}
