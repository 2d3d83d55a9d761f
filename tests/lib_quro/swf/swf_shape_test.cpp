// Shapes written by the writer and read back by swf-parser: fill and line styles, the edge records
// as positions in twips (20 per pixel), the clamps on coordinates and line widths, gradient entries
// and the fill matrices over the gradient square.
#include "lib_quro/swf/swf.h"

#include "tests/common/temp_folder.h"
#include "tests/lib_quro/swf/swf_readback.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using swftest::Json;

// Writes the shapes into one frame of a movie and reads their definitions back.
::testing::AssertionResult ShapesBack(const std::vector<SWFShape_s*>& shapes, std::vector<Json>& defs)
{
    // The folder, the movie and the parsed file are all local to this call, so whatever the caller
    // needs must be copied into defs before returning. The shapes stay the caller's and are
    // destroyed by the tests.
    TempFolder folder;
    SWFMovie_s* movie = newSWFMovie();
    SWFMovie_setDimension(movie, 320, 240);
    for (SWFShape_s* shape : shapes) {
        // A null result means the shape was not taken. The movie is destroyed before this early
        // return, while the shapes are left for the caller.
        if (!SWFMovie_add(movie, shape)) {
            destroySWFMovie(movie);
            return ::testing::AssertionFailure() << "the movie refused a shape";
        }
    }
    SWFMovie_nextFrame(movie);
    const std::string path = folder.File("shapes.swf");
    const int written = SWFMovie_save(movie, path.c_str(), 9);
    // The movie goes before the result is checked, so no later return has to free it. A failed
    // save is still reported, because ReadSaved gets the returned value in written.
    destroySWFMovie(movie);
    Json swf;
    const ::testing::AssertionResult back = swftest::ReadSaved(path, written, swf);
    if (!back)
        return back;
    defs.clear();
    // TagsOfType gives pointers into swf, which ends with this call, so each definition is copied.
    // The tests pair defs[i] with shapes[i] and so rely on definitions coming in the order the
    // shapes were added.
    for (const Json* tag : swftest::TagsOfType(swf["tags"], "DefineShape"))
        defs.push_back(*tag);
    // One definition per shape is what lets callers index defs without a check of their own.
    if (defs.size() != shapes.size())
        return ::testing::AssertionFailure() << defs.size() << " shape definitions";
    return ::testing::AssertionSuccess();
}

// An edge in absolute twips, rebuilt from the records' deltas.
struct Edge {
    // For a straight edge cx and cy hold no meaning; the tables and Edges() leave them 0.
    bool curve;
    long cx, cy;  // control point (curves)
    long x, y;    // end point
    bool operator==(const Edge& o) const
    {
        // The control point counts only when both edges are curves, but a line never equals a
        // curve, even with the same end point.
        return curve == o.curve && x == o.x && y == o.y && (!curve || (cx == o.cx && cy == o.cy));
    }
};

// GoogleTest picks this up to print edges when a comparison fails; without it the message would
// show raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Edge& e)
{
    if (e.curve)
        os << "curve (" << e.cx << ", " << e.cy << ") ";
    return os << "to (" << e.x << ", " << e.y << ")";
}

// Follows a pen through the records and turns each delta into an absolute position. With the pen
// at (2000, 1000), controlDelta (1000, 0) and delta (1000, 1000) give a curve with control point
// (3000, 1000) ending at (3000, 2000).
std::vector<Edge> Edges(const Json& def)
{
    std::vector<Edge> edges;
    // The pen starts at the origin, so a shape whose records hold no moveTo has its first edge
    // measured from (0, 0).
    long penX = 0, penY = 0;
    for (const Json& r : def["shape"]["records"].items) {
        if (r["type"].string == "StyleChange") {
            // moveTo is an absolute position and replaces the pen, unlike the edge deltas. A style
            // change without one leaves the pen where the last edge ended.
            if (r.Has("moveTo")) {
                penX = r["moveTo"]["x"].Int();
                penY = r["moveTo"]["y"].Int();
            }
            continue;
        }
        // Both deltas of a curve are counted from the pen at the start of the edge; the end point
        // is not relative to the control point.
        Edge e{r.Has("controlDelta"), 0, 0, penX + r["delta"]["x"].Int(), penY + r["delta"]["y"].Int()};
        if (e.curve) {
            e.cx = penX + r["controlDelta"]["x"].Int();
            e.cy = penY + r["controlDelta"]["y"].Int();
        }
        // The pen may advance only now, since the control point above is still measured from the
        // old position.
        penX = e.x;
        penY = e.y;
        edges.push_back(e);
    }
    return edges;
}

