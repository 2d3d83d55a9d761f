/*
 * Reads and writes the parts of a scene or figure file that say where an actor's mesh comes from.
 * The parser calls one handler per keyword, and the handler takes its actor, alternate record or
 * mesh from the parser's data pointer. Geometry handlers load a mesh, give it to the actor and
 * record a storage kind, and WriteGeomInfoBlock later turns that kind back into the matching line.
 * Inline meshes go through ParseGeom, whose line handlers share a per-thread state for the block
 * being read, and come back out through WriteCustomGeomBlock. Reader and writer have to change
 * together, since each relies on the other's line order and counting from 1.
 */
#include "QEngine/QEGeomBlockCommands.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BFileSearch.h"
#include "Base/BGeom.h"
#include "Base/BKorvuPath.h"
#include "Base/BMemory.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMorphWriter.h"
#include "QEngine/QEParser.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Prefixes of entries in an actor's mAttributes. WriteGeomInfoBlock cuts them off by length, 16
// characters for this one and 13 for the next, so a changed prefix needs a changed number there.
const char kMorphEntry[] = "cmdMorphWvdFile:";
const char kStoredMorphEntry[] = "_morphWvdFile";

// The cast is unchecked: a handler using this must be registered with a parser whose data pointer
// is an actor.
QEActor3D* ActorOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QEActor3D*>(parser->GetData()) : nullptr;
}

// The rest of the line without surrounding blanks and quotes, whole (paths are not cut).
std::string RestOfLine(BFile* file)
{
    // The line is consumed even when the caller drops the text, which leaves the parser at the
    // start of the next one. A failed read gives an empty string.
    std::vector<char> text(4096, '\0');
    if (file == nullptr || file->readUntilEOL(text.data(), int(text.size()), true) < 0)
        return std::string();
    return text.data();
}

// Besides answering, this changes the actor: storage kind 1 has no case in WriteGeomInfoBlock, so
// no geometry line is saved for it. Callers test it last, after the actor is known not to be null
// and the numbers on the line have been read.
bool SkipGeometry(QEActor3D* actor)
{
    if ((gIOFlags & kIOSkipGeometry) == 0)
        return false;
    actor->SetStorageInfo(1, 0, nullptr, nullptr);
    return true;
}

void WarnMissing(const std::string& path)
{
    QEWarnMissingGeometry(path.c_str());
}

// The recorded place a missing file was found at, made application-relative in colon form.
bool FoundElsewhere(const std::string& path, std::string* relative)
{
    // Looks the path up as written first, then a relative one again as a full path, because the
    // file may have been recorded under either form. *relative is left untouched when neither is
    // known.
    BString found;
    bool located = BFileSearch::CheckFileFound(BString(path.c_str()), found);
    if (!located && !path.empty() && path[0] != '/')
        located =
            BFileSearch::CheckFileFound(BKorvuPath(path.c_str(), BPath::kAutoPath).GetFullPath(), found);
    if (!located)
        return false;
    BKorvuPath place(found.c_str(), BPath::kPosixPath);
    place.MakeAppRelative();
    *relative = place.GetMacPath().c_str();
    return !relative->empty();
}

}  // namespace

// ==== paths ===========================================================================================

BString KorvuMakeRuntimeRelativeHFSFileName(const BString& path)
{
    // Cuts the path at its last "runtime" folder and returns what the split leaves after it in
    // colon form. A path without that folder, or with nothing usable after it, comes back
    // unchanged, and an empty one stays empty.
    if (path.Length() == 0)
        return BString();
    const BPath resolved(path.c_str(), BPath::kAutoPath, KorvuContentRootPath().c_str());
    BString before, after;
    if (!BFileSearch::SplitPathStrForRightmostKeyword(resolved.GetFullPath(), BString("runtime"), false,
                                                      &before, &after, BPath::kPosixSeparator))
        return path;
    std::string colon = BPath(after.c_str(), BPath::kPosixPath).GetMacPath().c_str();
    if (colon.empty())
        return path;
    // In colon paths a leading colon marks a relative path; without it the first folder would read
    // as a volume name.
    if (colon[0] != ':')
        colon.insert(0, 1, ':');
    return BString(colon.c_str());
}

BString KorvuMakeFileNameForWrite(const BString& path)
{
    return KorvuMakeRuntimeRelativeHFSFileName(path);
}

// ==== geometry sources ==================================================================================

long actorBlockCmd_geomResource(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEActor3D* actor = ActorOf(parser);
    int n = 0;
    if (actor == nullptr || !file->getint(&n) || SkipGeometry(actor))
        return 0;
    actor->GetGeomFromResource(n);
    return 0;
}

