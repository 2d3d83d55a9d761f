// The tool scripts the application ships, loaded by a real script manager from share/velmora: the
// folder loads cleanly, every tool has its texts and a palette-sized icon, the click sound is what
// the palette plays, no script reaches outside its modules, and the tools driven through the editing
// view with real mouse events build what they promise and give it back with one undo; the bone tools
// lay out, bind and pose a skeleton, keying away from frame 0; the video tracker adds, moves and
// (through the main layer's Delete) removes tracking points.
#include "lib_quro/bonelayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/korvuactorgroup.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_process.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_backend_headless.h"
#include "rv_scripting/rv_lua.h"
#include "rv_scripting/rv_luaconsole.h"
#include "src/mainlayer.h"
#include "src/quroview.h"
#include "src/scripting/rv_pkg_quro.h"
#include "src/scripting/scriptmanager.h"
#include "tests/common/saved_environment.h"
#include "tests/common/strewn_stars.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/rv_widgets/rv_widget_fixture.h"
#include "tests/src/app_window_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kShare = std::string(treepaths::SourceDir()) + "/share/velmora";
const std::string kScripts = kShare + "/scripts";
constexpr float kTolerance = 1.0f / 240.0f;

std::string SavedText(QuroDoc* doc)
{
    RV_MemStream stream;
    stream.OpenWrite();
    doc->Save(&stream, nullptr);
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

// The standard output of another program (the reference readers), started from an argument vector.
std::string Output(const std::vector<std::string>& argv)
{
    RV_ProcessOptions options;
    options.searchPath = true;
    options.output.kind = RV_ProcessOutput::kCapture;
    options.errors.kind = RV_ProcessOutput::kInherit;
    return RV_Process::Run(argv, 60, options).output;
}

std::vector<std::string> LuaFiles(const std::string& folder)
{
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return files;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) {
            files.push_back(path);
        } else {
            for (const std::string& inner : LuaFiles(path))
                files.push_back(inner);
        }
    }
    closedir(dir);
    return files;
}

// An image layer over a plain 60 x 60 still, one layer unit square: the still spans -0.5 ... 0.5, so
// in a 480 x 480 view at zoom 1 an image pixel is four view pixels and the still's corner sits at
// view pixel (120, 120).
ImageLayer* AddStill(QuroDoc* doc, const TempFolder& folder)
{
    RV_BaseImage picture;
    if (picture.Initialize(60, 60, 32) != 0)
        return nullptr;
    RV_ImageOps::Clear(picture.Image(), rgb_color{90, 120, 150, 255});
    const std::string png = folder.Path() + "/still.png";
    if (RV_ImageIo::SaveImage(png.c_str(), &picture, RV_ImageIo::Format_PNG, 100) != 0)
        return nullptr;
    auto* layer = new ImageLayer();
    doc->AddLayer(layer, true);
    doc->SetSelLayer(layer);
    if (layer->SetSourceImage(png.c_str()) != 0)
        return nullptr;
    layer->SetShape(1.0f, 1.0f);
    return layer;
}

// The window's surface as the screen shows it, as 0xRRGGBB words of the 480 x 480 view.
struct Screen {
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * 480 + x]; }
    // The pixels of r (inclusive) that differ from other's.
    int Changed(const Screen& other, RV_Rect r) const
    {
        int count = 0;
        for (int y = r.top; y <= r.bottom; ++y) {
            for (int x = r.left; x <= r.right; ++x)
                count += At(x, y) != other.At(x, y) ? 1 : 0;
        }
        return count;
    }
    // How many pixels show the colour (0xRRGGBB).
    int Count(uint32_t rgbColour) const
    {
        return static_cast<int>(std::count(rgb.begin(), rgb.end(), rgbColour));
    }
    // The mean of red, green and blue over the view.
    double Brightness() const
    {
        double sum = 0;
        for (uint32_t c : rgb)
            sum += ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255);
        return sum / (3.0 * static_cast<double>(rgb.size()));
    }
};

class HostWnd : public RV_Wnd {
public:
    HostWnd() : RV_Wnd("main", RV_Rect(0, 0, 199, 99), false, 0, nullptr) {}
};

class ShippedToolsTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        RV_LuaConsole::ShutdownConsole();
        RV_ImageIo::InitImageLoader();
        fMainWnd = new HostWnd;
        RV_Lua::SetMainWnd(fMainWnd);
        fDoc = std::make_unique<QuroDoc>();
        fDoc->SetShape(480, 480);
        fDoc->SetAllow3D(false);
        fDoc->SetCurFrame(0);
        fLayer = new MeshLayer();
        fDoc->AddLayer(fLayer, true);
        fDoc->SetSelLayer(fLayer);
        fManager = std::make_unique<ScriptManager>();
        fManager->SetScriptsFolder(kScripts.c_str());
        fManager->ReloadScripts();
    }
    void TearDown() override
    {
        CloseWindows();
        fManager.reset();
        RV_LuaConsole::ShutdownConsole();
        RV_Lua::SetMainWnd(nullptr);
        delete fMainWnd;
        fDoc.reset();
        WidgetTest::TearDown();
    }

    // A 480 x 480 view at zoom 1 over the document: a unit is 240 pixels, y up from the centre.
    void OpenView()
    {
        fView = new QuroView(RV_Rect(0, 0, 479, 479), fDoc.get(), 0, false);
        Host(fView, RV_Rect(100, 100, 579, 579));
        // The first redraw fits the view to the document; the zoom is set after it.
        fView->InitBackground();
        fView->SetViewZoom(1.0f);
        fView->DrawMe();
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
    void Use(const char* name)
    {
        ToolScript* tool = Tool(name);
        ASSERT_NE(tool, nullptr) << name;
        fView->SetCurTool(tool);
        // As the main layer does: the layers draw and pick by the current tool's name.
        fDoc->SetCurrentTool(name);
    }
    void Drag(RV_Point from, RV_Point to, unsigned modifiers = 0)
    {
        fBackend.MouseDown(fWnd, from, 1, modifiers);
        fBackend.MouseMove(fWnd, RV_Point((from.x + to.x) / 2, (from.y + to.y) / 2), modifiers);
        fBackend.MouseMove(fWnd, to, modifiers);
        fBackend.MouseUp(fWnd, to, 1, modifiers);
    }
    void Click(RV_Point at, unsigned modifiers = 0) { Drag(at, at, modifiers); }
    // What the window shows of the view (hosted at the window's origin).
    Screen Shown() const { return ShownIn(fWnd); }
    Screen ShownIn(RV_Wnd* wnd) const
    {
        auto* window = static_cast<RVi_HeadlessWindow*>(wnd->PlatformWindow());
        Screen screen;
        screen.rgb.reserve(480 * 480);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 480; ++x) {
                const uint32_t word = window->Pixel(x, y);  // A | R << 8 | G << 16 | B << 24
                screen.rgb.push_back(((word >> 8) & 255) << 16 | ((word >> 16) & 255) << 8 | (word >> 24));
            }
        }
        return screen;
    }
    M_Mesh* Mesh() const { return fLayer->Mesh(); }
    // A bone layer holding one root bone from the centre to (0.5, 0), the view pixels (240, 240) to
    // (360, 240), and a vector layer inside it, which becomes the current layer.
    void AddBones()
    {
        fBones = new BoneLayer();
        fDoc->AddLayer(fBones, true);
        M_Bone* bone = fBones->Skeleton()->AddBone(0);
        bone->fLength = 0.5f;
        bone->fAnimPos.SetValue(0, RV_Vector2(0.0f, 0.0f));
        bone->fAnimAngle.SetValue(0, 0.0f);
        fBones->SetCurFrame(0);
        fBoundLayer = new MeshLayer();
        fBones->AddLayer(fBoundLayer, true);
        fDoc->SetSelLayer(fBoundLayer);
    }
    // A rectangle drawn in the bound layer (x 0.25 ... 0.4, y -0.1 ... 0.1) whose points are bound to
    // the root bone: their rest positions, or none when the drawing failed.
    std::vector<RV_Vector2> DrawBoundRectangle()
    {
        Use("RV_DrawRectangle");
        Drag(RV_Point(300, 216), RV_Point(336, 264));
        M_Mesh* mesh = fBoundLayer->Mesh();
        std::vector<RV_Vector2> rest;
        for (int i = 0; mesh->GetNumPoints() == 4 && i < 4; ++i) {
            mesh->GetPoint(i)->fParent = 0;
            rest.push_back(mesh->GetPoint(i)->fPos);
        }
        return rest;
    }
    // The bone layer and its vector layer read back, at the frame.
    struct Rig {
        std::unique_ptr<QuroDoc> doc;
        M_Skeleton* skeleton = nullptr;
        M_Mesh* mesh = nullptr;
    };
    Rig ReadBackRig(int frame) const
    {
        Rig rig;
        rig.doc = ReadBack();
        rig.doc->SetCurFrame(frame);
        for (int i = 0; i < rig.doc->CountLayers(); ++i) {
            if (auto* bones = dynamic_cast<BoneLayer*>(rig.doc->Layer(i))) {
                rig.skeleton = bones->Skeleton();
                if (auto* child =
                        bones->CountLayers() > 0 ? dynamic_cast<MeshLayer*>(bones->Layer(0)) : nullptr)
                    rig.mesh = child->Mesh();
            }
        }
        return rig;
    }
    // The document read back from its saved text.
    std::unique_ptr<QuroDoc> ReadBack() const
    {
        const std::string text = SavedText(fDoc.get());
        RV_MemStream in;
        in.OpenRead(text.data(), static_cast<int>(text.size()));
        auto doc = std::make_unique<QuroDoc>();
        EXPECT_TRUE(doc->Load(&in));
        return doc;
    }
    // The document read back from its saved text, its points where they are now (the text keeps six
    // decimals of a place; dead ends are worked out, not saved): its layers keep nothing of the
    // view's draws.
    std::unique_ptr<QuroDoc> CopyAsItIs() const
    {
        std::unique_ptr<QuroDoc> copy = ReadBack();
        EXPECT_EQ(copy->CountLayers(), fDoc->CountLayers());
        copy->SetAllow3D(fDoc->Allow3D());
        copy->SetCurFrame(fDoc->CurFrame());
        copy->SetSelLayer(copy->Layer(copy->CountLayers() - 1));
        for (int l = 0; l < fDoc->CountLayers() && l < copy->CountLayers(); ++l) {
            M_Mesh* from = static_cast<MeshLayer*>(fDoc->Layer(l))->Mesh();
            M_Mesh* to = static_cast<MeshLayer*>(copy->Layer(l))->Mesh();
            EXPECT_EQ(to->GetNumPoints(), from->GetNumPoints());
            for (int i = 0; i < to->GetNumPoints() && i < from->GetNumPoints(); ++i) {
                to->GetPoint(i)->fPos = from->GetPoint(i)->fPos;
                to->GetPoint(i)->fDeadEnd = from->GetPoint(i)->fDeadEnd;
                to->GetPoint(i)->fSelected = from->GetPoint(i)->fSelected;
            }
        }
        return copy;
    }
    // How many pixels of fView's window differ from a new view's over the same document (or, with
    // `copy`, over that document read back from its saved text, whose layers keep nothing of the
    // document's draws), drawn from nothing at fView's zoom and offset.
    int DifferFromAFreshView(QuroDoc* copy = nullptr)
    {
        RV_Wnd* shown = fWnd;
        auto* fresh = new QuroView(RV_Rect(0, 0, 479, 479), copy ? copy : fDoc.get(), 0, false);
        Host(fresh, RV_Rect(700, 100, 1179, 579));
        RV_Wnd* freshWnd = fWnd;
        fWnd = shown;
        fresh->InitBackground();
        fresh->SetCurTool(Tool("RV_TranslatePoints"));
        fresh->SetViewZoom(fView->ViewZoom());
        fresh->SetViewOffset(fView->ViewOffset().x, fView->ViewOffset().y);
        fresh->DrawMe();
        const int differ = Shown().Changed(ShownIn(freshWnd), RV_Rect(0, 0, 479, 479));
        delete freshWnd;
        return differ;
    }
    static M_Mesh* FirstMesh(QuroDoc* doc)
    {
        auto* layer = dynamic_cast<MeshLayer*>(doc->Layer(0));
        return layer ? layer->Mesh() : nullptr;
    }
    void Lua(const char* chunk)
    {
        RV_LuaLocker lock;
        ASSERT_EQ(luaL_dostring(fManager->fLua.State(), chunk), 0) << chunk;
    }
    std::string Global(const char* name) const
    {
        RV_String text;
        fManager->fLua.GetGlobal(name, &text);
        return static_cast<const char*>(text);
    }
    // The console's lines, one text; empty when nothing was printed.
    std::string Console() const
    {
        std::string text;
        if (RV_LuaConsole* console = RV_LuaConsole::gConsole) {
            for (int i = 0; i < console->ConsoleView()->CountLines(); ++i)
                text += console->ConsoleView()->LineAt(i).text + "\n";
        }
        return text;
    }

    HostWnd* fMainWnd = nullptr;
    std::unique_ptr<QuroDoc> fDoc;
    MeshLayer* fLayer = nullptr;
    QuroView* fView = nullptr;
    std::unique_ptr<ScriptManager> fManager;
    BoneLayer* fBones = nullptr;
    MeshLayer* fBoundLayer = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The shipped folder
