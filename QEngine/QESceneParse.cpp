/*
 * Reads scene files made of keyword blocks: it opens a script, parses it with a table of top-level
 * keywords and repairs what the file left loose. ReadScript opens and probes the file;
 * ReadScriptFile builds a parser through InitParser, runs it and closes it before duplicate names,
 * unset materials and end points are put right. Vertex and matrix blocks run a sub-parser whose
 * line handlers change one shared buffer, while plain commands write to globals or to the current
 * figure. Nested reads share the globals and the scene's mParser, so the order of saving and
 * restoring them matters.
 */
#include "QEngine/QESceneParse.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BFileNameUtils.h"
#include "Base/BFileSearch.h"
#include "Base/BGeom.h"
#include "Base/BKorvuPath.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEClothParser.h"
#include "QEngine/QEDocBlockCmds.h"
#include "QEngine/QEFaceBayParm.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEFigureBlockCommands.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairCommands.h"
#include "QEngine/QELayerBlockCommands.h"
#include "QEngine/QELight.h"
#include "QEngine/QELipSync.h"
#include "QEngine/QEMorphReader.h"
#include "QEngine/QEMorphReaderManager.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEMovieInfoBlock.h"
#include "QEngine/QEMtlBlockCommands.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmKinds.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"
#include "QEngine/QEValueOperation.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

float gGeomHandlerOffset[3] = {0.0f, 0.3487f, 0.0f};
// Non-zero at the end of a read makes ReadScriptFile show its closing message, provided the caller
// asked for that.
uint8_t gSkippedChannel = 0;
float gThighLength = 0.0f;
float gFeetDistance = 0.0f;
float gHipHeight = 0.0f;

namespace {

// Depth of nested ReadScriptFile calls (a block handler may read another file).
int sReadLevel = 0;

// A read goes through process-wide state (the mode words, script names, search paths, the
// read level): one read at a time in the process. Recursive, as a read may include another.
std::recursive_mutex sReadLock;

// Copies text into a fixed field, cut to size - 1 characters and always ended with a zero. Null
// text gives an empty field. size must be at least 1, since size - 1 would wrap round at 0.
void CopyCut(char* field, size_t size, const char* text)
{
    const size_t n = text != nullptr ? std::min(std::strlen(text), size - 1) : 0;
    // memmove allows text and field to overlap, as when a caller of OpenScript passes gScriptName
    // itself as the path.
    if (n > 0)
        std::memmove(field, text, n);
    field[n] = '\0';
}

}  // namespace

// ==== file kinds =================================================================================

const QEFileKind* QEFileKinds(int* count)
{
    static const QEFileKind kKinds[] = {
        {"scene", "ws3", "wsz"},
        {"figure", "wf2", "wfz"},
        {"pose", "wo2", "woz"},
        {"prop", "wr2", "wrz"},
        {"hair", "wa2", "waz"},
        {"light set", "wg2", "wgz"},
        {"camera set", "wk2", "wkz"},
        {"face", "we2", "wez"},
        {"hand", "wn2", "wnz"},
        {"material", "wd5", "wdz"},
        {"material collection", "wb6", "wbz"},
    };
    if (count != nullptr)
        *count = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);
    return kKinds;
}

// Finds the kind by the extension after the last dot, comparing case exactly. "poses/run.wo2"
// gives "wo2" and so the pose row; "run.WO2" gives null.
const QEFileKind* QEFileKindOfPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const char* dot = std::strrchr(path, '.');
    // A slash after the last dot means the dot belongs to a folder: for "set.ws3/readme" the rest
    // is ".ws3/readme", and the path has no extension.
    if (dot == nullptr || std::strchr(dot, '/') != nullptr)
        return nullptr;
    int count = 0;
    const QEFileKind* kinds = QEFileKinds(&count);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(dot + 1, kinds[i].plainExtension) == 0 ||
            std::strcmp(dot + 1, kinds[i].compressedExtension) == 0)
            return &kinds[i];
    return nullptr;
}

// ==== opening ====================================================================================

BFile* OpenScript(const char* path, int forWrite, const BPath* basePath, unsigned char warnIfMissing,
                  unsigned char, unsigned char search)
{
    if (path == nullptr && basePath == nullptr)
        return nullptr;
    // The base folder resolves a relative name instead of changing the process's working folder.
    BString root = basePath != nullptr ? basePath->GetFullPath() : KorvuContentRootPath();
    BPath resolved = path != nullptr ? BPath(path, BPath::kAutoPath, root.c_str()) : BPath(*basePath);
    BString file = resolved.GetFullPath();
    BFile* opened = nullptr;
    if (forWrite) {
        const BFile::BFileOpenFlags flags =
            (gIOFlags & kIOAppendIkBlock) ? BFile::kBFileWrite : BFile::kBFileWrite | BFile::kBFileCreate;
        opened = BFile::OpenFile(file.c_str(), flags, BFile::CompressOutputFiles());
    } else {
        // The search runs only for a read whose resolved file does not exist. When FindFile
        // succeeds, its result in name replaces the resolved path; otherwise the open below is
        // tried with the resolved path all the same.
        if (search && path != nullptr && !resolved.FileExists()) {
            BString name(path);
            if (BFileSearch::FindFile(name, kFileTypeAll, true, false, true))
                file = name;
        }
        opened = BFile::OpenFile(file.c_str(), BFile::kBFileRead, BFile::CompressOutputFiles());
        if (opened != nullptr) {
            // The folder serves later bare names of the same read and of later ones.
            BKorvuPath folder(file.c_str(), BPath::kPosixPath);
            folder.MoveUpOneFolder();
            BFileSearch::AddSearchPath(folder, kFileTypeAll, true, false);
        }
    }
    if (opened == nullptr && warnIfMissing)
        QEWarnString(38, path != nullptr ? path : file.c_str(), "The file %s could not be found.");
    // The name is stored even when the open failed, and as the caller gave it, not as it was
    // resolved or found by the search.
    CopyCut(gScriptName, sizeof gScriptName, path != nullptr ? path : file.c_str());
    return opened;
}

// ==== reading ====================================================================================

