/*
 * Checks the factories that turn an effect id or a menu code into an M_ShapeStyle, the menus that
 * offer those codes, and how effects are stored inside an M_Style. Ids run from 0 to 12 and a menu
 * code is the id plus 10203, a relation the factory, menu and storage tests share. Round trips
 * compare the saved text of a style with that of its reloaded copy. The last tests cover the base
 * class, whose Process2 passes its work on to Process and whose other methods have neutral
 * defaults.
 */
#include "lib_quro/m_shapestyles.h"

#include "lib_quro/m_style.h"
#include "lib_quro/quroglobals.h"
#include "mesh_test_util.h"
#include "rv_base/rv_baseimage.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

class ShapeStyleTest : public meshtest::GeometryTest {};

TEST_F(ShapeStyleTest, FactoryMakesEveryIdAndNothingElse)
{
    for (int id = 0; id <= 12; id++) {
        SCOPED_TRACE(id);
        // The factories return a raw pointer that the caller owns, so it goes straight into a
        // unique_ptr.
        std::unique_ptr<M_ShapeStyle> byId(CreateShapeStyle(id));
        ASSERT_NE(byId, nullptr);
        EXPECT_EQ(byId->StyleID(), id);
        // Id 0 is code 10203 and id 12 is code 10215.
        std::unique_ptr<M_ShapeStyle> byCode(CreateShapeStyleFromMenu(id + 10203));
        ASSERT_NE(byCode, nullptr);
        EXPECT_EQ(byCode->StyleID(), id);
    }
    for (int id : {-1, -2, 13, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CreateShapeStyle(id), nullptr);
    }
    // The codes on either side of the valid range come first: 10202, the <plain> item, would be id
    // -1, and 10216 would be id 13. Both must give null, so callers have to check the result.
    for (int code : {10202, 10216, 10200, 0, -10203}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(CreateShapeStyleFromMenu(code), nullptr);
    }
    // Without the effect classes' constructors, every id still keeps its tokens.
    std::unique_ptr<M_ShapeStyle> shaded(CreateShapeStyle(0));
    EXPECT_NE(dynamic_cast<SS_StoredEffect*>(shaded.get()), nullptr);
    // Code 10214 stands for id 11, which gets the same stand-alone storage class as id 0.
    std::unique_ptr<M_ShapeStyle> shadow(CreateShapeStyleFromMenu(10214));
    EXPECT_NE(dynamic_cast<SS_StoredEffect*>(shadow.get()), nullptr);
    // Render styles still configure a crayon there.
    std::unique_ptr<M_ShapeStyle> crayon(CreateShapeStyle(12));
    EXPECT_NE(dynamic_cast<M_CrayonSettings*>(crayon.get()), nullptr);
}

// One menu to check: the function that builds it, its title and its items in the order they must
// appear.
struct MenuCase {
    const char* name;
    M_ShapeStyleMenu* (*make)();
    const char* title;
    std::vector<std::pair<std::string, int>> items;  // label, code
};