// ---------------------------------------------------------------------------------------------

TEST_F(ShippedToolsTest, TheFolderLoadsWithoutAConsoleLine)
{
    EXPECT_EQ(Console(), "");
    const char* const expected[] = {
        "RV_SelectPoints",    "RV_TranslatePoints", "RV_AddPoint",    "RV_DrawRectangle",
        "RV_DrawOval",        "RV_CreateShape",     "RV_PaintBucket", "RV_SelectShape",
        "RV_Freehand",        "RV_LineWidth",       "RV_AddBone",     "RV_TranslateBone",
        "RV_ManipulateBones", "RV_BindPoints",      "RV_ScaleLayer",  "RV_RotateLayer"};
    for (const char* name : expected)
        EXPECT_NE(Tool(name), nullptr) << name;
    for (int i = 0; i < fManager->fTools.Count(); ++i) {
        auto* tool = static_cast<ToolScript*>(fManager->fTools[i]);
        if (!tool->fSpacer) {
            EXPECT_NE(tool->fGroup, "Other") << tool->fTableName << " is not in the tool list";
        }
    }
    EXPECT_EQ(Tool("RV_DrawRectangle")->fShortcut, 'm');
    EXPECT_EQ(Tool("RV_TranslatePoints")->fShortcut, 't');
    EXPECT_EQ(Tool("RV_AddPoint")->fShortcut, 'a');
}

TEST_F(ShippedToolsTest, EveryToolHasItsTextsAndAPaletteSizedIcon)
{
    ASSERT_GT(fManager->fTools.Count(), 0);
    for (int i = 0; i < fManager->fTools.Count(); ++i) {
        auto* tool = static_cast<ToolScript*>(fManager->fTools[i]);
        if (tool->fSpacer)
            continue;
        const std::string name = static_cast<const char*>(tool->fTableName);
        SCOPED_TRACE(name);
        EXPECT_EQ(name.rfind("RV_", 0), 0u);
        EXPECT_NE(tool->fUILabel, "<No Label>");
        EXPECT_FALSE(tool->fUILabel.IsEmpty());
        EXPECT_NE(tool->fDescription, "???");
        EXPECT_FALSE(tool->fDescription.IsEmpty());
        const std::string png = kScripts + "/tool/" + name + ".png";
        RV_BaseImage image;
        ASSERT_EQ(RV_ImageIo::LoadImage(png.c_str(), &image, 0, false), 0);
        EXPECT_EQ(image.Width(), 25);
        EXPECT_EQ(image.Height(), 21);
        EXPECT_EQ(Output({"identify", "-format", "%w %h", png}), "25 21");
    }
}

TEST_F(ShippedToolsTest, TheClickIsThirtyMillisecondsOfSixteenBitMonoAt44100)
{
    const std::string script = "import wave; w = wave.open('" + kShare +
                               "/click.wav'); print(w.getnchannels(), w.getsampwidth(), w.getframerate(), "
                               "w.getnframes())";
    EXPECT_EQ(Output({"python3", "-c", script}), "1 2 44100 1323\n");
}

TEST_F(ShippedToolsTest, NoScriptNamesAForbiddenLibrary)
{
    const std::regex forbidden(
        R"(\b(os|io|debug|package)\s*[.\[:]|\b(require|dofile|loadfile|loadstring)\b)");
    const std::vector<std::string> files = LuaFiles(kScripts);
    ASSERT_GT(files.size(), 8u);
    for (const std::string& path : files) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_FALSE(std::regex_search(text.str(), forbidden)) << path;
    }
}

// ---------------------------------------------------------------------------------------------
// The tools driven through the editing view
// ---------------------------------------------------------------------------------------------

TEST_F(ShippedToolsTest, DrawRectangleGivesAClosedFilledOutlinedCurve)
{
    OpenView();
    const std::string before = SavedText(fDoc.get());
    Use("RV_DrawRectangle");
    Drag(RV_Point(120, 120), RV_Point(240, 300));
    EXPECT_EQ(Console(), "");
    EXPECT_FLOAT_EQ(fView->ViewZoom(), 1.0f);

    std::unique_ptr<QuroDoc> back = ReadBack();
    M_Mesh* mesh = FirstMesh(back.get());
    ASSERT_NE(mesh, nullptr);
    const RV_Vector2 expected[] = {{-0.5f, 0.5f}, {0.0f, 0.5f}, {0.0f, -0.25f}, {-0.5f, -0.25f}};
    ASSERT_EQ(mesh->GetNumPoints(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(mesh->GetPoint(i)->fPos.x, expected[i].x, kTolerance) << i;
        EXPECT_NEAR(mesh->GetPoint(i)->fPos.y, expected[i].y, kTolerance) << i;
    }
    ASSERT_EQ(mesh->GetNumCurves(), 1);
    EXPECT_TRUE(mesh->GetCurve(0)->fClosed);
    ASSERT_EQ(mesh->GetNumShapes(), 1);
    EXPECT_TRUE(mesh->GetShape(0)->fHasFill);
    EXPECT_TRUE(mesh->GetShape(0)->fHasOutline);

    fDoc->Undo();
    EXPECT_EQ(SavedText(fDoc.get()), before);
}

TEST_F(ShippedToolsTest, ThreeAddedPointsAndCreateShapeGiveAFilledTriangle)
{
    OpenView();
    const std::string before = SavedText(fDoc.get());
    Use("RV_AddPoint");
    Click(RV_Point(240, 120));
    Click(RV_Point(360, 360));
    Click(RV_Point(120, 360));
    Use("RV_CreateShape");
    Click(RV_Point(240, 300));
    EXPECT_EQ(Console(), "");

    std::unique_ptr<QuroDoc> back = ReadBack();
    M_Mesh* mesh = FirstMesh(back.get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNumPoints(), 3);
    ASSERT_EQ(mesh->GetNumCurves(), 1);
    EXPECT_TRUE(mesh->GetCurve(0)->fClosed);
    ASSERT_EQ(mesh->GetNumShapes(), 1);
    EXPECT_TRUE(mesh->GetShape(0)->fHasFill);
    EXPECT_EQ(mesh->GetShape(0)->GetNumEdges(), 3);

    // Each step is one undo; four give back the empty layer.
    for (int i = 0; i < 4; ++i)
        fDoc->Undo();
    EXPECT_EQ(SavedText(fDoc.get()), before);
}

TEST_F(ShippedToolsTest, PaintBucketFillsAClosedSquareOnce)
{
    OpenView();
    Use("RV_DrawRectangle");
    Lua("RV_DrawRectangle.options.fill = false RV_DrawRectangle.options.outline = false");
    Drag(RV_Point(120, 120), RV_Point(360, 360));
    ASSERT_EQ(Mesh()->GetNumShapes(), 0);
    const std::string before = SavedText(fDoc.get());

    Use("RV_PaintBucket");
    Click(RV_Point(240, 240));
    EXPECT_EQ(Mesh()->GetNumShapes(), 1);
    Click(RV_Point(240, 240));
    EXPECT_EQ(Mesh()->GetNumShapes(), 1);
    EXPECT_EQ(Console(), "");
    std::unique_ptr<QuroDoc> back = ReadBack();
    ASSERT_NE(FirstMesh(back.get()), nullptr);
    EXPECT_EQ(FirstMesh(back.get())->GetNumShapes(), 1);

    fDoc->Undo();
    fDoc->Undo();
    EXPECT_EQ(SavedText(fDoc.get()), before);
}

TEST_F(ShippedToolsTest, TranslatePointsMovesRestValuesAtZeroAndKeysOtherFrames)
{
    OpenView();
    Use("RV_DrawRectangle");
    Drag(RV_Point(120, 120), RV_Point(360, 360));
    ASSERT_EQ(Mesh()->GetNumPoints(), 4);
    Mesh()->SelectAll();
    std::vector<RV_Vector2> start;
    for (int i = 0; i < 4; ++i)
        start.push_back(Mesh()->GetPoint(i)->fPos);

    struct Case {
        int frame;
    };
    for (const Case c : {Case{0}, Case{12}}) {
        SCOPED_TRACE(c.frame);
        fDoc->SetCurFrame(c.frame);
        const std::string before = SavedText(fDoc.get());
        Use("RV_TranslatePoints");
        Drag(RV_Point(400, 240), RV_Point(448, 240));
        EXPECT_EQ(Console(), "");

        std::unique_ptr<QuroDoc> back = ReadBack();
        M_Mesh* mesh = FirstMesh(back.get());
        ASSERT_NE(mesh, nullptr);
        for (int i = 0; i < 4; ++i) {
            M_Point* p = mesh->GetPoint(i);
            EXPECT_NEAR(p->fAnimPos.GetValue(c.frame).x, start[i].x + 0.2f, kTolerance) << i;
            EXPECT_NEAR(p->fAnimPos.GetValue(c.frame).y, start[i].y, kTolerance) << i;
            if (c.frame != 0) {
                EXPECT_TRUE(p->fAnimPos.HasKey(c.frame)) << i;
                EXPECT_NEAR(p->fAnimPos.GetValue(0).x, start[i].x, kTolerance) << i;
            }
        }
        fDoc->Undo();
        EXPECT_EQ(SavedText(fDoc.get()), before);
    }
}

TEST_F(ShippedToolsTest, OnlyToolsThatMakeOrDeletePointsAreLockedAwayFromFrameZero)
{
    OpenView();
    struct Case {
        const char* name;
        bool locked;
    };
    const Case cases[] = {
        {"RV_AddPoint", true},         {"RV_DrawRectangle", true}, {"RV_DrawOval", true},
        {"RV_Freehand", true},         {"RV_DeleteEdge", true},    {"RV_SelectPoints", false},
        {"RV_TranslatePoints", false}, {"RV_ScalePoints", false},  {"RV_RotatePoints", false},
        {"RV_PaintBucket", false},     {"RV_LineWidth", false},    {"RV_Curvature", false},
        {"RV_SelectShape", false},     {"RV_HideEdge", false},     {"RV_CreateShape", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptInterface si(fDoc.get(), fView);
        EXPECT_TRUE(Tool(c.name)->IsRelevant(&si));
        EXPECT_TRUE(Tool(c.name)->IsEnabled(&si));
    }
    fDoc->SetCurFrame(3);
    QuroGlobals::DisableDrawingToolsNonZero = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptInterface si(fDoc.get(), fView);
        EXPECT_EQ(Tool(c.name)->IsEnabled(&si), !c.locked);
    }
    QuroGlobals::DisableDrawingToolsNonZero = false;
    fDoc->SetCurFrame(0);
    auto* bones = new BoneLayer();
    fDoc->AddLayer(bones, true);
    fDoc->SetSelLayer(bones);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptInterface si(fDoc.get(), fView);
        EXPECT_FALSE(Tool(c.name)->IsRelevant(&si));
    }
}

// ---------------------------------------------------------------------------------------------
// What the window shows while the button is held
// ---------------------------------------------------------------------------------------------

TEST_F(ShippedToolsTest, ABoxDragShowsTheShapeToBeWhileTheButtonIsHeld)
{
    OpenView();
    for (const char* name : {"RV_DrawRectangle", "RV_DrawOval"}) {
        SCOPED_TRACE(name);
        Use(name);
        const Screen before = Shown();
        fBackend.MouseDown(fWnd, RV_Point(120, 120), 1, 0);
        fBackend.MouseMove(fWnd, RV_Point(200, 200), 0);
        fBackend.MouseMove(fWnd, RV_Point(300, 300), 0);
        // Held still mid-way: the middle of the box shows something new, the world outside does not.
        const Screen held = Shown();
        EXPECT_GT(held.Changed(before, RV_Rect(170, 170, 250, 250)), 81 * 81 * 9 / 10);
        EXPECT_EQ(held.Changed(before, RV_Rect(330, 330, 460, 460)), 0);
        EXPECT_EQ(Mesh()->GetNumPoints(), 0);
        fBackend.MouseUp(fWnd, RV_Point(300, 300), 1, 0);
        EXPECT_EQ(Mesh()->GetNumShapes(), 1);
        fDoc->Undo();
        fView->DrawMe();
    }
}

