/*
 * Turns an exception into the message the user reads, chosen by its dynamic type. Utility, skin,
 * HTTP client and window errors each have a helper that switches on the error's kind and fills in
 * its path, item or line. Most messages end with the error's detail, which withDetail joins on.
 * Anything else shows its own what() text.
 */
#include "ui/error_text.h"

#include "net/http_cli.h"
#include "skin/skin_error.h"
#include "ui/window_error.h"
#include "util/util_error.h"

namespace {

QString withDetail(const QString& what, const std::string& detail)
{
    // The separator is the full-width colon of Chinese text, and it stays at the end even when the
    // detail is empty.
    return what + QStringLiteral("：") + QString::fromStdString(detail);
}

QString utilText(const UtilError& e)
{
    // BadText, and any kind not listed here, leaves the switch and gets the unrecognized-content
    // message. That message names the file when Path is set and speaks only of data when Path is
    // empty.
    switch (e.What()) {
    case UtilError::CannotRead:
        return withDetail(QStringLiteral("无法读取文件“%1”").arg(e.Path()), e.Detail());
    case UtilError::CannotWrite:
        return withDetail(QStringLiteral("无法写入文件“%1”").arg(e.Path()), e.Detail());
    case UtilError::BadText:
        break;
    }
    return e.Path().isEmpty()
               ? withDetail(QStringLiteral("数据无法识别"), e.Detail())
               : withDetail(QStringLiteral("文件“%1”的内容无法识别").arg(e.Path()), e.Detail());
}

// What is wrong with a skin description, at its line when it has one.
QString descriptionText(const SkinError& e)
{
    QString fault;
    switch (e.Fault()) {
    case SkinError::TooLong:
        fault = QStringLiteral("内容过长");
        break;
    case SkinError::UnknownSection:
        fault = QStringLiteral("未知的段 [%1]").arg(e.Item());
        break;
    case SkinError::NotKeyValue:
        fault = QStringLiteral("应为 键=值");
        break;
    case SkinError::BadKey:
        fault = QStringLiteral("无效的键“%1”").arg(e.Item());
        break;
    case SkinError::BadColor:
        fault = QStringLiteral("无效的颜色“%1”").arg(e.Item());
        break;
    case SkinError::TooManyColors:
        fault = QStringLiteral("颜色过多");
        break;
    case SkinError::NoName:
        fault = QStringLiteral("缺少皮肤名称");
        break;
    case SkinError::NoStyle:
        fault = QStringLiteral("缺少 [style] 段");
        break;
    case SkinError::UndefinedColor:
        fault = QStringLiteral("样式引用了未定义的颜色 @%1").arg(e.Item());
        break;
    // NoFault leaves fault empty, so the message ends right after its colon.
    case SkinError::NoFault:
        break;
    }
    return e.Line() > 0 ? QStringLiteral("皮肤描述有误（第 %1 行）：%2")
                              .arg(QString::number(e.Line()), fault)
                        : QStringLiteral("皮肤描述有误：%1").arg(fault);
}

QString skinText(const SkinError& e)
{
    // The path is quoted only when it is set, so with no path the messages read without a file
    // name instead of showing empty quotes.
    const QString file = e.Path().isEmpty() ? QString() : QStringLiteral("“%1”").arg(e.Path());
    switch (e.What()) {
    case SkinError::CannotOpen:
        return withDetail(QStringLiteral("无法打开皮肤文件") + file, e.Detail());
    case SkinError::NotSkinFile:
        return withDetail(file + QStringLiteral("不是有效的皮肤文件"), e.Detail());
    case SkinError::BadDescription:
        return descriptionText(e);
    case SkinError::NoBuiltinSkin:
        return QStringLiteral("内置皮肤 Charm 缺失");
    case SkinError::NotPicture:
        break;
    }
    // NotPicture, and any kind not listed above, ends with the picture message.
    return withDetail(QStringLiteral("无法显示图片") + file, e.Detail());
}

QString windowText(const WindowError& e)
{
    switch (e.What()) {
    case WindowError::CannotRead:
        return withDetail(QStringLiteral("无法读取文件“%1”").arg(e.Path()), e.Detail());
    case WindowError::CannotReadPicture:
        return withDetail(QStringLiteral("无法读取图片“%1”").arg(e.Path()), e.Detail());
    case WindowError::CannotCreate:
        return withDetail(QStringLiteral("无法创建文件“%1”").arg(e.Path()), e.Detail());
    // HeldByDownload and NotRegularFile give a fixed reason and carry no detail.
    case WindowError::HeldByDownload:
        return QStringLiteral("无法创建文件“%1”：该文件正被另一下载占用。").arg(e.Path());
    case WindowError::NotRegularFile:
        return QStringLiteral("无法读取皮肤文件“%1”：该位置上不是普通文件").arg(e.Path());
    case WindowError::CannotDelete:
        break;
    }
    // CannotDelete and any unlisted kind end here.
    return withDetail(QStringLiteral("无法删除文件“%1”").arg(e.Path()), e.Detail());
}

// The HTTP client's refusals keep their own message and code; the user reads
// what it means for him, with that message as the detail.
QString httpText(const EHttpException& e)
{
    // Only the busy code gets its own wording; every other code reads as a request that could not
    // be sent.
    if (e.Code() == THttpCli::httperrBusy)
        return withDetail(QStringLiteral("上一个网络请求尚未完成，请稍后再试"), e.what());
    return withDetail(QStringLiteral("无法发出网络请求"), e.what());
}

} // namespace

QString ErrorText(const std::exception& error)
{
    // The casts are tried in this order, and the first that matches decides.
    if (const auto* e = dynamic_cast<const UtilError*>(&error))
        return utilText(*e);
    if (const auto* e = dynamic_cast<const SkinError*>(&error))
        return skinText(*e);
    if (const auto* e = dynamic_cast<const EHttpException*>(&error))
        return httpText(*e);
    if (const auto* e = dynamic_cast<const WindowError*>(&error))
        return windowText(*e);
    // Not one of ours (a std::bad_alloc, say): its own words.
    return QString::fromUtf8(error.what());
}
