/*
 * Tests the RV.GUI script module from both sides: Lua snippets build and drive widgets and
 * dialogs, and the outcome is read back as Lua values or from the C++ objects, windows and pixels
 * behind them. Object() takes an object out of the scripts and Publish() puts one in. During()
 * supplies the user's step for a modal run, so it has to be set up before the Lua call that opens
 * the window. Ownership runs through the whole set: an object may belong to the collector, the
 * script, a layout, a pop-up button or a window, so the tests delete or collect what they make,
 * and several compare RV_SimpleDialog::gSimpleDialogCount before and after.
 */
#include "rv_scripting/rv_pkg_rv_gui.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_graphics.h"
#include "rv_platform/rv_app.h"
#include "rv_scripting/rv_lua.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_anglewidget.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_dialogwnd.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_modelessdialogwnd.h"
#include "rv_widgets/rv_textcontrol.h"
#include "rv_widgets/rv_textlist.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"
#include "tests/rv_scripting/lua_snippet.h"
#include "tests/rv_widgets/rv_widget_fixture.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <tolua++.h>

namespace rv_pkg_rv_gui_test {

namespace {

// A host with RV and RV.GUI, over the headless widget world.
class GuiModuleTest : public WidgetTest {
protected:
    GuiModuleTest() : lua(host) { host.InitAll(); }
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The log is static and not part of the host, so text from an earlier test would still be
        // in it.
        RV_Lua::ClearConsoleLog();
        // Later snippets rely on these globals: G is the module, P makes a point and V a vector.
        // Error() gives an empty text when a snippet runs through, which is why the tests compare
        // it with "".
        ASSERT_EQ(lua.Error(R"(
            G = RV.GUI
            function P(x, y) local p = RV.Point() p:Set(x, y) return p end
            function V(x, y) local v = RV.Vector2() v:Set(x, y) return v end)"),
                  "");
    }
    void TearDown() override
    {
        RV_Lua::ClearConsoleLog();
        WidgetTest::TearDown();
    }

