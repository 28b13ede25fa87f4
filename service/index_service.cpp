/*
 * Answers the service's routes. handle() runs route() inside guarded(), so a ServiceError becomes
 * its status and any other exception a 500, each as one line of plain text. route() picks by
 * method and path between client form messages, file detail pages, the skin catalogue and two
 * fixed pages, and sends anything else to the 404 page. Client form fields arrive in GBK and
 * become UTF-8 for checks and the database; replies are built as UTF-8 JSON and turned into GBK.
 * Search replies are kept in searchReplies_ under their normalized words, together with their
 * match count.
 */
#include "service/index_service.h"

#include "service/byte_range.h"
#include "service/database.h"
#include "service/form_body.h"
#include "service/gbk_codec.h"
#include "service/pages.h"
#include "service/service_error.h"
#include "service/skin_store.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* gbkText = "text/plain; charset=GBK";
const char* gbkJson = "application/json; charset=GBK";
const char* utf8Html = "text/html; charset=utf-8";

// Keywords longer than this are refused.
constexpr std::size_t maxKeywordLength = 100;
constexpr std::size_t maxReportLength = 2000;
// A commend reply holds hotWordCount words; consecutive replies walk
// through the hotWordPages * hotWordCount most popular ones.
constexpr int hotWordCount = 10;
constexpr int hotWordPages = 3;

// The cast keeps UTF-8 bytes, which are 0x80 and up, from reading as negative and so as blank.
bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// Removes bytes of code 32 and below at both ends, as the client does.
std::string trimmed(const std::string& text)
{
    // Example: " ab " gives "ab". Text of blanks only gives empty text, as begin meets end.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Only an absent field is refused; a field sent empty comes back as empty text.
std::string required(const FormBody& form, const std::string& name)
{
    std::optional<std::string> value = form.value(name);
    if (!value)
        throw ServiceError(400, "missing field: " + name);
    return *value;
}

// A form value as UTF-8 text; the client sends GBK.
std::string textField(const FormBody& form, const std::string& name)
{
    std::string utf8;
    // A field that is not valid GBK, or that decodes to text holding a NUL, is refused with 400
    // naming the field.
    if (!GbkCodec::toUtf8(required(form, name), utf8))
        throw ServiceError(400, "field is not GBK text: " + name);
    if (utf8.find('\0') != std::string::npos)
        throw ServiceError(400, "field holds a NUL byte: " + name);
    return utf8;
}

std::int64_t fileIdField(const FormBody& form)
{
    // At most 18 digits, so stoll cannot overflow a signed 64-bit value, whose largest has 19.
    // "007" reads as 7, and signs or inner blanks are refused.
    std::string text = trimmed(required(form, "file_id"));
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        throw ServiceError(400, "file_id is not a file id");
    return std::stoll(text);
}

// Scores read "8分优秀" and the like: a number from 1 to 10, then "分".
int parseScore(const std::string& text)
{
    // Example: in "8分优秀" the first non-digit is at 1 and "分" (three UTF-8 bytes) follows, giving
    // 8, and "10分" gives 10. "0分", "100分", "分", a bare "8" and any text over 20 characters give 0.
    std::size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || digits > 2 ||
        text.compare(digits, 3, "分") != 0 || GbkCodec::utf8Length(text) > 20)
        return 0;
    int score = std::stoi(text.substr(0, digits));
    return score >= 1 && score <= 10 ? score : 0;
}

void appendJsonString(std::string& json, const std::string& text)
{
    json += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\r':
            json += "\\r";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                json += escape;
            } else {
                json += c;
            }
        }
    }
    json += '"';
}

// JSON text in GBK. Control characters are escaped already; a character GBK
// lacks becomes a \u escape (it can only stand inside a string).
std::string jsonToGbk(const std::string& utf8Json)
{
    return GbkCodec::fromUtf8(utf8Json, [](char32_t cp) {
        char escape[16];
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            std::snprintf(escape, sizeof escape, "\\u%04x\\u%04x",
                          static_cast<unsigned>(0xD800 + (cp >> 10)),
                          static_cast<unsigned>(0xDC00 + (cp & 0x3FF)));
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
        }
        return std::string(escape);
    });
}

