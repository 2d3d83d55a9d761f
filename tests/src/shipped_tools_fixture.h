// Test world for the tool scripts the application ships, driven through an editing view on the
// headless backend: a 480 x 480 document with one vector layer, a real script manager over
// share/velmora/scripts, a host window and the view the test opens. Owns the document, the manager
// and the host window; the view is owned by its window (WidgetTest's).
#pragma once

#include "lib_quro/bonelayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_memstream.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_backend_headless.h"
#include "rv_scripting/rv_lua.h"
#include "rv_scripting/rv_luaconsole.h"
#include "src/quroview.h"
#include "src/scripting/scriptmanager.h"
#include "tests/common/tree_paths.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

inline const std::string kShare = std::string(treepaths::SourceDir()) + "/share/velmora";
inline const std::string kScripts = kShare + "/scripts";

// The document as its saved text.
inline std::string SavedText(QuroDoc* doc)
{
    RV_MemStream stream;
    stream.OpenWrite();
    doc->Save(&stream, nullptr);
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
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
    // The view with a square drawn by the rectangle tool from view pixels (120, 120) to (360, 360):
    // x and y -0.5 ... 0.5.
    void OpenViewWithSquare()
    {
        OpenView();
        Use("RV_DrawRectangle");
        Drag(RV_Point(120, 120), RV_Point(360, 360));
    }
    // The document as saved after one undo.
    std::string TextAfterUndo()
    {
        fDoc->Undo();
        return SavedText(fDoc.get());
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
    // document's draws), drawn from nothing at fView's zoom and offset; counted `within` (inclusive).
    int DifferFromAFreshView(QuroDoc* copy = nullptr, RV_Rect within = RV_Rect(0, 0, 479, 479))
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
        const int differ = Shown().Changed(ShownIn(freshWnd), within);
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
