/*
 * Turns URL text into a THttpTarget and back. SplitUrl cuts an absolute URL and fills in defaults,
 * ResolveLocation builds the next target from a Location value on top of the current one, and
 * LocationOf writes a target out as absolute URL text. The other functions derive a file name to
 * save a document under and prepare a path for the request line. All of it is text work on
 * QByteArray with no shared state.
 */
#include "net/http_target.h"

#include "util/hex_digit.h"

namespace {

// Index of the first "/" or "?" (-1: none).
qsizetype PathStart(const QByteArray& rest)
{
    // The authority ends at whichever of "/" and "?" comes first, so both "host?q" and "host/p"
    // cut right after "host".
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == '/' || rest[i] == '?')
            return i;
    }
    return -1;
}

void CutFragment(QByteArray& path)
{
    const qsizetype hash = path.indexOf('#');
    if (hash >= 0)
        path.truncate(hash);
}

} // namespace

THttpTarget SplitUrl(const QByteArray& url)
{
    THttpTarget target;
    QByteArray rest = url;
    const qsizetype sep = url.indexOf("://");
    if (sep >= 0) {
        target.Scheme = url.left(sep).toLower();
        rest = url.mid(sep + 3);
    }

    const qsizetype end = PathStart(rest);
    QByteArray authority = end >= 0 ? rest.left(end) : rest;
    QByteArray path = end >= 0 ? rest.mid(end) : QByteArray();

    // The last "@" is taken so that an "@" inside the user info stays in it; for example
    // "u:p@h:81" gives user "u", password "p", host "h" and port "81".
    const qsizetype at = authority.lastIndexOf('@');
    if (at >= 0) {
        const QByteArray userInfo = authority.left(at);
        const qsizetype colon = userInfo.indexOf(':');
        target.User = colon >= 0 ? userInfo.left(colon) : userInfo;
        target.Password = colon >= 0 ? userInfo.mid(colon + 1) : QByteArray();
        authority = authority.mid(at + 1);
    }
    const qsizetype colon = authority.lastIndexOf(':');
    target.Host = colon >= 0 ? authority.left(colon) : authority;
    target.Port = colon >= 0 ? authority.mid(colon + 1) : QByteArray();

    // Defaults go in only after the cut, so "host:" with an empty port also ends up with "80".
    if (target.Port.isEmpty())
        target.Port = "80";
    if (target.Scheme.isEmpty())
        target.Scheme = "http";
    CutFragment(path);
    if (path.isEmpty())
        path = "/";
    else if (path.startsWith('?'))
        path.prepend('/');
    target.Path = path;
    return target;
}

QByteArray LocationOf(const THttpTarget& target, const QByteArray& path)
{
    QByteArray location = target.Scheme + "://" + target.Host;
    if (!target.Port.isEmpty() && target.Port != "80")
        location += ":" + target.Port;
    return location + path;
}

THttpRelocation ResolveLocation(const THttpTarget& current, const QByteArray& raw)
{
    const QByteArray value = raw.trimmed();
    THttpRelocation next{current, QByteArray()};
    THttpTarget& target = next.Target;
    if (value.startsWith('/')) {
        target.Path = value;
        next.Location = LocationOf(target, target.Path);
    } else if (const QByteArray scheme = value.left(8).toLower();
               !scheme.startsWith("http://") && !scheme.startsWith("https://")) {
        // Relative to the folder of the current path (a ":" counts as a
        // folder end too), its query left out.
        const qsizetype query = target.Path.indexOf('?');
        const QByteArray head = query >= 0 ? target.Path.left(query) : target.Path;
        // Example: path "/a/b/c.htm?x=1" and value "d.htm" give head "/a/b/c.htm", cut 4 and path
        // "/a/b/d.htm"; with neither "/" nor ":" in head, cut is -1 and the value stands alone.
        const qsizetype cut = qMax(head.lastIndexOf('/'), head.lastIndexOf(':'));
        target.Path = head.left(cut + 1) + value;
        next.Location = LocationOf(target, target.Path);
    } else {
        const bool hasPath = PathStart(value.mid(value.indexOf("://") + 3)) >= 0;
        target = SplitUrl(value);
        next.Location = LocationOf(target, hasPath ? target.Path : QByteArray());
    }
    CutFragment(target.Path);
    return next;
}

QByteArray DocNameFromPath(const QByteArray& path)
{
    const qsizetype query = path.indexOf('?');
    const QByteArray p = query >= 0 ? path.left(query) : path;
    // Example: "/dl/file.zip?x" gives "file.zip"; both "/dl/" and "?x" give "document.htm".
    if (p.isEmpty() || p.endsWith('/'))
        return "document.htm";
    return p.mid(p.lastIndexOf('/') + 1).left(255);
}

QByteArray HtmlDocName(const QByteArray& docName, const QByteArray& contentType)
{
    if (contentType != "text/html")
        return docName;
    const qsizetype dot = docName.lastIndexOf('.');
    if (dot < 0)
        return docName + ".htm";
    // Examples: "page." and "setup.EXE" become "page.htm" and "setup.htm", while "a.php" stays.
    // The content type is compared whole, so a type carrying parameters leaves the name unchanged.
    if (dot == docName.size() - 1 || docName.mid(dot + 1).toLower() == "exe")
        return docName.left(dot + 1) + "htm";
    return docName;
}

QByteArray RequestPath(const QByteArray& path)
{
    QByteArray out;
    out.reserve(path.size());
    for (char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Every other byte, those from 0x80 up included, is copied unchanged, so each encoded byte
        // adds exactly two bytes to the output.
        if (c <= 0x20 || c == 0x7F) {
            out += '%';
            out += HexDigitChar(c >> 4);
            out += HexDigitChar(c);
        } else {
            out += ch;
        }
    }
    return out;
}
