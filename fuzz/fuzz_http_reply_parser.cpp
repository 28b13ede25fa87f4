// Feeds arbitrary reply bytes to the reply parser twice, whole and cut into
// pieces, and checks that the cuts change nothing (items, body, state),
// that no item follows the end of a reply, and that no line and no body
// passes its bound.
//
// Input: one byte of options (bit 0: a body bound of 64 bytes; the other
// bits seed the cuts), then the reply. Under a bound, how much of the body
// is handed out before the bound stops it depends on the pieces (each is
// checked as a whole), so only the outcome is compared then.

#include "net/http_reply_parser.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

using Item = THttpReplyItem;

struct Outcome
{
    QByteArray trace;
    QByteArray body;
    int status = 0;
    bool headerDone = false;
    bool complete = false;
    bool bodyShort = false;
    qint64 bodyCount = 0;
    int error = Item::NoError;
};

void Take(THttpReplyParser& parser, Outcome& out, bool& ended, qint64 maxBody)
{
    for (;;) {
        const Item item = parser.Next();
        if (item.Kind == Item::NeedMore)
            return;
        if (ended)
            abort(); // nothing after the end or the failure of a reply
        if (item.Line.size() > THttpReplyParser::MaxHeaderLine)
            abort();
        if (item.Kind == Item::BodyData) {
            if (item.Len <= 0)
                abort();
            out.body.append(item.Data, item.Len);
            if (maxBody >= 0 && out.body.size() > maxBody)
                abort();
            // Pieces differ with the cuts; their bytes may not.
            if (!out.trace.endsWith("d"))
                out.trace += 'd';
            continue;
        }
        if (item.Kind == Item::NoBody || item.Kind == Item::BodyEnd || item.Kind == Item::Failed)
            ended = true;
        if (item.Kind == Item::Failed)
            out.error = item.Error;
        out.trace += char('A' + item.Kind);
        out.trace += char('a' + item.Field);
        out.trace += char('0' + item.Error);
        out.trace += item.Line;
        out.trace += '\n';
    }
}

void Finish(const THttpReplyParser& parser, Outcome& out)
{
    out.status = parser.StatusCode();
    out.headerDone = parser.HeaderDone();
    out.complete = parser.Complete();
    out.bodyShort = parser.BodyShort();
    out.bodyCount = parser.BodyCount();
    if (out.bodyCount != out.body.size())
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    const qint64 maxBody = options & 1 ? 64 : -1;
    const char* reply = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = qsizetype(size - 1);

    THttpReplyParser whole;
    whole.SetMaxBodySize(maxBody);
    Outcome a;
    bool endedA = false;
    whole.Feed(reply, length);
    Take(whole, a, endedA, maxBody);
    Finish(whole, a);

    // The same bytes received piece by piece into the parser's own buffer.
    THttpReplyParser cut;
    cut.SetMaxBodySize(maxBody);
    Outcome b;
    bool endedB = false;
    uint32_t seed = options | 0x9e3779b9u;
    for (qsizetype at = 0; at < length;) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype piece = qMin<qsizetype>(length - at, 1 + (seed >> 16) % 97);
        qsizetype room = 0;
        char* space = cut.Space(piece, 4096, &room);
        if (room < piece)
            abort();
        memcpy(space, reply + at, size_t(piece));
        cut.Commit(piece);
        at += piece;
        Take(cut, b, endedB, maxBody);
    }
    Finish(cut, b);

    if (a.status != b.status || a.headerDone != b.headerDone || a.complete != b.complete ||
        a.error != b.error)
        abort(); // the cuts changed the outcome
    if (maxBody < 0 && (a.trace != b.trace || a.body != b.body || a.bodyShort != b.bodyShort))
        abort();
    return 0;
}