    // The object a Lua expression gives (null for anything else).
    template <class T>
    T* Object(const std::string& expression)
    {
        // Held until the function returns, because everything below works on the host's Lua stack.
        RV_LuaLocker lock;
        lua_State* L = host.State();
        // Restoring this height at the end drops whatever was left behind, be it the result, a
        // syntax error or a runtime error.
        const int top = lua_gettop(L);
        T* object = nullptr;
        // The steps run left to right: compile, run, then test the result, and the first that
        // fails leaves the object null. The cast from the untyped pointer checks nothing, so the
        // caller must name a T that fits the object.
        if (luaL_loadstring(L, ("return " + expression).c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0 &&
            lua_isuserdata(L, -1))
            object = static_cast<T*>(tolua_tousertype(L, -1, nullptr));
        lua_settop(L, top);
        return object;
    }
    // Publishes a C++ object to the scripts as the global name.
    void Publish(const char* name, void* object, const char* type)
    {
        RV_LuaLocker lock;
        // This hands over the bare pointer without giving it to the collector, so the C++ side
        // keeps ownership and must keep the object alive while scripts use the name.
        tolua_pushusertype(host.State(), object, type);
        lua_setglobal(host.State(), name);
    }
    // A click in the middle of a view of the window.
    void ClickView(RV_Wnd* wnd, RV_View* view)
    {
        // Press and release fall on the same point, which makes a full click. Edges at 10 and 30,
        // for example, give 20.
        const RV_Rect f = view->LayerFrame();
        const RV_Point p((f.left + f.right) / 2, (f.top + f.bottom) / 2);
        fBackend.MouseDown(wnd, p, 1, 0);
        fBackend.MouseUp(wnd, p, 1, 0);
    }
    static RV_Dialog* DialogOf(RV_Wnd* wnd)
    {
        // The cast gives null for a null window as well as for one of another kind, so callers
        // check the result before they use the dialog.
        RV_DialogWnd* dialogWnd = dynamic_cast<RV_DialogWnd*>(wnd);
        return dialogWnd ? dialogWnd->Dialog() : nullptr;
    }

    // Must stay above the snippet runner: members are built in the order of their declaration, and
    // the runner is constructed from this host.
    RV_Lua host;
    LuaSnippets lua;
};

// Buttons with the code anywhere below view.
int CountButtons(RV_View* view, int code)
{
    // The view itself counts as well as its children, so a button is found at any depth of nested
    // layouts.
    int n = 0;
    if (RV_Button* button = dynamic_cast<RV_Button*>(view))
        n += button->Message() == code ? 1 : 0;
    for (int i = 0; i < view->CountChildren(); ++i)
        n += CountButtons(view->GetChild(i), code);
    return n;
}
// The same count for a layer, which only adds up the views below it. Dialogs come in here.
int CountButtons(RV_Layer* layer, int code)
{
    int n = 0;
    for (int i = 0; i < layer->CountChildren(); ++i)
        n += CountButtons(layer->GetChild(i), code);
    return n;
}

// A window that records the codes its layers pass up to it.
class CodeWnd : public RV_Wnd {
public:
    CodeWnd() : RV_Wnd("codes", RV_Rect(100, 100, 499, 399), true, 0, nullptr) {}
    // The base handler is not called, so a code is recorded and has no other effect on the window.
    void HandleMessage(RV_Message* message) override { codes.push_back(message->what); }
    std::vector<int> codes;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The module: type names, classes, constants
// ---------------------------------------------------------------------------------------------

TEST_F(GuiModuleTest, GeneratedByTheDebianGenerator)
{
    // This looks at the binding's source text, not at the running module. Checking the stream
    // first tells a file that cannot be opened from one without the banner.
    std::ifstream in(treepaths::PkgRvGuiCpp());
    ASSERT_TRUE(in.good()) << treepaths::PkgRvGuiCpp();
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Generated automatically by tolua++-1.0.93"), std::string::npos);
}

TEST_F(GuiModuleTest, TheTwentySevenTypeNamesAreRegistered)
{
    const char* names[] = {"RV_StaticText",   "RV_PopupDialog", "RV_Divider",     "RV_DynamicText",
                           "RV_PopupMenu",    "RV_RadioButton", "RV_TextControl", "RV_Graphics",
                           "RV_SimpleDialog", "RV_Vector2",     "RV_ColorSwatch", "RV_BaseWidget",
                           "RV_Point",        "RV_AngleWidget", "RV_Vector3",     "RV_Message",
                           "RV_View",         "RV_LayoutView",  "RV_TextList",    "rgb_color",
                           "RV_Dialog",       "RV_Layer",       "RV_Button",      "RV_Rect",
                           "RV_CheckBox",     "RV_Menu",        "RV_Matrix"};
    // tolua++ keeps the metatable of each registered type in the Lua registry under the type's
    // name, so a table there shows the registration even when the module offers no class of that
    // name.
    for (const char* name : names)
        EXPECT_TRUE(lua.Boolean("type(debug.getregistry()['" + std::string(name) + "']) == 'table'")) << name;
    // Type names only: no class table, no members.
    EXPECT_EQ(lua.Text("type(G.RV_Dialog)"), "nil");
    EXPECT_EQ(lua.Text("type(G.RV_Layer)"), "nil");
}

// Base and the counts of distinct member functions (constructors and delete included) and fields.
struct GuiClassRow {
    const char* name;
    // Empty for a class without a base, and the expected text then begins with a space, as in " 34
    // 0" for RV_Graphics.
    const char* base;
    int functions;
    int fields;
};

TEST_F(GuiModuleTest, ClassTreeHasEveryClassWithItsBaseAndMembers)
{
    const GuiClassRow rows[] = {
        {"RV_Message", "", 0, 1},
        {"RV_Graphics", "", 34, 0},
        {"RV_View", "", 2, 0},
        {"RV_BaseWidget", "RV_View", 1, 0},
        {"RV_StaticText", "RV_BaseWidget", 0, 0},
        {"RV_DynamicText", "RV_BaseWidget", 1, 0},
        {"RV_Divider", "RV_BaseWidget", 0, 0},
        {"RV_Button", "RV_BaseWidget", 2, 0},
        {"RV_CheckBox", "RV_BaseWidget", 2, 0},
        {"RV_RadioButton", "RV_BaseWidget", 2, 0},
        {"RV_TextControl", "RV_BaseWidget", 6, 0},
        {"RV_Menu", "RV_Layer", 14, 0},
        {"RV_PopupMenu", "RV_BaseWidget", 2, 0},
        {"RV_PopupDialog", "RV_BaseWidget", 2, 0},
        {"RV_TextList", "RV_BaseWidget", 9, 0},
        {"RV_ColorSwatch", "RV_BaseWidget", 2, 0},
        {"RV_AngleWidget", "RV_BaseWidget", 2, 0},
        {"RV_LayoutView", "RV_View", 7, 0},
        {"RV_SimpleDialog", "RV_Dialog", 7, 0},
    };
    // Defines Walk() and the count of classes, so it has to run before either is used.
    ASSERT_EQ(lua.Error(ClassWalkSource("G")), "");
    // Equal to the number of rows above, so a class that the module has and the table lacks is
    // noticed too.
    EXPECT_EQ(lua.Number("classes"), 19);
    for (const GuiClassRow& row : rows) {
        // Walk() answers in this same form, base, functions and fields, for example "RV_View 1 0"
        // for RV_BaseWidget.
        const std::string expected =
            std::string(row.base) + " " + std::to_string(row.functions) + " " + std::to_string(row.fields);
        EXPECT_EQ(lua.Text("Walk('" + std::string(row.name) + "')"), expected) << row.name;
    }
}

TEST_F(GuiModuleTest, ConstantsHaveTheirValues)
{
    const std::pair<const char*, int> constants[] = {
        {"KEY_RETURN", -1},    {"KEY_ESCAPE", -2},    {"KEY_TAB", -3},        {"KEY_BACKSPACE", -4},
        {"KEY_DELETE", -5},    {"KEY_HOME", -6},      {"KEY_END", -7},        {"KEY_PAGEUP", -8},
        {"KEY_PAGEDOWN", -9},  {"KEY_LEFT", -10},     {"KEY_UP", -11},        {"KEY_RIGHT", -12},
        {"KEY_DOWN", -13},     {"KEY_F1", -20},       {"KEY_F5", -24},        {"KEY_F10", -29},
        {"KEY_F11", -30},      {"KEY_F12", -31},      {"FOLLOW_LEFT", 1},     {"FOLLOW_TOP", 2},
        {"FOLLOW_RIGHT", 4},   {"FOLLOW_BOTTOM", 8},  {"DEFAULT_PADDING", 8}, {"DEFAULT_INDENT", 16},
        {"ALIGN_LEFT", 0},     {"ALIGN_TOP", 0},      {"ALIGN_CENTER", 1},    {"ALIGN_RIGHT", 2},
        {"ALIGN_BOTTOM", 2},   {"ALIGN_FILL", 3},     {"FIELD_TEXT", 0},      {"FIELD_INT", 1},
        {"FIELD_FLOAT", 2},    {"FIELD_UINT", 3},     {"FIELD_UFLOAT", 4},    {"FIELD_NODIGITS", 5},
        {"MSG_OK", -1006},     {"MSG_CANCEL", -1007}, {"ALERT_INFO", 0},      {"ALERT_WARNING", 1},
        {"ALERT_QUESTION", 2},
    };
    for (const auto& c : constants)
        EXPECT_EQ(lua.Number(std::string("G.") + c.first), c.second) << c.first;
    // Function key n has the code -19 - n, so F1 is -20 and F12 is -31. The loop also covers the
    // keys that the table leaves out.
    for (int f = 1; f <= 12; ++f)
        EXPECT_EQ(lua.Number("G.KEY_F" + std::to_string(f)), -19 - f) << f;
    // No key constant has the codes -14 to -19.
    EXPECT_EQ(
        lua.Number("(function() local n = 0 for k, v in pairs(G) do "
                   "if type(k) == 'string' and k:find('^KEY_') and v <= -14 and v >= -19 then n = n + 1 end "
                   "end return n end)()"),
        0);
}

// ---------------------------------------------------------------------------------------------
// RV_Graphics
// ---------------------------------------------------------------------------------------------

class GuiGraphicsTest : public GuiModuleTest {
protected:
    void SetUp() override
    {
        GuiModuleTest::SetUp();
        // The pixels must exist before the graphics object is attached to them, and Pixel() needs
        // 32 bits each.
        ASSERT_EQ(fImage.Initialize(64, 64, 32), 0);
        fGraphics.AttachToImage(fImage.Image());
        fGraphics.BeginDraw();
        // Opaque white is the known background that the white test and the checks for drawn pixels
        // start from.
        fGraphics.Clear(255, 255, 255, 255);
        Publish("g", &fGraphics, "RV_Graphics");
    }
    uint32_t Pixel(const RV_Graphics& g, int x, int y)
    {
        // Reads the four channels as one number, so a single comparison covers colour and alpha
        // together.
        return *reinterpret_cast<const uint32_t*>(g.PixelPtr(x, y));
    }

