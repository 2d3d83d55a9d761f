/*
 * Reads and writes the doc block of a scene file, which holds the scene's actors, cameras,
 * selection, display options and colours. tovelDocCmd_docBlock runs a nested parser whose handlers
 * each take the arguments of one keyword and apply them; QEScene::WriteDocBlock prints the
 * keywords again. Options and camera roles sit in tables that both directions walk, which keeps
 * spelling and order alike. Line order matters, since some lines look at what earlier ones set. A
 * handler that cannot find its actor or read its number changes nothing and still returns 0.
 */
#include "QEngine/QEDocBlockCmds.h"

#include "Base/BFile.h"
#include "MEngine/source/MEScene.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QECamera.h"
#include "QEngine/QECameraPort.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEJointZoneActor.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Display switches read and written through the Options table. They are one set for the whole
// program, not one per scene; WriteDocBlock refreshes gGround from the GROUND actor before
// printing it.
int32_t gHeadGuides = 0;
int32_t gHorizon = 0;
int32_t gVanishingLines = 0;
int32_t gHipShoulder = 0;
int32_t gGround = 0;
int32_t gBGPicOn = 0;

namespace {

// ---- arguments ------------------------------------------------------------------------------------

// The rest of the line, blanks trimmed; quotes kept.
std::string QEDocBlockCmdsLine(BFile* file, int size)
{
    // The buffer starts out all zero, and strlen then cuts it at the end of the text read. An
    // empty result means a failed read as well as an empty line, and the name lookups below answer
    // null for it.
    std::string text(static_cast<size_t>(size), '\0');
    if (file == nullptr || file->readUntilEOL(&text[0], size, false) <= 0)
        return std::string();
    text.resize(std::strlen(text.c_str()));
    return text;
}

QEScene* SceneOf(QEParser* parser)
{
    return parser != nullptr ? parser->GetScene() : nullptr;
}

QEActor3D* NamedActor(QEScene* scene, const std::string& name)
{
    return scene != nullptr && !name.empty() ? QE_FindAnyNamedActorItem(scene, name.c_str()) : nullptr;
}

// Items declared earlier in the same file, by the top-level parser's keyword.
QEActor3D* NamedItem(QEScene* scene, const char* keyword, const std::string& name)
{
    if (scene == nullptr || scene->mParser == nullptr || name.empty())
        return nullptr;
    // The cast is unchecked, so the keyword must be one under which only actors are registered, as
    // with "camera" and "light" here.
    return static_cast<QEActor3D*>(scene->mParser->GetNamedItem(keyword, name.c_str()));
}

QECamera* NamedCamera(QEScene* scene, const std::string& name)
{
    QEActor3D* item = NamedItem(scene, "camera", name);
    return item != nullptr && item->GetType() == QESceneObject::kCameraID ? static_cast<QECamera*>(item)
                                                                          : nullptr;
}

bool ReadLongs(BFile* file, long* a, long* b)
{
    return file != nullptr && file->getlong(a) && file->getlong(b);
}

bool ReadColour(BFile* file, float* rgb)
{
    return file != nullptr && file->getfloat(&rgb[0]) && file->getfloat(&rgb[1]) && file->getfloat(&rgb[2]);
}

// A component read from "%g" text, nudged by the text's precision (six digits: at most 0.035 of a
// 16-bit step) so that truncation gives back the 16-bit value it was written from; without it
// every save would lose a step of a colour written back as 0.499992.
float Nudged(float v)
{
    // Example: 32767 is written as 0.499992, which scales back to about 32766.976; truncation
    // would give 32766, while the added 0.05 gives 32767.026 and so 32767.
    return (v * 65535.0f + 0.05f) / 65535.0f;
}

RGBColor ColourOf(const float* rgb)
{
    auto c = [](float v) {
        // Values outside 0 to 1 are clamped first. An input of 1 becomes about 65535.05;
        // truncation and the min keep it at 65535 instead of letting it wrap to 0.
        const float clamped = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : Nudged(v);
        return static_cast<uint16_t>(std::min(65535, static_cast<int32_t>(clamped * 65535.0f)));
    };
    return RGBColor{c(rgb[0]), c(rgb[1]), c(rgb[2])};
}

bool IsPartOfAFigure(const QEScene* scene, const QEActor3D* actor)
{
    // Figures are numbered from 1, and FindIndex gives a position above 0 when the actor is in the
    // list. The scene must not be null.
    for (int32_t i = 1; i <= scene->mFigureList.Count(); ++i) {
        const QEFigure* figure = scene->mFigureList.NthItem(i);
        if (figure != nullptr && figure->mActorList.FindIndex(const_cast<QEActor3D*>(actor)) > 0)
            return true;
    }
    return false;
}

// ---- lists, roots and cameras -------------------------------------------------------------------

long cmdAddActor(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = QEDocBlockCmdsLine(file, 256);
    QEScene* scene = SceneOf(parser);
    QEActor3D* actor = NamedActor(scene, name);
    // An actor already in the scene, or one that belongs to a figure, is not added a second time,
    // so a repeated line changes nothing.
    if (actor == nullptr || scene->GetActorByInternalName(actor->GetInternalName()) == actor ||
        IsPartOfAFigure(scene, actor))
        return 0;
    scene->AddActorToFront(actor, 0, 0);
    actor->ApplyParms();
    return 0;
}

long cmdRootActor(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = QEDocBlockCmdsLine(file, 256);
    QEScene* scene = SceneOf(parser);
    if (QEActor3D* actor = NamedActor(scene, name)) {
        scene->mRootActor = actor;
        actor->ApplyParms();
    }
    return 0;
}

long cmdAddCamera(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = QEDocBlockCmdsLine(file, 256);
    QEScene* scene = SceneOf(parser);
    QECamera* camera = NamedCamera(scene, name);
    if (camera == nullptr || scene->GetActorByInternalName(camera->GetInternalName()) == camera)
        return 0;
    scene->AddActorToEnd(camera, 1, 0);
    // A camera that was declared without a parent hangs from the universe actor; one with a parent
    // keeps it.
    if (camera->mParent == nullptr)
        camera->SetParentByName("UNIVERSE");
    camera->ApplyParms();
    return 0;
}

long cmdAddLight(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = QEDocBlockCmdsLine(file, 256);
    QEScene* scene = SceneOf(parser);
    QEActor3D* light = NamedItem(scene, "light", name);
    if (light == nullptr || scene->GetActorByInternalName(light->GetInternalName()) == light)
        return 0;
    scene->AddLightActor(light, 0);
    light->ApplyParms();
    return 0;
}

long cmdSetLight(BFile* file, QEParser*, char*, char*, void*)
{
    // The line is read and dropped: the setlight keywords are accepted but set nothing.
    QEDocBlockCmdsLine(file, 256);
    return 0;
}

// One row ties a keyword to a slot of mCameras for both directions: cmdCameraRole looks the
// keyword up, WriteDocBlock prints it.
struct CameraRoleWord {
    const char* keyword;
    QEScene::CameraRole role;
    const char* fallback;  // taken instead when the posing camera is named; null: none
};
// In the order the writer puts them: the posing role before the roles that fall back on it.
const CameraRoleWord kCameraRoles[] = {{"rightCamera", QEScene::kRightCamera, nullptr},
                                       {"leftCamera", QEScene::kLeftCamera, nullptr},
                                       {"posingCamera", QEScene::kPosingCamera, nullptr},
                                       {"faceCamera", QEScene::kFaceCamera, "FACE_CAMERA"},
                                       {"rHandCamera", QEScene::kRightHandCamera, "RHAND_CAMERA"},
                                       {"lHandCamera", QEScene::kLeftHandCamera, "LHAND_CAMERA"},
                                       {"dollyCamera", QEScene::kDollyCamera, nullptr},
                                       {"topCamera", QEScene::kTopCamera, nullptr},
                                       {"frontCamera", QEScene::kFrontCamera, nullptr},
                                       {"mainCamera", QEScene::kMainCamera, nullptr},
                                       {"auxCamera", QEScene::kAuxCamera, nullptr}};

long cmdCameraRole(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    const std::string name = QEDocBlockCmdsLine(file, 256);
    QEScene* scene = SceneOf(parser);
    QECamera* camera = NamedCamera(scene, name);
    if (camera == nullptr)
        return 0;
    for (const CameraRoleWord& r : kCameraRoles) {
        if (std::strcmp(keyword, r.keyword) != 0)
            continue;
        // If camera A is the posing camera and the line says faceCamera A, the face role gets the
        // scene's own FACE_CAMERA instead; if the scene has none, the role becomes null. The
        // comparison needs the posing role set by an earlier line, and the fallback needs its
        // camera added already.
        if (r.fallback != nullptr && camera == scene->mCameras[QEScene::kPosingCamera]) {
            QEActor3D* own = scene->GetActorByInternalName(r.fallback);
            camera = own != nullptr && own->GetType() == QESceneObject::kCameraID
                         ? static_cast<QECamera*>(own)
                         : nullptr;
        }
        scene->mCameras[r.role] = camera;
        return 0;
    }
    return 0;
}

long cmdUseCamera(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = QEDocBlockCmdsLine(file, 256);
    QEScene* scene = SceneOf(parser);
    QECamera* camera = NamedCamera(scene, name);
    if (camera == nullptr)
        return 0;
    scene->mCurrentActor = camera;
    gSelectedActor = camera;
    // Everything is switched off first and the main port on afterwards; the other way round the
    // port would go off again.
    scene->AllPortsOff();
    scene->AllCamsOff();
    if (QECameraPort* port = scene->mMainPort) {
        port->SetCamera(camera);
        port->SetOn(true);
        scene->SetCurrentPort(port);
    }
    scene->SetCurrentCamera(camera, true);
    if (scene->mCurrentCamera != nullptr)
        scene->mCurrentCamera->ApplyParms();
    return 0;
}

long cmdPickActor(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = QEDocBlockCmdsLine(file, 256);
    QEScene* scene = SceneOf(parser);
    QEActor3D* actor = NamedActor(scene, name);
    // A hidden actor is not picked; the selection then stays what an earlier line made it, such as
    // the camera of useCamera.
    if (actor == nullptr || !actor->GetOnOff())
        return 0;
    scene->SelectActor(actor, 1);
    // The pick is the selected actor the writer names again.
    gSelectedActor = actor;
    if (actor->GetType() == QESceneObject::kCameraID)
        scene->mCurrentActor = actor;
    return 0;
}

long cmdLayoutPort(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    const std::string name = QEDocBlockCmdsLine(file, 256);
    QEScene* scene = SceneOf(parser);
    QECamera* camera = NamedCamera(scene, name);
    if (camera == nullptr || keyword == nullptr)
        return 0;
    for (int i = 0; i < QEScene::kLayoutPortCount; ++i)
        if (std::strcmp(keyword, QEScene::LayoutPortKeyword(i)) == 0 && scene->mLayoutPorts[i] != nullptr)
            scene->mLayoutPorts[i]->SetCamera(camera);
    return 0;
}

// ---- display and options ------------------------------------------------------------------------

long qEDocBlockCmdsCmdDisplayMode(BFile* file, QEParser* parser, char*, char*, void*)
{
    char word[32] = "";
    if (file != nullptr)
        file->getword(word, sizeof word);
    QEScene* scene = SceneOf(parser);
    // The word is read before this test, so that an import skips the whole line and not just the
    // keyword.
    if (scene == nullptr || gImportingFile)
        return 0;
    scene->AllDisplayModesFalse();
    // Style 1 is set first, so an unknown word ends as wireframe.
    scene->SetDisplayStyle(1);
    struct Style {
        const char* word;
        int32_t code;
    };
    // Built on each call, because the code for SHADED depends on the version of the file being
    // read: 8 below 3.0, 5 from 3.0 on. A static table would keep the value of the first file.
    const Style styles[] = {
        {"WIREFRAME", 1},      {"BACKFACE", 1},      {"EDGESONLY", 2},
        {"SILHOUETTE", 3},     {"HIDLINE", 4},       {"SKETCHSHADED", 7},
        {"TEXTURESHADED", 10}, {"FLATSHADED", 8},    {"SHADED", gFileVersion < 3.0f ? 8 : 5},
        {"SHADEDOUTLINE", 6},  {"SMOOTHSHADE", 5},   {"SMOOTHLINED", 14},
        {"FLATLINED", 15},     {"CARTOONNOLINE", 16}};
    for (const Style& s : styles) {
        if (std::strcmp(word, s.word) == 0) {
            scene->SetDisplayStyle(s.code);
            break;
        }
    }
    return 0;
}

long cmdDimensions(BFile* file, QEParser* parser, char*, char*, void*)
{
    long w = 0, h = 0;
    QEScene* scene = SceneOf(parser);
    if (ReadLongs(file, &w, &h) && scene != nullptr && !gImportingFile)
        scene->SetAspect(w, h);
    return 0;
}

long cmdScreenPlace(BFile* file, QEParser* parser, char*, char*, void*)
{
    long x = 0, y = 0;
    QEScene* scene = SceneOf(parser);
    if (ReadLongs(file, &x, &y) && scene != nullptr && !gImportingFile) {
        scene->mScreenPos[0] = static_cast<int32_t>(x);
        scene->mScreenPos[1] = static_cast<int32_t>(y);
    }
    return 0;
}

long cmdPaperTexture(BFile* file, QEParser* parser, char*, char*, void*)
{
    long index = 0;
    if (file != nullptr && file->getlong(&index) && SceneOf(parser) != nullptr)
        SceneOf(parser)->LoadPaperIndex(static_cast<int>(index));
    return 0;
}

long cmdToonTones(BFile* file, QEParser* parser, char*, char*, void*)
{
    long count = 0;
    QEScene* scene = SceneOf(parser);
    // Only 1 to 5 tones are taken; another count keeps the present one. WriteDocBlock applies the
    // same range.
    if (file != nullptr && file->getlong(&count) && scene != nullptr && scene->mMEScene != nullptr &&
        count >= 1 && count <= 5)
        scene->mMEScene->mToonTones = static_cast<int32_t>(count);
    return 0;
}

// The option keywords in the order the writer puts them, with the tabs of their lines.
struct Option {
    const char* keyword;
    const char* format;
    int32_t* wide;  // a 32-bit variable, or
    uint8_t* byte;  // a byte variable, or
    bool* flag;     // a switch; none of them: the scene's hand-lock byte
};

// A row here is all a new global option needs, since tovelDocCmd_docBlock registers each row and
// WriteDocBlock prints it. The rows hold addresses, so the table is built once and still shows
// present values. handLockOn has no address because its byte belongs to the scene.
const Option* Options(size_t* count)
{
    static const Option kOptions[] = {
        {"useLimits", "\n\tuseLimits\t\t%d \n", nullptr, &gUseLimits, nullptr},
        {"headGuides", "\theadGuides\t\t%d \n", &gHeadGuides, nullptr, nullptr},
        {"horizon", "\thorizon\t\t%d \n", &gHorizon, nullptr, nullptr},
        {"vanishingLines", "\tvanishingLines\t%d \n", &gVanishingLines, nullptr, nullptr},
        {"hipShoulder", "\thipShoulder\t\t%d \n", &gHipShoulder, nullptr, nullptr},
        {"groundDisplay", "\tgroundDisplay \t%d \n", &gGround, nullptr, nullptr},
        {"depthCue", "\tdepthCue\t\t%d \n", &gDepthCue, nullptr, nullptr},
        {"boxesAlways", "\tboxesAlways\t\t%d \n", &gBoxesAlways, nullptr, nullptr},
        {"bgPicOn", "\tbgPicOn\t\t%d \n", &gBGPicOn, nullptr, nullptr},
        {"handLockOn", "\thandLockOn\t%d \n", nullptr, nullptr, nullptr},
        {"loopInterpolation", "\tloopInterpolation\t\t%d \n", nullptr, nullptr, &gLoopInterp},
        {"quatInterpolation", "\tquatInterpolation\t\t%d \n", &gQuaternionOn, nullptr, nullptr},
        {"doBalance", "\tdoBalance\t\t%d \n", nullptr, &gDoBalance, nullptr},
        {"fastTracking", "\tfastTracking\t\t%d \n", &gFastTracking, nullptr, nullptr},
        {"groundShadows", "\tgroundShadows\t\t%d \n", &gGroundShadows, nullptr, nullptr},
        {"bendBodies", "\tbendBodies\t\t%d \n", nullptr, &gBendParts, nullptr}};
    *count = sizeof kOptions / sizeof kOptions[0];
    return kOptions;
}

long cmdOption(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    long value = 0;
    QEScene* scene = SceneOf(parser);
    if (file == nullptr || !file->getlong(&value) || scene == nullptr || gImportingFile)
        return 0;
    size_t count = 0;
    const Option* options = Options(&count);
    for (size_t i = 0; i < count; ++i) {
        const Option& o = options[i];
        if (std::strcmp(keyword, o.keyword) != 0)
            continue;
        // The target's width decides what survives: a switch looks only at the low byte, so 256
        // counts as off, and a byte variable also stores 256 as 0, while a 32-bit one keeps 256.
        if (o.wide != nullptr)
            *o.wide = static_cast<int32_t>(value);
        else if (o.flag != nullptr)
            *o.flag = (value & 0xff) != 0;
        else if (o.byte != nullptr)
            *o.byte = static_cast<uint8_t>(value);
        else
            scene->mHandLockOn = static_cast<uint8_t>(value);
        break;
    }
    // The ground's visibility lives in its actor, and WriteDocBlock takes gGround from there, so
    // the variable alone would be overwritten at the next save.
    if (std::strcmp(keyword, "groundDisplay") == 0) {
        if (QEActor3D* ground = scene->GetActorByInternalName("GROUND"))
            ground->SetOnOff(gGround != 0, true);
    }
    return 0;
}

// ---- colours, rendering, background and the startup script ----------------------------------------

long cmdColour(BFile* file, QEParser*, char* keyword, char*, void*)
{
    float rgb[3];
    if (!ReadColour(file, rgb))
        return 0;
    // Three keywords share this handler; what is left for the last branch is bgColor, which needs
    // a current scene and is nudged but not clamped here.
    if (std::strcmp(keyword, "fgColor") == 0)
        gForegroundColor = ColourOf(rgb);
    else if (std::strcmp(keyword, "shadowColor") == 0)
        gShadowColor = ColourOf(rgb);
    else if (QEScene::msCurrentScene != nullptr)
        QE_SetBackgroundColor(QEScene::msCurrentScene, Nudged(rgb[0]), Nudged(rgb[1]), Nudged(rgb[2]));
    return 0;
}

long cmdAO(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEScene* scene = SceneOf(parser);
    if (file == nullptr || scene == nullptr)
        return 0;
    // The sample count is read as an integer, the other two as floats; a value that cannot be read
    // leaves the setting as it was.
    if (std::strcmp(keyword, "aoSamples") == 0) {
        long n = 0;
        if (file->getlong(&n))
            scene->mAOSamples = static_cast<int32_t>(n);
        return 0;
    }
    float v = 0.0f;
    if (!file->getfloat(&v))
        return 0;
    if (std::strcmp(keyword, "aoDist") == 0)
        scene->mAODist = v;
    else
        scene->mAOBias = v;
    return 0;
}

long cmdProductionFrame(BFile* file, QEParser* parser, char*, char*, void*)
{
    long v = 0;
    QEScene* scene = SceneOf(parser);
    // The file counts the other way round: 0, 1, 2 are stored as 3, 2, 1, and WriteDocBlock turns
    // them back with the same subtraction. Other numbers are ignored.
    if (file != nullptr && file->getlong(&v) && scene != nullptr && v >= 0 && v <= 2)
        scene->mProductionFrame = static_cast<int32_t>(3 - v);
    return 0;
}

long cmdBackgroundFile(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = QEDocBlockCmdsLine(file, 256);
    // A name longer than the array is cut and still terminated; an empty line clears the name.
    if (QEScene* scene = SceneOf(parser))
        std::snprintf(scene->mBackgroundFile, sizeof scene->mBackgroundFile, "%s", name.c_str());
    return 0;
}

void StoreStartupScript(QEScene* scene, const std::string& path, const std::string& args)
{
    // No path, or one that is just a pair of quotes, means no script and keeps what was stored. A
    // real path replaces the arguments too, even with empty ones.
    if (scene == nullptr || path.empty() || path == "\"\"")
        return;
    scene->mStartupScriptPath = path;
    scene->mStartupScriptArgs = args;
}

long cmdPythonStartupScript(BFile* file, QEParser* parser, char*, char*, void*)
{
    long unused = 0;
    // Two numbers stand before the path; they must be there but are not used. The path is stored
    // as it stands in the line, with any quotes.
    if (file == nullptr || !file->getlong(&unused) || !file->getlong(&unused))
        return 0;
    StoreStartupScript(SceneOf(parser), QEDocBlockCmdsLine(file, 1024), std::string());
    return 0;
}

long cmdPythonStartupScriptEx(BFile* file, QEParser* parser, char*, char*, void*)
{
    std::string path, args;
    if (!QESplitScriptLine(QEDocBlockCmdsLine(file, 1024), path, args))
        return 0;
    StoreStartupScript(SceneOf(parser), path, args);
    return 0;
}

struct Keyword {
    const char* keyword;
    QEParserHandler handler;
};
// Only the keywords without a table of their own are listed; camera roles, options and layout
// ports are added separately. cmdColour and cmdAO serve several keywords and tell them apart by
// the keyword they are given.
const Keyword kKeywords[] = {
    {"addActor", cmdAddActor},
    {"rootActor", cmdRootActor},
    {"addCamera", cmdAddCamera},
    {"addLight", cmdAddLight},
    {"setlight1", cmdSetLight},
    {"setlight2", cmdSetLight},
    {"setlight3", cmdSetLight},
    {"useCamera", cmdUseCamera},
    {"pickActor", cmdPickActor},
    {"displayMode", qEDocBlockCmdsCmdDisplayMode},
    {"dimensions", cmdDimensions},
    {"screenPlace", cmdScreenPlace},
    {"paperTexture", cmdPaperTexture},
    {"toonTones", cmdToonTones},
    {"backgroundFile", cmdBackgroundFile},
    {"fgColor", cmdColour},
    {"bgColor", cmdColour},
    {"shadowColor", cmdColour},
    {"pythonStartupScript", cmdPythonStartupScript},
    {"pythonStartupScriptEx", cmdPythonStartupScriptEx},
    {"aoBias", cmdAO},
    {"aoDist", cmdAO},
    {"aoSamples", cmdAO},
    {"productionFrame", cmdProductionFrame},
    {"animSets", docBlockCmd_animSets},
};

}  // namespace

