/*
 * Exercises the skin file container and the JPEG decoder with data-driven Qt Test cases. The pack
 * and unpack tests round-trip descriptions through PackSkinFile and UnpackSkinFile and check the
 * 8-byte prefix: a little-endian header word of at most 3, then a little-endian length equal to
 * the bytes after the prefix. The refusal tests build malformed files with SkinFilePrefix and
 * ZlibCompress and expect SkinError. The JPEG tests decode a fixture whole and scaled, and feed it
 * truncated, foreign, oversized and scan-heavy streams that must fail as SkinError::NotPicture
 * with a detail.
 */
#include "skin/jpeg_decoder.h"
#include "skin/skin_file.h"
#include "skin/skin_error.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/skin_file_bytes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An unreadable fixture yields an empty array, which the decoder refuses, so a missing file fails
// the test instead of passing silently.
QByteArray readFixture(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray randomBytes(int n)
{
    // Qt::Uninitialized skips zero-filling because every byte is overwritten; bounded(256) gives 0
    // to 255, so any byte value can occur and the data differs on each run.
    QByteArray out(n, Qt::Uninitialized);
    for (char& c : out)
        c = char(QRandomGenerator::global()->bounded(256));
    return out;
}

// Scans in a JPEG stream: its start-of-scan markers outside entropy data.
int scanCount(const QByteArray& jpeg)
{
    int count = 0;
    // Stopping at size - 2 keeps jpeg[i + 1] in range. Counting every FF DA pair is enough because
    // entropy-coded data stuffs a zero after each FF byte, so a stream holding two such markers
    // gives 2.
    for (qsizetype i = 0; i + 1 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) == 0xDA)
            ++count;
    return count;
}

} // namespace

// Each *_data slot supplies the rows for the test slot of the same name.
class TestSkinFile : public QObject
{
    Q_OBJECT

private slots:
    void packAndUnpack_data();
    void packAndUnpack();
    void refusesBrokenFiles_data();
    void refusesBrokenFiles();
    void readSkinFileNamesThePath();

    void decodesJpeg();
    void downscalesToFitArea();
    void refusesBrokenJpeg_data();
    void refusesBrokenJpeg();
    void scansAreBounded_data();
    void scansAreBounded();
};

void TestSkinFile::packAndUnpack_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::newRow("text") << QByteArray("[palette]\nwindow=#ffffff\n");
    QTest::newRow("binary") << randomBytes(100000);
    QTest::newRow("one byte") << QByteArray("x");
}

void TestSkinFile::packAndUnpack()
{
    QFETCH(QByteArray, description);
    const QByteArray file = PackSkinFile(description);
    // The first 32-bit word is the header word and the second is the body length. A 30-byte file,
    // for example, carries 22.
    QVERIFY(qFromLittleEndian<quint32>(file.constData()) <= 3);
    QCOMPARE(qsizetype(qFromLittleEndian<quint32>(file.constData() + 4)), file.size() - 8);
    // The round trip must return the exact bytes, including 100000 random bytes and a single byte.
    QCOMPARE(UnpackSkinFile(file), description);
}

void TestSkinFile::refusesBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    // The body is everything after the prefix; the rows below pair it with prefixes that disagree
    // with it.
    const QByteArray good = PackSkinFile(QByteArray(5000, 'a') + "end");
    const QByteArray body = good.mid(8);
    QTest::newRow("empty") << QByteArray();
    // Six bytes cannot hold the 8-byte prefix.
    QTest::newRow("prefix cut") << good.left(6);
    // The value 4 is one past the largest header word that packAndUnpack accepts.
    QTest::newRow("header word above 3") << SkinFilePrefix(4, quint32(body.size())) + body;
    // A length that is one byte too long or too short must both be refused, so the length has to
    // match the remaining bytes exactly.
    QTest::newRow("length larger than file") << SkinFilePrefix(1, quint32(body.size() + 1)) + body;
    QTest::newRow("length smaller than file") << SkinFilePrefix(1, quint32(body.size() - 1)) + body;
    QTest::newRow("zero length") << SkinFilePrefix(1, 0);
    // Length and body agree here, so only decompression can notice that the stream ends halfway.
    QTest::newRow("compressed data cut short")
        << SkinFilePrefix(1, quint32(body.size() / 2)) + body.left(body.size() / 2);
    QTest::newRow("garbage body") << SkinFilePrefix(0, 64) + randomBytes(64);
    // The three bytes after a complete compressed body are counted in the length and must not be
    // ignored.
    QTest::newRow("trailing bytes inside the length")
        << SkinFilePrefix(1, quint32(body.size() + 3)) + body + "xyz";
    // 17 MiB of zeros compress to a few KiB: the cap must stop the inflation.
    const QByteArray bomb = ZlibCompress(QByteArray(17 * 1024 * 1024, '\0'));
    QTest::newRow("inflates beyond the cap") << SkinFilePrefix(1, quint32(bomb.size())) + bomb;
}

