// The installed layout: `cmake --install` into a prefix that is then made
// read-only, with HOME, TMPDIR and the XDG folders pointed at temporary
// ones. The client's windows and its service launcher run on the installed
// files; nothing under the prefix may change.
#include "app/service_launcher.h"
#include "skin/skin_data.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "tests/support/user_folders.h"
#include "ui/uMain.h"
#include "ui/uSkin.h"
#include "util/app_paths.h"
#include "util/settings_file.h"

#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Bounds the whole `cmake --install` run in initTestCase; the other waits use the two timeouts
// below.
constexpr int kInstallTimeout = 120000;
// A first start of the service builds its catalogue.
constexpr int kServiceTimeout = 90000;
constexpr int kNetTimeout = 10000;

// A missing or unreadable file reads as an empty array, so two absent files compare equal.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry under `root` with its type, size, mode and time of change.
QStringList Listing(const QString& root)
{
    // Each line is "path link-target size mode time": the target is empty for anything but a link,
    // a link's size is written as 0, the mode is in hex and the time has milliseconds. A link
    // bin/lumo, for instance, gives "bin/lumo <target> 0 <mode> <time>". Any entry added, removed,
    // resized, re-permissioned or touched changes the list.
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(QDir(root).relativeFilePath(info.filePath()),
                          info.isSymLink() ? info.symLinkTarget() : QString(),
                          QString::number(info.isSymLink() ? 0 : info.size()),
                          QString::number(int(info.permissions()), 16),
                          info.lastModified().toString(Qt::ISODateWithMs));
    }
    // Sorted, so the order in which the iterator walks the tree cannot make two listings of the
    // same tree differ.
    lines.sort();
    return lines;
}

// With `readOnly` it clears every write bit on `root` and everything under it; without, it gives
// back only the owner's write bit. A 0644 file thus becomes 0444 and then 0644 again, and group or
// other write is never restored.
bool MakeReadOnly(const QString& root, bool readOnly)
{
    QStringList paths{root};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    bool ok = true;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Links are left as they are; only the entries that are not links have their mode set.
        if (info.isSymLink())
            continue;
        QFile::Permissions permissions = info.permissions();
        const QFile::Permissions write =
            QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
        permissions = readOnly ? permissions & ~write : permissions | QFile::WriteOwner;
        // The call comes first so a failure on one path does not stop the rest from being changed;
        // `ok` only records that some path failed.
        ok = QFile::setPermissions(path, permissions) && ok;
    }
    return ok;
}

// Port 0 lets the system choose an unused port. The probe closes when it goes out of scope, so the
// port is free but not held. 0 means listening failed, which callers check.
quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// True when something accepts a connection on the port.
bool Accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A refused connection ends the wait early; only a port where nothing answers waits the full
    // kNetTimeout.
    return socket.waitForConnected(kNetTimeout);
}

QUrl LoopbackUrl(quint16 port)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

} // namespace

class TstInstall : public QObject
{
    Q_OBJECT

public:
    // `home` is the root of the temporary user folders that main made; the expected settings and
    // skin paths are built from it.
    explicit TstInstall(const QString& home) : m_home(home) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void programsAreLinkedFromBin();
    void installedClientIsNotPortable();
    void launcherStartsTheServiceAndStopsIt();
    void launcherOutcomes_data();
    void launcherOutcomes();
    void installedClientKeepsItsSkinAcrossARestart();

private:
    // Ends in a slash, so file names such as "lumo" are appended directly.
    QString AppFolder() const { return m_prefix.path() + "/" LUMO_INSTALL_APP_DIR "/"; }
    std::unique_ptr<TServiceLauncher> Launcher(const QString& program) const;

    QString m_home;
    QTemporaryDir m_prefix;
    // The prefix as it was right after it was made read-only; cleanupTestCase compares the final
    // state against it.
    QStringList m_listing;
};

void TstInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    // The install's error output goes straight to the test's own error output, so a failed install
    // shows why.
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    install.start(LUMO_CMAKE, {"--install", LUMO_BUILD_DIR, "--prefix", m_prefix.path()});
    QVERIFY(install.waitForFinished(kInstallTimeout));
    QCOMPARE(install.exitCode(), 0);
    QVERIFY(QFileInfo(AppFolder() + "lumo").isExecutable());
    // Nothing is installed that others could write.
    QStringList writable;
    // Group or other write bits on anything but a link fail the test, with the offending paths
    // listed.
    QDirIterator it(m_prefix.path(), QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink() && (info.permissions() & (QFile::WriteGroup | QFile::WriteOther)))
            writable << info.filePath();
    }
    QVERIFY2(writable.isEmpty(), qPrintable(writable.join(", ")));
    QVERIFY(MakeReadOnly(m_prefix.path(), true));
    // Taken after the write bits are cleared, so that change is part of the snapshot and any later
    // change is not.
    m_listing = Listing(m_prefix.path());

    // A small catalogue in the user's data folder, made by the installed
    // service, so that the launcher's starts need not build the full one.
    QProcess seed;
    // The catalogue goes into the user's data folder under the temporary home, never into the
    // prefix.
    seed.start(AppFolder() + "lumo-service",
               {"--port", "0", "--records", "3000", "--data",
                TAppPaths::ForApplicationFolder(AppFolder()).ServiceDataFolder()});
    QByteArray output;
    QDeadlineTimer deadline(kServiceTimeout);
    // Reads standard output in half-second waits until the service says it is listening, the
    // deadline passes or the process has ended.
    while (!output.contains("listening on") && !deadline.hasExpired() &&
           seed.state() != QProcess::NotRunning) {
        seed.waitForReadyRead(500);
        output += seed.readAllStandardOutput();
    }
    QVERIFY2(output.contains("listening on"), output.constData());
    // Once it is listening the catalogue is built, so the seed is stopped; the launcher's services
    // later start from this data.
    seed.terminate();
    QVERIFY(seed.waitForFinished(kNetTimeout));
}

void TstInstall::cleanupTestCase()
{
    // Listed before the write bits are given back, so restoring them does not show up as a change;
    // restoring them lets the temporary folder be removed.
    const QStringList after = Listing(m_prefix.path());
    MakeReadOnly(m_prefix.path(), false);
    QCOMPARE(after, m_listing);
}

void TstInstall::programsAreLinkedFromBin()
{
    // bin/lumo must itself be a link; for lumo-service only the file it resolves to is checked.
    QVERIFY(QFileInfo(m_prefix.filePath("bin/lumo")).isSymLink());
    QCOMPARE(QFileInfo(m_prefix.filePath("bin/lumo")).canonicalFilePath(),
             QFileInfo(AppFolder() + "lumo").canonicalFilePath());
    QCOMPARE(QFileInfo(m_prefix.filePath("bin/lumo-service")).canonicalFilePath(),
             QFileInfo(AppFolder() + "lumo-service").canonicalFilePath());
}

void TstInstall::installedClientIsNotPortable()
{
    const TAppPaths paths = TAppPaths::ForApplicationFolder(AppFolder());
    QVERIFY(!paths.IsPortable());
    QCOMPARE(paths.SettingsFile(), m_home + "/config/lumo/settings.cfg");
    QCOMPARE(paths.SkinFolder(), m_home + "/data/lumo/skins/");
    for (const char* file : {"info.txt", "history.txt", "res/loading.html", "res/loading.jpg",
                             "skins-sample/Dark.skn", "skins-sample/Dark.jpg"})
        QVERIFY2(QFileInfo(paths.InstallationFile(file)).isFile(), file);
}

std::unique_ptr<TServiceLauncher> TstInstall::Launcher(const QString& program) const
{
    const TAppPaths paths = TAppPaths::ForApplicationFolder(AppFolder());
    return std::make_unique<TServiceLauncher>(program, paths.ServiceDataFolder(),
                                              paths.InstallationFile("skins-sample"));
}

void TstInstall::launcherStartsTheServiceAndStopsIt()
{
    const quint16 port = FreePort();
    QVERIFY(port != 0);
    auto launcher = Launcher(AppFolder() + "lumo-service");
    QSignalSpy settled(launcher.get(), &TServiceLauncher::Settled);
    QSignalSpy texts(launcher.get(), &TServiceLauncher::StatusText);
    launcher->Start(LoopbackUrl(port));
    // Settled must come exactly once, after the service answers; the long timeout covers a slow
    // start.
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, kServiceTimeout);
    QVERIFY(launcher->ServiceRunning());
    // Two status texts: one while starting, then an empty one that clears it.
    QCOMPARE(texts.count(), 2);
    QCOMPARE(texts.last().first().toString(), QString()); // the start text is cleared
    QVERIFY(Accepts(port));

    // Destroying the launcher stops the service it started, so the port stops accepting.
    launcher.reset();
    QVERIFY(!Accepts(port));
}

void TstInstall::launcherOutcomes_data()
{
    QTest::addColumn<QString>("program"); // {app}: the application folder
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("text"); // the last status text, its start

    // The port is held by the test's own listener, so the launcher finds something answering,
    // starts nothing and shows no text.
    QTest::newRow("something answers already")
        << "{app}lumo-service" << true << "127.0.0.1" << QString();
    // Never contacted: only a loopback address is looked at.
    QTest::newRow("not a loopback address")
        << "{app}lumo-service" << false << "192.0.2.1" << QString();
    QTest::newRow("program missing") << "{app}no-such-service" << false << "127.0.0.1"
                                     << QStringLiteral("本地搜索服务无法启动：");
    QTest::newRow("program ends at once")
        << "/bin/false" << false << "127.0.0.1" << QStringLiteral("本地搜索服务无法启动：退出码 1");
}