long tovelDocCmd_docBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (file == nullptr || parser == nullptr)
        return 0;
    // The nested parser lives only for this block, and the keywords registered on it end with it.
    // It needs the scene set, because the handlers reach the scene through the parser they are
    // given.
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    for (const Keyword& k : kKeywords)
        sub.AddCommand(k.keyword, k.handler, 0);
    for (const CameraRoleWord& r : kCameraRoles)
        sub.AddCommand(r.keyword, cmdCameraRole, 0);
    size_t count = 0;
    const Option* options = Options(&count);
    for (size_t i = 0; i < count; ++i)
        sub.AddCommand(options[i].keyword, cmdOption, 0);
    for (int i = 0; i < QEScene::kLayoutPortCount; ++i)
        sub.AddCommand(QEScene::LayoutPortKeyword(i), cmdLayoutPort, 0);
    sub.ParseAsciiStream(file);
    // Done once after the whole block, when the cameras and layout ports have their final
    // assignments.
    if (QEScene* scene = parser->GetScene())
        scene->UpdateDefaultPorts();
    return 0;
}

void writeAddActor(void* actorPtr, void* filePtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    BFile* file = static_cast<BFile*>(filePtr);
    if (actor == nullptr || file == nullptr)
        return;
    if ((gIOFlags & kIOSelectedOnly) != 0 && (actor->mFlags & kActorInSelection) == 0)
        return;
    // Tested before the type, so that a joint zone actor gets no line at all.
    if (dynamic_cast<QEJointZoneActor*>(actor) != nullptr)
        return;
    // The keyword follows the actor's kind, because the reader looks up cameras and lights under
    // their own keyword. Parts of a figure are left out, as cmdAddActor would refuse them anyway.
    if (actor->GetType() == QESceneObject::kCameraID)
        file->printf("\taddCamera %s\n", actor->GetInternalName());
    else if (actor->IsLight())
        file->printf("\taddLight %s\n", actor->GetInternalName());
    else if (actor->mScene == nullptr || !IsPartOfAFigure(actor->mScene, actor))
        file->printf("\taddActor %s\n", actor->GetInternalName());
}

