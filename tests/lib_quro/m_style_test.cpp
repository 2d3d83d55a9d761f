/*
 * Checks M_Style from construction to destruction: its defaults, its effect slots, its length in
 * frames, its text form, assignment, and the links M_Shape objects hold to it. Text tests run in
 * two steps: Written captures what a Save call puts on a stream, and Read feeds a string to a Load
 * call at a chosen file version, returning an ok flag and an error text. Effects come from
 * CreateShapeStyle by id and are owned by the slot or unique_ptr that receives them. Their
 * settings are reached by index through SS_StoredEffect, so the index order matters here as much
 * as it does in the text.
 */
#include "lib_quro/m_style.h"

#include "lib_quro/m_shape.h"
#include "lib_quro/m_shapestyles.h"
#include "mesh_test_util.h"
#include "rv_base/rv_memstream.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using meshtest::GeometryTest;
using meshtest::Read;
using meshtest::Written;

class StyleTest : public GeometryTest {};

// ---- Construction ----------------------------------------------------------------------------------

TEST_F(StyleTest, NewStyleHasTheDefaultsKeyedAtItsFrame)
{
    // Frame 10 shows that the first key sits at the constructor's frame; with 0 alone, a key fixed
    // at 0 would pass too.
    for (int frame : {0, 10}) {
        SCOPED_TRACE(frame);
        M_Style style(frame);
        for (AnimColor* channel : {&style.fFillCol, &style.fLineCol}) {
            ASSERT_EQ(channel->CountKeys(), 1);
            EXPECT_EQ(channel->GetKeyWhen(0), frame);
            EXPECT_EQ(channel->CurFrame(), frame);
        }
        EXPECT_EQ(style.fFillCol.value.r, 255);
        EXPECT_EQ(style.fFillCol.value.a, 255);
        EXPECT_EQ(style.fLineCol.value.r, 0);
        EXPECT_EQ(style.fLineCol.value.a, 255);
        EXPECT_TRUE(style.fDefineFillCol && style.fDefineLineWidth && style.fDefineLineCol);
        EXPECT_FLOAT_EQ(style.fLineWidth, 0.00823045f);
        EXPECT_EQ(style.fLineCaps, 1);
        EXPECT_STREQ(style.fName, "");
        EXPECT_STREQ(style.fBrushName, "");
        EXPECT_FALSE(style.fBrushAlign);
        EXPECT_FLOAT_EQ(style.fBrushJitter, 6.2831855f);
        EXPECT_FLOAT_EQ(style.fBrushSpacing, 0.25f);
        EXPECT_TRUE(style.fBrushRandomize && style.fBrushTint);
        EXPECT_EQ(style.fBrush, nullptr);
        EXPECT_EQ(style.fFillEffect1, nullptr);
        // The length is the time of the last key, not a count of frames, so a style keyed once at
        // 10 reports 10.
        EXPECT_EQ(style.Duration(), frame);
    }
}

TEST_F(StyleTest, EffectsFillTheTwoFillSlotsOnly)
{
    // The order of the calls decides the slots: the soft edge (id 2) takes the first and the
    // shading (id 0) the second. The shadow finds both taken and is dropped, neither replacing one
    // nor spilling into the line effect.
    M_Style style(0);
    style.SetSoftEdge(0.02f);
    style.SetShading(1.0f, 0.1f, 0.05f, rgb_color{10, 20, 30, 40});
    style.SetShadow(2.0f, 0.1f, 0.05f, rgb_color{0, 0, 0, 96});
    ASSERT_NE(style.fFillEffect1, nullptr);
    ASSERT_NE(style.fFillEffect2, nullptr);
    EXPECT_EQ(style.fFillEffect1->StyleID(), 2);
    EXPECT_EQ(style.fFillEffect2->StyleID(), 0);
    EXPECT_EQ(style.fLineEffect, nullptr);

    // The cast is unchecked and relies on id 0 being an SS_StoredEffect. Settings 0 to 2 are
    // numbers, 3 is the colour and 4 the flag, the same order as in the text form.
    auto* shading = static_cast<SS_StoredEffect*>(style.fFillEffect2.get());
    EXPECT_FLOAT_EQ(shading->GetSetting(0)->number->GetValue(0), 1.0f);
    EXPECT_EQ(shading->GetSetting(3)->color->value.g, 20);
    EXPECT_FALSE(shading->GetSetting(4)->flag);
}