// The pointers lead into def, so def must outlive the result and stay unchanged while it is in
// use.
std::vector<const Json*> StyleChanges(const Json& def)
{
    std::vector<const Json*> found;
    for (const Json& r : def["shape"]["records"].items) {
        if (r["type"].string == "StyleChange")
            found.push_back(&r);
    }
    return found;
}

TEST(SwfShape, AFilledOutlinedShapeWithAHoleIsOneDefinition)
{
    SWF_NEED_PARSER();
    SWFShape_s* shape = newSWFShape();
    SWFFill_s* fill = SWFShape_addSolidFill(shape, 200, 100, 50, 255);
    SWFShape_setRightFill(shape, fill);
    // The width is given in pixels: 3 becomes the 60 twips expected below.
    SWFShape_setLine(shape, 3, 10, 20, 30, 128);
    // A round outer run clockwise on screen, then a square hole the other way round.
    SWFShape_movePenTo(shape, 100, 50);
    SWFShape_drawCurveTo(shape, 150, 50, 150, 100);
    SWFShape_drawCurveTo(shape, 150, 150, 100, 150);
    SWFShape_drawCurveTo(shape, 50, 150, 50, 100);
    SWFShape_drawCurveTo(shape, 50, 50, 100, 50);
    SWFShape_movePenTo(shape, 90, 90);
    SWFShape_drawLineTo(shape, 90, 110);
    SWFShape_drawLineTo(shape, 110, 110);
    SWFShape_drawLineTo(shape, 110, 90);
    SWFShape_drawLineTo(shape, 90, 90);
    SWFShape_end(shape);

    std::vector<Json> defs;
    ASSERT_TRUE(ShapesBack({shape}, defs));
    destroySWFFill(fill);
    destroySWFShape(shape);
    const Json& def = defs[0];
    const Json& styles = def["shape"]["initialStyles"];
    // The size is asserted, not just expected, because the lines after it read entry 0, and a
    // missing entry would only give null values.
    ASSERT_EQ(styles["fill"].Size(), 1u);
    EXPECT_EQ(styles["fill"][0]["type"].string, "Solid");
    EXPECT_EQ(styles["fill"][0]["color"]["r"].Int(), 200);
    EXPECT_EQ(styles["fill"][0]["color"]["g"].Int(), 100);
    EXPECT_EQ(styles["fill"][0]["color"]["b"].Int(), 50);
    EXPECT_EQ(styles["fill"][0]["color"]["a"].Int(), 255);
    ASSERT_EQ(styles["line"].Size(), 1u);
    EXPECT_EQ(styles["line"][0]["width"].Int(), 60);
    EXPECT_EQ(styles["line"][0]["fill"]["color"]["r"].Int(), 10);
    EXPECT_EQ(styles["line"][0]["fill"]["color"]["a"].Int(), 128);

    const std::vector<const Json*> changes = StyleChanges(def);
    ASSERT_EQ(changes.size(), 2u);
    // Style numbers in the records count from 1 into initialStyles; 0 stands for no style. A field
    // that is absent means that style does not change, which is why leftFill must be missing here:
    // it was never set.
    EXPECT_EQ((*changes[0])["rightFill"].Int(), 1);
    EXPECT_EQ((*changes[0])["lineStyle"].Int(), 1);
    EXPECT_FALSE(changes[0]->Has("leftFill"));
    EXPECT_EQ((*changes[0])["moveTo"]["x"].Int(), 2000);
    EXPECT_EQ((*changes[0])["moveTo"]["y"].Int(), 1000);
    // The hole's run only moves the pen; its styles go on.
    EXPECT_EQ((*changes[1])["moveTo"]["x"].Int(), 1800);
    EXPECT_FALSE(changes[1]->Has("rightFill"));
    EXPECT_FALSE(changes[1]->Has("lineStyle"));

    // The first four are the curves of the outer run and the last four the lines of the hole, at
    // 20 twips per pixel: the end point (150, 100) becomes (3000, 2000).
    const std::vector<Edge> expected = {
        {true, 3000, 1000, 3000, 2000}, {true, 3000, 3000, 2000, 3000}, {true, 1000, 3000, 1000, 2000},
        {true, 1000, 1000, 2000, 1000}, {false, 0, 0, 1800, 2200},      {false, 0, 0, 2200, 2200},
        {false, 0, 0, 2200, 1800},      {false, 0, 0, 1800, 1800},
    };
    EXPECT_EQ(Edges(def), expected);
    // The bounds hold every edge point and half the line width (30 twips) around them.
    EXPECT_EQ(def["bounds"]["xMin"].Int(), 1000 - 30);
    EXPECT_EQ(def["bounds"]["xMax"].Int(), 3000 + 30);
    EXPECT_EQ(def["bounds"]["yMin"].Int(), 1000 - 30);
    EXPECT_EQ(def["bounds"]["yMax"].Int(), 3000 + 30);
}

