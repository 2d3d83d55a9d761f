// The editing view's redraw and its shape pick on the render benchmarks' document (1920 x 1080, one
// vector layer of 200 filled, outlined shapes in a 20 x 10 grid), in views of 872 x 486 and
// 1920 x 1080 pixels on the headless backend, with the application's default display quality. The
// render manager's finished frame of the same document and frame is the peer. The times are ms per
// redraw, per pick and per frame; 24 fps playback needs a redraw under 41 ms.
// BM_ViewRedrawStars: the checked-in document of 2,000 outlined stars (bench/data/stars-2000.vlmr,
// from bench/make_shapes_doc.py --stars --shapes 2000) redrawn in a view of 872 x 486, the size a
// drag redraws at; a drag needs it within 16.7 ms of CPU on one core. Its peer is the render
// manager's finished frame of the same document. BM_ViewRedrawStarsPanning redraws it while the view
// pans by a hair each time, so that no shape's spans can be reused. Run them on one core:
//   taskset -c 2 build/bin/quroview_bench --benchmark_filter=Stars
// BM_ViewDragOnePoint and BM_ViewPan: one vector layer of 200 or 2,000 overlapping outlined stars over the
// 872 x 486 view. A drag move translates one selected point, keys it as the tools' AddPointKeyframe
// does and redraws; a pan move drags the view by 3 pixels as the pointer does (PanMoved) and redraws. Each must fit one 60 Hz
// frame (16.7 ms of CPU on one core) at 2,000 stars. These redraw the whole view every move.
// BM_ViewDragOnePointHeld and BM_ViewPanHeld: the same moves with the button held, through the view's
// mouse handling and (for the drag) the shipped RV_TranslatePoints script, as in the window: the view
// redraws only what changed; "parts" is the share of moves that did. BM_ViewDragLayerHeld: the same
// drag with every point selected (Ctrl+A), so that every shape moves. The ...TenLayers forms make the
// same moves over the checked-in ten-layer document (bench/data/stars-2000.vlmr: every point of each
// layer selected, as the file keeps them), in its top layer. BM_PrepUndoStars: the undo step
// a drag records at mouse-down, the whole layer written once ("bytes": the snapshot's size).
#include "src/quroview.h"

#include "bench/shape_grid.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurorendermgr.h"
#include "peer_ratio.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_memstream.h"
#include "rv_platform/rv_backend_headless.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"
#include "rv_scripting/rv_lua.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"
#include "tests/common/strewn_stars.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace {

std::unique_ptr<QuroDoc> BuildDocument()
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(benchgrid::kWidth, benchgrid::kHeight);
    MeshLayer* layer = benchgrid::NewGridLayer();
    doc->AddLayer(layer, true);
    doc->SetSelLayer(layer);
    doc->SetCurFrame(1);
    return doc;
}

constexpr const char* kStarsDocument = VELMORA_SOURCE_DIR "/bench/data/stars-2000.vlmr";

// The checked-in star document at frame 1; null when it cannot be opened.
std::unique_ptr<QuroDoc> OpenStars()
{
    RV_FileStream stream;
    if (stream.Open(kStarsDocument, true) != 0)
        return nullptr;
    std::unique_ptr<QuroDoc> doc(new QuroDoc(&stream));
    if (doc->IsCorrupt())
        return nullptr;
    doc->SetCurFrame(1);
    return doc;
}

// The render manager's finished frame 1 of the document into the target.
void RenderFirstFrame(QuroDoc* doc, RV_BaseImage* target)
{
    QuroRenderOptions options;
    QuroRenderMgr::InitRenderOptions(&options);
    options.fDoc = doc;
    options.fTarget = target;
    options.fStartFrame = 1;
    options.fEndFrame = 1;
    QuroRenderMgr mgr;
    mgr.SetOptions(&options);
    while (mgr.Tick()) {}
}

// A 1920 x 1080 document of one vector layer: `count` filled, outlined five-point stars (ten sharp
// points each) strewn over the frame, overlapping many deep as in an animator's busy layer; the layer
// selected, frame 1.
std::unique_ptr<QuroDoc> StarLayerDocument(int count)
{
    auto doc = std::make_unique<QuroDoc>();
    doc->SetShape(benchgrid::kWidth, benchgrid::kHeight);
    auto* layer = new MeshLayer();
    M_Mesh& mesh = *layer->Mesh();
    strewnstars::Add(&mesh, count,
                     static_cast<float>(benchgrid::kWidth) / static_cast<float>(benchgrid::kHeight));
    mesh.SelectNone();
    doc->AddLayer(layer, true);
    doc->SetSelLayer(layer);
    doc->SetCurFrame(1);
    return doc;
}

