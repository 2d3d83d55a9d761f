/*
 * Reads a scene file's render settings. A block handler fills a sub-parser with one handler per
 * keyword and lets it run over the block; each keyword handler takes its value from the stream and
 * stores it in the line resolver, the render options, the camera or the current options set. That
 * current set is the shared state: a named set is made current by index while its block is read,
 * and the earlier index is put back afterwards. While a file is being imported, the blocks are
 * skipped. RegisterRenderInfoBlocks has to run before "renderDefaults" can be dispatched here.
 */
#include "QEngine/QERenderInfoCommands.h"

#include "Base/BFile.h"
#include "Base/BString.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEMtlBlockCommands.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelOptions.h"
#include "QEngine/QERenderOptions.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"

#include <cstring>
#include <string>

// The output size as read, before the resolution scale.
int32_t gOrigOutputResX = 640;
int32_t gOrigOutputResY = 480;

namespace {

// The comparison is exact and case-sensitive, and a null keyword matches nothing.
bool Is(const char* keyword, const char* text)
{
    return keyword != nullptr && std::strcmp(keyword, text) == 0;
}

// Falls back to the current scene when there is no parser or the parser has no scene; the result
// can still be null.
QEScene* QERenderInfoCommandsSceneOf(QEParser* parser)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    return scene != nullptr ? scene : QEScene::msCurrentScene;
}

QEQuenfelInterface* BridgeOf(QEParser* parser)
{
    QEScene* scene = QERenderInfoCommandsSceneOf(parser);
    return scene != nullptr ? scene->mQuenfelInterface : nullptr;
}

// Looked up anew for each keyword, so changing the bridge's options index redirects all the values
// that follow.
QEQuenfelOptions* CurrentSet(QEParser* parser)
{
    QEQuenfelInterface* bridge = BridgeOf(parser);
    return bridge != nullptr ? bridge->QuenfelOptionsPtr() : nullptr;
}

