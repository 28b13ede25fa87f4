// Runs the real lumo-service on a free loopback port with a small catalogue
// in a temporary folder and talks to it byte for byte like the client does.
#include "skin/skin_file.h"
#include "tests/support/service_process.h"
#include "util/gbk.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Catalogue size for the shared service and for every service whose replies are compared with it.
// It must stay well above a hundred, so that a search for a single letter finds more names than a
// reply keeps.
constexpr int recordsForTests = 3000;

// The service reads form values as raw GBK bytes. Non-ASCII words are therefore encoded here and
// sent without percent-encoding; the percent escapes in test rows stay plain ASCII.
QByteArray gbk(const QString& text)
{
    return Gbk::fromUnicode(text);
}

// Search replies are GBK, and QJsonDocument parses only UTF-8, so the body is decoded and
// re-encoded first. A body that is not a JSON array, such as "true" or an HTML error page, yields
// an empty array, which callers read as no hits.
QJsonArray jsonArray(const ServiceReply& reply)
{
    return QJsonDocument::fromJson(Gbk::toUnicode(reply.body).toUtf8()).array();
}

// A connection of the test's own, for peers that do what the client never
// does. Every wait is bounded.
class Peer
{
public:
    // Waits at most five seconds for the connection. A failure is not reported here; callers check
    // Connected() before relying on the peer.
    explicit Peer(quint16 port)
    {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.waitForConnected(5000);
    }

    // Once the service closes the connection and the close has been processed, this turns false.
    // ReadUntilClosed and the slow-peer test use it as the sign of a close.
    bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void Send(const QByteArray& bytes)
    {
        socket_.write(bytes);
        // A zero timeout pushes the buffered bytes onto the socket without blocking, so they leave
        // even when no event loop runs before the next wait.
        socket_.waitForBytesWritten(0);
    }
    // Everything up to the close, or up to 30 seconds.
    QByteArray ReadUntilClosed()
    {
        // The 200 ms steps let a close be noticed soon after it happens. If the service never
        // closes, the loop gives up after 30 seconds and returns whatever arrived.
        QByteArray reply;
        QElapsedTimer timer;
        timer.start();
        while (Connected() && timer.elapsed() < 30000) {
            socket_.waitForReadyRead(200);
            reply += socket_.readAll();
        }
        // The final readAll picks up bytes that arrived together with the close, after the loop
        // saw the state change.
        return reply + socket_.readAll();
    }

private:
    QTcpSocket socket_;
};

// Sends `start`, `chunk` `times` times and `end`, as far as the service
// takes them, then reads until it closes the connection. A plain socket:
// it still reads the answer when the service, having answered, resets the
// connection on the bytes it did not read.
struct Flooded
{
    // All bytes received before the connection ended, including an answer that came before a
    // reset.
    QByteArray reply;
    // True on an orderly close or a reset. It stays false when the connection could not be made,
    // or when recv ended with its 30-second timeout or another error.
    bool closed = false;
};

Flooded flood(quint16 port, const QByteArray& start, const QByteArray& chunk, int times,
              const QByteArray& end)
{
    Flooded result;
    // SOCK_CLOEXEC keeps this descriptor out of any service process that a later test starts.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The 30-second send and receive bounds stop a flood from hanging. A send blocked because the
    // service no longer reads fails after the bound, and so does a recv on a service that never
    // closes.
    timeval bound{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    // On failure the result stays empty with closed false, so the caller's check on closed reports
    // it.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return result;
    }
    // Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a write to a
    // connection the service already closed into an error return instead of SIGPIPE, which would
    // end the test process. A return of zero also counts as failure, so the loop cannot spin.
    auto sendAll = [fd](const QByteArray& bytes) {
        for (qsizetype sent = 0; sent < bytes.size();) {
            ssize_t n =
                ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    };
    // The first failed send skips the remaining chunks and the end. The service has stopped taking
    // bytes by then, and its answer is still read below.
    bool open = sendAll(start);
    for (int i = 0; i < times && open; ++i)
        open = sendAll(chunk);
    if (open)
        sendAll(end);
    char buffer[16384];
    // Reads until the connection ends; every successful recv is appended to the reply.
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            result.reply.append(buffer, n);
            continue;
        }
        // errno is read only when recv returned a negative value; a return of zero short-circuits
        // first. A reset counts as closed: a service that answers and then closes with unread
        // flood bytes pending makes the kernel send a reset, which surfaces as ECONNRESET after
        // the answer was already received.
        result.closed = n == 0 || errno == ECONNRESET;
        break;
    }
    close(fd);
    return result;
}

// The status code sits at offset 9 of a status line: "HTTP/1.1 431 ..." gives mid(9, 3) = "431",
// so 431. Anything that is not a status line, including an empty reply from a close without an
// answer, gives 0.
int statusOf(const QByteArray& reply)
{
    return reply.startsWith("HTTP/1.") ? reply.mid(9, 3).toInt() : 0;
}

} // namespace

// Most slots share one service started in initTestCase. Slots run in the order declared below, and
// some of them change that shared service's state: reviews and a report on file 4, and counted
// searches. Slots that need their own data, ports or restarts start a ServiceProcess in a
// temporary folder of their own.
class TestService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void searchFindsNamesHoldingEveryWord_data();
    void searchFindsNamesHoldingEveryWord();
    void searchReplyIsGbkJsonWithEightMembers();
    void searchKeepsAtMostHundredHits();
    void searchGivesSizesAboveTwoGigabytesAsNumbers();
    void catalogueIsTheSameOnEveryStart();
    void commendGivesTheMostSearchedWords();
    void commendWalksThePopularWordsInRisingOrder();
    void searchLogIsWrittenByOneWriterAndKeptAtStop();
    void reviewAndReportAreStoredAndShown();
    void badRequestsGetErrorsAndTheServiceCarriesOn_data();
    void badRequestsGetErrorsAndTheServiceCarriesOn();
    void detailPageHasOnePopupScriptAndOneNewWindowLink();
    void unknownDetailPagesAreNotFound_data();
    void unknownDetailPagesAreNotFound();
    void skinListNamesTheSkinsInTheFolder();
    void skinDownloads_data();
    void skinDownloads();
    void rangesAreServedOrIgnored_data();
    void rangesAreServedOrIgnored();
    void forumPage();
    void headerFloodsAreRefusedAndClosed_data();
    void headerFloodsAreRefusedAndClosed();
    void slowPeersNeitherHoldUpSearchesNorStay();
    void malformedRequestsAreAnsweredAtOnce_data();
    void malformedRequestsAreAnsweredAtOnce();
    void takenPortIsRefusedByNumber_data();
    void takenPortIsRefusedByNumber();
    void startFailuresEndWithTheirOwnCode_data();
    void startFailuresEndWithTheirOwnCode();
    void answersOnAHandedOverSocketAndEndsWhenQuiet();
    void restartRightAfterStopBinds();
    void catalogueOfAnOlderServiceIsRenewed();
    void categoryWordsFindAPageNamesFirst_data();
    void categoryWordsFindAPageNamesFirst();
    void everyHotWordFindsFiles();
    void charmIsOfferedAsASkinFile();

private:
    // Holds the skins folder written in initTestCase and the data folder the service creates for
    // itself. It is removed when the test object is destroyed, after cleanupTestCase has stopped
    // the service.
    QTemporaryDir dir_;
    // The binary path comes from the build as the LUMO_SERVICE_BINARY macro.
    ServiceProcess service_{LUMO_SERVICE_BINARY};
};

