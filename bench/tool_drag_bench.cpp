// One move of a translate drag on a vector layer of 10,000 selected points (100 filled, outlined
// closed curves of 100 points in a 10 x 10 grid) in an 872 x 486 editing view on the headless
// backend: the shipped RV_TranslatePoints script through the view's mouse handling, with the view's
// redraw and the script's feedback, beside the peer that moves, keys and redraws the same way from
// C++ in the same run. The times are ms per move; a drag that keeps up with 24 fps needs under 41 ms.
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_platform/rv_backend_headless.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"
#include "rv_scripting/rv_lua.h"
#include "rv_scripting/rv_luaconsole.h"
#include "src/quroview.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 872;
constexpr int kHeight = 486;
constexpr int kCurves = 100;
constexpr int kPointsPerCurve = 100;

// The shipped scripts beside this source file's folder.
std::string ScriptsFolder()
{
    std::string path = __FILE__;
    path.erase(path.find_last_of('/'));
    path.erase(path.find_last_of('/') + 1);
    return path + "share/velmora/scripts";
}

MeshLayer* NewRingsLayer()
{
    auto* layer = new MeshLayer();
    M_Mesh& mesh = *layer->Mesh();
    for (int c = 0; c < kCurves; ++c) {
        const float cx = -1.35f + 0.3f * static_cast<float>(c % 10);
        const float cy = -0.81f + 0.18f * static_cast<float>(c / 10);
        M_Curve* curve = mesh.AddCurve();
        for (int k = 0; k < kPointsPerCurve; ++k) {
            const float a = 2.0f * static_cast<float>(M_PI) * static_cast<float>(k) / kPointsPerCurve;
            curve->AddPoint(mesh.NewPoint(RV_Vector2(cx + 0.12f * std::cos(a), cy + 0.07f * std::sin(a)), 0),
                            k, 0);
        }
        curve->fClosed = true;
        auto* shape = new M_Shape(0);
        for (int k = 0; k < kPointsPerCurve; ++k)
            shape->AddEdge(c, k, 0);
        shape->fHasFill = true;
        shape->fHasOutline = true;
        mesh.AddShape(shape);
    }
    mesh.SelectAll();
    return layer;
}

// A shown headless window holding one editing view over the document, with a script manager that
// loaded the shipped scripts.
class DragBench {
public:
    DragBench()
    {
        fBackend.UseManualClock();
        fBackend.SetScreens({RV_Rect(0, 0, 2559, 1599)});
        RVi_SetBackend(&fBackend);
        fDoc = std::make_unique<QuroDoc>();
        fDoc->SetShape(1920, 1080);
        fLayer = NewRingsLayer();
        fDoc->AddLayer(fLayer, true);
        fDoc->SetSelLayer(fLayer);
        fDoc->SetCurFrame(0);
        fWnd = new RV_Wnd("bench", RV_Rect(10, 10, 10 + kWidth - 1, 10 + kHeight - 1), true, 0, nullptr);
        auto* layer = new RV_Layer(3);
        layer->SetShape(kWidth, kHeight);
        fView = new QuroView(RV_Rect(0, 0, kWidth - 1, kHeight - 1), fDoc.get(), 0, false);
        layer->AddChild(fView);
        fWnd->AddLayer(layer);
        fWnd->Show();
        RV_Lua::SetMainWnd(fWnd);
        fManager = std::make_unique<ScriptManager>();
        fManager->SetScriptsFolder(ScriptsFolder().c_str());
        fManager->ReloadScripts();
        fView->DrawMe();
    }
    ~DragBench()
    {
        fView->SetCurTool(nullptr);
        fManager.reset();
        RV_LuaConsole::ShutdownConsole();
        RV_Lua::SetMainWnd(nullptr);
        delete fWnd;
        fDoc.reset();
        RVi_SetBackend(nullptr);
    }
    ToolScript* Tool(const char* name) const
    {
        for (int i = 0; i < fManager->fTools.Count(); ++i) {
            auto* tool = static_cast<ToolScript*>(fManager->fTools[i]);
            if (tool->fTableName == name)
                return tool;
        }
        return nullptr;
    }
    QuroView* View() { return fView; }
    QuroDoc* Doc() { return fDoc.get(); }
    M_Mesh* Mesh() { return fLayer->Mesh(); }

private:
    RVi_HeadlessBackend fBackend;
    std::unique_ptr<QuroDoc> fDoc;
    MeshLayer* fLayer = nullptr;
    RV_Wnd* fWnd = nullptr;
    QuroView* fView = nullptr;
    std::unique_ptr<ScriptManager> fManager;
};

// Successive moves go to and fro by 24 pixels, so the points stay in the view.
RV_Point MovePoint(int64_t i)
{
    return RV_Point(kWidth / 2 + ((i & 1) ? 24 : 0), kHeight / 2);
}

void BM_ScriptTranslateMove(benchmark::State& state)
{
    DragBench bench;
    ToolScript* tool = bench.Tool("RV_TranslatePoints");
    if (!tool) {
        state.SkipWithError("RV_TranslatePoints did not load");
        return;
    }
    bench.View()->SetCurTool(tool);
    bench.Doc()->SetCurrentTool("RV_TranslatePoints");
    bench.View()->OnMouseDown(MovePoint(0), 1, 0, nullptr);
    int64_t i = 1;
    for (auto _ : state) {
        bench.View()->OnMouseMove(MovePoint(i++), 0, nullptr);
        bench.View()->DrawMe();  // the document and the tool's feedback
    }
    bench.View()->OnMouseUp(MovePoint(0), 1, 0, nullptr);
    state.counters["points"] = bench.Mesh()->GetNumPoints();
}
BENCHMARK(BM_ScriptTranslateMove)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same offset, key and redraw, and the selection's bounds drawn as the tool draws them.
void BM_NativeTranslateMove(benchmark::State& state)
{
    DragBench bench;
    QuroView* view = bench.View();
    M_Mesh* mesh = bench.Mesh();
    const RV_Vector2 start = view->Point2Vec(MovePoint(0), nullptr);
    bench.Doc()->PrepUndo(bench.Doc()->SelLayer());
    mesh->PrepMovePoints();
    int64_t i = 1;
    for (auto _ : state) {
        {
            ScriptInterface si(bench.Doc(), view);
            mesh->TranslatePoints(view->Point2Vec(MovePoint(i++), nullptr) - start);
            si.AddPointKeyframe(si.fFrame);
        }
        view->DrawMe();
        RV_Vector2 lo;
        RV_Vector2 hi;
        mesh->SelectedBounds(&lo, &hi);
        XGraphics* g = view->Graphics();
        g->SetColor(0, 128, 255, 160);
        g->DrawLine(lo.x, lo.y, hi.x, lo.y);
        g->DrawLine(hi.x, lo.y, hi.x, hi.y);
        g->DrawLine(hi.x, hi.y, lo.x, hi.y);
        g->DrawLine(lo.x, hi.y, lo.x, lo.y);
    }
    state.counters["points"] = mesh->GetNumPoints();
}
BENCHMARK(BM_NativeTranslateMove)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