void TstInstall::launcherOutcomes()
{
    QFETCH(QString, program);
    QFETCH(bool, portTaken);
    QFETCH(QString, host);
    QFETCH(QString, text);

    // The listener only finds a free port; it stays open only in the rows where the port is meant
    // to be taken.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 port = taken.serverPort();
    if (!portTaken)
        taken.close();
    // "{app}" is replaced by the application folder, which ends in a slash, so "{app}lumo-service"
    // becomes a full path.
    auto launcher = Launcher(program.replace("{app}", AppFolder()));
    QSignalSpy settled(launcher.get(), &TServiceLauncher::Settled);
    QSignalSpy texts(launcher.get(), &TServiceLauncher::StatusText);
    QUrl url = LoopbackUrl(port);
    url.setHost(host);
    launcher->Start(url);
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, kServiceTimeout);
    QVERIFY(!launcher->ServiceRunning());
    // An empty expected text means the launcher must not emit any status text at all.
    if (text.isEmpty()) {
        QCOMPARE(texts.count(), 0);
    } else {
        QVERIFY(texts.count() >= 1);
        const QString last = texts.last().first().toString();
        // Only the start is compared, since the rest of the text, such as the reason a program
        // could not run, varies.
        QVERIFY2(last.startsWith(text), qPrintable(last));
    }
}

// Starts the installed service through the launcher, picks and applies the Dark skin in one set of
// windows, then checks that a fresh set on the same paths comes up with it.
void TstInstall::installedClientKeepsItsSkinAcrossARestart()
{
    const quint16 port = FreePort();
    QVERIFY(port != 0);
    auto launcher = Launcher(AppFolder() + "lumo-service");
    QSignalSpy settled(launcher.get(), &TServiceLauncher::Settled);
    launcher->Start(LoopbackUrl(port));
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, kServiceTimeout);
    QVERIFY(launcher->ServiceRunning());

    const TAppPaths paths = TAppPaths::ForApplicationFolder(AppFolder());
    // The user's folders must exist before the windows write skins and settings into them.
    QVERIFY(paths.CreateUserFolders());
    {
        TestWindows w(paths, LoopbackUrl(port).toString());
        TMainForm& main = w.main;
        TSkinFrm& frm = w.skin;
        const SkinManagerControls& frmUi = w.skinUi;
        w.StopHotWordTimers();
        main.show();
        // Before any choice the default skin is Charm.
        QCOMPARE(main.skin_name, QStringLiteral("Charm"));
        frm.open();
        // The list fills once the service replies with its catalogue.
        QTRY_VERIFY_WITH_TIMEOUT(
            !frmUi.SLBox->findItems(QStringLiteral("Dark皮肤"), Qt::MatchExactly).isEmpty(),
            kNetTimeout);
        QListWidgetItem* item =
            frmUi.SLBox->findItems(QStringLiteral("Dark皮肤"), Qt::MatchExactly).first();
        QTest::mouseClick(frmUi.SLBox->viewport(), Qt::LeftButton, {},
                          frmUi.SLBox->visualItemRect(item).center());
        // Clicking the entry downloads the preview image into the user's skin folder; Apply then
        // fetches the skin itself.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(paths.SkinFile("Dark.jpg")), kNetTimeout);
        QTest::mouseClick(frmUi.SKBtnApply, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main.SkinData1->SkinName(), QStringLiteral("Dark"), kNetTimeout);
        QCOMPARE(ReadFile(paths.SkinFile("Dark.skn")),
                 ReadFile(AppFolder() + "skins-sample/Dark.skn"));
        // The block ends here, so these windows are destroyed before the saved choice is read
        // back.
        frm.close();
    }
    // The choice is stored under the user's config folder in the temporary home, not under the
    // read-only prefix.
    QCOMPARE(read_saved_skin_id(m_home + "/config/lumo/"), std::optional<QByteArray>("Dark"));

    // The next start restores it from the user's folders.
    TestWindows w(paths);
    w.main.show();
    // The skin name is read from the user's folders, with no service URL given to this set of
    // windows.
    QCOMPARE(w.main.skin_name, QStringLiteral("Dark"));
    QCOMPARE(w.main.SkinData1->SkinName(), QStringLiteral("Dark"));
}

int main(int argc, char** argv)
{
    // The user's folders are temporary ones, made before anything asks for them.
    const TestUserFolders folders;
    // Fails before any Qt object exists, since nothing may look up the user's folders before they
    // are redirected.
    if (!folders.IsValid())
        return 1;

    TestApplication app(argc, argv);
    // The test is handed the temporary root so it can build the expected settings and skin paths
    // from it.
    TstInstall test(folders.Root());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_install.moc"