    // Declared before the graphics object that draws into it, so it is destroyed after it.
    RV_BaseImage fImage;
    RV_Graphics fGraphics;
};

TEST_F(GuiGraphicsTest, PenMovesTruncateToWholeWorldUnits)
{
    // Both ends are cut toward zero: (0.75, 0.5) becomes (0, 0) and (1.9, -0.2) becomes (1, 0).
    // Rounding down would turn -0.2 into -1 and tilt the line.
    ASSERT_EQ(lua.Error(R"(
        g:Translate(10, 10) g:Scale(20, 20) g:SetColor(0, 0, 0)
        g:MoveTo(0.75, 0.5) g:LineTo(1.9, -0.2))"),
              "");
    RV_BaseImage reference;
    ASSERT_EQ(reference.Initialize(64, 64, 32), 0);
    RV_Graphics expected(reference.Image());
    expected.BeginDraw();
    expected.Clear(255, 255, 255, 255);
    expected.Translate(10, 10);
    expected.Scale(20, 20);
    expected.SetColor(rgb_color{0, 0, 0, 255});
    // The line with its ends already cut, drawn under the same transform. One world unit is 20
    // pixels, so it runs from x 10 to x 30 in row 10.
    expected.DrawLine(0, 0, 1, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(Pixel(fGraphics, x, y), Pixel(expected, x, y)) << x << ", " << y;
    // Pixel (20, 10) lies halfway along the line. Without this check two blank images would also
    // compare equal.
    EXPECT_NE(Pixel(fGraphics, 20, 10), Pixel(fGraphics, 0, 0));  // something was drawn
}

TEST_F(GuiGraphicsTest, ColoursFromNumbersKeepTheLowByteAndAlpha255)
{
    struct Case {
        const char* call;
        rgb_color colour;
    };
    // Numbers lose their fraction and keep the low byte: 256 becomes 0, -1 becomes 255 and 1.9
    // becomes 1. Alpha is 255 unless a fourth number is given, and a colour object is taken as it
    // is.
    const Case cases[] = {
        {"g:SetColor(255, 0, 0)", {255, 0, 0, 255}},
        {"g:SetColor(256, -1, 0)", {0, 255, 0, 255}},
        {"g:SetColor(1.9, 2.2, 3, 40)", {1, 2, 3, 40}},
        {"local c = RV.rgb_color() c.r = 9 c.g = 8 c.b = 7 c.a = 6 g:SetColor(c)", {9, 8, 7, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(lua.Error(c.call), "");
        const rgb_color got = fGraphics.Color();
        EXPECT_EQ(got.r, c.colour.r);
        EXPECT_EQ(got.g, c.colour.g);
        EXPECT_EQ(got.b, c.colour.b);
        EXPECT_EQ(got.a, c.colour.a);
    }
    ASSERT_EQ(lua.Error("g:Clear(256, -1, 0)"), "");
    const rgb_color cleared = fGraphics.PixelColor(5, 5);
    EXPECT_EQ(cleared.r, 0);
    EXPECT_EQ(cleared.g, 255);
    EXPECT_EQ(cleared.b, 0);
}

TEST_F(GuiGraphicsTest, PickingByDrawing)
{
    // With nothing drawn between the two calls there is nothing to hit.
    EXPECT_FALSE(lua.Boolean("(function() g:BeginPicking(P(20, 20), 2) return g:Pick() end)()"));
    // The circle of radius 6 covers the picked point. The first Pick() reports the hit and ends
    // the picking, so the second finds none.
    ASSERT_EQ(lua.Error("g:BeginPicking(P(20, 20), 2) g:SetColor(0, 0, 255) g:FillCircle(V(20, 20), 6) "
                        "first = g:Pick() second = g:Pick()"),
              "");
    EXPECT_TRUE(lua.Boolean("first"));
    EXPECT_FALSE(lua.Boolean("second"));
    // The window is clean again: the background colour is back.
    EXPECT_EQ(Pixel(fGraphics, 20, 20), Pixel(fGraphics, 0, 0));
    // A point outside the target: no pick whatever is drawn.
    EXPECT_FALSE(
        lua.Boolean("(function() g:BeginPicking(P(-5, 3), 2) g:FillCircle(V(2, 3), 30) "
                    "return g:Pick() end)()"));
}

TEST_F(GuiGraphicsTest, FullWhiteNeedsEveryChannelAtItsTop)
{
    EXPECT_TRUE(lua.Boolean("g:IsFullWhite(P(3, 3))"));
    // The last column is 63, so this point is just outside, which gives false and not an error.
    EXPECT_FALSE(lua.Boolean("g:IsFullWhite(P(64, 3))"));
    // Colour stays white and only alpha drops by one, which is already enough to fail the test.
    ASSERT_EQ(lua.Error("g:Clear(255, 255, 255, 254)"), "");
    EXPECT_FALSE(lua.Boolean("g:IsFullWhite(P(3, 3))"));
    // A start point outside the image fills nothing and reports false.
    EXPECT_FALSE(lua.Boolean("g:FloodFill(-1, 0)"));
}

TEST_F(GuiGraphicsTest, TheTransformStackHas32Levels)
{
    // World x of pixel 0 after the steps: a push beyond level 31 is ignored, so the pop after it
    // goes back to level 30, untranslated.
    ASSERT_EQ(lua.Error(R"(
        function MappedX()
            local p = P(0, 0)
            g:WorldToScreen(V(0, 0), p)
            return p.x
        end
        for i = 1, 31 do g:Push() end
        g:Translate(5, 0)
        atTop = MappedX()
        g:Push() g:Translate(5, 0)
        afterIgnoredPush = MappedX()
        g:Pop()
        afterPop = MappedX()
        g:BeginDraw() g:Translate(3, 0) g:Pop()
        atBase = MappedX())"),
              "");
    EXPECT_EQ(lua.Number("atTop"), 5);
    // The push is ignored but the translation after it is not: it adds to level 31, so 5 + 5 gives
    // 10.
    EXPECT_EQ(lua.Number("afterIgnoredPush"), 10);
    EXPECT_EQ(lua.Number("afterPop"), 0);
    // BeginDraw() returns to the lowest level, where a pop has nothing to go back to, so the
    // translation by 3 stays. From level 30 the pop would have undone it.
    EXPECT_EQ(lua.Number("atBase"), 3);
}

TEST_F(GuiGraphicsTest, MappingsChooseTheirFormByTheLastArgument)
{
    // The type of the last argument selects the mapping: a point receives pixels, while a vector
    // receives view coordinates.
    ASSERT_EQ(lua.Error(R"(
        pixel = P(0, 0) view = V(0, 0)
        inFront = g:WorldToScreen(V(48, 0), pixel)
        g:WorldToScreen(V(32, 0), view)
        world = RV.Vector3()
        g:ScreenToWorld(P(7, 9), world)
        m = g:CurrentTransform() m:Translate(100, 0, 0)
        unchanged = P(0, 0) g:WorldToScreen(V(0, 0), unchanged))"),
              "");
    EXPECT_TRUE(lua.Boolean("inFront"));
    EXPECT_EQ(lua.Number("pixel.x"), 48);
    // Column 32 is the middle of 64 and maps to 0, and row 0 is the top edge and maps to 1, so
    // view coordinates grow upward.
    EXPECT_NEAR(lua.Number("view.x"), 0.0, 1e-6);
    EXPECT_NEAR(lua.Number("view.y"), 1.0, 1e-6);
    EXPECT_NEAR(lua.Number("world.x"), 7.0, 1e-5);
    EXPECT_NEAR(lua.Number("world.y"), 9.0, 1e-5);
    // The matrix a script receives is a copy: moving it by 100 leaves the drawing transform alone,
    // and world 0 still maps to pixel 0.
    EXPECT_EQ(lua.Number("unchanged.x"), 0);
    EXPECT_TRUE(lua.Boolean("g:CurrentTransform() ~= g:CurrentTransform()"));
}

TEST_F(GuiGraphicsTest, ArgumentErrorsNameTheMember)
{
    struct Case {
        const char* call;
        const char* error;
    };
    // A bad argument and a missing self give different texts. The second row goes through the
    // class table because only that way can self be nil.
    const Case cases[] = {
        {"g:SetColor(nil)", "error in function 'SetColor'."},
        {"G.RV_Graphics.SetColor(nil, 1, 2, 3)", "invalid 'self' in function 'SetColor'"},
        {"g:BeginPicking(nil, 2)", "error in function 'BeginPicking'."},
        {"g:AddLine(V(0, 0), nil)", "error in function 'AddLine'."},
        {"g:ApplyMatrix(nil)", "error in function 'ApplyMatrix'."},
    };
    // The text is searched for, not compared whole, because the full message may carry more around
    // it.
    for (const Case& c : cases)
        EXPECT_NE(lua.Error(c.call).find(c.error), std::string::npos) << c.call << ": " << lua.Error(c.call);
}

// ---------------------------------------------------------------------------------------------
// Script dialogs
// ---------------------------------------------------------------------------------------------

TEST_F(GuiModuleTest, SimpleDialogIsTheEmbeddedScript)
{
    // The source name shows that the function is a Lua chunk carried inside the binding and not a
    // C function.
    EXPECT_EQ(lua.Text("debug.getinfo(G.SimpleDialog).source"), "tolua: embedded Lua code 1");
    EXPECT_NE(lua.Error("G.SimpleDialogRegister(3)").find("error in function 'SimpleDialogRegister'."),
              std::string::npos);
    EXPECT_NE(lua.Error("G.SimpleDialogRegister(nil)").find("error in function 'SimpleDialogRegister'."),
              std::string::npos);
    // A real object of the wrong class must be refused just like a number or nil. The button goes
    // into a layout of a collected dialog, so it has an owner when the last line of the test
    // cleans up.
    ASSERT_EQ(
        lua.Error(
            "holder = G.RV_SimpleDialog:new_local('h') b = G.Button('x') holder:GetLayout():AddChild(b)"),
        "");
    EXPECT_NE(lua.Error("G.SimpleDialogRegister(b)").find("error in function 'SimpleDialogRegister'."),
              std::string::npos);
    ASSERT_EQ(lua.Error("holder = nil b = nil collectgarbage('collect')"), "");
}

TEST_F(GuiModuleTest, DialogNamesNeverRepeatWhileTheyLive)
{
    // The counter is static, so the test compares differences and does not assume that it starts
    // at zero.
    const int before = RV_SimpleDialog::gSimpleDialogCount;
    ASSERT_EQ(lua.Error("a = G.SimpleDialog('A', {}) b = G.SimpleDialog('B', {tag = 'b'})"), "");
    RV_SimpleDialog* a = Object<RV_SimpleDialog>("a");
    RV_SimpleDialog* b = Object<RV_SimpleDialog>("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(RV_SimpleDialog::gSimpleDialogCount, before + 2);
    // The names are copied because their buffers belong to the dialogs, and the first dialog is
    // deleted before its name is compared.
    const std::string nameA = a->GlobalName().Buffer();
    const std::string nameB = b->GlobalName().Buffer();
    EXPECT_EQ(nameA.rfind("RV_SimpleDialog", 0), 0u);
    EXPECT_TRUE(lua.Boolean(nameA + " == a"));
    EXPECT_EQ(lua.Text(nameB + ".tag"), "b");
    ASSERT_EQ(lua.Error("a:delete() c = G.SimpleDialog('C', {})"), "");
    EXPECT_EQ(lua.Text("type(" + nameA + ")"), "nil");  // the deleted dialog's global is cleared
    RV_SimpleDialog* c = Object<RV_SimpleDialog>("c");
    ASSERT_NE(c, nullptr);
    const std::string nameC = c->GlobalName().Buffer();
    // The third dialog is made after the first has gone. Starting from zero, the count is 2 after
    // B, 1 after the deletion and 2 again after C, so a name built from the live count alone would
    // repeat B's.
    EXPECT_NE(nameC, nameA);
    EXPECT_NE(nameC, nameB);
    EXPECT_NE(nameA, nameB);
    // The script variable still exists after the deletion, but a call through it is refused as an
    // invalid self.
    EXPECT_NE(lua.Error("a:GetLayout()").find("invalid 'self'"), std::string::npos);
    ASSERT_EQ(lua.Error("b:delete() c:delete()"), "");
    EXPECT_EQ(RV_SimpleDialog::gSimpleDialogCount, before);
}

TEST_F(GuiModuleTest, OwnedDialogsGoWithTheCollector)
{
    const int before = RV_SimpleDialog::gSimpleDialogCount;
    // Both forms here, new_local() and calling the class, give the dialog to the collector. The
    // locals end with the snippet, yet the dialogs count until a collection runs.
    ASSERT_EQ(lua.Error("local d = G.RV_SimpleDialog:new_local('x') local e = G.RV_SimpleDialog('y')"), "");
    EXPECT_EQ(RV_SimpleDialog::gSimpleDialogCount, before + 2);
    ASSERT_EQ(lua.Error("collectgarbage('collect')"), "");
    EXPECT_EQ(RV_SimpleDialog::gSimpleDialogCount, before);
    // An object from new() belongs to the script, so it survives a collection although nothing
    // else holds it, and needs delete().
    ASSERT_EQ(lua.Error("kept = G.RV_SimpleDialog:new('z') collectgarbage('collect')"), "");
    EXPECT_EQ(RV_SimpleDialog::gSimpleDialogCount, before + 1);
    ASSERT_EQ(lua.Error("kept:delete()"), "");
    // Wrong arguments are reported under the name 'new' for new_local() as well.
    EXPECT_NE(lua.Error("G.RV_SimpleDialog:new({})").find("error in function 'new'."), std::string::npos);
    EXPECT_NE(lua.Error("G.RV_SimpleDialog:new_local(true)").find("error in function 'new'."),
              std::string::npos);
}

// How one modal run of a dialog that counts its callbacks ends, by the user's step.
struct ModalCase {
    const char* name;
    // Pasted in front of the OnOK field, so a text that is not empty must end with a comma.
    const char* methods;  // Lua table fields of the dialog
    int step;             // 0 OK button, 1 Cancel button, 2 Return, 3 Escape
    int result;           // -99: still open when the test's guard ended the run
    int okCalls;
};

TEST_F(GuiModuleTest, ModalRunsEndAsTheirCallbacksSay)
{
    // Only a plain false from OnValidate keeps the dialog open. A nil or a raised error counts as
    // consent, so the run ends with MSG_OK and OnOK is called once. Cancel and Escape end it
    // without OnOK.
    const ModalCase cases[] = {
        {"only OnOK, OK", "", 0, MSG_OK, 1},
        {"only OnOK, Cancel", "", 1, MSG_CANCEL, 0},
        {"only OnOK, Return", "", 2, MSG_OK, 1},
        {"only OnOK, Escape", "", 3, MSG_CANCEL, 0},
        {"OnValidate false", "OnValidate = function(self) return false end,", 0, -99, 0},
        {"OnValidate nil", "OnValidate = function(self) return nil end,", 0, MSG_OK, 1},
        {"OnValidate raises", "OnValidate = function(self) error('boom') end,", 0, MSG_OK, 1},
        {"OnValidate true", "OnValidate = function(self) return true end,", 2, MSG_OK, 1},
    };
    for (const ModalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(lua.Error(std::string("ok = 0 d = G.SimpleDialog('Run', {") + c.methods +
                            " OnOK = function(self) ok = ok + 1 end})"),
                  "");
        // DoModal() returns only when the run is over, so the user's step is set up beforehand. A
        // failed ASSERT in here leaves just this function, not the test.
        During([&](RV_Wnd* wnd) {
            RV_Dialog* dialog = DialogOf(wnd);
            ASSERT_NE(dialog, nullptr);
            switch (c.step) {
                case 0:
                    ClickView(wnd, dialog->DefaultButton());
                    break;
                case 1:
                    ClickView(wnd, dialog->CancelButton());
                    break;
                case 2:
                    fBackend.KeyDown(wnd, kReturn);
                    break;
                default:
                    fBackend.KeyDown(wnd, kEscape);
                    break;
            }
        });
        EXPECT_EQ(lua.Number("d:DoModal()"), c.result);
        EXPECT_EQ(lua.Number("ok"), c.okCalls);
        ASSERT_EQ(lua.Error("d:delete()"), "");
    }
}

TEST_F(GuiModuleTest, RepeatedModalRunsKeepOneButtonRow)
{
    ASSERT_EQ(lua.Error("d = G.SimpleDialog('Twice', {}) d:GetLayout():AddChild(G.StaticText('text'))"), "");
    RV_SimpleDialog* dialog = Object<RV_SimpleDialog>("d");
    ASSERT_NE(dialog, nullptr);
    // Two runs of the same dialog would show a button row that is added again on each run.
    for (int run = 0; run < 2; ++run) {
        During([&](RV_Wnd* wnd) { fBackend.KeyDown(wnd, kEscape); });
        EXPECT_EQ(lua.Number("d:DoModal()"), MSG_CANCEL);
        EXPECT_EQ(dialog->Window(), nullptr);  // taken off its window, not destroyed
    }
    EXPECT_EQ(CountButtons(dialog, MSG_OK), 1);
    EXPECT_EQ(CountButtons(dialog, MSG_CANCEL), 1);
    ASSERT_NE(dialog->DefaultButton(), nullptr);
    EXPECT_TRUE(dialog->DefaultButton()->IsDefault());
    EXPECT_EQ(dialog->DefaultButton()->Shape().x >= 64, true);
    ASSERT_EQ(lua.Error("d:delete()"), "");
}

TEST_F(GuiModuleTest, ScriptCodesStopAtTheScriptOthersReachTheBaseDialog)
{
    // The three widgets send three kinds of code: -9990 is kept by the script, 5 goes to the
    // script and on to the window, and the plain button's 0 reaches neither.
    ASSERT_EQ(lua.Error(R"(
        got = {}
        d = G.SimpleDialog('Codes', {
            HandleMessage = function(self, code) got[#got + 1] = code end,
        })
        d.own = G.CheckBox('own', -9990)
        d.plain = G.CheckBox('plain', 5)
        d.silent = G.Button('silent')
        local l = d:GetLayout()
        l:AddChild(d.own) l:AddChild(d.plain) l:AddChild(d.silent))"),
              "");
    RV_SimpleDialog* dialog = Object<RV_SimpleDialog>("d");
    ASSERT_NE(dialog, nullptr);
    CodeWnd* wnd = new CodeWnd;
    fWindows.push_back(wnd->Serial());
    // Gives the widgets their frames, which ClickView() aims at.
    dialog->DoLayout();
    wnd->AddLayer(dialog);
    wnd->Show();
    ClickView(wnd, Object<RV_View>("d.own"));
    ClickView(wnd, Object<RV_View>("d.plain"));
    ClickView(wnd, Object<RV_View>("d.silent"));
    EXPECT_EQ(lua.Text("table.concat(got, ' ')"), "-9990 5");
    EXPECT_EQ(wnd->codes, std::vector<int>({5}));
    // The boxes toggle whether or not the script kept their code, so handling the message does not
    // undo the click.
    EXPECT_TRUE(lua.Boolean("d.own:Value() and d.plain:Value()"));
    ASSERT_EQ(lua.Error("d:delete()"), "");
    // Deleting the dialog takes it off the window, which would otherwise keep a pointer to a layer
    // that is gone.
    EXPECT_EQ(wnd->CountLayers(), 0);
}

TEST_F(GuiModuleTest, AnUntiedDialogPassesEveryCodeOn)
{
    // Created in C++ without a script behind it, so this test deletes it itself at the end.
    RV_SimpleDialog* dialog = new RV_SimpleDialog("untied");
    lua_State* stranger = luaL_newstate();  // a state no host owns
    lua_pushinteger(stranger, 7);
    // The dialog does not accept a state that belongs to no host: Lua() stays null and the 7 on
    // that state's stack is left alone. The state can therefore be closed straight away.
    dialog->SetState(stranger);
    EXPECT_EQ(dialog->Lua(), nullptr);
    EXPECT_EQ(lua_gettop(stranger), 1);  // nothing popped
    lua_close(stranger);
    CodeWnd* wnd = new CodeWnd;
    fWindows.push_back(wnd->Serial());
    wnd->AddLayer(dialog);
    for (int code : {-9990, 0, 5}) {
        RV_Message message(code);
        dialog->HandleMessage(&message);
    }
    // With no script to keep it, -9990 travels on to the window as well. Code 0 is still dropped.
    EXPECT_EQ(wnd->codes, std::vector<int>({-9990, 5}));
    // Without a script there is no OnValidate to object, so validation succeeds.
    EXPECT_TRUE(dialog->ValidateData());
    delete dialog;
    EXPECT_EQ(wnd->CountLayers(), 0);
}

TEST_F(GuiModuleTest, ModelessWindowsAskOnValidateBeforeTheyClose)
{
    ASSERT_EQ(lua.Error(R"(
        valid = false shown = 0 ok = 0
        d = G.SimpleDialog('Loose', {
            UpdateWidgets = function(self) shown = shown + 1 end,
            OnValidate = function(self) return valid end,
            OnOK = function(self) ok = ok + 1 end,
        })
        d:DoModeless())"),
              "");
    RV_SimpleDialog* dialog = Object<RV_SimpleDialog>("d");
    ASSERT_NE(dialog, nullptr);
    RV_Wnd* wnd = dialog->Window();
    ASSERT_NE(dynamic_cast<RV_ModelessDialogWnd*>(wnd), nullptr);
    fWindows.push_back(wnd->Serial());
    EXPECT_EQ(lua.Number("shown"), 1);
    // A modeless dialog gets no OK button, and closing its window plays that part.
    EXPECT_EQ(CountButtons(dialog, MSG_OK), 0);
    // The window may be destroyed by the close, so its serial is kept and looked up afterwards,
    // and null means closed.
    const uint64_t serial = wnd->Serial();
    // While the script's valid is false the close is refused: the window stays and OnOK is not
    // called.
    fBackend.CloseBox(wnd);
    EXPECT_NE(RV_Wnd::FromSerial(serial), nullptr);
    EXPECT_EQ(lua.Number("ok"), 0);
    ASSERT_EQ(lua.Error("valid = true"), "");
    fBackend.CloseBox(wnd);
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
    EXPECT_EQ(lua.Number("ok"), 1);
    // The dialog outlives its window and still belongs to the script, which deletes it below.
    EXPECT_EQ(dialog->Window(), nullptr);
    ASSERT_EQ(lua.Error("d:delete()"), "");
}

TEST_F(GuiModuleTest, ValidateClampsTheFieldToTheNearerBound)
{
    // A value of 12 in the range 0 to 10 gives false and the field is rewritten to 10. A value of
    // 7 gives true and its text stays exactly "7".
    ASSERT_EQ(lua.Error("d = G.RV_SimpleDialog:new('v') f = G.TextControl(40, '12', 0, G.FIELD_FLOAT) "
                        "high = d:Validate(f, 0, 10) highText = f:Value() "
                        "f:SetValue('7') inside = d:Validate(f, 0, 10) insideText = f:Value()"),
              "");
    EXPECT_FALSE(lua.Boolean("high"));
    // Compared as a number because a clamped value may be written with decimals.
    EXPECT_EQ(lua.Number("tonumber(highText)"), 10);
    EXPECT_TRUE(lua.Boolean("inside"));
    EXPECT_EQ(lua.Text("insideText"), "7");
    EXPECT_NE(lua.Error("d:Validate(nil, 0, 10)").find("error in function 'Validate'."), std::string::npos);
    // The self error uses the name ValidateFloat although scripts call the member Validate.
    EXPECT_NE(lua.Error("G.RV_SimpleDialog.Validate(nil, f, 0, 10)")
                  .find("invalid 'self' in function 'ValidateFloat'"),
              std::string::npos);
    // The field never had a parent, so it is placed in a layout whose dialog the collector owns.
    ASSERT_EQ(lua.Error("d:delete() G.RV_SimpleDialog:new_local('f'):GetLayout():AddChild(f)"), "");
}

// ---------------------------------------------------------------------------------------------
// Widgets and factories
// ---------------------------------------------------------------------------------------------

struct FactoryRow {
    const char* call;
    int width;   // -1: the standard widget height h; -2: not checked
    int height;  // -1: h
};

TEST_F(GuiModuleTest, FactoriesBuildWidgetsOfTheirSizes)
{
    const int h = RV_BaseWidget::BaseWidgetHeight();
    // Every character of the test font is equally wide, so a text of three characters takes 3 * a.
    const int a = FixedFont::kAdvance;
    // Two integer divisions, each rounded down: a height of 20 would give 3 + 10 = 13.
    const int box = h / 6 + h / 2;
    // A nil text counts as empty and leaves just the margin of 4. A given width of 10 is too small
    // for 'abc', so the text control grows to 3 * a + 16, while 100 is kept.
    const FactoryRow rows[] = {
        {"G.StaticText('abc')", 3 * a + 4, h},
        {"G.StaticText(nil)", 4, h},
        {"G.DynamicText('abc')", 3 * a + 4, h},
        {"G.DynamicText('abc', 100)", 100, h},
        {"G.Divider(true)", 2, 32},
        {"G.Divider(false)", 32, 2},
        {"G.Button('OK')", 2 * a + 16, RV_Button::WidgetHeight()},
        {"G.CheckBox('abc', 3)", box + 3 * a + 8, h},
        {"G.RadioButton('abc')", box + 3 * a + 8, h},
        {"G.TextControl(10, 'abc')", 3 * a + 16, h},
        {"G.TextControl(100, 'abc', 0, G.FIELD_INT)", 100, h},
        {"G.PopupMenu(90)", 90, h},
        {"G.PopupDialog('abc')", 3 * a + h + 3 * h / 4, h},
        {"G.TextList(120, 80)", 120, 80},
        {"G.ColorSwatch(false)", 48, 32},
    };
    for (const FactoryRow& row : rows) {
        SCOPED_TRACE(row.call);
        // Each widget is put into a layout at once so that it has an owner. The next round
        // replaces the holder, and the collection at the end takes the last one.
        ASSERT_EQ(lua.Error(std::string("w = ") + row.call +
                            " holder = G.RV_SimpleDialog:new_local('x') "
                            "holder:GetLayout():AddChild(w)"),
                  "");
        RV_View* view = Object<RV_View>("w");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->Shape().x, row.width);
        EXPECT_EQ(view->Shape().y, row.height);
        EXPECT_EQ(view->Flags(), 3u);
    }
    ASSERT_EQ(lua.Error("holder = nil w = nil collectgarbage('collect')"), "");
}

// A name with no resource picture: the application's placeholder (black, red cross corner to corner,
// 32 x 32) after one alert; the button takes the placeholder's size and still toggles.
TEST_F(GuiModuleTest, AnImageButtonWithAMissingPictureShowsThePlaceholder)
{
    RV_App app("Velmora", "8.0.1", false);
    ASSERT_EQ(lua.Error("b = G.ImageButton('no_such_picture', 'Tip', true, -9100)"), "");
    RV_Button* button = Object<RV_Button>("b");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Shape().x, 32);
    EXPECT_EQ(button->Shape().y, 32);
    EXPECT_EQ(button->Flags(), 3u);
    EXPECT_TRUE(button->IsToggle());
    EXPECT_EQ(button->Message(), -9100);
    ASSERT_EQ(fBackend.Alerts().size(), 1u);
    EXPECT_EQ(fBackend.Alerts()[0].lines[1], "Missing resource image!");

    // Moves the button off the origin, so the pixel checks add 10 and 20 to positions inside the
    // picture.
    button->SetLocation(10, 20);
    RecordingLayer* layer = Host(button);
    const rgb_color red{255, 0, 0, 255};
    const rgb_color black{0, 0, 0, 255};
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 10 + 16, 20 + 16), red));  // on both diagonals' crossing
    // On the rising diagonal of a 32 pixel square x + y is 31, and 9 + 22 fits. The next point,
    // (16, 8), has the sum 24 and unequal coordinates, so it lies on neither diagonal.
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 10 + 9, 20 + 22), red));   // on the rising diagonal
    EXPECT_TRUE(SameRGB(LayerPixel(layer, 10 + 16, 20 + 8), black));
    Click(RV_Point(10 + 16, 20 + 16));
    EXPECT_TRUE(lua.Boolean("b:Value()"));
    EXPECT_EQ(layer->codes, std::vector<int>({-9100}));
    // The window owns the button; it goes before the application's picture does.
    ASSERT_EQ(lua.Error("b = nil"), "");
    CloseWindows();
}