TEST_F(ShippedToolsTest, AFreehandStrokeShowsBeforeTheRelease)
{
    OpenView();
    Use("RV_Freehand");
    const Screen before = Shown();
    fBackend.MouseDown(fWnd, RV_Point(120, 240), 1, 0);
    for (int x = 140; x <= 360; x += 20)
        fBackend.MouseMove(fWnd, RV_Point(x, 240), 0);
    const Screen held = Shown();
    EXPECT_EQ(Mesh()->GetNumPoints(), 0);
    // Every stretch of ten pixels along the stroke shows it.
    for (int x = 125; x < 355; x += 10) {
        SCOPED_TRACE(x);
        EXPECT_GT(held.Changed(before, RV_Rect(x, 238, x + 9, 242)), 0);
    }
    EXPECT_EQ(held.Changed(before, RV_Rect(120, 300, 360, 400)), 0);
    fBackend.MouseUp(fWnd, RV_Point(360, 240), 1, 0);
    EXPECT_GE(Mesh()->GetNumPoints(), 2);
}

// The documents open at frame 1 with drawing locked away from frame 0: moving points works there
// and keys them, and the drag shows the shape moving instead of the pick's black picture.
TEST_F(ShippedToolsTest, APointDragAtFrameOneShowsTheShapeMovingAndKeysThePoints)
{
    OpenView();
    Use("RV_DrawRectangle");
    Drag(RV_Point(120, 120), RV_Point(360, 360));
    ASSERT_EQ(Mesh()->GetNumPoints(), 4);
    std::vector<RV_Vector2> rest;
    for (int i = 0; i < 4; ++i)
        rest.push_back(Mesh()->GetPoint(i)->fPos);
    QuroGlobals::DisableDrawingToolsNonZero = true;
    fDoc->SetCurFrame(1);
    Mesh()->SelectAll();
    Use("RV_TranslatePoints");
    fView->DrawMe();
    const Screen before = Shown();

    // Pressed on a corner point (a pick), then dragged 48 pixels right: 0.2 units.
    fBackend.MouseDown(fWnd, RV_Point(360, 240), 1, 0);
    const Screen pressed = Shown();
    EXPECT_NEAR(pressed.Brightness(), before.Brightness(), before.Brightness() * 0.2);
    fBackend.MouseMove(fWnd, RV_Point(384, 240), 0);
    fBackend.MouseMove(fWnd, RV_Point(408, 240), 0);
    const Screen held = Shown();
    EXPECT_NEAR(held.Brightness(), before.Brightness(), before.Brightness() * 0.2);
    // The band the shape left and the band it moved into changed; its middle did not.
    EXPECT_GT(held.Changed(before, RV_Rect(126, 150, 160, 330)), 30 * 170);
    EXPECT_GT(held.Changed(before, RV_Rect(366, 150, 400, 330)), 30 * 170);
    EXPECT_EQ(held.Changed(before, RV_Rect(200, 200, 300, 280)), 0);
    fBackend.MouseUp(fWnd, RV_Point(408, 240), 1, 0);
    EXPECT_EQ(Console(), "");

    std::unique_ptr<QuroDoc> back = ReadBack();
    M_Mesh* mesh = FirstMesh(back.get());
    ASSERT_NE(mesh, nullptr);
    for (int i = 0; i < 4; ++i) {
        M_Point* p = mesh->GetPoint(i);
        EXPECT_TRUE(p->fAnimPos.HasKey(1)) << i;
        EXPECT_NEAR(p->fAnimPos.GetValue(1).x, rest[i].x + 0.2f, kTolerance) << i;
        EXPECT_NEAR(p->fAnimPos.GetValue(0).x, rest[i].x, kTolerance) << i;
    }
    QuroGlobals::DisableDrawingToolsNonZero = false;
}

// Overlapping outlined stars, some translucent, one over the view's edge, for the part redraws of
// a point drag and a pan: a grid of `side` x `side` over the middle of the view.
static void AddStars(M_Mesh* mesh, int side)
{
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const float cx = -0.75f + 1.5f * static_cast<float>(column) / static_cast<float>(side - 1) +
                             (row == 1 && column == side - 1 ? 0.3f : 0.0f);
            const float cy = -0.75f + 1.5f * static_cast<float>(row) / static_cast<float>(side - 1);
            const int first = mesh->GetNumCurves();
            M_Curve* curve = mesh->AddCurve();
            for (int k = 0; k < 10; ++k) {
                const float angle = 6.2831855f * static_cast<float>(k) / 10.0f;
                const float r = (k & 1) ? 0.1f : 0.24f;
                curve->AddPoint(
                    mesh->NewPoint(RV_Vector2(cx + r * std::sin(angle), cy + r * std::cos(angle)), 0), k, 0);
                curve->SetCurvature(k, (row + column) % 3 == 0 ? 0.3f : 0.0f, 0);
            }
            curve->fClosed = true;
            auto* shape = new M_Shape(0);
            for (int k = 0; k < 10; ++k)
                shape->AddEdge(first, k, 0);
            shape->fHasFill = true;
            shape->fHasOutline = true;
            shape->fMyStyle.fDefineFillCol = true;
            const uint8_t alpha = (row + column) % 2 ? 128 : 255;
            shape->fMyStyle.fFillCol.SetValue(
                0, rgb_color{static_cast<uint8_t>(40 * row), static_cast<uint8_t>(200 - 30 * column), 90,
                             alpha});
            shape->fMyStyle.fDefineLineWidth = true;
            shape->fMyStyle.fLineWidth = 0.004f * static_cast<float>(1 + (row + column) % 3);
            shape->SetCurFrame(0);
            mesh->AddShape(shape);
        }
    }
}

// Points on no curve and a curve of one point (no segment) near each edge of the view, where a
// pan's strips and a drag's damage reach them: their markers are found without a curve's bounds.
static void AddLoosePoints(M_Mesh* mesh)
{
    for (const RV_Vector2& at :
         {RV_Vector2(-0.97f, 0.05f), RV_Vector2(0.02f, 0.97f), RV_Vector2(0.96f, -0.4f)})
        mesh->NewPoint(at, 0);
    mesh->AddCurve()->AddPoint(mesh->NewPoint(RV_Vector2(-0.45f, -0.97f), 0), 0, 0);
    mesh->AddCurve()->AddPoint(mesh->NewPoint(RV_Vector2(0.3f, -0.1f), 0), 0, 0);
}

// The part redraws' scenes: the edited layer alone, and over two more layers of overlapping stars
// whose points are all selected, as a document's other layers keep their selections (one layer
// translucent, one moved), so that a redraw crosses every layer.
class PartRedrawTest : public ShippedToolsTest, public ::testing::WithParamInterface<bool> {
protected:
    // With `overACopy` the second view draws the document read back from its saved text, so that
    // nothing but the pan draws the document's layers between its moves.
    int PanLikeAWholeRedraw(const std::vector<RV_Point>& moves, bool overACopy = false);
    void DragTheLayer(bool allButOne);
    void SetUp() override
    {
        ShippedToolsTest::SetUp();
        for (int k = 0; GetParam() && k < 2; ++k) {
            auto* below = new MeshLayer();
            AddStars(below->Mesh(), k == 0 ? 3 : 5);
            below->Mesh()->SelectAll();
            if (k == 0)
                below->fAlpha.SetValue(0, 0.6f);
            else
                below->fTranslation.SetValue(0, RV_Vector3(0.13f, -0.07f, 0.0f));
            fDoc->InsertLayer(below, fLayer, false, true);
            below->SetCurFrame(fDoc->CurFrame());
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Scenes, PartRedrawTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OverTwoLayers") : std::string("OneLayer");
                         });

// While a point is dragged among overlapping stars (the frame-zero border on), only what changed
// is drawn again; after every move, near the middle and near the view's edge, small moves and one
// past most of the view, the window shows what a second view drawing everything shows.
TEST_P(PartRedrawTest, APointDragShowsWhatAWholeRedrawShows)
{
    QuroGlobals::MarkZero = true;
    AddStars(Mesh(), 4);
    AddLoosePoints(Mesh());
    OpenView();
    RV_Wnd* dragged = fWnd;
    auto* whole = new QuroView(RV_Rect(0, 0, 479, 479), fDoc.get(), 0, false);
    Host(whole, RV_Rect(700, 100, 1179, 579));
    RV_Wnd* wholeWnd = fWnd;
    fWnd = dragged;
    whole->InitBackground();
    Use("RV_TranslatePoints");
    whole->SetCurTool(Tool("RV_TranslatePoints"));
    auto sameAsWhole = [&] {
        whole->SetViewZoom(fView->ViewZoom());
        whole->SetViewOffset(fView->ViewOffset().x, fView->ViewOffset().y);
        whole->DrawMe();
        const Screen a = Shown();
        const Screen b = ShownIn(wholeWnd);
        return a.Changed(b, RV_Rect(0, 0, 479, 479));
    };
    // The tip of a star in the middle (shared by no other), then one by the top-left corner.
    for (int star : {5, 12}) {
        SCOPED_TRACE(star);
        Mesh()->SelectNone();
        M_Point* tip = Mesh()->GetPoint(10 * star);
        tip->fSelected = true;
        fView->DrawMe();
        RV_Point at;
        fView->Graphics()->WorldToScreen(tip->fPos, at);
        fBackend.MouseDown(fWnd, at, 1, 0);
        const RV_Vector2 pressed = tip->fPos;
        const int parts = fView->PartDraws();
        for (const RV_Point& move : {RV_Point(4, 0), RV_Point(9, 3), RV_Point(-14, 20), RV_Point(-60, -70),
                                     RV_Point(300, 200), RV_Point(1, 1)}) {
            at = RV_Point(at.x + move.x, at.y + move.y);
            fBackend.MouseMove(fWnd, at, 0);
            EXPECT_EQ(sameAsWhole(), 0) << at.x << " " << at.y;
        }
        // The moves redrew only what changed (the long one may draw everything).
        EXPECT_GE(fView->PartDraws() - parts, 5);
        EXPECT_NE(tip->fPos.x, pressed.x);
        fBackend.MouseUp(fWnd, at, 1, 0);
        EXPECT_EQ(sameAsWhole(), 0);
    }
    EXPECT_EQ(Console(), "");
    QuroGlobals::MarkZero = false;
}

// Points of star 6 with line widths of their own, and a dead end on star 9.
static void GiveStarsWidthsAndADeadEnd(M_Mesh* mesh)
{
    for (int k = 0; k < 10; ++k)
        mesh->GetPoint(60 + k)->fWidth.SetValue(0, 0.003f * static_cast<float>(1 + k % 4));
    mesh->GetPoint(93)->fDeadEnd = true;
}

// Every point dragged at once (the whole layer), or all but one star's: the shapes' and lines' kept
// pixels move with them, and after every move the window shows what a view drawing everything from
// nothing shows. That view draws a copy read back from the saved text, so that the dragged layer's
// own draws follow one another as in the window: with every point selected each move paints the
// stars from what the layer kept, the one over the view's edge drawn again where it comes back in.
void PartRedrawTest::DragTheLayer(bool allButOne)
{
    QuroGlobals::MarkZero = true;
    AddStars(Mesh(), 4);
    GiveStarsWidthsAndADeadEnd(Mesh());
    Mesh()->SelectAll();
    for (int k = 0; allButOne && k < 10; ++k)
        Mesh()->GetPoint(k)->fSelected = false;
    OpenView();
    Use("RV_TranslatePoints");
    const int64_t moved = fLayer->MovedShapes();
    M_Point* tip = Mesh()->GetPoint(50);
    RV_Point at;
    fView->Graphics()->WorldToScreen(tip->fPos, at);
    fBackend.MouseDown(fWnd, at, 1, 0);
    const RV_Vector2 pressed = tip->fPos;
    for (const RV_Point& move :
         {RV_Point(4, 0), RV_Point(9, 3), RV_Point(-14, 20), RV_Point(-4, 0), RV_Point(1, 1),
          RV_Point(60, -5), RV_Point(-60, 5), RV_Point(3, 0), RV_Point(0, 0), RV_Point(-3, -21)}) {
        at = RV_Point(at.x + move.x, at.y + move.y);
        fBackend.MouseMove(fWnd, at, 0);
        EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0) << at.x << " " << at.y;
    }
    EXPECT_NE(tip->fPos.x, pressed.x);
    fBackend.MouseUp(fWnd, at, 1, 0);
    EXPECT_EQ(DifferFromAFreshView(), 0);
    if (!allButOne) {
        EXPECT_GT(fLayer->MovedShapes(), moved);
    }
    EXPECT_EQ(Console(), "");
    QuroGlobals::MarkZero = false;
}