void TestService::initTestCase()
{
    QVERIFY(dir_.isValid());
    QDir folder(dir_.path());
    // The skins folder must exist before the service starts, because Start is given its path.
    QVERIFY(folder.mkpath("skins"));
    auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(folder.filePath("skins/" + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    // Ten bytes whose digits equal their offsets, so every range row can state its expected body
    // directly. For example, bytes 3-5 are "345".
    write("alpha.skn", "0123456789");
    // Begins with the JPEG start marker; the preview row compares these bytes exactly.
    write("alpha.jpg", QByteArray("\xFF\xD8\xFF\xE0 preview \xFF\xD9"));
    // A skin with no preview image, used by the "preview missing" row.
    write("beta.skn", "beta skin");
    write("bad id.skn", "not an id");   // a space: outside the id format
    write("gamma.jpg", "preview only"); // no skin file: not offered
    // The data folder does not exist yet, so the service must create it. The expected skin list is
    // "alpha,beta": "bad id" and the preview-only gamma are left out.
    QVERIFY(service_.Start(folder.filePath("data"), folder.filePath("skins"), recordsForTests));
}

void TestService::cleanupTestCase()
{
    // Stop must succeed; a service that cannot be stopped fails the test.
    QVERIFY(service_.Stop());
}

void TestService::searchFindsNamesHoldingEveryWord_data()
{
    // Rows give the form value as GBK bytes, sometimes with percent escapes, and the words every
    // hit's name must contain.
    QTest::addColumn<QByteArray>("word");       // the value as sent (GBK, maybe encoded)
    QTest::addColumn<QStringList>("contained"); // what every hit's name must hold
    QTest::addColumn<bool>("hits");

    QTest::newRow("chinese") << gbk("周杰伦") << QStringList{"周杰伦"} << true;
    // The expected word is compared case-insensitively below, so a catalogue name spelled "Primer"
    // still counts.
    QTest::newRow("english, any case") << gbk("primer") << QStringList{"primer"} << true;
    QTest::newRow("two characters") << gbk("晴天") << QStringList{"晴天"} << true;
    QTest::newRow("one letter") << gbk("7") << QStringList{"7"} << true;
    QTest::newRow("two words") << gbk("周杰伦 晴天") << QStringList{"周杰伦", "晴天"} << true;
    QTest::newRow("long and short word") << gbk("Windows 7") << QStringList{"windows", "7"} << true;
    QTest::newRow("blanks around") << gbk("  Primer\t") << QStringList{"primer"} << true;
    // %2B decodes to '+', so the service must search for the two words "C++" and "Primer" and not
    // for "C".
    QTest::newRow("encoded plus") << gbk("C%2B%2B Primer") << QStringList{"c++ primer"} << true;
    QTest::newRow("encoded ampersand")
        << gbk("Tom %26 Jerry") << QStringList{"tom & jerry"} << true;
    QTest::newRow("encoded percent") << gbk("100%25") << QStringList{"100%"} << true;
    QTest::newRow("encoded equals") << gbk("a%3Db%2Bc") << QStringList{"a=b+c"} << true;
    // In form encoding an unescaped '+' is a blank, while %26 is a literal '&'. This row must
    // therefore find the same names as "Tom %26 Jerry".
    QTest::newRow("plus is a blank") << gbk("Tom+%26+Jerry") << QStringList{"tom & jerry"} << true;
    // If the underscore were a one-character wildcard, "100_" would match "100% 纯净 ..." in the
    // catalogue. Expecting no hits shows it is matched as itself.
    QTest::newRow("wildcards are plain") << gbk("100_") << QStringList{"100_"} << false;
    QTest::newRow("nothing") << gbk("zzqqxx") << QStringList{"zzqqxx"} << false;
    // Blanks alone leave no words, so the reply must be the empty array and not every file.
    QTest::newRow("blanks only") << gbk("   ") << QStringList{} << false;
}

void TestService::searchFindsNamesHoldingEveryWord()
{
    QFETCH(QByteArray, word);
    QFETCH(QStringList, contained);
    QFETCH(bool, hits);

    ServiceReply reply = service_.Post("/vexa_client.php", "action=search&word=" + word);
    QVERIFY(reply.complete);
    QCOMPARE(reply.status, 200);
    QJsonArray files = jsonArray(reply);
    // The hits flag says whether the reply may be empty; a non-empty reply for a "nothing" row
    // fails here.
    QCOMPARE(!files.isEmpty(), hits);
    if (!hits)
        QCOMPARE(reply.body, QByteArray("[]"));
    // Each hit must contain every word, in any order and any case.
    for (const QJsonValue& file : files) {
        QString name = file.toObject().value("file_name").toString();
        for (const QString& part : contained)
            QVERIFY2(name.contains(part, Qt::CaseInsensitive), qPrintable(name));
    }
    // Best first: short names (where the keyword is most of the name), then
    // the popular ones.
    for (qsizetype i = 1; i < files.size(); ++i) {
        // Neighbouring hits are compared in pairs. The earlier name may not be longer, and equal
        // lengths must not rise in views.
        QJsonObject before = files.at(i - 1).toObject();
        QJsonObject after = files.at(i).toObject();
        qsizetype lengthBefore = before.value("file_name").toString().size();
        qsizetype lengthAfter = after.value("file_name").toString().size();
        // Lengths are counted in QString units, so a Chinese character counts as one, as the
        // service's ordering must also count it. Views are compared as doubles because JSON
        // numbers are read that way. For example, names of 12, 12 and 20 characters pass only if
        // the first two have non-increasing views.
        QVERIFY(lengthBefore <= lengthAfter);
        if (lengthBefore == lengthAfter)
            QVERIFY(before.value("file_views").toDouble() >= after.value("file_views").toDouble());
    }
}

void TestService::searchReplyIsGbkJsonWithEightMembers()
{
    ServiceReply reply = service_.Post("/vexa_client.php", "action=search&word=" + gbk("周杰伦"));
    QVERIFY(reply.complete);
    // Both checks are needed. The header must name GBK, and the body must hold the GBK bytes of
    // the name and not its UTF-8 bytes, so the text is really GBK and not only labelled so.
    QVERIFY(reply.headers.value("content-type").contains("GBK"));
    QVERIFY(reply.body.contains(gbk("周杰伦")));
    QVERIFY(!reply.body.contains(QString("周杰伦").toUtf8()));

    QJsonParseError error;
    // The body is parsed after GBK decoding, and the parse must not fail anywhere.
    QJsonDocument document = QJsonDocument::fromJson(Gbk::toUnicode(reply.body).toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(!document.array().isEmpty());
    // The names are listed in alphabetical order to match the sorted keys. QJsonObject does not
    // keep the order of members, so the order on the wire is checked separately against the raw
    // text read as Latin-1, where every GBK byte maps to one character.
    const QStringList members = {"file_extension", "file_id",    "file_name",  "file_size",
                                 "file_time",      "file_value", "file_views", "s_url"};
    for (const QJsonValue& value : document.array()) {
        QJsonObject file = value.toObject();
        QStringList keys = file.keys();
        keys.sort();
        QCOMPARE(keys, members);
        // file_size must be a JSON number, not a string.
        QVERIFY(file.value("file_size").isDouble());
        // The name must end with its own extension plus a dot, for example "... SP1 64位.iso" with
        // extension "iso".
        QVERIFY(file.value("file_name")
                    .toString()
                    .endsWith("." + file.value("file_extension").toString()));
        QVERIFY(file.value("s_url").toString().startsWith("http://"));
        // The date is only a date, for example 2013-01-01, with no time part.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d$")
                    .match(file.value("file_time").toString())
                    .hasMatch());
    }
    // The members come in the order the client fills its columns.
    QVERIFY(QRegularExpression("^\\[\\{\"file_name\":.*,\"file_extension\":.*,\"file_size\":\\d+,"
                               "\"file_value\":.*,\"file_views\":.*,\"file_time\":.*,\"s_url\":"
                               ".*,\"file_id\":\\d+\\}")
                .match(QString::fromLatin1(reply.body))
                .hasMatch());
}

void TestService::searchKeepsAtMostHundredHits()
{
    // A single letter matches far more names than a reply keeps, so exactly 100 shows the cap and
    // not the size of the catalogue.
    ServiceReply reply = service_.Post("/vexa_client.php", "action=search&word=e");
    QVERIFY(reply.complete);
    QCOMPARE(jsonArray(reply).size(), 100);
}

void TestService::searchGivesSizesAboveTwoGigabytesAsNumbers()
{
    ServiceReply reply =
        service_.Post("/vexa_client.php", "action=search&word=Game.of.Thrones.S03.Complete");
    QVERIFY(reply.complete);
    // 38654705664 is above 2147483647 (2^31 - 1), so it would overflow a signed 32-bit field. The
    // following comma shows it is written as a bare integer, not as a string or in exponent form.
    QVERIFY(reply.body.contains("\"file_size\":38654705664,"));
    // %25 decodes to '%', so the words are "100%" and "纯净". The size lies between 2^31 and 2^32,
    // where a signed 32-bit value turns negative.
    reply = service_.Post("/vexa_client.php", "action=search&word=" + gbk("100%25 纯净"));
    QVERIFY(reply.body.contains("\"file_size\":3320578048,"));
}

void TestService::catalogueIsTheSameOnEveryStart()
{
    // A separate empty folder, so the second service builds its catalogue from nothing.
    QTemporaryDir other;
    QVERIFY(other.isValid());
    ServiceProcess second(LUMO_SERVICE_BINARY);
    QVERIFY(second.Start(other.path(), other.path(), recordsForTests));
    // The same search bodies must give byte-identical replies from both services, including the
    // order of hits and every member's value.
    for (const QByteArray& word : {gbk("周杰伦"), gbk("e"), gbk("Windows")}) {
        QByteArray body = "action=search&word=" + word;
        QCOMPARE(second.Post("/vexa_client.php", body).body,
                 service_.Post("/vexa_client.php", body).body);
    }
    QVERIFY(second.Stop());
}

// Uses the shared service, whose log has been seeded and which earlier slots have searched.
void TestService::commendGivesTheMostSearchedWords()
{
    // Consecutive replies walk through pages of the popular words: one
    // round of three replies holds them all, the most popular last in its
    // page, which the client shows leftmost.
    auto round = [this] {
        // Each round is three commend replies, which is one full cycle of pages. Repeated rounds
        // therefore each begin on the same page.
        QList<QStringList> pages;
        for (int i = 0; i < 3; ++i) {
            ServiceReply reply = service_.Post("/vexa_client.php", "action=commend");
            // Any failed or non-200 reply makes the round empty, so the size check below reports
            // it.
            if (!reply.complete || reply.status != 200)
                return QList<QStringList>();
            QStringList words;
            for (const QJsonValue& word : jsonArray(reply))
                words << word.toObject().value("word").toString();
            pages << words;
        }
        return pages;
    };
    QList<QStringList> pages = round();
    QCOMPARE(pages.size(), 3);
    for (const QStringList& words : pages) {
        // Ten words on each of the three pages means the shared service knows at least thirty
        // popular words.
        QCOMPARE(words.size(), 10); // the seeded log
        for (const QString& word : words)
            QVERIFY(!word.isEmpty());
    }

    // Real searches count, within the writer's few seconds; searches that
    // find nothing do not.
    for (int i = 0; i < 80; ++i) {
        QCOMPARE(service_.Post("/vexa_client.php", "action=search&word=" + gbk("猫和老鼠")).status,
                 200);
        QCOMPARE(service_.Post("/vexa_client.php", "action=search&word=qqxxzz").status, 200);
    }
    auto pagesWith = [](const QList<QStringList>& pages, const QString& word) {
        return std::count_if(pages.begin(), pages.end(),
                             [&](const QStringList& words) { return words.contains(word); });
    };
    // Polls whole rounds for up to 20 seconds, because counted searches reach the popular list
    // only after the writer's delay. The word must then appear on exactly one page, not be
    // repeated across pages.
    QTRY_COMPARE_WITH_TIMEOUT(pagesWith(pages = round(), "猫和老鼠"), 1, 20000);
    QCOMPARE(pages.size(), 3);
    for (const QStringList& words : pages) {
        QCOMPARE(words.size(), 10);
        QVERIFY(!words.contains("qqxxzz"));
        // On the page that holds it, the word must be the last entry, the place of that page's
        // most popular word.
        if (words.contains("猫和老鼠"))
            QCOMPARE(words.last(), QString("猫和老鼠"));
    }
}

void TestService::commendWalksThePopularWordsInRisingOrder()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    {
        ServiceProcess first(LUMO_SERVICE_BINARY);
        // The first start creates catalogue.db with its tables. It is stopped so the test can
        // rewrite the log while no writer runs.
        QVERIFY(first.Start(data.path(), data.path(), 10));
        QVERIFY(first.Stop());
    }
    // A log of known counts: w01 (199) to w35 (165) today; w05 also with
    // blanks around it, which makes it the most searched (245); blank,
    // empty and overlong words with large counts, and an old favourite.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(data.filePath("catalogue.db")).constData(), &db),
             SQLITE_OK);
    QString script = "DELETE FROM search_log;";
    // Counts are 200 - i, so w01 has 199 and w35 has 165, all dated today.
    for (int i = 1; i <= 35; ++i)
        script += QString("INSERT INTO search_log VALUES('w%1', date('now', 'localtime'), %2);")
                      .arg(i, 2, 10, QChar('0'))
                      .arg(200 - i);
    script += "INSERT INTO search_log VALUES(' w05　', date('now', 'localtime', '-1 days'), 50);"
              "INSERT INTO search_log VALUES('', date('now', 'localtime'), 1000);"
              "INSERT INTO search_log VALUES('　 ', date('now', 'localtime'), 1000);"
              "INSERT INTO search_log VALUES('一二三四五六七八九十一二三四五六七八九十一',"
              " date('now', 'localtime'), 1000);"
              "INSERT INTO search_log VALUES('old', date('now', 'localtime', '-30 days'), 9999);";
    QCOMPARE(sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // Expected ranking: w05 (245), then w01 to w04 (199 to 196), then w06 to w30. Only thirty
    // words are shown, so w31 to w35 never appear.
    QStringList popular{"w05", "w01", "w02", "w03", "w04"};
    for (int i = 6; i <= 30; ++i)
        popular << QString("w%1").arg(i, 2, 10, QChar('0'));
    // A fresh process, so its first commend reply shows page 0.
    ServiceProcess service(LUMO_SERVICE_BINARY);
    QVERIFY(service.Start(data.path(), data.path(), 10));
    for (int reply = 0; reply < 4; ++reply) {
        // Reply k shows page k % 3, reversed so the most popular word of the page comes last.
        // Reply 0 expects w10, w09, w08, w07, w06, w04, w03, w02, w01, w05. Reply 3 wraps back to
        // that same page.
        QStringList expected = popular.mid(reply % 3 * 10, 10);
        std::reverse(expected.begin(), expected.end());
        QStringList words;
        for (const QJsonValue& word : jsonArray(service.Post("/vexa_client.php", "action=commend")))
            words << word.toObject().value("word").toString();
        QCOMPARE(words, expected);
    }
    QVERIFY(service.Stop());
}

void TestService::searchLogIsWrittenByOneWriterAndKeptAtStop()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    ServiceProcess service(LUMO_SERVICE_BINARY);
    // A service of its own, so the log's counts for today start from this test's searches alone.
    QVERIFY(service.Start(data.path(), data.path(), recordsForTests));
    const QByteArray dbPath = QFile::encodeName(data.filePath("catalogue.db"));

    // Another writer holds the database's write lock meanwhile: searches
    // are answered all the same, with their hits.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(dbPath.constData(), &db), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock and holds it through all the searches. Answering
    // with hits while any write by the service would meet a busy database shows that counting does
    // not write on the request path.
    QCOMPARE(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const int searches = 30;
    for (int i = 0; i < searches; ++i) {
        // Odd searches send the bare word, even ones the word wrapped in an ideographic space and
        // an ASCII blank. Both must be counted under the trimmed word.
        const QByteArray word = i % 2 ? gbk("猫和老鼠") : gbk("　猫和老鼠 ");
        ServiceReply reply = service.Post("/vexa_client.php", "action=search&word=" + word);
        QCOMPARE(reply.status, 200);
        QVERIFY(!jsonArray(reply).isEmpty());
    }
    // The lock is released before the stop, so the service can write its counts while it shuts
    // down.
    QCOMPARE(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // Stopped at once: what was counted is written on the way out.
    QVERIFY(service.Stop());
    QCOMPARE(sqlite3_open(dbPath.constData(), &db), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    // Sums today's rows per word. The expected map has a single entry, so today's log of a fresh
    // catalogue must hold no other word. For example, 15 plain and 15 padded searches must give
    // exactly 30.
    QCOMPARE(sqlite3_prepare_v2(db,
                                "SELECT word, sum(count) FROM search_log"
                                " WHERE day = date('now', 'localtime') GROUP BY word",
                                -1, &query, nullptr),
             SQLITE_OK);
    QMap<QString, qint64> counts;
    while (sqlite3_step(query) == SQLITE_ROW)
        counts.insert(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0))),
            sqlite3_column_int64(query, 1));
    sqlite3_finalize(query);
    sqlite3_close(db);
    QCOMPARE(counts, (QMap<QString, qint64>{{"猫和老鼠", searches}}));
}

