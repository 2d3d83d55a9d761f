/*
 * Reads material blocks from scene text, single material files and material collections into
 * MEMaterial objects, and writes single materials back. mtlBlockCmd_mtlBlock picks the target by
 * the mode bits in gIOFlags, then parses the block with a nested QEParser whose data is that
 * material, and the keyword handlers fill it in line by line. The QEScene methods set the mode for
 * the time of a read or write and pass the target in shared state: the selected material for a
 * file, sMtlSetActor for a collection.
 */
#include "QEngine/QEMtlBlockCommands.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BFileNameUtils.h"
#include "Base/BGeom.h"
#include "Base/BPath.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QETextureInfoBlock.h"
#include "QEngine/QEUniverse.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Set to the owner of each material block that is not skipped, even when no material is found for
// it; null when the parser carries no object.
QESceneObject* gLastParsedSceneObject = nullptr;

namespace {

// The actor a material collection is read for; set only during QEScene::ReadMaterialCollection.
QEActor3D* sMtlSetActor = nullptr;

// The cast is unchecked: the handlers using it belong on a parser whose data is an MEMaterial, as
// mtlBlockCmd_mtlBlock sets up. The parser outside that block carries a QESceneObject instead.
MEMaterial* MaterialOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<MEMaterial*>(parser->GetData()) : nullptr;
}

bool QEMtlBlockCommandsIs(const char* keyword, const char* text)
{
    return keyword != nullptr && std::strcmp(keyword, text) == 0;
}

// The owner's material named as the slot; added when missing and allowed. figure or actor is set.
MEMaterial* OwnerMaterial(QEFigure* figure, QEActor3D* actor, BGeomMaterial* slot, bool mayAdd)
{
    MEMaterial* found = nullptr;
    if (figure != nullptr ? figure->FindMaterial(slot, &found) : actor->FindMaterial(slot, &found))
        return found;
    if (!mayAdd)
        return nullptr;
    if (figure != nullptr)
        figure->AddMaterial(slot);
    else
        actor->AddMaterial(slot);
    return slot->mtl;
}

// In a material collection a missing material is added only with the user's leave, asked at most
// once per read (the scene's switch off: its stored answer).
bool CollectionMayAdd(QEScene* scene)
{
    if (scene == nullptr)
        return false;
    if (!scene->mAddNewMtlsSettled) {
        BError::RESPONSE answer = scene->AddNewMtlsResponse();
        if (scene->AddNewMtlsAsk()) {
            answer = BError::SimpleYesNo(83, 44);
            // The answer is stored in the scene as well, where a later read with the question
            // switched off finds it.
            scene->SetAddNewMtlsResponse(answer);
        }
        scene->mMayAddNewMtls = answer == 1;
        scene->mAddNewMtlsSettled = true;
    }
    return scene->mMayAddNewMtls;
}

// A figure file before version 3 gave all its materials the values of each block.
void SpreadOverFigure(QEFigure* figure, MEMaterial* source)
{
    // Since each block is spread in turn, the last one read decides: blocks A then B leave all the
    // other materials with B's values.
    for (MEMaterial* m = figure->mMaterials; m != nullptr; m = m->mNext) {
        if (m == source)
            continue;
        // The name is copied out before the clone and set again after it, so each material can
        // still be found under its own name by later blocks.
        const BString name = m->mInternalName;
        Material_Clone(m, source, CloneQuenfelShaderTree);
        m->SetInternalName(name);
    }
}

// The map index a map line sets, by keyword; null for another keyword.
int32_t* MapIndexOf(MEMaterial* m, const char* keyword)
{
    // Points into the material, so the caller can write the index without knowing which map it is.
    // textureIndex and bumpIndex lines set two of the same fields through
    // mtlBlockCmd_textureIndex.
    if (QEMtlBlockCommandsIs(keyword, "textureMap"))
        return &m->mTextureMap;
    if (QEMtlBlockCommandsIs(keyword, "reflectionMap"))
        return &m->mReflectionMap;
    if (QEMtlBlockCommandsIs(keyword, "bumpMap"))
        return &m->mBumpMap;
    if (QEMtlBlockCommandsIs(keyword, "transparencyMap"))
        return &m->mTransparencyMap;
    return nullptr;
}

