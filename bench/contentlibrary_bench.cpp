// The content library's command server under load: "poll" requests per second from 8 client threads
// over loopback, beside civetweb serving a static file of the same size from the same kind of
// server (8 workers) in the same run. Counter "req/s".
#include "src/ContentLibrary/velmoracontentlibrarycommands.h"
#include "src/quro.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <civetweb.h>
#include <cstring>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;
constexpr int kRequestsPerThread = 100;

// libcurl may deliver one body in several pieces, so each is appended. Returning any count other
// than size * n would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* target)
{
    static_cast<std::string*>(target)->append(data, size * n);
    return size * n;
}

// One reply's body; each request on a fresh connection, as the front end's requests come.
std::string Fetch(CURL* curl, const std::string& url)
{
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The "*" turns off proxies for every host, so proxy settings in the environment can't divert
    // the loopback requests.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Closes the connection after the transfer; otherwise the reused handle would keep it alive
    // for the next request.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    return body;
}

// kThreads clients, kRequestsPerThread requests each; the number of replies of expectedSize.
int64_t Hammer(const std::string& url, size_t expectedSize)
{
    std::atomic<int64_t> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread has its own easy handle, because libcurl doesn't allow one to be used by
        // several threads at once. The comparison adds 1 or 0, so a full run gives 8 * 100 = 800.
        threads.emplace_back([&] {
            CURL* curl = curl_easy_init();
            for (int i = 0; i < kRequestsPerThread; ++i)
                good += Fetch(curl, url).size() == expectedSize;
            curl_easy_cleanup(curl);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return good.load();
}

struct World {
    World()
    {
        char pattern[] = "/tmp/velmora-clbench-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        // Set before the Quro object is built, so that whatever reads these variables from then on
        // sees the benchmark's own folder.
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        app = std::make_unique<Quro>();
        commands = std::make_unique<VelmoraContentLibraryCommands>(nullptr);
        commands->Startup();
        pollUrl = "http://127.0.0.1:" + std::to_string(commands->MainPort()) +
                  "/apps/lms/api.py?op=poll&token=" + commands->Token().c_str();
        CURL* curl = curl_easy_init();
        // This reply is both the content of the static file and the size expected of every later
        // reply, from either server.
        poll = Fetch(curl, pollUrl);
        curl_easy_cleanup(curl);
        // The static peer: the same reply bytes as a file.
        std::ofstream(folder + "/poll.xml", std::ios::binary) << poll;
        // Port 0 lets the system pick a free port, which is read back below. If the server doesn't
        // start, fileUrl stays empty and Run skips that benchmark.
        const char* options[] = {"listening_ports", "127.0.0.1:0", "document_root", folder.c_str(),
                                 "num_threads",     "8",           nullptr};
        mg_callbacks callbacks;
        std::memset(&callbacks, 0, sizeof(callbacks));
        server = mg_start(&callbacks, nullptr, options);
        mg_server_port ports[1];
        if (server && mg_get_server_ports(server, 1, ports) > 0)
            fileUrl = "http://127.0.0.1:" + std::to_string(ports[0].port) + "/poll.xml";
    }
    ~World()
    {
        // Both servers are shut down before the folder is removed, and commands goes before app,
        // the reverse of their construction.
        if (server)
            mg_stop(server);
        commands.reset();
        app.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::unique_ptr<Quro> app;
    std::unique_ptr<VelmoraContentLibraryCommands> commands;
    mg_context* server = nullptr;
    std::string pollUrl;
    std::string fileUrl;
    std::string poll;
};

World& TheWorld()
{
    // Built on first use and shared by both benchmarks, so the servers start once and stop at
    // program exit.
    static World world;
    return world;
}

void Run(benchmark::State& state, const std::string& url)
{
    const World& world = TheWorld();
    if (url.empty() || world.poll.empty()) {
        state.SkipWithError("no server");
        return;
    }
    int64_t requests = 0;
    for (auto _ : state) {
        // One iteration is the whole batch of 800 requests, including starting the threads and
        // creating their handles.
        const int64_t good = Hammer(url, world.poll.size());
        if (good != kThreads * kRequestsPerThread)
            state.SkipWithError("a reply differed");
        requests += good;
    }
    state.counters["req/s"] = benchmark::Counter(double(requests), benchmark::Counter::kIsRate);
}

void BM_Poll(benchmark::State& state)
{
    Run(state, TheWorld().pollUrl);
}
// Wall-clock time is needed because the work happens in other threads while the benchmark's own
// thread mostly waits in join; the req/s rate is divided by the same time.
BENCHMARK(BM_Poll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CivetwebStaticFile(benchmark::State& state)
{
    Run(state, TheWorld().fileUrl);
}
BENCHMARK(BM_CivetwebStaticFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