int QEScene::ReadScript(const char* path, unsigned char warnSkippedChannels, const BPath* basePath,
                        unsigned char warnIfMissing, unsigned char spare, unsigned char search)
{
    // Returns -1 when the script cannot be opened, -2 when it is empty or memory ran out, -4 when
    // the parser rejects it, and 0 on success. The lock is taken before the globals below are
    // reset, so that a read running on another thread does not have them changed under it.
    std::lock_guard<std::recursive_mutex> hold(sReadLock);
    gFigureResFile = -1;
    CopyCut(gFigureScriptName, sizeof gFigureScriptName, "none");
    mMayAddNewMtls = true;
    mAddNewMtlsSettled = false;
    BFile* file = OpenScript(path, 0, basePath, warnIfMissing, spare, search);
    if (file == nullptr)
        return -1;
    int result = -2;
    // Reading one character tells an empty file from a full one, and the rewind puts the stream
    // back at its start for the parser. If either step fails, the -2 set above stands.
    if (file->getc() != -1 && file->rewind())
        result = ReadScriptFile(file, warnSkippedChannels);
    file->Close();
    delete file;
    return result;
}

namespace {
// An actor keeps a material list of its own when it is outside every figure, a prop, or set to
// use its own materials; the body parts of a figure share the figure's list.
bool HasOwnMaterials(const QEActor3D* actor)
{
    // An actor that answers no here has its materials reached through its figure.
    // ForEachMaterialList relies on this to visit a shared list once rather than once for each
    // body part.
    return actor->mFigure == nullptr || actor->IsKindOf(QESceneObject::kPropKind) ||
           (actor->mFlags & kActorCustomMaterial) != 0;
}

// Every actor of the scene: the free ones, then each figure's.
template <class F>
void ForEachActor(QEScene* scene, F f)
{
    for (int32_t i = 1; i <= scene->mActorList.Count(); ++i)
        if (QEActor3D* actor = scene->mActorList.NthItem(i))
            f(actor);
    for (int32_t i = 1; i <= scene->mFigureList.Count(); ++i)
        if (QEFigure* figure = scene->mFigureList.NthItem(i))
            for (int32_t a = 1; a <= figure->mActorList.Count(); ++a)
                if (QEActor3D* actor = figure->mActorList.NthItem(a))
                    f(actor);
}

// Every figure's material list and every own list of an actor.
template <class F>
void ForEachMaterialList(QEScene* scene, F f)
{
    for (int32_t i = 1; i <= scene->mFigureList.Count(); ++i)
        if (QEFigure* figure = scene->mFigureList.NthItem(i))
            f(figure->mMaterials);
    ForEachActor(scene, [&](QEActor3D* actor) {
        if (HasOwnMaterials(actor))
            f(actor->mMaterials);
    });
}

// What a file leaves loose: materials it made without setting them take "Preview", and body
// parts end where their first child begins.
void RepairAfterRead(QEScene* scene)
{
    for (int32_t i = 1; i <= scene->mFigureList.Count(); ++i)
        if (QEFigure* figure = scene->mFigureList.NthItem(i))
            FixUnsetMaterials(figure->mMaterials);
    // Meshes were bound to their materials when they were set; binding them again here would
    // give figures a material for every slot of their tracking boxes.
    ForEachActor(scene, [](QEActor3D* actor) {
        if (HasOwnMaterials(actor))
            FixUnsetMaterials(actor->mMaterials);
        CleanupEndpoints(actor);
    });
}
}  // namespace

// Parses an open file into the scene and repairs the result; the file stays the caller's to close.
// Returns 0 on success, -1 for no file, -2 when memory ran out and -4 when the parser reports an
// error. On -2 and -4 the outer parser is put back, but the repairs are skipped, no event is sent,
// and nothing here takes out what was already read.
int QEScene::ReadScriptFile(BFile* file, unsigned char warnSkippedChannels)
{
    std::lock_guard<std::recursive_mutex> hold(sReadLock);
    if (warnSkippedChannels)
        gSkippedChannel = 0;
    if (file == nullptr)
        return -1;
    // Cleared only by the outermost read, so files missed by nested reads stay in one list.
    if (sReadLevel == 0)
        BFileSearch::ResetMissingFileList();
    // Every return below must take this back; a level left too high would keep the missing-file
    // list from being cleared on later reads.
    ++sReadLevel;
    // A nested file (a figure read inside a scene) keeps the outer file's current morph reader.
    QEMorphReaderManager::Inst().BeginReadScriptFile();
    // What the scene held before counts as set: only materials this read leaves unset are
    // filled in from "Preview" afterwards.
    ForEachMaterialList(this, [](MEMaterial* list) { MarkMaterialsReadFromScript(list); });
    // A nested read has a top-level parser of its own; the outer one comes back afterwards.
    QEParser* outer = mParser;
    // InitParser deletes whatever mParser points to, so the outer parser, still in the middle of
    // its own stream, must be moved out of the way first.
    mParser = nullptr;
    InitParser();
    // A file that is empty or does not open with a block is no scene: the read fails.
    int parsed = 0;
    if (mParser != nullptr) {
        // In append mode the same stream goes through the parser a second time if the first pass
        // went well. The second result is not kept, so the first alone decides between success and
        // -4.
        parsed = mParser->ParseAsciiStream(file);
        if (parsed == 0 && !gMemAllocFailed && (gIOFlags & kIOAppendIkBlock))
            mParser->ParseAsciiStream(file);
    }
    // Must come before the outer parser is put back, as it deletes whatever mParser holds, and
    // before the memory check, so that a failed read gives up its parser too.
    CloseParser();
    mParser = outer;
    mClearKeysFirst = 0;
    mClearKeysLast = 0;
    QEMorphReaderManager::Inst().EndReadScriptFile();
    if (gMemAllocFailed) {
        --sReadLevel;
        return -2;
    }
    if (parsed < 0) {
        --sReadLevel;
        return -4;
    }
    // Objects are found by internal name: two of one name would hide one of them.
    FixDuplicateNames();
    RepairAfterRead(this);
    NotifyHandler(kEventActorsAdded);
    --sReadLevel;
    if (warnSkippedChannels && gSkippedChannel)
        BError::Show(BError::kError, 128, 81, 135);
    return 0;
}

