/*
 * Translates names between their English (native) form and the selected language, through pairs of
 * string maps filled from the string table. Each Build function makes one family's two maps
 * through CreateMaps, then fills them from lists held in the string table and from fixed rows,
 * with AddPair writing both directions. The actor-name lookups go through Translate, which tries
 * the whole name and then the name without its number. Until the maps are built, and while the
 * language is English, they return false and the caller keeps its own name.
 */
#include "QEngine/QELocalize.h"

#include "Base/BMapStringToString.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

// Each family has its own pair, so one native name can have different local texts: "Turbulence" is
// a channel in the parameter maps and a node in the actor maps, read from different strings.
BMapStringToString* gKorvu5NativeToLocalNames = nullptr;
BMapStringToString* gKorvu5LocalToNativeNames = nullptr;
BMapStringToString* gK5ParmNativeToLocalNames = nullptr;
BMapStringToString* gK5ParmLocalToNativeNames = nullptr;
BMapStringToString* gK5MaterialNativeToLocalNames = nullptr;
BMapStringToString* gK5MaterialLocalToNativeNames = nullptr;
BMapStringToString* gLibNativeToLocalNames = nullptr;
BMapStringToString* gLibLocalToNativeNames = nullptr;

namespace {

// Every map starts with this many hash buckets, whatever it will hold.
const uint32_t kMapBuckets = 17;
// Minor ids are 16-bit: a count beyond them names strings no table holds.
const long kMaxNamesPerTable = 32767;

// ---- translation --------------------------------------------------------------------------------

bool CopyOut(const BString& text, const char* separator, const char* digits, char* out, size_t outSize)
{
    const size_t head = text.Length();
    const size_t tail = separator ? 1 + std::strlen(digits) : 0;
    // The strict bound leaves room for the terminator: "Main" with "_12" is 7 characters and needs
    // a buffer of 8. The test comes before any write, so a failed call leaves out unchanged.
    if (!out || head + tail >= outSize)
        return false;
    std::memcpy(out, text.c_str(), head);
    if (separator) {
        out[head] = *separator;
        std::memcpy(out + head + 1, digits, tail - 1);
    }
    out[head + tail] = '\0';
    return true;
}

// The whole name; else, for a name ending in '_' or ' ' and digits, the text before that last
// separator, the separator and the digits following it.
bool Translate(BMapStringToString* map, const char* name, char* out, size_t outSize)
{
    if (!map || !name)
        return false;
    BString value;
    // A whole-name entry wins over the numbered form, so a name that itself ends in a number can
    // have its own translation.
    if (map->Lookup(name, value))
        return CopyOut(value, nullptr, nullptr, out, outSize);
    const size_t length = std::strlen(name);
    // Without this test, length - 2 would wrap around for an empty or one-character name.
    if (length < 2)
        return false;
    // The last separator before the final character; no earlier one is tried.
    size_t k = length - 2;
    while (name[k] != '_' && name[k] != ' ') {
        if (k == 0)
            return false;
        --k;
    }
    for (size_t i = k + 1; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    if (!map->Lookup(std::string(name, k).c_str(), value))
        return false;
    // The separator and digits still point into name, so out must not overlap it: the translated
    // text is written first and could overwrite them.
    return CopyOut(value, name + k, name + k + 1, out, outSize);
}

// ---- building -----------------------------------------------------------------------------------

void LowerAscii(std::string& text)
{
    // Only A to Z change, whatever the C locale; accented letters and other bytes keep their
    // value. Code that looks up lower-cased keys has to fold them the same way.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

// Keys and values are passed separately so that a key can be lower-cased while the text it returns
// keeps its case. Assignment replaces an existing entry, so the last pair wins; when two native
// names share a local text, the way back leads to the later one.
void AddPair(BMapStringToString* nativeToLocal, BMapStringToString* localToNative,
             const std::string& nativeKey, const std::string& nativeValue, const std::string& localKey,
             const std::string& localValue)
{
    (*nativeToLocal)[nativeKey.c_str()] = BString(localValue.c_str());
    (*localToNative)[localKey.c_str()] = BString(nativeValue.c_str());
}

// String (major, minor) in the English language and in the selected one; false when either is
// missing. The selection is put back.
bool FetchBoth(XMLStringRes* table, int major, int minor, std::string& native, std::string& local)
{
    const int selected = table->getLang();
    BString text;
    table->SetLang("English");
    const bool haveNative = table->GetStringResNoAssert(major, minor, text, true, true);
    native = text.c_str();
    // The language is put back before the second fetch, which needs it, and before any return, so
    // a missing string cannot leave the table in English.
    table->SetLang(selected);
    const bool haveLocal = table->GetStringResNoAssert(major, minor, text, true, true);
    local = text.c_str();
    return haveNative && haveLocal;
}

// A decimal integer at the start of `text` (leading blanks allowed).
bool ReadInt(const char* text, long& value)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old error would otherwise reject
    // a good number. Text after the digits is accepted: "83 names" reads as 83.
    errno = 0;
    value = std::strtol(text, &end, 10);
    return end != text && errno == 0;
}

// Extra pairs: a native name and the string holding its local form.
struct NamedString {
    const char* native;
    int16_t major;
    int16_t minor;
};

// The local text by string resource lookup (escapes expanded).
template <size_t N>
void AddTextPairs(BMapStringToString* nativeToLocal, BMapStringToString* localToNative,
                  const NamedString (&pairs)[N])
{
    for (const NamedString& pair : pairs) {
        BString local;
        if (gXMLStringRes->GetStringRes(pair.major, pair.minor, local, true, true))
            AddPair(nativeToLocal, localToNative, pair.native, pair.native, local.c_str(), local.c_str());
    }
}

// The local text through the indexed lookup.
template <size_t N>
void AddIndexedPairs(BMapStringToString* nativeToLocal, BMapStringToString* localToNative,
                     const NamedString (&pairs)[N])
{
    for (const NamedString& pair : pairs) {
        char local[256];
        GetIndStringAsCString(local, pair.major, pair.minor);
        // The status belongs to the latest indexed fetch, so it is read straight after it. A
        // failed fetch drops the pair, and its name then stays without a translation from this
        // row.
        if (PB_LastIndStringStatus() == 0)
            AddPair(nativeToLocal, localToNative, pair.native, pair.native, local, local);
    }
}

// Makes the family's pair of maps when they are to be made now: a string table in a language
// other than English, and no maps yet. False when nothing is to be built.
bool CreateMaps(BMapStringToString*& nativeToLocal, BMapStringToString*& localToNative, int32_t blockSize)
{
    const XMLStringRes* table = gXMLStringRes;
    // Existing maps are left alone, so the Build functions can be called again at no cost, but a
    // later change of language does not refill them. In English the pointers stay null, which
    // Translate answers with false.
    if (nativeToLocal || !table || !table->IsOpen() || std::strcmp(table->getLangString(), "English") == 0)
        return false;
    nativeToLocal = new BMapStringToString(blockSize, kMapBuckets);
    localToNative = new BMapStringToString(blockSize, kMapBuckets);
    return true;
}

}  // namespace

// False covers no maps, no entry and a result too long for out alike; in each case out is
// untouched.
bool LocalizeKorvu5ActorNames(const char* name, char* out, size_t outSize)
{
    return Translate(gKorvu5NativeToLocalNames, name, out, outSize);
}

bool DeLocalizeKorvu5ActorNames(const char* name, char* out, size_t outSize)
{
    return Translate(gKorvu5LocalToNativeNames, name, out, outSize);
}

// The string at (majorId, minorId) lists major ids separated by commas. In each of those tables
// string 0 holds the count and strings 1 to count hold the names: for "66,83" with a count of 40
// in table 83, strings 1 to 40 of that table are read in both languages.
void SetupAllNativeLocalMappings(BMapStringToString* nativeToLocal, BMapStringToString* localToNative,
                                 const int& majorId, const int& minorId, bool lowerNativeKeys,
                                 bool lowerLocalKeys)
{
    XMLStringRes* table = gXMLStringRes;
    if (!table || !nativeToLocal || !localToNative)
        return;
    BString listText;
    if (!table->GetStringResNoAssert(majorId, minorId, listText, true, true))
        return;
    std::string list = listText.c_str();
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string item = list.substr(0, comma);
        list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
        long major = 0;
        // An item that is not a number, or does not fit an int, is skipped and the rest of the
        // list still counts. The range is tested before the cast below, which would otherwise
        // change the value.
        if (!ReadInt(item.c_str(), major) || major < INT_MIN || major > INT_MAX)
            continue;
        BString countText;
        long count = 0;
        if (!table->GetStringResNoAssert(static_cast<int>(major), 0, countText, true, true) ||
            !ReadInt(countText.c_str(), count) || count < 0)
            count = 0;
        if (count > kMaxNamesPerTable)
            count = kMaxNamesPerTable;
        for (int i = 1; i <= static_cast<int>(count); ++i) {
            std::string native, local;
            // A name missing in either language is skipped alone, so gaps in a table do not end
            // the run.
            if (!FetchBoth(table, static_cast<int>(major), i, native, local))
                continue;
            // Only the keys are copies to be lower-cased; the values keep the spelling of the
            // table.
            std::string nativeKey = native, localKey = local;
            if (lowerNativeKeys)
                LowerAscii(nativeKey);
            if (lowerLocalKeys)
                LowerAscii(localKey);
            AddPair(nativeToLocal, localToNative, nativeKey, native, localKey, local);
        }
    }
}