// Splits a keyword into its words at blanks, the ideographic space included.
std::vector<std::string> keywordTerms(std::string keyword)
{
    // Each ideographic space becomes one ASCII space, and the next search restarts at that
    // now-single space. The appended space flushes the last word, so "a  b" gives a and b, and
    // blank input gives no terms.
    const std::string ideographicSpace = "\xE3\x80\x80";
    for (std::size_t at = keyword.find(ideographicSpace); at != std::string::npos;
         at = keyword.find(ideographicSpace, at))
        keyword.replace(at, ideographicSpace.size(), " ");
    std::vector<std::string> terms;
    std::string term;
    for (char c : keyword + " ") {
        if (isBlank(c)) {
            if (!term.empty())
                terms.push_back(term);
            term.clear();
        } else {
            term += c;
        }
    }
    return terms;
}

void answer(HttpResponse& response, int status, const std::string& body, const char* type)
{
    response.setContent(status, body, type);
}

// Runs a handler; a ServiceError becomes its status with the message as a
// short plain text.
template <typename Handler> void guarded(HttpResponse& response, Handler&& handler)
{
    // ServiceError is tried first so its status survives; any other std::exception answers 500
    // with its message.
    try {
        handler();
    } catch (const ServiceError& error) {
        answer(response, error.status(), std::string(error.what()) + "\n",
               "text/plain; charset=utf-8");
    } catch (const std::exception& error) {
        answer(response, 500, std::string(error.what()) + "\n", "text/plain; charset=utf-8");
    }
}

const char* reasonText(int status)
{
    // Only the statuses the server and routes produce get their names. Any other status gives
    // Internal Server Error from 500 up, else just Error.
    switch (status) {
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return status >= 500 ? "Internal Server Error" : "Error";
    }
}

// Answers a ranged or whole download of `data`.
void sendBytes(const HttpRequest& request, HttpResponse& response, const std::string& data,
               const char* type)
{
    // Ranges are defined for GET only (HEAD is answered as GET).
    const bool get = request.method == "GET" || request.method == "HEAD";
    // Other methods get an empty Range and so the whole data. Repeated Range fields reach
    // ByteRange::parse joined into one value.
    ByteRange range =
        ByteRange::parse(get ? request.combinedHeader("Range") : std::string(), data.size());
    response.headers.emplace_back("Accept-Ranges", "bytes");
    switch (range.kind) {
    case ByteRange::Kind::Whole:
        answer(response, 200, data, type);
        break;
    case ByteRange::Kind::Part:
        response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) +
                                                           "-" + std::to_string(range.last) + "/" +
                                                           std::to_string(data.size()));
        // range.last is inclusive: first 0 and last 99 of 1000 bytes sends 100 bytes with
        // Content-Range bytes 0-99/1000.
        answer(response, 206, data.substr(range.first, range.last - range.first + 1), type);
        break;
    case ByteRange::Kind::Unsatisfiable:
        response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(data.size()));
        answer(response, 416, "range not satisfiable\n", "text/plain; charset=utf-8");
        break;
    }
}

// The hits as the client reads them, in UTF-8.
std::string searchReply(const std::vector<FileRecord>& files)
{
    std::string json = "[";
    for (const FileRecord& file : files) {
        if (json.size() > 1)
            json += ',';
        json += "{\"file_name\":";
        appendJsonString(json, file.name);
        json += ",\"file_extension\":";
        appendJsonString(json, file.extension);
        json += ",\"file_size\":" + std::to_string(file.size);
        json += ",\"file_value\":" + std::to_string(file.value);
        json += ",\"file_views\":" + std::to_string(file.views);
        json += ",\"file_time\":";
        appendJsonString(json, file.indexed);
        json += ",\"s_url\":";
        appendJsonString(json, file.shareUrl);
        json += ",\"file_id\":" + std::to_string(file.id) + "}";
    }
    return json + "]";
}

} // namespace

IndexService::IndexService(Database& database, const SkinStore& skins)
    : database_(database), skins_(skins)
{
}

void IndexService::handle(const HttpRequest& request, HttpResponse& response)
{
    guarded(response, [&] { route(request, response); });
}