void QEScene::CloseParser()
{
    if (mParser != nullptr) {
        // Points and matrices made by the vertex and matrix blocks are held as item data of this
        // parser, so they are freed through it before it is deleted. Pointers to them must not be
        // kept past the read.
        mParser->FreeNamedItemData("vertex");
        mParser->FreeNamedItemData("matrix");
        // Objects an actor block made that no figure or list took would otherwise be lost.
        FreeUnattachedActors(mParser);
        delete mParser;
        mParser = nullptr;
    }
    for (int32_t i = 1; i <= mFigureList.Count(); ++i)
        validateFigureActorNames(mFigureList.NthItem(i));
}

// Reads another file into the scene while keeping the scene's own path and custom morph file.
// gImportingFile is 1 for the length of the read, and the handlers hear of changed channels once
// it is back at 0.
void QEScene::ImportKorvuDoc(const BKorvuPath& path)
{
    gImportingFile = 1;
    char scenePath[sizeof gCurrentScenePath];
    std::memcpy(scenePath, gCurrentScenePath, sizeof scenePath);
    // An imported file cannot replace the scene's own morph file.
    QEMorphReaderManager& morphs = QEMorphReaderManager::Inst();
    QEMorphReader* customReader = morphs.mCustomReader;
    // The extra reference keeps the reader alive if the import puts another in its place.
    if (customReader != nullptr)
        customReader->AddRef();
    ReadParmFile(path.GetFullPath().c_str());
    // The reference taken above becomes the manager's again.
    if (morphs.mCustomReader != nullptr && morphs.mCustomReader != customReader)
        morphs.mCustomReader->Release();
    else if (customReader != nullptr)
        customReader->Release();
    morphs.mCustomReader = customReader;
    std::memcpy(gCurrentScenePath, scenePath, sizeof scenePath);
    gImportingFile = 0;
    NotifyHandler(kEventChannelsChanged);
}

// ==== the top-level table ========================================================================

namespace {
// Registration order is dispatch order; a keyword whose reader is not part of the engine yet has
// no handler and is skipped as unknown until its subsystem fills it in.
QETopLevelKeyword sTopLevel[] = {
    {"version", false, tovelDocCmd_versionBlock},
    {"actor", true, tovelDocCmd_actorBlock},
    {"prop", true, tovelDocCmd_actorBlock},
    {"curveProp", true, tovelDocCmd_actorBlock},
    {"baseProp", true, tovelDocCmd_actorBlock},
    {"controlProp", true, tovelDocCmd_actorBlock},
    {"magnetDeformerProp", true, tovelDocCmd_actorBlock},
    {"waveDeformerProp", true, tovelDocCmd_actorBlock},
    {"sphereZoneProp", true, tovelDocCmd_actorBlock},
    {"spheres2ZoneProp", true, tovelDocCmd_actorBlock},
    {"hairProp", true, tovelDocCmd_actorBlock},
    {"uniformForceFieldProp", true, tovelDocCmd_actorBlock},
    {"coneForceFieldProp", true, tovelDocCmd_actorBlock},
    {"camera", true, nullptr},
    {"light", true, tovelDocCmd_lightBlock},
    {"vertex", true, tovelDocCmd_vertexBlock},
    {"figure", false, tovelDocCmd_figureBlock},
    {"matrix", true, tovelDocCmd_matrixBlock},
    {"doc", false, tovelDocCmd_docBlock},
    {"movieInfo", false, tovelDocCmd_movieInfoBlock},
    {"textureInfo", false, nullptr},
    {"renderDefaults", false, nullptr},
    {"setGeomHandlerOffset", false, tovelDocCmd_geomHandlerOffset},
    {"useResFile", false, tovelDocCmd_useResFile},
    {"figureResFile", false, tovelDocCmd_figureResFile},
    {"clearFigureKeys", false, tovelDocCmd_clearFigKeys},
    {"disableGenitals", false, tovelDocCmd_disableGenitals},
    {"setChannelWarning", false, tovelDocCmd_setSkippedChanWarning},
    {"illustrationParms", false, nullptr},
    {"thighLength", false, tovelDocCmd_thighLength},
    {"feetDistance", false, tovelDocCmd_feetDistance},
    {"hipHeight", false, tovelDocCmd_hipHeight},
    {"setAnimationLayer", true, tovelDocCmd_setAnimationLayer},
    {"keyLayer", true, tovelDocCmd_layerBlock},
    {"hairGrowthGroup", true, tovelDocCmd_hairGrowthGroup},
    {"faceBay", false, tovelDocCmd_faceBayBlock},
    {"clothSimulator", false, tovelDocCmd_clothSimulator},
    {"morphBinaryFile", true, tovelDocCmd_morphBinaryFile},
    {"injectWVDFileMorphs", false, tovelDocCmd_injectWVDFileMorphs},
    {"removeWVDFileMorphs", false, tovelDocCmd_removeWVDFileMorphs},
    {"createFullBodyMorph", false, tovelDocCmd_createFullBodyMorph},
    {"removeFullBodyMorph", false, tovelDocCmd_removeFullBodyMorph},
    {"attachFBMdial", false, tovelDocCmd_attachFBMdial},
    {"talkShaper", false, tovelDocCmd_talkShaper},
    {"mtlCollection", false, nullptr},
};
// The only block read in refactor mode; the figure tools may put their own in.
QEParserHandler sRefactorHandler = tovelDocCmd_refactorBlock;
}  // namespace

const QETopLevelKeyword* QETopLevelKeywords(int* count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof sTopLevel / sizeof sTopLevel[0]);
    return sTopLevel;
}

// Puts a handler into the process-wide table, or takes it out with null. The change counts for
// parsers that InitParser builds afterwards. Returns false for a null or unknown keyword; it
// replaces handlers and adds no rows.
bool QESetTopLevelHandler(const char* keyword, QEParserHandler handler)
{
    if (keyword == nullptr)
        return false;
    // "refactor" has no row in the table, so a normal read does not register it. Its handler is
    // kept apart and used by InitParser in refactor mode alone.
    if (std::strcmp(keyword, "refactor") == 0) {
        sRefactorHandler = handler;
        return true;
    }
    for (QETopLevelKeyword& k : sTopLevel) {
        if (std::strcmp(k.keyword, keyword) == 0) {
            k.handler = handler;
            return true;
        }
    }
    return false;
}

