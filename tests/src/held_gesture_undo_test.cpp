// An undo or redo while a tool's drag is held, in the main window with the shipped tools on the
// headless backend: Ctrl+Z (and Ctrl+Shift+Z) end the drag, so the moves after them and the release
// leave the document as the history restored it, and the gesture stays one step of the history.
// The witness is the document's own data (points, bones, the layers' keys), read after each step.
#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_platform/rv_backend_headless.h"
#include "src/mainlayer.h"
#include "src/quro_messagecodes.h"
#include "src/quroview.h"
#include "src/scripting/scriptmanager.h"
#include "tests/common/tree_paths.h"
#include "tests/src/app_window_fixture.h"

#include <cctype>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace held_gesture_undo_test {

namespace {

const std::string kScripts = std::string(treepaths::SourceDir()) + "/share/velmora/scripts";
constexpr unsigned kCommand = 2;
constexpr unsigned kShift = 1;

// The document's editable data as labelled numbers: each layer's translation keys, each vector
// layer's points (their keys and places at the frame), each bone's keys, strength and length.
using Witness = std::vector<std::pair<std::string, double>>;

void AddKeys(Witness* w, const std::string& label, AnimVec2& channel)
{
    w->push_back({label + " keys", channel.CountKeys()});
    for (int k = 0; k < channel.CountKeys(); ++k) {
        const int when = channel.GetKeyWhen(k);
        const RV_Vector2 v = channel.GetValue(when);
        w->push_back({label + " @" + std::to_string(when) + " x", v.x});
        w->push_back({label + " @" + std::to_string(when) + " y", v.y});
    }
}

void AddKeys(Witness* w, const std::string& label, AnimVal& channel)
{
    w->push_back({label + " keys", channel.CountKeys()});
    for (int k = 0; k < channel.CountKeys(); ++k) {
        const int when = channel.GetKeyWhen(k);
        w->push_back({label + " @" + std::to_string(when), channel.GetValue(when)});
    }
}

Witness Witnessed(QuroDoc* doc)
{
    Witness w;
    w.push_back({"layers", doc->CountLayers()});
    for (int l = 0; l < doc->CountLayers(); ++l) {
        QuroLayer* layer = doc->Layer(l);
        const std::string name = "layer " + std::to_string(l);
        w.push_back({name + " translation keys", layer->fTranslation.CountKeys()});
        for (int k = 0; k < layer->fTranslation.CountKeys(); ++k) {
            const int when = layer->fTranslation.GetKeyWhen(k);
            const RV_Vector3 v = layer->fTranslation.GetValue(when);
            w.push_back({name + " translation @" + std::to_string(when) + " x", v.x});
            w.push_back({name + " translation @" + std::to_string(when) + " y", v.y});
        }
        if (auto* vector = dynamic_cast<MeshLayer*>(layer)) {
            M_Mesh* mesh = vector->Mesh();
            w.push_back({name + " points", mesh->GetNumPoints()});
            w.push_back({name + " shapes", mesh->GetNumShapes()});
            for (int i = 0; i < mesh->GetNumPoints(); ++i) {
                M_Point* p = mesh->GetPoint(i);
                const std::string point = name + " point " + std::to_string(i);
                AddKeys(&w, point, p->fAnimPos);
                w.push_back({point + " at x", p->fPos.x});
                w.push_back({point + " at y", p->fPos.y});
            }
        }
        if (auto* bones = dynamic_cast<BoneLayer*>(layer)) {
            M_Skeleton* skeleton = bones->Skeleton();
            w.push_back({name + " bones", skeleton->GetNumBones()});
            for (int i = 0; i < skeleton->GetNumBones(); ++i) {
                M_Bone* bone = skeleton->GetBone(i);
                const std::string b = name + " bone " + std::to_string(i);
                AddKeys(&w, b + " position", bone->fAnimPos);
                AddKeys(&w, b + " angle", bone->fAnimAngle);
                w.push_back({b + " strength", bone->fStrength});
                w.push_back({b + " length", bone->fLength});
            }
        }
    }
    return w;
}

// Equal to a place's text precision (the history keeps its steps as text).
testing::AssertionResult Same(const Witness& got, const Witness& wanted)
{
    for (size_t i = 0; i < got.size() && i < wanted.size(); ++i) {
        if (got[i].first != wanted[i].first)
            return testing::AssertionFailure()
                   << "has " << got[i].first << " where " << wanted[i].first << " was";
        if (std::abs(got[i].second - wanted[i].second) > 1e-4)
            return testing::AssertionFailure()
                   << got[i].first << " is " << got[i].second << ", not " << wanted[i].second;
    }
    if (got.size() != wanted.size())
        return testing::AssertionFailure() << got.size() << " values, not " << wanted.size();
    return testing::AssertionSuccess();
}

enum class Kind { kPoints, kBones, kShape, kLayer };

struct Gesture {
    const char* tool;
    Kind kind;
    int frame;
    RV_Vector2 press;  // world units
    RV_Point step;     // view pixels a move
    // The held moves change the document (a box tool builds its shape at the release only).
    bool changesWhileHeld;
    int views = 1;  // 2: side by side, the drag in the right one
};

const Gesture kGestures[] = {
    {"RV_TranslatePoints", Kind::kPoints, 0, {0.0f, 0.5f}, {4, 3}, true},
    {"RV_ScalePoints", Kind::kPoints, 0, {0.6f, 0.5f}, {4, 3}, true},
    {"RV_RotatePoints", Kind::kPoints, 12, {0.6f, 0.1f}, {-3, -4}, true},
    {"RV_TranslatePoints", Kind::kPoints, 12, {0.0f, 0.5f}, {4, 3}, true},
    {"RV_TranslateBone", Kind::kBones, 0, {-0.25f, 0.2f}, {4, 3}, true},
    {"RV_RotateBone", Kind::kBones, 12, {-0.12f, 0.2f}, {2, -4}, true},
    {"RV_BoneStrength", Kind::kBones, 0, {-0.25f, 0.2f}, {4, 3}, true},
    {"RV_DrawRectangle", Kind::kShape, 0, {0.1f, 0.4f}, {4, 3}, false},
    {"RV_TranslateLayer", Kind::kLayer, 12, {0.0f, 0.0f}, {4, 3}, true},
    {"RV_TranslatePoints", Kind::kPoints, 0, {0.0f, 0.5f}, {4, 3}, true, 2},
    {"RV_RotateBone", Kind::kBones, 12, {-0.12f, 0.2f}, {2, -4}, true, 2},
};

// The states the test keeps: before the earlier drag, before the gesture, the gesture part way.
enum State { kBeforeEarlier, kBeforeGesture, kPartWay };

struct History {
    const char* name;
    std::vector<unsigned> keys;  // the Z key's modifiers, pressed in turn with the button held
    State held;                  // what the keys bring back, and the rest of the drag leaves
    State afterUndo;             // after the release, one more Ctrl+Z
    State afterRedo;             // then one Ctrl+Shift+Z
};

const History kHistories[] = {
    {"Ctrl+Z", {kCommand}, kBeforeGesture, kBeforeEarlier, kBeforeGesture},
    {"Ctrl+Z twice", {kCommand, kCommand}, kBeforeEarlier, kBeforeEarlier, kBeforeGesture},
    {"Ctrl+Z then Ctrl+Shift+Z", {kCommand, kCommand | kShift}, kPartWay, kBeforeGesture, kPartWay},
};

const char* const kStateNames[] = {"before the earlier drag", "before the gesture", "the gesture part way"};

class HeldGestureTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        ScriptManager* manager = Quro::GetScriptManager();
        ASSERT_NE(manager, nullptr);
        manager->SetScriptsFolder(kScripts.c_str());
        fWnd = OpenWindow();
        ASSERT_NE(fWnd, nullptr);
        fMain = fWnd->GetMainLayer();
        ASSERT_NE(fMain, nullptr);
        fDoc = fWnd->Doc();
        ASSERT_NE(fDoc, nullptr);
        fView = fMain->CurView();
        ASSERT_NE(fView, nullptr);
    }
    // The window point of a world point by the view mapping (rotation 0).
    RV_Point PixelOf(RV_Vector2 w) const
    {
        const RV_Rect f = fView->LayerFrame();
        const float height = static_cast<float>(f.Height());
        const RV_Vector2 o = fView->ViewOffset();
        const float z = fView->ViewZoom();
        return RV_Point(
            f.left + static_cast<int>(
                         std::lround(static_cast<float>(f.Width()) * 0.5f + (w.x + o.x) * z * height * 0.5f)),
            f.top + static_cast<int>(std::lround(height * 0.5f - (w.y + o.y) * z * height * 0.5f)));
    }
    void Use(const char* tool)
    {
        fMain->ActivateToolByName(tool);
        ASSERT_TRUE(fMain->CurTool() && fMain->CurTool()->fTableName == tool) << tool;
    }
    // Pressed at `from`, moved `moves` times by step, the button still held: the last point.
    RV_Point PressAndMove(RV_Point from, RV_Point step, int moves)
    {
        fBackend.MouseDown(fWnd, from, 1, 0);
        return Move(from, step, moves);
    }
    RV_Point Move(RV_Point at, RV_Point step, int moves)
    {
        for (int i = 0; i < moves; ++i) {
            at = RV_Point(at.x + step.x, at.y + step.y);
            fBackend.MouseMove(fWnd, at, 0);
        }
        return at;
    }
    void Key(unsigned modifiers) { fBackend.KeyDown(fWnd, 'z', modifiers); }
    // The view's pixels as the window shows them.
    std::vector<uint32_t> Shown() const
    {
        auto* window = static_cast<RVi_HeadlessWindow*>(fWnd->PlatformWindow());
        const RV_Rect f = fView->LayerFrame();
        std::vector<uint32_t> pixels;
        for (int y = f.top; y <= f.bottom; ++y) {
            for (int x = f.left; x <= f.right; ++x)
                pixels.push_back(window->Pixel(x, y));
        }
        return pixels;
    }
    static int Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            count += a[i] != b[i] ? 1 : 0;
        return count;
    }
    // The document the gesture works on, with an empty history.
    void Build(const Gesture& g)
    {
        if (g.views == 2) {
            fMain->CreateViewports(2);
            for (int i = 0; i < fMain->CountChildren(); ++i) {
                if (auto* view = dynamic_cast<QuroView*>(fMain->GetChild(i)))
                    fView = view;
            }
            ASSERT_NE(fView, fMain->CurView());
        }
        fDoc->SetCurFrame(0);
        if (g.kind == Kind::kPoints || g.kind == Kind::kLayer) {
            Use("RV_DrawRectangle");
            fBackend.MouseDown(fWnd, PixelOf({-0.5f, 0.4f}), 1, 0);
            fBackend.MouseMove(fWnd, PixelOf({-0.3f, 0.0f}), 0);
            fBackend.MouseUp(fWnd, PixelOf({-0.1f, -0.3f}), 1, 0);
            fBackend.KeyDown(fWnd, 'a', kCommand);
        } else if (g.kind == Kind::kBones) {
            auto* layer = new BoneLayer();
            fDoc->AddLayer(layer, true);
            for (const float y : {0.2f, -0.2f}) {
                M_Bone* bone = layer->Skeleton()->AddBone(0);
                bone->fLength = 0.3f;
                bone->fAnimPos.SetValue(0, RV_Vector2(-0.4f, y));
                bone->fAnimAngle.SetValue(0, 0.0f);
                bone->fSelected = true;
            }
            layer->SetCurFrame(0);
            fDoc->SetSelLayer(layer);
            fWnd->SendMessage(kSelectedLayerChangedMsg);
        }
        fDoc->PrepUndo(nullptr);
        fDoc->SetCurFrame(g.frame);
        fView->DrawMe();
    }

    TestQuroWnd* fWnd = nullptr;
    MainLayer* fMain = nullptr;
    QuroDoc* fDoc = nullptr;
    QuroView* fView = nullptr;
};