TEST_P(PartRedrawTest, AWholeLayerDragShowsWhatAFreshViewShows)
{
    DragTheLayer(false);
}

TEST_P(PartRedrawTest, ADragOfMostOfTheLayerShowsWhatAFreshViewShows)
{
    DragTheLayer(true);
}

// Two views of one document: a drag of every point held in either, and the other view drawn after
// each move, both show what a view over a copy read back from the saved text shows. Each view
// keeps its own notes of each vector layer it draws, dropped at its next draw once the layer went.
TEST_P(PartRedrawTest, TwoViewsOfOneDocumentBothShowADragInEither)
{
    AddStars(Mesh(), 4);
    Mesh()->SelectAll();
    OpenView();
    QuroView* first = fView;
    RV_Wnd* firstWnd = fWnd;
    auto* second = new QuroView(RV_Rect(0, 0, 479, 479), fDoc.get(), 0, false);
    Host(second, RV_Rect(1300, 100, 1779, 579));
    RV_Wnd* secondWnd = fWnd;
    second->InitBackground();
    second->SetViewZoom(1.0f);
    second->DrawMe();
    fView = first;
    fWnd = firstWnd;
    Use("RV_TranslatePoints");
    second->SetCurTool(Tool("RV_TranslatePoints"));
    const size_t layers = static_cast<size_t>(fDoc->CountLayers());
    EXPECT_EQ(first->LayerCaches().Count(), layers);
    EXPECT_EQ(second->LayerCaches().Count(), layers);
    struct Pair {
        QuroView* view;
        RV_Wnd* wnd;
    };
    const Pair views[2] = {{first, firstWnd}, {second, secondWnd}};
    for (int dragged = 0; dragged < 2; ++dragged) {
        SCOPED_TRACE(dragged == 0 ? "dragged in the first" : "dragged in the second");
        const Pair& in = views[dragged];
        const Pair& other = views[1 - dragged];
        fView = in.view;
        fWnd = in.wnd;
        in.view->DrawMe();
        RV_Point at;
        in.view->Graphics()->WorldToScreen(Mesh()->GetPoint(50)->fPos, at);
        fBackend.MouseDown(in.wnd, at, 1, 0);
        for (const RV_Point& move : {RV_Point(4, 0), RV_Point(9, 3), RV_Point(-14, 20), RV_Point(1, 1)}) {
            at = RV_Point(at.x + move.x, at.y + move.y);
            fBackend.MouseMove(in.wnd, at, 0);
            other.view->DrawMe();
            EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0) << "dragged view, " << at.x << " " << at.y;
            fView = other.view;
            fWnd = other.wnd;
            EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0) << "other view, " << at.x << " " << at.y;
            fView = in.view;
            fWnd = in.wnd;
        }
        fBackend.MouseUp(in.wnd, at, 1, 0);
    }
    // A layer gone: each view drops what it kept of it at its next draw.
    QuroLayer* below = fDoc->CountLayers() > 1 ? fDoc->Layer(0) : nullptr;
    if (below) {
        fDoc->RemoveLayer(below, true);
        delete below;
        first->DrawMe();
        second->DrawMe();
        EXPECT_EQ(first->LayerCaches().Count(), layers - 1);
        EXPECT_EQ(second->LayerCaches().Count(), layers - 1);
    }
    fView = first;
    fWnd = firstWnd;
    EXPECT_EQ(Console(), "");
}

// Ctrl+Z while a pan or a drag of the point tool is held: the history brings back the layers
// behind the move's back (the stars' fills recoloured before it, and the drag's own step), and
// the next moves show the restored document, as a fresh view does.
TEST_P(PartRedrawTest, AnUndoWhileAMoveIsHeldShowsTheRestoredDocument)
{
    constexpr uint32_t kRecoloured = 0xfa1414;
    AddStars(Mesh(), 4);
    OpenView();
    Use("RV_TranslatePoints");
    struct Case {
        const char* what;
        int button;
        bool everyPoint;
    };
    for (const Case& c : {Case{"pan", 2, false}, Case{"one point", 1, false}, Case{"every point", 1, true}}) {
        SCOPED_TRACE(c.what);
        Mesh()->SelectNone();
        if (c.everyPoint)
            Mesh()->SelectAll();
        fDoc->PrepUndo(fLayer);
        for (int i = 0; i < Mesh()->GetNumShapes(); ++i)
            Mesh()->GetShape(i)->fMyStyle.fFillCol.SetValue(0, rgb_color{250, 20, 20, 255});
        fLayer->SetCurFrame(fDoc->CurFrame());
        fView->DrawMe();
        ASSERT_GT(Shown().Count(kRecoloured), 0);
        RV_Point at;
        fView->Graphics()->WorldToScreen(Mesh()->GetPoint(50)->fPos, at);
        fBackend.MouseDown(fWnd, at, c.button, 0);
        for (int k = 0; k < 3; ++k) {
            at = RV_Point(at.x + 3, at.y);
            fBackend.MouseMove(fWnd, at, 0);
        }
        while (fDoc->IsUndoable())
            fDoc->Undo();
        // As the undo command does.
        fView->DrawMe();
        // (A whole draw in the middle of a pan may differ from a fresh one by the odd edge pixel:
        // the pan's offset is not a whole number in floats.)
        EXPECT_EQ(Shown().Count(kRecoloured), 0);
        for (int k = 0; k < 3; ++k) {
            at = RV_Point(at.x + 3, at.y);
            fBackend.MouseMove(fWnd, at, 0);
            EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0) << "move " << k;
        }
        fBackend.MouseUp(fWnd, at, c.button, 0);
        EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0);
    }
}

// A point's width or a dead end changed between two draws with nothing moved, alone (a part
// redraw) and with a zoom (a whole draw): the next draw shows it at once, in the artwork and its
// editing marks alike.
TEST_P(PartRedrawTest, AWidthOrADeadEndChangedBetweenDrawsShowsAtOnce)
{
    AddStars(Mesh(), 4);
    GiveStarsWidthsAndADeadEnd(Mesh());
    OpenView();
    Use("RV_TranslatePoints");
    fView->DrawMe();
    ASSERT_EQ(DifferFromAFreshView(), 0);
    for (const float zoom : {1.0f, 1.25f, 1.0f}) {
        for (int change = 0; change < 2; ++change) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << (change ? ", a dead end" : ", a width"));
            if (change == 0) {
                M_Point* point = Mesh()->GetPoint(62);
                point->fWidth.SetValue(0, point->fWidth.value > 0.02f ? 0.005f : 0.03f);
            } else {
                Mesh()->GetPoint(93)->fDeadEnd = !Mesh()->GetPoint(93)->fDeadEnd;
                Mesh()->GetPoint(71)->fDeadEnd = !Mesh()->GetPoint(71)->fDeadEnd;
            }
            fView->SetViewZoom(zoom);
            fView->DrawMe();
            EXPECT_EQ(DifferFromAFreshView(CopyAsItIs().get()), 0);
        }
    }
    EXPECT_EQ(Console(), "");
}

// A pan with the right button by whole pixels, each move checked against a second view drawing
// everything at the same offset; the number of moves drawn in part.
int PartRedrawTest::PanLikeAWholeRedraw(const std::vector<RV_Point>& moves, bool overACopy)
{
    OpenView();
    RV_Wnd* panned = fWnd;
    const std::unique_ptr<QuroDoc> copy = overACopy ? CopyAsItIs() : nullptr;
    auto* whole = new QuroView(RV_Rect(0, 0, 479, 479), copy ? copy.get() : fDoc.get(), 0, false);
    Host(whole, RV_Rect(700, 100, 1179, 579));
    RV_Wnd* wholeWnd = fWnd;
    fWnd = panned;
    whole->InitBackground();
    Use("RV_TranslatePoints");
    whole->SetCurTool(Tool("RV_TranslatePoints"));
    RV_Point at(240, 240);
    fBackend.MouseDown(fWnd, at, 2, 0);
    const int parts = fView->PartDraws();
    for (const RV_Point& move : moves) {
        at = RV_Point(at.x + move.x, at.y + move.y);
        fBackend.MouseMove(fWnd, at, 0);
        EXPECT_TRUE(fView->IsNavigating());
        whole->SetViewZoom(fView->ViewZoom());
        whole->SetViewOffset(fView->ViewOffset().x, fView->ViewOffset().y);
        whole->DrawMe();
        EXPECT_EQ(Shown().Changed(ShownIn(wholeWnd), RV_Rect(0, 0, 479, 479)), 0) << at.x << " " << at.y;
    }
    fBackend.MouseUp(fWnd, at, 2, 0);
    return fView->PartDraws() - parts;
}

// A pan in every direction (and back to where it began) over the grid of stars: the press drew
// and kept the picture, so the first move draws only what came into view, as the others do; the
// move by nothing draws nothing, the one past a quarter of the view all.
TEST_P(PartRedrawTest, APanShowsWhatAWholeRedrawAtTheSameOffsetShows)
{
    QuroGlobals::MarkZero = true;
    AddStars(Mesh(), 4);
    AddLoosePoints(Mesh());
    Mesh()->GetPoint(0)->fSelected = true;
    EXPECT_EQ(PanLikeAWholeRedraw({RV_Point(3, 0), RV_Point(0, -5), RV_Point(-7, 4), RV_Point(40, 30),
                                   RV_Point(-36, -29), RV_Point(0, 0), RV_Point(300, 0)}),
              5);
    QuroGlobals::MarkZero = false;
}

// The point tool's box round one star's points, panned from the middle of the view out over its
// left edge and back: the moves whose strips meet the box's outline draw it again there, and those
// whose strips miss it leave it as the kept picture has it. Checked against a view over the same
// document, and over a copy, so that between the pan's moves nothing else draws its layers and
// each move paints what the one before kept, moved along.
TEST_P(PartRedrawTest, APanOfTheToolsBoxOverTheEdgeShowsWhatAWholeRedrawShows)
{
    AddStars(Mesh(), 4);
    Mesh()->SelectNone();
    for (int i = 50; i < 60; ++i)  // the second star of the second row
        Mesh()->GetPoint(i)->fSelected = true;
    std::vector<RV_Point> moves(6, RV_Point(-40, 0));
    moves.insert(moves.end(), 6, RV_Point(40, 0));
    for (bool overACopy : {false, true}) {
        SCOPED_TRACE(overACopy ? "over a copy" : "over the document");
        EXPECT_EQ(PanLikeAWholeRedraw(moves, overACopy), static_cast<int>(moves.size()));
    }
}

// Over stars strewn across every edge of the view, whose outlines' construction lines leave it
// slanted, runs of moves along each axis both ways and slanted.
TEST_P(PartRedrawTest, APanOverStarsAcrossTheEdgesShowsWhatAWholeRedrawShows)
{
    strewnstars::Add(Mesh(), 600, 1.0f);
    std::vector<RV_Point> moves;
    for (const RV_Point& step :
         {RV_Point(4, 0), RV_Point(0, 3), RV_Point(-5, 0), RV_Point(0, -4), RV_Point(2, -1)})
        moves.insert(moves.end(), 3, step);
    const int64_t moved = fLayer->MovedShapes();
    EXPECT_EQ(PanLikeAWholeRedraw(moves), static_cast<int>(moves.size()));
    // The shapes in the strips were painted from their kept spans, moved along with the view.
    EXPECT_GT(fLayer->MovedShapes(), moved);
}

// The view's document opened from the checked-in ten layers of 200 strewn stars (every point of
// each layer selected, as the file has them) at frame 1, its top layer selected; false when it
// cannot be read.
static std::unique_ptr<QuroDoc> OpenTenLayers()
{
    RV_FileStream stream;
    const std::string path = std::string(treepaths::SourceDir()) + "/bench/data/stars-2000.vlmr";
    if (stream.Open(path.c_str(), true) != 0)
        return nullptr;
    auto doc = std::make_unique<QuroDoc>(&stream);
    if (doc->IsCorrupt() || doc->CountLayers() != 10)
        return nullptr;
    doc->SetSelLayer(doc->Layer(doc->CountLayers() - 1));
    doc->SetCurFrame(1);
    return doc;
}

