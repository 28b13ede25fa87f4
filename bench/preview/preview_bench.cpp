// Memory at rest and the first preview.
//
// Resident memory ten seconds after start of the client (its process and
// every process it started) beside a bare Qt Widgets window with a line of
// Chinese text (fill_bare_probe), in the same run. Then the time from
// opening the first preview after start to the detail page's completion,
// beside the same for the second preview (preview_probe), the pages served
// on loopback by this process.
//
// Usage: xvfb-run -a -s '-screen 0 1280x800x24' preview_bench [preview runs]
// (QT_QPA_PLATFORM=offscreen works too, without GL.)
#include "bench/process_tree.h"
#include "platform/process_memory.h"
#include "tests/support/page_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Served for both preview paths. Its onload opens /popup-ad.html and its link targets a new
// window, so main reports any request for that path as a pop-up that reached the server.
const QByteArray kDetailPage =
    "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
    "<title>数据结构教程.pdf - Lumo网盘搜索</title>"
    "<style>body{font:14px sans-serif;margin:20px}th{text-align:left}</style></head>"
    "<body onload=\"window.open('/popup-ad.html')\"><h1>数据结构教程.pdf</h1><table>"
    "<tr><th>大小</th><td>1 MB</td></tr><tr><th>收录时间</th><td>2013-09-24</td></tr>"
    "<tr><th>网盘地址</th><td><a href=\"http://pan.example.com/s/1\">http://pan.example.com/"
    "s/1</a></td></tr></table><a target=\"_blank\" href=\"/popup-ad.html\">广告</a></body></html>";

// Returns once done holds or timeoutMs has passed, whichever comes first; callers check the state
// again afterwards, since a timeout is not reported.
void RunEvents(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// A process with its own temporary HOME, TMPDIR and XDG folders (so also
// its own single-instance slot).
struct Isolated
{
    // Removed with the object, after the destructor below has killed and reaped the process,
    // because members are destroyed after the destructor body runs.
    QTemporaryDir home;
    QProcess process;

    bool Start(const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each variable gets its own subfolder, so the program writes no settings, caches or lock
        // files outside this run's folder.
        for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                 "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = home.filePath(QString::fromLatin1(name));
            QDir().mkdir(folder);
            // Owner-only, as the XDG base directory rules require of the runtime folder.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QString::fromLatin1(name), folder);
        }
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        // False when the temporary folder could not be made or the program did not start within
        // ten seconds.
        return home.isValid() && process.waitForStarted(10000);
    }
    ~Isolated()
    {
        process.kill();
        process.waitForFinished(10000);
    }
};

// Resident memory of the program's process tree ten seconds after start.
long RestingKib(const QString& program, const QStringList& arguments, int* processes)
{
    Isolated run;
    if (!run.Start(program, arguments))
        return -1;
    // Waits the full ten seconds unless the program exits; an exit before then counts as failure.
    RunEvents([&] { return run.process.state() == QProcess::NotRunning; }, 10000);
    if (run.process.state() == QProcess::NotRunning)
        return -1;
    long kib = 0;
    // Sums the resident KiB of the root and all its descendants; a negative reading adds nothing.
    const std::vector<qint64> tree = ProcessTree(run.process.processId());
    for (qint64 pid : tree)
        kib += std::max(0L, long(TProcessMemory::ResidentKib(pid)));
    *processes = int(tree.size());
    return kib;
}

// Needs at least one value. For an even count it takes the upper middle: {4,1,3,2} sorts to
// {1,2,3,4} and gives 3.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Defaults to three runs; a zero, negative or non-numeric argument becomes one.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // Only printed, to label the figures; "xcb" when the variable is unset.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", "xcb");

    int bareProcesses = 0, clientProcesses = 0;
    const long bare = RestingKib(LUMO_BARE_PROBE, {"text", "rest"}, &bareProcesses);
    const long client = RestingKib(LUMO_CLIENT, {}, &clientProcesses);
    // -1 means a program did not start or ended early; a zero reading is rejected too, because
    // bare is the divisor below.
    if (bare <= 0 || client <= 0) {
        std::printf("a program ended before it was measured\n");
        return 1;
    }
    std::printf("platform %s\n"
                "resident memory ten seconds after start, no preview opened:\n"
                "  bare Qt window with a label %7.1f MB (%d process)\n"
                "  client                      %7.1f MB (%d processes)\n"
                "  ratio client / bare with a label %.2fx (target <= 2x)\n\n",
                qPrintable(platform), bare / 1024.0, bareProcesses, client / 1024.0,
                clientProcesses, double(client) / bare);
    std::fflush(stdout);

    PageServer pages;
    if (!pages.Listen())
        return 1;
    // Both hits get the same page, so the first and second timings differ only by what the first
    // preview has to start.
    pages.AddPage("/vexa-1", kDetailPage);
    pages.AddPage("/vexa-2", kDetailPage);
    pages.AddPage("/popup-ad.html", "<html>ad</html>");
    std::vector<double> first, second, loading, stall, stall2;
    // A fresh probe with its own home on every run, so each run's first preview really is the
    // first after start-up.
    for (int run = 0; run < runs; ++run) {
        Isolated probe;
        if (!probe.Start(LUMO_PREVIEW_PROBE, {pages.BaseUrl()}))
            return 1;
        RunEvents([&] { return probe.process.state() == QProcess::NotRunning; }, 120000);
        QMap<QByteArray, double> figures;
        // Each "name value" line becomes one figure, e.g. "first 812.3" gives figures["first"] =
        // 812.3; a name that is missing later reads as 0.
        for (const QByteArray& line : probe.process.readAllStandardOutput().split('\n'))
            if (line.contains(' '))
                figures.insert(line.split(' ')[0], line.split(' ')[1].toDouble());
        // "second" is printed last, so its presence shows the probe got through both previews.
        if (probe.process.exitCode() != 0 || !figures.contains("second")) {
            std::printf("preview probe failed\n");
            return 1;
        }
        first.push_back(figures["first"]);
        loading.push_back(figures["loading"]);
        stall.push_back(figures["stall"]);
        stall2.push_back(figures["stall2"]);
        second.push_back(figures["second"]);
    }
    const double f = Median(first), s = Median(second);
    std::printf("opening a preview to its detail page's completion (median of %d runs):\n"
                "  first preview after start %7.1f ms (target <= 1500)\n"
                "    its loading page        %7.1f ms\n"
                "    longest GUI stall       %7.1f ms (the engine's start)\n"
                "  second preview            %7.1f ms\n"
                "    longest GUI stall       %7.1f ms\n"
                "  ratio first / second %.2fx\n",
                runs, f, Median(loading), Median(stall), s, Median(stall2), f / s);
    // Any such path means the detail page's onload or its link opened the ad page.
    for (const QString& path : pages.RequestedPaths())
        if (path.startsWith("/popup-ad"))
            std::printf("a pop-up reached the server: %s\n", qPrintable(path));
    return 0;
}