void TestService::reviewAndReportAreStoredAndShown()
{
    // File 4 of the shared catalogue, with no ratings yet in this run.
    ServiceReply page = service_.Get("/vexa-4");
    QCOMPARE(page.status, 200);
    QVERIFY(QString::fromUtf8(page.body).contains("暂无评分"));

    ServiceReply reply =
        service_.Post("/vexa_client.php", "action=review&file_id=4&score=" + gbk("8分优秀"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray("true"));
    QCOMPARE(reply.headers.value("content-length"), QByteArray("4"));
    // Scores 8 and 10 average (8 + 10) / 2 = 9. The page must show this with one decimal, as
    // "9.0".
    reply = service_.Post("/vexa_client.php", "action=review&file_id=4&score=" + gbk("10分满意"));
    QCOMPARE(reply.body, QByteArray("true"));

    // Report texts travel raw: GBK, blanks and line breaks; form syntax
    // inside them percent-encoded.
    reply = service_.Post("/vexa_client.php",
                          "action=report&content=" + gbk("链接失效 %26 无法下载\r\n<第二行>") +
                              "&file_id=4");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray("true"));

    QString html = QString::fromUtf8(service_.Get("/vexa-4").body);
    QVERIFY(html.contains("共 2 人评分，平均 9.0 分"));
    QVERIFY(html.contains("8分优秀"));
    QVERIFY(html.contains("10分满意"));
    QVERIFY(html.contains("共 1 次举报"));
    QVERIFY2(html.contains("链接失效 &amp; 无法下载<br>&lt;第二行&gt;"), qPrintable(html));
    // File 5 was not reported, so the report must be attached to file 4 only.
    QVERIFY(QString::fromUtf8(service_.Get("/vexa-5").body).contains("暂无举报"));
}