TEST_F(GuiModuleTest, WidgetMembersFollowTheirForms)
{
    // Add() hands each widget to the holder's layout, so collecting the holder at the end is
    // enough to free them.
    ASSERT_EQ(lua.Error(R"(
        holder = G.RV_SimpleDialog:new_local('members')
        layout = holder:GetLayout()
        function Add(w) layout:AddChild(w) return w end
        dyn = Add(G.DynamicText('start'))
        list = Add(G.TextList(80, 60))
        list:AddItem('a') list:AddItem('b') list:AddItem('c')
        list:SetSelItem('b')
        byNumber = list:SetSelItem(2)
        selAfter = list:SelItem()
        plain = Add(G.Button('plain'))
        field = Add(G.TextControl(40, '', 0, G.FIELD_FLOAT))
        whole = Add(G.TextControl(40, '', 0, G.FIELD_INT))
        angle = Add(G.AngleWidget())
        swatch = Add(G.ColorSwatch(false))
        menu = G.Menu('Modes')
        menu:AddItem('One', 0, 1) menu:AddItem('Two', 0, 2)
        popup = Add(G.PopupMenu(80))
        popup:SetMenu(menu))"),
              "");
    RV_DynamicText* dyn = Object<RV_DynamicText>("dyn");
    ASSERT_NE(dyn, nullptr);
    // A number, or a string that reads as one, is written with two decimals. Other text is kept as
    // it is, and nil empties the field.
    const std::pair<const char*, const char*> values[] = {
        {"5", "5.00"}, {"'5'", "5.00"}, {"'five'", "five"}, {"nil", ""}};
    for (const auto& v : values) {
        ASSERT_EQ(lua.Error(std::string("dyn:SetValue(") + v.first + ")"), "");
        EXPECT_STREQ(dyn->Value(), v.second) << v.first;
    }
    // The list selects by label, so the number 2 matches nothing and returns false. The earlier
    // choice of 'b' stays, at index 1 counted from zero.
    EXPECT_FALSE(lua.Boolean("byNumber"));
    EXPECT_EQ(lua.Number("selAfter"), 1);
    EXPECT_EQ(lua.Text("list:SelItemLabel()"), "b");
    EXPECT_EQ(Object<RV_Button>("plain")->Message(), 0);
    // The wheel step follows the kind of the field: a quarter for fractions, a whole unit for
    // integers.
    EXPECT_EQ(Object<RV_TextControl>("field")->WheelInc(), 0.25f);
    EXPECT_EQ(Object<RV_TextControl>("whole")->WheelInc(), 1.0f);
    RV_AngleWidget* angle = Object<RV_AngleWidget>("angle");
    ASSERT_NE(angle, nullptr);
    EXPECT_STREQ(angle->Field()->Value(), "0.00");
    EXPECT_EQ(angle->Field()->Kind(), FIELD_UFLOAT);
    // No item is checked yet, which reads as index -1 and an empty label.
    EXPECT_EQ(lua.Number("menu:FirstChecked()"), -1);
    EXPECT_EQ(lua.Text("menu:FirstCheckedLabel()"), "");
    EXPECT_TRUE(lua.Boolean("popup:Menu() == menu"));
    // Each channel is at most 255, so this sum is reached only when all four are at their top,
    // which is opaque white.
    EXPECT_EQ(lua.Number("(function() local c = swatch:Value() return c.r + c.g + c.b + c.a end)()"),
              4 * 255);
    const std::pair<const char*, const char*> nilArguments[] = {
        {"layout:AddChild(nil)", "error in function 'AddChild'."},
        {"popup:SetMenu(nil)", "error in function 'SetMenu'."},
        {"Add(G.PopupDialog('p')):SetDialog(nil)", "error in function 'SetDialog'."},
        {"swatch:SetValue(nil)", "error in function 'SetValue'."},
    };
    for (const auto& c : nilArguments)
        EXPECT_NE(lua.Error(c.first).find(c.second), std::string::npos)
            << c.first << ": " << lua.Error(c.first);
    // The popup still has its menu after the refused call.
    EXPECT_TRUE(lua.Boolean("popup:Menu() == menu"));
    ASSERT_EQ(lua.Error("holder = nil collectgarbage('collect')"), "");
}