TEST_F(StyleTest, DurationCoversChannelsAndEffects)
{
    M_Style style(0);
    // The fill colour still ends at 0, so 30 can only come from taking the longest channel.
    style.fLineCol.SetValue(30, rgb_color{1, 2, 3, 255});
    EXPECT_EQ(style.Duration(), 30);

    auto* gradient = static_cast<SS_StoredEffect*>(CreateShapeStyle(9));
    // GetSetting gives read-only access, hence the const_cast to add a key. The key at 45 lies in
    // the second stop's number channel, past the line colour's 30, so Duration must look into the
    // nested channels of an effect.
    const_cast<AnimVal*>(gradient->GetSetting(2)->stops[1].first.get())->SetValue(45, 0.5f);
    style.fLineEffect.reset(gradient);
    EXPECT_EQ(style.Duration(), 45);
}

TEST_F(StyleTest, SetCurFrameMovesBothColours)
{
    M_Style style(0);
    // The fill now runs from 255 at frame 0 to 0 at frame 10, so its value shows the move. The
    // line colour has a single key and would look the same at both frames, so its frame is checked
    // instead.
    style.fFillCol.SetValue(10, rgb_color{0, 0, 0, 255});
    style.SetCurFrame(10);
    EXPECT_EQ(style.fFillCol.value.r, 0);
    EXPECT_EQ(style.fLineCol.CurFrame(), 10);
}

// ---- Text form ---------------------------------------------------------------------------------------

TEST_F(StyleTest, TextFormRoundTrips)
{
    // Fields are moved off their defaults, such as caps 0 against 1 and spacing 0.3 against 0.25.
    // One that Load skipped would keep the default in the copy and make the second text differ.
    M_Style style(0);
    style.fName = "Skin";
    style.fDefineLineCol = false;
    style.fFillCol.SetValue(12, rgb_color{200, 150, 100, 255});
    style.fLineWidth = 0.0125f;
    style.fLineCaps = 0;
    style.fBrushName = "Pencil_1_45_30.png";
    style.fBrushAlign = true;
    style.fBrushJitter = 0.7853982f;
    style.fBrushSpacing = 0.3f;
    style.fBrushRandomize = false;
    style.fBrushTint = false;
    style.SetShadow(0.5f, 0.01f, 0.002f, rgb_color{0, 0, 64, 96});
    style.fLineEffect.reset(CreateShapeStyle(4));

    const std::string text = Written([&](RV_IoStream* s) { style.Save(s); });
    M_Style copy(0);
    copy.SetSoftEdge(0.1f);  // dropped by the read
    auto result = Read(text, gProjFileVersion, [&](RV_IoStream* s) { return copy.Load(s); });
    ASSERT_TRUE(result.ok) << result.error;
    // Equal texts cover what Save writes, but a field missing from Save would be missing from
    // both. The direct checks below catch that for the fields they name.
    EXPECT_EQ(Written([&](RV_IoStream* s) { copy.Save(s); }), text);
    EXPECT_STREQ(copy.fName, "Skin");
    EXPECT_FALSE(copy.fDefineLineCol);
    EXPECT_EQ(copy.fLineCaps, 0);
    EXPECT_STREQ(copy.fBrushName, "Pencil_1_45_30.png");
    EXPECT_FALSE(copy.fBrushTint);
    ASSERT_NE(copy.fFillEffect1, nullptr);
    EXPECT_EQ(copy.fFillEffect1->StyleID(), 11);
    EXPECT_EQ(copy.fFillEffect2, nullptr);
    ASSERT_NE(copy.fLineEffect, nullptr);
    EXPECT_EQ(copy.fLineEffect->StyleID(), 4);
    // Load takes over the brush's name without creating a stamp for it.
    EXPECT_EQ(copy.fBrushStamp, nullptr);
}