// Local keys are lower-cased here and native keys are not, so a lookup from local to native must
// pass a lower-case name. Translate does not fold case itself.
void BuildLibNameMaps()
{
    if (!CreateMaps(gLibNativeToLocalNames, gLibLocalToNativeNames, 4111))
        return;
    SetupAllNativeLocalMappings(gLibNativeToLocalNames, gLibLocalToNativeNames, kMasterNames_MajorId,
                                kMasterNames_LibMinorId, false, true);
}

void BuildKorvuParmNameMaps()
{
    if (!CreateMaps(gK5ParmNativeToLocalNames, gK5ParmLocalToNativeNames, 53))
        return;
    BMapStringToString* toLocal = gK5ParmNativeToLocalNames;
    BMapStringToString* toNative = gK5ParmLocalToNativeNames;

    // Wave deformer channels.
    static const NamedString kWave[] = {
        {"Phase", 3019, 1},      {"Amplitude", 3019, 2},   {"Wavelength", 3019, 3}, {"Stretch", 3019, 4},
        {"Amp Noise", 3019, 5},  {"Freq Noise", 3019, 6},  {"Sinusoidal", 3019, 7}, {"Square", 3019, 8},
        {"Triangular", 3019, 9}, {"Turbulence", 3019, 10}, {"Offset", 3019, 11}};
    AddIndexedPairs(toLocal, toNative, kWave);
    static const NamedString kLight[] = {{"Range", 85, 59}, {"Spread Angle", 85, 61}};
    AddTextPairs(toLocal, toNative, kLight);
    static const NamedString kFalloff[] = {
        {"Dist End", 3015, 7}, {"Dist Start", 3015, 8}, {"Angle End", 3015, 9}, {"Angle Start", 3015, 10}};
    AddIndexedPairs(toLocal, toNative, kFalloff);
    static const NamedString kScales[] = {{"lButtock_scaleY", 3020, 917},
                                          {"rButtock_scaleY", 3020, 918},
                                          {"genital_scaleY", 3020, 919},
                                          {"leftEye_scaleX", 3020, 920}};
    AddIndexedPairs(toLocal, toNative, kScales);
    // The listed tables come after the fixed rows here, so on an equal name the table's text
    // replaces the row's.
    SetupAllNativeLocalMappings(toLocal, toNative, kMasterNames_MajorId, kMasterNames_ParmMinorId, false,
                                false);
}

