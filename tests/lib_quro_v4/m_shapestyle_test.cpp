// The legacy shape effects: made from their ids, read in the legacy form, written in the form the
// current effects read.
#include "lib_quro_v4/m_shapestyle.h"

#include "legacy_text_util.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using legacytest::TextStream;
using legacytest::Written;

// Checks the legacy shape effects through one table with a row for each id. A factory call makes
// the effect, Load reads the bare legacy parameters, and Params saves them again to give the text
// to compare. The same rows serve for the defaults, the conversion and the failing reads, so a new
// effect needs just a new row. Single effects are then built directly for durations, cycles and
// length limits.
std::string Params(quro_v4::M_ShapeStyle& effect)
{
    return Written([&](RV_MemStream* s) { effect.Save(s); });
}

// Per id: the defaults as written, a legacy parameter text and what it is written as.
const struct {
    // Equal to the row's position in the table; the gradient test relies on this when it takes
    // kEffects[5].
    int id;
    const char* defaults;
    const char* legacy;
    // Shows the conversions: in row 3 the colour parts 300 and -5 are clamped to 255 and 0, in
    // rows 1 and 4 the flags 0 and 1 become false and true, and in row 5 colours are scaled from
    // 255 to 1.
    const char* written;
} kEffects[] = {
    {0, "2.356194 0.033333 0.033333 0 0 0 128 false ", "1.5 0.1 0.05 10 20 30 40 true",
     "1.5 0.1 0.05 10 20 30 40 true "},
    {1, "24 0.133333 true ", "12 0.5 0", "12 0.5 false "},
    {2, "0.016667 ", "0.25", "0.25 "},
    {3, "0.066667 0.016667 0.133333 0.033333 0.785398 255 0 0 255 ", "1 2 3 4 0.5 300 -5 7 255",
     "1 2 3 4 0.5 255 0 7 255 "},
    {4, "0.016667 0.033333 255 255 0 255 false ", "0.01 0.02 1 2 3 4 1", "0.01 0.02 1 2 3 4 true "},
    {5,
     "[ keys 1 0 1 -1 -1 4.712389 ]\n\t\t[ keys 1 0 1 -1 -1 1 1 1 1 ]\n\t\t[ keys 1 0 1 -1 -1 0 0 0 1 ]\n"
     "\t\tfalse ",
     "1 0 0 1 1.5  1 0 0 1 255 0 0 255  2 0 0 1 0 0 0 255 48 1 0 0 255 255  true",
     "[ keys 1 0 1 -1 -1 1.5 ]\n\t\t[ keys 1 0 1 -1 -1 1 0 0 1 ]\n"
     "\t\t[ keys 2 0 1 -1 -1 0 0 0 1 48 1 -1 -1 0 0 1 1 ]\n\t\ttrue "},
    {6, "\"\" 0 ", "\"wood grain.png\" 2", "\"wood grain.png\" 2 "},
    {7, "0.004167 ", "0.5", "0.5 "},
    {8, "0.016667 0.785398 ", "0.02 1", "0.02 1 "},
};

TEST(LegacyShapeStyle, IdsMakeTheirEffects)
{
    for (const auto& row : kEffects) {
        // The factory hands over a raw pointer that the caller must delete, hence the unique_ptr.
        std::unique_ptr<quro_v4::M_ShapeStyle> effect(quro_v4::CreateShapeStyle_v4(row.id));
        ASSERT_TRUE(effect) << row.id;
        EXPECT_EQ(effect->StyleID(), row.id);
        EXPECT_EQ(Params(*effect), row.defaults) << "id " << row.id;
        EXPECT_EQ(effect->Duration(), 0);
    }
    // Ids outside 0 to 8 give null, including the -1 that marks an empty slot in a shape record.
    for (int id : {-1, 9, 12, 1000})
        EXPECT_EQ(quro_v4::CreateShapeStyle_v4(id), nullptr) << id;
    EXPECT_NE(dynamic_cast<quro_v4::SS_AngledPen*>(
                  std::unique_ptr<quro_v4::M_ShapeStyle>(quro_v4::CreateShapeStyle_v4(8)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<quro_v4::SS_Shaded*>(
                  std::unique_ptr<quro_v4::M_ShapeStyle>(quro_v4::CreateShapeStyle_v4(0)).get()),
              nullptr);
}

TEST(LegacyShapeStyle, LegacyParametersAreWrittenInTheCurrentForm)
{
    for (const auto& row : kEffects) {
        std::unique_ptr<quro_v4::M_ShapeStyle> effect(quro_v4::CreateShapeStyle_v4(row.id));
        TextStream s(row.legacy);
        ASSERT_TRUE(effect->Load(s.get())) << "id " << row.id;
        EXPECT_EQ(Params(*effect), row.written) << "id " << row.id;
    }
}

TEST(LegacyShapeStyle, GradientDurationAndCycle)
{
    quro_v4::SS_Gradient gradient;
    TextStream s(kEffects[5].legacy);
    ASSERT_TRUE(gradient.Load(s.get()));
    // The last key of the second colour channel is at frame 48; the other channels end at frame 0.
    EXPECT_EQ(gradient.Duration(), 48);

    quro_v4::SS_Gradient cycling;
    // The second number of the first channel is 6 instead of 0. One key of value 2 then becomes
    // three, at frames 0, 6 and 7.
    TextStream c("1 6 0 1 2  1 0 0 1 1 1 1 1  1 0 0 1 0 0 0 1  false");
    ASSERT_TRUE(cycling.Load(c.get()));
    const std::string text = Params(cycling);
    EXPECT_EQ(text.substr(0, text.find('\n')), "[ keys 3 0 1 -1 1 2 6 1 -1 1 2 7 5 -1 1 2 ]");
}

TEST(LegacyShapeStyle, FailedReadsKeepWhatWasRead)
{
    quro_v4::SS_Halo halo;
    // The text ends after two of the four colour parts. The two numbers before it are kept, while
    // the colour stays wholly at its default, with no mix of 1 2 and old parts.
    TextStream s("0.5 0.25 1 2");
    EXPECT_FALSE(halo.Load(s.get()));
    EXPECT_EQ(Params(halo), "0.5 0.25 255 255 0 255 false ");

    quro_v4::SS_Texture fits;
    // The longest name that can be read has 510 characters; one more makes Load fail instead of
    // cutting the name short.
    TextStream a("\"" + std::string(510, 'p') + "\" 1");
    EXPECT_TRUE(fits.Load(a.get()));
    quro_v4::SS_Texture tooLong;
    TextStream b("\"" + std::string(511, 'p') + "\" 1");
    EXPECT_FALSE(tooLong.Load(b.get()));

    const char* damaged[] = {"", "x"};
    for (const auto& row : kEffects) {
        for (const char* text : damaged) {
            std::unique_ptr<quro_v4::M_ShapeStyle> effect(quro_v4::CreateShapeStyle_v4(row.id));
            TextStream t(text);
            EXPECT_FALSE(effect->Load(t.get())) << "id " << row.id << " \"" << text << '"';
        }
    }
}

}  // namespace