// The set fields the keywords of their own names set.
struct RealField {
    const char* keyword;
    // A pointer to member, applied as set->*field, so one table serves whichever set is current.
    float QEQuenfelOptions::*field;
};
// A row here says only where a value goes. The keyword must also be added as a command in a block
// function, or its value never gets this far.
const RealField kRealFields[] = {
    {"shadowRenderShadingRate", &QEQuenfelOptions::shadowRenderShadingRate},
    {"minShadingRate", &QEQuenfelOptions::minShadingRate},
    {"hairShadingRate", &QEQuenfelOptions::hairShadingRate},
    {"minDisplacementBounds", &QEQuenfelOptions::minDisplacementBounds},
    {"maxError", &QEQuenfelOptions::maxError},
    {"maxICSampleSize", &QEQuenfelOptions::maxICSampleSize},
    {"gamma", &QEQuenfelOptions::gamma},
    {"toneGain", &QEQuenfelOptions::toneGain},
    {"toneExposure", &QEQuenfelOptions::toneExposure},
    {"giIntensity", &QEQuenfelOptions::giIntensity},
    {"giMaxError", &QEQuenfelOptions::giMaxError},
};
struct IntField {
    const char* keyword;
    int32_t QEQuenfelOptions::*field;
};
// Values arrive as long and are narrowed to 32 bits when stored.
const IntField kIntFields[] = {
    {"auto", &QEQuenfelOptions::autoMode},
    {"maxRayDepth", &QEQuenfelOptions::maxRayDepth},
    {"filterSize", &QEQuenfelOptions::filterSize},
    {"filterType", &QEQuenfelOptions::filterType},
    {"pixelSamples", &QEQuenfelOptions::pixelSamples},
    {"bucketSize", &QEQuenfelOptions::bucketSize},
    {"motionSamples", &QEQuenfelOptions::motionSamples},
    {"maxTextureRes", &QEQuenfelOptions::maxTextureRes},
    {"toonOutlineStyle", &QEQuenfelOptions::toonOutlineStyle},
    {"rayAccelerator", &QEQuenfelOptions::rayAccelerator},
    {"toneMapper", &QEQuenfelOptions::toneMapper},
    {"giNumSamples", &QEQuenfelOptions::giNumSamples},
    {"giBounces", &QEQuenfelOptions::giBounces},
};
struct FlagField {
    const char* keyword;
    bool QEQuenfelOptions::*field;
};
// Every non-zero number turns a flag on, negative ones included. useGI and occlusionCulling are
// left out because SetLong gives them rules of their own.
const FlagField kFlagFields[] = {
    {"allowRayTracing", &QEQuenfelOptions::allowRayTracing},
    {"doShadows", &QEQuenfelOptions::doShadows},
    {"smoothPolys", &QEQuenfelOptions::smoothPolys},
    {"backfaceCull", &QEQuenfelOptions::backfaceCull},
    {"allowDisplacement", &QEQuenfelOptions::allowDisplacement},
    {"drawToonOutline", &QEQuenfelOptions::drawToonOutline},
    {"shadowOnlyRender", &QEQuenfelOptions::shadowOnlyRender},
    {"giOnlyRender", &QEQuenfelOptions::giOnlyRender},
    {"useK5renderer", &QEQuenfelOptions::useK5renderer},
    {"motionBlur", &QEQuenfelOptions::motionBlur},
    {"useDOF", &QEQuenfelOptions::useDOF},
    {"useSumAreaTables", &QEQuenfelOptions::useSumAreaTables},
    {"useTextureCache", &QEQuenfelOptions::useTextureCache},
    {"zipTextureCache", &QEQuenfelOptions::zipTextureCache},
    {"hdriOutput", &QEQuenfelOptions::hdriOutput},
    {"useGamma", &QEQuenfelOptions::useGamma},
};
// The position is the output number passed to SetExtraOutput, so passNormal is 0 and passZDepth is
// 2. Reordering the names would switch on the wrong outputs.
const char* const kPassKeywords[QEQuenfelOptions::kExtraOutputCount] = {
    "passNormal",  "passToonID",  "passZDepth", "passPoint", "passTextureCoordinates",
    "passCustom1", "passCustom2", "passCustom3"};

// A set keyword acting on the current set; false when the keyword is none of them.
bool SetLong(QEQuenfelOptions* set, const char* keyword, long v)
{
    for (const IntField& f : kIntFields)
        if (Is(keyword, f.keyword)) {
            set->*f.field = static_cast<int32_t>(v);
            return true;
        }
    for (const FlagField& f : kFlagFields)
        if (Is(keyword, f.keyword)) {
            set->*f.field = v != 0;
            return true;
        }
    for (int i = 0; i < QEQuenfelOptions::kExtraOutputCount; ++i)
        if (Is(keyword, kPassKeywords[i])) {
            set->SetExtraOutput(i, v != 0);
            return true;
        }
    // A preset outside the range leaves the old one in place, yet the keyword still counts as
    // handled.
    if (Is(keyword, "autoValue")) {
        if (v >= 0 && v < QEQuenfelOptions::kAutoPresetCount)
            set->autoValue = static_cast<int32_t>(v);
        return true;
    }
    if (Is(keyword, "useGI")) {
        // Unlike the other flags, a negative number means off here: -1 gives false.
        set->useGI = v > 0;
        return true;
    }
    // Culling is always on, whatever the file says.
    if (Is(keyword, "occlusionCulling")) {
        set->occlusionCulling = true;
        return true;
    }
    return false;
}