void TestService::badRequestsGetErrorsAndTheServiceCarriesOn_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("unknown action") << QByteArray("action=delete&file_id=1") << 400;
    QTest::newRow("no action") << QByteArray("word=abc") << 400;
    QTest::newRow("empty body") << QByteArray() << 400;
    QTest::newRow("not a form") << QByteArray("\x01\x02\xff{}") << 400;
    QTest::newRow("search without word") << QByteArray("action=search") << 400;
    QTest::newRow("search, not GBK") << QByteArray("action=search&word=\xff\xfe") << 400;
    // %00 decodes to a NUL byte inside the word, which must be refused rather than cut short.
    QTest::newRow("search, NUL byte") << QByteArray("action=search&word=a%00b") << 400;
    // 300 characters is over the word limit; the exact bound is not tested.
    QTest::newRow("search, too long") << "action=search&word=" + QByteArray(300, 'x') << 400;
    QTest::newRow("review without score") << QByteArray("action=review&file_id=1") << 400;
    QTest::newRow("review without id") << "action=review&score=" + gbk("8分优秀") << 400;
    QTest::newRow("review, id not a number")
        << "action=review&file_id=1x&score=" + gbk("8分优秀") << 400;
    QTest::newRow("review, huge id")
        << "action=review&file_id=99999999999999999999999&score=" + gbk("8分优秀") << 400;
    QTest::newRow("review, placeholder score")
        << "action=review&file_id=1&score=" + gbk("- 请选择 -") << 400;
    // 11 lies above the 10 that the review test accepts.
    QTest::newRow("review, score 11") << "action=review&file_id=1&score=" + gbk("11分") << 400;
    QTest::newRow("review, unknown file")
        << "action=review&file_id=987654&score=" + gbk("8分优秀") << 404;
    QTest::newRow("report, empty")
        << QByteArray("action=report&content=%20%0D%0A&file_id=1") << 400;
    QTest::newRow("report without id") << "action=report&content=" + gbk("失效") << 400;
    QTest::newRow("report, unknown file")
        << QByteArray("action=report&content=x&file_id=987654") << 404;
    // A 200000-byte body must be refused as too large (413), not parsed.
    QTest::newRow("huge body") << "action=report&file_id=1&content=" + QByteArray(200000, 'x')
                               << 413;
}

void TestService::badRequestsGetErrorsAndTheServiceCarriesOn()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    // Each bad request must get its own status and never the "true" of a stored review or report.
    ServiceReply reply = service_.Post("/vexa_client.php", body);
    QVERIFY(reply.complete);
    QCOMPARE(reply.status, status);
    QVERIFY(reply.body != "true");
    // The process must still be running and still answer an ordinary request after each bad one.
    QVERIFY(service_.Running());
    QCOMPARE(service_.Post("/vexa_client.php", "action=commend").status, 200);
}

