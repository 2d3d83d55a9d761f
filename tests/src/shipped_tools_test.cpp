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
#include "tests/src/shipped_tools_fixture.h"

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

// One view pixel in layer units. In the 480 x 480 view at zoom 1 the middle (240, 240) is the
// origin and 240 pixels make one unit, so a position may be off by a single pixel.
constexpr float kTolerance = 1.0f / 240.0f;

// The standard output of another program (the reference readers), started from an argument vector.
std::string Output(const std::vector<std::string>& argv)
{
    // Only the standard output is captured. The error stream is inherited, so a reader's complaint
    // never mixes into the compared text. The exit status is not looked at either: a program that
    // fails shows up as output that differs from the expected string.
    RV_ProcessOptions options;
    options.searchPath = true;
    options.output.kind = RV_ProcessOutput::kCapture;
    options.errors.kind = RV_ProcessOutput::kInherit;
    return RV_Process::Run(argv, 60, options).output;
}

// Collects the scripts of a folder and its subfolders. Every entry that is not a .lua file is
// tried as a folder; for a plain file such as an icon opendir fails and the call gives an empty
// list. A missing folder also gives an empty list, so the caller has to check the count. The order
// is whatever readdir returns.
std::vector<std::string> LuaFiles(const std::string& folder)
{
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return files;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Without this skip the recursion would enter the folder itself and its parent again and
        // never end.
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        // The length test comes first because size() - 4 is unsigned and would wrap for a shorter
        // name. It also leaves out a file called just ".lua".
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
    // Every failure in this function comes back as a null pointer, which the callers assert on, so
    // a still that cannot be made ends the test before a tool is driven.
    if (picture.Initialize(60, 60, 32) != 0)
        return nullptr;
    RV_ImageOps::Clear(picture.Image(), rgb_color{90, 120, 150, 255});
    const std::string png = folder.Path() + "/still.png";
    if (RV_ImageIo::SaveImage(png.c_str(), &picture, RV_ImageIo::Format_PNG, 100) != 0)
        return nullptr;
    // The layer joins the document and is selected before its source is set, so a null result from
    // SetSourceImage's failure still leaves a layer behind in the document.
    auto* layer = new ImageLayer();
    doc->AddLayer(layer, true);
    doc->SetSelLayer(layer);
    if (layer->SetSourceImage(png.c_str()) != 0)
        return nullptr;
    // The tracking tests rest on this size: 240 view pixels over 60 image pixels make four, so a
    // click at x = 180 falls on image pixel (180 - 120) / 4 = 15.
    layer->SetShape(1.0f, 1.0f);
    return layer;
}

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
    // Spacers sit in the same array as the tools, so each loop over fTools has to tell them apart
    // before it judges an entry.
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
    // An empty tool list would let the loop below pass without checking anything.
    ASSERT_GT(fManager->fTools.Count(), 0);
    for (int i = 0; i < fManager->fTools.Count(); ++i) {
        auto* tool = static_cast<ToolScript*>(fManager->fTools[i]);
        if (tool->fSpacer)
            continue;
        const std::string name = static_cast<const char*>(tool->fTableName);
        SCOPED_TRACE(name);
        // With a start position of 0, rfind can match only at the very beginning, so a result of 0
        // means the name starts with the prefix.
        EXPECT_EQ(name.rfind("RV_", 0), 0u);
        // A label or description can fail in two ways: by still holding the placeholder text or by
        // being empty. Both are refused.
        EXPECT_NE(tool->fUILabel, "<No Label>");
        EXPECT_FALSE(tool->fUILabel.IsEmpty());
        EXPECT_NE(tool->fDescription, "???");
        EXPECT_FALSE(tool->fDescription.IsEmpty());
        // The icon is found by the table name alone, so a tool renamed in its script needs its
        // picture renamed with it.
        const std::string png = kScripts + "/tool/" + name + ".png";
        RV_BaseImage image;
        ASSERT_EQ(RV_ImageIo::LoadImage(png.c_str(), &image, 0, false), 0);
        EXPECT_EQ(image.Width(), 25);
        EXPECT_EQ(image.Height(), 21);
        // The size is read a second time by an independent program, so a fault shared by the
        // application's own writer and reader would still be noticed. This format string ends
        // without a line break, hence none in the expected text.
        EXPECT_EQ(Output({"identify", "-format", "%w %h", png}), "25 21");
    }
}

TEST_F(ShippedToolsTest, TheClickIsThirtyMillisecondsOfSixteenBitMonoAt44100)
{
    // The click's length follows from the last two numbers: 1323 frames / 44100 per second = 0.03
    // seconds. The sample width is given in bytes, so 2 stands for sixteen bits. The line break in
    // the expected text comes from Python's print.
    const std::string script = "import wave; w = wave.open('" + kShare +
                               "/click.wav'); print(w.getnchannels(), w.getsampwidth(), w.getframerate(), "
                               "w.getnframes())";
    EXPECT_EQ(Output({"python3", "-c", script}), "1 2 44100 1323\n");
}

TEST_F(ShippedToolsTest, NoScriptNamesAForbiddenLibrary)
{
    // The library names count only when followed by a dot, a bracket or a colon, so "os.time" is
    // caught while "osx" or a lone "debug" is not. The loader functions are caught as bare words.
    // The whole text is searched, comments and strings included, so even a script comment that
    // says "require" fails the test.
    const std::regex forbidden(
        R"(\b(os|io|debug|package)\s*[.\[:]|\b(require|dofile|loadfile|loadstring)\b)");
    const std::vector<std::string> files = LuaFiles(kScripts);
    // LuaFiles gives an empty list for a folder it cannot open; this bound keeps that from passing
    // as a folder without forbidden names.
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
    // Taken after the view is open and before the tool is used, so the comparison at the end
    // covers exactly what the drag did.
    const std::string before = SavedText(fDoc.get());
    Use("RV_DrawRectangle");
    Drag(RV_Point(120, 120), RV_Point(240, 300));
    EXPECT_EQ(Console(), "");
    // The pixel arithmetic of the expected corners holds only at zoom 1, so the zoom is checked
    // along with the result.
    EXPECT_FLOAT_EQ(fView->ViewZoom(), 1.0f);

    // The document read back is owned by this pointer. The mesh found in it is valid only while
    // the pointer holds it, so it must stay alive until the last check.
    std::unique_ptr<QuroDoc> back = ReadBack();
    M_Mesh* mesh = FirstMesh(back.get());
    ASSERT_NE(mesh, nullptr);
    // The y axis points up in the layer and down in the view: pixel (120, 120) is (-0.5, 0.5), and
    // (240, 300) is (0, -0.25). The corners run from the pressed one to the right, then down, then
    // back left. Other tests count on this order, for instance that segment 0 is the top edge.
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

    EXPECT_EQ(TextAfterUndo(), before);
}