// The line holds an ID and a mesh name; the file itself is the current figure's gFigureScriptName.
// The mesh is taken from the shared geometry cache, and the file is loaded when the cache does not
// hold it yet.
long actorBlockCmd_ghGeom(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEActor3D* actor = ActorOf(parser);
    long id = 0;
    if (!file->getlong(&id))
        return 0;
    const std::string name = RestOfLine(file);
    if (gGeomHandler == nullptr || actor == nullptr || SkipGeometry(actor))
        return 0;
    std::string path = QEGeomFullPath(gFigureScriptName);
    if (path.empty())
        path = gFigureScriptName;
    std::string alternative;
    // The work is in the condition: if path is not loaded yet, FoundElsewhere fills alternative
    // with the place where the file was found.
    if (!gGeomHandler->FileLoaded(gDefaultVolumeRefNum, gDefaultDirID, path.c_str()) &&
        FoundElsewhere(path, &alternative) &&
        gGeomHandler->FileLoaded(gDefaultVolumeRefNum, gDefaultDirID, alternative.c_str()) == 0) {
        // Loaded below under the alternative name when the given one fails.
    }
    const bool loaded = gGeomHandler->FileLoaded(gDefaultVolumeRefNum, gDefaultDirID, path.c_str()) ||
                        (!alternative.empty() &&
                         gGeomHandler->FileLoaded(gDefaultVolumeRefNum, gDefaultDirID, alternative.c_str()));
    if (!loaded) {
        // The loader gets a writable buffer with its size, at least 1024 bytes: a path of 40
        // characters gets 1024, one of 1500 gets 1501.
        std::vector<char> buffer(path.begin(), path.end());
        buffer.resize(std::max<size_t>(buffer.size() + 1, 1024), '\0');
        bool ok = gGeomHandler->LoadFigureGeomsFromObjFile(buffer.data(), 0, buffer.size()) != 0;
        if (ok) {
            // Takes over the name as the loader left it in the buffer, so that the search below
            // uses the name the meshes were loaded under.
            path = buffer.data();
        } else if (!alternative.empty()) {
            std::vector<char> other(alternative.begin(), alternative.end());
            other.resize(std::max<size_t>(other.size() + 1, 1024), '\0');
            ok = gGeomHandler->LoadFigureGeomsFromObjFile(other.data(), 0, other.size()) != 0;
        }
        if (!ok) {
            WarnMissing(path);
            return 0;
        }
    }
    // The cache may hold the meshes under either name, so the alternative is searched first and
    // path second.
    const std::string& fileName = alternative.empty() ? path : alternative;
    GEOM* mesh = gGeomHandler->FindGeomByNameAndType(name.c_str(), 0, 0, 1, 1, fileName.c_str(),
                                                     gDefaultVolumeRefNum, gDefaultDirID);
    if (mesh == nullptr)
        mesh = gGeomHandler->FindGeomByNameAndType(name.c_str(), 0, 0, 1, 1, path.c_str(),
                                                   gDefaultVolumeRefNum, gDefaultDirID);
    // The storage record changes only once the actor has taken the mesh; after a failure the old
    // record stays. The offset passed in is the actor's mStorageOffset, which therefore has to be
    // set before this line is read.
    if (mesh != nullptr && actor->SetGeom(mesh, &actor->mStorageOffset, true) != -1)
        actor->SetStorageInfo(2, id, name.c_str(), gFigureScriptName);
    return 0;
}

long actorBlockCmd_gGroupFileGeom(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEActor3D* actor = ActorOf(parser);
    long volume = 0, folder = 0;
    if (!file->getlong(&volume) || !file->getlong(&folder))
        return 0;
    // The file name ends the first line and the mesh name stands alone on the next, as storage
    // kind 4 is written.
    const std::string fileName = RestOfLine(file);
    const std::string name = RestOfLine(file);
    // The writer puts 0 for both numbers, which stands for the current defaults.
    if (volume == 0)
        volume = gDefaultVolumeRefNum;
    if (folder == 0)
        folder = gDefaultDirID;
    if (gGeomHandler == nullptr || actor == nullptr || SkipGeometry(actor))
        return 0;
    // The loader works on a copy, so fileName is still as read when it serves as the search key
    // and storage path.
    std::vector<char> buffer(fileName.begin(), fileName.end());
    buffer.push_back('\0');
    if (gGeomHandler->LoadFigureGeomsFromWSXFile(volume, folder, buffer.data(), 0) == 0)
        return 0;
    GEOM* mesh =
        gGeomHandler->FindGeomByNameAndType(name.c_str(), 0, 0, 1, 1, fileName.c_str(), volume, folder);
    if (mesh != nullptr && actor->SetGeom(mesh, nullptr, true) == 0)
        actor->SetStorageInfo(4, 0, name.c_str(), fileName.c_str());
    return 0;
}