TEST_F(StyleTest, EmptySlotsAreWrittenAsMinusOne)
{
    M_Style style(0);
    const std::string text = Written([&](RV_IoStream* s) { style.Save(s); });
    EXPECT_NE(text.find("\t-1\n\t-1\n\t-1\n"), std::string::npos) << text;
    // Each empty slot takes four characters (tab, minus, 1, newline), so three make 12. The
    // effects must be the very end of a style's text.
    EXPECT_EQ(text.substr(text.size() - 12), "\t-1\n\t-1\n\t-1\n");
}

// A style text of the given layout: caps and tint lines only where the version has them.
std::string StyleText(bool withCaps, bool withTint, const std::string& effects = "-1\n-1\n-1\n")
{
    // One key at frame 0, whose last four numbers are the colour as fractions: green 0.5 is 127.5
    // of 255 and is read as 128.
    const std::string block = "[\n\tkeys 1\n\t\t0 1 0.1 0.5 1 0.5 0 1\n]\n";
    // The order is fixed: name, fill flag and channel, line width flag and width, line colour flag
    // and channel, then caps, the brush fields, tint and the three effect slots. A line too many
    // or too few shifts everything after it.
    std::string text = "\"Old\"\ntrue\n" + block + "false 0.02\ntrue\n" + block;
    if (withCaps)
        text += "3\n";
    text += "\"Ink.png\"\ntrue\n1.5\n0.4\nfalse\n";
    if (withTint)
        text += "false\n";
    return text + effects;
}

