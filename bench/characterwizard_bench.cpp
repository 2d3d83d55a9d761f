// Building the character wizard's Man into a document: all five views (the inserted character) and
// one view (the preview while the view slider is dragged). Times in ms per insertion.
#include "src/characterwizard.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"

#include <benchmark/benchmark.h>

namespace {

void InsertMan(benchmark::State& state, CharacterDirection direction)
{
    for (auto _ : state) {
        QuroDoc doc;
        doc.SetFps(24);
        CharacterWizard wizard;
        QuroLayer* top = wizard.InsertCharacter(&doc, false, direction, true, true, true, nullptr);
        benchmark::DoNotOptimize(top);
        state.PauseTiming();
        doc.RemoveLayer(top, false);
        delete top;
        state.ResumeTiming();
    }
}

void BM_InsertManAllViews(benchmark::State& state)
{
    InsertMan(state, DIR_ALL_VIEWS);
}
void BM_InsertManOneView(benchmark::State& state)
{
    InsertMan(state, DIR_SIDE);
}

BENCHMARK(BM_InsertManAllViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertManOneView)->Unit(benchmark::kMillisecond);

}  // namespace