void TestService::detailPageHasOnePopupScriptAndOneNewWindowLink()
{
    // File 3 is the "100% 纯净 Windows 7 ..." file, whose size the search test above expects to be
    // 3320578048 bytes.
    ServiceReply reply = service_.Get("/vexa-3");
    QVERIFY(reply.complete);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.headers.value("content-type").contains("text/html; charset=utf-8"));
    QString html = QString::fromUtf8(reply.body);
    QVERIFY(html.contains("100% 纯净 Windows 7 旗舰版 SP1 64位.iso"));
    QVERIFY(html.contains("iso文件"));
    // 3320578048 / 2^30 = 3.0925..., shown with two decimals as 3.09GB.
    QVERIFY(html.contains("3.09GB"));
    QVERIFY(html.contains("http://"));
    // Exactly one popup script and exactly one new-window link. Both point to /popup-ad.html,
    // which must itself be served.
    QCOMPARE(html.count("window.open("), 1);
    QCOMPARE(html.count("target=\"_blank\""), 1);
    QVERIFY(html.contains("window.open('/popup-ad.html"));
    QVERIFY(html.contains("<a href=\"/popup-ad.html?from=link\" target=\"_blank\">"));
    QCOMPARE(service_.Get("/popup-ad.html").status, 200);
}

void TestService::unknownDetailPagesAreNotFound_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("no such id") << QByteArray("/vexa-987654");
    // Ids start at 1, so 0 is unknown even though it is a number.
    QTest::newRow("id zero") << QByteArray("/vexa-0");
    QTest::newRow("not a number") << QByteArray("/vexa-abc");
    // Thirty digits do not fit any integer type; the page must be "not found" rather than a parse
    // error or a wrapped id.
    QTest::newRow("too long") << QByteArray("/vexa-123456789012345678901234567890");
    QTest::newRow("unknown path") << QByteArray("/nothing.html");
}

void TestService::unknownDetailPagesAreNotFound()
{
    QFETCH(QByteArray, target);
    ServiceReply reply = service_.Get(target);
    QVERIFY(reply.complete);
    QCOMPARE(reply.status, 404);
    // The body of a 404 must also mention 404, not only the status line.
    QVERIFY(reply.body.contains("404"));
}

void TestService::skinListNamesTheSkinsInTheFolder()
{
    ServiceReply reply = service_.Post("/plugins/getskin.php", "action=list");
    QVERIFY(reply.complete);
    QCOMPARE(reply.status, 200);
    // The ids are joined by commas in this order with no trailing comma. "bad id" and the
    // preview-only gamma are left out.
    QCOMPARE(reply.body, QByteArray("alpha,beta"));
    // An action other than list on this form gets 400.
    QCOMPARE(service_.Post("/plugins/getskin.php", "action=other").status, 400);
}

void TestService::skinDownloads_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentRange");

    const QByteArray skin = "action=downskin&skin_id=alpha";
    QTest::newRow("probe") << skin << QByteArray() << 200 << QByteArray("0123456789")
                           << QByteArray();
    QTest::newRow("part") << skin << QByteArray("bytes=0-5") << 206 << QByteArray("012345")
                          << QByteArray("bytes 0-5/10");
    // End 10 lies past the last byte (9) of the 10-byte file. It is cut to 9, so the reply carries
    // "6789" with "bytes 6-9/10".
    QTest::newRow("end one past the last byte") << skin << QByteArray("bytes=6-10") << 206
                                                << QByteArray("6789") << QByteArray("bytes 6-9/10");
    QTest::newRow("one byte") << skin << QByteArray("bytes=9-9") << 206 << QByteArray("9")
                              << QByteArray("bytes 9-9/10");
    QTest::newRow("open end") << skin << QByteArray("bytes=3-") << 206 << QByteArray("3456789")
                              << QByteArray("bytes 3-9/10");
    // A suffix range counts from the end: the last 2 of 10 bytes are 8-9, "89".
    QTest::newRow("suffix") << skin << QByteArray("bytes=-2") << 206 << QByteArray("89")
                            << QByteArray("bytes 8-9/10");
    QTest::newRow("start at the end")
        << skin << QByteArray("bytes=10-") << 416 << QByteArray() << QByteArray("bytes */10");
    QTest::newRow("start past the end")
        << skin << QByteArray("bytes=50-60") << 416 << QByteArray() << QByteArray("bytes */10");
    QTest::newRow("preview") << QByteArray("action=downimg&skin_id=alpha") << QByteArray() << 200
                             << QByteArray("\xFF\xD8\xFF\xE0 preview \xFF\xD9") << QByteArray();
    QTest::newRow("unknown id") << QByteArray("action=downskin&skin_id=nosuch") << QByteArray()
                                << 404 << QByteArray() << QByteArray();
    QTest::newRow("unknown id, ranged")
        << QByteArray("action=downskin&skin_id=nosuch") << QByteArray("bytes=0-1") << 404
        << QByteArray() << QByteArray();
    QTest::newRow("empty id") << QByteArray("action=downskin&skin_id=") << QByteArray() << 404
                              << QByteArray() << QByteArray();
    // The id decodes to "../skins/alpha", which names an existing file through the path but must
    // still be refused.
    QTest::newRow("path in id") << QByteArray("action=downskin&skin_id=..%2Fskins%2Falpha")
                                << QByteArray() << 404 << QByteArray() << QByteArray();
    // beta has a skin file but no preview image.
    QTest::newRow("preview missing") << QByteArray("action=downimg&skin_id=beta") << QByteArray()
                                     << 404 << QByteArray() << QByteArray();
}

void TestService::skinDownloads()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentRange);

    // The Range header is passed as a raw header line ending in CR LF, or nothing when the row has
    // none.
    ServiceReply reply = service_.Get("/plugins/getskin.php?" + query,
                                      range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n");
    QVERIFY(reply.complete);
    QCOMPARE(reply.status, status);
    // Bodies are compared only for successes; the body of an error is not fixed.
    if (status < 400)
        QCOMPARE(reply.body, body);
    // Compared on every row. A missing header reads as empty, which rows without a Content-Range
    // expect.
    QCOMPARE(reply.headers.value("content-range"), contentRange);
}

void TestService::rangesAreServedOrIgnored_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("range"); // header lines
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentRange");

    const QByteArray whole = "0123456789";
    auto served = [](const char* name, const QByteArray& range, const QByteArray& body,
                     const QByteArray& contentRange) {
        QTest::newRow(name) << QByteArray("GET") << range << 206 << body << contentRange;
    };
    auto ignored = [&](const char* name, const QByteArray& range,
                       const QByteArray& method = "GET") {
        QTest::newRow(name) << method << range << 200 << whole << QByteArray();
    };
    auto unsatisfiable = [](const char* name, const QByteArray& range) {
        QTest::newRow(name) << QByteArray("GET") << range << 416 << QByteArray()
                            << QByteArray("bytes */10");
    };
    served("unit in capitals", "Range: BYTES=0-5\r\n", "012345", "bytes 0-5/10");
    // Empty elements around the single range are skipped, so "2-3" is served alone.
    served("one range among empty list elements", "Range: bytes=, 2-3 ,\r\n", "23", "bytes 2-3/10");
    // An end beyond any 64-bit number must not overflow into a refusal. It is cut to the last
    // byte, 9.
    served("end past any size", "Range: bytes=7-99999999999999999999999\r\n", "789",
           "bytes 7-9/10");
    // A 50-byte suffix of a 10-byte file is the whole file, still answered as 206 with "bytes
    // 0-9/10".
    served("suffix longer than the body", "Range: bytes=-50\r\n", whole, "bytes 0-9/10");
    ignored("another unit", "Range: items=0-1\r\n");
    ignored("empty range set", "Range: bytes=\r\n");
    // More than one range is not served as several parts; the whole file comes back instead.
    ignored("two ranges", "Range: bytes=0-0,1-1\r\n");
    // Two Range fields make the request's range unclear, so it is ignored.
    ignored("two Range fields", "Range: bytes=2-3\r\nRange: bytes=4-5\r\n");
    ignored("no dash", "Range: bytes=5\r\n");
    ignored("not a number", "Range: bytes=a-5\r\n");
    // A range whose last byte comes before its first is ignored, not refused with 416.
    ignored("last before first", "Range: bytes=5-3\r\n");
    ignored("no unit", "Range: 0-5\r\n");
    // Ranges apply only to GET; a POST with a Range gets the whole file.
    ignored("POST", "Range: bytes=2-3\r\n", "POST");
    // A suffix of zero bytes asks for nothing, which cannot be satisfied.
    unsatisfiable("suffix of no bytes", "Range: bytes=-0\r\n");
    // A start beyond any 64-bit number must count as past the end (416) rather than as unreadable
    // and ignored.
    unsatisfiable("start past any size", "Range: bytes=99999999999999999999999-\r\n");
}