TEST(SwfShape, EdgesArePositionsInTwipsWithinTheClamp)
{
    SWF_NEED_PARSER();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // a and b are the point of a move or line; for a curve they are the control point, and c and d
    // the end point.
    struct Op {
        char kind;  // 'm' move, 'l' line, 'c' curve
        double a, b, c = 0, d = 0;
    };
    // Each row is drawn as a shape of its own, and edges lists all that may remain of it. Rounding
    // comes before the zero-length test: 10.03 px is 200.6 twips and becomes 201, while a line
    // from 2 to 2.001 px ends at 40.02 twips, rounds back to 40 and vanishes. Huge finite values
    // such as 1e9 are clamped, but NaN and infinity drop the whole operation and leave the pen
    // alone. The clamp of 1,638 px is 32,760 twips, so the longest delta is 65,520, which fits the
    // 17 signed bits an edge record allows.
    struct Row {
        const char* name;
        std::vector<Op> ops;
        std::vector<Edge> edges;
    } rows[] = {
        {"horizontal, vertical and slanted lines, rounded to twips",
         {{'m', 10, 10}, {'l', 30, 10}, {'l', 30, 40}, {'l', 10.03, 10.05}},
         {{false, 0, 0, 600, 200}, {false, 0, 0, 600, 800}, {false, 0, 0, 201, 201}}},
        {"without a pen move the first edge starts at the origin",
         {{'l', -5, 7}},
         {{false, 0, 0, -100, 140}}},
        {"zero-length lines and curves add nothing",
         {{'m', 1, 1}, {'l', 1, 1}, {'c', 1, 1, 1, 1}, {'l', 2, 1}, {'l', 2.001, 1}},
         {{false, 0, 0, 40, 20}}},
        {"a curve whose control point is its start is still a curve",
         {{'m', 0, 0}, {'c', 0, 0, 10, 0}},
         {{true, 0, 0, 200, 0}}},
        {"non-finite coordinates are ignored",
         {{'m', 5, 5}, {'l', nan, 3}, {'c', 1, inf, 2, 2}, {'m', nan, 0}, {'l', 6, 5}},
         {{false, 0, 0, 120, 100}}},
        {"coordinates are clamped to 1,638 px, and the longest edges still fit",
         {{'m', -5000, -5000}, {'l', 5000, -5000}, {'c', 5000, 1e9, -1e9, 5000}, {'l', -1638, -1638}},
         {{false, 0, 0, 32760, -32760}, {true, 32760, 32760, -32760, 32760}, {false, 0, 0, -32760, -32760}}},
        {"only the last of several pen moves counts",
         {{'m', 1, 2}, {'m', 3, 4}, {'m', 5, 6}, {'l', 5, 8}},
         {{false, 0, 0, 100, 160}}},
    };
    std::vector<SWFShape_s*> shapes;
    for (const Row& row : rows) {
        SWFShape_s* shape = newSWFShape();
        SWFShape_setLine(shape, 1, 0, 0, 0, 255);
        for (const Op& op : row.ops) {
            if (op.kind == 'm')
                SWFShape_movePenTo(shape, op.a, op.b);
            else if (op.kind == 'l')
                SWFShape_drawLineTo(shape, op.a, op.b);
            else
                SWFShape_drawCurveTo(shape, op.a, op.b, op.c, op.d);
        }
        SWFShape_end(shape);
        shapes.push_back(shape);
    }
    // All rows share one movie and one save; a definition finds its row again by index.
    std::vector<Json> defs;
    ASSERT_TRUE(ShapesBack(shapes, defs));
    for (size_t i = 0; i < shapes.size(); i++) {
        EXPECT_EQ(Edges(defs[i]), rows[i].edges) << rows[i].name;
        destroySWFShape(shapes[i]);
    }
}

