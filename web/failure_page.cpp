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
    return QStringLiteral("显示网页的进程崩溃（信号 %1），可能是网页占用的内存超过上限。")
        .arg(stop.exitCode);
}

// What a network error of the engine means to the user; the error's
// number is Chromium's (net/base/net_error_list.h).
QString LoadErrorText(int code)
{
    switch (code) {
    case -102: // CONNECTION_REFUSED
        return QStringLiteral("连接被拒绝");
    case -7:   // TIMED_OUT
    case -118: // CONNECTION_TIMED_OUT
        return QStringLiteral("连接超时");
    case -100: // CONNECTION_CLOSED
    case -101: // CONNECTION_RESET
    case -103: // CONNECTION_ABORTED
        return QStringLiteral("连接中断");
    case -104: // CONNECTION_FAILED
    case -109: // ADDRESS_UNREACHABLE
        return QStringLiteral("无法连接服务器");
    case -105: // NAME_NOT_RESOLVED
    case -137: // NAME_RESOLUTION_FAILED
        return QStringLiteral("找不到服务器");
    case -106: // INTERNET_DISCONNECTED
        return QStringLiteral("网络未连接");
    case -324: // EMPTY_RESPONSE
        return QStringLiteral("服务器没有返回任何数据");
    case -6: // FILE_NOT_FOUND
        return QStringLiteral("找不到文件");
    case -108: // ADDRESS_INVALID
    case -300: // INVALID_URL
        return QStringLiteral("地址无效");
    case -338: // INVALID_AUTH_CREDENTIALS
    case -375: // TOO_MANY_RETRIES: a challenge the view refused
        return QStringLiteral("服务器要求身份验证");
    case -20: // BLOCKED_BY_CLIENT
        return QStringLiteral("请求被本程序拦截");
    default:
        break;
    }
    if (code <= -200 && code > -300)
        return QStringLiteral("服务器的安全证书无效");
    if (code <= -310 && code > -400)
        return QStringLiteral("服务器的回复无效");
    return QStringLiteral("网页无法加载");
}

QString LoadFailureText(const THtmlStop& stop)
{
    QString name = stop.error;
    name.remove(QLatin1String("net::"));
    if (name.isEmpty())
        name = QStringLiteral("错误 %1").arg(stop.code);
    return QStringLiteral("%1（%2）").arg(LoadErrorText(stop.code), name);
}

QString OtherUsersListenerText(const THtmlStop& stop)
{
    const QString owner =
        stop.owner.isEmpty() ? QString() : QStringLiteral("（%1）").arg(stop.owner);
    return QStringLiteral("端口 %1 上的本地服务属于其他用户%2，Lumo 不会向它发送任何请求")
        .arg(stop.code)
        .arg(owner);
}

} // namespace

QString FailurePageHtml(const QString& url, const QString& reason)
{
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
    case THtmlStop::Cause::NoResponse:
        return QStringLiteral("服务器没有及时回复（%1 秒内没有收到网页）").arg(stop.bound / 1000);
    case THtmlStop::Cause::HttpStatus:
        return QStringLiteral("服务器返回错误（HTTP %1）").arg(stop.code);
    case THtmlStop::Cause::LoadFailed:
        return LoadFailureText(stop);
    case THtmlStop::Cause::OtherUsersListener:
        return OtherUsersListenerText(stop);
    case THtmlStop::Cause::RendererEnded:
        break;
    }
    return EndingText(stop);
}