void TestService::rangesAreServedOrIgnored()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentRange);

    const QByteArray form = "action=downskin&skin_id=alpha";
    // For GET the form rides in the query string and the Range lines go among the headers. For
    // POST the whole request is written out, with a Content-Length equal to the form's size, so
    // the Range lines sit among the headers and the form is the body.
    const ServiceReply reply =
        method == "GET"
            ? service_.Get("/plugins/getskin.php?" + form, range)
            : service_.Exchange("POST /plugins/getskin.php HTTP/1.0\r\nContent-Length: " +
                                QByteArray::number(form.size()) + "\r\n" + range + "\r\n" + form);
    QVERIFY(reply.complete);
    QCOMPARE(reply.status, status);
    if (status < 400)
        QCOMPARE(reply.body, body);
    QCOMPARE(reply.headers.value("content-range"), contentRange);
}

void TestService::forumPage()
{
    // The forum page must be served and must contain the feedback section's text.
    ServiceReply reply = service_.Get("/forum-32-1.html");
    QVERIFY(reply.complete);
    QCOMPARE(reply.status, 200);
    QVERIFY(QString::fromUtf8(reply.body).contains("意见反馈"));
}

void TestService::headerFloodsAreRefusedAndClosed_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("times");

    // Each of the first two would be about 12 MB of header.
    QTest::newRow("two million header lines") << QByteArray("X-A: b\r\n").repeated(1000) << 2000;
    QTest::newRow("one endless header line") << QByteArray(8000, 'a') << 1500;
    // 150 lines of 8 bytes make only 1200 bytes. This row must be refused for its number of lines,
    // not its size.
    QTest::newRow("small header of many lines") << QByteArray("X-A: b\r\n") << 150;
}

void TestService::headerFloodsAreRefusedAndClosed()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, times);

    // PeakMemoryKiB is a high-water mark. Its rise over the flood is the most memory the service
    // held at any moment for this one connection.
    const qint64 before = service_.PeakMemoryKiB();
    QVERIFY(before > 0);
    // HTTP/1.1, so that the connection would stay open if not refused.
    const Flooded flooded = flood(
        service_.Port(), "GET /forum-32-1.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Flood: ", chunk,
        times, "\r\n\r\n");
    // The service must end the connection itself, by an orderly close or by a reset after
    // answering; a reply received with no close fails here.
    QVERIFY(flooded.closed);
    const int status = statusOf(flooded.reply);
    // Either a 431 or a 400 is accepted as the refusal. The first 80 bytes of the reply are shown
    // on failure.
    QVERIFY2(status == 431 || status == 400, flooded.reply.left(80).constData());
    // The service holds at most a connection's bounded share of it.
    QVERIFY2(service_.PeakMemoryKiB() - before < 32 * 1024,
             qPrintable(QString::number(service_.PeakMemoryKiB() - before)));
    // After the flood the service must still answer an ordinary request.
    QCOMPARE(service_.Post("/vexa_client.php", "action=commend").status, 200);
}

void TestService::slowPeersNeitherHoldUpSearchesNorStay()
{
    // Far more peers than the service has workers, each in the middle of
    // a request header.
    std::vector<std::unique_ptr<Peer>> slow;
    for (int i = 0; i < 64; ++i) {
        // Each peer waits up to five seconds to connect and must succeed, so all 64 are held open
        // at once.
        slow.push_back(std::make_unique<Peer>(service_.Port()));
        QVERIFY(slow.back()->Connected());
        // Each request stops in the middle of a header line and is never finished.
        slow.back()->Send("POST /vexa_client.php HTTP/1.0\r\nX-Slow: ");
    }
    // Within the exchange's own bound of ten seconds.
    ServiceReply reply = service_.Post("/vexa_client.php", "action=search&word=" + gbk("周杰伦"));
    QVERIFY(reply.complete);
    QCOMPARE(reply.status, 200);
    // The search must be answered with hits while all 64 unfinished requests are open.
    QVERIFY(!jsonArray(reply).isEmpty());

    // A byte now and then does not keep a request open for ever.
    QElapsedTimer timer;
    timer.start();
    auto anyConnected = [&] {
        return std::any_of(slow.begin(), slow.end(),
                           [](const std::unique_ptr<Peer>& peer) { return peer->Connected(); });
    };
    // Every peer that is still open gets one byte each half second. All of them must be dropped
    // within 90 seconds, so trickled bytes cannot keep a header open for ever.
    while (anyConnected() && timer.elapsed() < 90000) {
        for (auto& peer : slow) {
            if (peer->Connected())
                peer->Send("a");
        }
        // qWait runs the event loop, which flushes the writes and updates each socket's state.
        QTest::qWait(500);
    }
    QVERIFY(!anyConnected());
}

void TestService::malformedRequestsAreAnsweredAtOnce_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status"); // 0: closed without an answer

    // A request line without an HTTP version must be refused with 400, not taken as an old-style
    // request.
    QTest::newRow("no version") << QByteArray("GET /forum-32-1.html\r\n\r\n") << 400;
    QTest::newRow("header line without colon")
        << QByteArray("GET /forum-32-1.html HTTP/1.0\r\nNo colon here\r\n\r\n") << 400;
    // A version the service does not know gets 505, not 400.
    QTest::newRow("unknown version") << QByteArray("GET / HTTP/9.9\r\n\r\n") << 505;
    QTest::newRow("length not a number")
        << QByteArray("POST /vexa_client.php HTTP/1.0\r\nContent-Length: abc\r\n\r\n") << 400;
    // "zz" is not a hexadecimal chunk size, so the chunked body cannot be read.
    QTest::newRow("broken chunk") << QByteArray("POST /vexa_client.php HTTP/1.1\r\nHost: x\r\n"
                                                "Transfer-Encoding: chunked\r\n\r\nzz\r\n")
                                  << 400;
    QTest::newRow("not HTTP") << QByteArray("\x01\x02\x03 hello\r\n\r\n") << 400;
    // Where the body ends must be told once. HTTP/1.1, so that the
    // connection would stay open if the request were taken.
    const QByteArray commend = "POST /vexa_client.php HTTP/1.1\r\nHost: x\r\n";
    // "action=commend" is 14 bytes. In both orders two different Content-Length values must be
    // refused, whichever of them is right.
    QTest::newRow("two different lengths")
        << QByteArray(commend + "Content-Length: 14\r\nContent-Length: 5\r\n\r\naction=commend")
        << 400;
    QTest::newRow("two different lengths, the right one last")
        << QByteArray(commend + "Content-Length: 5\r\nContent-Length: 14\r\n\r\naction=commend")
        << 400;
    // A list in one field is refused even though its values agree, unlike two separate fields that
    // agree.
    QTest::newRow("a list of lengths in one field")
        << QByteArray(commend + "Content-Length: 14, 14\r\n\r\naction=commend") << 400;
    // The chunk size "e" is hexadecimal for 14 and matches the Content-Length, yet both framings
    // together must still be refused.
    QTest::newRow("a length beside chunked")
        << QByteArray(commend + "Content-Length: 14\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "e\r\naction=commend\r\n0\r\n\r\n")
        << 400;
    // The same length twice frames the body as once: taken.
    QTest::newRow("the same length twice")
        << QByteArray("POST /vexa_client.php HTTP/1.0\r\nContent-Length: 14\r\n"
                      "Content-Length: 14\r\n\r\naction=commend")
        << 200;
    // A single word with no request target or version gets no answer at all; the connection is
    // just closed (0).
    QTest::newRow("one word") << QByteArray("GARBAGE\r\n\r\n") << 0;
}

