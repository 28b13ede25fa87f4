/*
 * Splits received bytes into HTTP requests. Feed appends to a buffer; Take parses the head once
 * through ReadHead, then waits until head plus Content-Length bytes are buffered and cuts exactly
 * that much off the front. Any request that follows is left for the next Take. A failure clears
 * the buffer, and from then on both Feed and Take do nothing.
 */
#include "tests/support/request_reader.h"

QByteArray TestRequest::Field(const QByteArray& name) const
{
    for (const auto& [fieldName, value] : fields)
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool TestRequest::HasField(const QByteArray& name) const
{
    for (const auto& field : fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TestRequestReader::Feed(const QByteArray& bytes)
{
    if (!m_failed)
        m_buffer += bytes;
}

std::optional<TestRequest> TestRequestReader::Take()
{
    if (m_failed || (!m_head && !ReadHead()))
        return std::nullopt;
    const qint64 total = m_headSize + m_bodySize;
    if (m_buffer.size() < total)
        return std::nullopt;
    TestRequest request = std::move(*m_head);
    m_head.reset();
    request.raw = m_buffer.left(total);
    request.body = request.raw.mid(m_headSize);
    m_buffer.remove(0, total);
    return request;
}

bool TestRequestReader::ReadHead()
{
    // A head without end is refused as soon as it passes the bound, not
    // when its end finally comes.
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    // With the default bound of 65536, a buffer holding 65536 bytes without a blank line fails at
    // once. A head whose blank line ends past the bound fails even though it is whole: end 65533
    // gives 65537, which is over the bound.
    if ((end < 0 && m_buffer.size() >= m_headBound) || end + 4 > m_headBound) {
        m_failed = true;
        m_buffer.clear();
        return false;
    }
    if (end < 0)
        return false;
    TestRequest head;
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
    head.method = words.value(0);
    head.target = words.value(1);
    head.version = words.value(2);
    qint64 bodySize = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        head.fields.append({name, value});
    }
    if (head.HasField("Content-Length")) {
        bool number = false;
        bodySize = head.Field("Content-Length").toLongLong(&number);
        if (!number || bodySize < 0) {
            m_failed = true;
            m_buffer.clear();
            return false;
        }
    }
    m_head = std::move(head);
    m_headSize = end + 4;
    m_bodySize = bodySize;
    return true;
}

std::optional<TestRequest> TestRequestReader::Parse(const QByteArray& bytes)
{
    // The bound is raised to the input size so that a whole recorded request larger than the
    // default head bound still parses instead of failing.
    TestRequestReader reader(qMax(bytes.size(), kHeadBound));
    reader.Feed(bytes);
    return reader.Take();
}