// Reads a mesh file for this actor alone. The two leading numbers are read to get past them and
// have no further use.
long actorBlockCmd_objFileGeom(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEActor3D* actor = ActorOf(parser);
    long volume = 0, folder = 0;
    if (!file->getlong(&volume) || !file->getlong(&folder))
        return 0;
    const std::string given = RestOfLine(file);
    if (gGeomHandler == nullptr || actor == nullptr || SkipGeometry(actor))
        return 0;
    // Relative names are taken against the application folder or the content root; the working
    // folder is left alone.
    std::string readPath = QEGeomFullPath(given.c_str());
    if (readPath.empty())
        readPath = given;
    GEOM* mesh = GEOM_ReadWavefront(readPath.c_str(), nullptr);
    // Warns when prompting is on and the file's bare name is not in the missing list yet, so a
    // file already listed brings no second warning.
    if (mesh == nullptr && BFileSearch::smPromptForMissingFiles) {
        BString leaf;
        BPath(readPath.c_str(), BPath::kPosixPath).GetFileName(&leaf);
        int32_t index = 0;
        if (!BFileSearch::IsInMissingFileList(leaf, &index))
            WarnMissing(given);
    }
    // Runs for a null mesh too: after a failed read the actor does not keep an earlier mesh under
    // the new path.
    actor->SetGeom(mesh, nullptr, true);
    actor->mOwnsGeom = mesh != nullptr;  // read here, not shared through the geometry cache
    // The path is stored even when the read failed, so saving the scene keeps the reference. When
    // the mesh was read and its place is on record, the application-relative form replaces the
    // given one.
    std::string stored = given;
    if (mesh != nullptr) {
        std::string relative;
        const std::string posix = BKorvuPath(given.c_str(), BPath::kAutoPath).GetPath().c_str();
        if (FoundElsewhere(posix.empty() ? given : posix, &relative))
            stored = relative;
    }
    actor->SetStorageInfo(6, 0, nullptr, stored.c_str());
    return 0;
}

long actorBlockCmd_morphWvdFile(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string path = RestOfLine(file);
    QEActor3D* actor = ActorOf(parser);
    if (actor == nullptr)
        return 0;
    auto& list = actor->mAttributes;
    // Drops earlier entries with this prefix first, so the last morphWvdFile line wins. rfind at
    // position 0 tests whether the entry starts with the prefix.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::string& a) { return a.rfind(kMorphEntry, 0) == 0; }),
               list.end());
    list.push_back(kMorphEntry + path);
    return 0;
}

// ---- alternate meshes ----------------------------------------------------------------------------

namespace {

ALTERNATE_ACTOR_GEOM* RecordOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<ALTERNATE_ACTOR_GEOM*>(parser->GetData()) : nullptr;
}

// Copies text into a fixed field and terminates it; size must be at least 1. A field of 32 bytes
// takes 31 characters of a longer text.
void CopyCut(char* out, size_t size, const std::string& text)
{
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

long altGeomBlockCmd_name(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = RestOfLine(file);
    if (ALTERNATE_ACTOR_GEOM* record = RecordOf(parser))
        CopyCut(record->name, sizeof record->name, name);
    return 0;
}

long altGeomBlockCmd_actorResIndex(BFile*, QEParser*, char*, char*, void*)
{
    bWarning("actorResIndex not supported any more\n");
    return 0;
}

// Reads the index, then the path that fills the rest of the line; a line without a number leaves
// the record unchanged.
long altGeomBlockCmd_objFile(BFile* file, QEParser* parser, char*, char*, void*)
{
    long index = 0;
    if (!file->getlong(&index))
        return 0;
    const std::string path = RestOfLine(file);
    if (ALTERNATE_ACTOR_GEOM* record = RecordOf(parser)) {
        // long may be wider than the 32-bit field, so the index is clamped: 3000000000 is stored
        // as 2147483647.
        record->resIndex = int32_t(std::max<long>(INT32_MIN, std::min<long>(INT32_MAX, index)));
        CopyCut(record->objFile, sizeof record->objFile, path);
    }
    return 0;
}

// Reads an alternate mesh block with a parser of its own, whose data pointer is the record. The
// record is the one passed in, else, while existing items are updated, the actor's record of that
// name, else a new one.
long actorBlockCmd_alternateGeomBlock(BFile* file, QEParser* parser, char*, char* name, void* item)
{
    QEActor3D* actor = ActorOf(parser);
    if (actor == nullptr)
        return 0;
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub)
        return 0;
    sub->SetScene(parser->GetScene());
    sub->SetItemName(name != nullptr && name[0] != '\0' ? name : "altBlkWithNoName");
    auto* record = static_cast<ALTERNATE_ACTOR_GEOM*>(item);
    if (record == nullptr && (gIOFlags & kIOUpdateExisting) != 0)
        record = actor->FindAltGeomByInternalName(sub->GetItemName());
    if (record == nullptr) {
        record = new (std::nothrow) ALTERNATE_ACTOR_GEOM{};
        if (record == nullptr)
            return 0;
        // Both names start as the block's name; a "name" line inside the block replaces the
        // second.
        CopyCut(record->internalName, sizeof record->internalName, sub->GetItemName());
        CopyCut(record->name, sizeof record->name, sub->GetItemName());
        // The actor gets the record before the block is parsed, so a block that breaks off still
        // leaves a record with what was read.
        actor->AddAltGeom(record);
    }
    sub->SetData(record);
    sub->AddCommand("name", altGeomBlockCmd_name, 0);
    sub->AddCommand("actrResIndex", altGeomBlockCmd_actorResIndex, 0);
    sub->AddCommand("objFile", altGeomBlockCmd_objFile, 0);
    sub->ParseAsciiStream(file);
    // Hands the record's address back to the caller, where the other handlers return 0.
    return reinterpret_cast<long>(record);
}