// A shown headless window whose one layer holds one editing view of the size; the first layout has
// fitted the document frame into it.
class ViewBench {
public:
    ViewBench(int width, int height, std::unique_ptr<QuroDoc> doc = BuildDocument()) : fDoc(std::move(doc))
    {
        fBackend.UseManualClock();
        fBackend.SetScreens({RV_Rect(0, 0, 2559, 1599)});
        RVi_SetBackend(&fBackend);
        const RV_Rect content(0, 0, width - 1, height - 1);
        fWnd = new RV_Wnd("bench", RV_Rect(10, 10, 10 + width - 1, 10 + height - 1), true, 0, nullptr);
        auto* layer = new RV_Layer(3);
        layer->SetShape(width, height);
        fView = new QuroView(content, fDoc.get(), 0, false);
        layer->AddChild(fView);
        fWnd->AddLayer(layer);
        fWnd->Show();
    }
    ~ViewBench()
    {
        delete fWnd;
        RVi_SetBackend(nullptr);
    }
    QuroView* View() { return fView; }
    QuroDoc* Doc() { return fDoc.get(); }

private:
    RVi_HeadlessBackend fBackend;
    std::unique_ptr<QuroDoc> fDoc;
    RV_Wnd* fWnd = nullptr;
    QuroView* fView = nullptr;
};