TEST_F(ShippedToolsTest, ThreeAddedPointsAndCreateShapeGiveAFilledTriangle)
{
    OpenView();
    const std::string before = SavedText(fDoc.get());
    Use("RV_AddPoint");
    // In layer units the three clicks are (0, 0.5), (0.5, -0.5) and (-0.5, -0.5).
    Click(RV_Point(240, 120));
    Click(RV_Point(360, 360));
    Click(RV_Point(120, 360));
    Use("RV_CreateShape");
    // This click lies inside the triangle: at y = 300 its sides are at x = 150 and x = 330.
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
    // With neither fill nor outline the rectangle tool leaves a bare closed curve, which the
    // bucket can then fill. The assertion after the drag makes sure no shape is there yet.
    Lua("RV_DrawRectangle.options.fill = false RV_DrawRectangle.options.outline = false");
    Drag(RV_Point(120, 120), RV_Point(360, 360));
    ASSERT_EQ(Mesh()->GetNumShapes(), 0);
    // Taken after the square is drawn, so the final undo has to take back the fill and leave the
    // curve.
    const std::string before = SavedText(fDoc.get());

    Use("RV_PaintBucket");
    // The view's middle is the layer's origin, the centre of a square that spans -0.5 to 0.5.
    Click(RV_Point(240, 240));
    EXPECT_EQ(Mesh()->GetNumShapes(), 1);
    Click(RV_Point(240, 240));
    EXPECT_EQ(Mesh()->GetNumShapes(), 1);
    EXPECT_EQ(Console(), "");
    // The live document was checked after each click; this looks at the result once more in a
    // document of its own.
    std::unique_ptr<QuroDoc> back = ReadBack();
    ASSERT_NE(FirstMesh(back.get()), nullptr);
    EXPECT_EQ(FirstMesh(back.get())->GetNumShapes(), 1);

    // The second click found the square filled and left no step: one undo takes the fill back.
    EXPECT_EQ(TextAfterUndo(), before);
}

TEST_F(ShippedToolsTest, TranslatePointsMovesRestValuesAtZeroAndKeysOtherFrames)
{
    OpenViewWithSquare();
    ASSERT_EQ(Mesh()->GetNumPoints(), 4);
    // The drag below starts at x = 400, forty pixels to the right of the square's edge at 360, so
    // it presses on no point. All four points move because they are already selected.
    Mesh()->SelectAll();
    // Taken once for both frames. That works because each pass ends with an undo that puts the
    // points back.
    std::vector<RV_Vector2> start;
    for (int i = 0; i < 4; ++i)
        start.push_back(Mesh()->GetPoint(i)->fPos);

    struct Case {
        int frame;
    };
    for (const Case c : {Case{0}, Case{12}}) {
        SCOPED_TRACE(c.frame);
        // The frame is set before the text is saved, so the undo comparison covers the drag and
        // not the change of frame.
        fDoc->SetCurFrame(c.frame);
        const std::string before = SavedText(fDoc.get());
        Use("RV_TranslatePoints");
        // 48 pixels to the right are 48 / 240 = 0.2 units, with no change in y.
        Drag(RV_Point(400, 240), RV_Point(448, 240));
        EXPECT_EQ(Console(), "");

        std::unique_ptr<QuroDoc> back = ReadBack();
        M_Mesh* mesh = FirstMesh(back.get());
        ASSERT_NE(mesh, nullptr);
        for (int i = 0; i < 4; ++i) {
            M_Point* p = mesh->GetPoint(i);
            EXPECT_NEAR(p->fAnimPos.GetValue(c.frame).x, start[i].x + 0.2f, kTolerance) << i;
            EXPECT_NEAR(p->fAnimPos.GetValue(c.frame).y, start[i].y, kTolerance) << i;
            // At frame 0 the drag changes the rest value itself, so there is nothing more to look
            // for. At another frame it must set a key there and leave the value at frame 0 as it
            // was.
            if (c.frame != 0) {
                EXPECT_TRUE(p->fAnimPos.HasKey(c.frame)) << i;
                EXPECT_NEAR(p->fAnimPos.GetValue(0).x, start[i].x, kTolerance) << i;
            }
        }
        EXPECT_EQ(TextAfterUndo(), before);
    }
}

TEST_F(ShippedToolsTest, OnlyToolsThatMakeOrDeletePointsAreLockedAwayFromFrameZero)
{
    OpenView();
    struct Case {
        const char* name;
        bool locked;
    };
    // The flag tells whether the tool is shut off away from frame 0. The tools that only select,
    // move or style what is there stay usable, and so do the ones that fill or hide along existing
    // points.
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
    // The lock is tried with both of its conditions met: a frame other than 0 and the global
    // switch on. The pass before, at frame 0, showed every tool enabled.
    fDoc->SetCurFrame(3);
    QuroGlobals::DisableDrawingToolsNonZero = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptInterface si(fDoc.get(), fView);
        EXPECT_EQ(Tool(c.name)->IsEnabled(&si), !c.locked);
    }
    // The switch is a global that outlives the test, so it is put back for whatever runs next. The
    // checks above are EXPECTs, which do not leave the function on a failure, so this line is
    // reached.
    QuroGlobals::DisableDrawingToolsNonZero = false;
    fDoc->SetCurFrame(0);
    // Back at frame 0 with the lock off, only the selected layer differs from the first pass, so a
    // tool that is no longer relevant must owe it to the bone layer.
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
        // Taken after the tool is chosen, so anything drawn for the choice itself does not count
        // as a change made by the drag.
        const Screen before = Shown();
        // The events are sent one by one, not through Drag, because the picture has to be looked
        // at between the press and the release.
        fBackend.MouseDown(fWnd, RV_Point(120, 120), 1, 0);
        fBackend.MouseMove(fWnd, RV_Point(200, 200), 0);
        fBackend.MouseMove(fWnd, RV_Point(300, 300), 0);
        // Held still mid-way: the middle of the box shows something new, the world outside does not.
        const Screen held = Shown();
        // The rectangle includes its borders: 170 to 250 is 81 pixels each way, 6561 in all, of
        // which nine tenths must differ. It suits the oval too: the box from 120 to 300 gives a
        // radius of 90 about (210, 210), and the corners of the tested area are only about 57 away
        // from there.
        EXPECT_GT(held.Changed(before, RV_Rect(170, 170, 250, 250)), 81 * 81 * 9 / 10);
        EXPECT_EQ(held.Changed(before, RV_Rect(330, 330, 460, 460)), 0);
        // While the button is held the shape exists only in the picture. The points enter the mesh
        // with the release.
        EXPECT_EQ(Mesh()->GetNumPoints(), 0);
        fBackend.MouseUp(fWnd, RV_Point(300, 300), 1, 0);
        EXPECT_EQ(Mesh()->GetNumShapes(), 1);
        fDoc->Undo();
        // The undo changes the document; the redraw brings the screen in line, so that the next
        // tool's first picture does not still show this shape.
        fView->DrawMe();
    }
}