// Builds the scene's top-level parser. It deletes the one in mParser, so a caller that still needs
// that one must save it and set mParser to null first, as ReadScriptFile does.
void QEScene::InitParser()
{
    // Classes enter their top-level handlers when they register: a read can come before any
    // object was made through the factory.
    QEngineRegisterAll();
    delete mParser;
    mParser = new QEParser();
    mParser->SetScene(this);
    mClearKeysFirst = 0;
    mClearKeysLast = 0;
    if (gIOFlags2 & kIO2Refactor) {
        if (sRefactorHandler != nullptr)
            mParser->AddCommand("refactor", sRefactorHandler, 1);
        mParser->AddCommand("clearFigureKeys", tovelDocCmd_clearFigKeys, 0);
        return;
    }
    for (const QETopLevelKeyword& k : sTopLevel)
        if (k.handler != nullptr)
            mParser->AddCommand(k.keyword, k.handler, k.named);
}

// ==== version block and document commands =======================================================

int tovelDocCmd_writeVersionBlock(BFile* file)
{
    // With %g the line comes out as "number 8.2", which versionBlockCmd_number reads back without
    // a warning. The first failed write ends the chain and gives -1, possibly with part of the
    // block already in the file.
    if (file == nullptr || !file->printf("version\n\t{\n") || !file->printf("\tnumber %g\n", 8.2) ||
        !file->printf("\t}\n"))
        return -1;
    return 0;
}

long tovelDocCmd_versionBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser != nullptr ? parser->GetScene() : nullptr);
    sub.SetItemName("version");
    sub.AddCommand("number", versionBlockCmd_number, 0);
    sub.ParseAsciiStream(file);
    return 0;
}

long versionBlockCmd_number(BFile* file, QEParser*, char*, char*, void*)
{
    float version = 0.0f;
    // Without a readable number gFileVersion keeps its earlier value. A newer file is still read:
    // 8.3 gives a warning, 8.2 does not, and the return is 0 both times.
    if (file == nullptr || !file->getfloat(&version))
        return 0;
    gFileVersion = version;
    if (version > 8.2f)
        QEWarnString(41, nullptr, "This file was written by a newer version; some of it may not be read.");
    return 0;
}

long tovelDocCmd_geomHandlerOffset(BFile* file, QEParser*, char*, char*, void*)
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // Read into locals first: a line with just two numbers changes none of the three offsets.
    if (file == nullptr || !file->getfloat(&x) || !file->getfloat(&y) || !file->getfloat(&z))
        return 0;
    gGeomHandlerOffset[0] = x;
    gGeomHandlerOffset[1] = y;
    gGeomHandlerOffset[2] = z;
    return 0;
}

long tovelDocCmd_setSkippedChanWarning(BFile* file, QEParser*, char*, char*, void*)
{
    int value = 0;
    // The number is cut to eight bits: 1 asks for the message at the end of the read, 0 drops it,
    // and 256 also ends up as 0.
    if (file != nullptr && file->getint(&value))
        gSkippedChannel = static_cast<uint8_t>(value);
    return 0;
}

namespace {
long ReadFloatInto(BFile* file, float* target)
{
    float value = 0.0f;
    if (file != nullptr && file->getfloat(&value))
        *target = value;
    return 0;
}

// Handles a resource file line; figure: the line names the figure's resource file.
void ResFileLine(BFile* file, bool figure)
{
    char path[256];
    path[0] = '\0';
    if (file == nullptr)
        return;
    file->readUntilEOL(path, sizeof path, true);
    char materials[256];
    materials[0] = '\0';
    GetIndStringAsCString(materials, 1032, 44);
    // The status is checked so that the result of a failed lookup is not compared with the path.
    // This name, the fixed one below and an empty line are passed over without opening anything or
    // changing gScriptName.
    const bool materialsName = PB_LastIndStringStatus() == 0 && std::strcmp(path, materials) == 0;
    if (path[0] == '\0' || materialsName || std::strcmp(path, ":scripts:camerasAndLights") == 0)
        return;
    // With geometry skipped the name is still recorded, since tovelDocCmd_figureResFile copies it
    // on, but no file is opened and no missing-file warning appears.
    if (gIOFlags & kIOSkipGeometry) {
        CopyCut(gScriptName, sizeof gScriptName, path);
        return;
    }
    // KorvuOpenResFile takes a Pascal string: one length byte, then the characters without an
    // ending zero. "a.obj" becomes 5 followed by five bytes; 255 characters is the most that the
    // length byte and this buffer can hold.
    unsigned char pascal[256];
    const size_t n = std::min<size_t>(std::strlen(path), 255);
    pascal[0] = static_cast<unsigned char>(n);
    std::memcpy(pascal + 1, path, n);
    const int number = KorvuOpenResFile(pascal);
    // A figure's file is recorded even when it did not open, so gLastResFile may become negative,
    // and gFigureResFile with it. For other lines a failure leaves the earlier file in place.
    if (figure || number >= 0) {
        CopyCut(gScriptName, sizeof gScriptName, path);
        gLastResFile = static_cast<int16_t>(number);
    }
    // A figure's OBJ file has no resource part: only a file that is not there is missing.
    if (number < 0 && !BPath(QEGeomFullPath(path).c_str(), BPath::kPosixPath).FileExists())
        QEWarnMissingGeometry(path);
}
}  // namespace

long tovelDocCmd_thighLength(BFile* file, QEParser*, char*, char*, void*)
{
    return ReadFloatInto(file, &gThighLength);
}

long tovelDocCmd_feetDistance(BFile* file, QEParser*, char*, char*, void*)
{
    return ReadFloatInto(file, &gFeetDistance);
}

long tovelDocCmd_hipHeight(BFile* file, QEParser*, char*, char*, void*)
{
    return ReadFloatInto(file, &gHipHeight);
}

long tovelDocCmd_useResFile(BFile* file, QEParser*, char*, char*, void*)
{
    ResFileLine(file, false);
    return 0;
}