TEST(SwfShape, FillStylesAndTheirMatrices)
{
    SWF_NEED_PARSER();
    // A row gives the calls made on one fill and the matrix read back. The terms are 16.16 fixed
    // point, so 65536 is 1.0 and a scale of 0.25 gives 16384; the translation is in twips, so a
    // move of 10 px gives 200.
    struct Row {
        const char* name;
        int kind;  // 0 solid, else the gradient flags
        float rotate, scaleX, scaleY, moveX, moveY;
        // When set, a further move of (100, 100) is followed by moveTo(3, -4). The expected (60,
        // -80) shows that moves add up but moveTo discards them all.
        bool moveTo;
        const char* type;
        // Expected 16.16 terms and twips.
        long scaleXTerm, skew0, skew1, scaleYTerm, tx, ty;
    } rows[] = {
        // A gradient's matrix starts as the identity over the 32,768-twip gradient square.
        {"linear, untouched", 0x10, 0, 1, 1, 0, 0, false, "LinearGradient", 65536, 0, 0, 65536, 0, 0},
        {"radial, scaled and moved", 0x12, 0, 0.5f, 0.25f, 10, -20, false, "RadialGradient", 32768, 0, 0,
         16384, 200, -400},
        // Scale first, then a quarter turn counter-clockwise on screen: x goes up, y goes right.
        {"linear, turned and scaled", 0x10, 90, 2, 3, 0, 0, false, "LinearGradient", 0, -131072, 196608, 0, 0,
         0},
        {"linear, moved twice then placed", 0x10, 0, 1, 1, 7, 8, true, "LinearGradient", 65536, 0, 0, 65536,
         60, -80},
        {"solid", 0, 0, 1, 1, 0, 0, false, "Solid", 0, 0, 0, 0, 0, 0},
    };
    std::vector<SWFShape_s*> shapes;
    std::vector<SWFFill_s*> fills;
    // One gradient serves every gradient row, so changing one fill's matrix must not show in
    // another's.
    SWFGradient_s* gradient = newSWFGradient();
    SWFGradient_addEntry(gradient, 0, 255, 0, 0, 255);
    SWFGradient_addEntry(gradient, 1, 0, 0, 255, 255);
    for (const Row& row : rows) {
        SWFShape_s* shape = newSWFShape();
        SWFFill_s* fill =
            row.kind ? SWFShape_addGradientFill(shape, gradient, static_cast<unsigned char>(row.kind))
                     : SWFShape_addSolidFill(shape, 1, 2, 3, 4);
        ASSERT_NE(fill, nullptr) << row.name;
        // The rotation is called first, yet the scale must act along the gradient's own axes. For
        // 90 degrees with scales 2 and 3 the skews are -2 and 3 times 65536; scaling along the
        // turned axes would swap the factors. The solid row goes through the same calls and must
        // come out as a plain colour.
        SWFFill_rotate(fill, row.rotate);
        SWFFill_scaleXY(fill, row.scaleX, row.scaleY);
        SWFFill_move(fill, row.moveX, row.moveY);
        if (row.moveTo) {
            SWFFill_move(fill, 100, 100);
            SWFFill_moveTo(fill, 3, -4);
        }
        SWFShape_setRightFill(shape, fill);
        SWFShape_movePenTo(shape, 0, 0);
        SWFShape_drawLineTo(shape, 10, 0);
        SWFShape_drawLineTo(shape, 0, 10);
        SWFShape_drawLineTo(shape, 0, 0);
        SWFShape_end(shape);
        shapes.push_back(shape);
        fills.push_back(fill);
    }
    // The gradient is destroyed before the movie is written, so the fills must not depend on it
    // any more; the two colours checked below prove that they kept the entries.
    destroySWFGradient(gradient);
    std::vector<Json> defs;
    ASSERT_TRUE(ShapesBack(shapes, defs));
    for (size_t i = 0; i < shapes.size(); i++) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const Json& fill = defs[i]["shape"]["initialStyles"]["fill"][0];
        EXPECT_EQ(fill["type"].string, row.type);
        if (row.kind) {
            const Json& m = fill["matrix"];
            // A difference of 1 is allowed because the terms come from floating-point sine, cosine
            // and scaling. The translations are whole twips and must match exactly.
            EXPECT_NEAR(m["scaleX"]["epsilons"].Int(), row.scaleXTerm, 1);
            EXPECT_NEAR(m["rotateSkew0"]["epsilons"].Int(), row.skew0, 1);
            EXPECT_NEAR(m["rotateSkew1"]["epsilons"].Int(), row.skew1, 1);
            EXPECT_NEAR(m["scaleY"]["epsilons"].Int(), row.scaleYTerm, 1);
            EXPECT_EQ(m["translateX"].Int(), row.tx);
            EXPECT_EQ(m["translateY"].Int(), row.ty);
            EXPECT_EQ(fill["gradient"]["colors"].Size(), 2u);
        } else {
            EXPECT_EQ(fill["color"]["a"].Int(), 4);
        }
        destroySWFFill(fills[i]);
        destroySWFShape(shapes[i]);
    }
}