TEST_F(StyleTest, FieldsFollowTheFileVersion)
{
    struct Case {
        int version;
        bool withCaps;
        bool withTint;
        int caps;
        bool tint;
    };
    // The versions sit on both sides of each change. Tint is in the text from 17 and reads as true
    // before that. Caps are in the text from 27; without them, versions up to 25 give 0 and 26
    // gives 1.
    const Case cases[] = {
        {16, false, false, 0, true}, {17, false, true, 0, false}, {25, false, true, 0, false},
        {26, false, true, 1, false}, {27, true, true, 3, false},  {31, true, true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        M_Style style(0);
        // Both fields start with values no row expects, so Load has to set them even where the
        // text has no line for them, as at version 16.
        style.fLineCaps = 9;
        style.fBrushTint = !c.tint;
        auto result =
            Read(StyleText(c.withCaps, c.withTint), c.version, [&](RV_IoStream* s) { return style.Load(s); });
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(style.fLineCaps, c.caps);
        EXPECT_EQ(style.fBrushTint, c.tint);
        EXPECT_STREQ(style.fName, "Old");
        EXPECT_FALSE(style.fDefineLineWidth);
        EXPECT_FLOAT_EQ(style.fLineWidth, 0.02f);
        EXPECT_STREQ(style.fBrushName, "Ink.png");
        EXPECT_TRUE(style.fBrushAlign);
        EXPECT_FLOAT_EQ(style.fBrushJitter, 1.5f);
        EXPECT_FLOAT_EQ(style.fBrushSpacing, 0.4f);
        EXPECT_FALSE(style.fBrushRandomize);
        EXPECT_EQ(style.fFillCol.value.g, 128);
    }
}

TEST_F(StyleTest, UnknownOrDamagedEffectsFailTheRead)
{
    struct Case {
        const char* name;
        const char* effects;
    };
    // 13 is the first id past the factory's range, and a lone -1 leaves two slots unread. The
    // other two rows have valid ids but broken data, so a failure inside an effect must reach the
    // style's result.
    const Case cases[] = {
        {"unknown id", "13\n\t\n-1\n-1\n"},
        {"missing slots", "-1\n"},
        {"effect data that does not read", "7\n\tabc\n-1\n-1\n"},
        {"channel block with an unknown word", "2\n\t[\n\tkeyz 1\n]\n-1\n-1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M_Style style(0);
        // Caps and tint are both present, so the read gets as far as the effects, the damaged
        // part.
        auto result = Read(StyleText(true, true, c.effects), gProjFileVersion,
                           [&](RV_IoStream* s) { return style.Load(s); });
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
    }
}

// ---- Shape effects ---------------------------------------------------------------------------------------

TEST_F(StyleTest, TheFactoryKnowsIdsZeroToTwelve)
{
    EXPECT_EQ(CreateShapeStyle(-1), nullptr);
    EXPECT_EQ(CreateShapeStyle(13), nullptr);
    for (int id = 0; id <= 12; id++) {
        SCOPED_TRACE(id);
        // The factory hands over a raw pointer; the unique_ptr frees it even when an ASSERT leaves
        // the test early.
        std::unique_ptr<M_ShapeStyle> effect(CreateShapeStyle(id));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->StyleID(), id);
        EXPECT_EQ(effect->IsPositionDependent(), id == 9 || id == 10);
        EXPECT_EQ(effect->Duration(), 0);
    }
}

TEST_F(StyleTest, EveryEffectRoundTripsItsData)
{
    for (int id = 0; id <= 12; id++) {
        SCOPED_TRACE(id);
        M_Style style(0);
        // Going through a style also tests the id, which the style writes ahead of the effect's
        // own data and from which Load picks the effect to create.
        style.fFillEffect1.reset(CreateShapeStyle(id));
        const std::string text = Written([&](RV_IoStream* s) { style.Save(s); });
        M_Style copy(0);
        auto result = Read(text, gProjFileVersion, [&](RV_IoStream* s) { return copy.Load(s); });
        ASSERT_TRUE(result.ok) << result.error << "\n" << text;
        ASSERT_NE(copy.fFillEffect1, nullptr);
        EXPECT_EQ(copy.fFillEffect1->StyleID(), id);
        EXPECT_EQ(Written([&](RV_IoStream* s) { copy.Save(s); }), text);
    }
}

TEST_F(StyleTest, EffectDataOfTheGivenLayouts)
{
    // The drop shadow: four channel blocks; changed values survive.
    std::unique_ptr<M_ShapeStyle> shadow(CreateShadowStyle(1.0f, 0.25f, 0.125f, rgb_color{1, 2, 3, 4}));
    const std::string text = Written([&](RV_IoStream* s) { shadow->Save(s); });
    // An effect's own text carries no id, so the reader must already be built with the right one,
    // here 11 for the shadow.
    SS_StoredEffect copy(11);
    ASSERT_TRUE(Read(text, gProjFileVersion, [&](RV_IoStream* s) { return copy.Load(s); }).ok);
    EXPECT_FLOAT_EQ(copy.GetSetting(1)->number->GetValue(0), 0.25f);
    EXPECT_EQ(copy.GetSetting(3)->color->value.b, 3);

    // Streams up to version 15 hold the shading's settings as plain values.
    SS_StoredEffect shaded(0);
    // Three numbers, four colour integers and the flag, in the order of settings 0 to 4. The plain
    // values end up in the same channels that newer streams fill with key blocks.
    auto result = Read("0.5 0.1 0.2 10 20 30 40 true ", 15, [&](RV_IoStream* s) { return shaded.Load(s); });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FLOAT_EQ(shaded.GetSetting(0)->number->GetValue(0), 0.5f);
    EXPECT_FLOAT_EQ(shaded.GetSetting(2)->number->GetValue(0), 0.2f);
    EXPECT_EQ(shaded.GetSetting(3)->color->value.a, 40);
    EXPECT_TRUE(shaded.GetSetting(4)->flag);

    // The spots: five floats and a colour of four integers.
    std::unique_ptr<M_ShapeStyle> spots(CreateShapeStyle(3));
    EXPECT_EQ(Written([&](RV_IoStream* s) { spots->Save(s); }),
              "0.066667 0.016667 0.133333 0.033333 0.785398 255 0 0 255 ");

    // The gradient with stops reads its transparency flag from version 28 on.
    std::unique_ptr<M_ShapeStyle> gradient(CreateShapeStyle(9));
    // A stop is a pair of channels, first a number and then a colour.
    const std::string stop = "[\n\tkeys 1\n\t\t0 1 0.1 0.5 0.5\n]\n[\n\tkeys 1\n\t\t0 1 0.1 0.5 1 0 0 1\n]\n";
    // The 2 is setting 0 and the 1 is the count of stops. Version 27 has no flag between them, so
    // reading one would swallow the count. The single stop must also replace the stops a new
    // gradient starts with.
    result = Read("2 1 " + stop, 27, [&](RV_IoStream* s) { return gradient->Load(s); });
    ASSERT_TRUE(result.ok) << result.error;
    auto* stored = static_cast<SS_StoredEffect*>(gradient.get());
    EXPECT_EQ(stored->GetSetting(0)->integer, 2);
    EXPECT_FALSE(stored->GetSetting(1)->flag);
    ASSERT_EQ(stored->GetSetting(2)->stops.size(), 1u);
    EXPECT_FLOAT_EQ(stored->GetSetting(2)->stops[0].first->GetValue(0), 0.5f);
}

}  // namespace