class HeldMovesTest : public ShippedToolsTest {
protected:
    // The whole comparisons every vector layer has made so far.
    int Comparisons() const
    {
        int count = 0;
        for (int i = 0; i < fDoc->CountLayers(); ++i)
            if (auto* layer = dynamic_cast<MeshLayer*>(fDoc->Layer(i)))
                count += layer->EditComparisons();
        return count;
    }
    // Point `index` of the selected layer in view pixels, through the layer's transform.
    RV_Point PixelOfPoint(int index)
    {
        auto* layer = static_cast<MeshLayer*>(fDoc->SelLayer());
        RV_Matrix parentFromLayer;
        layer->GetLayerTransform(fDoc->CurFrame(), &parentFromLayer, fDoc.get());
        XGraphics* g = fView->Graphics();
        g->Push();
        g->ApplyMatrix(parentFromLayer);
        RV_Point at;
        g->WorldToScreen(layer->Mesh()->GetPoint(index)->fPos, at);
        g->Pop();
        return at;
    }
    // The first point of the selected layer in the middle of the view, for a press to pick
    // (it or a neighbour); -1 when there is none.
    int InnerPoint()
    {
        M_Mesh* mesh = static_cast<MeshLayer*>(fDoc->SelLayer())->Mesh();
        for (int i = 0; i < mesh->GetNumPoints(); ++i) {
            const RV_Point at = PixelOfPoint(i);
            if (at.x >= 120 && at.x <= 360 && at.y >= 120 && at.y <= 360)
                return i;
        }
        return -1;
    }
    // Pressed at `at` with the button, moved by (dx, dy) kMoves times, released: after the first
    // move (which may compare what the press changed) no layer compares itself whole again, and
    // with `inPart` every other move redraws only what changed. `afterMove`, when given, is called
    // after each move with its number (0 the first).
    void HoldAndMove(RV_Point at, int button, RV_Point step, bool inPart,
                     const std::function<void(int)>& afterMove = nullptr)
    {
        constexpr int kMoves = 8;
        fBackend.MouseDown(fWnd, at, button, 0);
        at = RV_Point(at.x + step.x, at.y + step.y);
        fBackend.MouseMove(fWnd, at, 0);
        const int comparisons = Comparisons();
        const int parts = fView->PartDraws();
        int counted = 0;
        for (int i = 0; i < kMoves; ++i) {
            if (i > 0) {
                at = RV_Point(at.x + step.x, at.y + step.y);
                fBackend.MouseMove(fWnd, at, 0);
            }
            // What the check draws and compares is not the move's.
            const int before = Comparisons();
            if (afterMove)
                afterMove(i);
            counted += Comparisons() - before;
        }
        EXPECT_EQ(Comparisons() - comparisons - counted, 0);
        EXPECT_EQ(fView->PartDraws() - parts, inPart ? kMoves - 1 : 0);
        fBackend.MouseUp(fWnd, at, button, 0);
    }
    // The selected layer's shapes whose every point lies at least `margin` pixels inside the view.
    int ShapesInside(int margin)
    {
        M_Mesh* mesh = static_cast<MeshLayer*>(fDoc->SelLayer())->Mesh();
        int inside = 0;
        for (int i = 0; i < mesh->GetNumShapes(); ++i) {
            const M_Shape* shape = mesh->GetShape(i);
            bool in = shape->GetNumEdges() > 0;
            for (int e = 0; in && e < shape->GetNumEdges(); ++e) {
                int curve = 0, segment = 0;
                M_Curve* c = mesh->EdgeCurve(shape, e, &curve, &segment);
                M_Point* point = c ? c->GetPoint(segment) : nullptr;
                const RV_Point at = point ? PixelOfPoint(mesh->GetPointID(point)) : RV_Point(-1, -1);
                in = at.x >= margin && at.y >= margin && at.x <= 479 - margin && at.y <= 479 - margin;
            }
            inside += in ? 1 : 0;
        }
        return inside;
    }
    // A pan, a drag of one point and a drag of every point of the selected layer (which draws
    // everything, moving the shapes' kept spans, instead of comparing).
    void PanAndDrag()
    {
        OpenView();
        Use("RV_TranslatePoints");
        M_Mesh* mesh = static_cast<MeshLayer*>(fDoc->SelLayer())->Mesh();
        mesh->SelectNone();
        fView->DrawMe();
        {
            SCOPED_TRACE("pan");
            HoldAndMove(RV_Point(240, 240), 2, RV_Point(4, 0), true);
        }
        const int tip = InnerPoint();
        ASSERT_GE(tip, 0);
        for (bool all : {false, true}) {
            SCOPED_TRACE(all ? "every point" : "one point");
            mesh->SelectNone();
            if (all)
                mesh->SelectAll();
            fView->DrawMe();
            std::vector<RV_Vector2> pressed;
            for (int i = 0; i < mesh->GetNumPoints(); ++i)
                pressed.push_back(mesh->GetPoint(i)->fPos);
            // The press picks the point under it (or a neighbour) unless every point is selected.
            HoldAndMove(PixelOfPoint(tip), 1, RV_Point(3, 2), !all);
            int moved = 0;
            for (int i = 0; i < mesh->GetNumPoints(); ++i)
                moved += mesh->GetPoint(i)->fPos.x != pressed[static_cast<size_t>(i)].x ? 1 : 0;
            EXPECT_EQ(moved, all ? mesh->GetNumPoints() : 1);
        }
        EXPECT_EQ(Console(), "");
    }
    // A view over a copy read back from the saved text, drawn whole whenever asked at fView's zoom
    // and offset with its points where the document's are: its layers keep their own spans, made
    // and moved by the same draws as the document's would be without a held move's notes. (A view
    // drawn from nothing may differ by the odd edge pixel once a pan moved the kept spans: they
    // move by whole pixels to a 256th.)
    struct Twin {
        std::unique_ptr<QuroDoc> copy;
        QuroView* view = nullptr;
        RV_Wnd* wnd = nullptr;
    };
    Twin OpenTwin()
    {
        Twin twin;
        twin.copy = CopyAsItIs();
        RV_Wnd* shown = fWnd;
        twin.view = new QuroView(RV_Rect(0, 0, 479, 479), twin.copy.get(), 0, false);
        Host(twin.view, RV_Rect(700, 100, 1179, 579));
        twin.wnd = fWnd;
        fWnd = shown;
        twin.view->InitBackground();
        twin.view->SetCurTool(Tool("RV_TranslatePoints"));
        DrawTwin(twin);
        return twin;
    }
    void DrawTwin(Twin& twin)
    {
        for (int l = 0; l < fDoc->CountLayers() && l < twin.copy->CountLayers(); ++l) {
            M_Mesh* from = static_cast<MeshLayer*>(fDoc->Layer(l))->Mesh();
            M_Mesh* to = static_cast<MeshLayer*>(twin.copy->Layer(l))->Mesh();
            for (int i = 0; i < to->GetNumPoints() && i < from->GetNumPoints(); ++i) {
                to->GetPoint(i)->fPos = from->GetPoint(i)->fPos;
                to->GetPoint(i)->fSelected = from->GetPoint(i)->fSelected;
            }
        }
        twin.view->SetViewZoom(fView->ViewZoom());
        twin.view->SetViewOffset(fView->ViewOffset().x, fView->ViewOffset().y);
        twin.view->DrawMe();
    }
    int DifferFromTwin(Twin& twin)
    {
        DrawTwin(twin);
        return Shown().Changed(ShownIn(twin.wnd), RV_Rect(0, 0, 479, 479));
    }
    // A pan, then at once a drag of one point or of every point of the selected layer, each move
    // checked against a twin over a copy (a view over the document itself would make the layer's
    // kept spans again). In the drag of every point each move after the first paints every shape
    // from what was kept, moved along, but those over the view's edge: the pan left the spans
    // made before it moved, and the drag moves them on.
    void DragAfterAPan(bool all)
    {
        OpenView();
        Use("RV_TranslatePoints");
        auto* layer = static_cast<MeshLayer*>(fDoc->SelLayer());
        M_Mesh* mesh = layer->Mesh();
        mesh->SelectNone();
        fView->DrawMe();
        const int tip = InnerPoint();
        ASSERT_GE(tip, 0);
        Twin twin = OpenTwin();
        {
            SCOPED_TRACE("pan");
            HoldAndMove(RV_Point(240, 240), 2, RV_Point(4, 0), true,
                        [&](int move) { EXPECT_EQ(DifferFromTwin(twin), 0) << "move " << move; });
        }
        SCOPED_TRACE(all ? "every point after a pan" : "one point after a pan");
        if (all)
            mesh->SelectAll();
        fView->DrawMe();
        // Well inside, at the drag's start, for the pen, the clip's margin and the moves.
        const int inside = ShapesInside(6);
        ASSERT_GT(inside, mesh->GetNumShapes() / 3);
        int64_t moved = layer->MovedShapes();
        HoldAndMove(PixelOfPoint(tip), 1, RV_Point(3, 2), !all, [&](int move) {
            const int64_t paintedMoved = layer->MovedShapes() - moved;
            moved = layer->MovedShapes();
            if (all && move > 0) {
                EXPECT_GE(paintedMoved, inside) << "move " << move;
                EXPECT_LE(paintedMoved, mesh->GetNumShapes()) << "move " << move;
            }
            EXPECT_EQ(DifferFromTwin(twin), 0) << "move " << move;
        });
        EXPECT_EQ(DifferFromTwin(twin), 0);
        EXPECT_EQ(Console(), "");
    }
    // The other way round: a drag of every point, then a pan, whose strips paint the shapes'
    // spans kept from before the drag moved by the pan alone beyond what the drag moved them.
    void PanAfterADrag()
    {
        OpenView();
        Use("RV_TranslatePoints");
        M_Mesh* mesh = static_cast<MeshLayer*>(fDoc->SelLayer())->Mesh();
        mesh->SelectAll();
        fView->DrawMe();
        const int tip = InnerPoint();
        ASSERT_GE(tip, 0);
        Twin twin = OpenTwin();
        auto check = [&](int move) { EXPECT_EQ(DifferFromTwin(twin), 0) << "move " << move; };
        {
            SCOPED_TRACE("every point");
            HoldAndMove(PixelOfPoint(tip), 1, RV_Point(3, 2), false, check);
        }
        SCOPED_TRACE("pan after a drag of every point");
        mesh->SelectNone();
        fView->DrawMe();
        HoldAndMove(RV_Point(240, 240), 2, RV_Point(4, 0), true, check);
        EXPECT_EQ(DifferFromTwin(twin), 0);
    }
};

// Held pans and drags of the point tool build each move on what they kept: no layer compares
// itself whole again on one layer of 2,000 strewn stars under the camera (a pan moves the z column
// of a layer's matrix, which moves none of its points) ...
TEST_F(HeldMovesTest, OnOneLayerOfStrewnStarsCompareNoLayerAgain)
{
    fDoc->SetAllow3D(true);
    strewnstars::Add(Mesh(), 2000, 1.0f);
    fDoc->SetCurFrame(1);
    PanAndDrag();
}

// ... nor on ten layers whose lower ones have every point selected: a drag moves only the selected
// layer's points, so only that layer's share of moving shapes makes a drag draw everything.
TEST_F(HeldMovesTest, OnTenLayersCompareNoLayerAgain)
{
    fDoc = OpenTenLayers();
    ASSERT_NE(fDoc, nullptr);
    fLayer = static_cast<MeshLayer*>(fDoc->SelLayer());
    PanAndDrag();
}

// A drag straight after a pan keeps its way of building on what was kept: one layer of 2,000
// strewn stars ...
TEST_F(HeldMovesTest, OnOneLayerOfStrewnStarsADragAfterAPanPaintsWhatWasKept)
{
    fDoc->SetAllow3D(true);
    strewnstars::Add(Mesh(), 2000, 1.0f);
    fDoc->SetCurFrame(1);
    for (bool all : {true, false})
        DragAfterAPan(all);
}

// A pan after a drag of every point shows the shapes where the drag left them.
TEST_F(HeldMovesTest, OnOneLayerOfStrewnStarsAPanAfterADragShowsWhereTheDragLeftTheShapes)
{
    fDoc->SetAllow3D(true);
    strewnstars::Add(Mesh(), 2000, 1.0f);
    fDoc->SetCurFrame(1);
    PanAfterADrag();
}

// ... and the top of ten layers.
TEST_F(HeldMovesTest, OnTenLayersADragAfterAPanPaintsWhatWasKept)
{
    for (bool all : {true, false}) {
        fDoc = OpenTenLayers();
        ASSERT_NE(fDoc, nullptr);
        fLayer = static_cast<MeshLayer*>(fDoc->SelLayer());
        DragAfterAPan(all);
        CloseWindows();
    }
}

