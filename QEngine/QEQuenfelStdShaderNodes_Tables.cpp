/*
 * Builds a constant catalogue of shader node kinds, giving each one its names, its display text
 * and an ordered list of inputs with start values. Small constexpr helpers turn short argument
 * lists into text and input records; the records form one array per family, and kKinds joins those
 * arrays to their kinds by pointer and count. Nothing is allocated or computed at run time, and no
 * text is fetched here: a record holds only table numbers, a literal and a rule for whoever
 * displays it. Other code reaches the data through QEStdKindRows, and since kKinds follows
 * QEStdShaderKind order, a kind's position serves as its index.
 */
#include "QEngine/QEQuenfelStdShaderNodes_Tables.h"

// Rows per family, in catalogue order; each input row lists, in order: internal name, display text,
// type, stored values a, b, c, then menu entries or flags. Display texts are string (82, n) unless
// written otherwise; the rule of each text says what it shows without a table or after a failed fetch.

namespace {

// Short aliases keep the rows below readable. Menus have no alias because Menu() sets kSMPMenu
// itself, so a row made with In() is never a menu.
constexpr SMP_InputType kValue = kSMPValue;
constexpr SMP_InputType kColor = kSMPColor;
constexpr SMP_InputType kVector = kSMPVector;
constexpr SMP_InputType kString = kSMPString;
constexpr SMP_InputType kBool = kSMPBoolean;

// Fills the suffix slot of rows whose label is a single text. Its rule is kNoText and its pointer
// is null, so code that joins suffixes must look at the rule before it reads the text.
constexpr QEStdText kNoSuffix = {0, 0, QEStdTextRule::kNoText, nullptr, false};

// A text known only by its table numbers, with no literal to show in its place. The minor number
// comes first because nearly every text has major 82; Id(1, 87) in kImageMap means major 87, minor
// 1.
constexpr QEStdText Id(int minor, int major = 82)
{
    return {major, minor, QEStdTextRule::kNoText, nullptr, true};
}
// Carries a literal as well as the table numbers. The literal is stored by pointer, so it must
// outlive the tables, which string literals do.
constexpr QEStdText Starting(int minor, const char* text)
{
    return {82, minor, QEStdTextRule::kStartingText, text, true};
}
// Differs from FallbackWithTable in both the rule and the last flag, so changing a row from one
// helper to the other changes two fields, not one.
constexpr QEStdText Fallback(int minor, const char* text)
{
    return {82, minor, QEStdTextRule::kFallbackText, text, false};
}
constexpr QEStdText FallbackWithTable(int minor, const char* text)
{
    return {82, minor, QEStdTextRule::kFallbackWithTable, text, true};
}
// A text that belongs to no table: both numbers are 0 and the literal is the whole label. Used by
// kGamma and by the step and derivative kinds.
constexpr QEStdText Fixed(const char* text)
{
    return {0, 0, QEStdTextRule::kFixedText, text, false};
}

// Builds the ordinary single-label row. In the kValue rows here, a is the start value and lies
// between b and c: Exposure stores 4, 0, 16. In kColor and kVector rows the three numbers are the
// components instead, so they must not be read as a range.
constexpr QEStdInputRow In(const char* name, QEStdText display, SMP_InputType type, float a, float b, float c,
                           uint8_t flags = 0)
{
    // The null pointer and the 0 after it are the menu entries and their count; they have to stay
    // paired, as readers have no other sign of how long the list is.
    return {name, display, kNoSuffix, type, a, b, c, nullptr, 0, flags};
}
// A length: shown in the user's display unit.
constexpr QEStdInputRow Length(const char* name, QEStdText display, float a, float b, float c)
{
    // Stores a, b and c exactly as written and only sets the flag, so the start value and both
    // limits are in the same unscaled unit. A length entered through In() would lack the flag and
    // be treated as a plain number.
    return In(name, display, kValue, a, b, c, kQEStdUnitScaled);
}
// Takes the entries by array reference so that N is deduced and the stored count cannot drift from
// the list; a plain pointer does not compile here. The row keeps the address, so the entries need
// static storage, as the arrays at namespace scope have. The chosen entry is counted from 1:
// Image_Mapped stores 4 with four entries. Inserting an entry ahead of others therefore changes
// what a stored number selects.
template <int N>
constexpr QEStdInputRow Menu(const char* name, QEStdText display, float a, float b, float c,
                             const QEStdText (&entries)[N])
{
    return {name, display, kNoSuffix, kSMPMenu, a, b, c, entries, N, 0};
}
// Display text `display` directly followed by `suffix`.
constexpr QEStdInputRow Joined(const char* name, QEStdText display, QEStdText suffix, float a, float b,
                               float c)
{
    // No separator is stored between the two texts, so any space wanted must be part of one of
    // them. The row type is fixed to kValue, with no menu and no flags.
    return {name, display, suffix, kValue, a, b, c, nullptr, 0, 0};
}

// Expands to two initialisers, the array's address and its length, which fill two neighbouring
// fields of a kKinds row. The argument must be a real array: with a pointer the division would
// give a meaningless count. Kinds without inputs write nullptr, 0 by hand.
#define QE_INPUTS(rows) rows, int32_t(sizeof(rows) / sizeof((rows)[0]))

// Listing this constant in an array copies the row, so an edit here reaches each family that names
// it. kPhong spells out its own row and has to be edited separately.
constexpr QEStdInputRow kNormalsForward = In("Normals_Forward", Id(560), kBool, 0, 0, 1);

// Shared by the fBm, turbulence and pattern nodes and by the brick and tile nodes.
constexpr QEStdText kNoiseTypeEntries[] = {Fallback(570, "Original"), Fallback(571, "Improved")};
// Each family that ends with this row holds its own copy, but the copies point to the same two
// entries. The start value 1 selects "Original". kNoise and kFractalSum do not offer this choice.
constexpr QEStdInputRow kNoiseType = Menu("Noise_Type", Id(569), 1, 0, 2, kNoiseTypeEntries);

// ---- Lighting: diffuse and specular terms ----

constexpr QEStdInputRow kDiffuse[] = {
    In("Diffuse_Color", Id(197), kColor, 1, 1, 1),
    In("Diffuse_Value", Id(198), kValue, 1, 0, 1),
    kNormalsForward,
};
// The names Kd and Roughness recur in other families with other text ids and ranges: Kd runs from
// 0 to 1 here but from 0 to 10 in kSkin. An input name is only meaningful together with its kind.
constexpr QEStdInputRow kClay[] = {
    In("Color", Id(193), kColor, 1, 1, 1),
    In("Kd", Id(194), kValue, 1, 0, 1),
    In("Roughness", Id(195), kValue, 0.1f, 0, 1),
};
// After three controls come nine vectors, grouped by the first digit of their names as 1, 3 and 5
// rows. They are kVector rather than kColor because several components are negative, while the
// colour rows in these tables stay within 0 to 1. The nine start values belong together as one
// set, so replace them together.
constexpr QEStdInputRow kProbeLight[] = {
    In("Exposure", Id(200), kValue, 4, 0, 16),
    In("Saturation", Id(201), kValue, 1, 0, 2),
    In("SurfaceColor", Id(202), kColor, 1, 1, 1),
    In("L00", Id(203), kVector, 0.078908f, 0.04371f, 0.054161f),
    In("L1_1", Id(204), kVector, 0.039499f, 0.034989f, 0.060488f),
    In("L10", Id(205), kVector, -0.033974f, -0.018236f, -0.02694f),
    In("L11", Id(206), kVector, -0.029213f, -0.005562f, 0.000944f),
    In("L2_2", Id(207), kVector, -0.011141f, -0.00509f, -0.012231f),
    In("L2_1", Id(208), kVector, -0.02624f, -0.022401f, -0.047479f),
    In("L2_0", Id(209), kVector, -0.01557f, -0.009471f, -0.014733f),
    In("L21", Id(210), kVector, 0.056014f, 0.021444f, 0.013915f),
    In("L22", Id(211), kVector, 0.021205f, -0.005432f, -0.030374f),
};
// Where two rows share a line, the array order reads across and then down: LightColor, DarkColor,
// InkColor, Spread, LineWidth. Reflowing the lines must keep that order.
constexpr QEStdInputRow kToon[] = {
    In("LightColor", Id(213), kColor, 1, 0.8f, 0.5f), In("DarkColor", Id(214), kColor, 0.5f, 0.2f, 0),
    In("InkColor", Id(215), kColor, 0.2f, 0.1f, 0),   In("Spread", Id(216), kValue, 0.2f, 0, 1),
    In("LineWidth", Id(217), kValue, 1, 0, 10),       kNormalsForward,
};
// The direction is stored as three separate kValue rows rather than one kVector, starting at (0,
// 1, 0). Each part has a range of 0 to 1, so negative directions lie outside the listed limits.
constexpr QEStdInputRow kAnisotropic[] = {
    In("Specular_Color", Id(89), kColor, 1, 1, 1),  In("Specular_Value", Id(90), kValue, 1, 0, 1),
    In("u_Roughness", Id(91), kValue, 0.05f, 0, 1), In("v_Roughness", Id(92), kValue, 0.05f, 0, 1),
    In("xdir_x", Id(93), kValue, 0, 0, 1),          In("xdir_y", Id(94), kValue, 1, 0, 1),
    In("xdir_z", Id(95), kValue, 0, 0, 1),          kNormalsForward,
};
// Normals_Forward is written out because it uses the kStartingText rule with a literal, where
// kNormalsForward has no literal. Both refer to text 560.
constexpr QEStdInputRow kPhong[] = {
    In("Specular_Color", Id(97), kColor, 1, 1, 1),
    In("Specular_Value", Id(98), kValue, 1, 0, 1),
    In("Size", Id(99), kValue, 0.05f, 0, 1),
    In("Normals_Forward", Starting(560, "Normals_Forward"), kBool, 0, 0, 1),
};
// The strength input is called Ks here but Specular_Value in kPhong, kAnisotropic and kSpecular,
// so code looking up inputs by name cannot use one name for all of them.
constexpr QEStdInputRow kGlossy[] = {
    In("Specular_Color", Id(101), kColor, 1, 1, 1),
    In("Ks", Id(102), kValue, 1, 0, 1),
    In("Roughness", Id(103), kValue, 0.1f, 0, 1),
    In("Sharpness", Id(104), kValue, 0.1f, 0, 1),
    kNormalsForward,
};
constexpr QEStdInputRow kBlinn[] = {
    In("Specular_Color", Id(106), kColor, 1, 1, 1),
    In("Eccentricity", Id(107), kValue, 0.5f, 0, 1),
    In("SpecularRollOff", Id(108), kValue, 0.1f, 0, 1),
    In("Reflectivity", Id(109), kValue, 1, 0, 1),
    kNormalsForward,
};
// Has the same inputs as kGlossy apart from Sharpness and the name of the strength input, but
// Roughness starts at 0.05 instead of 0.1.
constexpr QEStdInputRow kSpecular[] = {
    In("Specular_Color", Id(111), kColor, 1, 1, 1),
    In("Specular_Value", Id(112), kValue, 1, 0, 1),
    In("Roughness", Id(113), kValue, 0.05f, 0, 1),
    kNormalsForward,
};

// ---- Lighting: skin, velvet, hair and scattering ----

constexpr QEStdInputRow kSkin[] = {
    In("SkinColor", Id(288), kColor, 226.0f / 255.0f, 168.0f / 255.0f, 147.0f / 255.0f),
    In("SheenColor", Id(289), kColor, 1, 245.0f / 255.0f, 235.0f / 255.0f),
    In("Ka", Id(290), kValue, 0.25f, 0, 1),
    In("Kd", Id(291), kValue, 2, 0, 10),
    In("Ks", Id(292), kValue, 1.5f, 0, 10),
    In("Thickness", Id(293), kValue, 0.5f, 0, 4),
    In("eta", Id(294), kValue, 1.4f, 1, 2),
};
// Edginess is the one value here whose range leaves 0 to 1: it starts at 10, the middle of 0 to
// 20.
constexpr QEStdInputRow kVelvet[] = {
    In("Velvet_Color", Id(296), kColor, 0, 0.25f, 1),
    In("Velvet_Sheen", Id(297), kColor, 0.25f, 0.25f, 0.25f),
    In("Ka", Id(298), kValue, 0, 0, 1),
    In("Kd", Id(299), kValue, 0.5f, 0, 1),
    In("Ks", Id(300), kValue, 0.1f, 0, 1),
    In("Roughness", Id(301), kValue, 0.05f, 0, 1),
    In("Edginess", Id(302), kValue, 10, 0, 20),
    kNormalsForward,
};
// The text ids do not follow row order: Roughness uses 427 and Opaque_In_Shadow 563, amid a run
// from 326 to 329. Take ids from the rows, never by counting on from the first. Roughness also has
// a lower limit of 0.001, so zero is outside its range.
constexpr QEStdInputRow kHair[] = {
    In("Root_Color", Id(326), kColor, 0.25f, 0.1f, 0),
    In("Tip_Color", Id(327), kColor, 1, 1, 0.5f),
    In("Specular_Color", Id(328), kColor, 0.8f, 0.6f, 0.4f),
    In("Roughness", Id(427), kValue, 0.04f, 0.001f, 10),
    In("Root_Transparency", Id(329), kValue, 0.1f, 0, 1),
    In("Opaque_In_Shadow", Id(563), kBool, 0, 0, 1),
};
constexpr QEStdText kAttenuateEntries[] = {Starting(583, "None"), Starting(584, "Light"),
                                           Starting(585, "Strong")};
// Attenuate starts at 1, which is "None", and its third stored value, 3, equals the number of
// entries.
constexpr QEStdInputRow kFastScatter[] = {
    In("Color", Starting(581, "Color"), kColor, 1, 1, 1),
    Menu("Attenuate", Starting(582, "Attenuate"), 1, 0, 3, kAttenuateEntries),
};
// Only depth and RayBias are lengths and follow the display unit; Eta, Samples and the colours do
// not. Text 551 is shared with the RayBias rows of other families, but here it uses the
// kStartingText rule instead of kFallbackText.
constexpr QEStdInputRow kScatter[] = {
    In("Eta", Starting(576, "Eta"), kValue, 1.5f, 0, 100),
    In("Color", Starting(577, "Color"), kColor, 1, 1, 1),
    In("Color2", Starting(578, "Color2"), kColor, 1, 1, 1),
    Length("depth", Starting(579, "depth"), 1, 0, 100),
    In("Samples", Starting(580, "Samples"), kValue, 3, 1, 1000),
    Length("RayBias", Starting(551, "RayBias"), 0.4644f, 0, 1000000),
};

// ---- Lighting: ray-traced and environment ----

constexpr QEStdInputRow kReflect[] = {
    In("Background", Id(398), kColor, 0, 0, 0),
    In("Quality", Id(399), kValue, 0.2f, 0, 1),
    In("Diffusion", Id(400), kValue, 0, 0, 100),
    Length("RayBias", Fallback(551, "RayBias"), 0.3f, 0, 1000000),
};
// RayBias starts at 0.85 here, against 0.3 in kReflect and 0.4644 in kScatter and kGather. The
// start value belongs to the family, so these rows cannot be merged into one shared constant.
constexpr QEStdInputRow kRefract[] = {
    In("Background", Id(402), kColor, 0, 0, 0),
    In("Index_of_Refraction", Id(403), kValue, 1.2f, 1, 4),
    In("Quality", Id(404), kValue, 0.2f, 0, 1),
    In("Diffusion", Id(405), kValue, 0, 0, 100),
    Length("RayBias", Fallback(551, "RayBias"), 0.85f, 0, 1000000),
};
// Uses texts 402 to 405 again from kRefract, so Index_of_Reflection and Index_of_Refraction show
// the same table text although their internal names differ. Changing one of those ids for a single
// kind means changing it in that kind's array only. Unlike kRefract, this list has no RayBias row.
constexpr QEStdInputRow kRaytraceFresnel[] = {
    In("Background", Id(402), kColor, 0, 0, 0),
    In("Index_of_Reflection", Id(403), kValue, 1.2f, 1, 4),
    In("Quality", Id(404), kValue, 0.2f, 0, 1),
    In("Diffusion", Id(405), kValue, 0, 0, 100),
};
// For EvaluateInGI the internal name and the literal label differ on purpose of display: lookups
// need the former, while "Evaluate in IDL" is only shown.
constexpr QEStdInputRow kAmbientOcclusion[] = {
    In("Samples", Fallback(541, "Samples"), kValue, 3, 1, 30),
    Length("MaxDist", Fallback(550, "MaxDist"), 7.74f, 0, 100),
    // One float step below the float nearest 0.2064.
    Length("RayBias", Fallback(551, "RayBias"), 0.20639999f, 0, 100),
    In("Strength", Fallback(552, "Strength"), kValue, 1, 0, 10),
    In("EvaluateInGI", Fallback(604, "Evaluate in IDL"), kBool, 0, 0, 1),
};
// Samples shares text 541 with kAmbientOcclusion but differs in rule, start value and upper limit:
// 5 of at most 1000 here, 3 of at most 30 there.
constexpr QEStdInputRow kGather[] = {
    In("Samples", Starting(541, "Samples"), kValue, 5, 1, 1000),
    Length("MaxDist", Starting(574, "MaxDist"), 1032, 0, 1000000),
    Length("RayBias", Fallback(551, "RayBias"), 0.4644f, 0, 1000000),
    In("Angle", Starting(575, "Angle"), kValue, 180, 0, 180),
};
constexpr QEStdInputRow kSphereMap[] = {
    In("Color", Id(408), kColor, 1, 1, 1),
    In("Rotation", Id(409), kVector, 0, 0, 0),
};

// ---- 3D textures: noise ----

constexpr QEStdInputRow kNoise[] = {
    In("x_Index", Id(182), kValue, 4, 0, 10), In("y_Index", Id(183), kValue, 4, 0, 10),
    In("z_Index", Id(184), kValue, 4, 0, 10), In("min", Id(185), kValue, 0, 0, 1),
    In("max", Id(186), kValue, 1, 0, 1),
};
// Signed stores 1, 0, 0, so it starts switched on; the trailing numbers of a kBool row are not a
// usable range.
constexpr QEStdInputRow kFbm[] = {
    In("Signed", Id(163), kBool, 1, 0, 0),
    In("Fractal_Increment", Id(164), kValue, 0.5f, 0, 4),
    In("Frequency_Gap", Id(165), kValue, 2.186f, 0, 4),
    In("Octaves", Id(166), kValue, 8, 0, 20),
    In("x_Index", Id(167), kValue, 4, 0, 10),
    In("y_Index", Id(168), kValue, 4, 0, 10),
    In("z_Index", Id(169), kValue, 4, 0, 10),
    In("Bottom", Id(170), kValue, 0, 0, 1),
    In("Bias", Id(171), kValue, 0.5f, 0, 1),
    In("Gain", Id(172), kValue, 0.5f, 0, 1),
    kNoiseType,
};
// Repeats most input names of kFbm, yet each row has its own text id (x_Index is 174 here and 167
// there), which is why the rows are not shared constants.
constexpr QEStdInputRow kTurbulence[] = {
    In("x_Index", Id(174), kValue, 4, 0, 10), In("y_Index", Id(175), kValue, 4, 0, 10),
    In("z_Index", Id(176), kValue, 4, 0, 10), In("Octaves", Id(177), kValue, 8, 0, 20),
    In("Bottom", Id(178), kValue, 0, 0, 1),   In("Bias", Id(179), kValue, 0.5f, 0, 1),
    In("Gain", Id(180), kValue, 0.5f, 0, 1),  kNoiseType,
};
// Bottom starts at 0.5, whereas it starts at 0 in kFbm and kTurbulence.
constexpr QEStdInputRow kFractalSum[] = {
    In("x_Index", Id(155), kValue, 4, 0, 10),  In("y_Index", Id(156), kValue, 4, 0, 10),
    In("z_Index", Id(157), kValue, 4, 0, 10),  In("Octaves", Id(158), kValue, 8, 0, 20),
    In("Bottom", Id(159), kValue, 0.5f, 0, 1), In("Bias", Id(160), kValue, 0.5f, 0, 1),
    In("Gain", Id(161), kValue, 0.5f, 0, 1),
};

// ---- 3D textures: patterns ----

constexpr QEStdText kCellModeEntries[] = {Id(471), Id(472), Id(473), Id(474), Id(475)};
// The three scale labels are joined from two texts: the literals "Scale" and "X" give "ScaleX",
// with no space. All three rows share text 468, so changing it relabels every axis.
// Global_coordinates has a lower-case c here, unlike the same input in the other pattern families,
// which matters to any exact name comparison.
constexpr QEStdInputRow kCellular[] = {
    In("Color1", Id(464), kColor, 1, 1, 1),
    In("Intensity1", Id(465), kValue, 1, 0, 1),
    In("Color2", Id(466), kColor, 0, 0, 0),
    In("Intensity2", Id(467), kValue, 1, 0, 1),
    Joined("ScaleX", FallbackWithTable(468, "Scale"), FallbackWithTable(119, "X"), 1, 0, 1),
    Joined("ScaleY", FallbackWithTable(468, "Scale"), FallbackWithTable(120, "Y"), 1, 0, 1),
    Joined("ScaleZ", FallbackWithTable(468, "Scale"), FallbackWithTable(121, "Z"), 1, 0, 1),
    In("RandomColor", Id(469), kBool, 0, 0, 1),
    Menu("cellMode", Id(470), 1, 0, 0, kCellModeEntries),
    In("Jitter", Id(476), kValue, 0.5f, 0, 1),
    In("Turbulence", Id(477), kValue, 0, 0, 1),
    In("Global_coordinates", Id(478), kBool, 0, 0, 1),
    kNoiseType,
};
// The cloud, spot, marble, granite and wood lists all end with Global_Coordinates followed by the
// shared noise menu, at positions that depend on the length of each list.
constexpr QEStdInputRow kClouds[] = {
    In("Sky_Color", Id(304), kColor, 0, 0, 1),
    In("Cloud_Color", Id(305), kColor, 1, 1, 1),
    In("Scale", Id(306), kValue, 1, 0, 10),
    In("Complexity", Id(307), kValue, 6, 0, 10),
    In("Bottom", Id(308), kValue, 0.2f, 0, 1),
    In("Bias", Id(309), kValue, 0.5f, 0, 1),
    In("Gain", Id(310), kValue, 0.6f, 0, 1),
    In("Global_Coordinates", Id(311), kBool, 0, 0, 1),
    kNoiseType,
};
constexpr QEStdInputRow kSpots[] = {
    In("Base_Color", Id(313), kColor, 1, 0, 0),
    In("Spot_Color", Id(314), kColor, 1, 1, 1),
    In("Spot_Size", Id(315), kValue, 4, 0, 10),
    In("Softness", Id(316), kValue, 0, 0, 1),
    In("Threshold", Id(317), kValue, 0.25f, 0, 1),
    In("Global_Coordinates", Id(318), kBool, 0, 0, 1),
    kNoiseType,
};
constexpr QEStdInputRow kMarble[] = {
    In("Base_Color", Id(320), kColor, 1, 1, 1),
    In("Veins", Id(321), kColor, 0, 0, 0),
    In("Scale", Id(322), kValue, 1, 0, 10),
    In("Turbulence", Id(323), kValue, 1, 0, 4),
    In("Global_Coordinates", Id(324), kBool, 0, 0, 1),
    kNoiseType,
};
// Shades starts at 4, the top of its range, so a new node can only be lowered within the listed
// limits.
constexpr QEStdInputRow kGranite[] = {
    In("Base_Color", Id(331), kColor, 1, 1, 1),
    In("Spot_Color", Id(332), kColor, 0, 0, 0),
    In("Scale", Id(333), kValue, 1, 0, 10),
    In("Shades", Id(334), kValue, 4, 0, 4),
    In("Balance", Id(335), kValue, 0.5f, 0, 1),
    In("Global_Coordinates", Id(336), kBool, 0, 0, 1),
    kNoiseType,
};
constexpr QEStdInputRow kWood[] = {
    In("Light_Wood", Id(338), kColor, 0.438f, 0.23f, 0.126f),
    In("Dark_Wood", Id(339), kColor, 0.357f, 0, 0),
    In("Scale", Id(340), kValue, 1, 0, 10),
    In("Turbulence", Id(341), kValue, 1, 0, 4),
    In("Global_Coordinates", Id(342), kBool, 0, 0, 1),
    kNoiseType,
};
// Shares texts 591 and 592 with kWave2D, but frequency may go down to 0 here and only to 1 there.
constexpr QEStdInputRow kWave3D[] = {
    In("x", Starting(593, "x"), kValue, 1, -10, 10),
    In("y", Starting(594, "y"), kValue, 1, -10, 10),
    In("z", Starting(595, "z"), kValue, 1, -10, 10),
    In("frequency", Starting(591, "frequency"), kValue, 2, 0, 10),
    In("phase", Starting(592, "phase"), kValue, 0, 0, 10),
};

// ---- Variables ----

// The factors of the normal and position nodes.
constexpr QEStdInputRow kFactors[] = {
    In("x", Id(115), kValue, 1, 0, 1),
    In("y", Id(116), kValue, 1, 0, 1),
    In("z", Id(117), kValue, 1, 0, 1),
};

// ---- Math and colour ----

constexpr QEStdInputRow kBlender[] = {
    In("Input_1", Id(81), kColor, 1, 1, 1),
    In("Input_2", Id(82), kColor, 1, 1, 1),
    In("Blending", Id(83), kValue, 0.5f, 0, 1),
};
constexpr QEStdInputRow kEdgeBlend[] = {
    In("Inner_Color", Id(85), kColor, 1, 1, 1),
    In("Outer_Color", Id(86), kColor, 0, 0, 0),
    In("Attenuation", Id(87), kValue, 0.4f, 0, 20),
};
// Component is a plain value from 1 to 3, not a menu, so it has no entry texts and nothing in the
// row limits it to whole numbers.
constexpr QEStdInputRow kComp[] = {
    In("Component", Id(123), kValue, 1, 1, 3),
    In("Color", Id(124), kColor, 0, 0, 0),
    In("Point", Id(125), kVector, 0, 0, 0),
};
// The 24 operations, add first; each kind has its own run of texts.
constexpr QEStdText kMathEntries[] = {
    Id(128), Id(129), Id(130), Id(131), Id(132), Id(133), Id(134), Id(135),
    Id(136), Id(137), Id(138), Id(139), Id(140), Id(141), Id(142), Id(143),
    Id(144), Id(145), Id(146), Id(147), Id(148), Id(149), Id(150), Id(151),
};
// Runs parallel to kMathEntries with its own ids: choice k is text 219 + k here and 127 + k there,
// so choice 24 is 243 and 151. Keep both lists in the same order if an operation is to have the
// same number in both kinds.
constexpr QEStdText kColorMathEntries[] = {
    Id(220), Id(221), Id(222), Id(223), Id(224), Id(225), Id(226), Id(227),
    Id(228), Id(229), Id(230), Id(231), Id(232), Id(233), Id(234), Id(235),
    Id(236), Id(237), Id(238), Id(239), Id(240), Id(241), Id(242), Id(243),
};
// The menu's second and third stored values are 0, so they give neither limits nor a count; the
// number of operations comes from the entry array. The start value 1 selects add.
constexpr QEStdInputRow kMathFunctions[] = {
    Menu("Math_Argument", Id(127), 1, 0, 0, kMathEntries),
    In("Value_1", Id(152), kValue, 1, 0, 100),
    In("Value_2", Id(153), kValue, 0, 0, 100),
};
// Has the same internal names as kMathFunctions, but both operands are kColor, so their three
// numbers are components: Value_1 starts white and Value_2 black.
constexpr QEStdInputRow kColorMath[] = {
    Menu("Math_Argument", Id(219), 1, 0, 0, kColorMathEntries),
    In("Value_1", Id(244), kColor, 1, 1, 1),
    In("Value_2", Id(245), kColor, 0, 0, 0),
};
constexpr QEStdText kColorModeEntries[] = {Id(251), Id(252), Id(253)};
// The first three inputs are separate values rather than one colour, starting at 1, 0, 0.
constexpr QEStdInputRow kUserDefined[] = {
    In("Red", Id(247), kValue, 1, 0, 1),
    In("Green", Id(248), kValue, 0, 0, 1),
    In("Blue", Id(249), kValue, 0, 0, 1),
    // A new node stores 0: none of the three colour models.
    Menu("Color_Mode", Id(250), 0, 1, 3, kColorModeEntries),
};
constexpr QEStdInputRow kSimpleColor[] = {
    In("Color", Id(456), kColor, 1, 1, 1),
};
// The stops are written as fractions of 255, with float literals on both sides: 150.0f / 255.0f is
// about 0.588, while 150 / 255 in integers would give 0. Full channels are written simply as 1.
constexpr QEStdInputRow kColorRamp[] = {
    In("Color1", Id(458), kColor, 150.0f / 255.0f, 52.0f / 255.0f, 0),
    In("Color2", Id(459), kColor, 252.0f / 255.0f, 114.0f / 255.0f, 7.0f / 255.0f),
    In("Color3", Id(460), kColor, 1, 216.0f / 255.0f, 39.0f / 255.0f),
    In("Color4", Id(461), kColor, 1, 249.0f / 255.0f, 238.0f / 255.0f),
    In("Input", Id(462), kValue, 1, 0, 10),
};
// Color is labelled from the table alone, while the other three rows carry literals with the
// kFallbackText rule.
constexpr QEStdInputRow kHSV[] = {
    In("Color", Id(417), kColor, 1, 1, 1),
    In("Hue", Fallback(600, "Hue"), kValue, 1, 0, 1),
    In("Saturation", Fallback(601, "Saturation"), kValue, 1, 0, 1),
    In("Value", Fallback(602, "Value"), kValue, 1, 0, 1),
};
// Labels are fixed texts, so they do not come from the table. Use_Custom_Gamma starts on. Gamma's
// lower limit is above zero, so the reciprocal of a value within the range stays finite: 1 /
// 0.0005 is 2000.
constexpr QEStdInputRow kGamma[] = {
    In("Color", Fixed("Color"), kColor, 1, 1, 1),
    In("Inverse", Fixed("Inverse"), kBool, 0, 0, 1),
    In("Use_Custom_Gamma", Fixed("Use Custom Gamma"), kBool, 1, 0, 1),
    In("Gamma", Fixed("Gamma"), kValue, 2.2f, 0.0005f, 1000),
};
constexpr QEStdInputRow kPosterize[] = {
    In("Color", Starting(587, "Color"), kColor, 1, 1, 1),
    In("Levels", Starting(588, "Levels"), kValue, 4, 0, 100),
};

// ---- 2D textures ----

constexpr QEStdText kTextureCoordsEntries[] = {Id(370), Id(371), Id(372), Id(373), Id(374), Id(375)};
constexpr QEStdText kImageMappedEntries[] = {Id(377), Id(378), Id(379), Id(380)};
// Choices count from 1, so the 3 stored by the Filtering row selects the last entry, and appending
// a further entry would leave that start value unchanged in meaning.
constexpr QEStdText kFilteringEntries[] = {Starting(377, "None"), Starting(598, "Fast"),
                                           Starting(599, "Quality")};
// Image_Source is the one kString row in the catalogue, and its -1 is an index, not a lower limit,
// so code that treats a, b and c as a range must check the type first. Index 0 is a possible
// texture, which is why "none" needs a negative number. Auto_Fit takes its label from major 87
// instead of 82.
constexpr QEStdInputRow kImageMap[] = {
    // The text is the image file's path; the values hold the renderer texture index, -1 for none.
    In("Image_Source", Id(364), kString, -1, 0, 0),
    In("Auto_Fit", Id(1, 87), kBool, 0, 0, 0),
    In("U_Scale", Id(365), kValue, 1, -1, 1),
    In("V_Scale", Id(366), kValue, 1, -1, 1),
    In("U_Offset", Id(367), kValue, 0, 0, 1),
    In("V_Offset", Id(368), kValue, 0, 0, 1),
    Menu("Texture_Coords", Id(369), 1, 0, 0, kTextureCoordsEntries),
    Menu("Image_Mapped", Id(376), 4, 0, 0, kImageMappedEntries),
    In("Background", Id(381), kColor, 1, 1, 1),
    In("Global_Coordinates", Id(382), kBool, 0, 0, 1),
    In("Mirror_U", Id(383), kBool, 0, 0, 0),
    In("Mirror_V", Id(384), kBool, 0, 0, 0),
    In("Texture_Strength", Id(385), kValue, 1, 0, 1),
    Menu("Filtering", Starting(597, "Filtering"), 3, 0, 0, kFilteringEntries),
};
// U_Offset and V_Offset run from 0 to 1 here but from -1 to 1 in kTile, so limits cannot be
// carried over between the two kinds.
constexpr QEStdInputRow kBrick[] = {
    In("Brick_Color", Id(387), kColor, 1, 0, 0),
    In("Mortar_Color", Id(388), kColor, 1, 1, 1),
    In("Brick_Width", Id(389), kValue, 0.25f, 0, 1),
    In("Brick_Height", Id(390), kValue, 0.08f, 0, 1),
    In("Mortar_Width", Id(391), kValue, 0.15f, 0, 1),
    In("Turbulence", Id(392), kValue, 0, 0, 1),
    In("Softness", Id(393), kValue, 0.035f, 0, 1),
    In("Noise", Id(394), kValue, 0, 0, 1),
    In("U_Offset", Id(395), kValue, 0, 0, 1),
    In("V_Offset", Id(396), kValue, 0, 0, 1),
    kNoiseType,
};
// Two entries each while the third stored value is 3: that is how the kind is built.
constexpr QEStdText kTileShape1Entries[] = {Id(346), Id(347)};
constexpr QEStdText kTileShape2Entries[] = {Id(351), Id(352)};
// The two shape menus must take their length from the entry count, 2, and not from the stored 3.
// The text ids skip 348 and 353, so ids after each menu do not follow on from its last entry.
constexpr QEStdInputRow kTile[] = {
    In("Tile_1", Id(344), kColor, 0, 0, 1),
    Menu("Tile_Shape_1", Id(345), 1, 1, 3, kTileShape1Entries),
    In("Tile_2", Id(349), kColor, 1, 0, 0),
    Menu("Tile_Shape_2", Id(350), 1, 1, 3, kTileShape2Entries),
    In("Mortar_Color", Id(354), kColor, 1, 1, 1),
    In("Tile_Width", Id(355), kValue, 0.1f, 0, 1),
    In("Tile_Height", Id(356), kValue, 0.1f, 0, 1),
    In("Mortar_Thickness", Id(357), kValue, 0.01f, 0, 1),
    In("Turbulence", Id(358), kValue, 0, 0, 1),
    In("Softness", Id(359), kValue, 0.03f, 0, 1),
    In("Noise", Id(360), kValue, 0, 0, 1),
    In("U_Offset", Id(361), kValue, 0, -1, 1),
    In("V_Offset", Id(362), kValue, 0, -1, 1),
    kNoiseType,
};
// Scales and Height accept negative values down to -100, and Bias and Gain go from -10 to 10,
// unlike the 0 to 1 of the same names in the noise families.
constexpr QEStdInputRow kWeave[] = {
    In("Color_1", Id(447), kColor, 1, 1, 1),
    In("Color_2", Id(448), kColor, 1, 1, 1),
    In("Base_Color", Id(449), kColor, 0.2f, 0.2f, 0.2f),
    In("U_Scale", Id(450), kValue, 1, -100, 100),
    In("V_Scale", Id(451), kValue, 1, -100, 100),
    In("Height", Id(452), kValue, 1, -100, 100),
    In("Bias", Id(453), kValue, 0.65f, -10, 10),
    In("Gain", Id(454), kValue, 0.9f, -10, 10),
};
constexpr QEStdInputRow kWave2D[] = {
    In("u_pos", Starting(589, "u_pos"), kValue, 0.5f, 0, 1),
    In("v_pos", Starting(590, "v_pos"), kValue, 0.5f, 0, 1),
    In("frequency", Starting(591, "frequency"), kValue, 2, 1, 10),
    In("phase", Starting(592, "phase"), kValue, 0, 0, 10),
};

// In QEStdShaderKind order.
const QEStdKindRow kKinds[] = {
    {"diffuse", "Diffuse", Id(196), QE_INPUTS(kDiffuse), true},
    {"clay", "Clay", Id(192), QE_INPUTS(kClay), true},
    {"probeLight", "ProbeLight", Id(199), QE_INPUTS(kProbeLight), true},
    {"toon", "Toon", Id(212), QE_INPUTS(kToon), true},
    {"aniso", "Anisotropic", Id(88), QE_INPUTS(kAnisotropic), true},
    {"phong", "Phong", Id(96), QE_INPUTS(kPhong), true},
    {"glossy", "Glossy", Id(100), QE_INPUTS(kGlossy), true},
    {"blinn", "Blinn", Id(105), QE_INPUTS(kBlinn), true},
    {"specular", "Specular", Id(110), QE_INPUTS(kSpecular), true},
    {"skin", "Skin", Id(287), QE_INPUTS(kSkin), true},
    {"velvet", "Velvet", Id(295), QE_INPUTS(kVelvet), true},
    {"hair", "Hair", Id(325), QE_INPUTS(kHair), true},
    {"fastscatter", "fastscatter", Starting(557, "Fastscatter"), QE_INPUTS(kFastScatter), true},
    {"scatter", "scatter", Starting(556, "Scatter"), QE_INPUTS(kScatter), true},
    {"reflect", "Reflect", Id(397), QE_INPUTS(kReflect), true},
    {"refract", "Refract", Id(401), QE_INPUTS(kRefract), true},
    {"fresnel", "fresnel", Id(562), QE_INPUTS(kRaytraceFresnel), true},
    {"ambient_occlusion", "ambient_occlusion", Starting(554, "Ambient_Occlusion"),
     QE_INPUTS(kAmbientOcclusion), true},
    {"gather", "gather", Starting(555, "Gather"), QE_INPUTS(kGather), true},
    {"sphere_map", "Sphere_Map", Id(406), QE_INPUTS(kSphereMap), true},
    {"noise", "Noise", Id(181), QE_INPUTS(kNoise), true},
    {"fbm", "fBm", Id(162), QE_INPUTS(kFbm), true},
    {"turbulence", "Turbulence", Id(173), QE_INPUTS(kTurbulence), true},
    {"fractal_sum", "Fractal_Sum", Id(154), QE_INPUTS(kFractalSum), true},
    {"cellular", "Cellular", Id(463), QE_INPUTS(kCellular), true},
    {"clouds", "Clouds", Id(303), QE_INPUTS(kClouds), true},
    {"spots", "Spots", Id(312), QE_INPUTS(kSpots), true},
    {"marble", "Marble", Id(319), QE_INPUTS(kMarble), true},
    {"granite", "Granite", Id(330), QE_INPUTS(kGranite), true},
    {"wood", "Wood", Id(337), QE_INPUTS(kWood), true},
    {"wave3d", "wave3d", Starting(558, "Wave3d"), QE_INPUTS(kWave3D), true},
    {"N", "N", Id(114), QE_INPUTS(kFactors), true},
    {"P", "P", Id(118), QE_INPUTS(kFactors), true},
    {"frame_number", "Frame_Number", Id(187), nullptr, 0, true},
    {"s", "u_Texture_Coordinate", Id(190), nullptr, 0, true},
    {"t", "v_Texture_Coordinate", Id(191), nullptr, 0, true},
    // The step and derivative nodes show their kind and never consult the table.
    {"Du", "Du", Fixed("Du"), nullptr, 0, true},
    {"Dv", "Dv", Fixed("Dv"), nullptr, 0, true},
    {"dPdu", "dPdu", Fixed("dPdu"), nullptr, 0, true},
    {"dPdv", "dPdv", Fixed("dPdv"), nullptr, 0, true},
    {"dNdu", "dNdu", Fixed("dNdu"), nullptr, 0, true},
    {"dNdv", "dNdv", Fixed("dNdv"), nullptr, 0, true},
    {"blender", "Blender", Id(80), QE_INPUTS(kBlender), true},
    {"edge_blend", "Edge_Blend", Id(84), QE_INPUTS(kEdgeBlend), true},
    {"comp", "Comp", Id(122), QE_INPUTS(kComp), true},
    {"math_functions", "Math_Functions", Id(126), QE_INPUTS(kMathFunctions), true},
    {"color_math", "Color_Math", Id(218), QE_INPUTS(kColorMath), true},
    {"user_defined", "User_Defined", Id(246), QE_INPUTS(kUserDefined), true},
    {"simple_color", "Simple_Color", Id(455), QE_INPUTS(kSimpleColor), true},
    {"colorramp", "ColorRamp", Id(457), QE_INPUTS(kColorRamp), true},
    {"hsv", "hsv", Id(561), QE_INPUTS(kHSV), true},
    {"gamma", "gamma", Fixed("gamma"), QE_INPUTS(kGamma), false},
    {"posterize", "posterize", Starting(586, "posterize"), QE_INPUTS(kPosterize), false},
    {"image_map", "Image_Map", Id(363), QE_INPUTS(kImageMap), true},
    {"brick", "Brick", Id(386), QE_INPUTS(kBrick), true},
    {"tile", "Tile", Id(343), QE_INPUTS(kTile), true},
    {"weave", "Weave", Id(446), QE_INPUTS(kWeave), true},
    {"wave2d", "wave2d", Starting(559, "Wave2d"), QE_INPUTS(kWave2D), true},
};

// Stops the build when a kind is added to the count without a row here, or the reverse. It checks
// the number only: two swapped rows still compile and would give each kind the other's inputs, so
// compare the order with QEStdShaderKind by hand.
static_assert(sizeof(kKinds) / sizeof(kKinds[0]) == kQEStdKindCount, "one row per catalogue class");

}  // namespace

// Returns the first row of the table; index it with a kind below the reported count. The rows are
// constant and live as long as the program, so callers may keep the pointer and must not free it.
const QEStdKindRow* QEStdKindRows(int* count)
{
    // The count is optional: a caller that already uses kQEStdKindCount can pass null.
    if (count != nullptr)
        *count = kQEStdKindCount;
    return kKinds;
}