TEST(SwfShape, GradientEntriesAreSortedRoundedAndCapped)
{
    SWF_NEED_PARSER();
    SWFGradient_s* gradient = newSWFGradient();
    // Entries are added from last to first to force a sort, and each has its own alpha so it can
    // be recognised afterwards. Position -3 is clamped to 0, and the NaN entry is dropped.
    // Position 0.5 gives 127.5, which rounds to ratio 128.
    SWFGradient_addEntry(gradient, 1.0f, 0, 0, 255, 10);
    SWFGradient_addEntry(gradient, 0.5f, 0, 255, 0, 20);
    SWFGradient_addEntry(gradient, -3.0f, 255, 0, 0, 30);
    SWFGradient_addEntry(gradient, std::numeric_limits<float>::quiet_NaN(), 1, 1, 1, 1);
    SWFShape_s* shape = newSWFShape();
    SWFFill_s* fill = SWFShape_addGradientFill(shape, gradient, 0x12);
    ASSERT_NE(fill, nullptr);
    // Entries added later do not reach a fill made before.
    SWFGradient_addEntry(gradient, 0.75f, 9, 9, 9, 9);

    // Twenty entries spread evenly from 0 to 1, with the index kept in red, so the test can tell
    // which ones survive the cap.
    SWFGradient_s* many = newSWFGradient();
    for (int i = 0; i < 20; i++)
        SWFGradient_addEntry(many, i / 19.0f, static_cast<unsigned char>(i), 0, 0, 255);
    SWFShape_s* manyShape = newSWFShape();
    SWFFill_s* manyFill = SWFShape_addGradientFill(manyShape, many, 0x10);

    // Gradients without entries and foreign flags give no fill.
    SWFGradient_s* empty = newSWFGradient();
    EXPECT_EQ(SWFShape_addGradientFill(shape, empty, 0x10), nullptr);
    EXPECT_EQ(SWFShape_addGradientFill(shape, nullptr, 0x10), nullptr);
    // This gradient has entries and the shape is valid, so the flags alone are the reason for the
    // refusal here and in the next call.
    EXPECT_EQ(SWFShape_addGradientFill(shape, gradient, 0x13), nullptr);
    EXPECT_EQ(SWFShape_addGradientFill(shape, gradient, 0x41), nullptr);
    EXPECT_EQ(SWFShape_addGradientFill(nullptr, gradient, 0x10), nullptr);

    // Neither shape moves the pen, so both triangles start at the origin and close there.
    for (SWFShape_s* s : {shape, manyShape}) {
        SWFShape_setRightFill(s, s == shape ? fill : manyFill);
        SWFShape_drawLineTo(s, 10, 10);
        SWFShape_drawLineTo(s, 0, 10);
        SWFShape_drawLineTo(s, 0, 0);
        SWFShape_end(s);
    }
    std::vector<Json> defs;
    ASSERT_TRUE(ShapesBack({shape, manyShape}, defs));
    const Json& colors = defs[0]["shape"]["initialStyles"]["fill"][0]["gradient"]["colors"];
    // Three colours remain of the four added before the fill was made; a fourth would mean that
    // the NaN entry or the late one at 0.75 got in.
    ASSERT_EQ(colors.Size(), 3u);
    const long ratios[3] = {0, 128, 255}, alphas[3] = {30, 20, 10};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(colors[i]["ratio"].Int(), ratios[i]) << i;
        EXPECT_EQ(colors[i]["color"]["a"].Int(), alphas[i]) << i;
    }
    const Json& capped = defs[1]["shape"]["initialStyles"]["fill"][0]["gradient"]["colors"];
    // The format stores the count in four bits, so 15 is the most it can hold. Red 14 in the last
    // place shows that the first 15 entries are kept and the rest cut off.
    ASSERT_EQ(capped.Size(), 15u);
    EXPECT_EQ(capped[14]["color"]["r"].Int(), 14);

    for (SWFFill_s* f : {fill, manyFill})
        destroySWFFill(f);
    for (SWFShape_s* s : {shape, manyShape})
        destroySWFShape(s);
    for (SWFGradient_s* g : {gradient, many, empty})
        destroySWFGradient(g);
}