long tovelDocCmd_figureResFile(BFile* file, QEParser*, char*, char*, void*)
{
    ResFileLine(file, true);
    // ResFileLine leaves its outcome in gLastResFile and gScriptName. With copies kept for the
    // figure, later useResFile lines can change those two while vertexBlockCmd_ghVert still looks
    // in the figure's file.
    gFigureResFile = gLastResFile;
    CopyCut(gFigureScriptName, sizeof gFigureScriptName, gScriptName);
    return 0;
}

long tovelDocCmd_disableGenitals(BFile* file, QEParser*, char*, char*, void*)
{
    // The figures of this engine have no genital actors: the number is read and changes nothing.
    int value = 0;
    if (file != nullptr)
        file->getint(&value);
    return 0;
}

long tovelDocCmd_clearFigKeys(BFile* file, QEParser* parser, char*, char*, void*)
{
    int count = 0;
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    if (file == nullptr || !file->getint(&count) || scene == nullptr || scene->mMovie == nullptr)
        return 0;
    QEMovie* movie = scene->mMovie;
    const int start = static_cast<int>(movie->GetCurrentFrame());
    const long end = std::min<long>(static_cast<long>(start) + count, INT32_MAX);
    // The range is inclusive. At frame 10 a count of 30 gives end 40 and so the range 10 to 39; a
    // count of 0 gives 10 to 9, which is empty. ReadScriptFile resets both values once the file is
    // read.
    scene->mClearKeysFirst = start;
    scene->mClearKeysLast = static_cast<int32_t>(std::max<long>(end - 1, INT32_MIN));
    // The length of the movie matters only when the range passes its end: with 40 frames the range
    // 10 to 39 fits, with 30 the user is asked. Append mode sets the range and leaves the length
    // alone.
    if ((gIOFlags & kIOAppendIkBlock) || end <= movie->GetNumbFrames())
        return 0;
    BError::RESPONSE answer = scene->ClearFigKeysResponse();
    // The question is shown once and its answer kept in the scene, so further clearFigureKeys
    // lines follow the same answer without asking until the ask flag is set again.
    if (scene->ClearFigKeysAsk()) {
        answer = BError::Show(BError::kWarning, 138, 1031, 64);
        scene->SetClearFigKeysResponse(answer);
        scene->SetClearFigKeysAsk(false);
    }
    if (answer == 1)
        movie->SetNumbFrames(static_cast<int>(end), kFrameCountQuiet);
    return 0;
}

namespace {
// The current scene's current figure's root actor; null when any of them is missing.
QEActor3D* CurrentFigureRoot()
{
    // The full-body-morph commands act on the current scene, not on the scene of the parser that
    // runs them.
    QEScene* scene = QEScene::msCurrentScene;
    QEFigure* figure = scene != nullptr ? scene->mCurrentFigure : nullptr;
    return figure != nullptr ? figure->mRootActor : nullptr;
}
}  // namespace

long tovelDocCmd_createFullBodyMorph(BFile* file, QEParser*, char*, char*, void*)
{
    char name[256];
    name[0] = '\0';
    if (file == nullptr)
        return 0;
    file->readUntilEOL(name, sizeof name, true);
    QEScene* scene = QEScene::msCurrentScene;
    QEFigure* figure = scene != nullptr ? scene->mCurrentFigure : nullptr;
    if (figure != nullptr && name[0] != '\0')
        figure->CreateFullBodyMorph(name, nullptr);
    return 0;
}

long tovelDocCmd_removeFullBodyMorph(BFile* file, QEParser*, char*, char*, void*)
{
    char name[256];
    name[0] = '\0';
    if (file == nullptr)
        return 0;
    file->readUntilEOL(name, sizeof name, true);
    QEActor3D* root = CurrentFigureRoot();
    if (root == nullptr || name[0] == '\0')
        return 0;
    if (QEParm* channel = root->FindParmByInternalName(name))
        root->DeleteParm(channel);
    return 0;
}

// Links a dial on the figure's root to the target channels of a given name in all the figure's
// actors. The dial is made if missing. An existing link is reused with its delta put back to 1, so
// repeating the line does not add a second one.
long tovelDocCmd_attachFBMdial(BFile* file, QEParser*, char*, char*, void*)
{
    char line[1024];
    line[0] = '\0';
    if (file == nullptr)
        return 0;
    file->readUntilEOL(line, sizeof line, true);
    char dialName[1024];
    char targetName[1024];
    // The width 1023 leaves room for the ending zero in the 1024-byte buffers. Names end at white
    // space, and a line with a single word is dropped.
    if (std::sscanf(line, "%1023s %1023s", dialName, targetName) != 2)
        return 0;
    QEScene* scene = QEScene::msCurrentScene;
    QEActor3D* root = CurrentFigureRoot();
    if (root == nullptr)
        return 0;
    // A root was found, so scene and its mCurrentFigure are known to be set.
    QEFigure* figure = scene->mCurrentFigure;
    QEParm* dial = root->FindParmByInternalName(dialName);
    if (dial == nullptr) {
        dial = static_cast<QEParm*>(QEScene::CreateObject(kValueParmID, scene, nullptr));
        if (dial == nullptr)
            return 0;
        // A new dial starts at 0, both on all keys and as its initial value. It gets its internal
        // name before it joins the root, because later lines find it by that name.
        dial->IParm(dialName, 1, 65, root, 0);
        dial->SetValueAllKeys(0.0f);
        dial->SetInitValue(0.0f);
        dial->SetTrackingScale(0.004f);
        dial->SetInitTrackingScale(0.004f);
        dial->SetInternalName(dialName);
        root->PrependParm(dial);
    }
    for (int32_t a = 1; a <= figure->mActorList.Count(); ++a) {
        QEActor3D* actor = figure->mActorList.NthItem(a);
        if (actor == nullptr || actor->mParmList == nullptr)
            continue;
        for (int32_t p = 1; p <= actor->mParmList->Count(); ++p) {
            QEParm* target = static_cast<QEParm*>(actor->mParmList->NthItem(p));
            if (target == nullptr || !target->IsKindOf(kTargetGeomParmID) ||
                !strInternalNameMatch(target->GetInternalName(), targetName))
                continue;
            // Looks for a link already made from this dial: a delta-add operation with a bound
            // source and the dial's name. Finding one ends the loop.
            QEValueOpDeltaAdd* op = nullptr;
            for (int32_t v = 1; v <= target->NumValueOperations() && op == nullptr; ++v) {
                QEValueOperation* existing = target->NthValueOperation(v);
                if (existing != nullptr && existing->IsKindOf(QEValueOperation::kDeltaAddID) &&
                    existing->mSource != nullptr && std::strcmp(existing->mParmName, dialName) == 0)
                    op = static_cast<QEValueOpDeltaAdd*>(existing);
            }
            const bool made = op == nullptr;
            if (made) {
                op = static_cast<QEValueOpDeltaAdd*>(
                    QEScene::CreateObject(QEValueOperation::kDeltaAddID, scene, nullptr));
                if (op == nullptr)
                    return 0;
            }
            op->SetOtherParmByName(figure->GetName(), root->GetName(), dialName);
            op->SetOtherParm(dial);
            op->mDelta = 1.0f;
            if (made)
                target->AddValueOperation(op);
        }
    }
    return 0;
}