// ==== the inline mesh =====================================================================================

namespace {

// What a block's lines carry from one to the next: material, smoothing and groups of new
// polygons, and the polygon being read. Every block starts afresh, so a file reads the same
// whatever was read before it; one block is read at a time on a thread.
struct MeshReadState {
    // 0 is also the index used when a material name cannot be added; ParseGeom sets up a default
    // material before the first line is read.
    int16_t material = 0;
    uint32_t smoothing = 0;
    // One bit per group, 32 to a word; empty until the first "g" line.
    std::vector<uint32_t> groups;
    // Corners of the polygon being read, kept here so that their memory is reused from line to
    // line.
    std::vector<int32_t> vertexScratch, textureScratch;
    // Set when a polygon names a texture vertex that does not exist; ParseGeom then removes the
    // mesh's whole texture record.
    bool badTexture = false;
};
// Points at the state of the block being read and is null outside ParseGeom, which is why the
// handlers test it.
thread_local MeshReadState* tState = nullptr;

GEOM* MeshOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<GEOM*>(parser->GetData()) : nullptr;
}

// Up to count numbers of the rest of the line; missing ones are 0.
void ReadNumbers(BFile* file, double* out, int count)
{
    const std::string line = RestOfLine(file);
    const char* p = line.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtod(p, &end);
        // strtod leaves end at p when it finds no number. Reading stops there and the rest becomes
        // 0: with count 3, "1 2" gives 1, 2, 0 and "1 x 3" gives 1, 0, 0.
        if (end == p) {
            for (; i < count; ++i)
                out[i] = 0.0;
            return;
        }
        p = end;
    }
}

// False for a line without a number and for a negative count.
bool ReadCount(BFile* file, long* n)
{
    const std::string line = RestOfLine(file);
    return std::sscanf(line.c_str(), "%ld", n) == 1 && *n >= 0;
}

// Adds one value to a growing array. The block may move, hence the reference to the pointer. On
// failure the pointer stays as it was, and callers raise their count only on success, so a count
// does not run ahead of its array.
template <class T>
bool Append(T*& block, const T& value)
{
    short failed = 0;
    void* grown = MEM_Append(block, &value, 1, &failed);
    if (grown == nullptr || failed)
        return false;
    block = static_cast<T*>(grown);
    return true;
}

// The texture record, made when missing with an empty texture range for every polygon read so far.
GEOM_TEX* TextureRecord(GEOM* mesh)
{
    if (mesh->tex == nullptr) {
        mesh->tex = GEOM_TexAlloc();
        // Texture ranges are looked up by polygon number, so polygons read before the first
        // texture line need an entry as well; one with 0 corners means untextured.
        for (int32_t e = 0; mesh->tex != nullptr && e < mesh->numbElems; ++e) {
            if (!Append(mesh->tex->telems, T_ELEMENT{mesh->tex->numbTSets, 0}))
                break;
            mesh->tex->numbTElems += 1;
        }
    }
    return mesh->tex;
}

// Rounds to the six decimals that %f writes, so coordinates keep their value through saving and
// reading: 0.12345678 becomes 0.123457 and -0.1234567 becomes -0.123457.
float SixDecimals(double v)
{
    return float(std::floor(v * 1000000.0 + 0.5) / 1000000.0);
}

// Adds a vertex. The order of these lines is the numbering that polygon lines refer to, beginning
// at 1.
long geomBlockCmd_v(BFile* file, QEParser* parser, char*, char*, void*)
{
    double v[3];
    ReadNumbers(file, v, 3);
    if (GEOM* mesh = MeshOf(parser)) {
        if (Append(mesh->verts, VERTEX{float(v[0]), float(v[1]), float(v[2])}))
            mesh->numbVerts += 1;
    }
    return 0;
}

// The first texture vertex creates the texture record if no count line has done so.
long geomBlockCmd_vt(BFile* file, QEParser* parser, char*, char*, void*)
{
    double v[2];
    ReadNumbers(file, v, 2);
    GEOM* mesh = MeshOf(parser);
    if (mesh == nullptr || TextureRecord(mesh) == nullptr)
        return 0;
    if (Append(mesh->tex->tverts, T_VERTEX{SixDecimals(v[0]), SixDecimals(v[1])}))
        mesh->tex->numbTVerts += 1;
    return 0;
}

