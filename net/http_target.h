#pragma once

#include <QByteArray>

// Where a request goes: an absolute URL cut into its parts, with the
// defaults filled in. Pure text work; nothing here knows a connection.
struct THttpTarget
{
    QByteArray Scheme; // lower case; "http" when the URL names none
    QByteArray Host;
    QByteArray Port; // "80" when the URL names none
    QByteArray Path; // from the first "/" or "?" on, query included, fragment cut; "/" when empty
    // Stored only: no request of this client authenticates.
    QByteArray User;
    QByteArray Password;
};

// The target after a Location header, and the absolute URL it names.
struct THttpRelocation
{
    THttpTarget Target;
    QByteArray Location;
};

// Cuts an absolute URL: the scheme before "://", the authority up to the
// first "/" or "?", user and password before its last "@", the port after
// the last ":" that follows.
THttpTarget SplitUrl(const QByteArray& url);

// scheme "://" host [":" port, unless it is 80] path
QByteArray LocationOf(const THttpTarget& target, const QByteArray& path);

// Resolves a Location value (blanks around it ignored) against the current
// target: "/..." keeps host and port, an absolute http(s) URL replaces the
// target, anything else is taken relative to the current path's folder.
// The Location text keeps a fragment; the new path does not.
THttpRelocation ResolveLocation(const THttpTarget& current, const QByteArray& value);

// The file name a path names: the part after its last "/", query left
// out, at most 255 characters; "document.htm" for a folder.
QByteArray DocNameFromPath(const QByteArray& path);

// A document served as text/html (the reply's content type, lower case)
// is not saved as a program or without an extension: ".exe" and an empty
// extension become "htm".
QByteArray HtmlDocName(const QByteArray& docName, const QByteArray& contentType);

// The path as written in the request line: bytes that cannot stand there
// (controls, blanks, DEL) are percent-encoded, so a redirect target cannot
// smuggle in header lines or split the request line.
QByteArray RequestPath(const QByteArray& path);