// Copies the whole Draft set (0) or Production set (1) over the current one, which keeps its own
// name and its notFromFile mark. Other values change nothing.
void RenderQuality(QEParser* parser, long v)
{
    QEQuenfelInterface* bridge = BridgeOf(parser);
    // Value 0 needs at least two sets and value 1 at least three.
    if (bridge == nullptr || (v != 0 && v != 1) || bridge->OptionsCount() < v + 2)
        return;
    long index = -1;
    QEQuenfelOptions* source = bridge->FindQuenfelOptionsByName(v == 0 ? "Draft" : "Production", &index);
    QEQuenfelOptions* current = bridge->QuenfelOptionsPtr();
    // When the current set is itself the source, there is nothing to copy.
    if (source == nullptr || current == nullptr || source == current)
        return;
    // Saved before the assignment below overwrites every field. The name is a real copy, not a
    // pointer into the set.
    const std::string name = current->name;
    const bool notFromFile = current->notFromFile;
    *current = *source;
    current->SetName(name.c_str());
    current->notFromFile = notFromFile;
}

// The set of that name, appended and named when missing, is current for its block; then the
// index before it is current again. After the block, a fixed preset row (draft 1, production 7)
// when autoRow is given.
void ReadNamedSet(BFile* file, QEParser* parser, const char* name, int autoRow)
{
    QEQuenfelInterface* bridge = BridgeOf(parser);
    if (bridge == nullptr)
        return;
    // The index is remembered rather than the set, because SetOptionsIndex takes an index when it
    // is put back.
    const long before = bridge->OptionsIndex();
    long index = -1;
    QEQuenfelOptions* set = bridge->FindQuenfelOptionsByName(name, &index);
    if (set == nullptr) {
        set = bridge->AddOneQuenfelOptions();
        if (set == nullptr)
            return;
        set->SetName(name);
        // An appended set is the last one: with three sets before, the count is now 4 and its
        // index 3.
        index = bridge->OptionsCount() - 1;
    }
    // The block handler is not told which set to fill; it asks the bridge for the current one, so
    // the switch must come first.
    bridge->SetOptionsIndex(index);
    tovelDocCmd_quenfelOptionsBlock(file, parser, nullptr, nullptr, nullptr);
    if (autoRow >= 0) {
        // The fixed row replaces what the block has just read, so this has to follow the parse. A
        // stored value outside the preset range is left alone, but auto mode goes on either way.
        if (set->autoValue >= 0 && set->autoValue < QEQuenfelOptions::kAutoPresetCount)
            set->autoValue = autoRow;
        set->autoMode = 1;
    }
    bridge->SetOptionsIndex(before);
}

// Gives an empty string when no string table is loaded.
BString StringRes(int major, int minor)
{
    BString text;
    if (gXMLStringRes != nullptr)
        gXMLStringRes->GetStringResNoAssert(major, minor, text, false, false);
    return text;
}

// Sets a parm of the current scene's MAIN_CAMERA, found by its code. If the scene, the camera or
// the parm is missing, the value is dropped silently.
void SetCameraChannel(int code, float value)
{
    QEScene* scene = QEScene::msCurrentScene;
    QEActor3D* camera = scene != nullptr ? scene->GetActorByInternalName("MAIN_CAMERA") : nullptr;
    QEParm* parm = camera != nullptr ? camera->FindParmByCode(code) : nullptr;
    if (parm != nullptr)
        parm->SetValueAllKeys(value);
}

// Reads a shader tree into the material of the background or atmosphere holder of the current
// scene's bridge, and returns the tree reader's own result.
long ReadHolderTree(BFile* file, QEParser* parser, bool background)
{
    QEScene* scene = QEScene::msCurrentScene;
    QEQuenfelInterface* bridge = scene != nullptr ? scene->mQuenfelInterface : nullptr;
    QEActor3D* holder = bridge == nullptr ? nullptr
                        : background      ? bridge->mBackgroundHolder
                                          : bridge->mAtmosphereHolder;
    MEMaterial* material = holder != nullptr ? holder->GetMaterialPtr() : nullptr;
    // Without a holder material the parser skips the block like any unread block.
    if (material == nullptr)
        return 0;
    return mtlBlockCmd_readShaderTreeBlock(material, file, parser, nullptr, nullptr, nullptr);
}

