/*
 * Runs Lua snippets against the QURO module that tolua++ generates, and compares what scripts see
 * with tables of expected values and with live C++ objects. The fixture opens the module on its
 * own Lua host, and the LuaSnippets helper evaluates source text there as a number, string,
 * boolean or error message. Tests that need an object push a C++ pointer into a Lua global under
 * the runtime lock, release the lock, and then run snippets on that global. The console log is
 * reached through static calls, so it is shared state and is cleared around each test.
 */
#include "lib_quro/animval.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_baseimage.h"
#include "rv_platform/rv_app.h"
#include "rv_scripting/rv_lua.h"
#include "tests/rv_scripting/lua_snippet.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

// The generated header needs the runtime's declarations first.
// clang-format off
#include <tolua++.h>
#include "src/scripting/pkg_quro.h"
#include "tests/common/tree_paths.h"
// clang-format on

namespace {

// GoogleTest builds a new fixture object for each test, so each one gets its own host, and a
// global such as `layer` set in one test is not what another test reads.
class QuroModuleTest : public ::testing::Test {
protected:
    // `lua` is constructed from `host`, which works because `host` is declared first and members
    // are initialised in declaration order. Swapping the two declarations would hand the helper an
    // unconstructed host.
    QuroModuleTest() : lua(host)
    {
        // The host is set up before its state is used: the module is then opened on that state,
        // with the lock held until the constructor body ends.
        host.InitAll();
        RV_LuaLocker lock;
        tolua_pkg_quro_open(host.State());
    }
    // Some tests search the log for messages, and one compares it whole, so text left by earlier
    // code would give a false match or a mismatch.
    void SetUp() override { RV_Lua::ClearConsoleLog(); }
    void TearDown() override { RV_Lua::ClearConsoleLog(); }

