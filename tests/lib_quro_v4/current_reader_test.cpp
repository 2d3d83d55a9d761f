// Differential: every block the legacy writers produce is read by the current readers at version 11
// and holds the same values. Channel values are compared key by key between the legacy block and
// what the current channel writes back after reading it, through a small token reader of this file.
#include "imagemagick_pixel.h"
#include "legacy_mesh_text.h"
#include "legacy_text_util.h"
#include "lib_quro/animstring.h"
#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_pointgroup.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/particlelayer.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/styles/ss_angledpen.h"
#include "lib_quro/styles/ss_gradient.h"
#include "lib_quro/styles/ss_shaded.h"
#include "lib_quro/styles/ss_spots.h"
#include "lib_quro/styles/ss_texture.h"
#include "lib_quro/switchlayer.h"
#include "lib_quro_v4/animchannel.h"
#include "lib_quro_v4/bonelayer.h"
#include "lib_quro_v4/grouplayer.h"
#include "lib_quro_v4/m_mesh.h"
#include "lib_quro_v4/m_skeleton.h"
#include "lib_quro_v4/meshlayer.h"
#include "lib_quro_v4/particlelayer.h"
#include "lib_quro_v4/qurolayer.h"
#include "lib_quro_v4/switchlayer.h"
#include "tests/rv_imageio/imageio_test_support.h"
#include "tests/src/velmora_run.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace legacytest;

// Version passed to every stream that a current reader loads. Legacy streams get their row's own
// version or the helper's default, so the two sides may read under different version numbers.
constexpr int kConvertedVersion = 11;

// ---- The reference token reader of channel blocks ----

struct Key {
    int frame = 0;
    // Written as a number. ExpectSameKeys takes 5 as the cycle mode and leaves p1 and p2 out of
    // the comparison for it.
    int mode = 0;
    // The two numbers between mode and value. They are parsed as doubles and must match to within
    // rounding of the last digits, with no wider tolerance as the values have.
    double p1 = 0;
    double p2 = 0;
    // Kept as raw text, because ExpectSameKeys decides token by token whether to compare as text
    // or as a number. A colour key has four entries here, a string key one, quotes included.
    std::vector<std::string> value;
};

// Tokens of a text; a quoted string is one token with its quotes.
std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        // The cast matters: isspace is only defined for unsigned char values and EOF, and a plain
        // char above 127 may be negative.
        if (isspace(static_cast<unsigned char>(text[i]))) {
            i++;
            continue;
        }
        // Starting one past i gives every unquoted token at least one character, so the later
        // reads of x[0] in ExpectSameKeys have something to look at.
        size_t end = i + 1;
        if (text[i] == '"') {
            // The search starts behind the opening quote, so "first words" stays one token despite
            // its blank, and an empty string becomes the two-character token of its quotes.
            end = text.find('"', i + 1) + 1;
        } else {
            // Only white space ends an unquoted token. Brackets are therefore recognised by Keys
            // only when they stand apart from their neighbours.
            while (end < text.size() && !isspace(static_cast<unsigned char>(text[end])))
                end++;
        }
        out.push_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// The keys of one "[ keys n ... ]" block; valueTokens per key after its four numbers.
std::vector<Key> Keys(const std::string& block, int valueTokens)
{
    // For "[ keys 2 0 1 0 0 1 6 0 0 0 3 ]" with one value token, the first key takes tokens 3 to
    // 7, the second 8 to 12, and token 13 must be the closing bracket.
    const std::vector<std::string> t = Tokens(block);
    std::vector<Key> keys;
    // The size test comes first, so the reads of t[0], t[1] and t[2] stay in range for short text.
    if (t.size() < 3 || t[0] != "[" || t[1] != "keys") {
        // ADD_FAILURE records the failure and goes on. The ASSERT macros return without a value
        // and so can't be used in a function that returns a vector.
        ADD_FAILURE() << "not a channel block: " << block;
        return keys;
    }
    const int n = std::atoi(t[2].c_str());
    size_t at = 3;
    // The second condition keeps the token reads and the assign range inside t. A block cut short
    // ends the loop early and then fails the count check below.
    for (int k = 0; k < n && at + 4 + valueTokens <= t.size(); k++) {
        Key key;
        key.frame = std::atoi(t[at].c_str());
        key.mode = std::atoi(t[at + 1].c_str());
        key.p1 = std::atof(t[at + 2].c_str());
        key.p2 = std::atof(t[at + 3].c_str());
        // Skips the four numbers of the key and copies just its value tokens. Iterator offsets are
        // signed, hence the casts.
        key.value.assign(t.begin() + static_cast<long>(at) + 4,
                         t.begin() + static_cast<long>(at) + 4 + valueTokens);
        keys.push_back(key);
        at += 4 + static_cast<size_t>(valueTokens);
    }
    // Catches a header that promises more keys than the block holds. A block without keys passes
    // with n at 0.
    EXPECT_EQ(static_cast<int>(keys.size()), n) << block;
    // Also guards the choice of valueTokens: with a wrong width the steps drift through the block,
    // and the position after the last key no longer holds the bracket.
    EXPECT_TRUE(at < t.size() && t[at] == "]") << block;
    return keys;
}