// ---------------------------------------------------------------------------------------------
// Alerts and file dialogs
// ---------------------------------------------------------------------------------------------

TEST_F(GuiModuleTest, AlertShowsItsLinesAndButtons)
{
    const char* labels[3] = {nullptr, nullptr, nullptr};
    During([&](RV_Wnd* wnd) {
        AlertWnd* alert = dynamic_cast<AlertWnd*>(wnd);
        ASSERT_NE(alert, nullptr);
        // All three places are asked, and one without a button gives null, which the cast passes
        // on.
        for (int i = 0; i < 3; ++i) {
            RV_Button* button = dynamic_cast<RV_Button*>(alert->Layer()->Button(i));
            labels[i] = button ? button->Label().Buffer() : nullptr;
        }
        // Compared while the alert is still open, because the labels point into its buttons.
        EXPECT_STREQ(labels[0], "OK");
        EXPECT_EQ(labels[1], nullptr);
        fBackend.KeyDown(wnd, kReturn);
    });
    EXPECT_EQ(lua.Number("G.Alert(G.ALERT_INFO, 'x')"), 0);
    During([&](RV_Wnd* wnd) {
        AlertWnd* alert = dynamic_cast<AlertWnd*>(wnd);
        ASSERT_NE(alert, nullptr);
        EXPECT_NE(alert->Layer()->Button(2), nullptr);
        ClickView(wnd, alert->Layer()->Button(2));
    });
    // The two nils leave the optional lines out. Buttons count from zero, so the third one,
    // 'Later', gives 2.
    EXPECT_EQ(lua.Number("G.Alert(G.ALERT_QUESTION, 'Save?', nil, nil, 'Yes', 'No', 'Later')"), 2);
}