// A script that picks and then only asks for a refresh shows the picture, not the pick pass.
TEST_F(ShippedToolsTest, ARefreshAfterAPickShowsThePicture)
{
    OpenView();
    Use("RV_DrawRectangle");
    Drag(RV_Point(120, 120), RV_Point(360, 360));
    fView->DrawMe();
    const Screen before = Shown();
    EXPECT_GE(fView->PickPoint(RV_Point(120, 120), 3), 0);
    fView->Refresh();
    EXPECT_EQ(Shown().Changed(before, RV_Rect(0, 0, 479, 479)), 0);
}

TEST_F(ShippedToolsTest, DeleteEdgeOnTheSquareLeavesThreeSegmentsAndNoShape)
{
    OpenView();
    Use("RV_DrawRectangle");
    Drag(RV_Point(120, 120), RV_Point(360, 360));
    ASSERT_EQ(Mesh()->GetNumShapes(), 1);
    const std::string before = SavedText(fDoc.get());

    Use("RV_DeleteEdge");
    Click(RV_Point(240, 120));  // the middle of the top edge
    EXPECT_EQ(Console(), "");
    std::unique_ptr<QuroDoc> back = ReadBack();
    M_Mesh* mesh = FirstMesh(back.get());
    ASSERT_NE(mesh, nullptr);
    int segments = 0;
    for (int c = 0; c < mesh->GetNumCurves(); ++c)
        segments += mesh->GetCurve(c)->GetNumSegments();
    EXPECT_EQ(segments, 3);
    EXPECT_EQ(mesh->GetNumShapes(), 0);

    fDoc->Undo();
    EXPECT_EQ(SavedText(fDoc.get()), before);
}

TEST_F(ShippedToolsTest, TranslateLayerKeysTheTranslationAtTheFrame)
{
    OpenView();
    fDoc->SetCurFrame(5);
    const std::string before = SavedText(fDoc.get());
    Use("RV_TranslateLayer");
    Drag(RV_Point(240, 240), RV_Point(288, 240));
    EXPECT_EQ(Console(), "");
    std::unique_ptr<QuroDoc> back = ReadBack();
    QuroLayer* layer = back->Layer(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->fTranslation.HasKey(5));
    EXPECT_NEAR(layer->fTranslation.GetValue(5).x, 0.2f, kTolerance);
    EXPECT_NEAR(layer->fTranslation.GetValue(5).y, 0.0f, kTolerance);
    EXPECT_NEAR(layer->fTranslation.GetValue(0).x, 0.0f, kTolerance);
    fDoc->Undo();
    EXPECT_EQ(SavedText(fDoc.get()), before);
}

TEST_F(ShippedToolsTest, HideEdgeAndCurvatureChangeTheClickedEdgeAndPoint)
{
    OpenView();
    Use("RV_DrawRectangle");
    Drag(RV_Point(120, 120), RV_Point(360, 360));
    ASSERT_EQ(Mesh()->GetNumCurves(), 1);

    const std::string beforeHide = SavedText(fDoc.get());
    Use("RV_HideEdge");
    Click(RV_Point(240, 120));  // the top edge, from the first corner to the second
    std::unique_ptr<QuroDoc> back = ReadBack();
    ASSERT_NE(FirstMesh(back.get()), nullptr);
    M_Curve* curve = FirstMesh(back.get())->GetCurve(0);
    EXPECT_FALSE(curve->IsSegmentOn(0));
    EXPECT_TRUE(curve->IsSegmentOn(1));
    fDoc->Undo();
    EXPECT_EQ(SavedText(fDoc.get()), beforeHide);

    const std::string beforeCurve = SavedText(fDoc.get());
    Use("RV_Curvature");
    Drag(RV_Point(120, 120), RV_Point(220, 120));  // 100 pixels to the right on the first corner
    back = ReadBack();
    ASSERT_NE(FirstMesh(back.get()), nullptr);
    EXPECT_NEAR(FirstMesh(back.get())->GetCurve(0)->GetCurvature(0, 0), 0.5f, 1e-4f);
    EXPECT_NEAR(FirstMesh(back.get())->GetCurve(0)->GetCurvature(1, 0), 0.0f, 1e-4f);
    EXPECT_EQ(Console(), "");
    fDoc->Undo();
    EXPECT_EQ(SavedText(fDoc.get()), beforeCurve);
}

TEST_F(ShippedToolsTest, ZoomViewChangesTheZoomAndRecordsNoUndoStep)
{
    OpenView();
    const int steps = fDoc->CountUndoSteps();
    const std::string before = SavedText(fDoc.get());
    Use("RV_ZoomView");
    Drag(RV_Point(240, 240), RV_Point(320, 240));
    EXPECT_EQ(Console(), "");
    EXPECT_GT(std::fabs(fView->ViewZoom() - 1.0f), 0.01f);
    EXPECT_EQ(fDoc->CountUndoSteps(), steps);
    EXPECT_EQ(SavedText(fDoc.get()), before);
}

TEST_F(ShippedToolsTest, TheMenuScriptsFlipTheSelectionAndReleaseBindings)
{
    OpenView();
    Use("RV_DrawRectangle");
    Drag(RV_Point(120, 120), RV_Point(240, 300));  // x -0.5 ... 0, y -0.25 ... 0.5
    ASSERT_EQ(Mesh()->GetNumPoints(), 4);
    std::vector<MenuScript*> scripts;
    for (const char* name : {"RV_FlipHorizontal", "RV_FlipVertical", "RV_ReleaseBindings"}) {
        MenuScript* found = nullptr;
        for (int i = 0; i < fManager->fMenuScripts.Count(); ++i) {
            auto* script = static_cast<MenuScript*>(fManager->fMenuScripts[i]);
            if (script->fTableName == name)
                found = script;
        }
        ASSERT_NE(found, nullptr) << name;
        EXPECT_NE(found->fUILabel, "<No Label>");
        scripts.push_back(found);
    }
    EXPECT_EQ(scripts[0]->fSubMenu, "Draw");
    EXPECT_EQ(scripts[2]->fSubMenu, "Bone");

    Mesh()->SelectAll();
    {
        ScriptInterface si(fDoc.get(), fView);
        scripts[0]->Run(&si);
    }
    // Mirrored about x = -0.25: the first corner comes to the right.
    EXPECT_NEAR(Mesh()->GetPoint(0)->fPos.x, 0.0f, kTolerance);
    EXPECT_NEAR(Mesh()->GetPoint(1)->fPos.x, -0.5f, kTolerance);
    {
        ScriptInterface si(fDoc.get(), fView);
        scripts[1]->Run(&si);
    }
    EXPECT_NEAR(Mesh()->GetPoint(0)->fPos.y, -0.25f, kTolerance);
    EXPECT_NEAR(Mesh()->GetPoint(2)->fPos.y, 0.5f, kTolerance);

    for (int i = 0; i < 4; ++i)
        Mesh()->GetPoint(i)->fParent = 0;
    const std::string before = SavedText(fDoc.get());
    {
        ScriptInterface si(fDoc.get(), fView);
        scripts[2]->Run(&si);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Mesh()->GetPoint(i)->fParent, -1) << i;
    EXPECT_EQ(Console(), "");
    fDoc->Undo();
    EXPECT_EQ(SavedText(fDoc.get()), before);
}

TEST_F(ShippedToolsTest, VideoTrackingAddsAPointWhereClickedAndADragMovesIt)
{
    TempFolder folder("shipped-tracking");
    ASSERT_TRUE(folder.Made());
    ImageLayer* layer = AddStill(fDoc.get(), folder);
    ASSERT_NE(layer, nullptr);
    OpenView();
    Use("RV_VideoTracking");
    {
        ScriptInterface si(fDoc.get(), fView);
        EXPECT_TRUE(Tool("RV_VideoTracking")->IsRelevant(&si));
    }

    Click(RV_Point(180, 200));  // image pixel (15, 20)
    ASSERT_EQ(layer->CountTrackingPoints(), 1);
    TrackingPoint* point = layer->GetTrackingPoint(0);
    EXPECT_TRUE(point->fSelected);
    EXPECT_NEAR(point->fAnimPos.GetValue(0).x, 15.0f, 0.01f);
    EXPECT_NEAR(point->fAnimPos.GetValue(0).y, 20.0f, 0.01f);

    // A press on the marker drags it: 12 view pixels right and up are 3 image pixels.
    Drag(RV_Point(180, 200), RV_Point(192, 188));
    ASSERT_EQ(layer->CountTrackingPoints(), 1);
    EXPECT_NEAR(point->fAnimPos.GetValue(0).x, 18.0f, 0.01f);
    EXPECT_NEAR(point->fAnimPos.GetValue(0).y, 17.0f, 0.01f);

    // A click away from it adds a second point and selects only that one.
    Click(RV_Point(300, 300));
    ASSERT_EQ(layer->CountTrackingPoints(), 2);
    EXPECT_FALSE(layer->GetTrackingPoint(0)->fSelected);
    EXPECT_TRUE(layer->GetTrackingPoint(1)->fSelected);
    EXPECT_NEAR(layer->GetTrackingPoint(1)->fAnimPos.GetValue(0).x, 45.0f, 0.01f);
    EXPECT_EQ(Console(), "");
}

TEST_F(ShippedToolsTest, VideoTrackingIsNotRelevantOnAVectorLayer)
{
    OpenView();
    ScriptInterface si(fDoc.get(), fView);
    EXPECT_FALSE(Tool("RV_VideoTracking")->IsRelevant(&si));
}

// ---------------------------------------------------------------------------------------------
// Drawing and layer tools
// ---------------------------------------------------------------------------------------------

TEST_F(ShippedToolsTest, FreehandDrawsACurveAlongTheDragWithItsOptions)
{
    OpenView();
    struct Case {
        const char* options;
        bool closed;
        bool filled;
    };
    const Case cases[] = {
        {"", false, false},  // the defaults: an open, outlined stroke
        {"RV_Freehand.options.close = true RV_Freehand.options.fill = true", true, true},
        // An open curve is never filled.
        {"RV_Freehand.options.close = false RV_Freehand.options.fill = true", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Lua(c.options);
        const std::string before = SavedText(fDoc.get());
        Use("RV_Freehand");
        fBackend.MouseDown(fWnd, RV_Point(120, 240), 1, 0);
        for (int x = 140; x <= 360; x += 20)
            fBackend.MouseMove(fWnd, RV_Point(x, 240 - (x - 120) / 4), 0);
        fBackend.MouseUp(fWnd, RV_Point(360, 180), 1, 0);
        EXPECT_EQ(Console(), "");

        std::unique_ptr<QuroDoc> back = ReadBack();
        M_Mesh* mesh = FirstMesh(back.get());
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetNumCurves(), 1);
        EXPECT_EQ(mesh->GetCurve(0)->fClosed, c.closed);
        ASSERT_GE(mesh->GetNumPoints(), 4);
        const int last = mesh->GetNumPoints() - 1;
        EXPECT_NEAR(mesh->GetPoint(0)->fPos.x, -0.5f, kTolerance);
        EXPECT_NEAR(mesh->GetPoint(0)->fPos.y, 0.0f, kTolerance);
        EXPECT_NEAR(mesh->GetPoint(last)->fPos.x, 0.5f, kTolerance);
        EXPECT_NEAR(mesh->GetPoint(last)->fPos.y, 0.25f, kTolerance);
        // Every point lies on the dragged line y = (x + 0.5) / 4.
        for (int i = 0; i <= last; ++i) {
            const RV_Vector2 p = mesh->GetPoint(i)->fPos;
            EXPECT_NEAR(p.y, (p.x + 0.5f) / 4.0f, kTolerance) << i;
        }
        ASSERT_EQ(mesh->GetNumShapes(), 1);
        EXPECT_EQ(mesh->GetShape(0)->fHasFill, c.filled);
        EXPECT_TRUE(mesh->GetShape(0)->fHasOutline);

        fDoc->Undo();
        EXPECT_EQ(SavedText(fDoc.get()), before);
    }
}

