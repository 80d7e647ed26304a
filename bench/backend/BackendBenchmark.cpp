/*
 * Times the making of a request token, the decoding of a lookup reply and the encoding of a
 * request, using the app's own backend functions. Inputs are built ahead of the timed loops, so
 * their cost stays out of the figures. main creates the Qt application first, because the token
 * code needs a resource from it.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "app/backend/Reachability.h"
#include "app/backend/ReplyDecoder.h"
#include "app/backend/RequestEncoder.h"

namespace {

std::string lookupReply(int items) {
    nlohmann::json media = nlohmann::json::array();
    for (int i = 0; i < items; ++i) {
        // The items repeat in threes: 0 is a photo, 1 a video marked for conversion, 2 a video
        // without the mark.
        const bool video = i % 3 != 0;
        media.push_back({{"isVideo", video},
                         {"thumbnail", "https://cdn.example.com/media/" + std::to_string(i) + "-thumb.jpeg"},
                         {"url", "https://cdn.example.com/media/" + std::to_string(i) + (video ? ".mp4" : ".jpeg")},
                         {"convert", i % 3 == 1},
                         {"width", 1080}});
    }
    return nlohmann::json{{"responseType", "post"},
                          {"status", 200},
                          {"postResponse", {{"allMedia", media}, {"status", 200}}}}
        .dump();
}

void makeRequestToken(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Reachability::makeRequestToken());
}
BENCHMARK(makeRequestToken);

void decodeLookupReply(benchmark::State& state) {
    const std::string body = lookupReply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto reply = backend::decodeReply<HomeModel>(body);
        if (!reply) state.SkipWithError("the reply did not decode");
        benchmark::DoNotOptimize(reply);
    }
    // Total bytes over all iterations, from which the library reports a throughput beside the time
    // per reply.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(decodeLookupReply)->Arg(1000)->Unit(benchmark::kMicrosecond);

void encodeRequest(benchmark::State& state) {
    // The token is made once, outside the loop, so its cost does not count as encoding.
    const FacebookPostRequest request{"https://www.facebook.com/share/p/1AbCdEfGhIjKlMnO/",
                                      Reachability::makeRequestToken()};
    for (auto _ : state) benchmark::DoNotOptimize(backend::encodeRequest(request));
}
BENCHMARK(encodeRequest);

}  // namespace

int main(int argc, char** argv) {
    // The token tables come from the built-in settings, a Qt resource.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
