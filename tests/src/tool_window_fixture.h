// The main window with the fixture tool scripts of tests/data/scripts (a "Draw" group of five
// tools, among them the button RV_CreateShape, and a "Video" group of two): each fixture tool
// records the keys it receives in the Lua global KEYS as "<name>:<key code>;".
#pragma once

#include "lib_quro/qurodoc.h"
#include "rv_scripting/rv_lua.h"
#include "src/mainlayer.h"
#include "src/quro.h"
#include "src/scripting/scriptmanager.h"
#include "tests/common/tree_paths.h"
#include "tests/src/app_window_fixture.h"

#include <lua.hpp>
#include <string>

class ToolWindowTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fManager = Quro::GetScriptManager();
        ASSERT_NE(fManager, nullptr);
        fManager->SetScriptsFolder(treepaths::InSource("tests/data/scripts").c_str());
        fWnd = OpenWindow();
        fMain = fWnd->GetMainLayer();
        ASSERT_NE(fMain, nullptr);
        ASSERT_NE(fWnd->Doc(), nullptr);
        ASSERT_EQ(fManager->fTools.Count(), 7) << "the fixture tools did not load";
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
    std::string Global(const char* name) const
    {
        RV_String text;
        fManager->fLua.GetGlobal(name, &text);
        return static_cast<const char*>(text);
    }
    void Lua(const char* chunk)
    {
        RV_LuaLocker lock;
        ASSERT_EQ(luaL_dostring(fManager->fLua.State(), chunk), 0) << chunk;
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }

    ScriptManager* fManager = nullptr;
    TestQuroWnd* fWnd = nullptr;
    MainLayer* fMain = nullptr;
};