TEST(SwfShape, LineStylesAndStyleChanges)
{
    SWF_NEED_PARSER();
    SWFShape_s* shape = newSWFShape();
    SWFShape_s* other = newSWFShape();
    // A real fill, but owned by the other shape; it is offered to the first shape below to show
    // that it is turned away.
    SWFFill_s* foreign = SWFShape_addSolidFill(other, 9, 9, 9, 255);
    SWFFill_s* fill = SWFShape_addSolidFill(shape, 1, 2, 3, 255);

    SWFShape_setLine(shape, 3, 0, 0, 0, 255);  // 60 twips
    SWFShape_setRightFill(shape, fill);
    SWFShape_drawLineTo(shape, 10, 0);
    SWFShape_setLine(shape, 3, 0, 0, 0, 255);  // the same style again: no change
    SWFShape_setRightFill(shape, foreign);     // another shape's fill is ignored
    SWFShape_drawLineTo(shape, 10, 10);
    SWFShape_setLine(shape, 4000, 255, 0, 0, 255);  // 80,000 twips, kept to 65,535
    // A null fill is a request for no fill, unlike the foreign fill above, which leaves the
    // current one in place. It is read back as rightFill 0.
    SWFShape_setRightFill(shape, nullptr);
    SWFShape_drawLineTo(shape, 0, 10);
    // Width 0 selects line style 0 and adds no entry, so the list of line styles stays at two.
    SWFShape_setLine(shape, 0, 0, 0, 0, 255);  // no line
    SWFShape_drawLineTo(shape, 0, 0);
    SWFShape_setLine(shape, 3, 0, 0, 0, 255);  // a change with no edge after it is dropped
    SWFShape_end(shape);
    // An ended shape takes no more edges or styles.
    SWFShape_drawLineTo(shape, 50, 50);
    EXPECT_EQ(SWFShape_addSolidFill(shape, 0, 0, 0, 0), nullptr);

    // The other shape is drawn with no styles at all; it is still expected to give a definition,
    // since ShapesBack wants one per shape.
    SWFShape_drawLineTo(other, 1, 1);
    SWFShape_end(other);
    std::vector<Json> defs;
    ASSERT_TRUE(ShapesBack({shape, other}, defs));
    const Json& styles = defs[0]["shape"]["initialStyles"];
    // Still one fill: neither the foreign fill nor the one refused after the end was added to the
    // list.
    EXPECT_EQ(styles["fill"].Size(), 1u);
    ASSERT_EQ(styles["line"].Size(), 2u);
    EXPECT_EQ(styles["line"][0]["width"].Int(), 60);
    EXPECT_EQ(styles["line"][1]["width"].Int(), 65535);

    const std::vector<const Json*> changes = StyleChanges(defs[0]);
    // Four edges need only three style changes, because the second edge is drawn with the same
    // line and fill as the first.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ((*changes[0])["lineStyle"].Int(), 1);
    EXPECT_EQ((*changes[0])["rightFill"].Int(), 1);
    EXPECT_EQ((*changes[1])["lineStyle"].Int(), 2);
    EXPECT_EQ((*changes[1])["rightFill"].Int(), 0);
    EXPECT_EQ((*changes[2])["lineStyle"].Int(), 0);
    // The fill was already off, so the last change names only the line style.
    EXPECT_FALSE(changes[2]->Has("rightFill"));
    EXPECT_EQ(Edges(defs[0]).size(), 4u);
    // Three style changes and four edges. An eighth record would mean that the style set just
    // before the end, or the line drawn after it, was written.
    EXPECT_EQ(defs[0]["shape"]["records"].Size(), 7u);

    destroySWFFill(fill);
    destroySWFFill(foreign);
    destroySWFShape(shape);
    destroySWFShape(other);
}

