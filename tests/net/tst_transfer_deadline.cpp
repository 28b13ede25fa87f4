// The bounds of a request on a clock of its own: bytes arrive as a row
// lays them out, the check runs when the client's timer would fire, and
// the row says which bound ends the request, and when.
#include "net/transfer_deadline.h"

#include <QtTest>

#include <algorithm>

namespace {

// `count` arrivals of `bytes` each, the first at `from` ms, `every` ms apart.
struct Flow
{
    int from;
    int every;
    int count;
    int bytes;
};

using Flows = QList<Flow>;

// Simulated milliseconds after which the loop stops asking, so rows whose bytes never stop, such
// as the 100 s trickle, end as Running with end -1.
constexpr qint64 kHorizon = 20000;

} // namespace

// Registered so that QTest columns can carry Flows and the Verdict enum.
Q_DECLARE_METATYPE(Flows)
Q_DECLARE_METATYPE(TTransferDeadline::Verdict)

class TestTransferDeadline : public QObject
{
    Q_OBJECT

private slots:
    void boundsEndTheRequest_data();
    void boundsEndTheRequest();
};

// Each row gives the no-data bound and total bound in ms, then the rate floor in bytes a second
// and its window in ms. A total of -1 or a floor of 0 appears only in rows where that bound never
// ends the request.
void TestTransferDeadline::boundsEndTheRequest_data()
{
    QTest::addColumn<int>("noData");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("floorRate");
    QTest::addColumn<int>("floorWindow");
    QTest::addColumn<Flows>("flows");
    QTest::addColumn<TTransferDeadline::Verdict>("verdict");
    QTest::addColumn<qint64>("endsAt"); // -1: still running at the horizon
    QTest::addColumn<QByteArray>("reason");

    const Flows trickle{{50, 100, 1000, 1}}; // a byte every 100 ms, for 100 s
    QTest::newRow("silence: the no-data bound")
        << 300 << -1 << 0 << 0 << Flows{} << TTransferDeadline::NoData << qint64(300)
        << QByteArray("No data from the server for 300 ms");
    // Arrivals at 50, 150, 250, 350 and 450 ms; the last byte at 450 plus 300 gives 750.
    QTest::newRow("silence after some bytes: counted from the last byte")
        << 300 << -1 << 0 << 0 << Flows{{50, 100, 5, 10}} << TTransferDeadline::NoData
        << qint64(750) << QByteArray("No data from the server for 300 ms");
    // The check at 0 ms comes before the first byte at 50 ms, so nothing is ever delivered.
    QTest::newRow("no-data bound 0: given up at once")
        << 0 << -1 << 0 << 0 << trickle << TTransferDeadline::NoData << qint64(0)
        << QByteArray("No data from the server for 0 ms");
    // What a trickle did before: every byte restarts the no-data bound.
    QTest::newRow("trickle against the no-data bound alone: runs on")
        << 300 << -1 << 0 << 0 << trickle << TTransferDeadline::Running << qint64(-1)
        << QByteArray();
    QTest::newRow("trickle: the total bound")
        << 300 << 1000 << 0 << 0 << trickle << TTransferDeadline::TotalTime << qint64(1000)
        << QByteArray("No complete reply from the server within 1000 ms");
    QTest::newRow("fast flow: the total bound all the same")
        << 300 << 1000 << 0 << 0 << Flows{{10, 10, 10000, 1000}} << TTransferDeadline::TotalTime
        << qint64(1000) << QByteArray("No complete reply from the server within 1000 ms");
    // The trickle brings 10 bytes in each 1000 ms window, far under 100, so the first window end
    // decides.
    QTest::newRow("trickle: the rate floor")
        << 300 << -1 << 100 << 1000 << trickle << TTransferDeadline::TooSlow << qint64(1000)
        << QByteArray("Fewer than 100 bytes a second from the server over 1000 ms");
    QTest::newRow("slow link above the floor: runs on")
        << 300 << -1 << 100 << 1000 << Flows{{50, 100, 1000, 20}} << TTransferDeadline::Running
        << qint64(-1) << QByteArray();
    // Ten arrivals of 10 bytes land in each window, exactly 100, and that is enough.
    QTest::newRow("exactly the floor: runs on")
        << 300 << -1 << 100 << 1000 << Flows{{50, 100, 1000, 10}} << TTransferDeadline::Running
        << qint64(-1) << QByteArray();
    // The first window gets nine arrivals of 10 from 50 to 850 ms plus 9 bytes at 950 ms: 99
    // bytes.
    QTest::newRow("one byte short of the floor in the first window")
        << 300 << -1 << 100 << 1000
        << Flows{{50, 100, 9, 10}, {950, 100, 1, 9}, {1050, 100, 1000, 20}}
        << TTransferDeadline::TooSlow << qint64(1000)
        << QByteArray("Fewer than 100 bytes a second from the server over 1000 ms");
    // Windows are judged one by one: a fast start does not pay for a
    // trickle later.
    QTest::newRow("fast, then a trickle: the window of the trickle")
        << 300 << -1 << 100 << 1000 << Flows{{50, 100, 30, 1000}, {3050, 100, 1000, 1}}
        << TTransferDeadline::TooSlow << qint64(4000)
        << QByteArray("Fewer than 100 bytes a second from the server over 1000 ms");
    // 300 bytes arrive by 250 ms, above the floor's pace, but silence until 550 ms ends the
    // request before the window closes at 1000 ms.
    QTest::newRow("a pause within a window: the no-data bound decides")
        << 300 << -1 << 100 << 1000 << Flows{{50, 100, 3, 100}} << TTransferDeadline::NoData
        << qint64(550) << QByteArray("No data from the server for 300 ms");
}