TEST_F(ShippedToolsTest, AFreehandStrokeShowsBeforeTheRelease)
{
    OpenView();
    Use("RV_Freehand");
    // The empty view with the tool already chosen is the measure for every comparison below.
    const Screen before = Shown();
    fBackend.MouseDown(fWnd, RV_Point(120, 240), 1, 0);
    for (int x = 140; x <= 360; x += 20)
        fBackend.MouseMove(fWnd, RV_Point(x, 240), 0);
    const Screen held = Shown();
    // The stroke is visible by now but the mesh is still empty, so what is seen is a preview.
    EXPECT_EQ(Mesh()->GetNumPoints(), 0);
    // Every stretch of ten pixels along the stroke shows it.
    for (int x = 125; x < 355; x += 10) {
        SCOPED_TRACE(x);
        // Each strip is ten pixels wide and five high around the stroke's line y = 240. One
        // changed pixel is enough, but it is asked for in every strip, so a preview that shows
        // only its ends or skips a part fails.
        EXPECT_GT(held.Changed(before, RV_Rect(x, 238, x + 9, 242)), 0);
    }
    // An area sixty pixels below the stroke must stay as it was, so a redraw that alters the whole
    // view does not pass for a preview.
    EXPECT_EQ(held.Changed(before, RV_Rect(120, 300, 360, 400)), 0);
    fBackend.MouseUp(fWnd, RV_Point(360, 240), 1, 0);
    EXPECT_GE(Mesh()->GetNumPoints(), 2);
}

// The documents open at frame 1 with drawing locked away from frame 0: moving points works there
// and keys them, and the drag shows the shape moving instead of the pick's black picture.
TEST_F(ShippedToolsTest, APointDragAtFrameOneShowsTheShapeMovingAndKeysThePoints)
{
    OpenViewWithSquare();
    ASSERT_EQ(Mesh()->GetNumPoints(), 4);
    std::vector<RV_Vector2> rest;
    for (int i = 0; i < 4; ++i)
        rest.push_back(Mesh()->GetPoint(i)->fPos);
    // With the lock on, this test also shows that moving points is still allowed at a frame where
    // drawing new ones is not.
    QuroGlobals::DisableDrawingToolsNonZero = true;
    fDoc->SetCurFrame(1);
    Mesh()->SelectAll();
    Use("RV_TranslatePoints");
    // Draws the square at frame 1 with its points selected, so the first picture already holds
    // everything but the drag.
    fView->DrawMe();
    const Screen before = Shown();

    // Pressed on a corner point (a pick), then dragged 48 pixels right: 0.2 units.
    fBackend.MouseDown(fWnd, RV_Point(360, 240), 1, 0);
    const Screen pressed = Shown();
    // A press makes the view run a pick, and the pick's picture is mostly black. Allowing the
    // average brightness to shift by a fifth leaves room for markers but not for that picture.
    EXPECT_NEAR(pressed.Brightness(), before.Brightness(), before.Brightness() * 0.2);
    fBackend.MouseMove(fWnd, RV_Point(384, 240), 0);
    fBackend.MouseMove(fWnd, RV_Point(408, 240), 0);
    // The second move ends 48 pixels from the press, so the square that covered x = 120 to 360
    // should now be seen at 168 to 408.
    const Screen held = Shown();
    EXPECT_NEAR(held.Brightness(), before.Brightness(), before.Brightness() * 0.2);
    // The band the shape left and the band it moved into changed; its middle did not.
    EXPECT_GT(held.Changed(before, RV_Rect(126, 150, 160, 330)), 30 * 170);
    // The square newly covers x = 360 to 408; the tested band stays a few pixels inside that,
    // clear of the outlines. It holds 35 x 181 = 6335 pixels, of which more than 5100 must have
    // changed.
    EXPECT_GT(held.Changed(before, RV_Rect(366, 150, 400, 330)), 30 * 170);
    // This area is covered by the shape both before and after the move, so nothing in it may
    // differ.
    EXPECT_EQ(held.Changed(before, RV_Rect(200, 200, 300, 280)), 0);
    fBackend.MouseUp(fWnd, RV_Point(408, 240), 1, 0);
    EXPECT_EQ(Console(), "");

    std::unique_ptr<QuroDoc> back = ReadBack();
    M_Mesh* mesh = FirstMesh(back.get());
    ASSERT_NE(mesh, nullptr);
    for (int i = 0; i < 4; ++i) {
        M_Point* p = mesh->GetPoint(i);
        // The release keys the points at frame 1, while the checks on frame 0 show that the rest
        // positions are still those taken at the start.
        EXPECT_TRUE(p->fAnimPos.HasKey(1)) << i;
        EXPECT_NEAR(p->fAnimPos.GetValue(1).x, rest[i].x + 0.2f, kTolerance) << i;
        EXPECT_NEAR(p->fAnimPos.GetValue(0).x, rest[i].x, kTolerance) << i;
    }
    QuroGlobals::DisableDrawingToolsNonZero = false;
}

// A script that picks and then only asks for a refresh shows the picture, not the pick pass.
TEST_F(ShippedToolsTest, ARefreshAfterAPickShowsThePicture)
{
    OpenViewWithSquare();
    // Draws once so that the first picture is an up-to-date one, not whatever the view last
    // showed.
    fView->DrawMe();
    const Screen before = Shown();
    // The pixel is the square's first corner. Requiring a hit makes sure that a pick really took
    // place before the refresh is judged.
    EXPECT_GE(fView->PickPoint(RV_Point(120, 120), 3), 0);
    fView->Refresh();
    // The rectangle takes in the whole 480 x 480 view, and not one pixel may differ.
    EXPECT_EQ(Shown().Changed(before, RV_Rect(0, 0, 479, 479)), 0);
}

