/*
 * Gives a CharacterWizard its parameters and turns them into numbers a build can use. Constant
 * tables hold the limits, preset values, colours and save keys, and the methods apply them through
 * pointers to members. The constructor stores the limits and then applies the Man preset; later
 * presets, random draws or a loaded message overwrite the same fields. Randomize depends on the
 * limits and on CharacterType, so the type is chosen first, and it ends in ValidateParameters.
 * Save and Load walk one shared key table. ComputeDerivedFields reads the final parameters, so it
 * has to run again after they change.
 */
#include "src/characterwizard.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_colorops.h"
#include "rv_platform/rv_message.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using Param = CharacterWizardParam CharacterWizard::*;

constexpr float kKept = std::numeric_limits<float>::quiet_NaN();

// Limits of every parameter, in field order.
struct LimitRow {
    // A pointer to member names the field without naming a wizard, so one constant table serves
    // all instances; it is applied as this->*row.field.
    Param field;
    float min, max;
};

// The constructor copies these rows into the parameters. A parameter without a row would keep the
// struct's default limits 0 and 1, and InitRandomValue would draw from that range instead.
const LimitRow kLimits[] = {
    {&CharacterWizard::Scale, 0.3f, 1.0f},
    {&CharacterWizard::HeadHeight, 0.1f, 1.0f},
    {&CharacterWizard::TorsoHeight, 0.1f, 1.0f},
    {&CharacterWizard::LegLength, 0.1f, 1.0f},
    {&CharacterWizard::ArmLength, 0.1f, 1.0f},
    {&CharacterWizard::ShoulderWidth, 0.01f, 0.75f},
    {&CharacterWizard::BellyWidth, 0.079f, 0.4f},
    {&CharacterWizard::HipWidth, 0.01f, 0.262f},
    {&CharacterWizard::FootLength, 0.01f, 0.25f},
    {&CharacterWizard::HandLength, 0.01f, 0.25f},
    {&CharacterWizard::ArmWidth, 0.005f, 0.15f},
    {&CharacterWizard::LegWidth, 0.005f, 0.15f},
    {&CharacterWizard::ArmMuscles, 0.25f, 2.39f},
    {&CharacterWizard::LegMuscles, 0.25f, 2.1f},
    {&CharacterWizard::TopHeadScale, 0.25f, 2.0f},
    {&CharacterWizard::MiddleHeadScale, 0.25f, 2.0f},
    {&CharacterWizard::BottomHeadScale, 0.25f, 2.0f},
    {&CharacterWizard::NeckWidth, 0.0f, 0.5f},
    {&CharacterWizard::FacialHorizontalCorrection, -0.25f, 0.25f},
    {&CharacterWizard::FacialVerticalCorrection, -0.25f, 0.25f},
    {&CharacterWizard::MouthSize, 0.01f, 0.229f},
    {&CharacterWizard::MouthHeight, 0.0f, 0.635f},
    {&CharacterWizard::EyeSize, 0.01f, 0.271f},
    {&CharacterWizard::EyeHeight, 0.282f, 1.0f},
    {&CharacterWizard::EyeSpacing, 0.05f, 0.601f},
    {&CharacterWizard::NoseSize, 0.02f, 0.25f},
    {&CharacterWizard::NoseHeight, 0.25f, 0.75f},
    {&CharacterWizard::HeadPropSize, 0.1f, 0.75f},
    {&CharacterWizard::HeadPropHeight, 0.75f, 1.5f},
    {&CharacterWizard::StepsPerSecond, 0.5f, 10.0f},
    {&CharacterWizard::StepDistance, 0.1f, 0.75f},
    {&CharacterWizard::StepHeight, 0.0f, 1.0f},
    {&CharacterWizard::ArmSwing, 0.1f, 1.0f},
    {&CharacterWizard::TorsoBend, 0.01f, 0.75f},
};

// Preset values; columns Man, Woman, Boy, (Girl: the Boy's), Creature, Mannequin, Bighead.
struct PresetRow {
    Param field;
    float v[7];
};