void TestService::malformedRequestsAreAnsweredAtOnce()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    // A peer that sends nothing, connected first: the malformed request
    // must be settled while this one still waits for its timeout.
    Peer idle(service_.Port());
    Peer peer(service_.Port());
    QVERIFY(idle.Connected() && peer.Connected());
    peer.Send(request);
    const QByteArray reply = peer.ReadUntilClosed();
    // The service must close after answering, even for HTTP/1.1 requests that would otherwise keep
    // the connection open.
    QVERIFY(!peer.Connected());
    QCOMPARE(statusOf(reply), status);
    // The idle peer is still open, so the answer came before its timeout and not because of it.
    QVERIFY(idle.Connected());
}

void TestService::takenPortIsRefusedByNumber_data()
{
    QTest::addColumn<bool>("byService");
    QTest::newRow("another lumo-service") << true;
    QTest::newRow("another program") << false;
}

void TestService::takenPortIsRefusedByNumber()
{
    QFETCH(bool, byService);

    QTcpServer other;
    // The first row reuses the shared service's port. The second takes a free port with a
    // QTcpServer of the test's own.
    quint16 port = service_.Port();
    if (!byService) {
        QVERIFY(other.listen(QHostAddress::LocalHost));
        port = other.serverPort();
    }
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QProcess second;
    second.start(LUMO_SERVICE_BINARY,
                 {"--port", QString::number(port), "--data", data.path(), "--records", "10"});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // It must end normally with a non-zero code. The message goes to standard error and names the
    // port number and the word "taken"; standard output stays empty.
    QVERIFY(second.exitCode() != 0);
    const QString message = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(message.contains(QString::number(port)) && message.contains("taken"),
             qPrintable(message));
    QVERIFY(second.readAllStandardOutput().isEmpty());
    // Every answer still comes from the first one.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(service_.Post("/plugins/getskin.php", "action=list").body,
                 QByteArray("alpha,beta"));
}

void TestService::startFailuresEndWithTheirOwnCode_data()
{
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<bool>("folderUnderAFile");
    QTest::addColumn<int>("exitCode");

    // Each row has exactly one failure: code 4 for a taken port, 3 for a data folder that cannot
    // be created.
    QTest::newRow("port taken") << true << false << 4;
    QTest::newRow("data folder cannot be created") << false << true << 3;
}

void TestService::startFailuresEndWithTheirOwnCode()
{
    QFETCH(bool, portTaken);
    QFETCH(bool, folderUnderAFile);
    QFETCH(int, exitCode);

    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost));
    const quint16 port = other.serverPort();
    // Listening and then closing picks a port that is free at that moment.
    if (!portTaken)
        other.close();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString data = folder.path();
    if (folderUnderAFile) {
        QFile file(folder.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The data path lies under a regular file, so creating the folder must fail.
        data = folder.filePath("file/data");
    }
    QProcess service;
    service.start(LUMO_SERVICE_BINARY,
                  {"--port", QString::number(port), "--data", data, "--records", "10"});
    QVERIFY(service.waitForFinished(30000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), exitCode);
}

void TestService::answersOnAHandedOverSocketAndEndsWhenQuiet()
{
    const QString activate = QStandardPaths::findExecutable("systemd-socket-activate");
    // The test is skipped rather than failed when the tool is not installed.
    if (activate.isEmpty())
        QSKIP("systemd-socket-activate is missing (scripts/setup test installs systemd)");
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    // The port is free again once the probe is closed, for the activation tool to listen on.
    probe.close();
    QTemporaryDir data;
    QVERIFY(data.isValid());

    // It hands the socket over as the service manager does, on the first
    // connection; the service asked for a port of its own does not take it.
    QProcess service;
    // The service's standard error goes to the test's own output; standard output is kept for the
    // "listening on" check.
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The tool listens on the chosen port and starts the service on the first connection, handing
    // it the socket. --port 1 must lose to the handed socket, and --idle-exit 2 lets the service
    // end after two quiet seconds.
    service.start(activate, {"-l", QString("127.0.0.1:%1").arg(port), LUMO_SERVICE_BINARY, "--port",
                             "1", "--data", data.path(), "--records", "300", "--idle-exit", "2"});
    QVERIFY(service.waitForStarted(10000));
    // Refused until it listens; then the first connection waits while the
    // catalogue is built.
    ServiceReply reply;
    // Exchanges fail until the tool listens. The first one that is taken waits for the 300-record
    // catalogue to be built, hence the 60-second bound.
    QTRY_VERIFY_WITH_TIMEOUT(
        (reply = ServiceProcess::Exchange(port, "GET /forum-32-1.html HTTP/1.0\r\n\r\n")).complete,
        60000);
    QCOMPARE(reply.status, 200);
    QByteArray output;
    // The printed address must be the handed socket's port, not the port 1 given on the command
    // line.
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += service.readAllStandardOutput())
            .contains(QString("listening on http://127.0.0.1:%1/").arg(port).toUtf8()),
        10000);

    // Quiet for two seconds, it ends by itself.
    QVERIFY(service.waitForFinished(30000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    // Ending because it was idle is a clean exit with code 0.
    QCOMPARE(service.exitCode(), 0);
}

void TestService::restartRightAfterStopBinds()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    ServiceProcess first(LUMO_SERVICE_BINARY);
    QVERIFY(first.Start(data.path(), data.path(), recordsForTests));
    // The second service will ask for this same port.
    const quint16 port = first.Port();
    // Connections the service closed linger on its side for a while.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(first.Get("/forum-32-1.html").status, 200);
    QVERIFY(first.Stop());

    ServiceProcess second(LUMO_SERVICE_BINARY);
    QVERIFY(second.Start(data.path(), data.path(), recordsForTests, false, port));
    // The restart must get the very port it asked for, not fall back to another.
    QCOMPARE(second.Port(), port);
    QCOMPARE(second.Get("/forum-32-1.html").status, 200);
    QVERIFY(second.Stop());
}