// A block without a tree leaves only the root of an earlier one, and the tree is brought up to date
// from the simple values when the scene has a render bridge.
void FinishMaterialTree(MEMaterial* material, QESceneObject* owner, QEScene* scene, bool hasTreeBlock)
{
    auto* tree = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
    if (!hasTreeBlock && tree != nullptr && tree->Node(0) != nullptr) {
        // Counting down keeps the indexes still to be deleted unchanged and stops before the root:
        // of four nodes, 3, 2 and 1 go.
        for (int i = tree->NumNodes() - 1; i >= 1; --i)
            tree->DeleteNode(i);
        QEQuenfelShaderNode* root = tree->Node(0);
        // The root's inputs may still point at nodes just deleted, so each link is cleared.
        for (int i = 0; i < root->NumInputs(); ++i)
            root->Input(i)->mLinkedNode = nullptr;
    }
    QEQuenfelInterface* bridge = QEScene::msCurrentScene != nullptr
                                     ? QEScene::msCurrentScene->mQuenfelInterface
                                 : scene != nullptr ? scene->mQuenfelInterface
                                                    : nullptr;
    if ((tree == nullptr || !hasTreeBlock) && bridge != nullptr) {
        QEActor3D* actor = nullptr;
        if (owner != nullptr && (owner->GetType() & QESceneObject::kFigureKind) != 0)
            actor = static_cast<QEFigure*>(owner)->mRootActor;
        else if (owner != nullptr && (owner->GetType() & QESceneObject::kActorKind) != 0)
            actor = static_cast<QEActor3D*>(owner);
        bridge->UpdateShaderTreeFromKorvuMtl(material, false, actor);
        tree = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
        if (tree != nullptr && tree->Node(0) != nullptr)
            tree->Node(0)->UpdateKorvuMaterial();
    }
}

}  // namespace

// ==== reading ====================================================================================

long mtlBlockCmd_mtlBlock(BFile* file, QEParser* parser, char*, char* name, void*)
{
    if (file == nullptr || parser == nullptr)
        return 0;
    bool& hasTreeBlock = parser->MaterialState().hasTreeBlock;
    // Cleared before the nested parse and read after it, so that a tree in an earlier block is not
    // taken for one in this block.
    hasTreeBlock = false;
    if ((gIOFlags & kIOAppendIkBlock) != 0) {
        // The block is passed over whole, so its lines do not reach the outer parser's commands.
        parser->IgnoreNextBlock(file);
        return 0;
    }
    QESceneObject* owner = static_cast<QESceneObject*>(parser->GetData());
    QEScene* scene = parser->GetScene();
    gLastParsedSceneObject = owner;
    const bool collection = (gIOFlags & kIOMaterialCollection) != 0;
    QEFigure* figure = nullptr;
    MEMaterial* material = nullptr;
    // A single material file goes into the selected material whatever name the block carries,
    // which is why ReadMaterial selects its target first. A collection sets the same file bit and
    // so has to be told apart here.
    if ((gIOFlags & kIOMaterialFile) != 0 && !collection) {
        material = scene != nullptr ? scene->mSelectedMaterial : nullptr;
    } else if (owner != nullptr &&
               (owner->GetType() & (QESceneObject::kFigureKind | QESceneObject::kActorKind))) {
        figure =
            (owner->GetType() & QESceneObject::kFigureKind) != 0 ? static_cast<QEFigure*>(owner) : nullptr;
        QEActor3D* actor = figure == nullptr ? static_cast<QEActor3D*>(owner) : nullptr;
        // A mesh slot carries the name into the owner's look-up and creation calls.
        BGeomMaterial slot;
        slot.SetName(name != nullptr && name[0] != '\0' ? name : "Preview");
        // Outside a collection a missing material is added without a question, since
        // CollectionMayAdd is then not called.
        material = OwnerMaterial(figure, actor, &slot, !collection || CollectionMayAdd(scene));
    }
    // Unclaimed, the block is skipped by the enclosing parser.
    if (material == nullptr)
        return 0;
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(scene);
    sub.SetItemName(parser->GetItemName());
    sub.SetData(material);
    addMaterialCommands(&sub);
    sub.ParseAsciiStream(file);
    material->mMatFlags |= kMatReadFromScript;
    FinishMaterialTree(material, owner, scene, hasTreeBlock);
    // Version 2.5 spreads the block and 3.0 does not. Files below 2.0, actors that are not
    // figures, and collections are left out too.
    if (figure != nullptr && !collection && gFileVersion >= 2.0f && gFileVersion < 3.0f)
        SpreadOverFigure(figure, material);
    return 0;
}