void ParseUnlessImporting(QEParser* sub, QEParser* parser, BFile* file)
{
    // The import case still has to move the stream past the block, so the outer parser skips it;
    // the settings of the open scene are not replaced by those in the file.
    if (gImportingFile != 0)
        parser->IgnoreNextBlock(file);
    else
        sub->ParseAsciiStream(file);
}

}  // namespace

// Handles the outer render block. Its "settings" keywords open nested blocks, which are read by
// the options block function below.
long tovelDocCmd_renderInfoBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (file == nullptr || parser == nullptr)
        return 0;
    QEScene* scene = parser->GetScene();
    if (scene == nullptr || scene->mQuenfelInterface == nullptr) {
        // The block must still be consumed, or the outer parser would go on reading in the middle
        // of it.
        parser->IgnoreNextBlock(file);
        return 0;
    }
    // Lives only for this block. The scene is handed on because the keyword handlers find their
    // targets through the parser they are given.
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(scene);
    // Many keywords share a handler, which compares the keyword again to choose the destination. A
    // new keyword therefore needs a row here and a branch or table row there.
    static const struct {
        const char* keyword;
        QEParserHandler handler;
    } kCommands[] = {
        {"Kd", renderInfoCmd_getReal},
        {"Ks", renderInfoCmd_getReal},
        {"Ns", renderInfoCmd_getReal},
        {"textureStrength", renderInfoCmd_getReal},
        {"bumpStrength", renderInfoCmd_getReal},
        {"antialiasing", renderInfoCmd_getLong},
        {"useTexture", renderInfoCmd_getLong},
        {"useBump", renderInfoCmd_getLong},
        {"castShadows", renderInfoCmd_getLong},
        {"renderOver", renderInfoCmd_renderOver},
        {"toNewWindow", renderInfoCmd_getLong},
        {"newWinWidth", renderInfoCmd_getLong},
        {"newWinHeight", renderInfoCmd_getLong},
        {"newWinDPI", renderInfoCmd_getReal},
        {"autoScaleToView", renderInfoCmd_getLong},
        {"resScale", renderInfoCmd_getLong},
        {"reuseShadowMaps", renderInfoCmd_getLong},
        {"settings", renderInfoCmd_settings},
        {"draftSettings", renderInfoCmd_draftSettings},
        {"productionSettings", renderInfoCmd_productionSettings},
        {"renderOptionsIndex", renderInfoCmd_getLong},
        {"renderQuality", renderInfoCmd_getLong},
        {"auto", renderInfoCmd_getLong},
        {"autoValue", renderInfoCmd_getLong},
        {"shadowRenderShadingRate", renderInfoCmd_getReal},
        {"fStop", renderInfoCmd_getReal},
        {"focalDistance", renderInfoCmd_getReal},
        {"shutterOpen", renderInfoCmd_getReal},
        {"shutterClose", renderInfoCmd_getReal},
        {"maxRayDepth", renderInfoCmd_getLong},
        {"filterSize", renderInfoCmd_getLong},
        {"filterType", renderInfoCmd_getLong},
        {"pixelSamples", renderInfoCmd_getLong},
        {"bucketSize", renderInfoCmd_getLong},
        {"motionSamples", renderInfoCmd_getLong},
        {"allowRayTracing", renderInfoCmd_getLong},
        {"useRenderer", renderInfoCmd_useRenderer},
        {"bgShaderTree", renderInfoCmd_bgShaderTree},
        {"atmosShaderTree", renderInfoCmd_atmosShaderTree},
    };
    for (const auto& c : kCommands)
        sub.AddCommand(c.keyword, c.handler, 0);
    ParseUnlessImporting(&sub, parser, file);
    return 0;
}