TEST_F(GuiModuleTest, FileDialogsReturnThePathOrNothing)
{
    RV_App app("Velmora", "8.0.1", false);
    TempFolder folder;
    const std::string chosen = folder.Path() + "/cloud.png";
    // The answer is set before the call, because the call returns with it. A cancelled dialog
    // gives an empty text and not nil.
    fBackend.AnswerDialog(chosen.c_str());
    EXPECT_EQ(lua.Text("G.OpenFile('Choose a picture')"), chosen);
    fBackend.CancelDialog();
    EXPECT_EQ(lua.Text("G.OpenFile('Choose a picture')"), "");
    const std::string target = folder.Path() + "/out.txt";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the dialog runs.
    std::ofstream(target) << "old";
    fBackend.AnswerDialog(target.c_str());
    EXPECT_EQ(lua.Text("G.SaveFile('Save as')"), target);
    // The older file stays for the script's own write to replace.
    std::string older;
    std::ifstream kept(target);
    std::getline(kept, older);
    EXPECT_EQ(older, "old");
    fBackend.CancelDialog();
    EXPECT_EQ(lua.Text("G.SaveFile('Save as')"), "");
    ASSERT_GE(fBackend.DialogRequests().size(), 4u);
    EXPECT_STREQ(fBackend.DialogRequests()[0].prompt.Buffer(), "Choose a picture");
}