TEST_F(ShippedToolsTest, DeleteEdgeOnTheSquareLeavesThreeSegmentsAndNoShape)
{
    OpenViewWithSquare();
    // The square starts with a shape, so the count of zero further down is the tool's doing.
    ASSERT_EQ(Mesh()->GetNumShapes(), 1);
    const std::string before = SavedText(fDoc.get());

    Use("RV_DeleteEdge");
    Click(RV_Point(240, 120));  // the middle of the top edge
    EXPECT_EQ(Console(), "");
    std::unique_ptr<QuroDoc> back = ReadBack();
    M_Mesh* mesh = FirstMesh(back.get());
    ASSERT_NE(mesh, nullptr);
    int segments = 0;
    // The segments are added up over all curves, so the check holds however the tool divides what
    // is left: four edges less the clicked one are three.
    for (int c = 0; c < mesh->GetNumCurves(); ++c)
        segments += mesh->GetCurve(c)->GetNumSegments();
    EXPECT_EQ(segments, 3);
    // A fill needs the closed outline it was made from, so the shape goes together with the edge,
    // and the single undo has to bring back both.
    EXPECT_EQ(mesh->GetNumShapes(), 0);

    EXPECT_EQ(TextAfterUndo(), before);
}

TEST_F(ShippedToolsTest, TranslateLayerKeysTheTranslationAtTheFrame)
{
    OpenView();
    fDoc->SetCurFrame(5);
    const std::string before = SavedText(fDoc.get());
    Use("RV_TranslateLayer");
    // 48 pixels are 0.2 units.
    Drag(RV_Point(240, 240), RV_Point(288, 240));
    EXPECT_EQ(Console(), "");
    std::unique_ptr<QuroDoc> back = ReadBack();
    QuroLayer* layer = back->Layer(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->fTranslation.HasKey(5));
    EXPECT_NEAR(layer->fTranslation.GetValue(5).x, 0.2f, kTolerance);
    EXPECT_NEAR(layer->fTranslation.GetValue(5).y, 0.0f, kTolerance);
    // The key belongs to frame 5 alone; at frame 0 the layer stays where it was.
    EXPECT_NEAR(layer->fTranslation.GetValue(0).x, 0.0f, kTolerance);
    EXPECT_EQ(TextAfterUndo(), before);
}

TEST_F(ShippedToolsTest, HideEdgeAndCurvatureChangeTheClickedEdgeAndPoint)
{
    OpenViewWithSquare();
    ASSERT_EQ(Mesh()->GetNumCurves(), 1);

    const std::string beforeHide = SavedText(fDoc.get());
    Use("RV_HideEdge");
    Click(RV_Point(240, 120));  // the top edge, from the first corner to the second
    std::unique_ptr<QuroDoc> back = ReadBack();
    ASSERT_NE(FirstMesh(back.get()), nullptr);
    M_Curve* curve = FirstMesh(back.get())->GetCurve(0);
    // Segment 0 runs from point 0 to point 1, which is the clicked top edge. Its neighbour is
    // checked too, so a tool that hides the whole curve fails.
    EXPECT_FALSE(curve->IsSegmentOn(0));
    EXPECT_TRUE(curve->IsSegmentOn(1));
    // This also brings the edge back, so the curvature part below starts from the untouched
    // square.
    EXPECT_EQ(TextAfterUndo(), beforeHide);

    const std::string beforeCurve = SavedText(fDoc.get());
    Use("RV_Curvature");
    Drag(RV_Point(120, 120), RV_Point(220, 120));  // 100 pixels to the right on the first corner
    back = ReadBack();
    ASSERT_NE(FirstMesh(back.get()), nullptr);
    // The corner starts at curvature 0 and 100 pixels add 0.5, so one pixel to the right is worth
    // 0.005. The second corner, which was not pressed, must stay at 0.
    EXPECT_NEAR(FirstMesh(back.get())->GetCurve(0)->GetCurvature(0, 0), 0.5f, 1e-4f);
    EXPECT_NEAR(FirstMesh(back.get())->GetCurve(0)->GetCurvature(1, 0), 0.0f, 1e-4f);
    EXPECT_EQ(Console(), "");
    EXPECT_EQ(TextAfterUndo(), beforeCurve);
}

