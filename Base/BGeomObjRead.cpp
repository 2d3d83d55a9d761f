// Wavefront OBJ reading into a GEOM: a counting pass that reserves room, then a filling pass
// over the statements v, vn, vt, f, fo, l, p, g, s and usemtl; loads from a path run one at a
// time. Also the two readers of packed geometry images.
//
// GEOM_ReadWavefront            (holds the load lock throughout)
//   find the file, open it (obj <-> obz retry)
//   GEOM_ReadObjFile
//     GEOM_FileStats            counting pass, then rewind
//     reserve the arrays, then one ParseLine per line
//     GEOM_VerifyAndFix
//   default material "Preview", purge unused materials
#include "Base/BFile.h"
#include "Base/BFileNameUtils.h"
#include "Base/BFileSearch.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "Base/BString.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

GEOM_PathTranslationProc gReadWavefrontFileTranslation = nullptr;
void* gReadWavefrontFileTranslationData = nullptr;

namespace {

// One OBJ load from a path at a time in the process.
std::recursive_mutex sGeomReadCritSect;

const int kLineSize = 2048;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

// A line split into its keyword and the text of its arguments.
struct Statement {
    const char* keyword;  // not terminated: keywordLen characters
    int keywordLen;
    const char* args;  // one character behind the keyword's separator
};

// False for lines that carry no statement: shorter than 2 characters (after a leading CR), no
// first word, or a comment.
bool SplitLine(const char* line, Statement* st)
{
    if (line[0] == '\r')
        ++line;
    if (!line[0] || !line[1])
        return false;
    const char* p = line;
    while (IsSpace(*p))
        ++p;
    if (!*p || *p == '#')
        return false;
    const char* k = p;
    while (*p && !IsSpace(*p))
        ++p;
    st->keyword = k;
    st->keywordLen = static_cast<int>(p - k);
    st->args = *p ? p + 1 : p;
    return true;
}

bool Is(const Statement& st, const char* word)
{
    return std::strlen(word) == static_cast<size_t>(st.keywordLen) &&
           std::memcmp(st.keyword, word, st.keywordLen) == 0;
}

// Calls f(word, length) for every blank-separated word up to the line end.
template <class F>
void ForEachWord(const char* p, F f)
{
    for (;;) {
        while (IsSpace(*p) && !IsLineEnd(*p))
            ++p;
        if (IsLineEnd(*p))
            return;
        const char* w = p;
        while (!IsSpace(*p) && *p)
            ++p;
        f(w, static_cast<int>(p - w));
        while (IsBlank(*p))
            ++p;
    }
}

// As sscanf's %f: blanks skipped, an optional sign; *p moves behind the number.
bool ParseFloat(const char*& p, float* out)
{
    while (IsSpace(*p) && !IsLineEnd(*p))
        ++p;
    const char* s = p;
    if (*s == '+')
        ++s;
    const char* end = s + std::strlen(s);
    auto r = std::from_chars(s, end, *out);
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)
        return false;
    p = r.ptr;
    return true;
}

// As sscanf's %ld, clamped to 32 bits; false when no digit follows.
bool ParseInt(const char*& p, const char* end, int32_t* out)
{
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9')
        return false;
    int64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        if (v < INT32_MAX)
            v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative)
        v = -v;
    *out = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
    return true;
}

// 1-based or negative (counted back from `count`) file number to a stored index.
int32_t Resolve(int32_t number, int32_t count)
{
    if (number < 0)
        return static_cast<int32_t>(static_cast<int64_t>(number) + count);
    return number - 1;
}

// The reserve idiom: give the block room for n entries, used count unchanged.
template <class T>
bool Reserve(T*& block, int64_t n)
{
    if (n > INT32_MAX)
        return false;
    const int used = MEM_NumbBlocks(block);
    if (n <= used)
        return true;
    void* b = MEM_TotalSize(block, static_cast<int>(n));
    if (!b || MEM_NumbBlocks(b) != n)
        return false;
    b = MEM_TotalSize(b, used);
    if (!b)
        return false;
    block = static_cast<T*>(b);
    return true;
}

template <class T>
bool Push(T*& block, const T& value)
{
    short failed = 0;
    void* b = MEM_Append(block, &value, 1, &failed);
    if (!b || failed)
        return false;
    block = static_cast<T*>(b);
    return true;
}