// Fits HttpServer::ErrorPage, so the server's own refusals and route's 404 share one UTF-8 page
// naming the status.
void IndexService::errorPage(int status, HttpResponse& response)
{
    answer(response, status, Pages::errorPage(status, reasonText(status)), utf8Html);
}

void IndexService::route(const HttpRequest& request, HttpResponse& response)
{
    // HEAD is answered as GET; the server leaves the body out.
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    const std::string& path = request.path;
    // A detail path is /vexa- followed by one or more ASCII digits only: /vexa-12 matches, while
    // /vexa- and /vexa-12a fall through to 404. A wrong method on a known path also gets 404, not
    // 405.
    const std::string detailPrefix = "/vexa-";
    if (post && path == "/vexa_client.php") {
        clientMessage(request, response);
    } else if (get && path.size() > detailPrefix.size() &&
               path.compare(0, detailPrefix.size(), detailPrefix) == 0 &&
               std::all_of(path.begin() + detailPrefix.size(), path.end(),
                           [](char c) { return c >= '0' && c <= '9'; })) {
        detailPage(path.substr(detailPrefix.size()), response);
    } else if ((get || post) && path == "/plugins/getskin.php") {
        skinCatalogue(request, response);
    } else if (get && path == "/forum-32-1.html") {
        answer(response, 200, Pages::forumPage(), utf8Html);
    } else if (get && path == Pages::popupPath) {
        answer(response, 200, Pages::popupPage(), utf8Html);
    } else {
        errorPage(404, response);
    }
}

void IndexService::clientMessage(const HttpRequest& request, HttpResponse& response)
{
    FormBody form = FormBody::parse(request.body);
    // The action picks the reply; only search also writes into response, adding the match-count
    // header.
    std::optional<std::string> action = form.value("action");
    if (!action)
        throw ServiceError(400, "missing field: action");
    if (*action == "search")
        answer(response, 200, search(form, response), gbkJson);
    else if (*action == "commend")
        answer(response, 200, commend(), gbkJson);
    else if (*action == "review")
        answer(response, 200, review(form), gbkText);
    else if (*action == "report")
        answer(response, 200, report(form), gbkText);
    else
        throw ServiceError(400, "unknown action");
}

std::string IndexService::search(const FormBody& form, HttpResponse& response)
{
    // The limit counts UTF-8 characters of the trimmed keyword, not bytes.
    std::string keyword = trimmed(textField(form, "word"));
    if (GbkCodec::utf8Length(keyword) > maxKeywordLength)
        throw ServiceError(400, "keyword too long");
    std::vector<std::string> terms = keywordTerms(keyword);
    // The terms joined by single spaces form both the cache key and the logged word, so keywords
    // that differ only in the blanks between words share one entry.
    std::string words;
    for (const auto& term : terms)
        words += (words.empty() ? "" : " ") + term;

    // Kept with the number of matches it was cut from: the count when the
    // page is full, nothing else, then a line feed and the reply.
    std::optional<std::string> kept = searchReplies_.find(words);
    // On a miss the reply is stored as the count, a line feed and the GBK JSON. A full page of
    // maxHits stores "1234\n[...]", and fewer hits store "\n[...]". A keyword of blanks queries
    // nothing and stores "\n[]".
    if (!kept) {
        std::vector<FileRecord> files;
        if (!terms.empty())
            files = database_.search(terms, maxHits);
        // A full page may be the first of many: the client says how many
        // were found only when it is told.
        const std::string count = static_cast<int>(files.size()) == maxHits
                                      ? std::to_string(database_.countMatches(terms))
                                      : std::string();
        kept = count + "\n" + jsonToGbk(searchReply(files));
        searchReplies_.store(words, *kept);
    }
    const std::size_t end = kept->find('\n');
    // end is 0 when no count was kept, so the header goes out only with full pages, on a cache hit
    // or miss alike.
    if (end > 0)
        response.headers.emplace_back(matchCountHeader, kept->substr(0, end));
    std::string reply = kept->substr(end + 1);
    // Searches without hits are never counted towards popular words; a cached reply with hits is
    // counted each time.
    if (reply != "[]")
        database_.logSearch(words);
    return reply;
}