// Count lines reserve room only: the arrays grow with the lines read.
long geomBlockCmd_count(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    long n = 0;
    GEOM* mesh = MeshOf(parser);
    if (!ReadCount(file, &n) || mesh == nullptr || tState == nullptr)
        return 0;
    // The count in the file is a hint and is capped: 5000000 reserves 65537 entries. A count that
    // is wrong in either direction does not harm the mesh.
    const size_t room = size_t(std::min<long>(n, 1 << 16)) + 1;
    // numbSets and numbTSets size the corner buffers. A texture count above 0 also creates the
    // texture record, and geomBlockCmd_elem reads texture numbers only when that exists. The other
    // counts have no effect.
    if (std::strcmp(keyword, "numbSets") == 0)
        tState->vertexScratch.reserve(room);
    else if (std::strcmp(keyword, "numbTSets") == 0 && n > 0 && TextureRecord(mesh) != nullptr)
        tState->textureScratch.reserve(room);
    else if (std::strcmp(keyword, "numbTVerts") == 0 && n > 0)
        TextureRecord(mesh);
    return 0;
}

long geomBlockCmd_usemtl(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = RestOfLine(file);
    // Clamped to the range of the 16-bit material field; a negative result becomes material 0.
    if (GEOM* mesh = MeshOf(parser); mesh != nullptr && tState != nullptr)
        tState->material =
            int16_t(std::max(0, std::min(32767, int(GEOM_AddMaterialName(mesh, name.c_str())))));
    return 0;
}

long geomBlockCmd_s(BFile* file, QEParser*, char*, char*, void*)
{
    const std::string text = RestOfLine(file);
    if (tState == nullptr)
        return 0;
    if (text == "off" || text == "OFF") {
        tState->smoothing = 0;
        return 0;
    }
    // Text that is neither "off" nor a number keeps the current value. The writer prints the 32
    // bits as a signed number, and the conversion brings them back: 4294967295 is saved as -1 and
    // read as 4294967295.
    long v = 0;
    if (std::sscanf(text.c_str(), "%ld", &v) == 1)
        tState->smoothing = uint32_t(v);
    return 0;
}

// Replaces the current groups with those named on the line; a bare "g" therefore clears them.
long geomBlockCmd_g(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string line = RestOfLine(file);
    GEOM* mesh = MeshOf(parser);
    if (mesh == nullptr || tState == nullptr)
        return 0;
    std::vector<uint32_t>& groups = tState->groups;
    groups.assign(size_t(std::max(1, mesh->numbGroups / 32)), 0u);
    size_t at = 0;
    while (at < line.size()) {
        at = line.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos)
            break;
        const size_t end = line.find_first_of(" \t\r\n", at);
        const std::string name = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? line.size() : end;
        int32_t word = 0;
        const uint32_t bit = GEOM_AddGroupName(mesh, name.c_str(), &word, nullptr);
        // No bit means the name could not be given a group; the rest of the line is skipped.
        if (bit == 0)
            break;
        // Adding a name can enlarge the mesh's group table, so its word may lie beyond the size
        // chosen above.
        if (size_t(word) >= groups.size())
            groups.resize(size_t(word) + 1, 0u);
        // Bit 5 of word 1 is what the writer later reads as group slot 37.
        groups[size_t(word)] |= bit;
    }
    return 0;
}

// Parses a whole number; false for a token that is no number.
bool ParseIndex(const std::string& text, long* out)
{
    if (text.empty())
        return false;
    // The whole token has to be used up, so "12a" fails. A number too large for long comes back as
    // the largest long, which the callers' range tests catch.
    char* end = nullptr;
    *out = std::strtol(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0';
}

// Reads a polygon, outline, line or point set from corners of the form vertex/texture/normal,
// where the normal is ignored. Corner "3/7/2" gives vertex index 2 and texture index 6. Vertices
// and texture vertices must come earlier in the block, because the numbers are checked against
// what has been read so far.
long geomBlockCmd_elem(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    const std::string line = RestOfLine(file);
    GEOM* mesh = MeshOf(parser);
    if (mesh == nullptr || tState == nullptr)
        return 0;
    const char type = std::strcmp(keyword, "fo") == 0  ? kElemFaceOutline
                      : std::strcmp(keyword, "l") == 0 ? kElemLine
                      : std::strcmp(keyword, "p") == 0 ? kElemPoints
                                                       : kElemFace;
    std::vector<int32_t>& vertices = tState->vertexScratch;
    std::vector<int32_t>& textures = tState->textureScratch;
    vertices.clear();
    textures.clear();
    size_t at = 0;
    while (at < line.size()) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            break;
        const size_t end = line.find_first_of(" \t", at);
        const std::string token = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? line.size() : end;
        // Without a slash find gives npos, and substr then takes the whole token. Numbers below 1
        // are refused, including the negative ones some mesh files use to count back from the end.
        const size_t slash = token.find('/');
        long vertex = 0;
        if (!ParseIndex(token.substr(0, slash), &vertex) || vertex < 1 || vertex > mesh->numbVerts)
            return 0;  // the polygon is dropped
        if (slash != std::string::npos && mesh->tex != nullptr) {
            const size_t next = token.find('/', slash + 1);
            const std::string second =
                token.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
            long t = 0;
            if (!second.empty()) {
                if (!ParseIndex(second, &t))
                    return 0;
                long index = t - 1;
                // A bad texture number does not drop the polygon: it gets index 0 for now, and the
                // flag has ParseGeom discard the texture later.
                if (index < 0 || index >= mesh->tex->numbTVerts) {
                    index = 0;
                    tState->badTexture = true;
                }
                textures.push_back(int32_t(index));
            }
        }
        vertices.push_back(int32_t(vertex - 1));
    }
    // A line without corners adds nothing.
    if (vertices.empty())
        return 0;
    // A group list shorter than the mesh's word count is not passed on, since it would be read
    // past its end. This covers polygons ahead of the first "g" line.
    const std::vector<uint32_t>& bits = tState->groups;
    const uint32_t* groups =
        bits.size() >= size_t(std::max(1, mesh->numbGroups / 32)) ? bits.data() : nullptr;
    // The texture count goes along separately, because corners without a texture number leave it
    // lower than the vertex count.
    GEOM_AddElemAsSets(mesh, vertices.data(), int32_t(vertices.size()),
                       textures.empty() ? nullptr : textures.data(), int32_t(textures.size()), type,
                       mesh->numbGroups > 0 ? groups : nullptr, tState->material, nullptr, tState->smoothing);
    return 0;
}