// Reads one options block into whichever set is current at the time. To fill another set, change
// the bridge's index before the call, as ReadNamedSet does.
long tovelDocCmd_quenfelOptionsBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (file == nullptr || parser == nullptr)
        return 0;
    // Gamma is off before the block is read, so a file that never mentions useGamma ends with it
    // off, whatever the set held before.
    if (QEQuenfelOptions* set = CurrentSet(parser)) {
        set->notFromFile = false;
        set->useGamma = false;
    }
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    // Names only: renderInfoCmd_getLong passes these on to SetLong, whose tables pick the field.
    static const char* const kLongs[] = {"auto",
                                         "autoValue",
                                         "maxRayDepth",
                                         "filterSize",
                                         "filterType",
                                         "pixelSamples",
                                         "bucketSize",
                                         "motionSamples",
                                         "allowRayTracing",
                                         "maxTextureRes",
                                         "toonOutlineStyle",
                                         "rayAccelerator",
                                         "toneMapper",
                                         "doShadows",
                                         "smoothPolys",
                                         "backfaceCull",
                                         "allowDisplacement",
                                         "drawToonOutline",
                                         "shadowOnlyRender",
                                         "giOnlyRender",
                                         "useK5renderer",
                                         "motionBlur",
                                         "useDOF",
                                         "useSumAreaTables",
                                         "useTextureCache",
                                         "zipTextureCache",
                                         "hdriOutput",
                                         "useGamma",
                                         "occlusionCulling"};
    // fStop, focalDistance and the two shutter keywords end up in the camera's parms; the others
    // are fields of the set.
    static const char* const kReals[] = {"shadowRenderShadingRate",
                                         "fStop",
                                         "focalDistance",
                                         "shutterOpen",
                                         "shutterClose",
                                         "minShadingRate",
                                         "hairShadingRate",
                                         "minDisplacementBounds",
                                         "maxError",
                                         "maxICSampleSize",
                                         "gamma",
                                         "toneGain",
                                         "toneExposure"};
    for (const char* k : kLongs)
        sub.AddCommand(k, renderInfoCmd_getLong, 0);
    for (const char* k : kReals)
        sub.AddCommand(k, renderInfoCmd_getReal, 0);
    sub.AddCommand("useRenderer", renderInfoCmd_useRenderer, 0);
    sub.AddCommand("bgShaderTree", renderInfoCmd_bgShaderTree, 0);
    sub.AddCommand("atmosShaderTree", renderInfoCmd_atmosShaderTree, 0);
    // For files older than 8.0 these keywords get no command in this block, so the set keeps the
    // values it had.
    if (gFileVersion >= 8.0f) {
        sub.AddCommand("giIntensity", renderInfoCmd_getReal, 0);
        sub.AddCommand("giNumSamples", renderInfoCmd_getLong, 0);
        sub.AddCommand("giBounces", renderInfoCmd_getLong, 0);
        sub.AddCommand("giMaxError", renderInfoCmd_getReal, 0);
        sub.AddCommand("useGI", renderInfoCmd_getLong, 0);
    }
    // The same array serves registration and lookup, so the two cannot drift apart.
    for (const char* k : kPassKeywords)
        sub.AddCommand(k, renderInfoCmd_getLong, 0);
    ParseUnlessImporting(&sub, parser, file);
    return 0;
}

// The rest of the line is the set's name, cut at 255 characters, and the options block follows it.
long renderInfoCmd_settings(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (file == nullptr || parser == nullptr)
        return 0;
    char name[256] = {0};
    file->readUntilEOL(name, 255, true);
    name[255] = '\0';
    QEQuenfelInterface* bridge = BridgeOf(parser);
    // While a preset is loading, the name from the file is read but not used: the block goes into
    // the current set, and no set is searched for or added.
    if (bridge != nullptr && bridge->LoadingPreset()) {
        const long before = bridge->OptionsIndex();
        tovelDocCmd_quenfelOptionsBlock(file, parser, nullptr, nullptr, nullptr);
        bridge->SetOptionsIndex(before);
        return 0;
    }
    // The -1 means no fixed preset row, so the block's own auto values stand.
    ReadNamedSet(file, parser, name, -1);
    return 0;
}

