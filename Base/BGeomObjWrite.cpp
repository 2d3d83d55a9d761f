// Wavefront OBJ writing of a GEOM: a header of count comments, the vertex data, then the
// polygons in stored order with usemtl, s and g lines written only where their values change.
#include "Base/BFile.h"
#include "Base/BFileNameUtils.h"
#include "Base/BGeom.h"
#include "Base/BKorvuPath.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Four-character Mac codes; kept for the callers, the file system here has none.
constexpr unsigned kTypeObj = 0x4F424A20u;   // 'OBJ '
constexpr unsigned kTypeObjz = 0x4F424A5Au;  // 'OBJZ'
constexpr unsigned kCreator = 0x4B563341u;   // 'KV3A'

// "g name name ..." for the polygon's groups, or "g" when it is in none.
void WriteGroupLine(BFile* f, GEOM* g, const ELEMENT* e)
{
    bool any = false;
    for (int32_t s = 0; s < g->numbGroups; ++s) {
        const char* name = g->GroupName(s);
        if (!name || !*name)
            continue;
        int32_t word = 0;
        const uint32_t mask = GEOM_GetGroupBit(g, name, &word);
        if (!(e->groupBits()[word] & mask))
            continue;
        if (!any)
            f->printf("g");
        f->printf(" %s", name);
        any = true;
    }
    f->printf(any ? "\n" : "g\n");
}

// "s n" names a smoothing group by its number, as the reader takes it: the mask's lowest bit
// (OBJ has one group per polygon), "s off" for none.
void WriteSmoothingLine(BFile* f, uint32_t smoothing)
{
    if (smoothing == 0)
        f->printf("s off\n");
    else
        f->printf("s %ld\n", static_cast<long>(__builtin_ctz(smoothing)));
}

}  // namespace

int GEOM_WriteWavefrontObjFile(const char* path, GEOM* g)
{
    if (!g || !path)
        return 0;
    GEOM_VerifyAndFix(g);
    DeleteExistingVersions(path);
    // The engine's twin table pairs "obj" with another extension; the OBJ files' own pair is
    // obj/obz, and a plain and a compressed version must not stand side by side either.
    std::string twin;
    if (GEOM_ObjTwinPath(path, &twin))
        BKorvuPath(twin.c_str(), BPath::kPosixPath).DeleteThisFile(true);
    BFile* f = BFile::OpenFile(path, BFile::kBFileWrite | BFile::kBFileCreate, BFile::CompressOutputFiles());
    if (!f)
        return 0;

    f->printf("#\t\tnumbVerts    %ld\n", static_cast<long>(g->numbVerts));
    if (g->tex && g->tex->numbTVerts > 0) {
        f->printf("#\t\tnumbTVerts    %ld\n", static_cast<long>(g->tex->numbTVerts));
        f->printf("#\t\tnumbTSets     %ld\n", static_cast<long>(g->tex->numbTSets));
    } else {
        GEOM_TexFree(g);
        f->printf("#\t\tnumbTVerts    0\n");
        f->printf("#\t\tnumbTSets     0\n");
    }
    f->printf("#\t\tnumbElems   %ld\n", static_cast<long>(g->numbElems));
    f->printf("#\t\tnumbSets    %ld\n", static_cast<long>(g->numbSets));
    const bool withNormals = g->numbVNormals > 1;
    if (withNormals)
        f->printf("#\t\tnumbVNormals    %ld\n", static_cast<long>(g->numbVNormals));

    for (int32_t i = 0; i < g->numbVerts; ++i)
        f->printf("v %f %f %f\n", g->verts[i].x, g->verts[i].y, g->verts[i].z);
    if (g->tex)
        for (int32_t i = 0; i < g->tex->numbTVerts; ++i)
            f->printf("vt %f %f\n", g->tex->tverts[i].u, g->tex->tverts[i].v);
    if (withNormals)
        for (int32_t i = 0; i < g->numbVNormals; ++i)
            f->printf("vn %f %f %f\n", g->normals[i].x, g->normals[i].y, g->normals[i].z);

    const int words = g->numbGroups / 32;
    int32_t lastMaterial = -1;
    uint32_t lastSmoothing = 0;
    std::vector<uint32_t> lastGroups(words, 0u);
    std::string line;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        const int32_t material = static_cast<uint16_t>(e->material);
        if (material != lastMaterial) {
            const BGeomMaterial* m = g->Material(material);
            f->printf("usemtl %s\n", m ? m->name.c_str() : "");
            lastMaterial = material;
        }
        if (e->smoothing != lastSmoothing) {
            WriteSmoothingLine(f, e->smoothing);
            lastSmoothing = e->smoothing;
        }
        if (e->flags & kElemDeleted)
            continue;
        if (words > 0 && std::memcmp(e->groupBits(), lastGroups.data(), 4 * words) != 0) {
            WriteGroupLine(f, g, e);
            std::memcpy(lastGroups.data(), e->groupBits(), 4 * words);
        }
        line = e->type == kElemLine ? "l" : (e->type == kElemPoints ? "p" : "f");
        // A texture range must list one texture corner per corner; a shorter one is not written.
        const T_ELEMENT* range = g->tex && i < g->tex->numbTElems ? &g->tex->telems[i] : nullptr;
        const bool textured = range && range->numCorners > 0 && range->numCorners >= e->numCorners;
        char buf[64];
        for (int32_t k = 0; k < e->numCorners; ++k) {
            const int32_t c = e->firstCorner + k;
            std::snprintf(buf, sizeof buf, " %d", g->sets[c] + 1);
            line += buf;
            if (textured) {
                std::snprintf(buf, sizeof buf, "/%d", g->tex->tsets[range->firstCorner + k] + 1);
                line += buf;
                if (withNormals) {
                    std::snprintf(buf, sizeof buf, "/%d", g->normSets[c] + 1);
                    line += buf;
                }
            } else if (withNormals) {
                std::snprintf(buf, sizeof buf, "//%d", g->normSets[c] + 1);
                line += buf;
            }
        }
        line += '\n';
        f->printf("%s", line.c_str());
    }
    f->Close();
    delete f;

    BKorvuPath written(path, BPath::kPosixPath);
    if (written.FileExists())
        written.SetMacTypeAndCreator(BFile::CompressOutputFiles() ? kTypeObjz : kTypeObj, kCreator);
    return 1;
}
