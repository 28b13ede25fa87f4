#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

// One HTTP request as a loopback test server received it.
struct TestRequest
{
    QByteArray method;
    QByteArray target;
    QByteArray version; // "HTTP/1.0"; empty when the request line has none
    // Header fields in the order sent, name and value without the blanks
    // around them.
    QList<QPair<QByteArray, QByteArray>> fields;
    QByteArray body;
    // The request's own bytes: request line, header, blank line and body.
    QByteArray raw;

    // The value of the first field of that name in any case; empty when
    // there is none.
    QByteArray Field(const QByteArray& name) const;
    bool HasField(const QByteArray& name) const;
};

// Cuts the requests out of the bytes a loopback test server receives on a
// connection: feed what arrives, take each request once it is whole. The
// head runs to the first blank line (CRLF CRLF); a body follows when the
// head has a Content-Length. A head past the bound, or a length that is no
// number, stops the reader for good: what follows would be guesswork, and
// nothing it holds grows any more.
class TestRequestReader
{
public:
    static constexpr qsizetype kHeadBound = 64 * 1024;

    explicit TestRequestReader(qsizetype headBound = kHeadBound) : m_headBound(headBound) {}

    void Feed(const QByteArray& bytes);
    // The next whole request, in the order sent; none while bytes are
    // missing or once the reader has failed.
    std::optional<TestRequest> Take();
    bool Failed() const { return m_failed; }
    // Bytes fed and not yet taken.
    qsizetype Pending() const { return m_buffer.size(); }

    // The request at the front of `bytes` (a request recorded whole); none
    // when it is not whole.
    static std::optional<TestRequest> Parse(const QByteArray& bytes);

private:
    bool ReadHead();

    qsizetype m_headBound;
    QByteArray m_buffer;
    bool m_failed = false;
    // The head read so far, while its body is still arriving.
    std::optional<TestRequest> m_head;
    qsizetype m_headSize = 0;
    qint64 m_bodySize = 0;
};
