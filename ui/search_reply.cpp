/*
 * Turns a search reply in the client's code page into result rows, with each hit's members
 * converted back to that code page. It also formats file sizes for the size column. Hits are read
 * in array order, up to kMaxResultRows rows.
 */
#include "ui/search_reply.h"

#include "json/uJson.h"
#include "util/gbk.h"

#include <QLocale>

#include <algorithm>

namespace {

// A decimal integer with an optional sign, nothing else.
bool ParseFileSize(const QString& text, qint64& size)
{
    // Twenty characters fit a sign and the 19 digits of the largest qint64. toLongLong still
    // rejects overflow, so 99999999999999999999 fails later with ok false.
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // isDigit alone would accept digits of other scripts, hence the ASCII bound.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'-' || c == u'+')))
            return false;
    }
    bool ok = false;
    size = text.toLongLong(&ok, 10);
    return ok;
}

} // namespace

TSearchReply ReadSearchReply(const QByteArray& reply)
{
    const IJsonValue root = ParseJson(Gbk::toUnicode(reply));
    const TJsonArray hits = ArrayOf(root);
    const int count = Length(hits);

    TSearchReply result;
    // Length counts every item of an array root, including skipped and capped ones. It is -1 when
    // the root is not an array, unlike 0 for an empty array.
    result.Length = root.kind() == JsonKind::Array ? count : -1;
    result.Rows.reserve(std::min(count, kMaxResultRows));
    const QByteArray typeSuffix = Gbk::fromUnicode(QStringLiteral("文件"));
    // Items that are not objects are skipped and do not count toward kMaxResultRows.
    for (int i = 0; i < count && result.Rows.size() < kMaxResultRows; ++i) {
        const IJsonValue hit = ItemAt(hits, i);
        // Only objects describe hits.
        if (hit.kind() != JsonKind::Object)
            continue;
        TResultRow row;
        row.Caption = Gbk::fromUnicode(MemberText(hit, u"file_name"));
        row.ImageIndex = TResultRow::kIconOfCaption;
        row.SubItems[TResultRow::FileType] =
            Gbk::fromUnicode(MemberText(hit, u"file_extension")) + typeSuffix;
        // A size that is no integer leaves its column empty; the hit and
        // those after it are still shown.
        qint64 size = 0;
        if (ParseFileSize(MemberText(hit, u"file_size"), size)) {
            row.SubItems[TResultRow::FileSize] = Gbk::fromUnicode(FileSizeText(size));
            row.Bytes = size;
        }
        row.SubItems[TResultRow::FileValue] = Gbk::fromUnicode(MemberText(hit, u"file_value"));
        row.SubItems[TResultRow::FileViews] = Gbk::fromUnicode(MemberText(hit, u"file_views"));
        row.SubItems[TResultRow::FileTime] = Gbk::fromUnicode(MemberText(hit, u"file_time"));
        row.SubItems[TResultRow::ShareUrl] = Gbk::fromUnicode(MemberText(hit, u"s_url"));
        row.SubItems[TResultRow::FileId] = Gbk::fromUnicode(MemberText(hit, u"file_id"));
        result.Rows.append(std::move(row));
    }
    return result;
}

QString FileSizeText(qint64 size)
{
    const auto withTwoDecimals = [](double value, const char* unit) {
        QString text = QString::number(value, 'f', 2);
        const QString point = QLocale().decimalPoint();
        // QString::number always writes a period, so it is swapped for the locale's decimal point,
        // giving 1,50KB in a comma locale.
        if (point != QLatin1String("."))
            text.replace(QLatin1Char('.'), point);
        return text + QLatin1String(unit);
    };
    // Integer division picks the largest unit that holds at least one whole unit. 1536 gives 1 KB
    // and so 1.50KB, while 1023 stays 1023B. Negative sizes fall through to bytes.
    if (size / 1073741824 > 0)
        return withTwoDecimals(double(size) / 1073741824.0, "GB");
    if (size / 1048576 > 0)
        return withTwoDecimals(double(size) / 1048576.0, "MB");
    if (size / 1024 > 0)
        return withTwoDecimals(double(size) / 1024.0, "KB");
    return QString::number(size) + QLatin1Char('B');
}
