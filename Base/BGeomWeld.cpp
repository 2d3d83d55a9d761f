// GEOM welding: corners redirected to vertices within the weld tolerance (sort by x, sweep the
// near pairs), and the exact route that sorts positions and collapses identical ones.
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Process-wide and unsynchronised: callers keep welds on one thread.
float gBaseWeldTolerance = 1e-05f;

const VERTEX kBGeomWeldDefaultNormal = {0.0f, 0.0f, 1.0f};

int Sign(float d)
{
    return d < 0.0f ? -1 : (d > 0.0f ? 1 : 0);
}

// Within the tolerance; a difference that is not a number counts as within.
bool Near(float a, float b, float t)
{
    return !(std::fabs(a - b) > t);
}

// The first of the fields whose difference exceeds the tolerance decides.
int ToleranceOrder(const float* a, const float* b, int fields)
{
    const float t = gBaseWeldTolerance;
    for (int i = 0; i < fields; ++i) {
        const float d = a[i] - b[i];
        if (std::fabs(d) > t)
            return d < 0.0f ? -1 : 1;
    }
    return 0;
}

// A strict weak order for std::sort: NaN after every number, NaNs equal among themselves.
int OrderNanLast(float a, float b)
{
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? 1 : -1);
    return Sign(a - b);
}

const WELD_VERTEX& W(const void* p)
{
    return *static_cast<const WELD_VERTEX*>(p);
}

}  // namespace

float GEOM_WeldTolerance()
{
    return gBaseWeldTolerance;
}

void GEOM_SetWeldTolerance(float tolerance)
{
    gBaseWeldTolerance = tolerance;
}

// ==== comparators ==============================================================================

int compareVerts(const void* a, const void* b)
{
    const VERTEX& p = *static_cast<const SORT_ELEMENT*>(a)->vertex;
    const VERTEX& q = *static_cast<const SORT_ELEMENT*>(b)->vertex;
    if (int s = Sign(p.x - q.x))
        return s;
    if (int s = Sign(p.y - q.y))
        return s;
    return Sign(p.z - q.z);
}

int vertSortX(const void* a, const void* b)
{
    return Sign(W(a).x - W(b).x);
}