// Swallows the line, so that its words are not taken for keywords.
long geomBlockCmd_ignoreLine(BFile* file, QEParser*, char*, char*, void*)
{
    RestOfLine(file);
    return 0;
}

}  // namespace

// Reads an inline mesh block and returns a mesh that belongs to the caller, or null when parser or
// mesh cannot be allocated. Lines that cannot be used are dropped, so the result may hold less
// than the block did.
GEOM* ParseGeom(BFile* file, QEScene* scene)
{
    std::unique_ptr<QEParser> parser(new (std::nothrow) QEParser());
    if (!parser)
        return nullptr;
    GEOM* mesh = GEOM_Alloc();
    if (mesh == nullptr)
        return nullptr;
    GEOM_MakeDefaultMaterial(mesh);
    MeshReadState state;
    // The previous pointer is kept and put back after parsing. The state is a local variable, and
    // tState must not go on pointing at it after the return.
    MeshReadState* outer = tState;
    tState = &state;
    parser->SetScene(scene);
    parser->SetData(mesh);
    const std::pair<const char*, QEParserHandler> keywords[] = {
        {"v", geomBlockCmd_v},
        {"vt", geomBlockCmd_vt},
        {"numbVerts", geomBlockCmd_count},
        {"numbTVerts", geomBlockCmd_count},
        {"numbElems", geomBlockCmd_count},
        {"numbSets", geomBlockCmd_count},
        {"numbTSets", geomBlockCmd_count},
        {"fo", geomBlockCmd_elem},
        {"f", geomBlockCmd_elem},
        {"l", geomBlockCmd_elem},
        {"p", geomBlockCmd_elem},
        {"usemtl", geomBlockCmd_usemtl},
        {"s", geomBlockCmd_s},
        {"g", geomBlockCmd_g},
        {"#", geomBlockCmd_ignoreLine},
        {"c_interp", geomBlockCmd_ignoreLine},
        {"d_interp", geomBlockCmd_ignoreLine},
        {"bevel", geomBlockCmd_ignoreLine},
        {"shadow_obj", geomBlockCmd_ignoreLine},
        {"o", geomBlockCmd_ignoreLine},
        {"mtllib", geomBlockCmd_ignoreLine},
        {"maplib", geomBlockCmd_ignoreLine},
        {"usemap", geomBlockCmd_ignoreLine},
    };
    for (const auto& k : keywords)
        parser->AddCommand(k.first, k.second, 0);
    parser->ParseAsciiStream(file);
    tState = outer;
    // Covers a texture count without texture vertices as well as bad numbers in polygons. The mesh
    // itself is kept.
    if (mesh->tex != nullptr && (mesh->tex->numbTVerts == 0 || state.badTexture)) {
        QEWarnString(62, nullptr,
                     "The texture coordinates of a custom mesh were damaged and have been removed.");
        GEOM_TexFree(mesh);
    }
    // Comes after the texture removal, so that it works on the mesh in its final form.
    GEOM_VerifyAndFix(mesh);
    return mesh;
}

// Gives the actor the block's mesh. If none could be made, the actor keeps its geometry and
// storage record.
long actorBlockCmd_geomBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEActor3D* actor = ActorOf(parser);
    if (actor == nullptr)
        return 0;
    GEOM* mesh = ParseGeom(file, parser->GetScene());
    if (mesh == nullptr)
        return 0;
    // The vertices are used where they are: the offset is zero, and storage kind 5 is saved
    // without a storageOffset line.
    VERTEX zero{0.0f, 0.0f, 0.0f};
    actor->SetGeom(mesh, &zero, true);
    actor->mOwnsGeom = true;
    actor->SetStorageInfo(5, 0, nullptr, nullptr);
    return 0;
}

