/*
 * Runs the skin compiler as a separate process and checks what the application makes of its
 * output, under a TApplication so that loaded skins reach QApplication::palette. Compiled sample
 * sources must load to the same description as their text, and a failed compile must leave no
 * output file. A broken .skn must throw while the previous skin, the change signal and the palette
 * stay untouched, and sample previews must decode to the picture area. All outputs go to one
 * QTemporaryDir held for the whole run.
 */
#include "skin/jpeg_decoder.h"
#include "skin/skin_application.h"
#include "skin/skin_data.h"
#include "skin/skin_description.h"
#include "skin/skin_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/skin_file_bytes.h"

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>

namespace {

QString source(const QString& name)
{
    // LUMO_SKIN_SOURCES is a string literal, so the directory and "/" join at compile time.
    return QStringLiteral(LUMO_SKIN_SOURCES "/") + name;
}

// Runs the skin compiler; its exit code.
int compile(const QString& input, const QString& output)
{
    QProcess tool;
    tool.start(QStringLiteral(LUMO_SKINC), {input, output});
    // A timeout and a crash both report -1, which a test expecting 0 or 1 rejects.
    if (!tool.waitForFinished(30000))
        return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

} // namespace

class TstSkinTool : public QObject
{
    Q_OBJECT

private slots:
    void compiledSkinLoadsAsItsSource_data();
    void compiledSkinLoadsAsItsSource();
    void refusesSourceWithoutSkin();
    void brokenFileKeepsLook_data();
    void brokenFileKeepsLook();
    void samplePreviewsFitPictureArea_data();
    void samplePreviewsFitPictureArea();

private:
    // The directory lives as long as the test object, so every test's files stay until the run
    // ends.
    QTemporaryDir m_dir;
};

void TstSkinTool::compiledSkinLoadsAsItsSource_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("charm") << "charm.skin"
                           << "Charm";
    QTest::newRow("dark") << "dark.skin"
                          << "Dark";
    QTest::newRow("blue") << "blue.skin"
                          << "Blue";
    QTest::newRow("green") << "green.skin"
                           << "Green";
}

void TstSkinTool::compiledSkinLoadsAsItsSource()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    const QString output = m_dir.filePath(name + ".skn");
    QCOMPARE(compile(source(file), output), 0);

    TSkinData holder;
    // Loading must set the name from the file, give the same description as parsing the source
    // text, and apply the skin to the application palette.
    holder.LoadFromFile(output);
    QCOMPARE(holder.SkinName(), name);
    QVERIFY(holder.Current() ==
            TSkinDescription::FromText(QString::fromUtf8(ReadFileBytes(source(file)))));
    // The look reaches the application: its window colour is the skin's.
    QCOMPARE(QApplication::palette().color(QPalette::Window), holder.Current().Color("window"));
    if (name == "Charm")
        QVERIFY(holder.Current() == TSkinDescription::Charm());
}

void TstSkinTool::refusesSourceWithoutSkin()
{
    const QString input = m_dir.filePath("broken.skin");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Neither the first line nor the colour value is valid, so the compiler must fail on content.
    file.write("this is no skin\n[colors]\nwindow=not-a-colour\n");
    file.close();
    const QString output = m_dir.filePath("broken.skn");
    // Bad content and a missing input both exit with 1, and neither leaves an output file behind.
    QCOMPARE(compile(input, output), 1);
    QVERIFY(!QFile::exists(output));
    QCOMPARE(compile(m_dir.filePath("missing.skin"), output), 1);
    QVERIFY(!QFile::exists(output));
}

void TstSkinTool::brokenFileKeepsLook_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = PackSkinFile(ReadFileBytes(source("green.skin")));
    QTest::newRow("truncated") << good.left(good.size() / 2);
    QTest::newRow("wrong header") << SkinFilePrefix(7, quint32(good.size() - 8)) + good.mid(8);
    // One byte past kMaxSkinDescription of blanks compresses to a short body, so only the size cap
    // can refuse it.
    const QByteArray oversized = ZlibCompress(QByteArray(kMaxSkinDescription + 1, ' '));
    QTest::newRow("oversized") << SkinFilePrefix(1, quint32(oversized.size())) + oversized;
    QTest::newRow("garbage") << QByteArray("GIF89a\x01\x00\x01\x00 garbage garbage garbage");
    // The container is well formed, so the refusal has to come from reading the description text.
    QTest::newRow("no skin inside") << PackSkinFile("[colors]\nwindow=#123\n[unknown]\n");
    QTest::newRow("empty file") << QByteArray();
}

void TstSkinTool::brokenFileKeepsLook()
{
    QFETCH(QByteArray, bytes);
    TSkinData holder;
    // Dark is loaded first so there is a known look to keep; its window colour is recorded only
    // after the load.
    holder.LoadFromText(QString::fromUtf8(ReadFileBytes(source("dark.skin"))));
    const QColor dark = QApplication::palette().color(QPalette::Window);
    const QString path = m_dir.filePath("bad.skn");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    // The spy is attached after the Dark load, so only a change caused by the broken file would
    // count.
    QSignalSpy changed(&holder, &TSkinData::skinChanged);
    bool refused = false;
    try {
        holder.LoadFromFile(path);
    } catch (const std::exception& error) {
        refused = true;
        QVERIFY(QByteArray(error.what()).size() > 0);
    }
    QVERIFY(refused);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(holder.SkinName(), QStringLiteral("Dark"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), dark);
}

void TstSkinTool::samplePreviewsFitPictureArea_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("dark") << "dark.jpg";
    QTest::newRow("blue") << "blue.jpg";
    QTest::newRow("green") << "green.jpg";
}

void TstSkinTool::samplePreviewsFitPictureArea()
{
    QFETCH(QString, file);
    const QImage image = DecodeJpeg(ReadFileBytes(source(file)), QSize(381, 255));
    // Each sample must come out at exactly the 381×255 preview area.
    QCOMPARE(image.size(), QSize(381, 255));
}

int main(int argc, char** argv)
{
    // A custom main replaces QTEST_MAIN so that the TApplication exists before any test reads the
    // application palette; argc and argv still reach qExec for test selection.
    TApplication app(argc, argv);
    TstSkinTool test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_skintool.moc"