std::string IndexService::commend()
{
    // The client shows the last word leftmost, where it is seen first: the
    // words go in rising popularity. Each reply takes the next page, so
    // that a refresh brings other words.
    const std::vector<std::string> popular = database_.popularWords(hotWordCount * hotWordPages);
    // Pages round up, so 25 words make 3 pages and calls take words 0-9, 10-19 and 20-24, then 0-9
    // again. With no words, pages is 0, commendCount_ stays put and the reply is an empty list.
    const std::size_t pages = (popular.size() + hotWordCount - 1) / hotWordCount;
    const std::size_t first = pages == 0 ? 0 : commendCount_++ % pages * hotWordCount;
    const std::size_t end = std::min(popular.size(), first + hotWordCount);
    std::vector<std::string> page(popular.begin() + static_cast<std::ptrdiff_t>(first),
                                  popular.begin() + static_cast<std::ptrdiff_t>(end));
    std::reverse(page.begin(), page.end());
    std::string json = "[";
    for (const std::string& word : page) {
        if (json.size() > 1)
            json += ',';
        json += "{\"word\":";
        appendJsonString(json, word);
        json += "}";
    }
    return jsonToGbk(json + "]");
}

std::string IndexService::review(const FormBody& form)
{
    // The file id is checked before the score, so a request bad in both reports the id.
    std::int64_t fileId = fileIdField(form);
    std::string scoreText = trimmed(textField(form, "score"));
    int score = parseScore(scoreText);
    if (score == 0)
        throw ServiceError(400, "score is not a score from 1 to 10");
    if (!database_.addReview(fileId, score, scoreText))
        throw ServiceError(404, "no such file");
    return "true";
}

std::string IndexService::report(const FormBody& form)
{
    std::int64_t fileId = fileIdField(form);
    std::string content = trimmed(textField(form, "content"));
    // Content of blanks only is empty after trimming and refused; the length limit counts
    // characters, not bytes.
    if (content.empty())
        throw ServiceError(400, "empty report");
    if (GbkCodec::utf8Length(content) > maxReportLength)
        throw ServiceError(400, "report too long");
    if (!database_.addReport(fileId, content))
        throw ServiceError(404, "no such file");
    return "true";
}

void IndexService::detailPage(const std::string& digits, HttpResponse& response)
{
    std::optional<FileDetails> details;
    // route lets only digits through, so stoll cannot fail within 18 digits, and "007" reads as 7.
    // Longer ids get the 404 page without a lookup.
    if (digits.size() <= 18)
        details = database_.details(std::stoll(digits));
    if (!details) {
        answer(response, 404, Pages::errorPage(404, "文件不存在"), utf8Html);
        return;
    }
    answer(response, 200, Pages::detailPage(*details), utf8Html);
}

void IndexService::skinCatalogue(const HttpRequest& request, HttpResponse& response)
{
    // The list comes as a form body; the downloads as a query.
    FormBody form = FormBody::parse(request.method == "POST" ? request.body : std::string());
    FormBody query = FormBody::parse(request.query);
    auto parameter = [&](const std::string& name) {
        std::optional<std::string> value = form.value(name);
        // The form wins over the query: a POST with action=list in the body and action=downskin in
        // the query gets the list.
        return value ? value : query.value(name);
    };
    std::optional<std::string> action = parameter("action");
    if (!action)
        throw ServiceError(400, "missing field: action");
    if (*action == "list") {
        std::string list;
        // The ids are joined by commas, giving empty text when there are none.
        for (const std::string& id : skins_.ids())
            list += (list.empty() ? "" : ",") + id;
        answer(response, 200, list, gbkText);
        return;
    }
    SkinStore::Item item;
    if (*action == "downskin")
        item = SkinStore::Item::Skin;
    else if (*action == "downimg")
        item = SkinStore::Item::Preview;
    else
        throw ServiceError(400, "unknown action");
    std::optional<std::string> data = skins_.read(parameter("skin_id").value_or(""), item);
    if (!data)
        throw ServiceError(404, "no such skin");
    sendBytes(request, response, *data,
              item == SkinStore::Item::Skin ? "application/octet-stream" : "image/jpeg");
}
