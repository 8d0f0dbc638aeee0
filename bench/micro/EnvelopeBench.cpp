// The summary reader (MessageInfo, with its envelope and addresses) on the responses of a
// whole-mailbox listing: every field read, or the fields a listing shows; and the tokenizer and
// reader together, as a listing pays them.
#include "RecordedListing.h"

#include "imap/engine/IMAPResponse.h"
#include "imap/records/MessageInfo.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

IMAPResponsePtr tokenize(const RecordedResponse& r) {
    return RecordedListing::Tokenize(r);
}

qsizetype addressSize(const MessageAddressPtr& address) {
    if (!address)
        return 0;
    qsizetype size = address->Text().size() + address->EmailAddress().size();
    for (const MessageAddressPtr& member : address->Addresses())
        size += member->PersonalName().size() + member->Mailbox().size() + member->Host().size();
    return size;
}

// Every field of the record, addresses member by member. Returns a size summed over them, so
// nothing read can be left out by the optimiser, and whether the envelope was read to its end.
bool readEverything(const MessageInfo& info, qsizetype& size) {
    size += info.UID() + info.Number() + qsizetype(info.Size()) + info.InternalDate().size();
    if (const MessageFlagsPtr flags = info.Flags())
        size += flags->Text().size();
    const MessageEnvelopePtr envelope = info.Envelope();
    if (!envelope)
        return false;
    size += envelope->Date().size() + envelope->Subject().size() + envelope->InReplyTo().size();
    size += addressSize(envelope->FromAddress()) + addressSize(envelope->SenderAddress()) +
            addressSize(envelope->ReplyAddress()) + addressSize(envelope->ToAddress()) +
            addressSize(envelope->CCAddress()) + addressSize(envelope->BCCAddress());
    const QByteArray id = envelope->MessageID(); // the last field
    size += id.size();
    return info.UID() != 0 && !id.isEmpty();
}

// What a listing line shows: UID, flags, size, internal date, sender and subject.
bool readListed(const MessageInfo& info, qsizetype& size) {
    size += info.UID() + qsizetype(info.Size()) + info.InternalDate().size();
    if (const MessageFlagsPtr flags = info.Flags())
        size += flags->Text().size();
    const MessageEnvelopePtr envelope = info.Envelope();
    if (!envelope)
        return false;
    if (const MessageAddressPtr from = envelope->FromAddress())
        size += from->Text().size();
    size += envelope->Subject().size();
    return info.UID() != 0;
}

// Reads every response of the listing with `read`, timing only the records being made and read:
// the responses are tokenized and the records freed outside the timing, a batch at a time (few
// enough to stay in cache, as in a listing, where each response is read as soon as it is complete).
template <typename Read> void readSummaries(benchmark::State& state, Read read) {
    const FetchPath path(int(state.range(0)));
    const RecordedListing& listing = RecordedListing::Get();
    constexpr qsizetype batchSize = 16;
    std::vector<IMAPResponsePtr> responses;
    std::vector<MessageInfoPtr> records;
    responses.reserve(batchSize);
    records.reserve(batchSize);
    qint64 complete = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        complete = 0;
        for (qsizetype start = 0; start < listing.responses.size(); start += batchSize) {
            state.PauseTiming();
            records.clear();
            responses.clear();
            const qsizetype end = qMin(start + batchSize, listing.responses.size());
            for (qsizetype i = start; i < end; ++i)
                responses.push_back(tokenize(listing.responses[i]));
            state.ResumeTiming();
            for (const IMAPResponsePtr& response : responses) {
                records.push_back(std::make_shared<MessageInfo>(response));
                complete += read(*records.back(), size);
            }
        }
    }
    benchmark::DoNotOptimize(size);
    // The share of messages read whole; anything below 1 means the reader stopped early.
    state.counters["whole"] = double(complete) / double(listing.responses.size());
    state.SetBytesProcessed(state.iterations() * listing.bytes);
    state.SetItemsProcessed(state.iterations() * listing.responses.size());
    state.SetLabel(path.Name());
}

} // namespace

static void BM_ReadSummaries(benchmark::State& state) {
    readSummaries(state, readEverything);
}
BENCHMARK(BM_ReadSummaries)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static void BM_ReadListedFields(benchmark::State& state) {
    readSummaries(state, readListed);
}
BENCHMARK(BM_ReadListedFields)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Tokenize, read the fields a listing shows, free: what a listing pays per message short of its
// output.
static void BM_TokenizeReadAndFreeListed(benchmark::State& state) {
    const FetchPath path(int(state.range(0)));
    const RecordedListing& listing = RecordedListing::Get();
    qint64 complete = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        complete = 0;
        for (const RecordedResponse& r : listing.responses) {
            MessageInfo info(tokenize(r));
            complete += readListed(info, size);
        }
    }
    benchmark::DoNotOptimize(size);
    state.counters["whole"] = double(complete) / double(listing.responses.size());
    state.SetBytesProcessed(state.iterations() * listing.bytes);
    state.SetItemsProcessed(state.iterations() * listing.responses.size());
    state.SetLabel(path.Name());
}
BENCHMARK(BM_TokenizeReadAndFreeListed)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
