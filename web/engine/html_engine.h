#pragma once

class QWebEngineProfile;
class TPageWatch;

// The one web engine profile every view shares, and the watch over its
// pages. The profile keeps nothing on disk (no cache, no cookies beyond the
// session), so the client writes no files outside its application folder.
class THtmlEngine
{
public:
    // Starts the engine on first use.
    static QWebEngineProfile* Profile();
    static TPageWatch& Watch();
};