TEST_F(ShippedToolsTest, ZoomViewChangesTheZoomAndRecordsNoUndoStep)
{
    OpenView();
    // The number of steps is compared as well as the text: a step that changes nothing would leave
    // the text equal but cost the user an extra undo.
    const int steps = fDoc->CountUndoSteps();
    const std::string before = SavedText(fDoc.get());
    Use("RV_ZoomView");
    Drag(RV_Point(240, 240), RV_Point(320, 240));
    EXPECT_EQ(Console(), "");
    // Neither the direction nor the amount is fixed here, only that 80 pixels of drag change the
    // zoom noticeably.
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
    // Filled in the order of the names below and used by index from then on: 0 flips left to
    // right, 1 flips top to bottom, 2 releases the bindings. Reordering the names changes which
    // script is run.
    std::vector<MenuScript*> scripts;
    for (const char* name : {"RV_FlipHorizontal", "RV_FlipVertical", "RV_ReleaseBindings"}) {
        // Reset for each name, so a script that is missing is caught by the assertion instead of
        // passing as the one found before it.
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

    // The flips work on the selection. With all points selected the mirror line is the middle of
    // the whole rectangle.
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
    // The middle in y is (-0.25 + 0.5) / 2 = 0.125, so the corner at 0.5 goes to 2 x 0.125 - 0.5 =
    // -0.25 and the one at -0.25 goes to 0.5.
    EXPECT_NEAR(Mesh()->GetPoint(0)->fPos.y, -0.25f, kTolerance);
    EXPECT_NEAR(Mesh()->GetPoint(2)->fPos.y, 0.5f, kTolerance);

    for (int i = 0; i < 4; ++i)
        Mesh()->GetPoint(i)->fParent = 0;
    // Taken after the parents are written by hand, so the undo at the end must bring the bindings
    // back and not just leave the points free.
    const std::string before = SavedText(fDoc.get());
    {
        ScriptInterface si(fDoc.get(), fView);
        scripts[2]->Run(&si);
    }
    // A parent of -1 means that a point is bound to no bone.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Mesh()->GetPoint(i)->fParent, -1) << i;
    EXPECT_EQ(Console(), "");
    EXPECT_EQ(TextAfterUndo(), before);
}

TEST_F(ShippedToolsTest, VideoTrackingAddsAPointWhereClickedAndADragMovesIt)
{
    TempFolder folder("shipped-tracking");
    ASSERT_TRUE(folder.Made());
    // The still's layer is made first and is the selected one, so the view opens on a layer the
    // tracker can work with.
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
    // The pointer is kept across the drag below: the checks after it read this same point, so the
    // drag has to move it rather than replace it.
    TrackingPoint* point = layer->GetTrackingPoint(0);
    EXPECT_TRUE(point->fSelected);
    // (180 - 120) / 4 = 15 and (200 - 120) / 4 = 20. Tracking positions are in pixels of the
    // image, with y counted downwards from its top.
    EXPECT_NEAR(point->fAnimPos.GetValue(0).x, 15.0f, 0.01f);
    EXPECT_NEAR(point->fAnimPos.GetValue(0).y, 20.0f, 0.01f);

    // A press on the marker drags it: 12 view pixels right and up are 3 image pixels.
    Drag(RV_Point(180, 200), RV_Point(192, 188));
    ASSERT_EQ(layer->CountTrackingPoints(), 1);
    EXPECT_NEAR(point->fAnimPos.GetValue(0).x, 18.0f, 0.01f);
    // Twelve view pixels up make y smaller, 20 - 12 / 4 = 17, because the image's rows count
    // downwards, unlike the layer's y axis.
    EXPECT_NEAR(point->fAnimPos.GetValue(0).y, 17.0f, 0.01f);

    // A click away from it adds a second point and selects only that one.
    Click(RV_Point(300, 300));
    ASSERT_EQ(layer->CountTrackingPoints(), 2);
    EXPECT_FALSE(layer->GetTrackingPoint(0)->fSelected);
    EXPECT_TRUE(layer->GetTrackingPoint(1)->fSelected);
    // (300 - 120) / 4 = 45.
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
    // Each case is a piece of Lua run before the stroke. The options stay in the Lua state from
    // one case to the next, so the case that relies on the defaults has to come first, and the
    // last one must switch closing off again explicitly.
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
        // The path climbs one pixel for every four to the right, so the last move is already at
        // (360, 240 - 60) = (360, 180), where the button is released. In layer units that is (0.5,
        // 0.25).
        fBackend.MouseUp(fWnd, RV_Point(360, 180), 1, 0);
        EXPECT_EQ(Console(), "");

        std::unique_ptr<QuroDoc> back = ReadBack();
        M_Mesh* mesh = FirstMesh(back.get());
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetNumCurves(), 1);
        EXPECT_EQ(mesh->GetCurve(0)->fClosed, c.closed);
        ASSERT_GE(mesh->GetNumPoints(), 4);
        // The last point is expected at the stroke's end in the closed case as well, so closing
        // may not add a further point back at the start.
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
        // The third case asks for a fill on an open curve and still expects none, while the shape
        // itself and its outline are there in every case.
        EXPECT_EQ(mesh->GetShape(0)->fHasFill, c.filled);
        EXPECT_TRUE(mesh->GetShape(0)->fHasOutline);

        EXPECT_EQ(TextAfterUndo(), before);
    }
}

TEST_F(ShippedToolsTest, LineWidthWidensTheSelectedPointsAndKeysOtherFrames)
{
    OpenViewWithSquare();
    ASSERT_EQ(Mesh()->GetNumPoints(), 4);
    // The width a new shape would get. The square's points have no width of their own to begin
    // with, so this is what the drag adds to.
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
            // A tenth of the drag counts: 100 pixels give ten, and 10 / 480 is about 0.021 on top
            // of the base width.
            EXPECT_NEAR(p->fWidth.GetValue(c.frame), base + 10.0f / 480.0f, 1e-4f) << i;
            if (c.frame != 0) {
                EXPECT_TRUE(p->fWidth.HasKey(c.frame)) << i;
                // A negative value marks a point without a width of its own. At frame 6 only that
                // frame may get one, so the value at frame 0 has to stay negative.
                EXPECT_LT(p->fWidth.GetValue(0), 0.0f) << i;
            }
        }
        EXPECT_EQ(TextAfterUndo(), before);
    }
}

TEST_F(ShippedToolsTest, ScaleAndRotateLayerKeyTheirChannelsAtTheFrame)
{
    OpenView();
    // Each case brings its own check, run on the layer that was read back, so both tools share the
    // steps of saving, dragging and undoing.
    struct Case {
        const char* tool;
        RV_Point from, to;
        std::function<void(QuroLayer*)> check;
    };
    const Case cases[] = {
        {"RV_ScaleLayer", RV_Point(240, 240), RV_Point(340, 240),
         [](QuroLayer* layer) {
             EXPECT_TRUE(layer->fScale.HasKey(5));
             // A drag of 100 pixels to the right doubles the scale, in x and y alike.
             EXPECT_NEAR(layer->fScale.GetValue(5).x, 2.0f, 1e-3f);
             EXPECT_NEAR(layer->fScale.GetValue(5).y, 2.0f, 1e-3f);
             EXPECT_NEAR(layer->fScale.GetValue(0).x, 1.0f, 1e-6f);
         }},
        // A quarter turn counter-clockwise about the layer's origin at the view's centre.
        {"RV_RotateLayer", RV_Point(360, 240), RV_Point(240, 120),
         [](QuroLayer* layer) {
             EXPECT_TRUE(layer->fRotationZ.HasKey(5));
             // The drag starts to the right of the origin, at angle 0, and ends straight above it,
             // at 90 degrees.
             EXPECT_NEAR(layer->fRotationZ.GetValue(5), M_PI / 2, 1e-3);
             EXPECT_NEAR(layer->fRotationZ.GetValue(0), 0.0f, 1e-6f);
         }},
    };
    // Set once for both tools. Each pass ends with an undo, so the second starts from the same
    // unkeyed layer.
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
        EXPECT_EQ(TextAfterUndo(), before);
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
    // Three situations follow: a vector layer on its own, the same layer inside a bone layer, and
    // the bone layer itself. The bone tools fit only the last, the binding tool only the second.
    OpenView();
    {
        ScriptInterface si(fDoc.get(), fView);
        for (const char* name : boneTools)
            EXPECT_FALSE(Tool(name)->IsRelevant(&si)) << name;
        EXPECT_FALSE(Tool("RV_BindPoints")->IsRelevant(&si));
    }
    // After this call the vector layer is still the selected one but now has bones above it, which
    // is what makes binding possible.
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
    // A fresh interface is made after the frame has changed, as after each change of layer above.
    ScriptInterface si(fDoc.get(), fView);
    EXPECT_FALSE(Tool("RV_AddBone")->IsEnabled(&si));
}