void BM_ViewRedraw(benchmark::State& state)
{
    ViewBench bench(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        bench.View()->DrawMe();
    // Share of the view's pixels off the background: a redraw that drew nothing shows 0.
    const XGraphics* g = bench.View()->Graphics();
    const uint32_t back = RV_ColorOps::PackColor32(QuroGlobals::BackCol);
    int64_t drawn = 0;
    for (int y = 0; y < g->Height(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(g->PixelPtr(0, y));
        for (int x = 0; x < g->Width(); ++x)
            drawn += row[x] != back ? 1 : 0;
    }
    state.counters["drawn"] = static_cast<double>(drawn) / (static_cast<double>(g->Width()) * g->Height());
}
BENCHMARK(BM_ViewRedraw)
    ->ArgNames({"w", "h"})
    ->Args({872, 486})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The star document redrawn; with `panning` the view moves a little every time, so that nothing it
// kept from the last redraw can be reused: every shape is flattened and filled again, as after a
// pan or a zoom.
void RedrawStars(benchmark::State& state, bool panning)
{
    std::unique_ptr<QuroDoc> doc = OpenStars();
    if (!doc) {
        state.SkipWithError("bench/data/stars-2000.vlmr does not open");
        return;
    }
    ViewBench bench(872, 486, std::move(doc));
    const RV_Vector2 start = bench.View()->ViewOffset();
    int step = 0;
    for (auto _ : state) {
        if (panning) {
            step = (step + 1) % 2;
            bench.View()->SetViewOffset(start.x + 0.001f * static_cast<float>(step), start.y);
        }
        bench.View()->DrawMe();
    }
}

void BM_ViewRedrawStars(benchmark::State& state)
{
    RedrawStars(state, false);
}
BENCHMARK(BM_ViewRedrawStars)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ViewRedrawStarsPanning(benchmark::State& state)
{
    RedrawStars(state, true);
}
BENCHMARK(BM_ViewRedrawStarsPanning)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The star counts the drag and pan benchmarks run over, each timed five times.
void OverStars(benchmark::internal::Benchmark* b)
{
    b->ArgName("shapes")
        ->Arg(200)
        ->Arg(2000)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

// The button pressed at `press`, then a move 4 pixels right and back each iteration through the
// view's mouse handling, and the button let go.
void HoldAndMove(benchmark::State& state, QuroView* view, RV_Point press, int button)
{
    view->OnMouseDown(press, button, 0, nullptr);
    int64_t i = 0;
    for (auto _ : state)
        view->OnMouseMove(RV_Point(press.x + ((++i & 1) ? 4 : 0), press.y), 0, nullptr);
    view->OnMouseUp(press, button, 0, nullptr);
}

// The star count, and the share of moves in which the view drew any part.
void CountParts(benchmark::State& state, QuroView* view, int count)
{
    state.counters["shapes"] = count;
    state.counters["parts"] =
        static_cast<double>(view->PartDraws()) / static_cast<double>(state.iterations());
}

// One point of the star in the middle of the layer, selected; the drag's undo state taken once, as
// at mouse-down. Each move translates it to and fro by a few pixels, keys it and redraws.
void BM_ViewDragOnePoint(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ViewBench bench(872, 486, StarLayerDocument(count));
    QuroView* view = bench.View();
    QuroDoc* doc = bench.Doc();
    auto* layer = static_cast<MeshLayer*>(doc->SelLayer());
    M_Mesh* mesh = layer->Mesh();
    mesh->GetPoint(10 * (count / 2))->fSelected = true;
    view->DrawMe();
    doc->PrepUndo(layer);
    mesh->PrepMovePoints();
    int64_t i = 0;
    for (auto _ : state) {
        {
            ScriptInterface si(doc, view);
            mesh->TranslatePoints(RV_Vector2((++i & 1) ? 0.01f : 0.0f, 0.0f));
            si.AddPointKeyframe(si.fFrame);
        }
        view->DrawMe();
    }
    state.counters["shapes"] = count;
}
BENCHMARK(BM_ViewDragOnePoint)->Apply(OverStars);

// The view moved by 3 pixels to and fro, then redrawn: what a pan asks of every move.
void BM_ViewPan(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ViewBench bench(872, 486, StarLayerDocument(count));
    QuroView* view = bench.View();
    view->DrawMe();
    // As the pointer drags the view: the press, then moves 3 pixels right and back, each a redraw.
    const RV_Point press(436, 243);
    view->PanDown(press);
    int64_t i = 0;
    for (auto _ : state)
        view->PanMoved(RV_Point(press.x + ((++i & 1) ? 3 : 0), press.y));
    state.counters["shapes"] = count;
}
BENCHMARK(BM_ViewPan)->Apply(OverStars);

// The shipped scripts beside this source file's folder.
std::string ScriptsFolder()
{
    std::string path = __FILE__;
    path.erase(path.find_last_of('/'));
    path.erase(path.find_last_of('/') + 1);
    return path + "share/velmora/scripts";
}

// The held moves' documents: range(0) stars strewn in one layer, or the checked-in ten layers of
// 200 stars (every point of each selected, as the file has them) with the top one current and none
// of its points selected (null, the run skipped, when it does not open). *count: the current
// layer's stars.
std::unique_ptr<QuroDoc> HeldDocument(benchmark::State& state, bool tenLayers, int* count)
{
    if (!tenLayers) {
        *count = static_cast<int>(state.range(0));
        return StarLayerDocument(*count);
    }
    std::unique_ptr<QuroDoc> doc = OpenStars();
    auto* top = doc && doc->CountLayers() > 0 ? dynamic_cast<MeshLayer*>(doc->Layer(doc->CountLayers() - 1))
                                              : nullptr;
    if (!top) {
        state.SkipWithError("the star document did not open");
        return nullptr;
    }
    doc->SetSelLayer(top);
    top->Mesh()->SelectNone();
    *count = top->Mesh()->GetNumShapes();
    return doc;
}

// The held moves over the checked-in ten layers, each timed five times.
void TenLayers(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

// As the pointer does it in the window: the button held on the selected point of the middle star
// (with `all`, every point selected, as Ctrl+A does) with the shipped RV_TranslatePoints, then moves
// 4 pixels right and back, each through the view's mouse handling (the tool moves, keys and
// redraws; the view draws what changed).
void DragHeld(benchmark::State& state, bool all, bool tenLayers = false)
{
    int count = 0;
    std::unique_ptr<QuroDoc> held = HeldDocument(state, tenLayers, &count);
    if (!held)
        return;
    ViewBench bench(872, 486, std::move(held));
    QuroView* view = bench.View();
    QuroDoc* doc = bench.Doc();
    RV_Lua::SetMainWnd(view->Window());
    ScriptManager manager;
    manager.SetScriptsFolder(ScriptsFolder().c_str());
    manager.ReloadScripts();
    ToolScript* tool = nullptr;
    for (int i = 0; i < manager.fTools.Count(); ++i) {
        if (static_cast<ToolScript*>(manager.fTools[i])->fTableName == "RV_TranslatePoints")
            tool = static_cast<ToolScript*>(manager.fTools[i]);
    }
    if (!tool) {
        state.SkipWithError("RV_TranslatePoints did not load");
        return;
    }
    view->SetCurTool(tool);
    doc->SetCurrentTool("RV_TranslatePoints");
    M_Mesh* mesh = static_cast<MeshLayer*>(doc->SelLayer())->Mesh();
    M_Point* tip = mesh->GetPoint(10 * (count / 2));
    if (all)
        mesh->SelectAll();
    else
        tip->fSelected = true;
    view->DrawMe();
    RV_Point press;
    view->Graphics()->WorldToScreen(tip->fPos, press);
    HoldAndMove(state, view, press, 1);
    view->SetCurTool(nullptr);
    RV_Lua::SetMainWnd(nullptr);
    CountParts(state, view, count);
}

void BM_ViewDragOnePointHeld(benchmark::State& state)
{
    DragHeld(state, false);
}
BENCHMARK(BM_ViewDragOnePointHeld)->Apply(OverStars);

void BM_ViewDragOnePointHeldTenLayers(benchmark::State& state)
{
    DragHeld(state, false, true);
}
BENCHMARK(BM_ViewDragOnePointHeldTenLayers)->Apply(TenLayers);

// Every point of the layer dragged at once: each move changes every shape.
void BM_ViewDragLayerHeld(benchmark::State& state)
{
    DragHeld(state, true);
}
BENCHMARK(BM_ViewDragLayerHeld)->Apply(OverStars);

void BM_ViewDragLayerHeldTenLayers(benchmark::State& state)
{
    DragHeld(state, true, true);
}
BENCHMARK(BM_ViewDragLayerHeldTenLayers)->Apply(TenLayers);

// The right button held and the view dragged 4 pixels right and back through the view's mouse
// handling, as the pointer does: the view moves what it kept and draws what came into view.
void PanHeld(benchmark::State& state, bool tenLayers)
{
    int count = 0;
    std::unique_ptr<QuroDoc> held = HeldDocument(state, tenLayers, &count);
    if (!held)
        return;
    ViewBench bench(872, 486, std::move(held));
    QuroView* view = bench.View();
    view->DrawMe();
    const RV_Point press(436, 243);
    HoldAndMove(state, view, press, 2);
    CountParts(state, view, count);
}

void BM_ViewPanHeld(benchmark::State& state)
{
    PanHeld(state, false);
}
BENCHMARK(BM_ViewPanHeld)->Apply(OverStars);

void BM_ViewPanHeldTenLayers(benchmark::State& state)
{
    PanHeld(state, true);
}
BENCHMARK(BM_ViewPanHeldTenLayers)->Apply(TenLayers);

// The undo step a drag records at mouse-down: the whole layer of `count` stars written once.
void BM_PrepUndoStars(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::unique_ptr<QuroDoc> doc = StarLayerDocument(count);
    for (auto _ : state) {
        doc->PrepUndo(doc->SelLayer());
        doc->PrepUndo(nullptr);
    }
    // The snapshot's size, as the undo history writes it.
    RV_MemStream snapshot;
    if (snapshot.OpenWrite() == 0) {
        snapshot.SetVersion(31);
        snapshot.SetUndoFile(true);
        doc->SelLayer()->Save(&snapshot);
        state.counters["bytes"] = snapshot.FileSize();
    }
    state.counters["shapes"] = count;
}
BENCHMARK(BM_PrepUndoStars)->ArgName("shapes")->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RenderManagerFrameStars(benchmark::State& state)
{
    std::unique_ptr<QuroDoc> doc = OpenStars();
    if (!doc) {
        state.SkipWithError("bench/data/stars-2000.vlmr does not open");
        return;
    }
    RV_BaseImage target;
    target.Initialize(doc->Width(), doc->Height(), 32);
    for (auto _ : state)
        RenderFirstFrame(doc.get(), &target);
}
BENCHMARK(BM_RenderManagerFrameStars)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One pick at the centre of each shape's grid cell in turn.
void BM_ViewPickShape(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    ViewBench bench(width, height);
    bench.View()->DrawMe();
    int cell = 0;
    int found = 0;
    for (auto _ : state) {
        const int column = cell % benchgrid::kColumns;
        const int row = cell / benchgrid::kColumns;
        const RV_Vector2 world(
            -benchgrid::kWidth / static_cast<float>(benchgrid::kHeight) +
                (column + 0.5f) * 2.0f * benchgrid::kWidth / benchgrid::kHeight / benchgrid::kColumns,
            -1.0f + (row + 0.5f) * 2.0f / benchgrid::kRows);
        RV_Point pixel;
        bench.View()->Graphics()->WorldToScreen(world, pixel);
        found += bench.View()->PickShape(pixel, -1, 3) >= 0 ? 1 : 0;
        cell = (cell + 1) % (benchgrid::kColumns * benchgrid::kRows);
    }
    state.counters["hits"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ViewPickShape)
    ->ArgNames({"w", "h"})
    ->Args({872, 486})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: the render manager's finished frame 1 of the same document at its full size.
void BM_RenderManagerFrame(benchmark::State& state)
{
    std::unique_ptr<QuroDoc> doc = BuildDocument();
    RV_BaseImage target;
    target.Initialize(benchgrid::kWidth, benchgrid::kHeight, 32);
    for (auto _ : state)
        RenderFirstFrame(doc.get(), &target);
}
BENCHMARK(BM_RenderManagerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {{"BM_ViewRedrawStars", "BM_RenderManagerFrameStars",
                                  "the 2,000-star editing-view redraw against the finished frame"},
                                 {"BM_ViewRedrawStarsPanning", "BM_RenderManagerFrameStars",
                                  "the 2,000-star redraw while panning against the finished frame"}});
}