// Splits both blocks with the same valueTokens, which has to be the number of value tokens the
// channel's kind writes per key. A failure names the channel through what.
void ExpectSameKeys(const std::string& legacyBlock, const std::string& currentBlock, int valueTokens,
                    const std::string& what)
{
    SCOPED_TRACE(what);
    const std::vector<Key> a = Keys(legacyBlock, valueTokens);
    const std::vector<Key> b = Keys(currentBlock, valueTokens);
    // Must be fatal, since the loop below indexes both vectors by the key count of the legacy one.
    ASSERT_EQ(a.size(), b.size()) << legacyBlock << currentBlock;
    for (size_t k = 0; k < a.size(); k++) {
        EXPECT_EQ(a[k].frame, b[k].frame);
        EXPECT_EQ(a[k].mode, b[k].mode);
        // Cycle keys' parameters are the current reader's to reinterpret.
        if (a[k].mode != 5) {
            EXPECT_DOUBLE_EQ(a[k].p1, b[k].p1);
            EXPECT_DOUBLE_EQ(a[k].p2, b[k].p2);
        }
        for (int c = 0; c < valueTokens; c++) {
            const std::string& x = a[k].value[static_cast<size_t>(c)];
            const std::string& y = b[k].value[static_cast<size_t>(c)];
            // The legacy token picks the comparison. Quoted strings and words such as true must
            // match letter for letter. All else is compared as a number within 2e-6, so 0.5 and
            // 0.500000 count as equal, as do decimals that differ by one in the sixth place.
            if (x[0] == '"' || isalpha(static_cast<unsigned char>(x[0])))
                EXPECT_EQ(x, y) << "key " << k;
            else
                EXPECT_NEAR(std::atof(x.c_str()), std::atof(y.c_str()), 2e-6) << "key " << k;
        }
    }
}

std::string CurrentBlock(AnimChannel& channel)
{
    // Saves with false as second argument, the same flag ChannelBlocks passes when it loads a
    // channel.
    return Written([&](RV_MemStream* s) { channel.Save(s, false); });
}

// Each legacy channel comes in as its own type, for which Block has to work, while the current
// ones share the AnimChannel base and its Save.
template <class Legacy>
void ExpectSameChannel(Legacy& legacy, AnimChannel& current, int valueTokens, const std::string& what)
{
    ExpectSameKeys(Block(legacy), CurrentBlock(current), valueTokens, what);
}

// ---- Channels ----

TEST(LegacyToCurrent, ChannelBlocks)
{
    // Legacy text holds the key count, a number that is zero except in the cycling rows, then
    // frame, mode and value of each key. "2 12 0 1 1 6 0 3" is thus two keys with 12 as the
    // cycling number: frame 0, mode 1, value 1, and frame 6, mode 0, value 3. The colour row also
    // has components outside 0 to 255, 300 and -4, so it covers what happens to those as well.
    const struct {
        const char* name;
        int kind;  // 1 number, 2 2D, 3 colour, 4 boolean, 5 string, 6 3D
        const char* legacy;
    } rows[] = {
        {"number, all modes", 1, "5 0 0 0 1 3 1 2.5 6 2 -4 9 3 0.125 12 4 100"},
        {"number, cycling", 1, "2 12 0 1 1 6 0 3"},
        {"number, no keys", 1, "0 0"},
        {"2D", 2, "2 0 0 1 0.5 -0.5 24 0 1.25 3"},
        {"3D, cycling", 6, "2 8 0 1 1 2 3 4 2 -1 -2 -3"},
        {"colour", 3, "3 0 0 1 255 0 0 255 10 3 0 128 255 64 20 1 300 -4 17 0"},
        {"boolean", 4, "3 0 0 3 true 5 3 false 9 3 1"},
        {"string", 5, "2 0 0 3 \"first words\" 4 3 \"\""},
        {"string, cycling", 5, "1 3 0 3 \"x\""},
    };
    for (const auto& row : rows) {
        // Value tokens per key, indexed by kind. Entry 0 is a filler because kinds start at 1; a
        // new kind needs an entry here and in the current array below.
        const int tokens[] = {0, 1, 2, 4, 1, 1, 3};
        TextStream in(row.legacy);
        // The text is all that passes from the legacy side to the current one; the legacy channel
        // itself is gone at the end of its case.
        std::string legacyBlock;
        // The legacy channels are handled in separate cases, each with its own type, so that Load
        // and Block are called on the concrete class. Kind 6 falls to the default case.
        switch (row.kind) {
            case 1: {
                quro_v4::AnimVal c;
                ASSERT_TRUE(c.Load(in.get())) << row.name;
                legacyBlock = Block(c);
                break;
            }
            case 2: {
                quro_v4::AnimVec2 c;
                ASSERT_TRUE(c.Load(in.get())) << row.name;
                legacyBlock = Block(c);
                break;
            }
            case 3: {
                quro_v4::AnimColor c;
                ASSERT_TRUE(c.Load(in.get())) << row.name;
                legacyBlock = Block(c);
                break;
            }
            case 4: {
                quro_v4::AnimBool c;
                ASSERT_TRUE(c.Load(in.get())) << row.name;
                legacyBlock = Block(c);
                break;
            }
            case 5: {
                quro_v4::AnimString c;
                ASSERT_TRUE(c.Load(in.get())) << row.name;
                legacyBlock = Block(c);
                break;
            }
            default: {
                quro_v4::AnimVec3 c;
                ASSERT_TRUE(c.Load(in.get())) << row.name;
                legacyBlock = Block(c);
                break;
            }
        }
        // One fresh channel of each kind per row, so nothing read for an earlier row can make a
        // later one pass. Only the one that row.kind selects is loaded.
        AnimVal val;
        AnimVec2 vec2;
        AnimColor color;
        AnimBool flag;
        AnimString text;
        AnimVec3 vec3;
        // The order has to follow the kind numbers, with a null entry for the unused 0.
        AnimChannel* current[] = {nullptr, &val, &vec2, &color, &flag, &text, &vec3};
        TextStream back(legacyBlock, kConvertedVersion);
        // A failed load ends the whole test, so the rows after it are not run.
        ASSERT_TRUE(current[row.kind]->Load(back.get(), false)) << row.name << ": " << back->ErrorMessage();
        // The current side is its own output after the load, which tests reading and writing back
        // together.
        ExpectSameKeys(legacyBlock, CurrentBlock(*current[row.kind]), tokens[row.kind], row.name);
    }
}