long renderInfoCmd_draftSettings(BFile* file, QEParser* parser, char*, char*, void*)
{
    // The set's name comes from the string table. The temporary string lives until the whole call
    // has ended, so its c_str() stays valid while the block is read. Row 1 is then forced as the
    // preset.
    if (file != nullptr && parser != nullptr)
        ReadNamedSet(file, parser, StringRes(58, 6).c_str(), 1);
    return 0;
}

long renderInfoCmd_productionSettings(BFile* file, QEParser* parser, char*, char*, void*)
{
    // Works like the draft handler, with its own name string and preset row 7.
    if (file != nullptr && parser != nullptr)
        ReadNamedSet(file, parser, StringRes(58, 9).c_str(), 7);
    return 0;
}

// Shared handler of the whole-number keywords. The number is taken from the stream before the
// keyword is looked at, so even an unmatched keyword uses up its value. If no number can be read,
// nothing changes.
long renderInfoCmd_getLong(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    long v = 0;
    if (file == nullptr || !file->getlong(&v))
        return 0;
    // Just the lowest byte reaches the resolver's switches: 1 stays 1, -1 becomes 255 and 256
    // becomes 0.
    const auto low = static_cast<unsigned char>(v & 0xFF);
    QEScene* scene = QERenderInfoCommandsSceneOf(parser);
    QERenderOptions* options = scene != nullptr ? scene->mRenderOptions : nullptr;
    if (Is(keyword, "antialiasing")) {
        gHidLineResolver.SetAntialiasing(low);
    } else if (Is(keyword, "useTexture")) {
        gHidLineResolver.UseTexture(low);
    } else if (Is(keyword, "useBump")) {
        gHidLineResolver.UseBump(low);
    } else if (Is(keyword, "castShadows")) {
        gHidLineResolver.castShadows = low;
    } else if (Is(keyword, "toNewWindow")) {
        // Renders never open a window of their own.
        gHidLineResolver.renderToNewWindow = 0;
    } else if (Is(keyword, "newWinWidth")) {
        // The working size and the unscaled size both start from the file's number; the scene's
        // render options get it too, if there are any.
        gOutputResX = gOrigOutputResX = static_cast<int32_t>(v);
        if (options != nullptr)
            options->SetOutputResX(static_cast<int32_t>(v));
    } else if (Is(keyword, "newWinHeight")) {
        gOutputResY = gOrigOutputResY = static_cast<int32_t>(v);
        if (options != nullptr)
            options->SetOutputResY(static_cast<int32_t>(v));
    } else if (Is(keyword, "autoScaleToView")) {
        if (options != nullptr)
            options->mAutoScaleToView = static_cast<int32_t>(v);
    } else if (Is(keyword, "resScale")) {
        if (options != nullptr)
            options->SetResScale(static_cast<QERenderOptions::E_ResScale>(v));
    } else if (Is(keyword, "reuseShadowMaps")) {
        if (options != nullptr)
            options->mReuseShadowMaps = v != 0;
    } else if (Is(keyword, "renderQuality")) {
        // Handled here and not in SetLong, because it needs the bridge to find the other sets and
        // not just the current one.
        RenderQuality(parser, v);
    } else if (QEQuenfelOptions* set = CurrentSet(parser)) {
        // Reached when none of the names above matched, so "auto", "pixelSamples" and the pass
        // keywords are all settled by the tables.
        SetLong(set, keyword, v);
    }
    return 0;
}