void TestService::catalogueOfAnOlderServiceIsRenewed()
{
    // The tables as the first services made them, with a rating.
    QTemporaryDir data;
    QVERIFY(data.isValid());
    sqlite3* db = nullptr;
    // Writes the old table layout by hand before any service has run in this folder.
    QCOMPARE(sqlite3_open(QFile::encodeName(data.filePath("catalogue.db")).constData(), &db),
             SQLITE_OK);
    QString script = "CREATE TABLE files(id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
                     " extension TEXT NOT NULL, size INTEGER NOT NULL, value INTEGER NOT NULL,"
                     " views INTEGER NOT NULL, indexed TEXT NOT NULL, share_url TEXT NOT NULL,"
                     " name_length INTEGER NOT NULL);"
                     "CREATE VIRTUAL TABLE files_fts USING fts5(name, content='files',"
                     " content_rowid='id', tokenize='trigram');"
                     "CREATE TABLE reviews(id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL,"
                     " score INTEGER NOT NULL, score_text TEXT NOT NULL, created TEXT NOT NULL"
                     " DEFAULT (datetime('now', 'localtime')));"
                     "CREATE TABLE reports(id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL,"
                     " content TEXT NOT NULL, created TEXT NOT NULL"
                     " DEFAULT (datetime('now', 'localtime')));"
                     "CREATE TABLE search_log(word TEXT NOT NULL, day TEXT NOT NULL,"
                     " count INTEGER NOT NULL, PRIMARY KEY(word, day));"
                     "INSERT INTO reviews(file_id, score, score_text) VALUES(4, 7, '7分一般');";
    // Forty files named "old N.txt", and a review for file 4 whose score is 7.
    for (int id = 1; id <= 40; ++id)
        script += QString("INSERT INTO files VALUES(%1, 'old %1.txt', 'txt', 1, 1, 1,"
                          " '2013-01-01', 'http://pan.example.com/s/1', 9);")
                      .arg(id);
    QCOMPARE(sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    ServiceProcess renewed(LUMO_SERVICE_BINARY);
    // Started with 3000 records. The renewed catalogue must still hold exactly the 40 files it had
    // before.
    QVERIFY(renewed.Start(data.path(), data.path(), recordsForTests));
    const QJsonArray files =
        jsonArray(renewed.Post("/vexa_client.php", "action=search&word=" + gbk("周杰伦 晴天")));
    // After renewal, file 4 is the single file holding both words, so the search finds only id 4.
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0).toObject().value("file_id").toInt(), 4);
    // No old names remain: every row was replaced, so "old" finds nothing.
    QVERIFY(renewed.Post("/vexa_client.php", "action=search&word=old").body == "[]");
    QCOMPARE(renewed.Get("/vexa-40").status, 200);
    QCOMPARE(renewed.Get("/vexa-41").status, 404); // as many files as before
    const QString page = QString::fromUtf8(renewed.Get("/vexa-4").body);
    // The review written before renewal is still counted on file 4's page. The page also shows a
    // share folder path containing /音乐/.
    QVERIFY2(page.contains("共 1 人评分") && page.contains("/音乐/"), qPrintable(page));
    QVERIFY(renewed.Stop());
}

void TestService::categoryWordsFindAPageNamesFirst_data()
{
    QTest::addColumn<QString>("word");
    // Category words such as film, music and software, each its own row.
    for (const char* word :
         {"电影", "音乐", "软件", "电子书", "动漫", "小说", "视频", "美剧", "游戏", "种子", "教程"})
        QTest::newRow(word) << QString::fromUtf8(word);
}

void TestService::categoryWordsFindAPageNamesFirst()
{
    QFETCH(QString, word);

    ServiceReply reply = service_.Post("/vexa_client.php", "action=search&word=" + gbk(word));
    QVERIFY(reply.complete);
    const QJsonArray files = jsonArray(reply);
    // Each category word matches more than a reply keeps, so exactly 100 hits must come back.
    QCOMPARE(files.size(), 100);
    auto name = [&](qsizetype i) { return files.at(i).toObject().value("file_name").toString(); };
    // The first hit must hold the word in its name, so the name matches come first and are never
    // empty.
    QVERIFY2(name(0).contains(word), qPrintable(name(0)));
    qsizetype firstByFolder = 0;
    // firstByFolder ends at the first hit whose name lacks the word.
    while (firstByFolder < files.size() && name(firstByFolder).contains(word))
        ++firstByFolder;
    // The rest hold the word in their share folder only, most popular first.
    static const QRegularExpression folderCell("<code id=\"folder\">(.*)</code>");
    for (qsizetype i = firstByFolder; i < files.size(); ++i) {
        const QJsonObject file = files.at(i).toObject();
        // No name match may follow a folder-only hit; the block of name matches must not be
        // interrupted.
        QVERIFY2(!name(i).contains(word), qPrintable(name(i)));
        const QString page = QString::fromUtf8(
            service_.Get("/vexa-" + QByteArray::number(file.value("file_id").toInteger())).body);
        const QString folder = folderCell.match(page).captured(1);
        QVERIFY2(folder.contains(word), qPrintable(folder));
        // Views may not rise among the folder-only hits. The name matches before them are ordered
        // by the search rule and not checked here.
        if (i > firstByFolder)
            QVERIFY(files.at(i - 1).toObject().value("file_views").toDouble() >=
                    file.value("file_views").toDouble());
    }
}

void TestService::everyHotWordFindsFiles()
{
    // A round of replies shows every page.
    QStringList words;
    // Three replies cover all three pages of ten words.
    for (int reply = 0; reply < 3; ++reply) {
        for (const QJsonValue& word :
             jsonArray(service_.Post("/vexa_client.php", "action=commend")))
            words << word.toObject().value("word").toString();
    }
    // Thirty words in all: three full pages.
    QCOMPARE(words.size(), 30);
    for (const QString& text : words) {
        ServiceReply reply = service_.Post("/vexa_client.php", "action=search&word=" + gbk(text));
        // A popular word that finds nothing fails the test, and the word is named in the message.
        QVERIFY2(!jsonArray(reply).isEmpty(), qPrintable(text));
    }
}

void TestService::charmIsOfferedAsASkinFile()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    ServiceProcess samples(LUMO_SERVICE_BINARY);
    // Serves the sample skins folder of the build, with a small catalogue of its own.
    QVERIFY(samples.Start(data.path(), LUMO_SAMPLE_SKINS, 10));
    const QList<QByteArray> ids =
        samples.Post("/plugins/getskin.php", "action=list").body.split(',');
    // The list is split on commas; Charm must be one of the ids.
    QVERIFY(ids.contains("Charm"));
    for (const QByteArray& action : {QByteArray("downskin"), QByteArray("downimg")}) {
        ServiceReply reply =
            samples.Get("/plugins/getskin.php?action=" + action + "&skin_id=Charm");
        QVERIFY(reply.complete);
        QCOMPARE(reply.status, 200);
        QVERIFY(!reply.body.isEmpty());
        // The preview must start with the JPEG start marker.
        if (action == "downimg")
            QVERIFY(reply.body.startsWith("\xFF\xD8"));
        else {
            // The built-in look itself, as a skin file.
            QFile builtIn(LUMO_SKIN_SOURCES "/charm.skin");
            QVERIFY(builtIn.open(QIODevice::ReadOnly));
            // Unpacked, the downloaded skin must equal the built-in charm.skin source byte for
            // byte.
            QCOMPARE(UnpackSkinFile(reply.body), builtIn.readAll());
        }
    }
    QVERIFY(samples.Stop());
}

// Runs the tests with a QCoreApplication and no GUI. The moc output is included because the
// QObject class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
