// The response tokenizer on a whole-mailbox listing: bytes per second through IMAPResponse,
// literals handed in with Add as the receive loop does, by either path (/1 the flat tokens of
// plain FETCH answers, /0 the element tree for every response). Only the tokenizing is timed:
// the responses are freed outside the timing, and nothing reads them, so no reader's work is
// counted.
#include "RecordedListing.h"

#include "imap/engine/IMAPResponse.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

static void BM_TokenizeListing(benchmark::State& state) {
    const FetchPath path(int(state.range(0)));
    const RecordedListing& listing = RecordedListing::Get();
    qint64 flat = 0;
    // Responses kept a few at a time, so freeing them happens outside the timing while the
    // memory blocks of freed responses are still reused, as in a listing, where each response
    // is dropped when read.
    constexpr qsizetype batchSize = 4;
    std::vector<std::unique_ptr<IMAPResponse>> batch;
    batch.reserve(batchSize);
    qint64 unfinished = 0;
    for (auto _ : state) {
        unfinished = 0;
        for (qsizetype start = 0; start < listing.responses.size(); start += batchSize) {
            const qsizetype end = qMin(start + batchSize, listing.responses.size());
            for (qsizetype i = start; i < end; ++i) {
                auto response = RecordedListing::Tokenize(listing.responses[i]);
                unfinished += response->Incomplete() || response->Refused();
                flat += response->FlatFetch() != nullptr;
                batch.push_back(std::move(response));
            }
            state.PauseTiming();
            batch.clear();
            state.ResumeTiming();
        }
    }
    // Responses the tokenizer refused or still awaits bytes for; anything above 0 means the
    // recording was cut wrong and the figure is not that of a listing.
    state.counters["unfinished"] = double(unfinished);
    // The share of answers kept as tokens (the flat path); the rest built their elements.
    state.counters["flat"] = double(flat) / double(state.iterations() * listing.responses.size());
    state.SetBytesProcessed(state.iterations() * listing.bytes);
    state.SetItemsProcessed(state.iterations() * listing.responses.size());
    state.SetLabel(std::string(path.Name()) + ", " + listing.source.toStdString());
}
BENCHMARK(BM_TokenizeListing)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Freeing the element trees of a listing, which a listing pays once per response as well.
static void BM_FreeListingResponses(benchmark::State& state) {
    const FetchPath path(int(state.range(0)));
    const RecordedListing& listing = RecordedListing::Get();
    constexpr qsizetype batchSize = 4;
    std::vector<std::unique_ptr<IMAPResponse>> batch;
    batch.reserve(batchSize);
    for (auto _ : state) {
        for (qsizetype start = 0; start < listing.responses.size(); start += batchSize) {
            state.PauseTiming();
            const qsizetype end = qMin(start + batchSize, listing.responses.size());
            for (qsizetype i = start; i < end; ++i) {
                auto response = RecordedListing::Tokenize(listing.responses[i]);
                batch.push_back(std::move(response));
            }
            state.ResumeTiming();
            batch.clear();
        }
    }
    state.SetItemsProcessed(state.iterations() * listing.responses.size());
    state.SetLabel(path.Name());
}
BENCHMARK(BM_FreeListingResponses)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