    RV_Lua host;
    LuaSnippets lua;
};

// Reads the generated source as text and looks for the generator's stamp, so regenerating the
// binding with another tolua++ version fails here. The stream is asserted first, so an unreadable
// file is reported by its path and not as a missing stamp.
TEST_F(QuroModuleTest, GeneratedByTheDebianGenerator)
{
    std::ifstream in(treepaths::PkgQuroCpp());
    ASSERT_TRUE(in.good()) << treepaths::PkgQuroCpp();
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Generated automatically by tolua++-1.0.93"), std::string::npos);
}

// The class tree: base and the member counts of each class once its class file is filled. A class
// whose members have not landed yet has none; filling it means setting `filled` here.
struct ClassRow {
    // Used both as the argument to Walk() and as the failure label, so it must match the class
    // name inside the QURO table.
    const char* name;
    const char* base;  // "" for none
    int functions;     // distinct member names, new, new_local and delete included
    int fields;
    bool filled;
};

// One row per class, 45 in all, matching the count asserted in the test below. A binding change
// that adds or removes a member needs its row's counts updated, and a new class needs both a row
// and a higher total.
const ClassRow kClasses[] = {
    {"XGraphics", "RV_Graphics", 0, 0, true},
    {"QuroView", "", 28, 0, true},
    {"QuroGlobals", "", 0, 61, true},
    {"MouseEvent", "", 0, 9, true},
    {"KeyEvent", "", 0, 6, true},
    {"RV_FontPreview", "RV_View", 3, 0, true},
    {"RV_MeshPreview", "RV_View", 4, 0, true},
    {"InterpSetting", "", 0, 3, true},
    {"AnimChannel", "", 18, 0, true},
    {"AnimVal", "AnimChannel", 2, 1, true},
    {"AnimVec2", "AnimChannel", 2, 1, true},
    {"AnimColor", "AnimChannel", 2, 1, true},
    {"AnimBool", "AnimChannel", 2, 1, true},
    {"AnimString", "AnimChannel", 2, 1, true},
    {"AnimVec3", "AnimChannel", 2, 1, true},
    {"QuroRenderStyle", "", 3, 3, true},
    {"QuroLayerChannel", "", 3, 4, true},
    {"QuroPhysicsOptions", "", 3, 14, true},
    {"QuroLayer", "", 74, 43, true},
    {"MeshLayer", "QuroLayer", 6, 11, true},
    {"AudioLayer", "QuroLayer", 14, 2, true},
    {"NoteLayer", "QuroLayer", 2, 0, true},
    {"TrackingPoint", "", 3, 5, true},
    {"ImageLayer", "AudioLayer", 27, 0, true},
    {"GroupLayer", "QuroLayer", 28, 0, true},
    {"BoneLayer", "GroupLayer", 1, 0, true},
    {"SwitchLayer", "GroupLayer", 9, 0, true},
    {"ParticleLayer", "GroupLayer", 27, 0, true},
    {"Mesh3DOptions", "", 0, 10, true},
    {"KorvuActorGroup", "", 6, 4, true},
    {"Mesh3DLayer", "QuroLayer", 10, 1, true},
    {"QuroDoc", "", 49, 4, true},
    {"M_Point", "", 7, 8, true},
    {"M_Curve", "", 20, 4, true},
    {"M_Style", "", 3, 15, true},
    {"M_Shape", "", 15, 15, true},
    {"M_PointGroup", "", 5, 1, true},
    {"M_Mesh", "", 41, 0, true},
    {"M_Bone", "", 2, 40, true},
    {"M_Skeleton", "", 20, 1, true},
    {"M_Face3D", "", 0, 12, true},
    {"M_Material3D", "", 0, 8, true},
    {"M_Mesh3D", "", 37, 0, true},
    {"ScriptInterface", "", 72, 7, true},
    {"ScriptPrefs", "", 8, 0, true},
};

TEST_F(QuroModuleTest, ClassTreeHasEveryClassWithItsBase)
{
    // Running this source defines the Lua names used next: `classes`, the total, and Walk(), which
    // describes one class. It is an ASSERT because the later checks mean nothing if the walk
    // itself failed.
    ASSERT_EQ(lua.Error(ClassWalkSource("QURO")), "");
    EXPECT_EQ(lua.Number("classes"), 45);
    for (const ClassRow& row : kClasses) {
        const int functions = row.filled ? row.functions : 0;
        const int fields = row.filled ? row.fields : 0;
        // Walk() answers with base, function count and field count separated by single spaces.
        // MeshLayer must give "QuroLayer 6 11", while a class without a base starts with the
        // space, as in " 28 0" for QuroView.
        const std::string expected =
            std::string(row.base) + " " + std::to_string(functions) + " " + std::to_string(fields);
        EXPECT_EQ(lua.Text("Walk('" + std::string(row.name) + "')"), expected) << row.name;
    }
}

// The value is a double compared exactly, so a constant that began as a float needs its widened
// digits: SMOOTH is 0.30000001192092896, not 0.3.
struct ConstantRow {
    const char* name;
    double value;
};

TEST_F(QuroModuleTest, ConstantsHoldTheirValues)
{
    const ConstantRow rows[] = {
        {"MSG_BASE", -10000},
        {"CHANNEL_UNKNOWN", 0},
        {"CHANNEL_VAL", 1},
        {"CHANNEL_VEC2", 2},
        {"CHANNEL_COLOR", 3},
        {"CHANNEL_BOOL", 4},
        {"CHANNEL_STRING", 5},
        {"CHANNEL_VEC3", 6},
        {"INTERP_LINEAR", 0},
        {"INTERP_SMOOTH", 1},
        {"INTERP_EASE", 2},
        {"INTERP_STEP", 3},
        {"INTERP_NOISY", 4},
        {"INTERP_CYCLE", 5},
        {"INTERP_POSE", 6},
        {"INTERP_EASE_IN", 7},
        {"INTERP_EASE_OUT", 8},
        {"LT_UNKNOWN", 0},
        {"LT_VECTOR", 1},
        {"LT_IMAGE", 2},
        {"LT_GROUP", 3},
        {"LT_BONE", 4},
        {"LT_SWITCH", 5},
        {"LT_PARTICLE", 6},
        {"LT_NOTE", 7},
        {"LT_3D", 8},
        {"LT_AUDIO", 9},
        {"LT_PATCH", 10},
        {"MM_MASKED", 0},
        {"MM_NOTMASKED", 1},
        {"MM_ADD_MASK", 2},
        {"MM_SUB_MASK", 3},
        {"MM_ADD_MASK_INVIS", 4},
        {"MM_SUB_MASK_INVIS", 5},
        {"MM_CLEAR_ADD_MASK", 6},
        {"MM_CLEAR_ADD_MASK_INVIS", 7},
        {"BM_NORMAL", 0},
        {"BM_MULTIPLY", 1},
        {"BM_SCREEN", 2},
        {"BM_OVERLAY", 3},
        {"BM_ADD", 4},
        {"BM_DIFFERENCE", 5},
        {"BM_HUE", 6},
        {"BM_SATURATION", 7},
        {"BM_COLOR", 8},
        {"BM_LUMINOSITY", 9},
        {"RS_FILL_NORMAL", 0},
        {"RS_FILL_NONE", 1},
        {"RS_FILL_BACKGROUND", 2},
        {"RS_FILL_BACKGROUND_SHOWTHROUGH", 3},
        {"RS_FILL_CRAYON", 4},
        {"RS_FILL_HATCHED", 5},
        {"RS_FILL_PEN", 6},
        {"RS_FILL_CHALK", 7},
        {"RS_LINE_NORMAL", 0},
        {"RS_LINE_NONE", 1},
        {"RS_LINE_BLACK", 2},
        {"RS_LINE_SKETCHY", 3},
        {"RS_LINE_CRAYON", 4},
        {"RS_LINE_PEN", 5},
        {"RS_LINE_CHALK", 6},
        {"RS_LAYER_NORMAL", 0},
        {"RS_LAYER_HEAVY_OUTLINE", 1},
        {"RS_LAYER_CUTOUT", 2},
        {"VECTOR3D_NONE", 0},
        {"VECTOR3D_EXTRUDE", 1},
        {"VECTOR3D_LATHE", 2},
        {"VECTOR3D_INFLATE", 3},
        {"SM_NEAREST", 0},
        {"SM_BILINEAR", 1},
        {"GROUP_MASK_NONE", 0},
        {"GROUP_MASK_SHOW_ALL", 1},
        {"GROUP_MASK_HIDE_ALL", 2},
        {"SHADING_NONE", 0},
        {"SHADING_TOON", 1},
        {"SHADING_HATCHED", 2},
        {"SMOOTH", 0.30000001192092896},
        {"PEAKED", 0.0010000000474974513},
        {"CURVE_INTERP_LEGACY", 0},
        {"CURVE_INTERP_V7", 1},
        {"FLEXI_BINDING", 1},
        {"REGION_BINDING", 2},
    };
    // Three checks work together: the table has 82 rows, each row matches the module, and the
    // module holds 82 numbers. A constant added to the binding without a row here therefore fails
    // the last count.
    EXPECT_EQ(sizeof(rows) / sizeof(rows[0]), 82u);
    for (const ConstantRow& row : rows)
        EXPECT_EQ(lua.Number("QURO." + std::string(row.name)), row.value) << row.name;
    // Counts only the numeric entries placed directly in QURO; class tables and functions have
    // other types and are passed over.
    EXPECT_EQ(lua.Number("(function() local n = 0 for _, v in pairs(QURO) do "
                         "if type(v) == 'number' then n = n + 1 end end return n end)()"),
              82);

    // print() shows fewer digits than the stored value has, so the logged text ends in 2093 where
    // the row above ends in 2092896. The comparison with 0.3 is false because Lua's literal is a
    // double and the constant is a widened float.
    ASSERT_EQ(lua.Error("print(QURO.SMOOTH)"), "");
    EXPECT_EQ(std::string(RV_Lua::ConsoleLog()), "0.30000001192093\n");
    EXPECT_FALSE(lua.Boolean("QURO.SMOOTH == 0.3"));
}

// The members of RV.GUI's drawing surface reach the document surface through its base's type
// name alone, and draw into its target.
TEST_F(QuroModuleTest, XGraphicsAnswersTheMembersOfItsBase)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(24, 16, 32), 0);
    XGraphics surface;
    surface.AttachToImage(image.Image());
    {
        RV_LuaLocker lock;
        lua_State* L = host.State();
        // The push does not pass ownership to Lua, so the C++ object must outlive every snippet
        // that uses the global. The type name selects the metatable, and with it the members
        // scripts can call.
        tolua_pushusertype(L, &surface, "XGraphics");
        lua_setglobal(L, "surface");
    }
    EXPECT_EQ(lua.Text("tolua.type(surface)"), "XGraphics");
    // Packs both sizes into one number: 24 * 100 + 16 = 2416.
    EXPECT_EQ(lua.Number("surface:Width() * 100 + surface:Height()"), 2416);
    ASSERT_EQ(lua.Error("surface:Clear(10, 20, 30)"), "");
    // This is the far corner of the 24 x 16 image, so the colour shows that Clear reached the last
    // column and row.
    const rgb_color pixel = surface.PixelColor(23, 15);
    EXPECT_EQ(pixel.r, 10);
    EXPECT_EQ(pixel.g, 20);
    EXPECT_EQ(pixel.b, 30);
    EXPECT_TRUE(lua.Boolean("rawget(QURO.XGraphics, 'Clear') == nil"));  // inherited, not copied
}