// ==== named points and matrices ==================================================================

namespace {
// Line handlers get the block's buffer as their data argument or, when that is null, from the
// parser that runs them. Null comes back when neither has one, and callers must check for it.
float* PointOf(QEParser* parser, void* data)
{
    return static_cast<float*>(data != nullptr ? data : (parser != nullptr ? parser->GetData() : nullptr));
}

// Reads n floats; true only when all of them were there.
bool ReadFloats(BFile* file, float* out, int n)
{
    if (file == nullptr)
        return false;
    // A failure partway leaves the first values in out, so callers read into locals and copy only
    // after success.
    for (int i = 0; i < n; ++i)
        if (!file->getfloat(&out[i]))
            return false;
    return true;
}

// Gives the last letter of the keyword, the 'X' of "rotateX", or 0 for a null or empty keyword.
int AxisOf(const char* keyword)
{
    const size_t n = keyword != nullptr ? std::strlen(keyword) : 0;
    return n > 0 ? keyword[n - 1] : 0;
}

// The coordinate a keyword names by its first letter (x, y, z); -1 for any other.
int CoordinateOf(const char* keyword)
{
    if (keyword == nullptr)
        return -1;
    // One test serves all keywords of a coordinate: "y", "yAdd" and "yMult" all give 1.
    switch (keyword[0]) {
        case 'x':
            return 0;
        case 'y':
            return 1;
        case 'z':
            return 2;
        default:
            return -1;
    }
}

// The block's buffer: the existing one, else a new one of n floats made by init.
float* BlockBuffer(void* existing, int n)
{
    // A block that is handed an existing buffer edits it in place, so pointers to that buffer stay
    // valid.
    if (existing != nullptr)
        return static_cast<float*>(existing);
    return static_cast<float*>(MEM_Calloc(n, sizeof(float), 0));
}

// The matrix of the parser's block as 4x4.
typedef float Matrix4[4][4];
Matrix4* MatrixOf(QEParser* parser, void* data)
{
    return reinterpret_cast<Matrix4*>(PointOf(parser, data));
}

// Combines the block's matrix with one more step and stores the result in the same place, so the
// lines of a block build up in file order. *m is both input and output of the call, which
// MAT_Concat4x4 has to allow.
void Compose(QEParser* parser, void* data, const float transform[4][4])
{
    Matrix4* m = MatrixOf(parser, data);
    if (m != nullptr)
        MAT_Concat4x4(*m, transform, *m);
}
}  // namespace

long tovelDocCmd_vertexBlock(BFile* file, QEParser* parser, char*, char* name, void* existing)
{
    // An existing point keeps its values, so a second block for it can adjust it with xAdd or
    // yMult alone.
    float* point = BlockBuffer(existing, 3);
    if (point == nullptr)
        return 0;
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser != nullptr ? parser->GetScene() : nullptr);
    sub.SetItemName(name != nullptr && name[0] != '\0' ? name : "vertexWithNoName");
    sub.SetData(point);
    for (const char* k : {"x", "y", "z"})
        sub.AddCommand(k, vertexBlockCmd_xVert, 0);
    sub.AddCommand("xyz", vertexBlockCmd_xyzVert, 0);
    sub.AddCommand("geomHandlerVert", vertexBlockCmd_ghVert, 0);
    sub.AddCommand("geomVertFromFile", vertexBlockCmd_geomFileVert, 0);
    for (const char* k : {"xAdd", "yAdd", "zAdd"})
        sub.AddCommand(k, vertexBlockCmd_addToVert, 0);
    for (const char* k : {"xMult", "yMult", "zMult"})
        sub.AddCommand(k, vertexBlockCmd_multVert, 0);
    sub.ParseAsciiStream(file);
    // The pointer goes back to the parser as a number, to be kept as the block's data until
    // CloseParser frees it under the name "vertex".
    return reinterpret_cast<long>(point);
}

namespace {
enum class CoordinateChange { kSet, kAdd, kMultiply };

// One coordinate line: the coordinate named by the keyword's first letter changes only when its
// number was read.
long ChangeCoordinate(BFile* file, QEParser* parser, const char* keyword, void* data, CoordinateChange change)
{
    float* point = PointOf(parser, data);
    float v = 0.0f;
    const int c = CoordinateOf(keyword);
    if (point == nullptr || c < 0 || !ReadFloats(file, &v, 1))
        return 0;
    // From y = 0.5, "y 2" gives 2, "yAdd 2" gives 2.5 and "yMult 2" gives 1.
    point[c] = change == CoordinateChange::kSet   ? v
               : change == CoordinateChange::kAdd ? point[c] + v
                                                  : point[c] * v;
    return 0;
}
}  // namespace

long vertexBlockCmd_xVert(BFile* file, QEParser* parser, char* keyword, char*, void* data)
{
    return ChangeCoordinate(file, parser, keyword, data, CoordinateChange::kSet);
}

long vertexBlockCmd_addToVert(BFile* file, QEParser* parser, char* keyword, char*, void* data)
{
    return ChangeCoordinate(file, parser, keyword, data, CoordinateChange::kAdd);
}

long vertexBlockCmd_multVert(BFile* file, QEParser* parser, char* keyword, char*, void* data)
{
    return ChangeCoordinate(file, parser, keyword, data, CoordinateChange::kMultiply);
}