long mtlBlockCmd_presetMtlBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (file != nullptr && parser != nullptr)
        parser->IgnoreNextBlock(file);
    return 0;
}

void addMaterialBlockCommands(QEParser* parser, bool lightBlock)
{
    if (parser == nullptr)
        return;
    parser->AddCommand("material", mtlBlockCmd_mtlBlock, 1);
    if (!lightBlock)
        parser->AddCommand("presetMaterial", mtlBlockCmd_presetMtlBlock, 1);
}

// Several keywords share a handler, which picks the field from the keyword. A new keyword needs a
// row here and a branch in its handler; with the row alone its line has no effect on the material.
void addMaterialCommands(QEParser* parser)
{
    if (parser == nullptr)
        return;
    static const struct {
        const char* keyword;
        QEParserHandler handler;
    } kCommands[] = {
        {"KaColor", mtlBlockCmd_materialColor},
        {"KdColor", mtlBlockCmd_materialColor},
        {"KsColor", mtlBlockCmd_materialColor},
        {"TextureColor", mtlBlockCmd_materialColor},
        {"ReflectionColor", mtlBlockCmd_materialColor},
        {"NsExponent", mtlBlockCmd_materialReal},
        {"bumpStrength", mtlBlockCmd_materialReal},
        {"reflectionStrength", mtlBlockCmd_materialReal},
        {"tMin", mtlBlockCmd_materialReal},
        {"tMax", mtlBlockCmd_materialReal},
        {"tExpo", mtlBlockCmd_materialReal},
        {"ksIgnoreTexture", mtlBlockCmd_textureIndex},
        {"reflectThruLights", mtlBlockCmd_textureIndex},
        {"reflectThruKd", mtlBlockCmd_textureIndex},
        {"textureMap", mtlBlockCmd_getMap},
        {"reflectionMap", mtlBlockCmd_getMap},
        {"bumpMap", mtlBlockCmd_getMap},
        {"transparencyMap", mtlBlockCmd_getMap},
        {"textureIndex", mtlBlockCmd_textureIndex},
        {"bumpIndex", mtlBlockCmd_textureIndex},
        {"shaderTree", mtlBlockCmd_shaderTreeBlock},
    };
    for (const auto& c : kCommands)
        parser->AddCommand(c.keyword, c.handler, 0);
}

long mtlBlockCmd_materialColor(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    MEMaterial* m = MaterialOf(parser);
    float v[4];
    if (file == nullptr || m == nullptr)
        return 0;
    // All four values must be read before anything is stored, so a short line leaves the old
    // colour whole.
    for (float& f : v)
        if (!file->getfloat(&f))
            return 0;
    MEMaterialColor4* color = QEMtlBlockCommandsIs(keyword, "KaColor")           ? &m->mKa
                              : QEMtlBlockCommandsIs(keyword, "KdColor")         ? &m->mKd
                              : QEMtlBlockCommandsIs(keyword, "KsColor")         ? &m->mKs
                              : QEMtlBlockCommandsIs(keyword, "TextureColor")    ? &m->mTextureColor
                              : QEMtlBlockCommandsIs(keyword, "ReflectionColor") ? &m->mReflectionColor
                                                                                 : nullptr;
    if (color != nullptr)
        *color = MEMaterialColor4(v[0], v[1], v[2], v[3]);
    return 0;
}

