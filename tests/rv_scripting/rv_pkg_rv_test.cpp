/*
 * Runs short Lua snippets against the RV module of a script host and checks the values, error
 * texts and object lifetimes that come back. A test starts with a new host that has the module
 * installed and a snippet helper bound to it. Statements go through Error, which gives an empty
 * text on success, and leave globals in the host's Lua state; Number, Text and Boolean then read
 * those globals back, so setup must run before the checks. The later tests follow ownership
 * between the collector, scripts and C++, and add a second host because forgetting an object
 * reaches across hosts.
 */
#include "rv_base/rv_thread.h"
#include "rv_base/rv_vector.h"
#include "rv_scripting/rv_lua.h"
#include "tests/common/tree_paths.h"
#include "tests/rv_scripting/lua_snippet.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <tolua++.h>
#include <vector>

namespace {

class RvModuleTest : public ::testing::Test {
protected:
    RvModuleTest() : lua(host) { host.InitRV(); }
    // The console log belongs to the class, not to one host, so it is emptied on both sides of a
    // test to keep messages from leaking into the next one.
    void SetUp() override { RV_Lua::ClearConsoleLog(); }
    void TearDown() override { RV_Lua::ClearConsoleLog(); }

    // The script objects the collector owns.
    int OwnedCount()
    {
        // tolua++ records the objects the collector must free in this registry table. It is keyed
        // by address, not by 1..n, so the entries are counted with pairs instead of the #
        // operator. The function is called on the spot because Number takes an expression.
        return static_cast<int>(lua.Number(
            "(function() local n = 0 for _ in pairs(debug.getregistry().tolua_gc) do n = n + 1 end "
            "return n end)()"));
    }

