// Peak memory of the client and of the web engine's processes while the
// preview window shows a hostile detail page, beside the same for a plain
// page (the peer). For each page a child process builds the client's five
// windows as the program does, opens the page as the result list opens a
// hit and leaves it open for a while; it samples the resident memory of
// every process it started (the engine's renderers, zygotes and utilities)
// every 100 ms and prints its own peak (VmHWM) and the sum of the others'
// peaks.
//
// Usage: hostile_page_bench [seconds]   (default 15; the display as set:
// QT_QPA_PLATFORM=offscreen, or under xvfb-run)
// So that a client without bounds cannot take the machine down, a child
// ends its run once it holds 3 GiB, and kills an engine process that holds
// 3 GiB.
#include "bench/peak_rss.h"
#include "bench/process_tree.h"
#include "platform/process_memory.h"
#include "skin/skin_application.h"
#include "tests/support/page_server.h"
#include "tests/support/test_windows.h"
#include "ui/uMain.h"
#include "ui/uWB.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr long kGiveUpKib = 3L * 1024 * 1024;

struct HostilePage
{
    const char* name;
    const char* path;
    QByteArray html;
};

const QList<HostilePage>& Pages()
{
    static const QList<HostilePage> pages = {
        {"plain page (peer)", "/plain", "<html><body>plain</body></html>"},
        {"title flood", "/title-flood",
         "<html><body><script>for(let i=0;;i++)document.title='t'+i</script></body></html>"},
        {"pop-up flood", "/popup-flood",
         "<html><body><script>const open=window.open.bind(window);let n=0;"
         "setInterval(()=>{for(let k=0;k<50;k++)open('/popup-ad.html?'+n++)},0)</script>"
         "</body></html>"},
        {"frame flood", "/frame-flood",
         "<html><body><script>for(let i=0;i<1000;i++){const f=document.createElement('iframe');"
         "f.src='/frame?'+i;document.body.appendChild(f)}</script></body></html>"},
        {"memory hog (script heap)", "/script-heap-hog",
         "<html><body><script>const a=[];setInterval(()=>{for(let k=0;k<20;k++)"
         "a.push(new Array(1e6).fill(1.5))},1)</script></body></html>"},
        {"memory hog (buffers)", "/buffer-hog",
         "<html><body><script>const a=[];setInterval(()=>{for(let k=0;k<4;k++)"
         "a.push(new Uint8Array(16<<20).fill(1))},1)</script></body></html>"},
    };
    return pages;
}

// Child: the windows with `url` open for `seconds`, then "client-kib
// engine-kib capped".
int RunClient(int argc, char** argv, const QString& url, int seconds)
{
    TApplication app(argc, argv);
    // An application folder of its own (the loading page copied in), so
    // that the windows' memory of their places stays out of the build.
    QTemporaryDir folder;
    QDir().mkdir(folder.filePath(QStringLiteral("res")));
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/res/loading.html"),
                folder.filePath(QStringLiteral("res/loading.html")));
    TestWindows windows(folder.path() + QLatin1Char('/'));
    windows.StopHotWordTimers();
    windows.main.show();
    QHash<qint64, long> enginePeaks;
    bool capped = false;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const qint64 self = QCoreApplication::applicationPid();
        for (const qint64 pid : ProcessTree(self)) {
            if (pid == self)
                continue;
            const long kib = long(TProcessMemory::ResidentKib(pid));
            enginePeaks[pid] = std::max(enginePeaks.value(pid), kib);
            if (kib > kGiveUpKib) {
                ::kill(pid_t(pid), SIGKILL);
                capped = true;
            }
        }
        if (CurrentRssKib() > kGiveUpKib) {
            capped = true;
            QCoreApplication::quit();
        }
    });
    sample.start(100);
    // Settled first, as a user's click would come.
    QTimer::singleShot(1000, [&] {
        windows.main.view_url = url.toLatin1();
        windows.main.sel_file_id = "1";
        windows.wb.ShowHit(QStringLiteral("hostile page"));
    });
    QTimer::singleShot(1000 + seconds * 1000, [] { QCoreApplication::quit(); });
    TApplication::exec();
    long engine = 0;
    for (long kib : enginePeaks)
        engine += kib;
    std::printf("%ld %ld %d\n", PeakRssKib(), engine, capped ? 1 : 0);
    return 0;
}

struct Figures
{
    long clientKib = -1;
    long engineKib = -1;
    bool capped = false;
};

Figures RunPage(const QString& url, int seconds)
{
    QProcess child;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                             "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.filePath(QString::fromLatin1(name));
        QDir().mkdir(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QLatin1String(name), path);
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("client"), url, QString::number(seconds)});
    Figures figures;
    QObject::connect(&child, &QProcess::finished, [&] {
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() == 3) {
            figures.clientKib = fields[0].toLong();
            figures.engineKib = fields[1].toLong();
            figures.capped = fields[2] == "1";
        }
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "client") == 0)
        return RunClient(argc, argv, QString::fromLatin1(argv[2]), std::atoi(argv[3]));

    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 15;
    PageServer server;
    if (!server.Listen()) {
        std::fprintf(stderr, "no loopback port\n");
        return 2;
    }
    for (const HostilePage& page : Pages())
        server.AddPage(QString::fromLatin1(page.path), page.html);
    server.AddPage("/popup-ad.html", "<html>ad</html>");
    server.AddPage("/frame", "<html><body>frame</body></html>");

    std::printf("platform %s; each page open for %d s; peak resident memory in MiB\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", "xcb")), seconds);
    std::printf("  %-26s %10s %10s %14s %14s\n", "page", "client", "engine", "client/peer",
                "engine/peer");
    Figures peer;
    for (const HostilePage& page : Pages()) {
        const Figures figures = RunPage(server.BaseUrl() + page.path, seconds);
        if (figures.clientKib < 0) {
            std::printf("  %-26s the client ended before it was measured\n", page.name);
            continue;
        }
        if (peer.clientKib < 0)
            peer = figures;
        std::printf("  %-26s %10.1f %10.1f %13.2fx %13.2fx%s\n", page.name,
                    figures.clientKib / 1024.0, figures.engineKib / 1024.0,
                    double(figures.clientKib) / double(peer.clientKib),
                    double(figures.engineKib) / double(peer.engineKib),
                    figures.capped ? "  (a process reached the 3 GiB cap)" : "");
        std::fflush(stdout);
    }
    return 0;
}