TEST_F(ShippedToolsTest, AddBoneDragsMakeABoneAndItsChild)
{
    auto* bones = new BoneLayer();
    fDoc->AddLayer(bones, true);
    fDoc->SetSelLayer(bones);
    OpenView();
    // The bone layer is empty at this point, so the two undos at the end must lead back to a layer
    // without bones.
    const std::string before = SavedText(fDoc.get());
    Use("RV_AddBone");
    Drag(RV_Point(240, 240), RV_Point(360, 240));  // (0, 0) to (0.5, 0)
    Drag(RV_Point(360, 240), RV_Point(360, 120));  // on to (0.5, 0.5), from the selected bone
    EXPECT_EQ(Console(), "");

    // From here on the bones are those of a document read back at frame 0. The rig has to stay in
    // scope as long as root and child are used.
    Rig rig = ReadBackRig(0);
    ASSERT_NE(rig.skeleton, nullptr);
    ASSERT_EQ(rig.skeleton->GetNumBones(), 2);
    M_Bone* root = rig.skeleton->GetBone(0);
    M_Bone* child = rig.skeleton->GetBone(1);
    EXPECT_EQ(root->fParent, -1);
    // 120 pixels are 0.5 units.
    EXPECT_NEAR(root->fLength, 0.5f, kTolerance);
    EXPECT_NEAR(root->fAnimAngle.GetValue(0), 0.0f, 0.01f);
    EXPECT_EQ(child->fParent, 0);
    // Each new bone takes the selection over from the one before. That is what makes the second
    // drag continue from the first bone as its child.
    EXPECT_TRUE(child->fSelected);
    EXPECT_FALSE(root->fSelected);
    EXPECT_NEAR(child->fLength, 0.5f, kTolerance);
    // In its parent's frame: at the parent's tip, a quarter turn from it.
    EXPECT_NEAR(child->fAnimPos.GetValue(0).x, 0.5f, kTolerance);
    EXPECT_NEAR(child->fAnimPos.GetValue(0).y, 0.0f, kTolerance);
    EXPECT_NEAR(child->fAnimAngle.GetValue(0), M_PI / 2, 0.01);
    // The rest tip is a calculated value, so the skeleton is updated before it is read. It is
    // given in the layer's frame, not the parent's: the parent's tip (0.5, 0) plus half a unit
    // upwards.
    rig.skeleton->UpdateBoneMatrix(-1);
    EXPECT_NEAR(child->fRestTip.x, 0.5f, kTolerance);
    EXPECT_NEAR(child->fRestTip.y, 0.5f, kTolerance);

    // A click without a drag adds nothing, not even an undo step.
    const int steps = fDoc->CountUndoSteps();
    Click(RV_Point(120, 120));
    EXPECT_EQ(bones->Skeleton()->GetNumBones(), 2);
    EXPECT_EQ(fDoc->CountUndoSteps(), steps);

    // Two bones are two undo steps: one is taken here, the other by TextAfterUndo.
    fDoc->Undo();
    EXPECT_EQ(TextAfterUndo(), before);
}

TEST_F(ShippedToolsTest, BindPointsGivesTheSelectedPointsTheClickedBoneAndAltReleasesThem)
{
    AddBones();
    OpenView();
    Use("RV_DrawRectangle");
    // The rectangle lies across the bone, which runs from (0, 0) to (0.5, 0): it spans x 0.25 to
    // 0.4 and y -0.1 to 0.1.
    Drag(RV_Point(300, 216), RV_Point(336, 264));
    M_Mesh* mesh = fBoundLayer->Mesh();
    ASSERT_EQ(mesh->GetNumPoints(), 4);
    mesh->SelectAll();
    // One point is left out of the selection to show that the tool touches selected points only.
    mesh->GetPoint(3)->fSelected = false;

    struct Case {
        unsigned modifiers;
        int expected;
    };
    // A plain click binds to bone 0; with the option modifier held the same click sets the parent
    // to -1.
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
        // The line above only says that the saved and the live point agree, which would hold even
        // if the tool had bound the point. This one says that it was not given the clicked bone.
        EXPECT_NE(rig.mesh->GetPoint(3)->fParent, 0);
        EXPECT_EQ(TextAfterUndo(), before);
        // The undo has just taken the binding back. Without binding again, the release pass would
        // find nothing to release and could not tell a working tool from an idle one.
        if (c.modifiers == 0)
            Click(RV_Point(300, 240));  // bound again, for the release
    }
}

TEST_F(ShippedToolsTest, ManipulateBonesAtFrameTenKeysTheAngleAndMovesTheBoundPoints)
{
    AddBones();
    OpenView();
    // The positions at rest, before any pose, are the measure for both the turned points and the
    // return to frame 0.
    const std::vector<RV_Vector2> rest = DrawBoundRectangle();
    ASSERT_EQ(rest.size(), 4u);

    // The rectangle had to be drawn with the vector layer selected, so the bone layer is chosen
    // only now.
    fDoc->SetSelLayer(fBones);
    fDoc->SetCurFrame(10);
    const std::string before = SavedText(fDoc.get());
    Use("RV_ManipulateBones");
    Drag(RV_Point(360, 240), RV_Point(240, 120));  // the tip to (0, 0.5): a quarter turn
    EXPECT_EQ(Console(), "");

    // Read back at frame 10, so the points' current positions are the posed ones.
    Rig rig = ReadBackRig(10);
    ASSERT_NE(rig.skeleton, nullptr);
    ASSERT_NE(rig.mesh, nullptr);
    M_Bone* bone = rig.skeleton->GetBone(0);
    ASSERT_NE(bone, nullptr);
    EXPECT_TRUE(bone->fAnimAngle.HasKey(10));
    EXPECT_NEAR(bone->fAnimAngle.GetValue(10), M_PI / 2, 0.02);
    // The pose belongs to frame 10; the channel still gives the rest angle at frame 0.
    EXPECT_NEAR(bone->fAnimAngle.GetValue(0), 0.0f, 1e-6f);
    // At frame 10 the bound points have turned with the bone about its base: (x, y) to (-y, x).
    for (int i = 0; i < 4; ++i) {
        // A rest position of (0.25, 0.1), for instance, must come out at (-0.1, 0.25).
        const RV_Vector2 p = rig.mesh->GetPoint(i)->fPos;
        EXPECT_NEAR(p.x, -rest[i].y, 0.01f) << i;
        EXPECT_NEAR(p.y, rest[i].x, 0.01f) << i;
    }
    // A point's fPos holds its position at the document's current frame, so going back to 0 must
    // bring back the rest positions.
    rig.doc->SetCurFrame(0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(rig.mesh->GetPoint(i)->fPos.x, rest[i].x, kTolerance) << i;
        EXPECT_NEAR(rig.mesh->GetPoint(i)->fPos.y, rest[i].y, kTolerance) << i;
    }

    EXPECT_EQ(TextAfterUndo(), before);
}

