// The stores' full read-modify-write against the real SQLite user defaults in a private home.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/library/store/CollectionManager.h"
#include "app/library/store/HistoryManager.h"
#include "platform/core/FileDescriptor.h"

namespace {

// Base64-looking text of `length` characters, different for each `seed`.
std::string thumbnail(std::size_t length, std::size_t seed) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(length, 'A');
    std::size_t state = seed * 2654435761u + 1;
    for (auto& c : text) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        c = alphabet[(state >> 58) & 63];
    }
    return text;
}

std::string link(std::size_t n) { return "https://www.facebook.com/share/p/" + std::to_string(n) + "/"; }

// A new link into a full history of 100 entries with 3 KB thumbnails: the oldest drops out.
void addHistoryItemToAFullHistory(benchmark::State& state) {
    auto& history = HistoryManager::shared();
    std::vector<HistoryItem> seed;
    for (std::size_t i = 0; i < 100; ++i) seed.push_back({link(i), thumbnail(3072, i), "18.12.2026", i % 3 == 0});
    history.saveHistory(seed);
    std::size_t next = 100;
    for (auto _ : state) {
        history.addHistoryItem(link(next), thumbnail(3072, next), false);
        ++next;
    }
}
BENCHMARK(addHistoryItemToAFullHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

// One post into 20 collections holding 1,000 posts in all; the argument is each post's
// thumbnail length (0 for posts filed straight from a lookup).
void addPostAmongAThousand(benchmark::State& state) {
    auto& manager = BookmarkManager::shared();
    const auto thumbnailLength = static_cast<std::size_t>(state.range(0));
    std::vector<PostCollection> seed;
    for (std::size_t c = 0; c < 20; ++c) {
        PostCollection collection("Collection " + std::to_string(c));
        for (std::size_t p = 0; p < 50; ++p) {
            const std::size_t n = c * 50 + p;
            collection.addPost({"00000000-0000-4000-8000-" + std::to_string(100000000000 + n), link(n), "18.12.2026",
                                thumbnail(thumbnailLength, n), n % 2 == 0});
        }
        seed.push_back(std::move(collection));
    }
    const BookmarkedPost added{"00000000-0000-4000-8000-999999999999", link(5000), "18.12.2026",
                               thumbnail(thumbnailLength, 5000), true};
    std::size_t turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manager.saveCollections(seed);  // keep the store at 1,000 posts
        state.ResumeTiming();
        manager.addPost(seed[turn++ % seed.size()].id, added);
    }
}
BENCHMARK(addPostAmongAThousand)->Arg(0)->Arg(3072)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Never the user's own defaults: a private home for this run.
    char pattern[] = "/tmp/keepsake-bench-XXXXXX";
    const char* home = ::mkdtemp(pattern);
    if (home == nullptr) return 2;
    ::setenv("KEEPSAKE_HOME", home, 1);
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");

    // Every store operation prints its console line; keep them out of the report.
    const core::FileDescriptor reportFd(::dup(STDOUT_FILENO));
    {
        const core::FileDescriptor devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!reportFd || !devNull || ::dup2(devNull.get(), STDOUT_FILENO) < 0) return 2;
    }
    std::ofstream report("/dev/fd/" + std::to_string(reportFd.get()), std::ios::app);

    int status = 0;
    {
        QGuiApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            status = 1;
        } else {
            benchmark::ConsoleReporter reporter;
            reporter.SetOutputStream(&report);
            reporter.SetErrorStream(&report);
            benchmark::RunSpecifiedBenchmarks(&reporter);
            benchmark::Shutdown();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