// The range test on the value is strict on both sides: 0.25 is stored as it is, while -0.5 and
// 1e-40 become 0, so a negative strength cannot be read in.
long mtlBlockCmd_materialReal(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    MEMaterial* m = MaterialOf(parser);
    double v = 0.0;
    if (file == nullptr || m == nullptr || !file->getdouble(&v))
        return 0;
    // Zero, negatives, denormals and what a float cannot hold are read as 0.
    const float stored =
        v > static_cast<double>(FLT_MIN) && v < static_cast<double>(FLT_MAX) ? static_cast<float>(v) : 0.0f;
    float* field = QEMtlBlockCommandsIs(keyword, "NsExponent")           ? &m->mNsExponent
                   : QEMtlBlockCommandsIs(keyword, "bumpStrength")       ? &m->mBumpStrength
                   : QEMtlBlockCommandsIs(keyword, "reflectionStrength") ? &m->mReflectionStrength
                   : QEMtlBlockCommandsIs(keyword, "tMin")               ? &m->mTMin
                   : QEMtlBlockCommandsIs(keyword, "tMax")               ? &m->mTMax
                   : QEMtlBlockCommandsIs(keyword, "tExpo")              ? &m->mTExpo
                                                                         : nullptr;
    if (field != nullptr)
        *field = stored;
    return 0;
}

long mtlBlockCmd_textureIndex(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    MEMaterial* m = MaterialOf(parser);
    long v = 0;
    if (file == nullptr || m == nullptr || !file->getlong(&v))
        return 0;
    // Clamped before narrowing, so that where long has 64 bits 3000000000 becomes 2147483647
    // instead of wrapping.
    const int32_t index = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    uint32_t bit = 0;
    if (QEMtlBlockCommandsIs(keyword, "textureIndex"))
        m->mTextureMap = index;
    else if (QEMtlBlockCommandsIs(keyword, "bumpIndex"))
        m->mBumpMap = index;
    else if (QEMtlBlockCommandsIs(keyword, "ksIgnoreTexture"))
        bit = kMatKsIgnoreTexture;
    else if (QEMtlBlockCommandsIs(keyword, "reflectThruLights"))
        bit = kMatReflectThruLights;
    else if (QEMtlBlockCommandsIs(keyword, "reflectThruKd"))
        bit = kMatReflectThruKd;
    // Any non-zero number sets the flag and 0 clears it, with the other flags left alone. Index
    // keywords leave bit at 0 and skip this.
    if (bit != 0)
        m->mMatFlags = v != 0 ? (m->mMatFlags | bit) : (m->mMatFlags & ~bit);
    return 0;
}

long mtlBlockCmd_getMap(BFile* file, QEParser* parser, char* keyword, char* text, void*)
{
    MEMaterial* m = MaterialOf(parser);
    int32_t* field = m != nullptr ? MapIndexOf(m, keyword) : nullptr;
    if (file == nullptr || field == nullptr)
        return 0;
    long index = -1;
    // Cleared first, so that a good map on an earlier line does not count for this one.
    gGotGoodTexture = 0;
    movieInfoCmd_getMap(file, parser, keyword, text, &index);
    // Tested after the line has been read, so the text is consumed either way; without a handler
    // the old index stays.
    if (gTextureHandler == nullptr)
        return 0;
    // A line naming no map stores the no-map entry, so a material file read over a material with a
    // map leaves none.
    *field = gGotGoodTexture != 0 ? static_cast<int32_t>(index) : 1;
    return 0;
}

// ==== writing ====================================================================================