class HeldGestureUndoTest : public HeldGestureTest,
                            public testing::WithParamInterface<std::tuple<Gesture, History>> {};

std::string CaseName(const testing::TestParamInfo<std::tuple<Gesture, History>>& info)
{
    const Gesture& g = std::get<0>(info.param);
    std::string name = std::string(g.tool + 3) + "AtFrame" + std::to_string(g.frame) +
                       (g.views == 2 ? "InTheRightOfTwoViews_" : "_");
    for (const char* c = std::get<1>(info.param).name; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    }
    return name;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Tools, HeldGestureUndoTest,
                         testing::Combine(testing::ValuesIn(kGestures), testing::ValuesIn(kHistories)),
                         CaseName);

// An earlier drag with the tool, then a press where it ended, five moves, the keys with the button
// held, five more moves and the release: the document is what the keys restored at each of these,
// one more Ctrl+Z takes back the step before, and Ctrl+Shift+Z brings back the state after it.
TEST_P(HeldGestureUndoTest, TheRestOfTheDragLeavesTheRestoredDocumentAndOneStepForTheGesture)
{
    const Gesture& g = std::get<0>(GetParam());
    const History& h = std::get<1>(GetParam());
    Build(g);
    Use(g.tool);
    Witness states[3];
    states[kBeforeEarlier] = Witnessed(fDoc);

    RV_Point at = PressAndMove(PixelOf(g.press), RV_Point(10, 5), 4);
    fBackend.MouseUp(fWnd, at, 1, 0);
    states[kBeforeGesture] = Witnessed(fDoc);
    ASSERT_FALSE(Same(states[kBeforeGesture], states[kBeforeEarlier])) << "the earlier drag changed nothing";

    at = PressAndMove(at, g.step, 5);
    states[kPartWay] = Witnessed(fDoc);
    if (g.changesWhileHeld) {
        ASSERT_FALSE(Same(states[kPartWay], states[kBeforeGesture])) << "the held moves changed nothing";
    }
    for (const unsigned modifiers : h.keys)
        Key(modifiers);
    const Witness& held = states[h.held];
    EXPECT_TRUE(Same(Witnessed(fDoc), held)) << "at the keys, against " << kStateNames[h.held];
    at = Move(at, g.step, 5);
    EXPECT_TRUE(Same(Witnessed(fDoc), held)) << "after the further moves, against " << kStateNames[h.held];
    fBackend.MouseUp(fWnd, at, 1, 0);
    EXPECT_FALSE(fView->IsToolDragging());
    EXPECT_TRUE(Same(Witnessed(fDoc), held)) << "after the release, against " << kStateNames[h.held];

    // A gesture that had changed nothing when the undo took it back leaves no redo that would do
    // nothing: the held Ctrl+Shift+Z finds none, and the next Ctrl+Z takes back the drag before.
    State afterUndo = h.afterUndo;
    State afterRedo = h.afterRedo;
    if (!g.changesWhileHeld && h.held == kPartWay) {
        afterUndo = kBeforeEarlier;
        afterRedo = kBeforeGesture;
    }
    Key(kCommand);
    EXPECT_TRUE(Same(Witnessed(fDoc), states[afterUndo]))
        << "after one more Ctrl+Z, against " << kStateNames[afterUndo];
    Key(kCommand | kShift);
    EXPECT_TRUE(Same(Witnessed(fDoc), states[afterRedo]))
        << "after Ctrl+Shift+Z, against " << kStateNames[afterRedo];

    // The next press starts a drag of its own again.
    const Witness before = Witnessed(fDoc);
    at = PressAndMove(PixelOf(g.press), g.step, 3);
    fBackend.MouseUp(fWnd, at, 1, 0);
    if (g.changesWhileHeld || g.kind == Kind::kShape) {
        EXPECT_FALSE(Same(Witnessed(fDoc), before)) << "a new drag after the release";
    }
}

