#pragma once

#include <QByteArray>
#include <QtGlobal>

// The slowest transfer a request accepts, as curl's --speed-limit and
// --speed-time: fewer than BytesPerSecond bytes a second over WindowMs
// milliseconds end it. A slow link that keeps above it still finishes; a
// peer trickling a byte now and then does not hold the request. Either
// value 0 or less: no floor.
struct TRateFloor
{
    int BytesPerSecond = 0;
    int WindowMs = 0;
};

// When a request is given up however its bytes come: no byte for the
// no-data bound, the whole request past its total bound, or a window of the
// rate floor that brought too few bytes. Windows follow one another from the
// start; each is judged on its own bytes.
//
// Pure: the caller passes the time (milliseconds of a monotonic clock) and
// arms one timer for Due(); a timer that fires early is harmless, as Check
// then finds the request still running.
class TTransferDeadline
{
public:
    enum Verdict
    {
        Running,
        NoData,
        TotalTime,
        TooSlow
    };

    // noDataMs: 0 or less gives up at the first check; totalMs: -1, no
    // total bound.
    TTransferDeadline(int noDataMs, int totalMs, TRateFloor floor);

    void Start(qint64 now);
    void Received(qint64 bytes, qint64 now);
    // The time at which Check must next run.
    qint64 Due() const;
    // Running, or the bound that has run out; a window that brought enough
    // bytes makes room for the next one.
    Verdict Check(qint64 now);
    // The technical reason for a verdict other than Running.
    QByteArray Reason(Verdict verdict) const;

private:
    bool FloorSet() const { return m_floor.BytesPerSecond > 0 && m_floor.WindowMs > 0; }

    int m_noDataMs;
    int m_totalMs;
    TRateFloor m_floor;
    qint64 m_start = 0;
    qint64 m_lastByte = 0;
    qint64 m_windowStart = 0;
    qint64 m_windowBytes = 0;
};