// ---- The layer's shared lines ----

TEST(LegacyToCurrent, LayerGenerics)
{
    // The version applies to the legacy reader only. One line of a section may carry several
    // channels: the version 9 layer_shadow line runs through its flag, its numbers and its colour
    // in a row, while the written text gives each block a keyword of its own.
    const struct {
        const char* name;
        int version;
        const char* section;
    } rows[] = {
        {"defaults", 10, ""},
        {"flags and names", 10,
         "name \"Hand\" visible false render_only true scale_compensation false rotate_to_follow true "
         "face_camera true maskable false camera_immune true dof_immune true origin 0.25 -0.5 parent_bone 2 "
         "hsv_image \"a/b.png\""},
        {"transforms", 10,
         "translation 2 0 0 0 1 2 20 1 3 4 depth 2 0 0 0 0.5 10 2 -2 scale 2 0 0 1 1 -1 9 3 2 4 "
         "rotation 1 0 5 1 0.75 perspective 1 0 2 2 0.2 0.3 shear 1 6 0 0 0.1 0.2 "
         "flip_h 2 0 0 3 false 4 3 true flip_v 1 0 0 3 true blur 1 0 0 1 0.01 alpha 2 0 0 1 255 8 1 128 "
         "visibility 2 0 0 3 true 7 3 false"},
        {"effects, version 9", 9,
         "layer_shadow 1 0 0 1 true 1 0 0 1 5.5 1 0 0 1 0.03 2 0 0 1 0.01 12 1 0.02 1 0 0 1 0 0 0 128 "
         "layer_shading 1 0 0 1 true 1 0 0 1 1 1 0 0 1 0.1 1 0 3 1 0.2 1 0 0 1 10 20 30 40 "
         "motion_blur 1 0 0 1 true 1 0 0 1 3 1 0 0 1 2 2 0 0 1 200 10 1 100 1 0 0 1 50 1 0 0 1 0.02"},
        {"depth, version 8", 8, "depth 2 0 0 1 0.5 6 1 -1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        quro_v4::QuroLayer legacy;
        TextStream in(row.section, row.version);
        // With an empty section Open is not called at all, so the first row compares the values a
        // newly constructed legacy layer has.
        ASSERT_TRUE(std::string(row.section).empty() || legacy.Open(*in));
        // SaveGenerics writes the shared lines without the braces around them. They are added
        // below, because the current Load takes a whole layer block.
        const std::string text = Written([&](RV_MemStream* s) { legacy.SaveGenerics(*s); });

        QuroLayer current;
        TextStream back("{\n" + text + "}\n", kConvertedVersion);
        ASSERT_TRUE(current.Load(back.get())) << back->ErrorMessage() << "\n" << text;
        EXPECT_STREQ(current.Name(), legacy.fName);
        EXPECT_EQ(current.IsVisible(), legacy.fVisible);
        EXPECT_EQ(current.IsRenderOnly(), legacy.fRenderOnly);
        EXPECT_EQ(current.HasScaleCompensation(), legacy.fScaleCompensation);
        EXPECT_EQ(current.DoesRotateToFollow(), legacy.fRotateToFollow);
        EXPECT_EQ(current.DoesFaceCamera(), legacy.fFaceCamera);
        // The legacy flag turns into a mode: maskable gives 0, not maskable gives 1. The "flags
        // and names" row covers the 1.
        EXPECT_EQ(current.MaskingMode(), legacy.fMaskable ? 0 : 1);
        EXPECT_EQ(current.IsImmuneToCamera(), legacy.fImmuneToCamera);
        EXPECT_EQ(current.IsImmuneToDof(), legacy.fImmuneToDof);
        EXPECT_EQ(current.LayerParentBone(), legacy.fParentBone);
        EXPECT_FLOAT_EQ(current.Origin().x, legacy.fOrigin.x);
        EXPECT_FLOAT_EQ(current.Origin().y, legacy.fOrigin.y);

        // Each written block against what the current channel holds after reading it.
        const struct {
            const char* keyword;
            AnimChannel* channel;
            int tokens;
        } blocks[] = {
            {"translation", &current.fTranslation, 3},
            {"scale", &current.fScale, 3},
            {"rotation_x", &current.fRotationX, 1},
            {"rotation_y", &current.fRotationY, 1},
            {"rotation_z", &current.fRotationZ, 1},
            {"flip_h", &current.fFlipH, 1},
            {"flip_v", &current.fFlipV, 1},
            {"shear", &current.fShear, 3},
            {"visibility", &current.fVisibility, 1},
            {"blur", &current.fBlur, 1},
            {"alpha", &current.fAlpha, 1},
            {"layer_shadow_on", &current.fLayerShadow, 1},
            {"layer_shadow_angle", &current.fShadowAngle, 1},
            {"layer_shadow_offset", &current.fShadowOffset, 1},
            {"layer_shadow_blur", &current.fShadowBlur, 1},
            {"layer_shadow_expansion", &current.fShadowExpansion, 1},
            {"layer_shadow_color", &current.fShadowColor, 4},
            {"layer_shading_on", &current.fLayerShading, 1},
            {"layer_shading_angle", &current.fShadingAngle, 1},
            {"layer_shading_offset", &current.fShadingOffset, 1},
            {"layer_shading_blur", &current.fShadingBlur, 1},
            {"layer_shading_contraction", &current.fShadingContraction, 1},
            {"layer_shading_color", &current.fShadingColor, 4},
            {"motion_blur_on", &current.fMotionBlur, 1},
            {"motion_blur_frames", &current.fMotionBlurFrames, 1},
            {"motion_blur_skip", &current.fMotionBlurSkip, 1},
            {"motion_blur_alpha_start", &current.fMotionBlurAlphaStart, 1},
            {"motion_blur_alpha_end", &current.fMotionBlurAlphaEnd, 1},
            {"motion_blur_radius", &current.fMotionBlurRadius, 1},
        };
        for (const auto& b : blocks) {
            // The tab before and the blank after the keyword make it match as a whole word at the
            // start of a line. Without them "blur" would also be found inside "layer_shadow_blur".
            const std::string head = "\t" + std::string(b.keyword) + " ";
            const size_t at = text.find("\n" + head);
            // Holds for every row, the defaults included: each of these blocks is written even
            // when the section says nothing about it.
            ASSERT_NE(at, std::string::npos) << b.keyword;
            // Steps over the newline and the head to the opening bracket. For "blur" the head has
            // 6 characters, so the block begins at at + 7.
            const size_t start = at + 1 + head.size();
            // A block sits on one line, so the next newline ends it.
            ExpectSameKeys(text.substr(start, text.find('\n', start) - start), CurrentBlock(*b.channel),
                           b.tokens, b.keyword);
        }
    }
}

// ---- The mesh ----

// Reads the legacy block, writes it and reads that with the current reader at version 11.
void ConvertMesh(const std::string& text, quro_v4::M_Mesh* legacy, M_Mesh* current)
{
    // The stream gets no version here, so the legacy reader runs at the default of TextStream.
    TextStream in(text);
    ASSERT_TRUE(legacy->Load(in.get()));
    // The mesh is saved and loaded with true as second argument on both sides, unlike the
    // channels, which use false.
    const std::string block = Written([&](RV_MemStream* s) { legacy->Save(s, true); });
    TextStream back(block, kConvertedVersion);
    ASSERT_TRUE(current->Load(back.get(), true)) << back->ErrorMessage() << "\n" << block;
}

// Compares counts first and with ASSERT, since the loops index the current mesh by the legacy
// counts. Order matters throughout: points, curves, shapes and groups must keep their indices,
// because they refer to one another by number.
void ExpectSameMesh(quro_v4::M_Mesh& legacy, M_Mesh& current)
{
    ASSERT_EQ(current.GetNumPoints(), legacy.GetNumPoints());
    ASSERT_EQ(current.GetNumCurves(), legacy.GetNumCurves());
    ASSERT_EQ(current.GetNumShapes(), legacy.GetNumShapes());
    ASSERT_EQ(current.GetNumGroups(), legacy.GetNumGroups());
    for (int i = 0; i < legacy.GetNumPoints(); i++) {
        SCOPED_TRACE("point " + std::to_string(i));
        quro_v4::M_Point& a = *legacy.GetPoint(i);
        M_Point& b = *current.GetPoint(i);
        ExpectSameChannel(a.fAnimPos, b.fAnimPos, 2, "position");
        // The legacy width is a plain number and the current one a channel, so the channel is read
        // at 0.
        EXPECT_FLOAT_EQ(b.fWidth.GetValue(0), a.fWidth);
        EXPECT_EQ(b.fParent, a.fParent);
        EXPECT_EQ(b.fSelected, a.fSelected);
        // Each point lists the curves it lies on together with its position on each. The two
        // arrays run in parallel and must agree entry by entry.
        ASSERT_EQ(b.fNumCurves, a.NumCurves());
        for (int r = 0; r < a.NumCurves(); r++) {
            EXPECT_EQ(b.fCurveIDs[r], a.fCurveIDs[r]);
            EXPECT_EQ(b.fCurvePositions[r], a.fCurvePositions[r]);
        }
    }
    for (int c = 0; c < legacy.GetNumCurves(); c++) {
        SCOPED_TRACE("curve " + std::to_string(c));
        quro_v4::M_Curve& a = *legacy.GetCurve(c);
        M_Curve& b = *current.GetCurve(c);
        EXPECT_EQ(b.fClosed, a.fClosed);
        ASSERT_EQ(b.GetNumPoints(), a.GetNumPoints());
        for (int p = 0; p < a.GetNumPoints(); p++) {
            EXPECT_EQ(b.fPointIDs[p], a.fPointIDs[static_cast<size_t>(p)]);
            // Curvature belongs to a place on the curve, not to the point, so it is looked up by p
            // and not by the point's ID.
            ExpectSameChannel(*a.GetCurvature(p), *b.GetCurvature(p), 1, "curvature");
        }
    }
    for (int i = 0; i < legacy.GetNumShapes(); i++) {
        SCOPED_TRACE("shape " + std::to_string(i));
        quro_v4::M_Shape& a = *legacy.GetShape(i);
        M_Shape& b = *current.GetShape(i);
        EXPECT_STREQ(b.fName, a.fName);
        EXPECT_EQ(b.fSelected, a.fSelected);
        EXPECT_EQ(b.fHasFill, a.fHasFill);
        // The outline flag is expected to follow from the legacy line width: 0 gives no outline,
        // 0.004 gives one. The small threshold treats a width that is almost zero as none.
        EXPECT_EQ(b.fHasOutline, a.fLineWidth > 0.000001f);
        ASSERT_EQ(b.fNumEdges, a.NumEdges());
        for (int e = 0; e < a.NumEdges(); e++) {
            EXPECT_EQ(b.fEdgeCurves[e], a.fEdgeCurves[static_cast<size_t>(e)]);
            EXPECT_EQ(b.fEdgeSegments[e], a.fEdgeSegments[static_cast<size_t>(e)]);
        }
        const M_Style& style = b.fMyStyle;
        // The three define flags stay off after conversion, yet the style still carries the legacy
        // line width and both colours, which the checks below compare.
        EXPECT_FALSE(style.fDefineFillCol);
        EXPECT_FALSE(style.fDefineLineWidth);
        EXPECT_FALSE(style.fDefineLineCol);
        EXPECT_FLOAT_EQ(style.fLineWidth, a.fLineWidth);
        ExpectSameChannel(a.fFillColor, b.fMyStyle.fFillCol, 4, "fill colour");
        ExpectSameChannel(a.fLineColor, b.fMyStyle.fLineCol, 4, "line colour");
        EXPECT_TRUE(style.fBrushName.IsEmpty());
        EXPECT_TRUE(b.fInheritedStyleName.IsEmpty());
        // The order gives the slot numbers: legacy effects 0 and 1 are the two fill effects, 2 is
        // the line effect.
        M_ShapeStyle* effects[] = {style.fFillEffect1.get(), style.fFillEffect2.get(),
                                   style.fLineEffect.get()};
        for (int slot = 0; slot < 3; slot++) {
            const quro_v4::M_ShapeStyle* old = a.fEffects[slot].get();
            // An effect must be there on both sides or on neither. Being fatal, this check also
            // makes the StyleID call on the current effect valid once old is not null.
            ASSERT_EQ(effects[slot] != nullptr, old != nullptr) << "slot " << slot;
            if (old) {
                EXPECT_EQ(effects[slot]->StyleID(), old->StyleID()) << "slot " << slot;
            }
        }
    }
    for (int g = 0; g < legacy.GetNumGroups(); g++) {
        quro_v4::M_PointGroup& a = *legacy.GetGroup(g);
        M_PointGroup& b = *current.GetGroup(g);
        EXPECT_STREQ(b.fName, a.fName);
        ASSERT_EQ(b.fNumPoints, a.GetNumPoints());
        for (int p = 0; p < a.GetNumPoints(); p++)
            EXPECT_EQ(b.fPointIDs[p], a.fPoints[static_cast<size_t>(p)]);
    }
}

TEST(LegacyToCurrent, MeshBlocks)
{
    // Called before the first conversion, because some rows carry effects that the current reader
    // has to build as style objects.
    RegisterShapeStyles();
    // Four corners in order around the square. The pair in braces is the curve and the position on
    // it, so positions 0 to 3 of curve 0 have to agree with the point order in the curve text
    // below.
    const std::string square = Point("0 0", {"0 0"}, "true", "0.01", "1") + Point("1 0", {"0 1"}, "false") +
                               Point("1 1", {"0 2"}, "true", "0.02", "-2") + Point("0 1", {"0 3"}, "false");
    // After the point count and the closed flag comes, for each point, its ID and a curvature
    // channel. "0 2 0 0 1 0.5 9 0 0" is point 0 with two keys: frame 0, mode 1, value 0.5, and
    // frame 9, mode 0, value 0. The other points have one key each.
    const std::string closed =
        "num_curves 1\n4 true 0 2 0 0 1 0.5 9 0 0 1 1 0 0 1 0.002 2 1 0 0 1 1 3 1 0 0 1 0\n";
    // The checks after the loop pick rows 2 and 3 by index, so new rows belong at the end.
    const struct {
        const char* name;
        std::string block;
    } rows[] = {
        {"square", Square("10 20 30 255")},
        {"selected, animated, grouped",
         "cMesh\nselection true\nnum_points 4\n" + square + closed + "num_shapes 2\n" +
             Shape({"0 0", "0 1", "0 2", "0 3"}, true, "255 0 0 128", "0.004", "-1 -1 -1", "true", "Fill") +
             Shape({"0 1", "0 2"}, false, "0 0 0 255", "0.5", "-1 -1 -1", "false", "Line") +
             "num_groups 1\n" + Group("corners", {0, 2}) + "end_cMesh"},
        {"effects", "cMesh\nnum_points 4\n" + Point("0 0", {"0 0"}) + Point("1 0", {"0 1"}) +
                        Point("1 1", {"0 2"}) + Point("0 1", {"0 3"}) + "num_curves 1\n" +
                        Curve({0, 1, 2, 3}, true) + "num_shapes 1\n" +
                        Shape({"0 0", "0 1", "0 2", "0 3"}, true, "0 0 255 255", "0",
                              "0 1 0.05 0.02 0 0 0 128 false  5 1 0 0 1 1.5 1 0 0 1 255 255 255 255 2 0 0 1 "
                              "0 0 0 255 12 1 "
                              "0 0 255 255 true  8 0.03 1") +
                        "end_cMesh"},
        {"other effects", "cMesh\nnum_points 4\n" + Point("0 0", {"0 0"}) + Point("1 0", {"0 1"}) +
                              Point("1 1", {"0 2"}) + Point("0 1", {"0 3"}) + "num_curves 1\n" +
                              Curve({0, 1, 2, 3}, true) + "num_shapes 1\n" +
                              Shape({"0 0", "0 1", "0 2", "0 3"}, true, "0 0 255 255", "0",
                                    "3 0.1 0.02 0.2 0.04 1 0 255 0 255  6 \"grain.png\" 1  1 12 0.25 false") +
                              "end_cMesh"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        quro_v4::M_Mesh legacy;
        M_Mesh current;
        ConvertMesh(row.block, &legacy, &current);
        ExpectSameMesh(legacy, current);
    }

    // The effects' parameters arrive in the current effect classes.
    quro_v4::M_Mesh legacy;
    M_Mesh current;
    // Row 2 lists its effects one after the other, each led by its style number. "0 1 0.05 0.02 0
    // 0 0 128 false" gives the shaded effect angle 1, offset 0.05, blur 0.02 and a shadow colour
    // with alpha 128; "8 0.03 1" gives the pen radius 0.03 and angle 1.
    ConvertMesh(rows[2].block, &legacy, &current);
    const M_Style& style = current.GetShape(0)->fMyStyle;
    auto* shaded = dynamic_cast<SS_Shaded*>(style.fFillEffect1.get());
    auto* gradient = dynamic_cast<SS_Gradient*>(style.fFillEffect2.get());
    auto* pen = dynamic_cast<SS_AngledPen*>(style.fLineEffect.get());
    // A dynamic_cast gives null for a missing effect or one of another class, so this confirms
    // class and slot before the members are read.
    ASSERT_TRUE(shaded && gradient && pen);
    EXPECT_FLOAT_EQ(shaded->fLightAngle.GetValue(0), 1.0f);
    EXPECT_FLOAT_EQ(shaded->fOffset.GetValue(0), 0.05f);
    EXPECT_FLOAT_EQ(shaded->fBlur.GetValue(0), 0.02f);
    // The current colour channel returns components from 0 to 1, so the byte 128 is expected as
    // 128 / 255, about 0.502.
    EXPECT_NEAR(shaded->fShadowColor.GetValue(0).a, 128.0f / 255.0f, 1e-6);
    // Slot 1 matches fFillEffect2. The cast is unchecked and relies on the second effect of row 2
    // being the gradient, style 5.
    auto& old = static_cast<quro_v4::SS_Gradient&>(*legacy.GetShape(0)->fEffects[1]);
    ExpectSameChannel(old.fAngle, gradient->fAngle, 1, "gradient angle");
    ExpectSameChannel(old.fColor1, gradient->fColor1, 4, "gradient colour 1");
    ExpectSameChannel(old.fColor2, gradient->fColor2, 4, "gradient colour 2");
    EXPECT_TRUE(gradient->fRadial);
    EXPECT_FLOAT_EQ(pen->fRadius, 0.03f);
    EXPECT_FLOAT_EQ(pen->fAngle, 1.0f);

    quro_v4::M_Mesh other;
    M_Mesh current2;
    ConvertMesh(rows[3].block, &other, &current2);
    const M_Style& style2 = current2.GetShape(0)->fMyStyle;
    auto* spots = dynamic_cast<SS_Spots*>(style2.fFillEffect1.get());
    auto* texture = dynamic_cast<SS_Texture*>(style2.fFillEffect2.get());
    ASSERT_TRUE(spots && texture);
    // From "3 0.1 0.02 0.2 0.04 1 0 255 0 255" the fourth number after the style number is the
    // width spacing, and the last four are the colour. The spot colour is held in bytes, so green
    // is compared with 255 and not with 1.
    EXPECT_FLOAT_EQ(spots->fWidthSpacing, 0.04f);
    EXPECT_EQ(spots->fSpotColor.g, 255);
    EXPECT_EQ(texture->fFillMode, 1);
}

// ---- The skeleton ----

TEST(LegacyToCurrent, SkeletonBlocks)
{
    // Bones name their parent by index, with -1 for none. The empty block has no num_bones line
    // and must load as a skeleton without bones, for which the loop over the bones does nothing.
    const struct {
        const char* name;
        int version;
        std::string block;
    } rows[] = {
        {"version 10, selected", 10,
         "cSkeleton\nselection true\nnum_bones 3\n" + Bone("Root", -1, 10, "true") +
             Bone("Arm", 0, 10, "false", 0, -1, 0) + Bone("Hand", 1, 10, "true", -1, 0, 1) + "end_cSkeleton"},
        {"version 8", 8,
         "cSkeleton\nnum_bones 2\n" + Bone("A", -1, 8) + Bone("B", 0, 8, "", 0, 0) + "end_cSkeleton"},
        {"empty", 9, "cSkeleton\nend_cSkeleton"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        quro_v4::M_Skeleton legacy;
        TextStream in(row.block, row.version);
        ASSERT_TRUE(legacy.Load(in.get()));
        const std::string block = Written([&](RV_MemStream* s) { legacy.Save(s, true); });
        M_Skeleton current;
        TextStream back(block, kConvertedVersion);
        ASSERT_TRUE(current.Load(back.get())) << back->ErrorMessage() << "\n" << block;
        ASSERT_EQ(current.GetNumBones(), legacy.GetNumBones());
        for (int i = 0; i < legacy.GetNumBones(); i++) {
            SCOPED_TRACE("bone " + std::to_string(i));
            quro_v4::M_Bone& a = *legacy.GetBone(i);
            M_Bone& b = *current.GetBone(i);
            EXPECT_STREQ(b.fName, a.fName);
            EXPECT_EQ(b.fParent, a.fParent);
            EXPECT_EQ(b.fAngleControlParent, a.fAngleControlParent);
            EXPECT_FLOAT_EQ(b.fAngleControlScale, a.fAngleControlScale);
            EXPECT_EQ(b.fPosControlParent, a.fPosControlParent);
            EXPECT_FLOAT_EQ(b.fPosControlScale.x, a.fPosControlScale.x);
            EXPECT_FLOAT_EQ(b.fPosControlScale.y, a.fPosControlScale.y);
            EXPECT_EQ(b.fScaleControlParent, a.fScaleControlParent);
            EXPECT_FLOAT_EQ(b.fScaleControlScale, a.fScaleControlScale);
            EXPECT_EQ(b.fSelected, a.fSelected);
            EXPECT_FLOAT_EQ(b.fLength, a.fLength);
            // Strength and offset are checked against fixed values, not against the legacy bone:
            // every converted bone must have strength 1 and no offset.
            EXPECT_FLOAT_EQ(b.fStrength, 1.0f);
            EXPECT_FLOAT_EQ(b.fOffset.x, 0.0f);
            EXPECT_FLOAT_EQ(b.fOffset.y, 0.0f);
            EXPECT_EQ(b.fConstraints, a.fConstraints);
            EXPECT_FLOAT_EQ(b.fMinConstraint, a.fMinConstraint);
            EXPECT_FLOAT_EQ(b.fMaxConstraint, a.fMaxConstraint);
            // Bone dynamics must be off after conversion, with the three forces at 1, whatever the
            // row holds.
            EXPECT_FALSE(b.fBoneDynamics.GetValue(0));
            EXPECT_FLOAT_EQ(b.fTorqueForce, 1.0f);
            EXPECT_FLOAT_EQ(b.fSpringForce, 1.0f);
            EXPECT_FLOAT_EQ(b.fDampingForce, 1.0f);
            ExpectSameChannel(a.fAnimPos, b.fAnimPos, 2, "position");
            ExpectSameChannel(a.fAnimAngle, b.fAnimAngle, 1, "angle");
            ExpectSameChannel(a.fAnimScale, b.fAnimScale, 1, "scale");
            ExpectSameChannel(a.fIKLock, b.fIKLock, 1, "IK lock");
            ExpectSameChannel(a.fIKParentTarget, b.fIKParentTarget, 2, "IK parent target");
            ExpectSameChannel(a.fIKGlobalAngle, b.fIKGlobalAngle, 1, "IK global angle");
        }
    }
}

// ---- The layer kinds' own lines ----

// A legacy section read, its block written and read by the current layer at version 11.
template <class Legacy, class Current>
void ConvertLayer(const std::string& section, Legacy* legacy, Current* current)
{
    TextStream in(section);
    ASSERT_TRUE(legacy->Open(*in));
    // Save writes the complete layer block, so no braces are added here as they are in
    // LayerGenerics.
    const std::string block = Written([&](RV_MemStream* s) { legacy->Save(*s); });
    TextStream back(block, kConvertedVersion);
    ASSERT_TRUE(current->Load(back.get())) << back->ErrorMessage() << "\n" << block;
}

// Names of the direct children in stored order. Layers nested inside a child group do not appear.
std::vector<std::string> ChildNames(const GroupLayer& group)
{
    std::vector<std::string> names;
    for (int i = 0; i < group.CountLayers(); i++)
        names.push_back(group.Layer(i)->Name());
    return names;
}

TEST(LegacyToCurrent, GroupKindBlocks)
{
    // Three direct children: a layer of kind 1, a group of kind 3 holding one more layer, and a
    // layer of kind 7. The tests below expect just "One" and "Two", so the last must not arrive in
    // the current group.
    const std::string children =
        "layer 1\nname \"One\"\nend_layer\nlayer 3\nname \"Two\"\nlayer 1\nend_layer\n"
        "end_layer\nlayer 7\nend_layer\n";
    {
        quro_v4::GroupLayer legacy;
        GroupLayer current;
        ConvertLayer("expanded true\nmask true\nreversed_mask true\ndepth_sort true\ndistance_sort true\n" +
                         children + "end_layer\n",
                     &legacy, &current);
        EXPECT_TRUE(current.IsExpanded());
        EXPECT_TRUE(current.IsDepthSorted());
        EXPECT_TRUE(current.IsDistanceSorted());
        // The group's mask settings end up in two places: mask gives the group mode 1, and
        // reversed_mask shows as masking mode 3 on its first child.
        EXPECT_EQ(current.GetGroupMask(), 1);
        EXPECT_EQ(ChildNames(current), (std::vector<std::string>{"One", "Two"}));
        EXPECT_EQ(current.Layer(0)->MaskingMode(), 3);
        // The unchecked cast relies on a layer of kind 3 being read as a group. Its nested layer
        // must survive the conversion too.
        EXPECT_EQ(static_cast<GroupLayer*>(current.Layer(1))->CountLayers(), 1);
    }
    {
        quro_v4::BoneLayer legacy;
        BoneLayer current;
        ConvertLayer("mask true\ninvisible_mask true\ncSkeleton\nnum_bones 2\n" + Bone("Root", -1) +
                         Bone("Tip", 0) + "end_cSkeleton\n" + children + "end_layer\n",
                     &legacy, &current);
        EXPECT_EQ(current.Skeleton()->GetNumBones(), 2);
        // With invisible_mask in place of reversed_mask the expected numbers change to 2 for the
        // group and 4 for its first child.
        EXPECT_EQ(current.GetGroupMask(), 2);
        EXPECT_EQ(ChildNames(current), (std::vector<std::string>{"One", "Two"}));
        EXPECT_EQ(current.Layer(0)->MaskingMode(), 4);
    }
    {
        quro_v4::SwitchLayer legacy;
        SwitchLayer current;
        // The switch keys hold child names as quoted strings: "One" at frame 0, "Two" at 6 and
        // "One" again at 9. The names must stay equal to those of the children.
        ConvertLayer(
            "expanded true\nswitch_interpolation true\nswitch_keys 3 0 0 1 \"One\" 6 3 \"Two\" 9 1 "
            "\"One\"\n" +
                children + "end_layer\n",
            &legacy, &current);
        EXPECT_TRUE(current.IsExpanded());
        EXPECT_TRUE(current.InterpMode());
        ExpectSameChannel(legacy.fSwitchValues, *current.SwitchValues(), 1, "switch values");
        EXPECT_EQ(ChildNames(current), (std::vector<std::string>{"One", "Two"}));
    }
    {
        quro_v4::ParticleLayer legacy;
        ParticleLayer current;
        ConvertLayer(
            "num_particles 40\npreview_particles 9\nparticle_lifetime 30\nseed 11\norient_particles false\n"
            "free_floating false\nevenly_spaced true\nrandom_start_time true\nsource_w 0.5\nsource_h 0.25\n"
            "source_d 0.125\nstart_dir 1\nstart_spread 0.5\nvelocity 3\nvelocity_spread 0.75\n"
            "accel_angle 2\naccel_rate 1.5\nstart_full false\nparticle_activation 2 0 0 1 true 20 3 false\n" +
                children + "end_layer\n",
            &legacy, &current);
        // Both start at 0, a value the test doesn't expect, so a getter that leaves them untouched
        // fails.
        int count = 0;
        int preview = 0;
        current.GetNumParticles(&count, &preview);
        EXPECT_EQ(count, 40);
        EXPECT_EQ(preview, 9);
        EXPECT_EQ(current.Lifetime(), 30);
        EXPECT_EQ(current.RandomSeed(), 11);
        EXPECT_FALSE(current.Orientation());
        EXPECT_FALSE(current.FreeFloating());
        EXPECT_TRUE(current.EvenlySpaced());
        EXPECT_TRUE(current.RandomStartTime());
        EXPECT_FALSE(current.FullSpeedStart());
        // Width, height and depth of the source land in x, y and z. Three different values make a
        // swap show up.
        EXPECT_FLOAT_EQ(current.SourceDimensions().x, 0.5f);
        EXPECT_FLOAT_EQ(current.SourceDimensions().y, 0.25f);
        EXPECT_FLOAT_EQ(current.SourceDimensions().z, 0.125f);
        // The pair is reused for three getters. Each expects other numbers than the one before, so
        // values left over from an earlier call cannot pass.
        float a = 0;
        float b = 0;
        current.GetDirection(&a, &b);
        EXPECT_FLOAT_EQ(a, 1.0f);
        EXPECT_FLOAT_EQ(b, 0.5f);
        current.GetVelocity(&a, &b);
        EXPECT_FLOAT_EQ(a, 3.0f);
        EXPECT_FLOAT_EQ(b, 0.75f);
        current.GetAcceleration(&a, &b);
        EXPECT_FLOAT_EQ(a, 2.0f);
        EXPECT_FLOAT_EQ(b, 1.5f);
        ExpectSameChannel(legacy.fParticlesOn, *current.RunningTrack(), 1, "particles on");
        EXPECT_EQ(ChildNames(current), (std::vector<std::string>{"One", "Two"}));
    }
    {
        quro_v4::MeshLayer legacy;
        MeshLayer current;
        ConvertLayer(
            "noisy_shapes true\nnoisy_lines true\nanimated_noise true\nnoise_values 0.1 0.5\nextra_lines "
            "2\n" +
                Square() + "end_layer\n",
            &legacy, &current);
        EXPECT_TRUE(current.fNoisyShapes);
        EXPECT_TRUE(current.fNoisyLines);
        EXPECT_TRUE(current.fAnimatedNoise);
        EXPECT_FLOAT_EQ(current.fNoiseAmp, 0.1f);
        EXPECT_FLOAT_EQ(current.fNoiseScale, 0.5f);
        EXPECT_EQ(current.fExtraLines, 2);
        // The mesh within the layer goes through the same full comparison as in MeshBlocks.
        ExpectSameMesh(legacy.fMesh, *current.Mesh());
    }
}

// ---- A converted mesh in a document, rendered by the program and read by ImageMagick ----

TEST(LegacyToCurrent, ConvertedMeshRendersItsFill)
{
    // Tested before any other work; GTEST_SKIP leaves the test at once, so the checks below can
    // count on the program being there.
    if (access(kConvert, X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed (tools/install-deps installs it)";
    quro_v4::M_Mesh legacy;
    TextStream in(Square("10 200 60 255"));
    ASSERT_TRUE(legacy.Load(in.get()));
    const std::string block = Written([&](RV_MemStream* s) { legacy.Save(s, true); });

    // 64 x 48 pixels: the height spans 2 units, so the square covers columns 20 ... 43, rows 12 ... 35.
    velmoratest::Sandbox box;
    // The block goes in unchanged under the layer's mesh line, and the document states version 11
    // to match kConvertedVersion. At 48 rows for 2 units a unit is 24 pixels, so a square one unit
    // wide, centred at column 32 and row 24, reaches 12 pixels to each side.
    box.Write("converted.vlmr",
              "application/x-vnd.rv_qurodoc\nversion 11\ndimensions 64 48\nframe_range 1 1\n"
              "back_color 255 255 255 255\nlayer_type 1\n{\n\tname \"Converted\"\n\tmesh\n" +
                  block + "}\n");
    const velmoratest::Result r = box.Run({"-r", "converted.vlmr", "-f", "png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The output name is the document's name with the frame number in five digits; the frame range
    // of 1 to 1 yields the one file read here.
    const std::string png = box.File("converted00001.png");
    EXPECT_EQ(PixelByImageMagick(png, 32, 24), "10 200 60 255");
    // One pixel in from the top left corner at column 20, row 12, which checks the square's extent
    // while staying off the edge pixels, where the fill may be blended with the background.
    EXPECT_EQ(PixelByImageMagick(png, 21, 13), "10 200 60 255");
    const std::string outside = PixelByImageMagick(png, 46, 24);
    // An empty result would also differ from the fill colour, so without this check a failed pixel
    // read would pass the comparison below.
    EXPECT_FALSE(outside.empty());
    EXPECT_NE(outside, "10 200 60 255");
}

}  // namespace