void TestTransferDeadline::boundsEndTheRequest()
{
    QFETCH(int, noData);
    QFETCH(int, total);
    QFETCH(int, floorRate);
    QFETCH(int, floorWindow);
    QFETCH(Flows, flows);
    QFETCH(TTransferDeadline::Verdict, verdict);
    QFETCH(qint64, endsAt);
    QFETCH(QByteArray, reason);

    // Expands every flow into (time, bytes) pairs and sorts them by time, so bytes are fed in time
    // order however the flows of a row overlap or are listed.
    QList<QPair<qint64, int>> arrivals;
    for (const Flow& f : flows)
        for (int i = 0; i < f.count; ++i)
            arrivals.append({f.from + qint64(i) * f.every, f.bytes});
    std::sort(arrivals.begin(), arrivals.end());

    TTransferDeadline deadline(noData, total, {floorRate, floorWindow});
    deadline.Start(0);
    qsizetype next = 0;
    TTransferDeadline::Verdict outcome = TTransferDeadline::Running;
    qint64 end = -1;
    // Each turn either delivers one arrival that comes strictly before the current deadline or
    // fires the check at that deadline, as a timer would.
    while (outcome == TTransferDeadline::Running) {
        const qint64 due = deadline.Due();
        if (due > kHorizon)
            break;
        // An arrival at exactly the due time is not delivered first: the check at that instant
        // sees only earlier bytes.
        if (next < arrivals.size() && arrivals[next].first < due) {
            // Received may move the deadline, so the loop reads Due again before going on.
            deadline.Received(arrivals[next].second, arrivals[next].first);
            ++next;
            continue;
        }
        // A timer that fires early finds the request running and changes
        // nothing.
        if (due > 0)
            QCOMPARE(deadline.Check(due - 1), TTransferDeadline::Running);
        // The early check must leave the deadline where it was.
        QCOMPARE(deadline.Due(), due);
        outcome = deadline.Check(due);
        end = due;
        // Without this the loop would call Check at the same time again and never end.
        QVERIFY2(outcome != TTransferDeadline::Running || deadline.Due() > due,
                 "a passed check must move the deadline on");
    }
    QCOMPARE(outcome, verdict);
    QCOMPARE(outcome == TTransferDeadline::Running ? qint64(-1) : end, endsAt);
    // Rows expect an empty reason for Running.
    QCOMPARE(deadline.Reason(outcome), reason);
}

// No application object is created; the test runs on its own simulated clock.
QTEST_APPLESS_MAIN(TestTransferDeadline)
#include "tst_transfer_deadline.moc"