// A null file gives 0. The result is -1 when the startup script line cannot be written; the block
// then stays without its closing brace.
int QEScene::WriteDocBlock(BFile* file)
{
    if (file == nullptr)
        return 0;
    BRect frame;
    GetViewFrame(&frame);
    file->printf("\ndoc\n\t{\n");
    file->printf("\tdimensions %d %d\n", frame.right, frame.bottom);
    file->printf("\tscreenPlace %d %d\n", mScreenPos[0], mScreenPos[1]);
    QEWriteDisplayStyle(file, mDisplayStyle);
    // Must come before the options are printed: the actor may have been switched without gGround,
    // and the groundDisplay row prints gGround. Without a GROUND actor the variable's own value is
    // written.
    if (QEActor3D* ground = GetActorByInternalName("GROUND"))
        gGround = ground->GetOnOff() ? 1 : 0;
    size_t count = 0;
    const Option* options = Options(&count);
    for (size_t i = 0; i < count; ++i) {
        const Option& o = options[i];
        const int value = o.wide != nullptr   ? *o.wide
                          : o.byte != nullptr ? *o.byte
                          : o.flag != nullptr ? (*o.flag ? 1 : 0)
                                              : mHandLockOn;
        file->printf(o.format, value);
    }
    // Channels go out as fractions of 65535, printed with six digits by %g; cmdColour relies on
    // that precision when it turns them back.
    auto colour = [file](const char* format, const RGBColor& c) {
        file->printf(format, double(float(c.red) / 65535.0f), double(float(c.green) / 65535.0f),
                     double(float(c.blue) / 65535.0f));
    };
    colour("\tfgColor\t\t%g %g %g \n", gForegroundColor);
    float r = 0, g = 0, b = 0;
    QE_GetBackgroundColor(this, &r, &g, &b);
    file->printf("\tbgColor\t\t%g %g %g \n", double(r), double(g), double(b));
    colour("\tshadowColor\t\t%g %g %g \n", gShadowColor);
    file->printf("\tpaperTexture %d\n", mPaperIndex);
    if (mMEScene != nullptr && mMEScene->mToonTones >= 1 && mMEScene->mToonTones <= 5)
        file->printf("\ttoonTones %d\n", mMEScene->mToonTones);
    // The add lines come before the camera roles, because the face and hand fallbacks in
    // cmdCameraRole look for cameras already in the scene. List items are numbered from 1.
    for (int32_t i = 1; i <= mActorList.Count(); ++i)
        writeAddActor(mActorList.NthItem(i), file);
    if (mRootActor != nullptr)
        file->printf("\trootActor %s\n", mRootActor->GetInternalName());
    for (const CameraRoleWord& role : kCameraRoles)
        if (mCameras[role.role] != nullptr)
            file->printf("\t%s %s\n", role.keyword, mCameras[role.role]->GetInternalName());
    // useCamera goes before pickActor: reading it makes the camera the selected actor, and the
    // pick must be able to replace that.
    if (mCurrentCamera != nullptr)
        file->printf("\tuseCamera %s\n", mCurrentCamera->GetInternalName());
    if (gSelectedActor != nullptr)
        file->printf("\tpickActor %s\n", gSelectedActor->GetInternalName());
    for (int i = 0; i < kLayoutPortCount; ++i)
        if (mLayoutPorts[i] != nullptr && mLayoutPorts[i]->GetCamera() != nullptr)
            file->printf("\t%s %s\n", LayoutPortKeyword(i), mLayoutPorts[i]->GetCamera()->GetInternalName());
    file->printf("\taoSamples %d\n", mAOSamples);
    file->printf("\taoDist %f\n", double(mAODist));
    file->printf("\taoBias %f\n", double(mAOBias));
    // Modes 1, 2, 3 are written as 2, 1, 0; outside that range no line is written.
    if (mProductionFrame >= 1 && mProductionFrame <= 3)
        file->printf("\tproductionFrame %d\n", 3 - mProductionFrame);
    if (mHasBackgroundPicture && mBackgroundFile[0] != '\0')
        file->printf("\tbackgroundFile %s\n \n", mBackgroundFile);
    WriteAnimSets(file);
    if (!mStartupScriptPath.empty() && !file->printf("\tpythonStartupScriptEx \"%s\" %s\n",
                                                     mStartupScriptPath.c_str(), mStartupScriptArgs.c_str()))
        return -1;
    file->printf("\t}\n");
    return 0;
}