long vertexBlockCmd_xyzVert(BFile* file, QEParser* parser, char*, char*, void* data)
{
    float* point = PointOf(parser, data);
    float v[3];
    if (point != nullptr && ReadFloats(file, v, 3))
        std::memcpy(point, v, sizeof v);
    return 0;
}

namespace {
// A mesh of the shared geometry cache; not the stand-in left for a file that could not be read.
GEOM* CachedMesh(const char* name, short id, const char* fileName, long volume, long folder)
{
    if (gGeomHandler == nullptr)
        return nullptr;
    GEOM* mesh = gGeomHandler->FindGeomByNameAndType(name, 0, id, 0, 0, fileName, volume, folder);
    // An entry named "*" marks a mesh whose file could not be read. The mesh pointer alone does
    // not show this, so the list is walked to find the entry that holds it.
    for (int32_t i = 1; mesh != nullptr && i <= gGeomHandler->Count(); ++i) {
        const QEGeomItem* item = gGeomHandler->NthItem(i);
        if (item != nullptr && item->mGeom == mesh && std::strcmp(item->mName, "*") == 0)
            return nullptr;
    }
    return mesh;
}

// The point becomes the vertex that the mesh's corner table lists at index; nothing happens when
// the table has no such entry.
void CopyCornerPoint(const GEOM* mesh, int index, float* point)
{
    if (mesh == nullptr || point == nullptr || mesh->sets == nullptr || mesh->verts == nullptr || index < 0 ||
        index >= mesh->numbSets)
        return;
    // Two steps: the corner index picks an entry of sets, and that entry is the vertex number.
    // With sets[7] = 3, index 7 copies verts[3]. The index comes from the file and the entry from
    // the mesh, so each is checked against its own count.
    const int32_t v = mesh->sets[index];
    if (v < 0 || v >= mesh->numbVerts)
        return;
    point[0] = mesh->verts[v].x;
    point[1] = mesh->verts[v].y;
    point[2] = mesh->verts[v].z;
}
}  // namespace

long vertexBlockCmd_ghVert(BFile* file, QEParser* parser, char*, char*, void* data)
{
    // Geometry id, geometry name and corner index. A mesh cached under that name and id, else
    // the group of that name of the figure's geometry file, as the actor blocks find theirs.
    int id = 0;
    char geometry[128];
    int index = 0;
    if (file == nullptr || !file->getint(&id) || !file->getword(geometry, sizeof geometry) ||
        !file->getint(&index))
        return 0;
    // The first try goes by name and id without a file. The second uses id 0 and names the
    // figure's geometry file, falling back on the name as written when no full path is found.
    GEOM* mesh = CachedMesh(geometry, static_cast<short>(id), nullptr, 0, 0);
    if (mesh == nullptr && gFigureScriptName[0] != '\0') {
        std::string path = QEGeomFullPath(gFigureScriptName);
        if (path.empty())
            path = gFigureScriptName;
        mesh = CachedMesh(geometry, 0, path.c_str(), gDefaultVolumeRefNum, gDefaultDirID);
    }
    CopyCornerPoint(mesh, index, PointOf(parser, data));
    return 0;
}

long vertexBlockCmd_geomFileVert(BFile* file, QEParser* parser, char*, char*, void* data)
{
    // Volume, folder, file path line, then index and geometry name line; 0 names the default
    // volume or folder.
    int volume = 0;
    int folder = 0;
    int index = 0;
    char path[256];
    char geometry[256];
    if (file == nullptr || !file->getint(&volume) || !file->getint(&folder))
        return 0;
    // readUntilEOL takes what the number reads left of the line, so the order of these reads must
    // follow the file's layout.
    file->readUntilEOL(path, sizeof path, true);
    if (!file->getint(&index))
        return 0;
    file->readUntilEOL(geometry, sizeof geometry, true);
    std::string full = QEGeomFullPath(path);
    if (full.empty())
        full = path;
    GEOM* mesh = CachedMesh(geometry, 0, full.c_str(), volume != 0 ? volume : gDefaultVolumeRefNum,
                            folder != 0 ? folder : gDefaultDirID);
    CopyCornerPoint(mesh, index, PointOf(parser, data));
    return 0;
}

long tovelDocCmd_matrixBlock(BFile* file, QEParser* parser, char*, char* name, void* existing)
{
    float* matrix = BlockBuffer(existing, 16);
    if (matrix == nullptr)
        return 0;
    // An existing matrix is reset too, so a second block for it starts afresh, unlike a vertex
    // block, which goes on from the old values.
    MAT_Identity(*reinterpret_cast<Matrix4*>(matrix));
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser != nullptr ? parser->GetScene() : nullptr);
    sub.SetItemName(name != nullptr && name[0] != '\0' ? name : "matrixWithNoName");
    sub.SetData(matrix);
    sub.AddCommand("scale", matrixBlockCmd_scale, 0);
    sub.AddCommand("translate", matrixBlockCmd_translate, 0);
    for (const char* k : {"rotateX", "rotateY", "rotateZ"})
        sub.AddCommand(k, matrixBlockCmd_rotate, 0);
    sub.AddCommand("raw", matrixBlockCmd_raw, 0);
    sub.AddCommand("identity", matrixBlockCmd_identity, 0);
    sub.ParseAsciiStream(file);
    return reinterpret_cast<long>(matrix);
}

long matrixBlockCmd_scale(BFile* file, QEParser* parser, char*, char*, void* data)
{
    float v[3];
    // All three factors are read before anything changes, so a short line leaves the matrix alone.
    // The translate and rotate lines keep to the same rule.
    if (!ReadFloats(file, v, 3))
        return 0;
    float t[4][4];
    MAT_Scale(v[0], v[1], v[2], t);
    Compose(parser, data, t);
    return 0;
}

long matrixBlockCmd_translate(BFile* file, QEParser* parser, char*, char*, void* data)
{
    float v[3];
    if (!ReadFloats(file, v, 3))
        return 0;
    float t[4][4];
    MAT_Translate(v[0], v[1], v[2], t);
    Compose(parser, data, t);
    return 0;
}