int writeMaterial(BFile* file, MEMaterial* m)
{
    if (file == nullptr || m == nullptr)
        return -1;
    // %g keeps six significant digits, so 0.123456789 is written as 0.123457 and reads back as
    // that.
    auto color = [file](const char* keyword, const MEMaterialColor4& c) {
        return file->printf("\t\t%s %g %g %g %g \n", keyword, static_cast<double>(c.r),
                            static_cast<double>(c.g), static_cast<double>(c.b), static_cast<double>(c.a));
    };
    auto real = [file](const char* keyword, float v) {
        return file->printf("\t\t%s %g \n", keyword, static_cast<double>(v));
    };
    auto flag = [file, m](const char* keyword, uint32_t bit) {
        return file->printf("\t\t%s %ld \n", keyword, (m->mMatFlags & bit) != 0 ? 1L : 0L);
    };
    if (!color("KdColor", m->mKd) || !color("KaColor", m->mKa) || !color("KsColor", m->mKs) ||
        !color("TextureColor", m->mTextureColor) || !real("NsExponent", m->mNsExponent) ||
        !real("tMin", m->mTMin) || !real("tMax", m->mTMax) || !real("tExpo", m->mTExpo) ||
        !real("bumpStrength", m->mBumpStrength) || !flag("ksIgnoreTexture", kMatKsIgnoreTexture) ||
        !flag("reflectThruLights", kMatReflectThruLights) || !flag("reflectThruKd", kMatReflectThruKd))
        return -1;
    // Index 1 is the handler's no-map entry; a map it does not hold is written as none.
    const struct {
        const char* keyword;
        int32_t index;
    } maps[] = {{"textureMap", m->mTextureMap},
                {"bumpMap", m->mBumpMap},
                {"reflectionMap", m->mReflectionMap},
                {"transparencyMap", m->mTransparencyMap}};
    for (const auto& map : maps) {
        // Takes in 0 and negative indexes as well as the no-map entry 1, so the first index looked
        // up in the handler is 2.
        if (map.index < 2) {
            file->printf("\t\t%s NO_MAP\n", map.keyword);
            continue;
        }
        // A map the handler does not hold is left out.
        QEMapInfo* entry = gTextureHandler == nullptr ? nullptr
                           : std::strcmp(map.keyword, "bumpMap") == 0
                               ? gTextureHandler->GetBumpByIndex(map.index)
                               : gTextureHandler->GetTextureByIndex(map.index);
        // An entry that was not found writes no line, not even NO_MAP, so reading the text over
        // another material leaves that map as it was.
        if (entry != nullptr && writeMapInfo(file, entry, map.keyword) != 0)
            return -1;
    }
    if (!color("ReflectionColor", m->mReflectionColor) || !real("reflectionStrength", m->mReflectionStrength))
        return -1;
    auto* tree = static_cast<QEQuenfelShaderTree*>(m->mShaderTree);
    // Having no tree is not an error: the block is left out, and on reading FinishMaterialTree
    // builds one from the simple values if there is a bridge.
    if (tree != nullptr && (!file->printf("\t\tshaderTree\n\t\t\t{\n") || writeShaderTree(file, tree) != 0 ||
                            !file->printf("\t\t\t}\n")))
        return -1;
    return 0;
}

void CloneQuenfelShaderTree(MEMaterial* target, MEMaterial* source)
{
    // A material copied onto itself keeps its tree.
    if (target == nullptr || target == source)
        return;
    // The target owns its tree, so the old one is deleted through its real type first. The pointer
    // is then cleared, so a source without a tree gives a target without one.
    delete static_cast<QEQuenfelShaderTree*>(target->mShaderTree);
    target->mShaderTree = nullptr;
    auto* tree = source != nullptr ? static_cast<QEQuenfelShaderTree*>(source->mShaderTree) : nullptr;
    if (tree == nullptr)
        return;
    QEQuenfelShaderTree* copy = tree->CloneTree();
    // The copy has to point back at its new owner, not at the source.
    copy->mMaterial = target;
    target->mShaderTree = copy;
}

// Takes the source first, the reverse of Material_Clone and CloneQuenfelShaderTree.
void copyMaterial(MEMaterial* source, MEMaterial* target)
{
    if (source != nullptr && target != nullptr)
        Material_Clone(target, source, CloneQuenfelShaderTree);
}

// ==== material files =============================================================================

namespace {

// Keeps one of the given extensions (exactly, from the last "."), else appends plain.
std::string WithExtension(const char* name, const char* const* kept, const char* plain)
{
    // The list ends with a null and case must match. With .wd5 as plain, skin.wd5 stays, skin.Wd5
    // becomes skin.Wd5.wd5, and skin.v2 becomes skin.v2.wd5.
    std::string s = name;
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos)
        for (const char* const* k = kept; *k != nullptr; ++k)
            if (s.compare(dot, std::string::npos, *k) == 0)
                return s;
    return s + plain;
}