// The tools that gather a drag and build at the release (a box, a stroke): the undo ends the drag,
// so the view at once, and after the further moves and the release, shows the document as before
// the press, without the rubber band or the stroke, and nothing is built.
TEST_F(HeldGestureTest, AnUndoDropsTheBoxOrStrokeTheDragGathered)
{
    fDoc->SetCurFrame(0);
    for (const char* tool : {"RV_DrawRectangle", "RV_DrawOval", "RV_Freehand"}) {
        SCOPED_TRACE(tool);
        Use(tool);
        fView->DrawMe();
        const std::vector<uint32_t> before = Shown();
        const Witness document = Witnessed(fDoc);
        RV_Point at = PressAndMove(PixelOf({-0.3f, 0.3f}), RV_Point(9, 7), 6);
        ASSERT_GT(Differ(Shown(), before), 0) << "the drag shows nothing";
        Key(kCommand);
        EXPECT_EQ(Differ(Shown(), before), 0) << "at the undo";
        at = Move(at, RV_Point(9, 7), 3);
        EXPECT_EQ(Differ(Shown(), before), 0) << "after the further moves";
        fBackend.MouseUp(fWnd, at, 1, 0);
        EXPECT_EQ(Differ(Shown(), before), 0) << "after the release";
        EXPECT_TRUE(Same(Witnessed(fDoc), document));
    }
}

}  // namespace held_gesture_undo_test