void TestSkinFile::refusesBrokenFiles()
{
    QFETCH(QByteArray, file);
    QVERIFY_THROWS_EXCEPTION(SkinError, UnpackSkinFile(file));
}

void TestSkinFile::readSkinFileNamesThePath()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Dark.skn");
    // The file does not exist yet, so this call covers the missing-file case.
    QVERIFY_THROWS_EXCEPTION(SkinError, ReadSkinFile(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a skin");
    f.close();
    try {
        ReadSkinFile(path);
        QFAIL("no error");
    } catch (const SkinError& e) {
        // QVERIFY2 prints the message on failure, which shows what the error named instead of the
        // path.
        QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
    }
}

void TestSkinFile::decodesJpeg()
{
    const QImage image = DecodeJpeg(readFixture(LUMO_LOADING_JPG));
    QCOMPARE(image.size(), QSize(381, 255));
    // The fixture is light grey-blue at the corners.
    QVERIFY(qGray(image.pixel(2, 2)) > 200);
}

void TestSkinFile::downscalesToFitArea()
{
    const QByteArray data = readFixture(LUMO_LOADING_JPG);
    // The decoder picks the smallest scaled size that still covers the area. For 190×127, a
    // quarter (96×64) is too small, so half of 381×255 rounded up gives 191×128. For 40×30, an
    // eighth gives 48×32.
    QCOMPARE(DecodeJpeg(data, QSize(190, 127)).size(), QSize(191, 128));
    QCOMPARE(DecodeJpeg(data, QSize(381, 255)).size(), QSize(381, 255));
    QCOMPARE(DecodeJpeg(data, QSize(40, 30)).size(), QSize(48, 32));
}

void TestSkinFile::refusesBrokenJpeg_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = readFixture(LUMO_LOADING_JPG);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated") << good.left(good.size() / 2);
    QTest::newRow("header only") << good.left(200);
    QTest::newRow("garbage") << randomBytes(4096);
    QTest::newRow("not a jpeg") << QByteArray("GIF89a....");
    QByteArray huge = good;
    const qsizetype sof = huge.indexOf("\xFF\xC0");
    QVERIFY(sof > 0);
    // The offsets skip the marker, the two length bytes and the precision byte of the
    // start-of-frame segment, so both dimensions become 60000.
    qToBigEndian<quint16>(60000, huge.data() + sof + 5); // height
    qToBigEndian<quint16>(60000, huge.data() + sof + 7); // width
    QTest::newRow("absurd dimensions") << huge;
}

void TestSkinFile::refusesBrokenJpeg()
{
    QFETCH(QByteArray, data);
    try {
        // Every row must throw SkinError of kind NotPicture with a non-empty detail; any other
        // exception type is not caught here.
        DecodeJpeg(data, QSize(381, 255));
        QFAIL("decoded");
    } catch (const SkinError& e) {
        QCOMPARE(e.What(), SkinError::NotPicture);
        QVERIFY(!e.Detail().empty());
    }
}

// A crafted picture with hundreds of scans must be refused before it takes
// seconds to decode; ordinary baseline and progressive pictures still show.
void TestSkinFile::scansAreBounded_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("scans");
    QTest::addColumn<bool>("decodes");
    const auto row = [](const char* name, int width, int height, TJpegScans kind, int scans,
                        bool decodes) {
        QTest::newRow(name) << MakeJpeg(width, height, kind) << scans << decodes;
    };
    row("baseline preview", 381, 255, TJpegScans::Baseline, 1, true);
    row("progressive preview", 381, 255, TJpegScans::Progressive, 6, true);
    row("progressive photo", 2048, 1536, TJpegScans::Progressive, 6, true);
    // The same 64-scan layout decodes at preview size but is refused at 2048×2048, so the limit
    // weighs scan count against picture size, not scan count alone.
    row("one scan per coefficient, preview size", 381, 255, TJpegScans::PerCoefficient, 64, true);
    row("scan flood", 381, 255, TJpegScans::Flood, 704, false);
    row("one scan per coefficient, large picture", 2048, 2048, TJpegScans::PerCoefficient, 64,
        false);
}

void TestSkinFile::scansAreBounded()
{
    QFETCH(QByteArray, data);
    QFETCH(int, scans);
    QFETCH(bool, decodes);
    // This checks that MakeJpeg produced the stated number of scans before the decoder is judged.
    QCOMPARE(scanCount(data), scans); // the fixture is what it claims
    if (decodes) {
        QVERIFY(!DecodeJpeg(data, QSize(381, 255)).isNull());
        return;
    }
    try {
        DecodeJpeg(data, QSize(381, 255));
        QFAIL("decoded");
    } catch (const SkinError& e) {
        QCOMPARE(e.What(), SkinError::NotPicture);
        // The detail must mention scans, which separates this refusal from the other NotPicture
        // cases.
        QVERIFY2(QByteArray::fromStdString(e.Detail()).contains("scans"), e.what());
    }
}

QTEST_MAIN(TestSkinFile)
#include "tst_skinfile.moc"