// Writes what ParseGeom reads, in an order it depends on: counts, vertices, texture vertices,
// polygons. A null file or mesh gives true, as there is nothing that could fail.
bool WriteCustomGeomBlock(BFile* file, GEOM* mesh)
{
    if (file == nullptr || mesh == nullptr)
        return true;
    // Changes the mesh itself: a texture record without vertices is freed, since ParseGeom would
    // report it as damaged if polygons referred to it.
    if (mesh->tex != nullptr && mesh->tex->numbTVerts == 0)
        GEOM_TexFree(mesh);
    bool ok = file->printf("\t\tnumbVerts    %ld\n", long(mesh->numbVerts));
    if (mesh->tex != nullptr)
        ok = ok && file->printf("\t\tnumbTVerts    %ld\n", long(mesh->tex->numbTVerts)) &&
             file->printf("\t\tnumbTSets     %ld\n", long(mesh->tex->numbTSets));
    else
        ok = ok && file->printf("\t\tnumbTVerts    0\n") && file->printf("\t\tnumbTSets     0\n");
    // Deleted polygons are included in this count although they are not written below; the reader
    // takes no polygon count from it.
    ok = ok && file->printf("\t\tnumbElems   %ld\n", long(mesh->numbElems)) &&
         file->printf("\t\tnumbSets    %ld\n", long(mesh->numbSets));
    for (int32_t i = 0; ok && i < mesh->numbVerts; ++i)
        ok = file->printf("\t\tv %f %f %f\n", double(mesh->verts[i].x), double(mesh->verts[i].y),
                          double(mesh->verts[i].z));
    for (int32_t i = 0; ok && mesh->tex != nullptr && i < mesh->tex->numbTVerts; ++i)
        ok = file->printf("\t\tvt %f %f\n", double(SixDecimals(mesh->tex->tverts[i].u)),
                          double(SixDecimals(mesh->tex->tverts[i].v)));
    // The remembered groups start out empty, as in the reader, so polygons without groups at the
    // start need no "g" line.
    const int words = mesh->numbGroups / 32;
    std::vector<uint32_t> lastGroups(size_t(std::max(words, 1)), 0u);
    // Forces a material and a smoothing line for the first polygon written, even where its values
    // equal the starting values.
    bool first = true;
    int16_t lastMaterial = 0;
    uint32_t lastSmoothing = 0;
    for (int32_t e = 0; ok && e < mesh->numbElems; ++e) {
        ELEMENT* elem = mesh->Elem(e);
        if ((elem->flags & kElemDeleted) != 0)
            continue;
        if (first || elem->material != lastMaterial) {
            const BGeomMaterial* material = mesh->Material(elem->material);
            ok = file->printf("\t\tusemtl %s\n", material != nullptr ? material->name.c_str() : "");
        }
        if (ok && (first || elem->smoothing != lastSmoothing))
            ok = file->printf("\t\ts %d\n", int(elem->smoothing));
        first = false;
        lastMaterial = elem->material;
        lastSmoothing = elem->smoothing;
        // Compares whole words of group bits with the last line written. When a polygon without
        // groups follows one with groups, a bare "g" comes out, which clears the groups on
        // reading.
        if (ok && words > 0 &&
            !std::equal(lastGroups.begin(), lastGroups.begin() + words, elem->groupBits())) {
            ok = file->printf("\t\tg");
            for (int32_t slot = 0; ok && slot < mesh->numbGroups; ++slot) {
                const char* name = mesh->GroupName(slot);
                if ((elem->groupBits()[slot / 32] & (1u << (slot % 32))) != 0 && name != nullptr &&
                    name[0] != '\0')
                    ok = file->printf("\t\t%s", name);
            }
            ok = ok && file->printf("\n");
            std::copy(elem->groupBits(), elem->groupBits() + words, lastGroups.begin());
        }
        const char* keyword = elem->type == kElemLine ? "l" : elem->type == kElemPoints ? "p" : "f";
        ok = ok && file->printf("\t\t%s", keyword);
        // Texture ranges run parallel to the polygons, deleted ones included, so e indexes both.
        // Texture numbers are written only if the corner counts agree, which keeps textured and
        // plain corners from mixing within a line.
        const T_ELEMENT* telem =
            mesh->tex != nullptr && e < mesh->tex->numbTElems ? &mesh->tex->telems[e] : nullptr;
        const bool textured = telem != nullptr && telem->numCorners == elem->numCorners;
        for (int32_t c = 0; ok && c < elem->numCorners; ++c) {
            // Indexes count from 0 in memory and from 1 in the file: vertex 0 with texture vertex
            // 4 is written as 1/5.
            ok = file->printf(" %d", int(mesh->sets[elem->firstCorner + c]) + 1);
            if (ok && textured)
                ok = file->printf("/%d", int(mesh->tex->tsets[telem->firstCorner + c]) + 1);
        }
        ok = ok && file->printf("\n");
    }
    return ok;
}

// ==== the actor's geometry lines ==========================================================================