// While the tip is dragged the bound points already follow the bone, before any frame change.
TEST_F(ShippedToolsTest, ManipulateBonesTurnsTheBoundPointsWhileTheButtonIsHeld)
{
    AddBones();
    OpenView();
    const std::vector<RV_Vector2> rest = DrawBoundRectangle();
    ASSERT_EQ(rest.size(), 4u);
    // The live mesh is read here, not one read back, because the question is what the document
    // holds before the release.
    M_Mesh* mesh = fBoundLayer->Mesh();
    fDoc->SetSelLayer(fBones);
    fDoc->SetCurFrame(10);
    Use("RV_ManipulateBones");
    // The layer and the frame have changed since the last drawing, so the view is drawn once
    // before the first picture is taken.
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
    // Both areas measure 27 x 31 pixels in one direction or the other, 837 in all. More than 390
    // must have changed, so the shape has to be gone from its rest place as well as present in the
    // turned one.
    EXPECT_GT(held.Changed(before, RV_Rect(305, 225, 331, 255)), 26 * 30 / 2);
    EXPECT_GT(held.Changed(before, RV_Rect(225, 145, 255, 171)), 26 * 30 / 2);
    fBackend.MouseUp(fWnd, RV_Point(240, 120), 1, 0);
    EXPECT_EQ(fDoc->CurFrame(), 10);
    // The release keeps the pose; the point must not jump back to where it was at rest.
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
    // The bone's present angle, fAngle, has turned, while the saved text, which holds the
    // channels, stays the same. A pose tried out at frame 0 therefore lives only in the skeleton's
    // current state.
    EXPECT_NEAR(fBones->Skeleton()->GetBone(0)->fAngle, M_PI / 2, 0.02);
    EXPECT_EQ(fDoc->CountUndoSteps(), steps);
    EXPECT_EQ(SavedText(fDoc.get()), before);
}

TEST_F(ShippedToolsTest, BoneDragsChangeTheirValueAtRestOrKeyItAtTheFrame)
{
    AddBones();
    fDoc->SetSelLayer(fBones);
    OpenView();
    // Read once before the loop and captured by value in the strength case. It stays correct
    // because the cases before that one are undone and do not touch it.
    const float strength = fBones->Skeleton()->GetBone(0)->fStrength;
    // Each check receives the bone that was read back and the frame of its case. The ones that run
    // at rest ignore the frame and look at frame 0 directly.
    struct Case {
        const char* tool;
        int frame;
        RV_Point from, to;
        std::function<void(M_Bone*, int)> check;
    };
    const Case cases[] = {
        {"RV_TranslateBone", 0, RV_Point(300, 240), RV_Point(348, 240),
         [](M_Bone* b, int) {
             // 48 pixels to the right are 0.2 units.
             EXPECT_NEAR(b->fAnimPos.GetValue(0).x, 0.2f, kTolerance);
             EXPECT_NEAR(b->fAnimPos.GetValue(0).y, 0.0f, kTolerance);
         }},
        {"RV_TranslateBone", 7, RV_Point(300, 240), RV_Point(300, 192),
         [](M_Bone* b, int f) {
             EXPECT_TRUE(b->fAnimPos.HasKey(f));
             EXPECT_NEAR(b->fAnimPos.GetValue(f).x, 0.0f, kTolerance);
             // The view's y runs downwards, so 48 pixels up the screen are +0.2 in the layer.
             EXPECT_NEAR(b->fAnimPos.GetValue(f).y, 0.2f, kTolerance);
             EXPECT_NEAR(b->fAnimPos.GetValue(0).y, 0.0f, kTolerance);
         }},
        {"RV_RotateBone", 0, RV_Point(360, 240), RV_Point(240, 120),
         [](M_Bone* b, int) { EXPECT_NEAR(b->fAnimAngle.GetValue(0), M_PI / 2, 0.01); }},
        {"RV_RotateBone", 3, RV_Point(360, 240), RV_Point(240, 360),
         [](M_Bone* b, int f) {
             EXPECT_TRUE(b->fAnimAngle.HasKey(f));
             // The tip is taken from the right of the base to straight below it, a quarter turn
             // clockwise, hence the negative angle.
             EXPECT_NEAR(b->fAnimAngle.GetValue(f), -M_PI / 2, 0.01);
             EXPECT_NEAR(b->fAnimAngle.GetValue(0), 0.0f, 1e-6f);
         }},
        // From half way along the bone to its tip doubles it.
        {"RV_ScaleBone", 4, RV_Point(300, 240), RV_Point(360, 240),
         [](M_Bone* b, int f) {
             EXPECT_TRUE(b->fAnimScale.HasKey(f));
             // The press is 60 pixels from the base and the release 120, and the ratio of the two
             // is the scale.
             EXPECT_NEAR(b->fAnimScale.GetValue(f), 2.0f, 0.02f);
             EXPECT_NEAR(b->fAnimScale.GetValue(0), 1.0f, 1e-6f);
         }},
        {"RV_BoneStrength", 0, RV_Point(300, 240), RV_Point(348, 240),
         [strength](M_Bone* b, int) { EXPECT_NEAR(b->fStrength, strength + 0.2f, kTolerance); }},
        {"RV_OffsetBone", 0, RV_Point(300, 240), RV_Point(300, 192),
         [](M_Bone* b, int) {
             EXPECT_NEAR(b->fOffset.x, 0.0f, kTolerance);
             EXPECT_NEAR(b->fOffset.y, 0.2f, kTolerance);
             // The offset is a value of its own: the bone's position channel must not move with
             // it.
             EXPECT_NEAR(b->fAnimPos.GetValue(0).y, 0.0f, kTolerance);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " at " + std::to_string(c.frame));
        // Set before the text is saved, so that the undo comparison covers the drag alone.
        fDoc->SetCurFrame(c.frame);
        const std::string before = SavedText(fDoc.get());
        Use(c.tool);
        Drag(c.from, c.to);
        EXPECT_EQ(Console(), "");
        Rig rig = ReadBackRig(c.frame);
        ASSERT_NE(rig.skeleton, nullptr);
        // A drag with any of these tools changes the one bone there is and never adds another.
        ASSERT_EQ(rig.skeleton->GetNumBones(), 1);
        c.check(rig.skeleton->GetBone(0), c.frame);
        EXPECT_EQ(TextAfterUndo(), before);
    }
}

TEST_F(ShippedToolsTest, SelectBoneSelectsTheClickedBoneAndShiftAddsToTheSelection)
{
    AddBones();
    // The second bone lies level from (0, 0.5) to (0.25, 0.5), which is pixel (240, 120) to (300,
    // 120). The clicks at (270, 120) therefore hit its middle, well away from the first bone.
    M_Bone* second = fBones->Skeleton()->AddBone(0);
    second->fLength = 0.25f;
    second->fAnimPos.SetValue(0, RV_Vector2(0.0f, 0.5f));
    second->fAnimAngle.SetValue(0, 0.0f);
    // Brings the skeleton to frame 0 after the channels of the new bone were written directly,
    // before the view is opened on it.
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
    // Without shift the click replaces the selection: the first bone, still selected from the step
    // before, has to lose it.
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
    // Records the variable before it is changed on the next line, so the order of the two matters.
    // The test then works with a configuration folder inside its own temporary folder.
    SavedEnvironment env({"XDG_CONFIG_HOME"});
    setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
    const std::string scene = folder.File("TestFigure.ws3");
    std::filesystem::copy_file(kShare + "/3d/Runtime/scenes/TestFigure.ws3", scene);
    // Comes before the 3D layers are added.
    fDoc->SetAllow3D(true);
    auto* plain = new Mesh3DLayer();
    // A 3D layer that gets no figure. It shows that being a 3D layer is not enough for the part
    // picker.
    fDoc->AddLayer(plain, true);
    auto* figure = new Mesh3DLayer();
    fDoc->AddLayer(figure, true);
    figure->SetSourceMesh(scene.c_str());
    ASSERT_TRUE(figure->IsKorvuLayer());
    // The groups are looked up by internal name, so the test does not depend on their order. A
    // name that is not found stays at -1 and is caught by the assertions below.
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
    // Two clicks sit on the view's middle line, 60 pixels above and below the centre; the third is
    // in a corner, where the figure is not.
    const struct {
        RV_Point at;
        int group;
    } clicks[] = {{RV_Point(240, 180), chest}, {RV_Point(240, 300), hip}, {RV_Point(20, 20), -1}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.at.y);
        // Set to a value none of the clicks expects. Without it a click that did nothing could
        // pass, because -1 is the right answer for the last one.
        figure->SetSelectedKorvuActorGroup(-2);
        Click(click.at);
        EXPECT_EQ(figure->SelectedKorvuActorGroup(), click.group);
    }
    EXPECT_EQ(Console(), "");
}