// The I/O mode word for the duration of a file operation, then the idle value; redrawing is held
// off meanwhile.
struct IOFlagsScope {
    // Being a scope object, it resets the flags on each way out of the block. The mode returns to
    // idle and not to its former value, so an inner scope would end the mode of an outer one.
    explicit IOFlagsScope(uint32_t flags) : redraw(reDrawOff)
    {
        gIOFlags = flags;
        reDrawOff = 1;
    }
    ~IOFlagsScope()
    {
        gIOFlags = kIOIdle;
        reDrawOff = redraw;
    }
    unsigned char redraw;
};

constexpr unsigned long kTypeWd5T = 0x77643554;  // 'wd5T'
constexpr unsigned long kTypeWd5Z = 0x7764355A;  // 'wd5Z'

}  // namespace

int QEScene::ReadMaterial(char* name, char* folder, MEMaterial* material, bool fullPath)
{
    if (name == nullptr)
        return -1;
    gSaveDiskProblem = 0;
    char prefix[256];
    prefix[0] = '\0';
    GetIndStringAsCString(prefix, 1032, 81);
    static const char* const kKept[] = {".wd5", ".WD5", ".wdz", ".WDZ", nullptr};
    const std::string file = WithExtension(std::string(name).substr(0, 2047).c_str(), kKept, ".wd5");
    // A full path is used as it stands. Otherwise folder and file are joined with a colon behind
    // the prefix: folder Skin and name red give the prefix followed by Skin:red.wd5.
    std::string path = fullPath            ? file
                       : folder != nullptr ? std::string(prefix) + folder + ":" + file
                                           : std::string(prefix) + file;
    path = path.substr(0, 2047);
    MEMaterial* selected = mSelectedMaterial;
    const int views = AllowViewUpdates(2, 0);
    {
        IOFlagsScope io(kIOMaterialFile | kIOStandard | kIOPoseData | kIOUpdateExisting);
        // The read goes into the selected material, so the target is selected for its duration and
        // the former selection restored afterwards.
        SelectMaterial(material);
        ReadScript(path.c_str(), 0, nullptr, 1, 0, 1);
        SelectMaterial(selected);
    }
    AllowViewUpdates(2, views);
    NotifyHandler(kEventSceneChanged);
    return 0;
}

int QEScene::WriteMaterial(const char* name, char* folder, char* basePath, unsigned long typeCode,
                           MEMaterial*)
{
    MEMaterial* material = mSelectedMaterial;
    if (material == nullptr || gSelectedActor == nullptr || name == nullptr)
        return 0;
    const char* extension = typeCode == kTypeWd5T ? "wd5" : typeCode == kTypeWd5Z ? "wdz" : nullptr;
    if (extension == nullptr)
        return 0;
    gSaveDiskProblem = 0;
    std::string joined = basePath != nullptr ? basePath : "";
    for (const char* part : {static_cast<const char*>(folder), name}) {
        // Empty parts are passed over and a slash is added only where missing: /lib, Skin/ and red
        // give /lib/Skin/red.
        if (part == nullptr || part[0] == '\0')
            continue;
        if (!joined.empty() && joined.back() != '/')
            joined += '/';
        joined += part;
    }
    const BString resolved =
        BPath(joined.c_str(), BPath::kAutoPath, KorvuContentRootPath().c_str()).GetFullPath();
    char target[4096];
    // Eight bytes stay free for the extension that ForceExtension puts on in place.
    std::snprintf(target, sizeof target - 8, "%s", resolved.c_str());
    ForceExtension(target, extension);
    DeleteExistingVersions(target);

    // Written beside the target and renamed over it only when whole, so a failed write leaves an
    // older file as it was.
    const std::string targetPath = target;
    // The temporary file lies in the target's own folder, since rename cannot move a file between
    // file systems.
    const size_t slash = targetPath.rfind('/');
    std::string temp =
        (slash != std::string::npos ? targetPath.substr(0, slash + 1) : std::string()) + ".material-XXXXXX";
    // mkstemp fills in the X characters inside the string and creates the file. Only the name is
    // needed afterwards, so the descriptor is closed and BFile opens the file itself.
    const int fd = mkstemp(&temp[0]);
    if (fd < 0)
        return 0;
    close(fd);
    bool ok = false;
    {
        IOFlagsScope io(kIOMaterialFile | kIOStandard | kIOCurrentFrameOnly | kIODepthMapFigureOnly |
                        kIOUpdateExisting);
        BFile* file = BFile::OpenFile(temp.c_str(), BFile::kBFileWrite | BFile::kBFileCreate,
                                      BFile::CompressOutputFiles());
        if (file != nullptr) {
            // The chain stops at the first failure. It wraps the material in a version block and
            // an actor named $CURRENT, and gives up as well if gSaveDiskProblem is set once the
            // material is written.
            ok = file->printf("{\n") && tovelDocCmd_writeVersionBlock(file) == 0 &&
                 file->printf("actor $CURRENT\n\t{\n") &&
                 file->printf("\tmaterial %s\n\t\t{\n", material->mInternalName.c_str()) &&
                 writeMaterial(file, material) == 0 && gSaveDiskProblem == 0 && file->printf("\t\t}\n") &&
                 file->printf("\t}\n") && file->printf("}\n");
            // Data still buffered can fail at the close, so its result counts too. The message
            // appears only if all had gone well until then.
            if (!file->Close()) {
                if (ok)
                    BError::Show(BError::kError, 156, 148, 0);
                ok = false;
            }
            delete file;
        }
    }
    if (ok && std::rename(temp.c_str(), target) != 0)
        ok = false;
    // Covers each failure above, a failed open or rename included, so that the temporary file does
    // not stay behind.
    if (!ok)
        std::remove(temp.c_str());
    return ok ? 1 : 0;
}