// ---------------------------------------------------------------------------------------------
// Owners other than the script
// ---------------------------------------------------------------------------------------------

TEST_F(GuiModuleTest, ADestroyedDialogLeavesNoScriptObjectPointingAtIt)
{
    const int before = RV_SimpleDialog::gSimpleDialogCount;
    // Giving the pop-up button another dialog deletes the one it held, so the script variables for
    // that dialog and for the check box inside it must both turn invalid.
    ASSERT_EQ(lua.Error(R"(
        holder = G.RV_SimpleDialog:new('holder')
        popup = G.PopupDialog('More')
        holder:GetLayout():AddChild(popup)
        inner = G.SimpleDialog('inner', {})
        innerCheck = G.CheckBox('c', 1)
        inner:GetLayout():AddChild(innerCheck)
        popup:SetDialog(inner)
        -- The pop-up button deletes the dialog it held when it gets another.
        other = G.SimpleDialog('other', {})
        popup:SetDialog(other))"),
              "");
    EXPECT_NE(lua.Error("inner:GetLayout()").find("invalid 'self'"), std::string::npos);
    EXPECT_NE(lua.Error("innerCheck:Value()").find("invalid 'self'"), std::string::npos);
    // The script deletes the dialog the pop-up holds: the pop-up lets go of it.
    ASSERT_EQ(lua.Error("other:delete()"), "");
    EXPECT_TRUE(lua.Boolean("popup:Dialog() == nil"));
    ASSERT_EQ(lua.Error("holder:delete()"), "");
    // Back at the starting value: each of the three dialogs went exactly once, whether the pop-up
    // or the script deleted it.
    EXPECT_EQ(RV_SimpleDialog::gSimpleDialogCount, before);
}

TEST_F(GuiModuleTest, DeletingAShownModelessDialogClosesItsWindow)
{
    ASSERT_EQ(lua.Error("ok = 0 d = G.SimpleDialog('Loose', {OnOK = function(self) ok = ok + 1 end}) "
                        "d:DoModeless()"),
              "");
    RV_SimpleDialog* dialog = Object<RV_SimpleDialog>("d");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->Window(), nullptr);
    // Read before the deletion, since neither the dialog nor its window can be asked afterwards.
    const uint64_t serial = dialog->Window()->Serial();
    ASSERT_EQ(lua.Error("d:delete()"), "");
    EXPECT_EQ(RV_Wnd::FromSerial(serial), nullptr);
    // Deleting a dialog is not a confirmation, so its window closes without calling OnOK.
    EXPECT_EQ(lua.Number("ok"), 0);
}

}  // namespace rv_pkg_rv_gui_test