TEST_F(ShapeStyleTest, EffectMenus)
{
    const MenuCase cases[] = {
        {"line",
         CreateLineStyleMenu,
         "Line Style",
         {{"<plain>", 10202},
          {"", 0},
          {"Shaded", 10203},
          {"Soft Edge", 10205},
          {"Halo", 10207},
          {"Gradient", 10212},
          {"Image Texture", 10213},
          {"Drop Shadow", 10214}}},
        {"fill",
         CreateFillStyleMenu,
         "Fill Style",
         {{"<plain>", 10202},
          {"", 0},
          {"Shaded", 10203},
          {"Soft Edge", 10205},
          {"Halo", 10207},
          {"Gradient", 10212},
          {"Image Texture", 10213},
          {"Drop Shadow", 10214},
          {"Crayon", 10215}}},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The menu is built anew for each case and owned by the test, like the effects made from
        // it.
        std::unique_ptr<M_ShapeStyleMenu> menu(c.make());
        EXPECT_STREQ(menu->Title(), c.title);
        ASSERT_EQ(menu->CountItems(), static_cast<int>(c.items.size()));
        for (int i = 0; i < menu->CountItems(); i++) {
            const M_ShapeStyleMenuItem* item = menu->Item(i);
            EXPECT_EQ(std::string(item->label), c.items[static_cast<size_t>(i)].first);
            EXPECT_EQ(item->code, c.items[static_cast<size_t>(i)].second);
            // A fresh menu has only its first item, <plain>, checked.
            EXPECT_EQ(item->checked, i == 0) << i;
        }
        // An index on either side of the list gives null, not the nearest item.
        EXPECT_EQ(menu->Item(-1), nullptr);
        EXPECT_EQ(menu->Item(menu->CountItems()), nullptr);
        // Every effect item makes its effect; Gradient is the gradient with stops.
        for (int i = 2; i < menu->CountItems(); i++) {
            std::unique_ptr<M_ShapeStyle> effect(CreateShapeStyleFromMenu(menu->Item(i)->code));
            ASSERT_NE(effect, nullptr);
            EXPECT_EQ(effect->StyleID() + 10203, menu->Item(i)->code);
        }
    }
    std::unique_ptr<M_ShapeStyleMenu> fill(CreateFillStyleMenu());
    EXPECT_EQ(fill->CountItems(), 9);
    std::unique_ptr<M_ShapeStyleMenu> line(CreateLineStyleMenu());
    EXPECT_EQ(line->CountItems(), 8);
}

// ---------------------------------------------------------------------------------------------------
// Storage in a style block
// ---------------------------------------------------------------------------------------------------

std::string SaveStyle(M_Style& style)
{
    return meshtest::Written([&](RV_IoStream* s) { style.Save(s); });
}

// Hands back the reader's result instead of asserting on it, so that a test can also expect a load
// to fail.
meshtest::ReadResult LoadStyle(M_Style& style, const std::string& text)
{
    return meshtest::Read(text, gProjFileVersion, [&](RV_IoStream* s) { return style.Load(s); });
}

TEST_F(ShapeStyleTest, EmptySlotsRoundTrip)
{
    M_Style style(0);
    const std::string text = SaveStyle(style);
    // An empty effect slot is written as -1, which lies outside the valid ids and so cannot be
    // mistaken for an effect.
    ASSERT_NE(text.find("-1"), std::string::npos);
    M_Style back(0);
    ASSERT_TRUE(LoadStyle(back, text).ok);
    EXPECT_EQ(back.fFillEffect1, nullptr);
    EXPECT_EQ(back.fFillEffect2, nullptr);
    EXPECT_EQ(back.fLineEffect, nullptr);
    EXPECT_EQ(SaveStyle(back), text);
}

TEST_F(ShapeStyleTest, AStyleNamingAnUnknownEffectFailsToLoad)
{
    M_Style style(0);
    const std::string text = SaveStyle(style);
    // The search runs from the end, so it hits the last -1 in the block. The replacement, 13, is
    // the first id past the valid range, and loading must fail instead of leaving the slot empty.
    const size_t slot = text.rfind("-1");
    ASSERT_NE(slot, std::string::npos);
    std::string bad = text;
    bad.replace(slot, 2, "13");
    M_Style back(0);
    EXPECT_FALSE(LoadStyle(back, bad).ok);
}

TEST_F(ShapeStyleTest, EveryEffectKeepsItsDataBlock)
{
    for (int id = 0; id <= 12; id++) {
        SCOPED_TRACE(id);
        M_Style style(0);
        // The slot takes ownership of the new effect. Saving, loading and saving again must give
        // the same text, which also shows that the effect reads exactly as much as it wrote: a
        // token too many or too few would upset what follows it.
        style.fLineEffect.reset(CreateShapeStyle(id));
        const std::string text = SaveStyle(style);
        M_Style back(0);
        const meshtest::ReadResult r = LoadStyle(back, text);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_NE(back.fLineEffect, nullptr);
        EXPECT_EQ(back.fLineEffect->StyleID(), id);
        EXPECT_EQ(SaveStyle(back), text);
    }
}

// ---------------------------------------------------------------------------------------------------
// Base behaviour
// ---------------------------------------------------------------------------------------------------