TEST_F(QuroModuleTest, SharedValueTypesKeepTheirClasses)
{
    // QURO declares the RV type names again; objects of RV still work in every module.
    EXPECT_TRUE(lua.Boolean("getmetatable(RV.Vector2()) == debug.getregistry()['RV_Vector2']"));
    // (3, 4) doubled is (6, 8), whose length is 10, so both the operator and the method still
    // resolve on the shared type.
    EXPECT_EQ(lua.Number("(function() local v = RV.Vector2() v:Set(3, 4) return (v * 2):Mag() end)()"), 10);
}

// A 3D layer as scripts reach it: its own members, the options record copied on assignment, and
// without a figure scene no actor group (the range message, nil).
TEST_F(QuroModuleTest, ThreeDLayerMembers)
{
    Mesh3DLayer layer;
    {
        RV_LuaLocker lock;
        lua_State* L = host.State();
        tolua_pushusertype(L, &layer, "Mesh3DLayer");
        lua_setglobal(L, "layer");
    }
    EXPECT_EQ(
        lua.Error(
            "layer:SetEdgeOffset(0.25) layer:SetSourceMesh('model.txt') layer:SetSelectedKorvuActorGroup(3)"),
        "");
    EXPECT_FLOAT_EQ(static_cast<float>(lua.Number("layer:EdgeOffset()")), 0.25f);
    EXPECT_EQ(lua.Text("layer:SourceMesh()"), "model.txt");
    // The selected index is stored as given: 3 comes back although the layer has no actor groups.
    EXPECT_EQ(lua.Number("layer:SelectedKorvuActorGroup()"), 3);
    EXPECT_FALSE(lua.Boolean("layer:IsKorvuLayer()"));
    EXPECT_TRUE(lua.Boolean("layer:GetKorvuActorGroup(0) == nil"));
    EXPECT_NE(std::string(RV_Lua::ConsoleLog()).find("Mesh3DLayer:GetKorvuActorGroup - out of range"),
              std::string::npos);
    EXPECT_EQ(lua.Error("layer:UpdateKorvuParameters()"), "");
    EXPECT_EQ(lua.Error("local o = layer.f3DOptions layer.f3DOptions = o"), "");

    // The arguments are figure name, internal name and external name, as the field checks below
    // show.
    layer.CreateKorvuActorGroup("Fig", "arm", "Arm");
    EXPECT_EQ(lua.Text("layer:GetKorvuActorGroup(0).fExternalName"), "Arm");
    EXPECT_EQ(
        lua.Text(
            "'part ' .. layer:GetKorvuActorGroup(0).fInternalName .. ' of ' .. "
            "tostring(layer:GetKorvuActorGroup(0).fFigureName) .. ', ' .. layer:CountKorvuActorGroups()"),
        "part arm of Fig, 1");
    // A group created by hand has no parameters, so the primary ID is -1 and Parameter() gives nil
    // even when its second argument is true.
    EXPECT_EQ(lua.Number("layer:GetKorvuActorGroup(0):CountParameters()"), 0);
    EXPECT_EQ(lua.Number("layer:GetKorvuActorGroup(0):PrimaryParameterID()"), -1);
    EXPECT_TRUE(lua.Boolean("layer:GetKorvuActorGroup(0):Parameter(0, true) == nil"));
}

