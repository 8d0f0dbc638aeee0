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
    // Reading takes the elements out of the tree, so every round needs fresh trees. They are
    // made a batch at a time outside the timing: few enough to stay in cache, as in a listing,
    // where each response is read as soon as it is complete.
    constexpr qsizetype batchSize = 16;
    std::vector<IMAPResponsePtr> batch;
    batch.reserve(batchSize);
    qint64 complete = 0;
    for (auto _ : state) {
        complete = 0;
        for (qsizetype start = 0; start < listing.responses.size(); start += batchSize) {
            state.PauseTiming();
            batch.clear();
            const qsizetype end = qMin(start + batchSize, listing.responses.size());
            for (qsizetype i = start; i < end; ++i)
                batch.push_back(tokenize(listing.responses[i]));
            state.ResumeTiming();
            for (const IMAPResponsePtr& response : batch) {
                MessageInfo info(response);
                // A summary read to its end: the last envelope field is there.
                complete += info.UID() != 0 && info.Envelope() && !info.Envelope()->MessageID().isEmpty();
            }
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