// The case rule is the reverse of the library maps: native names must be looked up in lower case,
// local names exactly as spelled.
void BuildKorvuMaterialNameMaps()
{
    if (!CreateMaps(gK5MaterialNativeToLocalNames, gK5MaterialLocalToNativeNames, 1021))
        return;
    BMapStringToString* toLocal = gK5MaterialNativeToLocalNames;
    BMapStringToString* toNative = gK5MaterialLocalToNativeNames;
    SetupAllNativeLocalMappings(toLocal, toNative, kMasterNames_MajorId, kMasterNames_MatMinorId, true,
                                false);
    // Their native text lower-cased is key and value.
    for (int minor = 16; minor <= 18; ++minor) {
        std::string native, local;
        if (!FetchBoth(gXMLStringRes, 83, minor, native, local))
            continue;
        LowerAscii(native);
        AddPair(toLocal, toNative, native, native, local, local);
    }
}

void BuildKorvuNameMaps()
{
    if (!CreateMaps(gKorvu5NativeToLocalNames, gKorvu5LocalToNativeNames, 1021))
        return;
    BMapStringToString* toLocal = gKorvu5NativeToLocalNames;
    BMapStringToString* toNative = gKorvu5LocalToNativeNames;
    // The listed tables come first here, so the fixed rows below override them on equal names.
    SetupAllNativeLocalMappings(toLocal, toNative, kMasterNames_MajorId, kMasterNames_GeneralMinorId, false,
                                false);

    // Object kinds, then node kinds; a later pair of the same native name replaces the local text.
    static const NamedString kKinds[] = {
        {"Hair", 66, 6},
        {"Other", 83, 34},
        {"Transform", 83, 35},
        {"Spotlight", 83, 36},
        {"Morph", 83, 37},
        {"ShaderNode", 83, 38},
        {"Math_Functions", 89, 187},
        {"Color_Math", 89, 274},
        {"Blender", 89, 293},
        {"User_Defined", 89, 281},
        {"Simple_Color", 89, 396},
        {"ColorRamp", 89, 278},
        {"Edge_Blend", 82, 84},
        {"Comp", 89, 227},
        {"Frame_Number", 89, 231},
        {"u_Texture_Coordinate", 89, 408},
        {"v_Texture_Coordinate", 89, 409},
        {"N", 89, 230},
        {"P", 89, 229},
        {"Diffuse", 89, 239},
        {"Clay", 89, 398},
        {"Toon", 89, 400},
        {"Anisotropic", 89, 339},
        {"Specular", 89, 403},
        {"Phong", 89, 266},
        {"Glossy", 89, 277},
        {"Blinn", 89, 276},
        {"Reflect", 89, 279},
        {"Refract", 89, 387},
        {"Sphere_Map", 89, 349},
        {"Skin", 82, 287},
        {"Velvet", 89, 232},
        {"Hair", 82, 325},
        {"Fractal_Sum", 89, 369},
        {"fBm", 89, 233},
        {"Turbulence", 89, 210},
        {"Clouds", 89, 280},
        {"Marble", 89, 267},
        {"Noise", 89, 340},
        {"Granite", 89, 179},
        {"Wood", 89, 271},
        {"Cellular", 89, 345},
        {"Spots", 89, 240},
        {"Image_Map", 82, 363},
        {"Tile", 89, 252},
        {"Weave", 89, 390},
        {"Movie", 82, 505},
    };
    // "Hair" has two rows, and the later one decides its local text. If the two texts differ, both
    // still lead back to "Hair".
    AddTextPairs(toLocal, toNative, kKinds);
    // Deformer parts, then the magnets of the face.
    static const NamedString kDeformers[] = {
        {"Base", 3017, 2},
        {"Mag", 3017, 3},
        {"Wave", 3017, 4},
        {"Zone", 3017, 5},
        {"Point At", 3017, 6},
        {"ForeHead Mag", 3025, 24},
        {"ForeHead Mag Base", 3025, 25},
        {"ForeHead Mag Zone", 3025, 26},
        {"Chin Mag", 3025, 12},
        {"Chin Mag Base", 3025, 13},
        {"Chin Mag Zone", 3025, 14},
        {"LeftEar Mag", 3025, 39},
        {"LeftEar Mag Base", 3025, 40},
        {"LeftEar Mag Zone", 3025, 41},
        {"LeftEye Mag", 3025, 42},
        {"LeftEye Mag Base", 3025, 43},
        {"LeftEye Mag Zone", 3025, 44},
        {"Nose Base", 3025, 55},
        {"Nose Mag", 3025, 56},
        {"Nose Mag Zone", 3025, 57},
        {"RightEar Mag", 3025, 61},
        {"RightEar Mag Base", 3025, 62},
        {"RightEar Mag Zone", 3025, 63},
        {"RightEye Mag", 3025, 64},
        {"RightEye Mag Base", 3025, 65},
        {"RightEye Mag Zone", 3025, 66},
    };
    // Numbered copies need no rows: "Wave 2" is split at its blank and "Wave" is found. "Chin Mag
    // Base" does need one, as its last word is not a number.
    AddIndexedPairs(toLocal, toNative, kDeformers);
    std::string native, local;
    if (FetchBoth(gXMLStringRes, 85, 74, native, local))
        AddPair(toLocal, toNative, native, native, local, local);
}