// An effect that only implements Process, recording what it was given.
class RecordingEffect : public M_ShapeStyle {
public:
    void Process(const RV_image* image, RV_Rect bounds, const RV_image* scratch, QuroDoc*,
                 float scale) override
    {
        calls++;
        seenImage = image;
        seenBounds = bounds;
        // Copies the descriptor, because the adapter may pass a temporary one that is gone by the
        // time the test looks. The pixel pointer inside still refers to the caller's buffer.
        if (scratch)
            seenScratch = *scratch;
        seenScale = scale;
    }
    int calls = 0;
    const RV_image* seenImage = nullptr;
    RV_Rect seenBounds;
    RV_image seenScratch;
    float seenScale = 0.0f;
};

TEST_F(ShapeStyleTest, BaseProcess2AdaptsToProcess)
{
    // A 5 by 3 image at 4 bytes per pixel has rows of 20 bytes; the scratch buffer is larger on
    // purpose, 20 by 10 with rows of 80 bytes.
    uint8_t target[4 * 5 * 3] = {};
    uint8_t work[4 * 20 * 10] = {};
    RV_image image;
    image.pixels = target;
    image.width = 5;
    image.height = 3;
    image.depth = 32;
    image.pixelBytes = 4;
    image.rowBytes = 20;
    RV_image scratch;
    scratch.pixels = work;
    scratch.width = 20;
    scratch.height = 10;
    scratch.depth = 32;
    scratch.pixelBytes = 4;
    scratch.rowBytes = 80;

    RecordingEffect effect;
    // The rectangle includes its right and bottom edges: 11 - 7 + 1 = 5 wide and 6 - 4 + 1 = 3
    // high, the size of the image. Process receives the same size moved to the origin.
    effect.Process2(nullptr, &image, RV_Rect(7, 4, 11, 6), RV_BBox(), &scratch, nullptr, nullptr, 2.0f,
                    nullptr, true);
    ASSERT_EQ(effect.calls, 1);
    EXPECT_EQ(effect.seenImage, &image);
    EXPECT_EQ(effect.seenBounds.left, 0);
    EXPECT_EQ(effect.seenBounds.top, 0);
    EXPECT_EQ(effect.seenBounds.Width(), 5);
    EXPECT_EQ(effect.seenBounds.Height(), 3);
    EXPECT_EQ(effect.seenScratch.pixels, work);
    EXPECT_EQ(effect.seenScratch.width, 5);
    EXPECT_EQ(effect.seenScratch.height, 3);
    // The scratch image is narrowed to 5 by 3, but its row length must stay 80. It is still the
    // same buffer, and a row length of 20 would address the wrong pixels from the second row on.
    EXPECT_EQ(effect.seenScratch.rowBytes, 80);
    EXPECT_FLOAT_EQ(effect.seenScale, 2.0f);
}

TEST_F(ShapeStyleTest, BaseDefaults)
{
    M_ShapeStyle base;
    EXPECT_EQ(base.StyleID(), 0);
    EXPECT_EQ(base.Duration(), 0);
    EXPECT_FLOAT_EQ(base.Padding(), 0.0f);
    EXPECT_FALSE(base.IsPositionDependent());
    EXPECT_FALSE(base.CanDisplayOnCanvas());
    EXPECT_EQ(base.CountChannels(), 0);
    EXPECT_EQ(base.GetChannel(0), nullptr);
    // Both calls get null pointers and must simply return.
    base.GatherMediaFiles(nullptr, "/nonexistent");
    base.Edit(rgb_color{255, 255, 255, 255}, rgb_color{0, 0, 0, 255}, 0.0f, nullptr, nullptr);

    // Load consumes nothing and succeeds; Save writes nothing.
    EXPECT_EQ(meshtest::Written([&](RV_IoStream* s) { base.Save(s); }), "");
    RV_MemStream stream;
    const std::string text = "7 next";
    stream.OpenRead(text.data(), static_cast<int>(text.size()));
    // The 7 read afterwards is the first token of the text, so Load has left the stream where it
    // was.
    EXPECT_TRUE(base.Load(&stream));
    int next = 0;
    EXPECT_TRUE(stream.ReadInt(&next));
    EXPECT_EQ(next, 7);
}

}  // namespace