// The calls that return nothing pass simply by coming back; those that return a handle must give
// null.
TEST(SwfShape, NullHandlesAreIgnored)
{
    SWFShape_setLine(nullptr, 1, 0, 0, 0, 0);
    EXPECT_EQ(SWFShape_addSolidFill(nullptr, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(SWFShape_addBitmapFill(nullptr, nullptr, 0x41), nullptr);
    SWFShape_setRightFill(nullptr, nullptr);
    SWFShape_movePenTo(nullptr, 0, 0);
    SWFShape_drawLineTo(nullptr, 1, 1);
    SWFShape_drawCurveTo(nullptr, 1, 1, 2, 2);
    SWFShape_end(nullptr);
    SWFFill_rotate(nullptr, 1);
    SWFFill_scaleXY(nullptr, 1, 1);
    SWFFill_move(nullptr, 1, 1);
    SWFFill_moveTo(nullptr, 1, 1);
    SWFGradient_addEntry(nullptr, 0, 0, 0, 0, 0);
    destroySWFShape(nullptr);
    destroySWFFill(nullptr);
    destroySWFGradient(nullptr);
    // The cast makes the null a shape pointer, so this is the same kind of call as the one in
    // ShapesBack.
    EXPECT_EQ(SWFMovie_add(nullptr, static_cast<SWFShape_s*>(nullptr)), nullptr);
}

}  // namespace