int indexCompare(const void* a, const void* b)
{
    const intptr_t d = W(a).index - W(b).index;
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int vertMapCompare(const void* a, const void* b)
{
    return ToleranceOrder(&W(a).x, &W(b).x, 6);
}

int vertMapCompareNoNorm(const void* a, const void* b)
{
    return ToleranceOrder(&W(a).x, &W(b).x, 3);
}

int vertSame(const void* a, const void* b)
{
    const float t = gBaseWeldTolerance;
    return Near(W(a).x, W(b).x, t) && Near(W(a).y, W(b).y, t) && Near(W(a).z, W(b).z, t) ? 1 : 0;
}

// ==== tolerance weld ===========================================================================

int GEOM_Weld(GEOM* g, const VERTEX* normals, const char* group, int32_t* map)
{
    if (!g)
        return -1;
    const int32_t n = g->numbVerts;
    WELD_VERTEX* w = static_cast<WELD_VERTEX*>(MEM_Calloc(n, sizeof(WELD_VERTEX), 0));
    if (!w)
        return -2;
    for (int32_t i = 0; i < n; ++i) {
        const VERTEX& p = g->verts[i];
        w[i] = {p.x, p.y, p.z, 0.0f, 0.0f, 0.0f, i, i};
        if (normals) {
            w[i].nx = normals[i].x;
            w[i].ny = normals[i].y;
            w[i].nz = normals[i].z;
        }
    }
    auto byX = [](const WELD_VERTEX& a, const WELD_VERTEX& b) { return OrderNanLast(a.x, b.x) < 0; };
    std::sort(w, w + n, byX);
    const float t = gBaseWeldTolerance;
    for (int32_t i = 0; i < n; ++i) {
        const WELD_VERTEX& p = w[i];
        for (int32_t j = i + 1; j < n; ++j) {
            WELD_VERTEX& q = w[j];
            if (!(std::fabs(q.x - p.x) < t))
                break;
            if (!Near(p.x, q.x, t) || !Near(p.y, q.y, t) || !Near(p.z, q.z, t))
                continue;
            if (normals && (!Near(q.nx, p.nx, t) || !Near(q.ny, p.ny, t) || !Near(q.nz, p.nz, t)))
                continue;
            q.target = p.target;
        }
    }
    std::sort(w, w + n, [](const WELD_VERTEX& a, const WELD_VERTEX& b) { return a.index < b.index; });

    auto redirect = [&](int32_t c) {
        const int32_t v = g->sets[c];
        if (v >= 0 && v < n)
            g->sets[c] = static_cast<int32_t>(w[v].target);
    };
    if (group) {
        int32_t word = 0;
        const uint32_t mask = GEOM_GetGroupBit(g, group, &word);
        for (int32_t i = 0; mask && i < g->numbElems; ++i) {
            const ELEMENT* e = g->Elem(i);
            if (e->groupBits()[word] & mask)
                for (int32_t k = 0; k < e->numCorners; ++k)
                    redirect(e->firstCorner + k);
        }
    } else {
        for (int32_t c = 0; c < g->numbSets; ++c)
            redirect(c);
    }
    if (!normals && map) {
        for (int32_t k = 0; k < n; ++k) {
            if (w[k].index != k)
                PB_CallAssert_("Base/BGeom", 9976);
            map[k] = static_cast<int32_t>(w[k].target);
        }
    }
    MEM_Free(w);
    if (g->normals && g->numbVNormals > 1) {
        VERTEX* one = static_cast<VERTEX*>(MEM_Calloc(1, sizeof(VERTEX), 0));
        if (one) {
            one[0] = kBGeomWeldDefaultNormal;
            MEM_Free(g->normals);
            g->normals = one;
            g->numbVNormals = 1;
        }
    }
    return 0;
}

int GEOM_WeldGroup(GEOM* g, const VERTEX* normals, const char* group)
{
    return GEOM_Weld(g, normals, group, nullptr);
}

int GEOM_WeldVertex(GEOM* g, const VERTEX* normals, int32_t* map)
{
    return GEOM_Weld(g, normals, nullptr, map);
}

// ==== exact route ==============================================================================

int GEOM_SortVerts(int32_t n, const VERTEX* v, VERTEX* out, SORT_ELEMENT** records)
{
    if (records)
        *records = nullptr;
    if (n < 0 || !records)
        return -1;
    SORT_ELEMENT* r = static_cast<SORT_ELEMENT*>(std::calloc(n > 0 ? n : 1, sizeof(SORT_ELEMENT)));
    if (!r)
        return -1;
    for (int32_t i = 0; i < n; ++i)
        r[i] = {i, &v[i]};
    std::sort(r, r + n, [](const SORT_ELEMENT& a, const SORT_ELEMENT& b) {
        const VERTEX &p = *a.vertex, &q = *b.vertex;
        if (int s = OrderNanLast(p.x, q.x))
            return s < 0;
        if (int s = OrderNanLast(p.y, q.y))
            return s < 0;
        return OrderNanLast(p.z, q.z) < 0;
    });
    for (int32_t k = 0; k < n; ++k)
        out[k] = *r[k].vertex;
    *records = r;
    return 0;
}

int GEOM_RemoveDuplicateVerts(int32_t n, const VERTEX* sorted, const SORT_ELEMENT* records, VERTEX* unique,
                              int32_t* map, int32_t* uniqueCount)
{
    if (n <= 0)
        return -1;
    unique[0] = sorted[0];
    map[records[0].index] = 0;
    int32_t u = 1;
    for (int32_t k = 1; k < n; ++k) {
        const VERTEX& p = sorted[k];
        const VERTEX& q = unique[u - 1];
        if (!(p.x == q.x && p.y == q.y && p.z == q.z))
            unique[u++] = p;
        map[records[k].index] = u - 1;
    }
    *uniqueCount = u;
    return 0;
}