TEST_F(ShippedToolsTest, LineWidthWidensTheSelectedPointsAndKeysOtherFrames)
{
    OpenView();
    Use("RV_DrawRectangle");
    Drag(RV_Point(120, 120), RV_Point(360, 360));
    ASSERT_EQ(Mesh()->GetNumPoints(), 4);
    float base = 0.0f;
    {
        ScriptInterface si(fDoc.get(), fView);
        base = si.NewShapeLineWidth();
    }
    struct Case {
        int frame;
    };
    for (const Case c : {Case{0}, Case{6}}) {
        SCOPED_TRACE(c.frame);
        fDoc->SetCurFrame(c.frame);
        Mesh()->SelectAll();
        const std::string before = SavedText(fDoc.get());
        Use("RV_LineWidth");
        // 100 pixels: the width of ten, a line width counting one pixel as 1 / 480.
        Drag(RV_Point(240, 240), RV_Point(340, 240));
        EXPECT_EQ(Console(), "");
        std::unique_ptr<QuroDoc> back = ReadBack();
        M_Mesh* mesh = FirstMesh(back.get());
        ASSERT_NE(mesh, nullptr);
        for (int i = 0; i < 4; ++i) {
            M_Point* p = mesh->GetPoint(i);
            EXPECT_NEAR(p->fWidth.GetValue(c.frame), base + 10.0f / 480.0f, 1e-4f) << i;
            if (c.frame != 0) {
                EXPECT_TRUE(p->fWidth.HasKey(c.frame)) << i;
                EXPECT_LT(p->fWidth.GetValue(0), 0.0f) << i;
            }
        }
        fDoc->Undo();
        EXPECT_EQ(SavedText(fDoc.get()), before);
    }
}

TEST_F(ShippedToolsTest, ScaleAndRotateLayerKeyTheirChannelsAtTheFrame)
{
    OpenView();
    struct Case {
        const char* tool;
        RV_Point from, to;
        std::function<void(QuroLayer*)> check;
    };
    const Case cases[] = {
        {"RV_ScaleLayer", RV_Point(240, 240), RV_Point(340, 240),
         [](QuroLayer* layer) {
             EXPECT_TRUE(layer->fScale.HasKey(5));
             EXPECT_NEAR(layer->fScale.GetValue(5).x, 2.0f, 1e-3f);
             EXPECT_NEAR(layer->fScale.GetValue(5).y, 2.0f, 1e-3f);
             EXPECT_NEAR(layer->fScale.GetValue(0).x, 1.0f, 1e-6f);
         }},
        // A quarter turn counter-clockwise about the layer's origin at the view's centre.
        {"RV_RotateLayer", RV_Point(360, 240), RV_Point(240, 120),
         [](QuroLayer* layer) {
             EXPECT_TRUE(layer->fRotationZ.HasKey(5));
             EXPECT_NEAR(layer->fRotationZ.GetValue(5), M_PI / 2, 1e-3);
             EXPECT_NEAR(layer->fRotationZ.GetValue(0), 0.0f, 1e-6f);
         }},
    };
    fDoc->SetCurFrame(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const std::string before = SavedText(fDoc.get());
        Use(c.tool);
        Drag(c.from, c.to);
        EXPECT_EQ(Console(), "");
        std::unique_ptr<QuroDoc> back = ReadBack();
        ASSERT_NE(back->Layer(0), nullptr);
        c.check(back->Layer(0));
        fDoc->Undo();
        EXPECT_EQ(SavedText(fDoc.get()), before);
    }
}

// ---------------------------------------------------------------------------------------------
// Bone tools
// ---------------------------------------------------------------------------------------------

TEST_F(ShippedToolsTest, BoneToolsAreRelevantOnBoneLayersAndBindPointsInsideThem)
{
    const char* const boneTools[] = {"RV_AddBone",      "RV_SelectBone", "RV_TranslateBone",
                                     "RV_RotateBone",   "RV_ScaleBone",  "RV_ManipulateBones",
                                     "RV_BoneStrength", "RV_OffsetBone"};
    OpenView();
    {
        ScriptInterface si(fDoc.get(), fView);
        for (const char* name : boneTools)
            EXPECT_FALSE(Tool(name)->IsRelevant(&si)) << name;
        EXPECT_FALSE(Tool("RV_BindPoints")->IsRelevant(&si));
    }
    AddBones();
    {
        ScriptInterface si(fDoc.get(), fView);
        EXPECT_TRUE(Tool("RV_BindPoints")->IsRelevant(&si));
        for (const char* name : boneTools)
            EXPECT_FALSE(Tool(name)->IsRelevant(&si)) << name;
    }
    fDoc->SetSelLayer(fBones);
    {
        ScriptInterface si(fDoc.get(), fView);
        for (const char* name : boneTools)
            EXPECT_TRUE(Tool(name)->IsRelevant(&si)) << name;
        EXPECT_FALSE(Tool("RV_BindPoints")->IsRelevant(&si));
        EXPECT_TRUE(Tool("RV_AddBone")->IsEnabled(&si));
    }
    // Bones are laid out in the rest pose only.
    fDoc->SetCurFrame(4);
    ScriptInterface si(fDoc.get(), fView);
    EXPECT_FALSE(Tool("RV_AddBone")->IsEnabled(&si));
}

TEST_F(ShippedToolsTest, AddBoneDragsMakeABoneAndItsChild)
{
    auto* bones = new BoneLayer();
    fDoc->AddLayer(bones, true);
    fDoc->SetSelLayer(bones);
    OpenView();
    const std::string before = SavedText(fDoc.get());
    Use("RV_AddBone");
    Drag(RV_Point(240, 240), RV_Point(360, 240));  // (0, 0) to (0.5, 0)
    Drag(RV_Point(360, 240), RV_Point(360, 120));  // on to (0.5, 0.5), from the selected bone
    EXPECT_EQ(Console(), "");

    Rig rig = ReadBackRig(0);
    ASSERT_NE(rig.skeleton, nullptr);
    ASSERT_EQ(rig.skeleton->GetNumBones(), 2);
    M_Bone* root = rig.skeleton->GetBone(0);
    M_Bone* child = rig.skeleton->GetBone(1);
    EXPECT_EQ(root->fParent, -1);
    EXPECT_NEAR(root->fLength, 0.5f, kTolerance);
    EXPECT_NEAR(root->fAnimAngle.GetValue(0), 0.0f, 0.01f);
    EXPECT_EQ(child->fParent, 0);
    EXPECT_TRUE(child->fSelected);
    EXPECT_FALSE(root->fSelected);
    EXPECT_NEAR(child->fLength, 0.5f, kTolerance);
    // In its parent's frame: at the parent's tip, a quarter turn from it.
    EXPECT_NEAR(child->fAnimPos.GetValue(0).x, 0.5f, kTolerance);
    EXPECT_NEAR(child->fAnimPos.GetValue(0).y, 0.0f, kTolerance);
    EXPECT_NEAR(child->fAnimAngle.GetValue(0), M_PI / 2, 0.01);
    rig.skeleton->UpdateBoneMatrix(-1);
    EXPECT_NEAR(child->fRestTip.x, 0.5f, kTolerance);
    EXPECT_NEAR(child->fRestTip.y, 0.5f, kTolerance);

    // A click without a drag adds nothing, not even an undo step.
    const int steps = fDoc->CountUndoSteps();
    Click(RV_Point(120, 120));
    EXPECT_EQ(bones->Skeleton()->GetNumBones(), 2);
    EXPECT_EQ(fDoc->CountUndoSteps(), steps);

    fDoc->Undo();
    fDoc->Undo();
    EXPECT_EQ(SavedText(fDoc.get()), before);
}

TEST_F(ShippedToolsTest, BindPointsGivesTheSelectedPointsTheClickedBoneAndAltReleasesThem)
{
    AddBones();
    OpenView();
    Use("RV_DrawRectangle");
    Drag(RV_Point(300, 216), RV_Point(336, 264));
    M_Mesh* mesh = fBoundLayer->Mesh();
    ASSERT_EQ(mesh->GetNumPoints(), 4);
    mesh->SelectAll();
    mesh->GetPoint(3)->fSelected = false;

    struct Case {
        unsigned modifiers;
        int expected;
    };
    for (const Case c : {Case{0, 0}, Case{kOptionModifier, -1}}) {
        SCOPED_TRACE(c.modifiers);
        const std::string before = SavedText(fDoc.get());
        Use("RV_BindPoints");
        Click(RV_Point(300, 240), c.modifiers);  // on the bone
        EXPECT_EQ(Console(), "");
        Rig rig = ReadBackRig(0);
        ASSERT_NE(rig.mesh, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rig.mesh->GetPoint(i)->fParent, c.expected) << i;
        // The unselected point keeps its binding.
        EXPECT_EQ(rig.mesh->GetPoint(3)->fParent, mesh->GetPoint(3)->fParent);
        EXPECT_NE(rig.mesh->GetPoint(3)->fParent, 0);
        fDoc->Undo();
        EXPECT_EQ(SavedText(fDoc.get()), before);
        if (c.modifiers == 0)
            Click(RV_Point(300, 240));  // bound again, for the release
    }
}

TEST_F(ShippedToolsTest, ManipulateBonesAtFrameTenKeysTheAngleAndMovesTheBoundPoints)
{
    AddBones();
    OpenView();
    const std::vector<RV_Vector2> rest = DrawBoundRectangle();
    ASSERT_EQ(rest.size(), 4u);

    fDoc->SetSelLayer(fBones);
    fDoc->SetCurFrame(10);
    const std::string before = SavedText(fDoc.get());
    Use("RV_ManipulateBones");
    Drag(RV_Point(360, 240), RV_Point(240, 120));  // the tip to (0, 0.5): a quarter turn
    EXPECT_EQ(Console(), "");

    Rig rig = ReadBackRig(10);
    ASSERT_NE(rig.skeleton, nullptr);
    ASSERT_NE(rig.mesh, nullptr);
    M_Bone* bone = rig.skeleton->GetBone(0);
    ASSERT_NE(bone, nullptr);
    EXPECT_TRUE(bone->fAnimAngle.HasKey(10));
    EXPECT_NEAR(bone->fAnimAngle.GetValue(10), M_PI / 2, 0.02);
    EXPECT_NEAR(bone->fAnimAngle.GetValue(0), 0.0f, 1e-6f);
    // At frame 10 the bound points have turned with the bone about its base: (x, y) to (-y, x).
    for (int i = 0; i < 4; ++i) {
        const RV_Vector2 p = rig.mesh->GetPoint(i)->fPos;
        EXPECT_NEAR(p.x, -rest[i].y, 0.01f) << i;
        EXPECT_NEAR(p.y, rest[i].x, 0.01f) << i;
    }
    rig.doc->SetCurFrame(0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(rig.mesh->GetPoint(i)->fPos.x, rest[i].x, kTolerance) << i;
        EXPECT_NEAR(rig.mesh->GetPoint(i)->fPos.y, rest[i].y, kTolerance) << i;
    }

    fDoc->Undo();
    EXPECT_EQ(SavedText(fDoc.get()), before);
}

// While the tip is dragged the bound points already follow the bone, before any frame change.
TEST_F(ShippedToolsTest, ManipulateBonesTurnsTheBoundPointsWhileTheButtonIsHeld)
{
    AddBones();
    OpenView();
    const std::vector<RV_Vector2> rest = DrawBoundRectangle();
    ASSERT_EQ(rest.size(), 4u);
    M_Mesh* mesh = fBoundLayer->Mesh();
    fDoc->SetSelLayer(fBones);
    fDoc->SetCurFrame(10);
    Use("RV_ManipulateBones");
    fView->DrawMe();
    const Screen before = Shown();
    fBackend.MouseDown(fWnd, RV_Point(360, 240), 1, 0);
    fBackend.MouseMove(fWnd, RV_Point(330, 150), 0);
    fBackend.MouseMove(fWnd, RV_Point(240, 120), 0);  // the tip to (0, 0.5): a quarter turn
    EXPECT_EQ(Console(), "");
    for (int i = 0; i < 4; ++i) {
        const RV_Vector2 p = mesh->GetPoint(i)->fPos;
        EXPECT_NEAR(p.x, -rest[i].y, 0.01f) << i;
        EXPECT_NEAR(p.y, rest[i].x, 0.01f) << i;
    }
    // On the screen the shape left its rest place (x 300 ... 336) for the turned one above the base.
    const Screen held = Shown();
    EXPECT_GT(held.Changed(before, RV_Rect(305, 225, 331, 255)), 26 * 30 / 2);
    EXPECT_GT(held.Changed(before, RV_Rect(225, 145, 255, 171)), 26 * 30 / 2);
    fBackend.MouseUp(fWnd, RV_Point(240, 120), 1, 0);
    EXPECT_EQ(fDoc->CurFrame(), 10);
    EXPECT_NEAR(mesh->GetPoint(0)->fPos.x, -rest[0].y, 0.01f);
}