// The column index is the CHAR_ value itself, so the order of the columns has to follow that enum.
// InitializePreset copies the cells as they stand and does not clamp them to kLimits.
const PresetRow kPresets[] = {
    {&CharacterWizard::Scale, {1, 0.95f, 0.756f, 0.7f, 1, 1, 0.733f}},
    {&CharacterWizard::HeadHeight, {0.2f, 0.2f, 0.508f, 0.508f, 0.1f, 0.2f, 1}},
    {&CharacterWizard::TorsoHeight, {0.3f, 0.3f, 0.378f, 0.378f, 1, 0.3f, 0.17f}},
    {&CharacterWizard::LegLength, {0.423f, 0.5f, 0.443f, 0.443f, 0.1f, 0.5f, 0.175f}},
    {&CharacterWizard::ArmLength, {0.4f, 0.373f, 0.294f, 0.294f, 0.14f, 0.4f, 0.1f}},
    {&CharacterWizard::ShoulderWidth, {0.292f, 0.165f, 0.141f, 0.141f, 0.321f, 0.2f, 0.141f}},
    {&CharacterWizard::BellyWidth, {0.214f, 0.161f, 0.166f, 0.166f, 0.274f, 0.1f, 0.167f}},
    {&CharacterWizard::HipWidth, {0.102f, 0.105f, 0.075f, 0.075f, 0.09f, 0.15f, 0.075f}},
    {&CharacterWizard::FootLength, {0.145f, 0.083f, 0.105f, 0.105f, 0.034f, 0.15f, 0.054f}},
    {&CharacterWizard::HandLength, {0.127f, 0.121f, 0.133f, 0.133f, 0.074f, 0.15f, 0.082f}},
    {&CharacterWizard::ArmWidth, {0.051f, 0.032f, 0.034f, 0.034f, 0.034f, 0.05f, 0.023f}},
    {&CharacterWizard::LegWidth, {0.055f, 0.035f, 0.05f, 0.05f, 0.029f, 0.05f, 0.027f}},
    {&CharacterWizard::ArmMuscles, {1.405f, 1.255f, 0.979f, 0.979f, 1, 1, 0.994f}},
    {&CharacterWizard::LegMuscles, {1.435f, 1.569f, 0.873f, 0.873f, 1, 1, 0.736f}},
    {&CharacterWizard::TopHeadScale, {0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 1}},
    {&CharacterWizard::MiddleHeadScale, {0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 1}},
    {&CharacterWizard::BottomHeadScale, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1}},
    {&CharacterWizard::NeckWidth, {0.109f, 0.144f, 0.0989f, 0.0989f, 1, 1, 0.138f}},
    {&CharacterWizard::FacialHorizontalCorrection, {0, 0, 0, 0, 0, 0, 0.037f}},
    {&CharacterWizard::FacialVerticalCorrection, {0, 0, 0, 0, 0, 0, 0}},
    {&CharacterWizard::MouthSize, {0.0769f, 0.0769f, 0.0769f, 0.0769f, 0.065f, 0.0769f, 0.0769f}},
    {&CharacterWizard::MouthHeight, {0.238f, 0.238f, 0.238f, 0.238f, 0, 0.238f, 0.238f}},
    {&CharacterWizard::EyeSize, {0.0719f, 0.0719f, 0.0719f, 0.0719f, 0.0329f, 0.0719f, 0.107f}},
    {&CharacterWizard::EyeHeight, {0.541f, 0.541f, 0.541f, 0.541f, 0.282f, 0.541f, 0.541f}},
    {&CharacterWizard::EyeSpacing, {0.281f, 0.281f, 0.281f, 0.281f, 0.454f, 0.281f, 0.175f}},
    {&CharacterWizard::NoseSize, {0.082f, 0.082f, 0.082f, 0.082f, 0.082f, 0.082f, 0.128f}},
    {&CharacterWizard::NoseHeight, {0.409f, 0.409f, 0.409f, 0.409f, 0.409f, 0.409f, 0.409f}},
    {&CharacterWizard::HeadPropSize, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}},
    {&CharacterWizard::HeadPropHeight, {1, 1, 1, 1, 1, 1, 1}},
    {&CharacterWizard::StepsPerSecond, {2.5f, 3, 3, 3, 3.5f, 3, 3}},
    {&CharacterWizard::StepDistance, {0.5f, 0.314f, 0.5f, 0.5f, 0.298f, 0.5f, 0.5f}},
    {&CharacterWizard::StepHeight, {0.3f, 0.287f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}},
    {&CharacterWizard::ArmSwing, {0.5f, 0.294f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {&CharacterWizard::TorsoBend, {0.25f, 0.104f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}},
};

// Outside the range of real clothing types (0 to 2), so it cannot be mistaken for "none", which is
// 0.
constexpr int kNoType = -1;
// PantsType and ShirtType per preset (kNoType: kept).
const int kPantsTypes[7] = {2, 2, 1, 1, kNoType, kNoType, 1};
// Because the Creature and the Mannequin keep the clothing types, their result depends on what was
// set before: the Mannequin after the Woman has shirt type 2, after the Man it has 1.
const int kShirtTypes[7] = {1, 2, 1, 2, kNoType, kNoType, 1};

struct PresetColours {
    int skin[3], hair[3], pants[3], shirt[3];  // -1 in the first component: kept
};

// Indexed by the CHAR_ value. Writing {-1} is enough to keep a colour, as SetColour tests only the
// first component; the two that follow are zero and are not read.
const PresetColours kColours[7] = {
    {{243, 200, 168}, {140, 134, 80}, {73, 103, 153}, {178, 46, 46}},
    {{243, 200, 168}, {214, 215, 129}, {198, 230, 174}, {195, 180, 228}},
    {{243, 200, 168}, {157, 151, 103}, {73, 77, 153}, {170, 178, 46}},
    {{243, 200, 168}, {244, 234, 144}, {230, 220, 174}, {211, 124, 212}},
    {{122, 159, 97}, {67, 65, 41}, {-1}, {-1}},
    {{203, 223, 233}, {-1}, {-1}, {-1}},
    {{237, 204, 179}, {174, 94, 16}, {153, 126, 73}, {46, 167, 178}},
};

// Indexed by the CHAR_ value, like the other preset tables. InitializePreset hands the whole
// string, with the part after the equals sign, to QuroAppString.
const char* const kPresetNames[7] = {
    "/CharacterWizard/Man=Man",           "/CharacterWizard/Woman=Woman",
    "/CharacterWizard/Boy=Boy",           "/CharacterWizard/Girl=Girl",
    "/CharacterWizard/Creature=Creature", "/CharacterWizard/Mannequin=Mannequin",
    "/CharacterWizard/Bighead=Bighead"};

// Randomize picks a row with a remainder by 13, so the number of rows and that divisor have to
// change together. One colour, 187, 109, 74, stands in two rows and so comes up about twice as
// often as each of the others.
const unsigned char kSkinTable[13][3] = {{243, 200, 168}, {229, 220, 177}, {226, 185, 143}, {76, 48, 4},
                                         {223, 185, 151}, {199, 122, 88},  {255, 224, 196}, {187, 109, 74},
                                         {227, 194, 124}, {187, 109, 74},  {102, 76, 50},   {137, 103, 69},
                                         {170, 140, 102}};
// Randomize takes the remainder by 12 to pick a row; a row added here is not drawn until that
// divisor grows too.
const unsigned char kHairTable[12][3] = {{140, 134, 80},  {214, 215, 129}, {157, 151, 103}, {191, 183, 119},
                                         {128, 216, 238}, {238, 237, 128}, {201, 201, 197}, {43, 41, 35},
                                         {89, 79, 47},    {244, 142, 221}, {100, 181, 87},  {174, 94, 16}};

// The casts keep the low eight bits only, so components are expected in 0 to 255. Alpha is full in
// each colour made here.
rgb_color Opaque(int r, int g, int b)
{
    return rgb_color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
}

// Leaves the target untouched when the first component is negative, which is how a preset passes
// on the colour that was there before.
void SetColour(rgb_color& target, const int rgb[3])
{
    if (rgb[0] >= 0)
        target = Opaque(rgb[0], rgb[1], rgb[2]);
}

// The keys of Save in order, with their kind: p float parameter, i int, d document, c colour, f float,
// b bool, s string.
struct SaveKey {
    // Save and Load use the text both as the message key and to find the field, so it has to match
    // the lookup tables further down exactly, including case.
    const char* key;
    char kind;
};

// The array has a fixed size of kSaveKeyCount. Too many rows do not compile, but too few would
// leave rows with a null key that Save and Load still visit, so the constant has to follow the
// table.
const SaveKey kSaveKeys[CharacterWizard::kSaveKeyCount] = {
    {"CharacterType", 'i'},
    {"Scale", 'p'},
    {"HeadHeight", 'p'},
    {"TorsoHeight", 'p'},
    {"LegLength", 'p'},
    {"ArmLength", 'p'},
    {"ShoulderWidth", 'p'},
    {"BellyWidth", 'p'},
    {"HipWidth", 'p'},
    {"FootLength", 'p'},
    {"HandLength", 'p'},
    {"PantsType", 'i'},
    {"ShirtType", 'i'},
    {"HandDoc", 'd'},
    {"FeetDoc", 'd'},
    {"ArmWidth", 'p'},
    {"LegWidth", 'p'},
    {"ArmMuscles", 'p'},
    {"LegMuscles", 'p'},
    {"HeadDoc", 'd'},
    {"TopHeadScale", 'p'},
    {"MiddleHeadScale", 'p'},
    {"BottomHeadScale", 'p'},
    {"NeckWidth", 'p'},
    {"FacialHorizontalCorrection", 'p'},
    {"FacialVerticalCorrection", 'p'},
    {"MouthDoc", 'd'},
    {"MouthSize", 'p'},
    {"MouthHeight", 'p'},
    {"EyesDoc", 'd'},
    {"EyeSize", 'p'},
    {"EyeHeight", 'p'},
    {"EyeSpacing", 'p'},
    {"NoseDoc", 'd'},
    {"NoseSize", 'p'},
    {"NoseHeight", 'p'},
    {"HeadPropDoc", 'd'},
    {"HeadPropSize", 'p'},
    {"HeadPropHeight", 'p'},
    {"StepsPerSecond", 'p'},
    {"StepDistance", 'p'},
    {"StepHeight", 'p'},
    {"ArmSwing", 'p'},
    {"TorsoBend", 'p'},
    {"SkinColor", 'c'},
    {"HairColor", 'c'},
    {"LineColor", 'c'},
    {"PantsColor", 'c'},
    {"ShirtColor", 'c'},
    {"LineWidth", 'f'},
    {"RandomizeLineWidth", 'b'},
    {"ScaleCompensation", 'b'},
    {"Name", 's'},
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and presets
// ---------------------------------------------------------------------------------------------------

CharacterWizard::CharacterWizard()
    : CharacterType(CHAR_MAN),
      PantsType(2),
      ShirtType(2),
      HandDoc(nullptr),
      FeetDoc(nullptr),
      HeadDoc(nullptr),
      MouthDoc(nullptr),
      EyesDoc(nullptr),
      NoseDoc(nullptr),
      HeadPropDoc(nullptr),
      fActionDoc(nullptr),
      SkinColor(Opaque(203, 223, 233)),
      HairColor(Opaque(140, 134, 80)),
      LineColor(Opaque(0, 0, 0)),
      PantsColor(Opaque(73, 103, 153)),
      ShirtColor(Opaque(178, 46, 46)),
      LineWidth(QuroGlobals::CharWizLineWidth),
      RandomizeLineWidth(false),
      ScaleCompensation(true),
      Name(QuroAppString("/CharacterWizard/Untitled=Untitled")),
      fDoc(nullptr),
      fDocLineWidth(0),
      fTotalHeight(1),
      fHeadFraction(0),
      fTorsoFraction(0),
      fLegFraction(0),
      fUpperArmWidth(0),
      fElbowWidth(0),
      fWristWidth(0),
      fThighWidth(0),
      fKneeWidth(0),
      fAnkleWidth(0),
      fSkeleton(nullptr)
{
    // The limits come first among the body's steps because the random draws and ValidateParameters
    // compute with min and max; the presets write only value.
    for (const LimitRow& row : kLimits) {
        (this->*row.field).min = row.min;
        (this->*row.field).max = row.max;
    }
    // No skeleton exists yet: -1 is no valid index, and the bone pointers are null until a build
    // fills them.
    for (int i = 0; i < kNumBones; i++) {
        fBoneId[i] = -1;
        fBone[i] = nullptr;
    }
    // The slots are missing from the initialiser list, so this call gives them their first value.
    ClearSlots();
    // Overrides several starting values from the initialiser list. ShirtType goes from 2 to 1, for
    // instance, and SkinColor from 203, 223, 233 to the Man's 243, 200, 168.
    InitializeMan();
}

// Only forgets the pointers. The layers are borrowed, so nothing is deleted here.
void CharacterWizard::ClearSlots()
{
    fPelvisLayer = fTorsoLayer = fHeadLayer = fBeltLayer = nullptr;
    fUpperArmLLayer = fForearmLLayer = fHandLLayer = nullptr;
    fUpperArmRLayer = fForearmRLayer = fHandRLayer = nullptr;
    fThighLLayer = fShinLLayer = fFootLLayer = nullptr;
    fThighRLayer = fShinRLayer = fFootRLayer = nullptr;
}

// Resets the line width to the global setting, so a width chosen earlier does not survive a change
// of preset. The name is replaced as well.
void CharacterWizard::BeginPreset(int type, const char* nameKey)
{
    CharacterType = type;
    Name = QuroAppString(nameKey);
    LineWidth = QuroGlobals::CharWizLineWidth;
}

// Writes the parameter values, clothing types, colours, name and line width of one column. The
// part documents, RandomizeLineWidth and ScaleCompensation stay as they are.
void CharacterWizard::InitializePreset(int type)
{
    // The type indexes every preset table, so a value outside 0 to 6 has to be turned away before
    // the first lookup.
    if (type < CHAR_MAN || type > CHAR_BIGHEAD)
        return;
    // The Mannequin is laid down first as the base, so a cell marked as kept in the Bighead column
    // would take the Mannequin's value and not that of the preceding preset. The recursion is one
    // level deep, and BeginPreset then replaces the Mannequin's type and name.
    if (type == CHAR_BIGHEAD)
        InitializePreset(CHAR_MANNEQUIN);
    BeginPreset(type, kPresetNames[type]);
    for (const PresetRow& row : kPresets) {
        // NaN marks a kept value. It needs isnan, because NaN compares unequal even to itself.
        if (!std::isnan(row.v[type]))
            (this->*row.field).value = row.v[type];
    }
    if (kPantsTypes[type] != kNoType)
        PantsType = kPantsTypes[type];
    if (kShirtTypes[type] != kNoType)
        ShirtType = kShirtTypes[type];
    SetColour(SkinColor, kColours[type].skin);
    SetColour(HairColor, kColours[type].hair);
    // The line colour has no column: each preset returns it to black.
    LineColor = Opaque(0, 0, 0);
    SetColour(PantsColor, kColours[type].pants);
    SetColour(ShirtColor, kColours[type].shirt);
}

void CharacterWizard::InitializeMan()
{
    InitializePreset(CHAR_MAN);
}
void CharacterWizard::InitializeWoman()
{
    InitializePreset(CHAR_WOMAN);
}
void CharacterWizard::InitializeBoy()
{
    InitializePreset(CHAR_BOY);
}
// The Girl is the Boy with her own type, name, scale, colours and clothing: the table's Girl column
// repeats the Boy's other values.
void CharacterWizard::InitializeGirl()
{
    InitializePreset(CHAR_GIRL);
}
void CharacterWizard::InitializeCreature()
{
    InitializePreset(CHAR_CREATURE);
}
void CharacterWizard::InitializeMannequin()
{
    InitializePreset(CHAR_MANNEQUIN);
}
void CharacterWizard::InitializeBighead()
{
    InitializePreset(CHAR_BIGHEAD);
}

// ---------------------------------------------------------------------------------------------------
// Random draws and consistency
// ---------------------------------------------------------------------------------------------------

void CharacterWizard::InitRandomValue(CharacterWizardParam& param)
{
    // Draws from the middle of the range. The band runs from 15% to 85% of it, and unit picks from
    // the middle half of that band, so the result lies between min + 0.325 d and min + 0.675 d.
    // HeadHeight, with limits 0.1 and 1.0, has d = 0.9 and comes out from 0.3925 up to just under
    // 0.7075.
    const float d = param.max - param.min;
    const float lo = param.min + 0.15f * d;
    const float span = (param.min + 0.85f * d) - lo;
    const long r = NextRandom();
    // NextRandom gives 0 to 2^31 - 1, so the quotient stays below 1 and unit lies in 0.25 up to,
    // but not including, 0.75. Double precision holds each 31-bit draw exactly; float would round
    // it.
    const double unit = 0.25 + 0.5 * (static_cast<double>(r) / 2147483648.0);
    // A draw just below the band's top, min + 0.675 d, can round up to it or past it in float: the
    // band excludes its top, so such a draw becomes the float just below.
    const float top = param.min + 0.675f * d;
    // nextafter steps from top towards lo, giving the largest float under the excluded limit. If
    // min equals max, top and lo are equal and the result is that one value.
    param.value = std::min(lo + span * static_cast<float>(unit), std::nextafter(top, lo));
}

// Replaces the hue with the low eight bits of a draw and keeps saturation and brightness. A grey
// has no saturation, so a new hue leaves it grey.
void CharacterWizard::RandomHue(rgb_color& colour)
{
    hsv_color hsv = RV_ColorOps::Rgb2Hsv(colour);
    hsv.h = static_cast<uint8_t>(NextRandom() & 0xFF);
    colour = RV_ColorOps::Hsv2Rgb(hsv);
}

// The order and number of draws matter: after SeedRandom the same seed gives the same character
// only while each step takes the same draws. Inserting one shifts all later results. Scale,
// NeckWidth, FacialHorizontalCorrection, NoseHeight, the head prop values and StepsPerSecond are
// not drawn and keep their values.
void CharacterWizard::Randomize()
{
    for (CharacterWizardParam* p :
         {&HeadHeight, &TorsoHeight, &LegLength, &ArmLength, &ShoulderWidth, &BellyWidth, &HipWidth,
          &FootLength, &HandLength, &ArmWidth, &LegWidth, &ArmMuscles, &LegMuscles})
        InitRandomValue(*p);
    // Three facial parameters vary only for a Creature; the other types keep the value they had. A
    // Creature therefore uses more draws, and the same seed leads to different later values than
    // for another type.
    const bool creature = CharacterType == CHAR_CREATURE;
    if (creature)
        InitRandomValue(FacialVerticalCorrection);
    InitRandomValue(TopHeadScale);
    InitRandomValue(BottomHeadScale);
    // The middle is the mean of its neighbours and not a draw of its own, so the head's outline
    // cannot jump in or out halfway. Top 1.2 and bottom 0.9 give 1.05.
    MiddleHeadScale.value = (TopHeadScale.value + BottomHeadScale.value) * 0.5f;
    InitRandomValue(MouthSize);
    if (creature)
        InitRandomValue(MouthHeight);
    InitRandomValue(EyeSize);
    if (creature)
        InitRandomValue(EyeHeight);
    InitRandomValue(EyeSpacing);
    InitRandomValue(NoseSize);
    for (CharacterWizardParam* p : {&StepDistance, &StepHeight, &ArmSwing, &TorsoBend})
        InitRandomValue(*p);

    // The arm may be at most three quarters of legs and torso together, measured as shares of the
    // total height. With head 0.7, torso 0.4 and legs 0.4 the total is 1.5, the two shares add up
    // to 0.533 and the reach is 0.4, so a drawn arm of 0.6 becomes 0.4.
    const float t = HeadHeight.value + TorsoHeight.value + LegLength.value;
    fTotalHeight = t;
    fHeadFraction = HeadHeight.value / t;
    fTorsoFraction = TorsoHeight.value / t;
    fLegFraction = LegLength.value / t;
    const float reach = 0.75f * (fLegFraction + fTorsoFraction);
    if (ArmLength.value > reach)
        ArmLength.value = reach;
    // The limits are applied after the reach, so they win if the two disagree.
    if (ArmLength.value < ArmLength.min)
        ArmLength.value = ArmLength.min;
    if (ArmLength.value > ArmLength.max)
        ArmLength.value = ArmLength.max;

    // The Mannequin keeps its skin. A Creature gets any hue at its present saturation and
    // brightness, while the other types take a listed skin colour.
    if (CharacterType != CHAR_MANNEQUIN) {
        if (creature) {
            RandomHue(SkinColor);
        } else {
            const unsigned char* s = kSkinTable[NextRandom() % 13];
            SkinColor = Opaque(s[0], s[1], s[2]);
        }
    }
    const unsigned char* h = kHairTable[NextRandom() % 12];
    HairColor = Opaque(h[0], h[1], h[2]);
    // Gives 1 or 2, so a random character is not drawn without pants or shirt, although type 0
    // exists.
    PantsType = (NextRandom() & 1) ? 2 : 1;
    ShirtType = (NextRandom() & 1) ? 2 : 1;
    // These fixed colours supply only saturation and brightness, as the RandomHue calls below
    // replace their hue. Starting from them keeps rounding from piling up over repeated draws. The
    // Creature and the Mannequin have no base here and vary the colours they already have.
    switch (CharacterType) {
        case CHAR_MAN:
        case CHAR_BOY:
        case CHAR_BIGHEAD:
            PantsColor = Opaque(73, 103, 153);
            ShirtColor = Opaque(178, 46, 46);
            break;
        case CHAR_WOMAN:
        case CHAR_GIRL:
            PantsColor = Opaque(198, 230, 174);
            ShirtColor = Opaque(195, 180, 228);
            break;
        default:
            break;
    }
    RandomHue(ShirtColor);
    RandomHue(PantsColor);
    // Comes last because it compares widths that were drawn independently of each other.
    ValidateParameters();
}

// Makes widths fit each other by changing only ArmWidth, downwards, and BellyWidth, upwards. The
// Mannequin is exempt: its preset belly of 0.1 is narrower than its hip plus leg width of 0.15 +
// 0.05, and would otherwise be widened to 0.2.
void CharacterWizard::ValidateParameters()
{
    if (CharacterType == CHAR_MANNEQUIN)
        return;
    // t is the place of the shoulder width within its limits, 0 to 1. The widest arm allowed grows
    // with it in a straight line, from an eighth of ArmWidth.max to all of it. For the Man, t is
    // 0.282 / 0.74 = 0.381 and the limit about 0.069, so his 0.051 stays.
    const float t = (ShoulderWidth.value - ShoulderWidth.min) / (ShoulderWidth.max - ShoulderWidth.min);
    const float m = ArmWidth.max;
    const float widest = m * 0.125f + (m - 0.125f * m) * t;
    if (ArmWidth.value > widest)
        ArmWidth.value = widest;
    // The belly has to be at least as wide as hip and leg width together. Hips of 0.15 and legs of
    // 0.09 raise a belly of 0.2 to 0.24.
    const float hips = HipWidth.value + LegWidth.value;
    if (BellyWidth.value < hips)
        BellyWidth.value = hips;
}

// ---------------------------------------------------------------------------------------------------
// Presets as messages
// ---------------------------------------------------------------------------------------------------

namespace {

// The parameter a float key names, or null.
CharacterWizardParam* ParamOfKey(CharacterWizard& w, const char* key)
{
    // Save and Load use the returned pointer without a null test, so each key of kind p in
    // kSaveKeys needs a row here.
    static const struct {
        const char* key;
        Param field;
    } kParams[] = {
        {"Scale", &CharacterWizard::Scale},
        {"HeadHeight", &CharacterWizard::HeadHeight},
        {"TorsoHeight", &CharacterWizard::TorsoHeight},
        {"LegLength", &CharacterWizard::LegLength},
        {"ArmLength", &CharacterWizard::ArmLength},
        {"ShoulderWidth", &CharacterWizard::ShoulderWidth},
        {"BellyWidth", &CharacterWizard::BellyWidth},
        {"HipWidth", &CharacterWizard::HipWidth},
        {"FootLength", &CharacterWizard::FootLength},
        {"HandLength", &CharacterWizard::HandLength},
        {"ArmWidth", &CharacterWizard::ArmWidth},
        {"LegWidth", &CharacterWizard::LegWidth},
        {"ArmMuscles", &CharacterWizard::ArmMuscles},
        {"LegMuscles", &CharacterWizard::LegMuscles},
        {"TopHeadScale", &CharacterWizard::TopHeadScale},
        {"MiddleHeadScale", &CharacterWizard::MiddleHeadScale},
        {"BottomHeadScale", &CharacterWizard::BottomHeadScale},
        {"NeckWidth", &CharacterWizard::NeckWidth},
        {"FacialHorizontalCorrection", &CharacterWizard::FacialHorizontalCorrection},
        {"FacialVerticalCorrection", &CharacterWizard::FacialVerticalCorrection},
        {"MouthSize", &CharacterWizard::MouthSize},
        {"MouthHeight", &CharacterWizard::MouthHeight},
        {"EyeSize", &CharacterWizard::EyeSize},
        {"EyeHeight", &CharacterWizard::EyeHeight},
        {"EyeSpacing", &CharacterWizard::EyeSpacing},
        {"NoseSize", &CharacterWizard::NoseSize},
        {"NoseHeight", &CharacterWizard::NoseHeight},
        {"HeadPropSize", &CharacterWizard::HeadPropSize},
        {"HeadPropHeight", &CharacterWizard::HeadPropHeight},
        {"StepsPerSecond", &CharacterWizard::StepsPerSecond},
        {"StepDistance", &CharacterWizard::StepDistance},
        {"StepHeight", &CharacterWizard::StepHeight},
        {"ArmSwing", &CharacterWizard::ArmSwing},
        {"TorsoBend", &CharacterWizard::TorsoBend},
    };
    for (const auto& p : kParams) {
        // Building a std::string compares the text; comparing the two char pointers would compare
        // addresses.
        if (std::string(p.key) == key)
            return &(w.*p.field);
    }
    // The pointer returned above leads into w itself, so Load can write through it; it is valid as
    // long as that wizard.
    return nullptr;
}

// Returns which field the key names, not its content, and the caller applies it to a wizard. As
// with the parameters, Save does not test for null, so each key of kind d needs a row.
QuroDoc* CharacterWizard::*DocOfKey(const char* key)
{
    static const struct {
        const char* key;
        QuroDoc* CharacterWizard::*field;
    } kDocs[] = {
        {"HandDoc", &CharacterWizard::HandDoc},         {"FeetDoc", &CharacterWizard::FeetDoc},
        {"HeadDoc", &CharacterWizard::HeadDoc},         {"MouthDoc", &CharacterWizard::MouthDoc},
        {"EyesDoc", &CharacterWizard::EyesDoc},         {"NoseDoc", &CharacterWizard::NoseDoc},
        {"HeadPropDoc", &CharacterWizard::HeadPropDoc},
    };
    for (const auto& d : kDocs) {
        if (std::string(d.key) == key)
            return d.field;
    }
    return nullptr;
}

// Works like DocOfKey for the keys of kind c; both Save and Load apply the result untested.
rgb_color CharacterWizard::*ColourOfKey(const char* key)
{
    static const struct {
        const char* key;
        rgb_color CharacterWizard::*field;
    } kColourKeys[] = {
        {"SkinColor", &CharacterWizard::SkinColor},   {"HairColor", &CharacterWizard::HairColor},
        {"LineColor", &CharacterWizard::LineColor},   {"PantsColor", &CharacterWizard::PantsColor},
        {"ShirtColor", &CharacterWizard::ShirtColor},
    };
    for (const auto& c : kColourKeys) {
        if (std::string(c.key) == key)
            return c.field;
    }
    return nullptr;
}

}  // namespace

// Writes one entry per row of kSaveKeys in table order, and the kind selects the field's type. It
// changes nothing in the wizard.
void CharacterWizard::Save(RV_Message& message)
{
    for (const SaveKey& k : kSaveKeys) {
        switch (k.kind) {
            case 'p':
                message.Set(k.key, ParamOfKey(*this, k.key)->value);
                break;
            case 'i':
                // The last branch takes any other key of kind i as ShirtType, so a new integer key
                // needs its own test here and in Load. The bool kind works the same way, with
                // ScaleCompensation as its last branch.
                message.Set(k.key, std::string(k.key) == "CharacterType" ? CharacterType
                                   : std::string(k.key) == "PantsType"   ? PantsType
                                                                         : ShirtType);
                break;
            case 'd': {
                QuroDoc* doc = this->*DocOfKey(k.key);
                // Only the document's name is stored, and an empty string when no document is set;
                // the wizard borrows the document itself.
                message.Set(k.key, doc ? doc->Name() : "");
                break;
            }
            case 'c':
                message.Set(k.key, this->*ColourOfKey(k.key));
                break;
            case 'f':
                message.Set(k.key, LineWidth);
                break;
            case 'b':
                message.Set(k.key, std::string(k.key) == "RandomizeLineWidth" ? RandomizeLineWidth
                                                                              : ScaleCompensation);
                break;
            default:
                message.Set(k.key, Name.Buffer());
                break;
        }
    }
}

// Reads the same keys into the same fields as Save. Values are neither clamped nor matched against
// each other here; that matching is left to ValidateParameters.
void CharacterWizard::Load(RV_Message& message)
{
    for (const SaveKey& k : kSaveKeys) {
        switch (k.kind) {
            case 'p':
                message.Get(k.key, &ParamOfKey(*this, k.key)->value);
                break;
            case 'i':
                message.Get(k.key, std::string(k.key) == "CharacterType" ? &CharacterType
                                   : std::string(k.key) == "PantsType"   ? &PantsType
                                                                         : &ShirtType);
                break;
            case 'c':
                message.Get(k.key, &(this->*ColourOfKey(k.key)));
                break;
            case 'f':
                message.Get(k.key, &LineWidth);
                break;
            case 'b':
                message.Get(k.key, std::string(k.key) == "RandomizeLineWidth" ? &RandomizeLineWidth
                                                                              : &ScaleCompensation);
                break;
            case 's':
                message.Get(k.key, &Name);
                break;
            default:  // documents are resolved by the dialog's part lists
                break;
        }
    }
}

// Drops the listed characters without putting anything in their place, so "Tall: Man?" becomes
// "Tall Man". The test for dots runs on the result, because removal can create them: "./." turns
// into ".." and is emptied. Null gives an empty string.
RV_String CharacterWizard::CleanPresetName(const char* name)
{
    std::string out;
    for (const char* p = name ? name : ""; *p; ++p) {
        switch (*p) {
            case '"':
            case '/':
            case '\\':
            case ':':
            case '?':
            case '!':
            case '*':
            case '<':
            case '>':
                break;
            default:
                out += *p;
        }
    }
    // "." and ".." would name the preset folder itself or its parent.
    if (out == "." || out == "..")
        out.clear();
    return RV_String(out.c_str());
}

int CharacterWizard::SavePreset(const char* folder, const char* presetName)
{
    // The cleaned name serves as both the file name and the stored PresetName, so the two agree.
    // It is checked before anything is written.
    const RV_String clean = CleanPresetName(presetName);
    if (clean.IsEmpty() || !folder)
        return -1;
    RV_Message message;
    message.Set("PresetName", clean.Buffer());
    Save(message);
    const std::string path = std::string(folder) + "/" + clean.Buffer();
    message.Save(path.c_str());
    return 0;
}

// A cast to int cuts towards zero, so half is added away from zero on each side: 2.5 gives 3, and
// -2.5 gives -(int)3.0 = -3. Zero takes the second path and gives 0.
int CharacterWizard::SliderRound(float x)
{
    if (x > 0.0f)
        return static_cast<int>(x + 0.5f);
    return -static_cast<int>(0.5f - x);
}

// Expects parameters that ValidateParameters has already adjusted. The total height is a divisor,
// and it stays above zero as long as the three lengths respect their minimum of 0.1.
void CharacterWizard::ComputeDerivedFields(QuroDoc* doc)
{
    fDoc = doc;
    const float t = HeadHeight.value + TorsoHeight.value + LegLength.value;
    fTotalHeight = t;
    fHeadFraction = HeadHeight.value / t;
    // A Creature's head share shrinks as HeadHeight rises: the factor is 1 at the minimum, 0.625
    // at the middle value 0.55 and 0.25 at the maximum. The three shares then no longer add up to
    // one, and fTotalHeight still holds the full sum.
    if (CharacterType == CHAR_CREATURE)
        fHeadFraction *=
            1.0f - 0.75f * (HeadHeight.value - HeadHeight.min) / (HeadHeight.max - HeadHeight.min);
    fTorsoFraction = TorsoHeight.value / t;
    fLegFraction = LegLength.value / t;
    // A missing document or a height that is not positive counts as one pixel, which avoids
    // dividing by zero.
    const int height = doc && doc->Height() > 0 ? doc->Height() : 1;
    // Converts pixels to a share of the document height: 4 pixels at height 800 give 0.005. With
    // compensation and a Scale of 0.5 this becomes 0.01, which scaling the character by 0.5 brings
    // back to 0.005.
    fDocLineWidth = LineWidth / static_cast<float>(height);
    if (ScaleCompensation && Scale.value != 0.0f)
        fDocLineWidth /= Scale.value;
    fUpperArmWidth = ArmWidth.value;
    // The limb narrows to three quarters at the elbow and half at the wrist. A muscle value below
    // 1 thins the joint further, while one above 1 leaves it alone. The Boy's 0.034 gives 0.0255,
    // times 0.979 about 0.025; the Man's 1.405 changes nothing.
    fElbowWidth = 0.75f * ArmWidth.value;
    if (ArmMuscles.value < 1.0f)
        fElbowWidth *= ArmMuscles.value;
    fWristWidth = 0.5f * ArmWidth.value;
    fThighWidth = LegWidth.value;
    // The leg follows the arm's rule with its own muscle value. For the Bighead, 0.027 gives
    // 0.02025 at the knee, reduced by 0.736 to about 0.0149.
    fKneeWidth = 0.75f * LegWidth.value;
    if (LegMuscles.value < 1.0f)
        fKneeWidth *= LegMuscles.value;
    fAnkleWidth = 0.5f * LegWidth.value;
}