// With the application, whose preferences record keeps the tools' options between two loads.
class ShippedToolPrefsTest : public AppWindowTest {
protected:
    // The manager belongs to the application, so it can be fetched only after the base class has
    // set that up. The scripts folder is given to it before the window is opened.
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fManager = Quro::GetScriptManager();
        ASSERT_NE(fManager, nullptr);
        fManager->SetScriptsFolder(kScripts.c_str());
        fWnd = OpenWindow();
        ASSERT_NE(fWnd, nullptr);
    }
    // Reads the rectangle tool's fill option by copying it as text into a Lua global and fetching
    // that. Because of tostring an option that does not exist would read "nil" instead of passing
    // for false. The failure is reported with EXPECT since gtest's ASSERT cannot be used in a
    // function that returns a value.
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
    // The script's own default is on. This is what gives the later "false" its meaning: after a
    // reload it can come only from the stored preferences.
    ASSERT_EQ(Fill(), "true");
    {
        // The lock is held for this block only and is given back before the scripts are released
        // below.
        RV_LuaLocker lock;
        ASSERT_EQ(luaL_dostring(fManager->fLua.State(), "RV_DrawRectangle.options.fill = false"), 0);
    }
    fManager->ReleaseScripts();  // as at quit: every script saves its preferences
    fManager->ReloadScripts();
    EXPECT_EQ(Fill(), "false");
    // Looked up after the reload, so the pointer comes from the newly loaded list and not from the
    // one that was released.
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
    // The tool is made active through the main layer because the Delete key is handed to the main
    // layer further down, which passes it on to the tool in use.
    main->ActivateTool(tool);
    ASSERT_NE(main->CurView(), nullptr);

    struct Case {
        int frame;
        bool locked;
    };
    // Both passes expect the same result. The second shows that the lock on drawing does not stop
    // the tracker from adding or deleting its points.
    for (const Case c : {Case{0, false}, Case{4, true}}) {
        SCOPED_TRACE(c.frame);
        doc->SetCurFrame(c.frame);
        QuroGlobals::DisableDrawingToolsNonZero = c.locked;
        // The view's centre is the still's centre.
        const RV_Rect view = main->CurView()->LayerFrame();
        // Here the view's size follows from the window, so the middle is worked out instead of
        // being taken as (240, 240).
        const RV_Point centre((view.left + view.right) / 2, (view.top + view.bottom) / 2);
        // The second click adds its point 40 pixels to the right and selects only that one, so the
        // first Delete has one selected and one unselected point to deal with.
        for (const RV_Point at : {centre, RV_Point(centre.x + 40, centre.y)}) {
            fBackend.MouseDown(fWnd, at, 1, 0);
            fBackend.MouseUp(fWnd, at, 1, 0);
        }
        ASSERT_EQ(layer->CountTrackingPoints(), 2);
        // The still is 60 pixels wide, so its centre is at 30. The tolerance of one image pixel
        // leaves room for the whole-number division above.
        EXPECT_NEAR(layer->GetTrackingPoint(0)->fAnimPos.GetValue(c.frame).x, 30.0f, 1.0f);
        EXPECT_NEAR(layer->GetTrackingPoint(0)->fAnimPos.GetValue(c.frame).y, 30.0f, 1.0f);
        main->OnKeyDown(-5, 0);  // Delete
        // The selected second point is gone and the unselected first one remains.
        ASSERT_EQ(layer->CountTrackingPoints(), 1);
        EXPECT_NEAR(layer->GetTrackingPoint(0)->fAnimPos.GetValue(c.frame).y, 30.0f, 1.0f);
        // Selected directly, without a click, since a click would go through the tool and could
        // move the point or add another.
        layer->GetTrackingPoint(0)->fSelected = true;
        main->OnKeyDown(-5, 0);
        // An empty layer also is what the next pass needs, because it expects exactly two points
        // after its clicks.
        EXPECT_EQ(layer->CountTrackingPoints(), 0);
    }
    // Put back because the switch is global and would stay on for later tests.
    QuroGlobals::DisableDrawingToolsNonZero = false;
}