struct Counts {
    int64_t verts = 0, sets = 0, elems = 0, vnormals = 0, tverts = 0;
    int64_t maxCorners = 0;             // of one statement: the scratch lists hold one polygon
    int64_t statements = 0, known = 0;  // lines with a first word; those an OBJ file may hold
    bool notText = false;               // a NUL byte or a UTF-16/32 byte-order mark
};

// The statements this reader reads, and the OBJ ones it steps over.
bool IsKnownStatement(const Statement& st)
{
    for (const char* word : {"v", "vt", "vn", "f", "fo", "l", "p", "g", "s", "usemtl", "o", "mtllib", "vp"})
        if (Is(st, word))
            return true;
    return false;
}

void CountLine(const char* line, Counts* c)
{
    Statement st;
    if (!SplitLine(line, &st))
        return;
    ++c->statements;
    if (IsKnownStatement(st))
        ++c->known;
    const char k = st.keyword[0];
    if (k == 'v') {
        const char k2 = st.keywordLen > 1 ? st.keyword[1] : '\0';
        if (k2 == 't')
            ++c->tverts;
        else if (k2 == 'n')
            ++c->vnormals;
        else
            ++c->verts;
    } else if (k == 'f' || k == 'p' || k == 'l') {
        ++c->elems;
        int64_t corners = 0;
        ForEachWord(st.args, [&](const char*, int) { ++corners; });
        c->sets += corners;
        if (corners > c->maxCorners)
            c->maxCorners = corners;
    }
}

// The reading state of one file.
class ObjReader {
public:
    ObjReader(GEOM* g, const Counts& counts) : mGeom(g), mCounts(counts) {}

    bool Prepare()
    {
        GEOM* g = mGeom;
        mGroupWords.assign(1, 0);
        if (!Reserve(g->verts, mCounts.verts) || !Reserve(g->sets, mCounts.sets) ||
            !Reserve(g->normSets, mCounts.sets) || !Reserve(g->elems, mCounts.elems) ||
            !Reserve(g->elemNormals, mCounts.elems) ||
            !Reserve(g->normals, g->numbVNormals + mCounts.vnormals))
            return false;
        if (mCounts.maxCorners > 0) {
            mVerts.resize(mCounts.maxCorners);
            mTex.resize(mCounts.maxCorners);
            mNorms.resize(mCounts.maxCorners);
        }
        return true;
    }

    // False ends the load with failure.
    bool ParseLine(const char* line)
    {
        Statement st;
        if (!SplitLine(line, &st))
            return true;
        GEOM* g = mGeom;
        const char* a = st.args;
        if (Is(st, "v") || Is(st, "vn")) {
            for (float& f : mValues)
                if (!ParseFloat(a, &f))
                    break;
            const VERTEX v = {mValues[0], mValues[1], mValues[2]};
            if (st.keywordLen == 1) {
                if (!Push(g->verts, v))
                    return false;
                ++g->numbVerts;
            } else {
                if (!Push(g->normals, v))
                    return false;
                ++g->numbVNormals;
            }
            return true;
        }
        if (Is(st, "vt"))
            return TextureVertex(a);
        if (Is(st, "f"))
            return Corners(a, kElemFace);
        if (Is(st, "fo"))
            return Corners(a, kElemFaceOutline);
        if (Is(st, "l"))
            return Corners(a, kElemLine);
        if (Is(st, "p"))
            return Corners(a, kElemPoints);
        if (Is(st, "g"))
            return Groups(a);
        if (Is(st, "s")) {
            int32_t n = 0;
            const char* e = a + std::strlen(a);
            // A word such as "off" turns smoothing off.
            mSmoothing = ParseInt(a, e, &n) ? 1u << (n & 31) : 0u;
            return true;
        }
        if (Is(st, "usemtl")) {
            std::string name;
            ForEachWord(a, [&](const char* w, int n) {
                if (name.empty())
                    name.assign(w, n);
            });
            int32_t m = g->AddMaterialName(name.c_str());
            mMaterial = static_cast<int16_t>(m < 0 ? 0 : m);
        }
        return true;
    }

private:
    bool TextureVertex(const char* a)
    {
        GEOM* g = mGeom;
        if (!g->tex) {
            if (!g->TexAlloc())
                return true;
            GEOM_TEX* t = g->tex;
            if (!Reserve(t->tverts, mCounts.tverts) || !Reserve(t->tsets, mCounts.sets) ||
                !Reserve(t->telems, mCounts.elems))
                return false;
            // Polygons read before the first texture vertex keep one (empty) range each.
            const T_ELEMENT empty = {0, 0};
            for (int32_t i = 0; i < g->numbElems; ++i) {
                if (!Push(t->telems, empty))
                    return false;
                ++t->numbTElems;
            }
        }
        for (int i = 0; i < 2; ++i)
            if (!ParseFloat(a, &mValues[i]))
                break;
        const T_VERTEX tv = {mValues[0], mValues[1]};
        if (!Push(g->tex->tverts, tv))
            return false;
        ++g->tex->numbTVerts;
        return true;
    }