    // Members are built in declaration order, and lua is constructed from host, so host has to
    // stay first.
    RV_Lua host;
    LuaSnippets lua;
};

TEST_F(RvModuleTest, GeneratedByTheDebianGenerator)
{
    std::ifstream in(treepaths::PkgRvCpp());
    // Stops here with the path when the source cannot be opened; otherwise the failure would look
    // like a missing banner.
    ASSERT_TRUE(in.good()) << treepaths::PkgRvCpp();
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Generated automatically by tolua++-1.0.93"), std::string::npos);
}

struct ScalarCase {
    const char* expression;
    // A double, as Lua numbers are, holds both int limits exactly, so results can be compared with
    // EXPECT_EQ.
    double expected;
};

TEST_F(RvModuleTest, ScalarFunctionsAndAxisCodes)
{
    // Halves round away from zero: 2.5 gives 3 and -0.5 gives -1. With reversed bounds Clamp gives
    // the first one for a value below it, so Clamp(0.5, 1, 0) is 1. Slerp follows 3t^2 - 2t^3: t =
    // 0.25 gives 0.1875 - 0.03125 = 0.15625. Neither Lerp nor Slerp limits t, hence -4 at t = 2,
    // from 12 - 16.
    const ScalarCase cases[] = {
        {"RV.Round(2.5)", 3},
        {"RV.Round(-2.5)", -3},
        {"RV.Round(-0.5)", -1},
        {"RV.Round(0.49)", 0},
        {"RV.Round(-0.4)", 0},
        {"RV.Round('7.6')", 8},
        // Beyond int, and no number at all, round to the nearest int there is.
        {"RV.Round(1e20)", 2147483647},
        {"RV.Round(-1e20)", -2147483648.0},
        {"RV.Round(0/0)", 0},
        {"RV.Clamp(5, 0, 1)", 1},
        {"RV.Clamp(-1, 0, 1)", 0},
        {"RV.Clamp(0.5, 1, 0)", 1},
        {"RV.Clamp(-3, 1, 0)", 1},
        {"RV.Lerp(0.25, 10, 20)", 12.5},
        {"RV.Lerp(2, 10, 20)", 30},
        {"RV.Slerp(0.5, 10, 20)", 15},
        {"RV.Slerp(0.25, 0, 1)", 0.15625},
        {"RV.Slerp(2, 0, 1)", -4},
        {"RV.X_AXIS", 0},
        {"RV.Y_AXIS", 1},
        {"RV.Z_AXIS", 2},
        {"RV.NEGX_AXIS", 3},
        {"RV.NEGY_AXIS", 4},
        {"RV.NEGZ_AXIS", 5},
        {"RV.FREE_AXIS", 6},
    };
    for (const ScalarCase& c : cases)
        EXPECT_EQ(lua.Number(c.expression), c.expected) << c.expression;
    // Floats cross as single precision: 0.1 comes back as the float nearest to it.
    EXPECT_EQ(lua.Number("RV.Lerp(0.1, 0, 1)"), static_cast<double>(0.1f));
}

TEST_F(RvModuleTest, SnoozeSleepsWholeTicks)
{
    // Gives milliseconds, and includes the time to load and run the snippet as well as the sleep
    // itself.
    auto elapsed = [&](const char* code) {
        const uint64_t start = RVi_Microseconds();
        EXPECT_EQ(lua.Error(code), "") << code;
        return (RVi_Microseconds() - start) / 1000.0;
    };
    // Under a tick returns at once: the fastest of a few runs, so that a run preempted on a busy
    // machine does not count, stays under half the tick of 16.7 ms a sleep would take.
    auto fastest = [&](const char* code) {
        // Starts far above any real run, so the first attempt replaces it.
        double best = 1e9;
        for (int attempt = 0; attempt < 5; attempt++)
            best = std::min(best, elapsed(code));
        return best;
    };
    // The requests straddle half a tick: 8 / 16.7 is about 0.48 and becomes no tick, while 9 /
    // 16.7 is about 0.54 and becomes one.
    EXPECT_LT(fastest("RV.Snooze(8)"), 8.0);
    EXPECT_LT(fastest("RV.Snooze(0) RV.Snooze(-5)"), 8.0);
    // One run is enough for a lower bound, since preemption can only lengthen the sleep. The limit
    // of 16.0 leaves a little room below the 16.7 ms tick.
    EXPECT_GE(elapsed("RV.Snooze(9)"), 16.0);
}

struct ErrorCase {
    const char* code;
    const char* message;  // a part of the error text
};

TEST_F(RvModuleTest, WrongArgumentsRaiseScriptErrors)
{
    // The rows cover three stages: arguments of the wrong type or number, where even a trailing
    // nil counts as one too many; operators, where 2 * v reaches the metamethod with a number as
    // first operand; and a nil self passed through the class table. The two Transform rows with a
    // nil self also show the overload choice: a Vector3 argument leads to TransformHomo, a Vector2
    // to Transform.
    const ErrorCase cases[] = {
        {"RV.Beep(1)", "error in function 'Beep'."},
        {"RV.Beep(1)", "argument #1 is 'number'; '[no object]' expected."},
        {"RV.Snooze('soon')", "error in function 'Snooze'."},
        {"RV.Round()", "error in function 'Round'."},
        {"RV.Clamp(1, 2, {})", "error in function 'Clamp'."},
        {"local v = RV.Vector2() v:Set(1, 2, nil)", "error in function 'Set'."},
        {"local v = RV.Vector2() v:Dot(nil)", "error in function 'Dot'."},
        {"local v = RV.Vector2() v:Dot(RV.Vector3())", "error in function 'Dot'."},
        {"local v = RV.Vector3() v:Cross(nil)", "error in function 'Cross'."},
        {"local v = RV.Vector3() v:GetOrthogonals(RV.Vector3(), nil)", "error in function 'GetOrthogonals'."},
        {"local r = RV.Rect() r:Contains(nil)", "error in function 'Contains'."},
        {"local m = RV.Matrix() m:Transform(nil)", "error in function 'Transform'."},
        {"local m = RV.Matrix() m:Multiply(RV.Vector2())", "error in function 'Multiply'."},
        {"local c = RV.ColorVector() c:Set(nil)", "error in function 'Set'."},
        {"local v = RV.Vector2() local w = v + nil", "error in function '.add'."},
        {"local v = RV.Vector2() local w = v * v", "error in function '.mul'."},
        {"local v = RV.Vector2() local w = 2 * v", "Attempt to perform operation on an invalid operand"},
        {"local s = RV.String({})", "error in function 'new'."},
        {"RV.Vector2[\".mul\"](nil, 2)", "invalid 'self' in function 'operator*'"},
        {"RV.Vector2[\".add\"](nil, RV.Vector2())", "invalid 'self' in function 'operator+'"},
        {"RV.Vector3[\".sub\"](nil, RV.Vector3())", "invalid 'self' in function 'operator-'"},
        {"RV.ColorVector[\".div\"](nil, 2)", "invalid 'self' in function 'operator/'"},
        {"RV.Matrix.Transform(nil, RV.Vector3())", "invalid 'self' in function 'TransformHomo'"},
        {"RV.Matrix.Transform(nil, RV.Vector2())", "invalid 'self' in function 'Transform'"},
        {"RV.Vector2.Mag(nil)", "invalid 'self' in function 'Mag'"},
        {"RV.Point.delete(nil)", "invalid 'self' in function 'delete'"},
        {"RV.Point['.get'].x(nil)", "invalid 'self' in accessing variable 'x'"},
        {"local c = RV.rgb_color() c.r = 'red'", "invalid type in variable assignment."},
        {"local c = RV.ColorVector() c.a = nil", "invalid type in variable assignment."},
    };
    // The snippet in the streamed message runs a second time only when the expectation fails,
    // because gtest evaluates the message just then.
    for (const ErrorCase& c : cases)
        EXPECT_NE(lua.Error(c.code).find(c.message), std::string::npos)
            << c.code << "\n  gave: " << lua.Error(c.code);
    // The host still runs scripts afterwards.
    EXPECT_EQ(lua.Number("RV.Round(1.5)"), 2);
}

TEST_F(RvModuleTest, FreshObjectsAndIntegerFields)
{
    // The two colour types start differently: ColorVector as opaque white, rgb_color with all four
    // bytes zero. A new matrix is the identity, so the point below comes back unchanged.
    EXPECT_EQ(
        lua.Text("(function() local c = RV.ColorVector() return c.r..','..c.g..','..c.b..','..c.a end)()"),
        "1,1,1,1");
    EXPECT_EQ(
        lua.Text("(function() local c = RV.rgb_color() return c.r..','..c.g..','..c.b..','..c.a end)()"),
        "0,0,0,0");
    EXPECT_EQ(lua.Text("(function() local m = RV.Matrix() local p = RV.Vector3() p:Set(1, 2, 3) "
                       "m:Transform(p) return p.x..','..p.y..','..p.z end)()"),
              "1,2,3");
    // Colour fields are bytes and wrap modulo 256: 300 - 256 = 44, and -1 becomes 255. Fractions
    // are cut toward zero, so -1.7 gives -1. In the Rect row bottom is still 0, so Normalize swaps
    // both pairs to left 1, right 5, top 0, bottom 9, which packs into 1000 + 500 + 0 + 9 = 1509.
    const ScalarCase cases[] = {
        {"(function() local c = RV.rgb_color() c.r = 300 return c.r end)()", 44},
        {"(function() local c = RV.rgb_color() c.g = 256 return c.g end)()", 0},
        {"(function() local c = RV.rgb_color() c.b = -1 return c.b end)()", 255},
        {"(function() local c = RV.rgb_color() c.a = 200.9 return c.a end)()", 200},
        {"(function() local p = RV.Point() p.x = -1.7 return p.x end)()", -1},
        {"(function() local p = RV.Point() p.y = 2.9 return p.y end)()", 2},
        {"(function() local p = RV.Point() p:Set(3.9, '4') return p.x * 10 + p.y end)()", 34},
        {"(function() local r = RV.Rect() r.left = 5 r.right = 1 r.top = 9 r:Normalize() "
         "return r.left * 1000 + r.right * 100 + r.top * 10 + r.bottom end)()",
         1509},
        {"(function() local v = RV.Vector2() v.x = 0.1 return v.x end)()", static_cast<double>(0.1f)},
    };
    for (const ScalarCase& c : cases)
        EXPECT_EQ(lua.Number(c.expression), c.expected) << c.expression;
    // Beyond the 32-bit range the stored value is unspecified, but the call succeeds.
    EXPECT_EQ(lua.Error("local p = RV.Point() p.x = 1e20 p:Set(-1e20, 1e20) local c = RV.rgb_color() "
                        "c.r = 1e12 local n = RV.Round(1e20)"),
              "");
    // The right edge is part of the rectangle: x = 4 is inside when right is 4. A new Rect
    // therefore still covers the point (0, 0), but not (1, 0).
    EXPECT_TRUE(
        lua.Boolean("(function() local r = RV.Rect() r.right = 4 r.bottom = 4 local p = RV.Point() "
                    "p:Set(4, 0) return r:Contains(p) end)()"));
    EXPECT_FALSE(
        lua.Boolean("(function() local r = RV.Rect() local p = RV.Point() p:Set(1, 0) "
                    "return r:Contains(p) end)()"));
}

TEST_F(RvModuleTest, StringsTakeTextNumbersNilAndCopies)
{
    // Numbers are turned into text, and nil counts as empty text in both the constructor and Set,
    // unlike a table, which raises an error.
    EXPECT_EQ(lua.Text("RV.String(42):Buffer()"), "42");
    EXPECT_EQ(lua.Text("RV.String(nil):Buffer()"), "");
    EXPECT_EQ(lua.Text("RV.String():Buffer()"), "");
    EXPECT_EQ(lua.Text("RV.String(RV.String('copy')):Buffer()"), "copy");
    EXPECT_EQ(lua.Text("RV.String:new_local('local'):Buffer()"), "local");
    EXPECT_EQ(lua.Text("(function() local s = RV.String('x') s:Set('replaced') return s:Buffer() end)()"),
              "replaced");
    EXPECT_EQ(lua.Text("(function() local s = RV.String('x') s:Set(nil) return s:Buffer() end)()"), "");
}

TEST_F(RvModuleTest, VectorArithmeticMakesFreshObjects)
{
    // The names are deliberately not local: the checks below are separate snippets and can only
    // see globals.
    ASSERT_EQ(lua.Error("a = RV.Vector2() a:Set(3, 4) b = a * 2 c = a / 4 d = a + b e = b - a "
                        "n = RV.Vector2():Norm() o = a:GetOrthogonal()"),
              "");
    // rawequal compares identity without consulting metamethods, so equal contents could not hide
    // a shared object.
    EXPECT_FALSE(lua.Boolean("rawequal(a, b)"));
    EXPECT_EQ(lua.Text("b.x..','..b.y..' '..c.x..','..c.y..' '..d.x..','..d.y..' '..e.x..','..e.y"),
              "6,8 0.75,1 9,12 3,4");
    EXPECT_EQ(lua.Text("a.x..','..a.y"), "3,4");  // the operands are unchanged
    // A zero vector has no direction, so Norm falls back to the last axis: (0, 1) here and (0, 0,
    // 1) for the Vector3 below.
    EXPECT_EQ(lua.Text("n.x..','..n.y"), "0,1");
    // The orthogonal is a quarter turn counterclockwise: (x, y) becomes (-y, x).
    EXPECT_EQ(lua.Text("o.x..','..o.y"), "-4,3");
    EXPECT_EQ(lua.Number("a:Mag()"), 5);
    EXPECT_EQ(lua.Number("a:SquaredMag()"), 25);
    // 3 * 6 + 4 * 8 = 50.
    EXPECT_EQ(lua.Number("a:Dot(b)"), 50);

    // Rotation in place, against the formula in double precision.
    ASSERT_EQ(lua.Error("r = RV.Vector2() r:Set(2, 1) r:Rotate(0.5)"), "");
    EXPECT_NEAR(lua.Number("r.x"), 2 * std::cos(0.5) - std::sin(0.5), 1e-6);
    EXPECT_NEAR(lua.Number("r.y"), 1 * std::cos(0.5) + 2 * std::sin(0.5), 1e-6);

    ASSERT_EQ(lua.Error("p = RV.Vector3() p:Set(1, 2, 3) q = RV.Vector3() q:Set(-2, 0.5, 4) "
                        "x = p:Cross(q) z = RV.Vector3():Norm() f = RV.Vector3() f:Set(1, 2, 3) "
                        "f:Rotate(RV.FREE_AXIS, 1) s = p * 3 h = q / 2 t = p + q"),
              "");
    EXPECT_EQ(lua.Text("x.x..','..x.y..','..x.z"), "6.5,-10,4.5");  // (2*4-3*0.5, 3*-2-1*4, 1*0.5-2*-2)
    EXPECT_EQ(lua.Text("z.x..','..z.y..','..z.z"), "0,0,1");
    // FREE_AXIS names no axis to turn about, so Rotate leaves the vector as it was.
    EXPECT_EQ(lua.Text("f.x..','..f.y..','..f.z"), "1,2,3");
    EXPECT_EQ(lua.Text("s.x..','..s.y..','..s.z..' '..h.x..','..h.y..' '..t.z"), "3,6,9 -1,0.25 7");
    EXPECT_EQ(lua.Number("p:Dot(q)"), 11);
    ASSERT_EQ(lua.Error("y = RV.Vector3() y:Set(1, 2, 3) y:Rotate(RV.X_AXIS, 0.5)"), "");
    // Only y and z mix in a turn about X: y becomes y cos - z sin, and z becomes z cos + y sin.
    EXPECT_NEAR(lua.Number("y.y"), std::cos(0.5) * 2 - std::sin(0.5) * 3, 1e-6);
    EXPECT_NEAR(lua.Number("y.z"), std::cos(0.5) * 3 + std::sin(0.5) * 2, 1e-6);
}

TEST_F(RvModuleTest, OrthogonalsOfAxisAndZeroVectors)
{
    // GetOrthogonals writes its results into the two vectors passed in, so both must exist
    // beforehand.
    ASSERT_EQ(lua.Error("w = RV.Vector3() w:Set(0, 0, 5) u = RV.Vector3() v = RV.Vector3() "
                        "w:GetOrthogonals(u, v) "
                        "u0 = RV.Vector3() v0 = RV.Vector3() RV.Vector3():GetOrthogonals(u0, v0)"),
              "");
    const double h = 1 / std::sqrt(2.0);
    // The expected signs pin one particular pair, not just any two unit vectors perpendicular to
    // w; a different but equally valid basis would fail.
    EXPECT_NEAR(lua.Number("u.x"), -h, 1e-6);
    EXPECT_NEAR(lua.Number("u.y"), -h, 1e-6);
    EXPECT_NEAR(lua.Number("u.z"), 0, 1e-6);
    EXPECT_NEAR(lua.Number("v.x"), -h, 1e-6);
    EXPECT_NEAR(lua.Number("v.y"), h, 1e-6);
    EXPECT_NEAR(lua.Number("v.z"), 0, 1e-6);
    // A zero vector gets the X and Y axes instead of a division by its length.
    EXPECT_EQ(lua.Text("u0.x..','..u0.y..','..u0.z..' '..v0.x..','..v0.y..','..v0.z"), "1,0,0 0,1,0");
}

TEST_F(RvModuleTest, MatrixTransformsAndTheirGuards)
{
    // Perspective with fov pi/2 (tan 1), near 1, far 10, aspect 1: w = -z, so a point at z = 0
    // has w = 0.
    ASSERT_EQ(lua.Error("m = RV.Matrix() m:Perspective(math.pi / 2, 1, 10, 1) "
                        "p2 = RV.Vector2() p2:Set(3, 1e25) m:Transform(p2) "
                        "p3 = RV.Vector3() p3:Set(3, 4, 0) m:Transform(p3)"),
              "");
    // With w = 0 the 2D transform acts as if it divided by 1e-6: 3 / 1e-6 = 3e6. For y, 1e25 /
    // 1e-6 would be 1e31, and the result is held at 1e30.
    EXPECT_NEAR(lua.Number("p2.x"), 3e6, 1);
    EXPECT_EQ(lua.Number("p2.y"), static_cast<double>(1e30f));
    // The 3D transform uses a larger least divisor, 0.1, so 3 and 4 become 30 and 40.
    EXPECT_NEAR(lua.Number("p3.x"), 30, 1e-4);
    EXPECT_NEAR(lua.Number("p3.y"), 40, 1e-4);
    EXPECT_NEAR(lua.Number("p3.z"), 10 * (2.0 * 10 * 1 / 9), 1e-4);

    // Translate then rotate a quarter turn about z: (1, 0, 0) goes to (5, 1, 0).
    ASSERT_EQ(lua.Error("t = RV.Matrix() t:Translate(5, 0, 0) t:Rotate(RV.Z_AXIS, math.pi / 2) "
                        "k = RV.Vector3() k:Set(1, 0, 0) t:Transform(k) "
                        "i = RV.Matrix() i:Set(t) i:Invert() i:Transform(k) "
                        "u = RV.Matrix() u:Rotate(3, 1) e = RV.Vector3() e:Set(1, 2, 3) u:Transform(e) "
                        "z = RV.Matrix() z:Scale(0, 0, 0) z:Invert() g = RV.Vector3() g:Set(1, 2, 3) "
                        "z:Transform(g) "
                        "n = RV.Matrix() n:Scale(2, 3, 4) n:Multiply(t) "
                        "nk = RV.Vector3() nk:Set(1, 0, 0) n:Transform(nk)"),
              "");
    // The same k went through t first, to (5, 1, 0), so this checks the transform and its inverse
    // together.
    EXPECT_NEAR(lua.Number("k.x"), 1, 1e-5);  // back through the inverse
    EXPECT_NEAR(lua.Number("k.y"), 0, 1e-5);
    // Axis code 3 is NEGX_AXIS, and a matrix Rotate with it changes nothing.
    EXPECT_EQ(lua.Text("e.x..','..e.y..','..e.z"), "1,2,3");
    // A zero matrix gives w = 0 as well; without the guard on w the division would be 0 / 0 and
    // yield NaN.
    EXPECT_EQ(lua.Text("g.x..','..g.y..','..g.z"), "0,0,0");  // adjoint of a singular matrix is zero
    EXPECT_NEAR(lua.Number("nk.x"), 10, 1e-5);                // S * T * R: (5, 1, 0) scaled
    EXPECT_NEAR(lua.Number("nk.y"), 3, 1e-5);
}

TEST_F(RvModuleTest, ColorVectorsKeepTheLeftAlpha)
{
    ASSERT_EQ(lua.Error("b = RV.rgb_color() b.r = 255 b.g = 51 b.b = 0 b.a = 102 "
                        "c = RV.ColorVector() c:Set(b) "
                        "d = RV.ColorVector() d:Set(0.5, 0.25, 0.125) "
                        "e = RV.ColorVector() e:Set(0.5, 0.5, 0.5, 0.2) "
                        "sum = e + d prod = d * e scaled = d * 2 half = d / 2 diff = d - e "
                        "bytes = e:AsColorStruct() inv = RV.ColorVector() inv:Set(d) inv:Invert() "
                        "big = RV.ColorVector() big:Set(2, -1, 0.5, 3) big:Normalize()"),
              "");
    EXPECT_EQ(lua.Number("c.r"), 1);
    // The quotient is narrowed to float before the comparison because the field stores single
    // precision; 51 / 255 as a double would differ in the last digits.
    EXPECT_EQ(lua.Number("c.g"), static_cast<double>(static_cast<float>(51 / 255.0)));
    EXPECT_EQ(lua.Number("c.a"), static_cast<double>(static_cast<float>(102 / 255.0)));
    // Set with three numbers makes the colour opaque.
    EXPECT_EQ(lua.Number("d.a"), 1);
    // The alpha is that of e, the left operand; the long fraction is the float nearest 0.2 as Lua
    // prints it.
    EXPECT_EQ(lua.Text("sum.r..','..sum.g..','..sum.b..','..sum.a"), "1,0.75,0.625,0.20000000298023");
    EXPECT_EQ(lua.Text("prod.r..','..prod.g..','..prod.a"), "0.25,0.125,1");
    EXPECT_EQ(lua.Text("scaled.r..','..half.r..','..diff.r..','..diff.a"), "1,0.25,0,1");
    EXPECT_EQ(lua.Text("bytes.r..','..bytes.a"), "128,51");  // 127.5 rounds up, 51 exactly
    // Invert replaces each colour channel by 1 minus itself, so 0.25 becomes 0.75, and leaves
    // alpha alone.
    EXPECT_EQ(lua.Text("inv.r..','..inv.g..','..inv.a"), "0.5,0.75,1");
    // Normalize limits each channel, alpha included, to 0..1; it does not scale the colour to unit
    // length.
    EXPECT_EQ(lua.Text("big.r..','..big.g..','..big.b..','..big.a"), "1,0,0.5,1");
    // Alpha takes no part in the length: d has alpha 1, yet only r, g and b are summed.
    EXPECT_NEAR(lua.Number("d:Mag()"), std::sqrt(0.25 + 0.0625 + 0.015625), 1e-6);
    EXPECT_EQ(lua.Number("d:SquaredMag()"), 0.25 + 0.0625 + 0.015625);
    // An alpha of 0.2 is not enough for IsTransparent to hold.
    EXPECT_EQ(lua.Text("tostring(RV.ColorVector():IsWhite())..tostring(RV.ColorVector():IsOpaque())"
                       "..tostring(d:IsBlack())..tostring(e:IsTransparent())"),
              "truetruefalsefalse");
}

TEST_F(RvModuleTest, OwnedObjectsAreCollectedAndNewOnesLiveUntilDelete)
{
    const int before = OwnedCount();
    // Three ways to get an owned object: calling the class, new_local, and an operator result. The
    // operand of the multiplication is garbage at once, so collecting before the count leaves
    // exactly three. The object from new is not counted.
    ASSERT_EQ(lua.Error("held = { RV.Vector2(), RV.Vector2:new_local(), RV.Vector2() * 2 } "
                        "kept = RV.Vector2:new() kept.x = 7 collectgarbage('collect')"),
              "");
    EXPECT_EQ(OwnedCount(), before + 3);
    ASSERT_EQ(lua.Error("held = nil collectgarbage('collect')"), "");
    EXPECT_EQ(OwnedCount(), before);
    ASSERT_EQ(lua.Error("collectgarbage('collect')"), "");
    EXPECT_EQ(lua.Number("kept.x"), 7);  // not owned: the collector leaves it alone
    // delete ends the ownership first, and a deleted object is cut loose.
    ASSERT_EQ(lua.Error("gone = RV.Vector2() gone:delete() kept:delete() collectgarbage('collect')"), "");
    EXPECT_EQ(OwnedCount(), before);
    // The script variable still refers to its box, but the box no longer holds an address, so the
    // call raises an error instead of reading freed memory.
    EXPECT_NE(lua.Error("gone:Mag()").find("invalid 'self' in function 'Mag'"), std::string::npos);
    EXPECT_NE(lua.Error("kept:delete()").find("invalid 'self' in function 'delete'"), std::string::npos);
    // tolua++ finds boxes by address, so an entry left over from a deleted object could be handed
    // out for the new one.
    ASSERT_EQ(lua.Error("again = RV.Vector2:new() again.x = 2"), "");  // may reuse the freed address
    EXPECT_EQ(lua.Number("again.x"), 2);
    // Nothing else would free it, since objects from new are not the collector's.
    ASSERT_EQ(lua.Error("again:delete()"), "");
}

TEST_F(RvModuleTest, ForgottenObjectsAreCutLooseInEveryHost)
{
    RV_Lua second;
    second.InitRV();
    LuaSnippets other(second);

    // A program object both hosts hold, destroyed by the program.
    RV_Vector2* shared = new RV_Vector2(3, 4);
    for (RV_Lua* h : {&host, &second}) {
        RV_LuaLocker lock;
        // Pushing only wraps the address and leaves ownership with the test, which deletes the
        // object itself below.
        tolua_pushusertype(h->State(), shared, "RV_Vector2");
        lua_setglobal(h->State(), "shared");
    }
    EXPECT_EQ(lua.Number("shared:Mag()"), 5);
    // Goes before the delete, while the address still belongs to this object and cannot have been
    // given to another.
    RV_Lua::ForgetObject(shared);
    delete shared;
    EXPECT_NE(lua.Error("shared:Mag()").find("invalid 'self' in function 'Mag'"), std::string::npos);
    EXPECT_NE(other.Error("shared.x = 1").find("invalid 'self' in accessing variable 'x'"),
              std::string::npos);

    // A script-owned object destroyed by the program: the collector must not free it again.
    ASSERT_EQ(lua.Error("owned = RV.Vector3()"), "");
    void* owned = nullptr;
    {
        RV_LuaLocker lock;
        lua_getglobal(host.State(), "owned");
        // Reads the C++ address out of the box; the pop afterwards restores the stack the host's
        // other calls rely on.
        owned = tolua_tousertype(host.State(), -1, nullptr);
        lua_pop(host.State(), 1);
    }
    ASSERT_NE(owned, nullptr);
    // Has to end the collector's ownership too, or the collection below would free the object a
    // second time.
    RV_Lua::ForgetObject(owned);
    delete static_cast<RV_Vector3*>(owned);
    EXPECT_NE(lua.Error("owned:Mag()").find("invalid 'self'"), std::string::npos);
    EXPECT_EQ(lua.Error("owned = nil collectgarbage('collect')"), "");
    // A null pointer must be accepted and do nothing.
    RV_Lua::ForgetObject(nullptr);
}

// A batch as large as a destroyed mesh is cut loose in every host at once, in the class trees'
// boxes and in the boxes of callback arguments, and objects left out of it keep working.
TEST_F(RvModuleTest, ABatchOfForgottenObjectsIsCutLooseAndTheRestKept)
{
    RV_Lua second;
    second.InitRV();
    LuaSnippets other(second);
    // keep stores the argument it is called with, so the box made for a callback argument outlives
    // the call and can be tested later.
    ASSERT_EQ(lua.Error("held = {} function keep(o) kept = o end"), "");
    ASSERT_EQ(other.Error("held = {}"), "");
    // Covers a small and a large batch. Five more objects than the batch are made, 8 and 45 in
    // all, to serve as the ones that must survive.
    for (int batch : {3, 40}) {
        SCOPED_TRACE(batch);
        std::vector<std::unique_ptr<RV_Vector2>> objects;
        for (int i = 0; i < batch + 5; i++)
            objects.push_back(std::make_unique<RV_Vector2>(3, 4));
        for (RV_Lua* h : {&host, &second}) {
            RV_LuaLocker lock;
            lua_getglobal(h->State(), "held");
            for (int i = 0; i < batch + 5; i++) {
                tolua_pushusertype(h->State(), objects[i].get(), "RV_Vector2");
                // The table lies just under the pushed object, hence -2, and Lua indexes from 1,
                // so objects[i] is held[i + 1].
                lua_rawseti(h->State(), -2, i + 1);
            }
            lua_pop(h->State(), 1);
        }
        // The call is built in steps that must keep this order: prepare, which returns 0 on
        // success, then the arguments, then the completion that runs it.
        ASSERT_EQ(host.PrepareToCallFunction("keep"), 0);
        host.AddArgument(objects[0].get(), "RV_Vector2");
        host.CompleteCall();
        EXPECT_EQ(lua.Number("kept:Mag()"), 5);

        // The leading null checks that a batch may contain one; the array passed has batch + 1
        // entries.
        std::vector<void*> forgotten{nullptr};
        for (int i = 0; i < batch; i++)
            forgotten.push_back(objects[i].get());
        RV_Lua::ForgetObjects(forgotten.data(), static_cast<int>(forgotten.size()));
        for (int i = 0; i < batch + 5; i++) {
            const std::string call = "held[" + std::to_string(i + 1) + "]:Mag()";
            if (i < batch) {
                EXPECT_NE(lua.Error(call).find("invalid 'self'"), std::string::npos) << call;
                EXPECT_NE(other.Error(call).find("invalid 'self'"), std::string::npos) << call;
            } else {
                EXPECT_EQ(lua.Number(call), 5) << call;
                EXPECT_EQ(other.Number(call), 5) << call;
            }
        }
        // objects[0] was in the batch, so the box made for the callback argument must be cut loose
        // along with those in held.
        EXPECT_NE(lua.Error("kept:Mag()").find("invalid 'self'"), std::string::npos);
        // The rest go before their objects do.
        std::vector<void*> rest;
        // The unique_ptrs free the survivors at the end of the round while both held tables still
        // refer to them. Forgetting them first keeps stale boxes from matching addresses that the
        // next round may reuse.
        for (int i = batch; i < batch + 5; i++)
            rest.push_back(objects[i].get());
        RV_Lua::ForgetObjects(rest.data(), static_cast<int>(rest.size()));
    }
}

}  // namespace
