// Measures the search latency of lumo-service: median and 99th percentile
// over a fixed keyword list, with one client, ten and fifty at once, each
// request on a new connection in HTTP/1.0 as the client sends it, and
// searches made while eight peers trickle request headers. A static page
// fetched the same way is the peer measured in the same run.
//
// Then the load of many users at once: 50 clients for 20 seconds, each
// sending the next request as soon as it has its answer, a mix of what the
// client sends (searches, hot words, detail pages, the skin list and skin
// ranges, a few ratings). Half its searches are of the fixed keywords, half
// of words the service has not seen (a keyword and a number), which it
// cannot answer from its reply cache. Its searches are set against the
// floor: the fixed words searched straight on the same catalogue file in
// this process.
//
// Usage: service_bench [--url http://127.0.0.1:PORT/ --data DIR] [--rounds N]
//                      [--clients N] [--seconds S]
// Without --url it starts its own service on a fresh 50,000-file catalogue;
// with it, --data names that service's data folder for the floor.
#include "service/database.h"
#include "service/gbk_codec.h"
#include "tests/support/client_post.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double targetP99Ms = 20.0;
constexpr double loadTargetP99Ms = 150.0;

const std::vector<std::string> keywords = {
    "周杰伦",          "Windows 7", "高等数学",   "权力的游戏",    "Photoshop",
    "1080p",           "晴天",      "C++ Primer", "英语四级 真题", "mp3",
    "Game.of.Thrones", "壁纸",      "a",          "iso",           "三国演义 国语中字",
    "Linux",           "绿色版",    "zzqqxx",     "Taylor Swift",  "数据结构"};

struct Sample
{
    double ms = 0;
    bool ok = false;
};

// A request and the status that answers it well.
struct Request
{
    enum Kind
    {
        Other,
        Search,   // of the fixed keywords, searched again and again
        NewSearch // of words made up for it: one the service has not seen yet
    };
    std::string bytes; // NewSearch: the keyword the made-up words start with
    int status = 200;
    Kind kind = Other;
};

// One request on a new connection; the reply is read until the close.
Sample exchange(int port, const std::string& request, int expectedStatus = 200,
                std::string* whole = nullptr)
{
    Sample sample;
    auto start = std::chrono::steady_clock::now();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return sample;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[16384];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    sample.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::string status = " " + std::to_string(expectedStatus);
    sample.ok = (reply.compare(0, 8, "HTTP/1.1") == 0 || reply.compare(0, 8, "HTTP/1.0") == 0) &&
                reply.compare(8, 4, status) == 0;
    if (whole)
        *whole = reply;
    return sample;
}

