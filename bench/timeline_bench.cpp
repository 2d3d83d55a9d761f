// The Timeline palette's redraw on the render benchmarks' document (one vector layer of 200 shapes):
// the layer's 44 channel rows each keyed every 10 frames, the palette 1000 x 300 pixels on the
// headless backend, at frame widths 8 and 1. The full DrawMe(false) is the peer of the quick
// DrawMe(true) that every playback step runs; the times are ms per draw (24 fps playback leaves
// 41 ms a frame for everything).
#include "bench/shape_grid.h"
#include "lib_quro/animchannel.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_platform/rv_backend_headless.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"
#include "src/timelinewnd.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

class TimelineBench {
public:
    explicit TimelineBench(int frameWidth) : fDoc(std::make_unique<QuroDoc>())
    {
        fBackend.UseManualClock();
        fBackend.SetScreens({RV_Rect(0, 0, 2559, 1599)});
        RVi_SetBackend(&fBackend);
        fDoc->SetShape(benchgrid::kWidth, benchgrid::kHeight);
        MeshLayer* layer = benchgrid::NewGridLayer();
        fDoc->AddLayer(layer, true);
        fDoc->SetSelLayer(layer);
        for (int row = 0; row < layer->NumChannels(); ++row) {
            AnimChannel* channel = layer->Channel(row, 0, fDoc.get());
            for (int frame = 10; channel && frame <= 400; frame += 10)
                channel->AddKey(frame);
        }
        fWnd = new RV_Wnd("bench", RV_Rect(10, 10, 1009, 309), true, 0, nullptr);
        fLayer = new RV_Layer(3);
        fLayer->SetShape(1000, 300);
        fWnd->AddLayer(fLayer);
        fWnd->Show();
        fTimeline = new TimelineWnd(fWnd, fDoc.get());
        fTimeline->SetShape(1000, 300);
        fTimeline->Dock(fLayer, FOLLOW_LEFT | FOLLOW_TOP);
        fTimeline->SetFrameWidth(frameWidth);
        fTimeline->SetDoc(fDoc.get());
        fTimeline->SetFrame(1, false);
    }
    ~TimelineBench()
    {
        fTimeline->CloseWindow();
        delete fTimeline;
        delete fWnd;
        RVi_SetBackend(nullptr);
    }
    TimelineWnd* Timeline() { return fTimeline; }
    QuroDoc* Doc() { return fDoc.get(); }

private:
    RVi_HeadlessBackend fBackend;
    std::unique_ptr<QuroDoc> fDoc;
    RV_Wnd* fWnd = nullptr;
    RV_Layer* fLayer = nullptr;
    TimelineWnd* fTimeline = nullptr;
};

void BM_TimelineFullDraw(benchmark::State& state)
{
    TimelineBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state)
        bench.Timeline()->DrawMe(false);
    int visible = 0;
    for (int i = 0; i < bench.Timeline()->RowCount(); ++i)
        visible += bench.Timeline()->IsChannelVisible(i) ? 1 : 0;
    state.counters["rows"] = bench.Timeline()->RowCount();
    state.counters["visible"] = visible;
}

// One playback step each: the frame moves forward and the quick redraw runs (the frame wraps inside
// the visible range so that no step scrolls).
void BM_TimelineQuickDraw(benchmark::State& state)
{
    TimelineBench bench(static_cast<int>(state.range(0)));
    int frame = 1;
    for (auto _ : state) {
        frame = frame >= 60 ? 1 : frame + 1;
        if (frame == 1) {
            state.PauseTiming();
            bench.Timeline()->SetFrame(frame, false);
            state.ResumeTiming();
            continue;
        }
        bench.Timeline()->SetFrame(frame, true);
    }
}

}  // namespace

BENCHMARK(BM_TimelineFullDraw)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineQuickDraw)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond);