// At frame 0 the pose is only tried out: no channel changes and no undo step is taken.
TEST_F(ShippedToolsTest, ManipulateBonesAtFrameZeroLeavesTheDocumentAlone)
{
    AddBones();
    fDoc->SetSelLayer(fBones);
    OpenView();
    const std::string before = SavedText(fDoc.get());
    const int steps = fDoc->CountUndoSteps();
    Use("RV_ManipulateBones");
    Drag(RV_Point(360, 240), RV_Point(240, 120));
    EXPECT_EQ(Console(), "");
    EXPECT_NEAR(fBones->Skeleton()->GetBone(0)->fAngle, M_PI / 2, 0.02);
    EXPECT_EQ(fDoc->CountUndoSteps(), steps);
    EXPECT_EQ(SavedText(fDoc.get()), before);
}

TEST_F(ShippedToolsTest, BoneDragsChangeTheirValueAtRestOrKeyItAtTheFrame)
{
    AddBones();
    fDoc->SetSelLayer(fBones);
    OpenView();
    const float strength = fBones->Skeleton()->GetBone(0)->fStrength;
    struct Case {
        const char* tool;
        int frame;
        RV_Point from, to;
        std::function<void(M_Bone*, int)> check;
    };
    const Case cases[] = {
        {"RV_TranslateBone", 0, RV_Point(300, 240), RV_Point(348, 240),
         [](M_Bone* b, int) {
             EXPECT_NEAR(b->fAnimPos.GetValue(0).x, 0.2f, kTolerance);
             EXPECT_NEAR(b->fAnimPos.GetValue(0).y, 0.0f, kTolerance);
         }},
        {"RV_TranslateBone", 7, RV_Point(300, 240), RV_Point(300, 192),
         [](M_Bone* b, int f) {
             EXPECT_TRUE(b->fAnimPos.HasKey(f));
             EXPECT_NEAR(b->fAnimPos.GetValue(f).x, 0.0f, kTolerance);
             EXPECT_NEAR(b->fAnimPos.GetValue(f).y, 0.2f, kTolerance);
             EXPECT_NEAR(b->fAnimPos.GetValue(0).y, 0.0f, kTolerance);
         }},
        {"RV_RotateBone", 0, RV_Point(360, 240), RV_Point(240, 120),
         [](M_Bone* b, int) { EXPECT_NEAR(b->fAnimAngle.GetValue(0), M_PI / 2, 0.01); }},
        {"RV_RotateBone", 3, RV_Point(360, 240), RV_Point(240, 360),
         [](M_Bone* b, int f) {
             EXPECT_TRUE(b->fAnimAngle.HasKey(f));
             EXPECT_NEAR(b->fAnimAngle.GetValue(f), -M_PI / 2, 0.01);
             EXPECT_NEAR(b->fAnimAngle.GetValue(0), 0.0f, 1e-6f);
         }},
        // From half way along the bone to its tip doubles it.
        {"RV_ScaleBone", 4, RV_Point(300, 240), RV_Point(360, 240),
         [](M_Bone* b, int f) {
             EXPECT_TRUE(b->fAnimScale.HasKey(f));
             EXPECT_NEAR(b->fAnimScale.GetValue(f), 2.0f, 0.02f);
             EXPECT_NEAR(b->fAnimScale.GetValue(0), 1.0f, 1e-6f);
         }},
        {"RV_BoneStrength", 0, RV_Point(300, 240), RV_Point(348, 240),
         [strength](M_Bone* b, int) { EXPECT_NEAR(b->fStrength, strength + 0.2f, kTolerance); }},
        {"RV_OffsetBone", 0, RV_Point(300, 240), RV_Point(300, 192),
         [](M_Bone* b, int) {
             EXPECT_NEAR(b->fOffset.x, 0.0f, kTolerance);
             EXPECT_NEAR(b->fOffset.y, 0.2f, kTolerance);
             EXPECT_NEAR(b->fAnimPos.GetValue(0).y, 0.0f, kTolerance);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " at " + std::to_string(c.frame));
        fDoc->SetCurFrame(c.frame);
        const std::string before = SavedText(fDoc.get());
        Use(c.tool);
        Drag(c.from, c.to);
        EXPECT_EQ(Console(), "");
        Rig rig = ReadBackRig(c.frame);
        ASSERT_NE(rig.skeleton, nullptr);
        ASSERT_EQ(rig.skeleton->GetNumBones(), 1);
        c.check(rig.skeleton->GetBone(0), c.frame);
        fDoc->Undo();
        EXPECT_EQ(SavedText(fDoc.get()), before);
    }
}

TEST_F(ShippedToolsTest, SelectBoneSelectsTheClickedBoneAndShiftAddsToTheSelection)
{
    AddBones();
    M_Bone* second = fBones->Skeleton()->AddBone(0);
    second->fLength = 0.25f;
    second->fAnimPos.SetValue(0, RV_Vector2(0.0f, 0.5f));
    second->fAnimAngle.SetValue(0, 0.0f);
    fBones->SetCurFrame(0);
    fDoc->SetSelLayer(fBones);
    OpenView();
    Use("RV_SelectBone");
    M_Skeleton* skeleton = fBones->Skeleton();
    Click(RV_Point(300, 240));
    EXPECT_TRUE(skeleton->GetBone(0)->fSelected);
    EXPECT_FALSE(skeleton->GetBone(1)->fSelected);
    Click(RV_Point(270, 120), kShiftModifier);
    EXPECT_TRUE(skeleton->GetBone(0)->fSelected);
    EXPECT_TRUE(skeleton->GetBone(1)->fSelected);
    Click(RV_Point(270, 120));
    EXPECT_FALSE(skeleton->GetBone(0)->fSelected);
    EXPECT_TRUE(skeleton->GetBone(1)->fSelected);
    Click(RV_Point(60, 420));  // away from both
    EXPECT_EQ(skeleton->SelectedBoneID(), -1);
    EXPECT_EQ(Console(), "");
}

// ---------------------------------------------------------------------------------------------
// Figure layers
// ---------------------------------------------------------------------------------------------

// The test figure's scene in a 3D layer: the part picker is relevant there only, and a click selects
// the actor group of the face under the pointer (the chest above the middle, the hip below), a
// click away from the figure none.
TEST_F(ShippedToolsTest, SelectFigurePartSelectsTheClickedActorGroup)
{
    TempFolder folder("velmora-figure");
    SavedEnvironment env({"XDG_CONFIG_HOME"});
    setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
    const std::string scene = folder.File("TestFigure.ws3");
    std::filesystem::copy_file(kShare + "/3d/Runtime/scenes/TestFigure.ws3", scene);
    fDoc->SetAllow3D(true);
    auto* plain = new Mesh3DLayer();
    fDoc->AddLayer(plain, true);
    auto* figure = new Mesh3DLayer();
    fDoc->AddLayer(figure, true);
    figure->SetSourceMesh(scene.c_str());
    ASSERT_TRUE(figure->IsKorvuLayer());
    int chest = -1, hip = -1;
    for (int g = 0; g < figure->CountKorvuActorGroups(); ++g) {
        const std::string name = static_cast<const char*>(figure->GetKorvuActorGroup(g)->fInternalName);
        chest = name == "chest:1" ? g : chest;
        hip = name == "hip:1" ? g : hip;
    }
    ASSERT_GE(chest, 0);
    ASSERT_GE(hip, 0);
    OpenView();
    ToolScript* tool = Tool("RV_SelectFigurePart");
    ASSERT_NE(tool, nullptr);
    for (QuroLayer* layer : {static_cast<QuroLayer*>(fLayer), static_cast<QuroLayer*>(plain)}) {
        fDoc->SetSelLayer(layer);
        ScriptInterface si(fDoc.get(), fView);
        EXPECT_FALSE(tool->IsRelevant(&si)) << layer->LayerType();
    }
    fDoc->SetSelLayer(figure);
    {
        ScriptInterface si(fDoc.get(), fView);
        EXPECT_TRUE(tool->IsRelevant(&si));
    }
    Use("RV_SelectFigurePart");
    const struct {
        RV_Point at;
        int group;
    } clicks[] = {{RV_Point(240, 180), chest}, {RV_Point(240, 300), hip}, {RV_Point(20, 20), -1}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.at.y);
        figure->SetSelectedKorvuActorGroup(-2);
        Click(click.at);
        EXPECT_EQ(figure->SelectedKorvuActorGroup(), click.group);
    }
    EXPECT_EQ(Console(), "");
}

// With the application, whose preferences record keeps the tools' options between two loads.
class ShippedToolPrefsTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fManager = Quro::GetScriptManager();
        ASSERT_NE(fManager, nullptr);
        fManager->SetScriptsFolder(kScripts.c_str());
        fWnd = OpenWindow();
        ASSERT_NE(fWnd, nullptr);
    }
    std::string Fill()
    {
        RV_LuaLocker lock;
        EXPECT_EQ(luaL_dostring(fManager->fLua.State(), "FILL = tostring(RV_DrawRectangle.options.fill)"), 0);
        RV_String text;
        fManager->fLua.GetGlobal("FILL", &text);
        return static_cast<const char*>(text);
    }
    ScriptManager* fManager = nullptr;
    TestQuroWnd* fWnd = nullptr;
};

TEST_F(ShippedToolPrefsTest, FillOffSurvivesAQuitAndRestartAndResetPrefsTurnsItOn)
{
    ASSERT_EQ(Fill(), "true");
    {
        RV_LuaLocker lock;
        ASSERT_EQ(luaL_dostring(fManager->fLua.State(), "RV_DrawRectangle.options.fill = false"), 0);
    }
    fManager->ReleaseScripts();  // as at quit: every script saves its preferences
    fManager->ReloadScripts();
    EXPECT_EQ(Fill(), "false");
    ToolScript* tool = nullptr;
    for (int i = 0; i < fManager->fTools.Count(); ++i) {
        auto* each = static_cast<ToolScript*>(fManager->fTools[i]);
        if (each->fTableName == "RV_DrawRectangle")
            tool = each;
    }
    ASSERT_NE(tool, nullptr);
    tool->ResetPrefs();
    EXPECT_EQ(Fill(), "true");
}

// Delete reaches the tool through the main layer's key handling, also away from frame 0 with drawing
// locked there, and takes away only the selected points.
TEST_F(ShippedToolPrefsTest, VideoTrackingDeleteThroughTheMainLayerRemovesTheSelectedPoints)
{
    TempFolder folder("shipped-tracking-main");
    ASSERT_TRUE(folder.Made());
    MainLayer* main = fWnd->GetMainLayer();
    ASSERT_NE(main, nullptr);
    QuroDoc* doc = fWnd->Doc();
    ASSERT_NE(doc, nullptr);
    ImageLayer* layer = AddStill(doc, folder);
    ASSERT_NE(layer, nullptr);
    ToolScript* tool = nullptr;
    for (int i = 0; i < fManager->fTools.Count(); ++i) {
        auto* each = static_cast<ToolScript*>(fManager->fTools[i]);
        if (each->fTableName == "RV_VideoTracking")
            tool = each;
    }
    ASSERT_NE(tool, nullptr);
    main->ActivateTool(tool);
    ASSERT_NE(main->CurView(), nullptr);

    struct Case {
        int frame;
        bool locked;
    };
    for (const Case c : {Case{0, false}, Case{4, true}}) {
        SCOPED_TRACE(c.frame);
        doc->SetCurFrame(c.frame);
        QuroGlobals::DisableDrawingToolsNonZero = c.locked;
        // The view's centre is the still's centre.
        const RV_Rect view = main->CurView()->LayerFrame();
        const RV_Point centre((view.left + view.right) / 2, (view.top + view.bottom) / 2);
        for (const RV_Point at : {centre, RV_Point(centre.x + 40, centre.y)}) {
            fBackend.MouseDown(fWnd, at, 1, 0);
            fBackend.MouseUp(fWnd, at, 1, 0);
        }
        ASSERT_EQ(layer->CountTrackingPoints(), 2);
        EXPECT_NEAR(layer->GetTrackingPoint(0)->fAnimPos.GetValue(c.frame).x, 30.0f, 1.0f);
        EXPECT_NEAR(layer->GetTrackingPoint(0)->fAnimPos.GetValue(c.frame).y, 30.0f, 1.0f);
        main->OnKeyDown(-5, 0);  // Delete
        ASSERT_EQ(layer->CountTrackingPoints(), 1);
        EXPECT_NEAR(layer->GetTrackingPoint(0)->fAnimPos.GetValue(c.frame).y, 30.0f, 1.0f);
        layer->GetTrackingPoint(0)->fSelected = true;
        main->OnKeyDown(-5, 0);
        EXPECT_EQ(layer->CountTrackingPoints(), 0);
    }
    QuroGlobals::DisableDrawingToolsNonZero = false;
}