long matrixBlockCmd_rotate(BFile* file, QEParser* parser, char* keyword, char*, void* data)
{
    float degrees = 0.0f;
    if (!ReadFloats(file, &degrees, 1))
        return 0;
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'X' is 0x58 and becomes 0x78,
    // 'x'.
    const int axis = AxisOf(keyword) | 0x20;  // "rotateX" -> 'x'
    float t[4][4];
    MAT_Identity(t);
    // The file gives degrees, and the factor is pi/180: 90 becomes about 1.5708 radians.
    MAT_Rotate(axis, degrees * 0.017453292f, t);
    Compose(parser, data, t);
    return 0;
}

long matrixBlockCmd_raw(BFile* file, QEParser* parser, char*, char*, void* data)
{
    float v[16];
    Matrix4* m = MatrixOf(parser, data);
    // Replaces the matrix, so steps earlier in the block are lost and later ones build on these 16
    // numbers, which fill m[0][0] to m[0][3] first. With fewer than 16 nothing changes.
    if (m != nullptr && ReadFloats(file, v, 16))
        std::memcpy(*m, v, sizeof v);
    return 0;
}

long matrixBlockCmd_identity(BFile* file, QEParser* parser, char*, char*, void* data)
{
    // The line carries a number that is read past and not used; without it the line does nothing.
    float unused = 0.0f;
    Matrix4* m = MatrixOf(parser, data);
    if (m != nullptr && ReadFloats(file, &unused, 1))
        MAT_Identity(*m);
    return 0;
}

// ==== repairs after a read =======================================================================

void validateFigActorName(void* actor, void* figureNumber)
{
    // Gives an object the name "base:number": "hip:1" in figure 3 becomes "hip:3", and a plain
    // "hip" becomes "hip:3" as well. The void pointers hide the types, so actor must point to a
    // QESceneObject and figureNumber to an int32_t.
    if (actor == nullptr || figureNumber == nullptr)
        return;
    QESceneObject* object = static_cast<QESceneObject*>(actor);
    char suffix[16];
    // n is the length of the suffix: ":12" gives 3, which leaves 31 - 3 = 28 characters for the
    // base.
    const int n = std::snprintf(suffix, sizeof suffix, ":%d", *static_cast<int32_t*>(figureNumber));
    std::string base = object->GetInternalName();
    base = base.substr(0, base.find(':'));
    // The suffix always fits: the base gives way within the 31-character name.
    base.resize(std::min<size_t>(base.size(), QESceneObject::kNameSize - 1 - static_cast<size_t>(n)));
    object->SetInternalName((base + suffix).c_str());
}

void validateFigureActorNames(void* figure)
{
    QEFigure* f = static_cast<QEFigure*>(figure);
    if (f == nullptr)
        return;
    for (int32_t i = 1; i <= f->mActorList.Count(); ++i)
        validateFigActorName(f->mActorList.NthItem(i), &f->mFigureNum);
}

namespace {
// Collects a chain into an array in list order for the overloads that take pointers and a count. A
// null list gives an empty array; the materials themselves are not copied.
std::vector<MEMaterial*> Linked(MEMaterial* list)
{
    std::vector<MEMaterial*> out;
    for (MEMaterial* m = list; m != nullptr; m = m->mNext)
        out.push_back(m);
    return out;
}
}  // namespace

void MarkMaterialsReadFromScript(MEMaterial* list)
{
    std::vector<MEMaterial*> all = Linked(list);
    MarkMaterialsReadFromScript(all.data(), static_cast<int>(all.size()));
}

void FixUnsetMaterials(MEMaterial* list)
{
    std::vector<MEMaterial*> all = Linked(list);
    FixUnsetMaterials(all.data(), static_cast<int>(all.size()));
}

// Moves a body part's end point to the origin of its first child. It has to run after the whole
// file is parsed, when children are attached. Other children are not looked at, and a first child
// that is no body part leaves the end point unchanged.
void CleanupEndpoints(QEActor3D* actor)
{
    if (actor == nullptr || actor->mFigure == nullptr || !actor->IsKindOf(QESceneObject::kBodyPartID) ||
        actor->mChildList == nullptr || actor->mChildList->Count() == 0)
        return;
    // Where a chain ends or branches the end point is the file's own.
    for (const char* name : {"chest", "hip", "head", "lHand", "rHand", "BODY"})
        if (actorInternalNameMatch(actor, const_cast<char*>(name)))
            return;
    QESceneObject* first = actor->mChildList->NthItem(1);
    if (first == nullptr || !first->IsKindOf(QESceneObject::kBodyPartID))
        return;
    VERTEX origin;
    static_cast<QEActor3D*>(first)->GetOrigin(&origin);
    actor->SetEndPoint(&origin);
}

void MarkMaterialsReadFromScript(MEMaterial** list, int count)
{
    for (int i = 0; list != nullptr && i < count; ++i)
        if (list[i] != nullptr)
            list[i]->mMatFlags |= kMatReadFromScript;
}

// Gives each unset material the settings of the list's own "Preview" while keeping its names. In a
// list of Preview, an unset Skin and a flagged Hair, only Skin changes. Without a "Preview"
// nothing happens.
void FixUnsetMaterials(MEMaterial** list, int count)
{
    if (list == nullptr)
        return;
    MEMaterial* preview = nullptr;
    for (int i = 0; i < count && preview == nullptr; ++i)
        if (list[i] != nullptr && std::strcmp(list[i]->mInternalName.c_str(), "Preview") == 0)
            preview = list[i];
    if (preview == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        MEMaterial* m = list[i];
        // Preview is not copied onto itself, and materials without an internal name stay as they
        // are.
        if (m == nullptr || m == preview || m->mInternalName.IsEmpty() || (m->mMatFlags & kMatReadFromScript))
            continue;
        // The names are copied by value before copyMaterial writes to m; references would show
        // whatever the copy left there.
        const BString internalName = m->mInternalName;
        const BString externalName = m->mExternalName;
        copyMaterial(preview, m);
        m->SetInternalName(internalName);
        m->SetExternalName(externalName);
        // Set after the copy, so it holds whatever flags came over from Preview, and a second call
        // passes this material over.
        m->mMatFlags |= kMatReadFromScript;
    }
}