    bool Corners(const char* a, char type)
    {
        if (IsLineEnd(*a))
            return true;
        GEOM* g = mGeom;
        const size_t room = mVerts.size();
        size_t n = 0, nt = 0;
        ForEachWord(a, [&](const char* w, int len) {
            const char* end = w + len;
            const char* p = w;
            int32_t v = 0;
            if (n >= room || !ParseInt(p, end, &v))
                return;
            mVerts[n] = Resolve(v, g->numbVerts);
            int32_t normal = 0;
            if (p < end && *p == '/') {
                const char* firstSlash = p++;
                int32_t t = 0;
                if (p < end && *p != '/' && ParseInt(p, end, &t) && nt < room)
                    mTex[nt++] = g->tex ? Resolve(t, g->tex->numbTVerts) : t - 1;
                // v/t/n and v//n: the normal follows the last of two or more slashes.
                const char* lastSlash = static_cast<const char*>(memrchr(w, '/', len));
                const char* q = lastSlash + 1;
                int32_t nn = 0;
                // The table starts with the default normal, so file normal k is entry k.
                if (lastSlash > firstSlash && ParseInt(q, end, &nn))
                    normal = nn < 0 ? Resolve(nn, g->numbVNormals) : nn;
            }
            mNorms[n] = normal;
            ++n;
        });
        if (n == 0)
            return true;
        return GEOM_AddElemAsSets(g, mVerts.data(), static_cast<int32_t>(n), mTex.data(),
                                  static_cast<int32_t>(nt), type, mGroupWords.data(), mMaterial,
                                  mNorms.data(), mSmoothing) != 0;
    }

    bool Groups(const char* a)
    {
        GEOM* g = mGeom;
        std::fill(mGroupWords.begin(), mGroupWords.end(), 0u);
        bool ok = true;
        ForEachWord(a, [&](const char* w, int len) {
            if (!ok)
                return;
            std::string name(w, len);
            int32_t word = 0;
            uint32_t mask = g->AddGroupName(name.c_str(), &word, nullptr, 0);
            if (gMemAllocFailed) {
                ok = false;
                return;
            }
            mGroupWords.resize(g->numbGroups / 32, 0u);
            if (mask && word < static_cast<int32_t>(mGroupWords.size()))
                mGroupWords[word] |= mask;
        });
        return ok;
    }

    GEOM* mGeom;  // borrows: the mesh being filled
    Counts mCounts;
    std::vector<uint32_t> mGroupWords;  // current groups, one word per 32 slots
    uint32_t mSmoothing = 0;
    int16_t mMaterial = 0;
    float mValues[3] = {0.0f, 0.0f, 0.0f};      // kept from line to line, as the numbers read last
    std::vector<int32_t> mVerts, mTex, mNorms;  // scratch corners of one polygon, sized once
};

// Runs the counting pass; false when a count leaves the 32-bit range. It also notes whether the
// file is text at all: bfgets ends every line in '\n' except a full buffer and the file's last
// line, so a shorter line without one, or an empty one, stopped at a NUL byte.
bool CountFile(BFile* file, Counts* c)
{
    char line[kLineSize];
    bool first = true, cutShort = false;
    while (file->bfgets(line, kLineSize)) {
        const size_t length = std::strlen(line);
        const auto byte = [&line](int i) { return static_cast<unsigned char>(line[i]); };
        if (first && length >= 2 &&
            ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0xFF && byte(1) == 0xFE)))
            c->notText = true;
        if (cutShort || length == 0)
            c->notText = true;
        cutShort = length > 0 && line[length - 1] != '\n' && length + 1 < static_cast<size_t>(kLineSize);
        first = false;
        CountLine(line, c);
    }
    return c->verts <= INT32_MAX && c->sets <= INT32_MAX && c->elems <= INT32_MAX &&
           c->vnormals < INT32_MAX && c->tverts <= INT32_MAX;
}

