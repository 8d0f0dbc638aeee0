// The response tokenizer on a whole-mailbox listing: bytes per second through IMAPResponse,
// literals handed in with Add as the receive loop does.
#include "RecordedListing.h"

#include "imap/engine/IMAPResponse.h"

#include <benchmark/benchmark.h>

static void BM_TokenizeListing(benchmark::State& state) {
    const RecordedListing& listing = RecordedListing::Get();
    for (auto _ : state) {
        for (const RecordedResponse& r : listing.responses) {
            IMAPResponse response(r.first);
            for (const auto& [literal, rest] : r.parts)
                response.Add(literal, rest);
            benchmark::DoNotOptimize(response.Count());
        }
    }
    state.SetBytesProcessed(state.iterations() * listing.bytes);
    state.SetItemsProcessed(state.iterations() * listing.responses.size());
    state.SetLabel(listing.source.toStdString());
}
BENCHMARK(BM_TokenizeListing)->Unit(benchmark::kMillisecond);