// A figure layer on the test figure's scene: scripts reach its actor groups, their parameters and
// the channels they make, with the range messages for indices outside.
TEST_F(QuroModuleTest, FigureLayerGroupsAnswerScripts)
{
    const std::string scene =
        std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/scenes/TestFigure.ws3";
    Mesh3DLayer layer;
    layer.SetSourceMesh(scene.c_str());
    // Asserted because the checks below index actor group 1, which needs the scene to have loaded.
    ASSERT_TRUE(layer.IsKorvuLayer()) << scene;
    {
        RV_LuaLocker lock;
        lua_State* L = host.State();
        tolua_pushusertype(L, &layer, "Mesh3DLayer");
        lua_setglobal(L, "layer");
    }
    EXPECT_TRUE(lua.Boolean("layer:IsKorvuLayer()"));
    EXPECT_EQ(lua.Text("layer:GetKorvuActorGroup(1).fInternalName"), "chest:1");
    EXPECT_EQ(lua.Text("layer:GetKorvuActorGroup(1).fFigureName"), "Figure 1");
    // A part is found by its name among all the layer's parts.
    EXPECT_EQ(lua.Number("(function() for i = 0, layer:CountKorvuActorGroups() - 1 do "
                         "if layer:GetKorvuActorGroup(i).fInternalName == 'chest:1' then return i end "
                         "end return -1 end)()"),
              1);
    EXPECT_EQ(lua.Number("layer:GetKorvuActorGroup(1):CountParameters()"), 7);
    EXPECT_EQ(lua.Text("layer:GetKorvuActorGroup(1):ParameterName(1)"), "Side-Side");
    EXPECT_EQ(lua.Number("layer:GetKorvuActorGroup(1):ParameterMinVal(1)"), -90);
    EXPECT_EQ(lua.Number("layer:GetKorvuActorGroup(1):ParameterMaxVal(1)"), 90);
    EXPECT_EQ(lua.Number("layer:GetKorvuActorGroup(1):PrimaryParameterID()"), 2);
    // The scene's keys at frames 0 and 29 come with the channel.
    EXPECT_EQ(lua.Number("layer:GetKorvuActorGroup(1):Parameter(1, true):CountKeys()"), 2);
    // The Parameter(1, true) call just above made this one override channel, so the order of these
    // checks matters.
    EXPECT_EQ(layer.CountOverrideKorvuParms(), 1);
    // With false the call returns the channel that already exists. The value 12 set by the script
    // is then read back through the layer in C++, which shows that both sides share one channel.
    EXPECT_EQ(lua.Error("layer:GetKorvuActorGroup(1):Parameter(1, false):SetValue(0, 12) "
                        "layer:UpdateKorvuParameters()"),
              "");
    EXPECT_FLOAT_EQ(layer.GetOverrideKorvuParm(0)->GetValue(0), 12.0f);

    // Dropping earlier output means the messages searched for below can come only from the calls
    // that follow.
    RV_Lua::ClearConsoleLog();
    // The group has 7 parameters, numbered 0 to 6, so 7 is the first index past the end and -1 the
    // first before the start. Bad indices raise no Lua error: the name falls back to an empty
    // string, the minimum to -1, the maximum to 1, and objects to nil.
    EXPECT_EQ(lua.Text("layer:GetKorvuActorGroup(1):ParameterName(7)"), "");
    EXPECT_EQ(lua.Number("layer:GetKorvuActorGroup(1):ParameterMinVal(-1)"), -1);
    EXPECT_EQ(lua.Number("layer:GetKorvuActorGroup(1):ParameterMaxVal(7)"), 1);
    EXPECT_TRUE(lua.Boolean("layer:GetKorvuActorGroup(1):Parameter(7, true) == nil"));
    EXPECT_TRUE(lua.Boolean("layer:GetKorvuActorGroup(2) == nil"));
    const std::string log(RV_Lua::ConsoleLog());
    for (const char* message :
         {"KorvuActorGroup::ParameterName - out of range", "KorvuActorGroup::ParameterMinVal - out of range",
          "KorvuActorGroup::ParameterMaxVal - out of range", "KorvuActorGroup::Parameter - out of range",
          "Mesh3DLayer:GetKorvuActorGroup - out of range"})
        EXPECT_NE(log.find(message), std::string::npos) << message;
    RV_Lua::ClearConsoleLog();
}

}  // namespace