// Delivers the last line of a file without a line end for the duration of a read.
class LastLineScope {
public:
    explicit LastLineScope(BFile* f) : mFile(f), mWas(f->DeliverLastLine()) { f->SetDeliverLastLine(true); }
    ~LastLineScope() { mFile->SetDeliverLastLine(mWas); }

private:
    BFile* mFile;
    bool mWas;
};

}  // namespace

// ==== counting pass ============================================================================

void GEOM_FileStats(BFile* file, int32_t* numbVerts, int32_t* numbSets, int32_t* numbElems,
                    int32_t* numbVNormals, int32_t* numbTVerts)
{
    Counts c;
    if (file) {
        LastLineScope scope(file);
        CountFile(file, &c);
    }
    auto clamp = [](int64_t v) { return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v); };
    if (numbVerts)
        *numbVerts = clamp(c.verts);
    if (numbSets)
        *numbSets = clamp(c.sets);
    if (numbElems)
        *numbElems = clamp(c.elems);
    if (numbVNormals)
        *numbVNormals = clamp(c.vnormals);
    if (numbTVerts)
        *numbTVerts = clamp(c.tverts);
}

// ==== reading an open file =====================================================================

GEOM* GEOM_ReadObjFile(BFile* file, GEOM_ProgressProc progress)
{
    if (!file || !file->IsOpen())
        return nullptr;
    LastLineScope scope(file);
    GEOM* g = GEOM_Alloc();
    if (!g->verts || !g->elems)
        return (g->Destroy(), nullptr);
    Counts counts;
    const bool countsFit = CountFile(file, &counts);
    // The counting pass ends at the end of the file: its position is the length of the text,
    // which a compressed stream cannot report beforehand.
    const long size = file->tell();
    file->rewind();
    ObjReader reader(g, counts);
    // Text in another encoding, binary data, or text with no OBJ statement: not an OBJ file. A
    // file of comments and blank lines only is an empty mesh.
    const bool objText = !counts.notText && (counts.statements == 0 || counts.known > 0);
    if (!countsFit || !objText || !reader.Prepare())
        return (g->Destroy(), nullptr);
    char line[kLineSize];
    float reported = 0.0f;
    while (file->bfgets(line, kLineSize)) {
        if (progress) {
            const float fraction =
                size > 0 ? static_cast<float>(file->tell()) / static_cast<float>(size) : 0.0f;
            if ((fraction - reported) * 100.0f > 10.0f) {
                if (progress(fraction) == 1)
                    return (g->Destroy(), nullptr);
                reported = fraction;
            }
        }
        if (!reader.ParseLine(line))
            return (g->Destroy(), nullptr);
    }
    GEOM_VerifyAndFix(g);
    return g;
}

// ==== loading from a path ======================================================================

GEOM* GEOM_ReadWavefront(const char* path, GEOM_ProgressProc progress)
{
    if (!path)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(sGeomReadCritSect);
    BString where(path);
    if (gReadWavefrontFileTranslation)
        gReadWavefrontFileTranslation(where, gReadWavefrontFileTranslationData);
    if (!BFileSearch::FindFile(where, kFileTypeGeom, true, true, true)) {
        // Windows and colon forms become POSIX paths; a POSIX path is taken as it stands.
        std::vector<char> text(std::strlen(path) + 1024, '\0');
        std::strcpy(text.data(), path);
        if (std::strchr(text.data(), '\\'))
            PcToMacPath(reinterpret_cast<unsigned char*>(text.data()), text.data());
        if (std::strchr(text.data(), ':') && !std::strchr(text.data(), '/')) {
            char posix[1024];
            if (MacFilePathToDarwinPath(text.data(), posix, 0, 0) >= 0) {
                where = posix;
            } else if (const char* rt = std::strstr(text.data(), ":Runtime")) {
                where = rt;
            } else {
                where = text.data();
            }
        } else {
            where = text.data();
        }
        BString again(where);
        BFileSearch::FindFile(again, kFileTypeGeom, true, true, true);
    }
    BFile* file = BFile::OpenFile(where.c_str(), BFile::kBFileRead, BFile::CompressOutputFiles());
    if (!file) {
        std::string twin;
        if (GEOM_ObjTwinPath(where.c_str(), &twin))
            file = BFile::OpenFile(twin.c_str(), BFile::kBFileRead, BFile::CompressOutputFiles());
    }
    if (!file) {
        PB_CallAssert_("Base/BGeom", 7418);
        return nullptr;
    }
    GEOM* g = GEOM_ReadObjFile(file, progress);
    file->Close();
    delete file;
    if (g) {
        if (g->NumMaterials() == 0)
            GEOM_MakeDefaultMaterial(g);
        g->PurgeUnusedMaterials();
    }
    return g;
}