namespace {

// ---- Assignment and links --------------------------------------------------------------------------

TEST_F(StyleTest, AssignmentCopiesEverySettingIndependently)
{
    M_Style source(0);
    source.fName = "ink";
    source.fDefineLineCol = false;
    source.fLineWidth = 0.125f;
    source.fBrushName = "pencil";
    source.fFillCol.SetValue(12, RV_ColorVector(0.0f, 1.0f, 0.0f, 1.0f));
    source.SetShadow(2.0f, 0.1f, 0.05f, rgb_color{0, 0, 0, 96});

    // The copy starts at another frame with an effect of its own, so leftovers from before the
    // assignment would show.
    M_Style copy(3);
    copy.SetSoftEdge(0.5f);
    copy = source;
    EXPECT_STREQ(copy.fName, "ink");
    EXPECT_FALSE(copy.fDefineLineCol);
    EXPECT_EQ(copy.fLineWidth, 0.125f);
    EXPECT_STREQ(copy.fBrushName, "pencil");
    EXPECT_TRUE(copy.fFillCol.HasKey(12));
    ASSERT_NE(copy.fFillEffect1, nullptr);
    // Each style owns its effects, so assignment must clone them: the same id in a different
    // object. That is why the copy's effect outlives the reset of the source's below.
    EXPECT_NE(copy.fFillEffect1.get(), source.fFillEffect1.get());
    EXPECT_EQ(copy.fFillEffect1->StyleID(), source.fFillEffect1->StyleID());
    EXPECT_EQ(copy.fFillEffect2, nullptr);

    source.fFillCol.SetValue(20, RV_ColorVector(1.0f, 0.0f, 0.0f, 1.0f));
    source.fFillEffect1.reset();
    EXPECT_FALSE(copy.fFillCol.HasKey(20));
    EXPECT_NE(copy.fFillEffect1, nullptr);
}

// A style destroyed by whoever owns it clears the links that name it; the names stay.
TEST_F(StyleTest, LinksAreClearedWhenTheirStyleGoes)
{
    M_Shape first(0), second(0);
    // Made on the heap so that it can be destroyed while the shapes linking to it are still alive.
    auto* style = new M_Style(0);
    first.fInheritedStyle = style;
    first.fInheritedStyleName = "shared";
    second.fInheritedStyle2 = style;
    // A link copied from another link must register with the style as well, or it would dangle
    // after the delete.
    second.fInheritedStyle = first.fInheritedStyle;
    {
        // This shape dies before the style, so its link must leave the style's list; otherwise the
        // delete would write into a shape that is gone.
        M_Shape brief(0);
        brief.fInheritedStyle = style;
    }
    delete style;
    EXPECT_EQ(static_cast<M_Style*>(first.fInheritedStyle), nullptr);
    EXPECT_EQ(static_cast<M_Style*>(second.fInheritedStyle), nullptr);
    EXPECT_EQ(static_cast<M_Style*>(second.fInheritedStyle2), nullptr);
    EXPECT_STREQ(first.fInheritedStyleName, "shared");

    // A link moved to another style leaves the first one's list.
    M_Style a(0);
    {
        M_Style b(0);
        first.fInheritedStyle = &b;
        // Relinking must take the link off b's list before adding it to a's. If b still listed it,
        // b's destruction at the end of the block would clear a link that now names a.
        first.fInheritedStyle = &a;
    }
    EXPECT_EQ(static_cast<M_Style*>(first.fInheritedStyle), &a);
}

}  // namespace
