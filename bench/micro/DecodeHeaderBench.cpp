// Encoded-word decoding of the header texts a listing shows: subjects and sender names.
#include "imap/engine/IMAPModule.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

namespace {

const QByteArray samples[] = {
    "Re: the quarterly report",                                                              // plain
    "=?UTF-8?Q?Caf=C3=A9_meeting_on_Friday?=",                                               // one Q word
    "=?UTF-8?B?w5xiZXJwcsO8ZnVuZyBkZXIgUmVjaG51bmcgNDI=?=",                                  // one B word
    "=?ISO-8859-1?Q?Ren=E9_Dupont?=",                                                        // Latin-1
    "=?UTF-8?B?0J/RgNC40LPQu9Cw0YjQtdC90LjQtQ==?= =?UTF-8?B?0L3QsCDQstGB0YLRgNC10YfRgw==?=", // adjacent words
    "Fwd: =?UTF-8?Q?Se=C3=B1al_de_vida?= from the team",                                     // mixed
};
const char* const labels[] = {"plain", "Q word", "B word", "Latin-1", "adjacent words", "mixed"};

} // namespace

static void BM_DecodeHeader(benchmark::State& state) {
    const QByteArray& text = samples[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(IMAPModule::DecodeHeader(text));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_DecodeHeader)->DenseRange(0, 5);