bool GEOM_ObjTwinPath(const char* path, std::string* twin)
{
    if (!path || !twin)
        return false;
    const size_t n = std::strlen(path);
    std::vector<char> ext(n + 1, '\0');
    korvuGetExtension(path, ext.data());
    if (std::strcmp(ext.data(), "obj") != 0 && std::strcmp(ext.data(), "obz") != 0)
        return false;
    const char swapped[4] = {'o', 'b', ext[2] == 'z' ? 'j' : 'z', '\0'};
    std::vector<char> other(n + 8, '\0');
    std::memcpy(other.data(), path, n);
    ForceExtension(other.data(), swapped);
    *twin = other.data();
    return true;
}

// ==== packed geometry images ===================================================================

namespace {

// Reads the 32-bit word at p when four bytes remain; p moves behind it.
bool Word(const char*& p, const char* end, int32_t* out)
{
    if (end - p < 4)
        return false;
    std::memcpy(out, p, 4);
    p += 4;
    return true;
}

// Steps over n records of `bytes` each; false when the image is shorter.
bool Skip(const char*& p, const char* end, int64_t n, int64_t bytes)
{
    if (n < 0 || bytes < 0)
        return false;
    const int64_t total = n * bytes;
    if (total > end - p)
        return false;
    p += total;
    return true;
}

}  // namespace

const char* GEOM_SkipNextGeom(const char* image, const char* end, int version)
{
    if (!image || !end || end < image)
        return nullptr;
    const char* p = image;
    int32_t groups = 32;
    if (version >= 4 && !Word(p, end, &groups))
        return nullptr;
    int32_t header[9];
    for (int32_t& h : header)
        if (!Word(p, end, &h))
            return nullptr;
    const int32_t nv = header[8];
    int32_t ns = 0, ne = 0;
    if (!Skip(p, end, nv, 12) || !Word(p, end, &ns) || !Skip(p, end, ns, 4) || !Word(p, end, &ne))
        return nullptr;
    const int64_t groupBytes = 4 * static_cast<int64_t>(groups < 0 ? 0 : groups / 32);
    int64_t record = 32;
    if (version == 5)
        record = 20 + groupBytes;
    else if (version == 4 || version >= 6)
        record = 16 + groupBytes;
    else if (version == 3)
        record = 20;
    if (!Skip(p, end, ne, record))
        return nullptr;
    int32_t textured = 0;
    if (!Word(p, end, &textured))
        return nullptr;
    if (textured) {
        int32_t n = 0;
        if (!Word(p, end, &n) || !Skip(p, end, n, 8) || !Word(p, end, &n) || !Skip(p, end, n, 4) ||
            !Word(p, end, &n) || !Skip(p, end, n, 8))
            return nullptr;
    }
    if (version >= 3) {
        int32_t nm = 0;
        if (!Word(p, end, &nm) || !Skip(p, end, nm, 40))
            return nullptr;
    }
    if (version == 6 && !Skip(p, end, ne, 4))
        return nullptr;
    return p;
}

const char* GEOM_ReadNextMaterialIndexes(GEOM* g, const char* data, const char* end)
{
    if (!data || !end || end < data)
        return nullptr;
    const char* p = data;
    int32_t count = 0;
    if (!Word(p, end, &count) || count < 0 || static_cast<int64_t>(count) * 4 > end - p)
        return nullptr;
    if (g && g->numbElems != count) {
        g->PurgeUnusedMaterials();
        return data;
    }
    if (g) {
        const uint32_t numMats = static_cast<uint32_t>(g->NumMaterials());
        for (int32_t i = 0; i < count; ++i) {
            int32_t v = 0;
            std::memcpy(&v, p + 4 * static_cast<size_t>(i), 4);
            uint16_t m = static_cast<uint16_t>(v & 0xFFFF);
            g->Elem(i)->material = static_cast<int16_t>(m < numMats ? m : 0);
        }
        g->PurgeUnusedMaterials();
    }
    return p + 4 * static_cast<size_t>(count);
}
