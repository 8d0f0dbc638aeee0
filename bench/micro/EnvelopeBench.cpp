// The summary reader (MessageInfo, with its envelope and addresses) on the responses of a
// whole-mailbox listing, tokenized beforehand; and the two together, as a listing pays them.
#include "RecordedListing.h"

#include "imap/engine/IMAPResponse.h"
#include "imap/records/MessageInfo.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

IMAPResponsePtr tokenize(const RecordedResponse& r) {
    auto response = std::make_shared<IMAPResponse>(r.first);
    for (const auto& [literal, rest] : r.parts)
        response->Add(literal, rest);
    return response;
}

} // namespace

static void BM_ReadSummaries(benchmark::State& state) {
    const RecordedListing& listing = RecordedListing::Get();
    std::vector<IMAPResponsePtr> batch;
    batch.reserve(listing.responses.size());
    qint64 complete = 0;
    for (auto _ : state) {
        // Reading takes the elements out of the tree, so every round needs fresh trees.
        state.PauseTiming();
        batch.clear();
        for (const RecordedResponse& r : listing.responses)
            batch.push_back(tokenize(r));
        state.ResumeTiming();
        complete = 0;
        for (const IMAPResponsePtr& response : batch) {
            MessageInfo info(response);
            // A summary read to its end: the last envelope field is there.
            complete += info.UID() != 0 && info.Envelope() && !info.Envelope()->MessageID().isEmpty();
        }
    }
    // The share of messages read whole; anything below 1 means the reader stopped early.
    state.counters["whole"] = double(complete) / double(listing.responses.size());
    state.SetBytesProcessed(state.iterations() * listing.bytes);
    state.SetItemsProcessed(state.iterations() * listing.responses.size());
}
BENCHMARK(BM_ReadSummaries)->Unit(benchmark::kMillisecond);

static void BM_TokenizeAndReadSummaries(benchmark::State& state) {
    const RecordedListing& listing = RecordedListing::Get();
    for (auto _ : state) {
        for (const RecordedResponse& r : listing.responses) {
            MessageInfo info(tokenize(r));
            benchmark::DoNotOptimize(info.UID());
        }
    }
    state.SetBytesProcessed(state.iterations() * listing.bytes);
    state.SetItemsProcessed(state.iterations() * listing.responses.size());
}
BENCHMARK(BM_TokenizeAndReadSummaries)->Unit(benchmark::kMillisecond);