// Shared handler of the decimal keywords, built like the whole-number one: shading strengths go to
// the resolver, lens and shutter values to the camera, and what remains is looked up in
// kRealFields for the current set.
long renderInfoCmd_getReal(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    float v = 0.0f;
    if (file == nullptr || !file->getfloat(&v))
        return 0;
    // The named branches come before the table, so these keywords work even when the scene has no
    // options set.
    if (Is(keyword, "Kd"))
        gHidLineResolver.SetKd(v);
    else if (Is(keyword, "Ks"))
        gHidLineResolver.SetKs(v);
    else if (Is(keyword, "Ns"))
        gHidLineResolver.SetNs(v);
    else if (Is(keyword, "textureStrength"))
        gHidLineResolver.SetTextureStrength(v);
    else if (Is(keyword, "bumpStrength"))
        gHidLineResolver.SetBumpStrength(v);
    else if (Is(keyword, "newWinDPI"))
        gBgHRes = v;
    else if (Is(keyword, "fStop"))
        QESetFStop(v);
    else if (Is(keyword, "focalDistance"))
        QESetFocalDistance(v);
    else if (Is(keyword, "shutterOpen"))
        QESetShutterOpen(v);
    else if (Is(keyword, "shutterClose"))
        QESetShutterClose(v);
    else if (QEQuenfelOptions* set = CurrentSet(parser))
        for (const RealField& f : kRealFields)
            if (Is(keyword, f.keyword))
                set->*f.field = v;
    return 0;
}

// Chooses the renderer in the current scene's render options. The word is consumed even when there
// are no options to change.
long renderInfoCmd_useRenderer(BFile* file, QEParser*, char*, char*, void*)
{
    char word[256];
    if (file == nullptr || !file->getword(word, sizeof word))
        return 0;
    QEScene* scene = QEScene::msCurrentScene;
    QERenderOptions* options = scene != nullptr ? scene->mRenderOptions : nullptr;
    if (options == nullptr)
        return 0;
    // Cleared for every word, before it is compared. An unknown word therefore still turns the ray
    // renderer flag off, but leaves the chosen renderer as it was.
    gHidLineResolver.rayRenderer = 0;
    // Both words select renderer 0.
    if (Is(word, "k5") || Is(word, "k4"))
        options->SetRenderer(0);
    else if (Is(word, "sketch"))
        options->SetRenderer(QERenderOptions::kSketch);
    else if (Is(word, "preview"))
        options->SetRenderer(QERenderOptions::kPreview);
    return 0;
}

long renderInfoCmd_renderOver(BFile* file, QEParser*, char*, char*, void*)
{
    char word[256];
    if (file == nullptr || !file->getword(word, sizeof word))
        return 0;
    // Three words pick a special backdrop; whatever else the file says falls through to the plain
    // background colour.
    if (Is(word, "bgpic"))
        gHidLineResolver.SetRenderOnBGPict();
    else if (Is(word, "black"))
        gHidLineResolver.SetRenderOnBlack();
    else if (Is(word, "bgShader"))
        gHidLineResolver.SetRenderOnBGShader();
    else
        gHidLineResolver.SetRenderOnBGColor();
    return 0;
}

long renderInfoCmd_bgShaderTree(BFile* file, QEParser* parser, char*, char*, void*)
{
    // The flag picks the bridge's background holder; the atmosphere handler below passes false for
    // the other one.
    return ReadHolderTree(file, parser, true);
}

long renderInfoCmd_atmosShaderTree(BFile* file, QEParser* parser, char*, char*, void*)
{
    return ReadHolderTree(file, parser, false);
}

// This setter and the three after it differ only in the parm code they pass. They act on the
// current scene's main camera, not on an options set, so the value is the same whichever set is
// being read.
void QESetFStop(float value)
{
    SetCameraChannel(106, value);
}

void QESetFocalDistance(float value)
{
    SetCameraChannel(105, value);
}

void QESetShutterOpen(float value)
{
    SetCameraChannel(107, value);
}

void QESetShutterClose(float value)
{
    SetCameraChannel(108, value);
}

// Hooks the render block into the top-level parser under its keyword. Options blocks need no entry
// of their own, because they are reached from the settings keywords inside it.
void RegisterRenderInfoBlocks()
{
    QESetTopLevelHandler("renderDefaults", tovelDocCmd_renderInfoBlock);
}