// ==== material collections ========================================================================

namespace {

// A body part's figure, else a prop itself; null for anything else.
QESceneObject* CollectionTarget(QEActor3D* actor)
{
    if (actor == nullptr)
        return nullptr;
    // A body part answers for its whole figure, so a collection reaches materials anywhere on it.
    // Without a figure it goes on to the prop test.
    if (actor->GetType() == QESceneObject::kBodyPartID && actor->mFigure != nullptr)
        return actor->mFigure;
    if (actor->IsKindOf(QESceneObject::kPropKind))
        return actor;
    return nullptr;
}

}  // namespace

int QEScene::ReadMaterialCollection(char* path, char*, QEActor3D* actor)
{
    if (path == nullptr)
        return 0;
    gSaveDiskProblem = 0;
    static const char* const kKept[] = {".wb6", ".WB6", ".wbz", ".WBZ", nullptr};
    const std::string file = WithExtension(path, kKept, ".wb6");
    const int views = AllowViewUpdates(2, 0);
    // The actor travels in a static because the top-level handler is not given it. It is cleared
    // after the read, so a collection block met at another time finds no target.
    sMtlSetActor = actor;
    {
        IOFlagsScope io(kIOMaterialCollection | kIOMaterialFile | kIOStandard | kIOPoseData |
                        kIOUpdateExisting);
        ReadScript(file.c_str(), 0, nullptr, 1, 0, 1);
    }
    sMtlSetActor = nullptr;
    AllowViewUpdates(2, views);
    NotifyHandler(kEventSceneChanged);
    return 0;
}

long tovelDocCmd_mtlCollectionBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    QESceneObject* target = CollectionTarget(sMtlSetActor);
    if (file == nullptr || parser == nullptr || parser->GetScene() == nullptr || target == nullptr)
        return 0;
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    // As the data of the nested parser, the target becomes the owner in which mtlBlockCmd_mtlBlock
    // looks up each material by name.
    sub.SetData(target);
    addMaterialBlockCommands(&sub, false);
    sub.ParseAsciiStream(file);
    return 0;
}

void RegisterMaterialBlocks()
{
    // Ties the mtlCollection keyword to its handler, so this has to run before
    // ReadMaterialCollection is used.
    QESetTopLevelHandler("mtlCollection", tovelDocCmd_mtlCollectionBlock);
    RegisterTextureInfoBlock();
}