bool QEActor3D::WriteGeomInfoBlock(BFile* file)
{
    // An actor outside the selection counts as success, so that saving goes on with the next.
    if ((gIOFlags & kIOSelectedOnly) != 0 && (mFlags & kActorInSelection) == 0)
        return true;
    const BString path = KorvuMakeRuntimeRelativeHFSFileName(BString(mStoragePath.c_str()));
    bool ok = true;
    std::string morph;
    auto stored = std::find_if(mAttributes.begin(), mAttributes.end(), [](const std::string& a) {
        return a.find(kStoredMorphEntry) != std::string::npos;
    });
    // Morphs forced into the text name no binary morph file.
    const bool named = !QEMorphWriter::msForceAllMorphsText;
    // A "_morphWvdFile" entry goes before the one read from a file and is used up by being
    // written. With morphs forced into the text it stays in the list.
    if (named && stored != mAttributes.end()) {
        morph = stored->size() > 13 ? stored->substr(13) : std::string();
        mAttributes.erase(stored);
    } else if (named) {
        auto entry = std::find_if(mAttributes.begin(), mAttributes.end(), [](const std::string& a) {
            return a.find(kMorphEntry) != std::string::npos;
        });
        // This entry stays in the list and is written again at the next save.
        if (entry != mAttributes.end())
            morph = entry->size() > 16 ? entry->substr(16) : std::string();
    }
    if (!morph.empty())
        ok = file->printf("\tmorphWvdFile %s\n",
                          KorvuMakeRuntimeRelativeHFSFileName(BString(morph.c_str())).c_str());
    // Comes ahead of the geometry line, because actorBlockCmd_ghGeom hands the actor's offset to
    // SetGeom while reading that line.
    auto offsetLine = [&] {
        return file->printf("\tstorageOffset %g %g %g\n", double(mStorageOffset.x), double(mStorageOffset.y),
                            double(mStorageOffset.z));
    };
    // The kinds are those set through SetStorageInfo by the handlers: 2 from the geometry cache, 4
    // from a group file, 5 inline, 6 from a mesh file. Kinds 2, 3, 4 and 6 leave their last line
    // open, so the text written next has to begin with a line break.
    switch (mStorageKind) {
        case 2:
            return ok && offsetLine() &&
                   file->printf("\tgeomHandlerGeom %ld %s  ", long(mStorageId), mStorageName);
        case 3:
            return ok && offsetLine() && file->printf("\tgeomResource %ld  ", long(mStorageId));
        case 4:
            // The zeros make the reader use its own default volume and folder.
            return ok && offsetLine() &&
                   file->printf("\tgeomGroupFromFile %ld %ld %s\n\t\t%s", 0L, 0L, path.c_str(), mStorageName);
        case 5: {
            // Welded vertices take their goal's position first, goal by goal.
            for (int32_t g = 0; mGeom != nullptr && g < mWeldGoals.count && g < kMaxWeldGoals; ++g) {
                const QEActor3D* goal = mWeldGoals.actors[g];
                const int32_t* map = mWeldGoals.maps[g];
                if (goal == nullptr || map == nullptr || goal->mGeom == nullptr)
                    continue;
                // Limits the loop to the shorter of mesh and map; a map that is not a memory block
                // gives 0 and moves nothing.
                const int32_t mapped =
                    MEM_IsMemBlock(map) ? std::min(mGeom->numbVerts, int32_t(MEM_NumbBlocks(map))) : 0;
                // Saving moves the actor's own vertices here. A negative map entry leaves its
                // vertex in place, and where two goals cover the same vertex, the later one
                // decides.
                for (int32_t v = 0; v < mapped; ++v) {
                    if (map[v] >= 0 && map[v] < goal->mGeom->numbVerts)
                        mGeom->verts[v] = goal->mGeom->verts[map[v]];
                }
            }
            return ok && file->printf("\tgeomCustom \n") && file->printf("\t\t{ \n") &&
                   WriteCustomGeomBlock(file, mGeom) && file->printf("\t\t} \n");
        }
        case 6:
            return ok && offsetLine() && file->printf("\tobjFileGeom %ld %ld %s", 0L, 0L, path.c_str());
        default:
            // Other kinds, such as the 1 set by SkipGeometry, write no geometry line.
            return ok;
    }
}

// Writes the records in list order in the form actorBlockCmd_alternateGeomBlock reads, then the
// default mesh's name if there is one. The first failed write ends the output.
bool QEActor3D::WriteAlternateGeomBlock(BFile* file)
{
    bool ok = true;
    for (const ALTERNATE_ACTOR_GEOM* record : mAltGeoms) {
        if (!ok)
            break;
        ok = file->printf("\talternateGeom    %s\n", record->internalName) && file->printf("\t\t{\n") &&
             file->printf("\t\tname %s\n", record->name);
        // resIndex goes out with either keyword; the file path decides which one is used.
        if (ok && record->objFile[0] != '\0')
            ok = file->printf("\t\tobjFile %ld %s\n", long(record->resIndex), record->objFile);
        else if (ok)
            ok = file->printf("\t\tactrResIndex %ld\n", long(record->resIndex));
        ok = ok && file->printf("\t\t}\n");
    }
    if (ok && mDefaultGeomName[0] != '\0')
        ok = file->printf("defaultGeomName  %s\n\n", mDefaultGeomName);
    return ok;
}