// The client percent-encodes only these bytes of a value.
std::string formValue(const std::string& utf8)
{
    std::string gbk = GbkCodec::fromUtf8(utf8, [](char32_t) { return std::string("?"); });
    std::string out;
    for (char c : gbk) {
        if (c == '%' || c == '&' || c == '+' || c == '=') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

struct Figures
{
    std::size_t count = 0;
    std::size_t failed = 0;
    double median = 0;
    double p99 = 0;
};

Figures figures(std::vector<Sample> samples)
{
    Figures result;
    std::vector<double> ms;
    for (const Sample& sample : samples) {
        ms.push_back(sample.ms);
        result.failed += sample.ok ? 0 : 1;
    }
    result.count = ms.size();
    if (ms.empty())
        return result;
    std::sort(ms.begin(), ms.end());
    result.median = ms[ms.size() / 2];
    result.p99 = ms[std::min(ms.size() - 1, (ms.size() * 99 + 99) / 100 - 1)];
    return result;
}

// Runs `perClient` requests on each of `clients` threads, the request list
// taken round-robin from a different start on each thread.
std::vector<Sample> run(int port, const std::vector<std::string>& requests, int clients,
                        int perClient)
{
    std::vector<std::vector<Sample>> results(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (int i = 0; i < perClient; ++i)
                results[static_cast<std::size_t>(c)].push_back(exchange(
                    port, requests[(static_cast<std::size_t>(c) * 7 + i) % requests.size()]));
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::vector<Sample> all;
    for (const auto& part : results)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

void print(const char* label, const Figures& f)
{
    std::printf("%-28s %8zu %8zu %10.2f %10.2f\n", label, f.count, f.failed, f.median, f.p99);
}

// A service of our own on a fresh catalogue in a temporary folder.
class OwnService
{
public:
    bool start()
    {
        char folder[] = "/tmp/service_bench-XXXXXX";
        if (!mkdtemp(folder))
            return false;
        folder_ = folder;
        int out[2];
        if (pipe(out) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::string data = folder_ + "/data";
            execl(LUMO_SERVICE_BINARY, LUMO_SERVICE_BINARY, "--port", "0", "--data", data.c_str(),
                  "--skins", LUMO_SAMPLE_SKINS, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        auto started = std::chrono::steady_clock::now();
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        startSeconds_ =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::size_t at = line.rfind(':');
        port_ = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 1);
        std::printf("%s (first start, catalogue built, in %.1f s)\n", line.c_str(), startSeconds_);
        return port_ > 0;
    }

    ~OwnService()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    int port() const { return port_; }
    std::string dataFolder() const { return folder_ + "/data"; }

private:
    std::string folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    double startSeconds_ = 0;
};

// What the clients send, in proportion: searches, hot words, detail pages,
// the skin list, ranges of a skin file and a few ratings.
std::vector<Request> loadMix(int port, const std::vector<std::string>& searches,
                             const std::string& skinId)
{
    std::vector<Request> mix;
    auto add = [&](int times, const Request& request) {
        for (int i = 0; i < times; ++i)
            mix.push_back(request);
    };
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    // Half the searches are of the popular words, half of words few have
    // searched before: a keyword and a number, more than a run sends.
    for (std::size_t i = 0; i < 30; ++i) {
        mix.push_back({searches[i % searches.size()], 200, Request::Search});
        mix.push_back({keywords[i % keywords.size()], 200, Request::NewSearch});
    }
    add(10, {ClientFormPost("/vexa_client.php", "action=commend", port)});
    for (int i = 0; i < 15; ++i)
        mix.push_back({"GET /vexa-" + std::to_string(1 + i * 3331 % 50000) + " HTTP/1.0\r\n" +
                       host + "\r\n"});
    add(5, {ClientFormPost("/plugins/getskin.php", "action=list", port)});
    if (!skinId.empty()) {
        // Parts of its skin file and of its preview picture, as the
        // downloader fetches them, within the sizes of the sample skins.
        for (int i = 0; i < 8; ++i) {
            const char* item = i % 2 ? "downimg" : "downskin";
            const int size = i % 2 ? 4096 : 256;
            mix.push_back({"GET /plugins/getskin.php?action=" + std::string(item) +
                               "&skin_id=" + skinId + " HTTP/1.0\r\n" + host +
                               "Range: bytes=" + std::to_string(i / 2 * size) + "-" +
                               std::to_string(i / 2 * size + size - 1) + "\r\n\r\n",
                           206});
        }
    }
    const std::string score = formValue("8分优秀");
    for (int i = 0; i < 2; ++i)
        mix.push_back({ClientFormPost(
            "/vexa_client.php",
            "action=review&file_id=" + std::to_string(100 + i) + "&score=" + score, port)});
    return mix;
}

struct Load
{
    std::vector<Sample> all;
    std::vector<Sample> searches;
    std::vector<Sample> newSearches;
    double seconds = 0;
};

// `clients` threads send requests of the mix, one after the other, for
// `seconds`; each takes them in its own order.
Load runLoad(int port, const std::vector<Request>& mix, int clients, double seconds)
{
    std::vector<std::vector<std::pair<Sample, Request::Kind>>> results(
        static_cast<std::size_t>(clients));
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            std::uint64_t state = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(c + 1);
            while (std::chrono::steady_clock::now() < end) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                const Request& request = mix[(state >> 33) % mix.size()];
                const std::string bytes =
                    request.kind == Request::NewSearch
                        ? ClientFormPost("/vexa_client.php",
                                         "action=search&word=" +
                                             formValue(request.bytes + " " +
                                                       std::to_string((state >> 13) % 100000)),
                                         port)
                        : request.bytes;
                results[static_cast<std::size_t>(c)].emplace_back(
                    exchange(port, bytes, request.status), request.kind);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    Load load;
    load.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& part : results) {
        for (const auto& [sample, kind] : part) {
            load.all.push_back(sample);
            if (kind == Request::Search)
                load.searches.push_back(sample);
            else if (kind == Request::NewSearch)
                load.newSearches.push_back(sample);
        }
    }
    return load;
}

// The same words searched straight on the catalogue file, one after the
// other in this process, as the service's handler searches them.
std::vector<Sample> floorSearches(const std::string& dataFolder, int rounds)
{
    std::vector<Sample> samples;
    Database database(dataFolder + "/catalogue.db", 0);
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& keyword : keywords) {
            std::vector<std::string> terms;
            std::size_t from = 0;
            for (std::size_t at; (at = keyword.find(' ', from)) != std::string::npos; from = at + 1)
                terms.push_back(keyword.substr(from, at - from));
            terms.push_back(keyword.substr(from));
            const auto start = std::chrono::steady_clock::now();
            database.search(terms, 100);
            samples.push_back(
                {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count(),
                 true});
        }
    }
    return samples;
}

double maximum(const std::vector<Sample>& samples)
{
    double most = 0;
    for (const Sample& sample : samples)
        most = std::max(most, sample.ms);
    return most;
}

} // namespace

int main(int argc, char** argv)
{
    std::string url;
    std::string dataFolder;
    int rounds = 25;
    int clients = 50;
    double seconds = 20;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--url" && i + 1 < argc)
            url = argv[++i];
        else if (option == "--data" && i + 1 < argc)
            dataFolder = argv[++i];
        else if (option == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (option == "--clients" && i + 1 < argc)
            clients = std::max(1, std::atoi(argv[++i]));
        else if (option == "--seconds" && i + 1 < argc)
            seconds = std::max(1.0, std::atof(argv[++i]));
        else {
            std::fprintf(stderr, "Usage: service_bench [--url http://127.0.0.1:PORT/ --data DIR]"
                                 " [--rounds N] [--clients N] [--seconds S]\n");
            return 2;
        }
    }

    OwnService own;
    int port = 0;
    if (url.empty()) {
        if (!own.start()) {
            std::fprintf(stderr, "service_bench: cannot start %s\n", LUMO_SERVICE_BINARY);
            return 1;
        }
        port = own.port();
        dataFolder = own.dataFolder();
    } else {
        std::size_t at = url.rfind(':');
        port = at == std::string::npos ? 0 : std::atoi(url.c_str() + at + 1);
        if (port <= 0 || url.compare(0, 17, "http://127.0.0.1:") != 0) {
            std::fprintf(stderr, "service_bench: --url must be http://127.0.0.1:PORT/\n");
            return 2;
        }
    }

    std::vector<std::string> searches;
    for (const std::string& keyword : keywords)
        searches.push_back(
            ClientFormPost("/vexa_client.php", "action=search&word=" + formValue(keyword), port));
    std::vector<std::string> peer = {
        "GET /forum-32-1.html HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"};

    run(port, searches, 1, static_cast<int>(searches.size())); // warm the caches

    int perClient = rounds * static_cast<int>(searches.size());
    Figures peerFigures = figures(run(port, peer, 1, perClient));
    Figures single = figures(run(port, searches, 1, perClient));
    Figures ten = figures(run(port, searches, 10, perClient / 5));
    Figures fifty = figures(run(port, searches, 50, perClient / 25));
    Figures slowPeers;
    {
        // Eight peers in the middle of a request header, as a hostile or
        // broken client leaves them.
        std::vector<int> peers;
        for (int i = 0; i < 8; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const char partial[] = "POST /vexa_client.php HTTP/1.0\r\nX-Slow: ";
            if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                send(fd, partial, sizeof partial - 1, MSG_NOSIGNAL);
            peers.push_back(fd);
        }
        slowPeers = figures(run(port, searches, 1, 20));
        for (int fd : peers)
            close(fd);
    }

    std::printf("%zu keywords, %d rounds\n", keywords.size(), rounds);
    std::printf("%-28s %8s %8s %10s %10s\n", "", "requests", "failed", "median ms", "p99 ms");
    print("static page, 1 client (peer)", peerFigures);
    print("search, 1 client", single);
    print("search, 10 clients", ten);
    print("search, 50 clients", fifty);
    print("search, 8 slow peers open", slowPeers);
    std::printf("search p99, 1 client: %.2f ms = %.2f x target (%.0f ms; below 1 meets it)\n",
                single.p99, single.p99 / targetP99Ms, targetP99Ms);
    if (peerFigures.median > 0)
        std::printf("search median / peer median: 1 client %.1f x, 10 clients %.1f x\n",
                    single.median / peerFigures.median, ten.median / peerFigures.median);

    // The skin whose ranges the load asks for: the first one offered.
    std::string reply;
    exchange(port, ClientFormPost("/plugins/getskin.php", "action=list", port), 200, &reply);
    const std::size_t body = reply.find("\r\n\r\n");
    const std::string skinId = body == std::string::npos
                                   ? std::string()
                                   : reply.substr(body + 4, reply.find(',', body) - body - 4);
    const Load load = runLoad(port, loadMix(port, searches, skinId), clients, seconds);
    const Figures all = figures(load.all);
    const Figures loadSearches = figures(load.searches);
    const Figures newSearches = figures(load.newSearches);
    std::printf("\nload: %d clients for %.1f s, a mix of searches, hot words, detail pages,"
                " skin list, skin ranges%s and ratings\n",
                clients, load.seconds, skinId.empty() ? " (no skin offered: none)" : "");
    std::printf("%-28s %8s %8s %10s %10s %10s %10s\n", "", "requests", "failed", "median ms",
                "p99 ms", "max ms", "per s");
    std::printf("%-28s %8zu %8zu %10.2f %10.2f %10.2f %10.1f\n", "all requests", all.count,
                all.failed, all.median, all.p99, maximum(load.all),
                static_cast<double>(all.count) / load.seconds);
    std::printf("%-28s %8zu %8zu %10.2f %10.2f %10.2f %10.1f\n", "searches, popular words",
                loadSearches.count, loadSearches.failed, loadSearches.median, loadSearches.p99,
                maximum(load.searches), static_cast<double>(loadSearches.count) / load.seconds);
    std::printf("%-28s %8zu %8zu %10.2f %10.2f %10.2f %10.1f\n", "searches, new words",
                newSearches.count, newSearches.failed, newSearches.median, newSearches.p99,
                maximum(load.newSearches), static_cast<double>(newSearches.count) / load.seconds);
    std::printf("load p99: %.2f ms = %.2f x target (%.0f ms; below 1 meets it)\n", all.p99,
                all.p99 / loadTargetP99Ms, loadTargetP99Ms);
    if (!dataFolder.empty()) {
        const Figures floor = figures(floorSearches(dataFolder, 5));
        std::printf("floor (same words straight on the catalogue, 1 thread): median %.2f ms,"
                    " p99 %.2f ms\n",
                    floor.median, floor.p99);
        if (floor.median > 0 && floor.p99 > 0)
            std::printf("load searches / floor: popular words median %.1f x, p99 %.1f x;"
                        " new words median %.1f x, p99 %.1f x\n",
                        loadSearches.median / floor.median, loadSearches.p99 / floor.p99,
                        newSearches.median / floor.median, newSearches.p99 / floor.p99);
    }
    return single.failed + ten.failed + fifty.failed + slowPeers.failed + peerFigures.failed +
                       all.failed ==
                   0
               ? 0
               : 1;
}
