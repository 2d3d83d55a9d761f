// The script interface's test setting: headless windows, a main window that records what it is sent,
// a 640 x 480 document and the settings the interface reads restored after each test; and a host
// with module QURO for the script side. Owns the main window and the host.
#pragma once

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_platform/rv_message.h"
#include "rv_scripting/rv_lua.h"
#include "src/scripting/rv_pkg_quro.h"
#include "tests/rv_platform/rv_headless_fixture.h"
#include "tests/rv_scripting/lua_snippet.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The generated header needs the runtime's declarations first.
// clang-format off
#include <tolua++.h>
#include "src/scripting/pkg_quro.h"
// clang-format on

// The main window (and, until they exist, the main layer and the Layers palette) as the script
// interface sees it: it records each code and the named values the interface sends, as
// "key=value" words in the order of kKeys.
class RecordingWnd : public RV_Wnd {
public:
    RecordingWnd() : RV_Wnd("main", RV_Rect(0, 0, 399, 299), true, 0, nullptr) {}
    void HandleMessage(RV_Message* message) override
    {
        static const char* const kKeys[] = {"path", "alternate", "abbreviatedPaste", "mesh", "showLayer"};
        std::string values;
        for (const char* key : kKeys) {
            const char* text = nullptr;
            if (message->Get(key, &text))
                values += (values.empty() ? "" : " ") + std::string(key) + "=" + text;
        }
        codes.push_back(message->what);
        this->values.push_back(values);
    }
    std::vector<int> codes;
    std::vector<std::string> values;
};

// A vector layer whose mesh holds one open curve through as many points as flags (at least two),
// each selected as its flag says.
inline MeshLayer* VectorLayer(std::initializer_list<bool> selected)
{
    auto* layer = new MeshLayer;
    M_Mesh* mesh = layer->Mesh();
    mesh->AddLonePoint(RV_Vector2(0, 0), 0);
    for (size_t i = 1; i < selected.size(); ++i)
        mesh->AppendPoint(RV_Vector2(0.1f * static_cast<float>(i), 0), 0);
    int i = 0;
    for (bool on : selected)
        mesh->GetPoint(i++)->fSelected = on;
    return layer;
}

class ScriptInterfaceTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        fMain = std::make_unique<RecordingWnd>();
        RV_Lua::SetMainWnd(fMain.get());
        fDoc.SetShape(640, 480);
        RV_Lua::ClearConsoleLog();
    }
    void TearDown() override
    {
        RV_Lua::SetMainWnd(nullptr);
        fMain.reset();
        QuroGlobals::GridOn = fGridOn;
        QuroGlobals::GridSnapping = fGridSnapping;
        QuroGlobals::GridSize = fGridSize;
        QuroGlobals::NewShapeProperties = fNewShape;
        QuroGlobals::DisableDrawingToolsNonZero = fDisableNonZero;
        QuroGlobals::DisableAudioFeedback = fNoClick;
        QuroGlobals::FillCol = fFillCol;
        QuroGlobals::LineCol = fLineCol;
        RV_Lua::ClearConsoleLog();
        WindowTest::TearDown();
    }
    std::vector<int>& Sent() { return fMain->codes; }
    std::vector<std::string>& SentValues() { return fMain->values; }

    QuroDoc fDoc;
    std::unique_ptr<RecordingWnd> fMain;

private:
    bool fGridOn = QuroGlobals::GridOn;
    bool fGridSnapping = QuroGlobals::GridSnapping;
    int fGridSize = QuroGlobals::GridSize;
    M_Shape* fNewShape = QuroGlobals::NewShapeProperties;
    bool fDisableNonZero = QuroGlobals::DisableDrawingToolsNonZero;
    bool fNoClick = QuroGlobals::DisableAudioFeedback;
    rgb_color fFillCol = QuroGlobals::FillCol;
    rgb_color fLineCol = QuroGlobals::LineCol;
};

class ScriptInterfaceLuaTest : public ScriptInterfaceTest {
protected:
    ScriptInterfaceLuaTest() : lua(host)
    {
        host.InitAll();
        RV_LuaLocker lock;
        tolua_pkg_quro_open(host.State());
    }
    void Push(void* object, const char* type, const char* name)
    {
        RV_LuaLocker lock;
        tolua_pushusertype(host.State(), object, type);
        lua_setglobal(host.State(), name);
    }

    RV_Lua host;
    LuaSnippets lua;
};
