/*
 * Tracks three give-up bounds for a transfer, using times the caller passes in. Each Received call
 * restarts the no-data bound. The total bound is counted from Start. Rate-floor windows each start
 * at the Check that closed the previous one. Start must run first. Due then returns the earliest
 * bound for the caller's timer, Check tests the bounds in order (no data, total time, rate), and
 * Reason turns a verdict into text.
 */
#include "net/transfer_deadline.h"

#include <algorithm>

TTransferDeadline::TTransferDeadline(int noDataMs, int totalMs, TRateFloor floor)
    : m_noDataMs(std::max(0, noDataMs)), m_totalMs(totalMs), m_floor(floor)
{
}

void TTransferDeadline::Start(qint64 now)
{
    m_start = now;
    m_lastByte = now;
    m_windowStart = now;
    m_windowBytes = 0;
}

void TTransferDeadline::Received(qint64 bytes, qint64 now)
{
    m_lastByte = now;
    m_windowBytes += bytes;
}

qint64 TTransferDeadline::Due() const
{
    qint64 due = m_lastByte + m_noDataMs;
    if (m_totalMs >= 0)
        due = std::min(due, m_start + m_totalMs);
    if (FloorSet())
        due = std::min(due, m_windowStart + m_floor.WindowMs);
    return due;
}

TTransferDeadline::Verdict TTransferDeadline::Check(qint64 now)
{
    if (now >= m_lastByte + m_noDataMs)
        return NoData;
    if (m_totalMs >= 0 && now >= m_start + m_totalMs)
        return TotalTime;
    if (FloorSet() && now >= m_windowStart + m_floor.WindowMs) {
        // Judged on the window's nominal length: a late check only helps.
        if (m_windowBytes * 1000 < qint64(m_floor.BytesPerSecond) * m_floor.WindowMs)
            return TooSlow;
        // The window brought enough bytes, so the next one starts at this check. For example, a
        // floor of 1000 bytes a second over 5000 ms passes with 5000 bytes or more.
        m_windowStart = now;
        m_windowBytes = 0;
    }
    return Running;
}

QByteArray TTransferDeadline::Reason(Verdict verdict) const
{
    switch (verdict) {
    case NoData:
        return "No data from the server for " + QByteArray::number(m_noDataMs) + " ms";
    case TotalTime:
        return "No complete reply from the server within " + QByteArray::number(m_totalMs) + " ms";
    case TooSlow:
        return "Fewer than " + QByteArray::number(m_floor.BytesPerSecond) +
               " bytes a second from the server over " + QByteArray::number(m_floor.WindowMs) +
               " ms";
    case Running:
        break;
    }
    return QByteArray();
}
