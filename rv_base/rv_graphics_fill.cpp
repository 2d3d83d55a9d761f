// Drawing surface: shape building and the even-odd span filler, filled primitives and thick
// anti-aliased lines.
//
//   BeginShape ..... empty the rows touched by the last shape
//   AddLine ........ near-plane cut, bounding box -> _AddLine
//   AddBezier ...... all in front: project -> _AddBezier -> _AddLine per flattening step
//                    else: step in homogeneous space, cut, record gap points -> _AddLine
//   _AddLine ....... noise, row culling, anti-aliased outline (smoothing), one crossing per row;
//                    with the external raster: clamp, edge to the coverage rasteriser, then
//                    crossings, or in draw mode 1 only the rows' parity
//   EndShape ....... external queue replay, gap closing, closed test, span writers by draw mode,
//                    gap-filling stroke
//   _EndShape ...... sort the rows once, then spans per row in a loop settled per depth and opacity;
//                    with the external raster: one coverage render
#include "rv_base/rv_graphics.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_palette.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Homo = RVi_GfxHomo;
using NoiseOff = RVi_GfxFlagScope;

inline Homo Project(const RV_Matrix& m, float x, float y, float z)
{
    return RVi_GfxProject(m, x, y, z);
}

inline RV_Vector2 Divide(const Homo& h)
{
    return RVi_GfxDivide(h);
}

// Pixel coordinates the row arithmetic can hold; NaN goes to the low end.
inline float ClampCoord(float v)
{
    const float kLimit = 2147483520.0f;
    return v > kLimit ? kLimit : (v > -kLimit ? v : -kLimit);
}

// Span order: ascending x, the later crossing first among equals.
inline bool CrossingBefore(const RV_crossing& a, const RV_crossing& b)
{
    return a.x < b.x || (a.x == b.x && a.seq > b.seq);
}

void SortRow(std::vector<RV_crossing>& row)
{
    const size_t n = row.size();
    if (n < 2)
        return;
    RV_crossing* c = row.data();
    if (n <= 16) {
        for (size_t i = 1; i < n; ++i) {
            const RV_crossing v = c[i];
            size_t j = i;
            for (; j > 0 && CrossingBefore(v, c[j - 1]); --j)
                c[j] = c[j - 1];
            c[j] = v;
        }
        return;
    }
    std::sort(c, c + n, CrossingBefore);
}

// Pixel coordinates the external rasteriser takes (24.8 fixed point stays far from overflow).
inline float ClampExternal(float v)
{
    const float kLimit = 23000.0f;
    return v > kLimit ? kLimit : (v > -kLimit ? v : -kLimit);
}

}  // namespace

// ---- Shape rows ---------------------------------------------------------------------------------------

void RV_Graphics::BeginShape()
{
    fShapeCache = nullptr;
    const int32_t height = fTarget.height > 0 ? fTarget.height : 0;
    if (!fRows || fRowCount < height) {
        fRows.reset(new RV_shapeRow[static_cast<size_t>(height)]);
        for (int32_t y = 0; y < height; ++y)
            fRows[y].crossings.reserve(8);
        fRowParity.reset(new uint8_t[static_cast<size_t>(height) + 1]());
        fRowCount = height;
        fDirtyTop = INT32_MAX;
        fDirtyBottom = -1;
    }
    fGapCount = 0;
    fOutline[0] = fOutline[1] = INFINITY;
    fOutline[2] = fOutline[3] = -INFINITY;
    fShapeTop = height;
    fShapeBottom = -1;
    for (int32_t y = std::max(fDirtyTop, 0); y <= fDirtyBottom && y < fRowCount; ++y) {
        fRows[y].crossings.clear();
        fRowParity[y + 1] = 0;
    }
    if (fDirtyTop >= 0 && fDirtyTop < fRowCount)
        fRowParity[fDirtyTop] = 0;
    fDirtyTop = INT32_MAX;
    fDirtyBottom = -1;
    fRowsSorted = true;
    fNearPlane = false;
    if (fExternalRaster) {
        fQueueing = true;
        fQueueCount = 0;
        if (!fQueue) {
            fQueue.reset(new RV_queuedSegment[kInitialQueueCapacity]());
            fQueueCapacity = kInitialQueueCapacity;
        }
        fLastExternal.Set(-1234.0f, -1234.0f);
        ExternalBeginShape();
    }
}

void RV_Graphics::BeginShape(RV_ShapeCache* cache)
{
    BeginShape();
    // Every point must stay in front of the viewer: a shape cut by the near plane needs the
    // projection of its calls as they are made.
    if (!cache || !KeepsSpans())
        return;
    fShapeCache = cache;
    fShapeNotes.clear();
}

bool RV_Graphics::AllInFront() const
{
    const float* m = fMatrixStack[fMatrixDepth].m;
    return m[2] == 0.0f && m[3] == 0.0f && m[6] == 0.0f && m[7] == 0.0f && m[15] > 0.0f &&
           m[15] - m[14] >= 0.0f;
}

void RV_Graphics::NoteShapeCall(float kind, const RV_Vector2* p, int points, const float* extra, int extras)
{
    fShapeNotes.push_back(kind);
    for (int i = 0; i < points; ++i) {
        fShapeNotes.push_back(p[i].x);
        fShapeNotes.push_back(p[i].y);
    }
    fShapeNotes.insert(fShapeNotes.end(), extra, extra + extras);
}

void RV_Graphics::NoteShapeSettings()
{
    auto bits = [this](int32_t v) {
        float f;
        std::memcpy(&f, &v, sizeof f);
        fShapeNotes.push_back(f);
    };
    fShapeNotes.push_back(-1.0f);  // no call has this kind
    const float* m = fMatrixStack[fMatrixDepth].m;
    fShapeNotes.insert(fShapeNotes.end(), m, m + 16);
    bits(fClipRect.left);
    bits(fClipRect.top);
    bits(fClipRect.right);
    bits(fClipRect.bottom);
    bits(fTarget.width);
    bits(fTarget.height);
    bits(fRowCount);
    fShapeNotes.push_back(fBezierTolerance);
    bits(fBezierMaxSubdivision);
    bits(static_cast<int32_t>(fDrawMode));
    bits(fNonZero ? 1 : 0);
    bits(fMask ? 1 : 0);
}

bool RV_Graphics::EndCachedShape()
{
    RV_ShapeCache* cache = fShapeCache;
    fShapeCache = nullptr;
    const size_t calls = fShapeNotes.size();
    NoteShapeSettings();
    const size_t n = fShapeNotes.size();
    // The same inputs paint the spans where they were made; after a whole-pixel move (a pan, a
    // drag of every point) they are painted where the key puts them.
    const bool same = cache->fValid && cache->fKey.size() == n &&
                      std::memcmp(cache->fKey.data(), fShapeNotes.data(), n * sizeof(float)) == 0;
    if (same) {
        cache->fShiftX = cache->fShiftY = 0;
        cache->fViewX = cache->fViewY = 0;
        cache->fViewKnown = true;
    }
    if (same || (cache->fValid && ShiftCachedSpans(cache, calls))) {
        if (Drawable())
            PaintKeptSpans(cache);
        return cache->fClosed;
    }

    // Build the shape from the notes, in the order the calls came, and keep its spans.
    cache->fValid = false;
    cache->fSpans.clear();
    cache->fShiftX = cache->fShiftY = 0;
    cache->fViewX = cache->fViewY = 0;
    cache->fViewKnown = true;
    BeginShape();
    MakeNotedCalls(calls);
    fRecord = &cache->fSpans;
    // The caller's EndShape is the one running: only the filling itself is left.
    const bool closed = RV_Graphics::EndShape();
    fRecord = nullptr;
    cache->fKey.swap(fShapeNotes);
    NumberKeySettings(cache->fKey, n - calls, 1, &cache->fSettings);
    cache->fClosed = closed;
    // A side the outline reached past, or came within a pixel of: NaN reaches every side.
    const float lastRow = static_cast<float>(std::min(fClipRect.bottom, fRowCount - 1));
    cache->fCut[0] = !(fOutline[0] >= static_cast<float>(fClipRect.left) + 1.0f);
    cache->fCut[1] = !(fOutline[1] >= static_cast<float>(fClipRect.top) + 1.0f);
    cache->fCut[2] = !(fOutline[2] <= static_cast<float>(fClipRect.right));
    cache->fCut[3] = !(fOutline[3] <= lastRow);
    cache->fValid = true;
    cache->fMadeKnown = false;
    cache->fColumnsKnown = false;
    if (fPaintRegion && Drawable())
        PaintKeptSpans(cache);
    return closed;
}

// Kept spans painted at their offset, cut to the clip once moved. In a part redraw they are cut
// only to the region's rectangles the shape's bounds meet (of a pan's strips, one or two): a shape
// that misses them all paints nothing, one inside a single rectangle paints uncut.
void RV_Graphics::PaintKeptSpans(RV_ShapeCache* cache)
{
    const std::vector<RV_Rect>* region = fPaintRegion;
    const bool moved = cache->fShiftX != 0 || cache->fShiftY != 0;
    if ((region || moved) && !cache->fSpans.empty()) {
        RV_Rect bounds = MadeBounds(cache);
        bounds.OffsetBy(cache->fShiftX, cache->fShiftY);
        // Moved spans may reach past the clip (and its rows): they are cut to it too.
        RV_Rect clip = fClipRect;
        clip.bottom = std::min(clip.bottom, fRowCount - 1);
        const RV_Rect whole[1] = {clip};
        const RV_Rect* first = region ? region->data() : whole;
        const RV_Rect* end = region ? first + region->size() : whole + 1;
        fRegionHits.clear();
        bool inOne = false;
        for (const RV_Rect* p = first; p != end; ++p) {
            RV_Rect r = *p;
            if (!clip.Clip(r) || bounds.right < r.left || bounds.left > r.right || bounds.bottom < r.top ||
                bounds.top > r.bottom)
                continue;
            fRegionHits.push_back(r);
            inOne = inOne || (bounds.left >= r.left && bounds.right <= r.right && bounds.top >= r.top &&
                              bounds.bottom <= r.bottom);
        }
        if (fRegionHits.empty())
            return;
        fPaintRegion = inOne ? nullptr : &fRegionHits;
    }
    const std::vector<RV_span>* spans = &cache->fSpans;
    int32_t dx = cache->fShiftX, dy = cache->fShiftY;
    if (fPaintRegion && (fDrawMode == 1 || fMask) && NarrowRegionSpans(cache)) {
        // Cut to the region already, and moved.
        spans = &fRegionSpans;
        dx = dy = 0;
        fPaintRegion = nullptr;
    }
    if (fDrawMode == 1)
        PaintShapeSpans<false>(spans, dx, dy);
    else if (fMask)
        PaintShapeSpans<true>(spans, dx, dy);
    fPaintRegion = region;
}

// The bounds of the spans where they were made, worked out when first asked: spans made again on
// every move (a drag by fractions of a pixel) never need them.
const RV_Rect& RV_Graphics::MadeBounds(RV_ShapeCache* cache)
{
    if (!cache->fMadeKnown) {
        RV_Rect made(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        for (const RV_span& span : cache->fSpans) {
            made.left = std::min(made.left, span.x0);
            made.right = std::max(made.right, span.x1 - 1);
            made.top = std::min(made.top, span.y);
            made.bottom = std::max(made.bottom, span.y);
        }
        cache->fMade = made;
        cache->fMadeKnown = true;
    }
    return cache->fMade;
}

namespace {

// Whether settings a and b (n floats, the transform at [matrix]) are the same but for the
// translation. The calls give points on the plane z = 0, so the matrix's z column (m[8] ..
// m[11]) shapes nothing; the translation m[12], m[13] may differ, everything else must not.
bool SameButTranslation(const float* a, const float* b, size_t n, size_t matrix)
{
    return std::memcmp(a, b, (matrix + 8) * sizeof(float)) == 0 &&
           std::memcmp(a + matrix + 14, b + matrix + 14, (n - matrix - 14) * sizeof(float)) == 0;
}

// Whether the translation (fromX, fromY) becoming (toX, toY) under the transform m moves the
// plane's pixels by whole pixels: then that move.
bool WholeTranslation(const float* m, float fromX, float fromY, float toX, float toY, int32_t* x, int32_t* y)
{
    // Without perspective across the plane every point divides by the same m[15].
    if (m[3] != 0.0f || m[7] != 0.0f || !(m[15] > 1e-6f))
        return false;
    return RV_WholePixels::Move(fromX / m[15], toX / m[15], x) &&
           RV_WholePixels::Move(fromY / m[15], toY / m[15], y);
}

// A kept move whose settings moved the transform by (viewX, viewY) since the build was made, the
// last paint having made (paintedViewX, paintedViewY) of that.
void NoteViewMove(int32_t viewX, int32_t viewY, int32_t paintedViewX, int32_t paintedViewY, RV_KeptMove* move)
{
    move->viewX = viewX;
    move->viewY = viewY;
    move->dx = move->pointsX + viewX - paintedViewX;
    move->dy = move->pointsY + viewY - paintedViewY;
}

// Numberings of settings (RV_Graphics::SettingsNumber), each surface's its own.
std::atomic<uint64_t> gSettingsNumberings{0};
// A surface numbers at most this many settings before it begins again.
constexpr size_t kMostNumberedSettings = 16;

}  // namespace

bool RVi_GfxShiftedKey(const float* a, const float* b, size_t n, size_t matrix, int32_t shiftX,
                       int32_t shiftY, int32_t* dx, int32_t* dy)
{
    if (matrix + 16 > n || !SameButTranslation(a, b, n, matrix))
        return false;
    const float* m = a + matrix;
    int32_t x = 0, y = 0;
    if (!WholeTranslation(m, m[12], m[13], b[matrix + 12], b[matrix + 13], &x, &y))
        return false;
    *dx = x - shiftX;
    *dy = y - shiftY;
    return true;
}

uint32_t RV_Graphics::SettingsNumber(const float* settings, size_t n, size_t matrix)
{
    if (matrix + 16 > n)
        return 0;
    for (size_t i = 0; i < fNumberedSettings.size(); ++i) {
        const std::vector<float>& known = fNumberedSettings[i];
        if (known.size() == n && SameButTranslation(known.data(), settings, n, matrix))
            return static_cast<uint32_t>(i + 1);
    }
    return 0;
}

void RV_Graphics::NumberKeySettings(const std::vector<float>& key, size_t n, size_t matrix,
                                    RV_KeySettings* noted)
{
    *noted = RV_KeySettings{};
    // As RVi_GfxKeptUnder asks: settings after something of the key's own.
    if (key.size() <= n || matrix + 16 > n)
        return;
    const float* settings = key.data() + (key.size() - n);
    uint32_t number = SettingsNumber(settings, n, matrix);
    if (number == 0) {
        // Keys numbered before a new beginning are no longer known by their number.
        if (fSettingsNumbering == 0 || fNumberedSettings.size() >= kMostNumberedSettings) {
            fNumberedSettings.clear();
            fSettingsNumbering = ++gSettingsNumberings;
        }
        fNumberedSettings.emplace_back(settings, settings + n);
        number = static_cast<uint32_t>(fNumberedSettings.size());
    }
    noted->surface = fSettingsNumbering;
    noted->number = number;
    noted->x = settings[matrix + 12];
    noted->y = settings[matrix + 13];
}

bool RV_Graphics::MovedUnder(const std::vector<float>& key, const RV_KeySettings& noted,
                             const std::vector<float>& settings, size_t matrix, int32_t paintedViewX,
                             int32_t paintedViewY, RV_KeptMove* move)
{
    if (noted.surface == 0 || noted.surface != fSettingsNumbering)
        return RVi_GfxMovedUnder(key, settings, matrix, paintedViewX, paintedViewY, move);
    // Numbers are given to settings that differ: the settings now are the key's but for the
    // translation exactly where they have its number.
    if (SettingsNumber(settings.data(), settings.size(), matrix) != noted.number)
        return false;
    const float* m = settings.data() + matrix;
    int32_t viewX = 0, viewY = 0;
    if (!WholeTranslation(m, noted.x, noted.y, m[12], m[13], &viewX, &viewY))
        return false;
    NoteViewMove(viewX, viewY, paintedViewX, paintedViewY, move);
    return true;
}

bool RVi_GfxShiftedKey(const std::vector<float>& a, const std::vector<float>& b, size_t matrix,
                       int32_t shiftX, int32_t shiftY, int32_t* dx, int32_t* dy)
{
    return a.size() == b.size() &&
           RVi_GfxShiftedKey(a.data(), b.data(), a.size(), matrix, shiftX, shiftY, dx, dy);
}

bool RVi_GfxKeptUnder(const std::vector<float>& key, const float* settings, size_t n, size_t matrix,
                      int32_t* viewX, int32_t* viewY)
{
    return key.size() > n &&
           RVi_GfxShiftedKey(key.data() + (key.size() - n), settings, n, matrix, 0, 0, viewX, viewY);
}

bool RVi_GfxMovedUnder(const std::vector<float>& key, const std::vector<float>& settings, size_t matrix,
                       int32_t paintedViewX, int32_t paintedViewY, RV_KeptMove* move)
{
    int32_t viewX = 0, viewY = 0;
    if (!RVi_GfxKeptUnder(key, settings.data(), settings.size(), matrix, &viewX, &viewY))
        return false;
    NoteViewMove(viewX, viewY, paintedViewX, paintedViewY, move);
    return true;
}

bool RVi_GfxTranslatedKey(const std::vector<float>& a, const std::vector<float>& b, size_t points,
                          size_t matrix, bool calls, int32_t shiftX, int32_t shiftY, int32_t* dx, int32_t* dy)
{
    const size_t n = a.size();
    // The points lie on the plane z = 0: the z column (m[8] .. m[11]) maps none of them.
    if (b.size() != n || points == 0 || points > matrix || matrix + 16 > n ||
        std::memcmp(a.data() + points, b.data() + points, (matrix + 8 - points) * sizeof(float)) != 0 ||
        std::memcmp(a.data() + matrix + 14, b.data() + matrix + 14, (n - matrix - 14) * sizeof(float)) != 0)
        return false;
    const float* m = a.data() + matrix;
    RV_WholeMove move(m);
    if (!move.Maps())
        return false;
    // The translation's own move in pixels, the same for every point.
    const float fromX = m[12] / m[15], fromY = m[13] / m[15];
    const float toX = b[matrix + 12] / m[15], toY = b[matrix + 13] / m[15];
    using Rule = RV_WholePixels;
    if (!(Rule::Near(fromX) && Rule::Near(fromY) && Rule::Near(toX) && Rule::Near(toY)))
        return false;
    const float viewX = toX - fromX, viewY = toY - fromY;
    for (size_t i = 0; i < points;) {
        size_t count = 2;  // floats of points
        size_t extra = 0;
        if (calls) {
            const float kind = a[i];
            if (std::memcmp(&kind, &b[i], sizeof kind) != 0)
                return false;
            count = kind == 3.0f ? 4 : 8;
            extra = kind == 2.0f ? 4 : 0;
            ++i;
        }
        if (i + count + extra > points)
            return false;
        for (size_t k = i; k < i + count; k += 2)
            if (!move.Add(a[k], a[k + 1], b[k], b[k + 1], viewX, viewY))
                return false;
        i += count;
        if (extra && std::memcmp(a.data() + i, b.data() + i, extra * sizeof(float)) != 0)
            return false;
        i += extra;
    }
    int32_t wholeX = 0, wholeY = 0;
    if (!move.Whole(&wholeX, &wholeY))
        return false;
    *dx = wholeX - shiftX;
    *dy = wholeY - shiftY;
    return true;
}

// The spans of a shape moved by whole pixels: painted moved along unless a side of the clip cut
// the shape when they were made and the move turns that side inwards, which would show what it
// cut off. Along such a side (a shape cut by the top edge in a sideways pan) the cut stays where
// it was; away from it what leaves the clip is cut when painted.
bool RV_Graphics::ShiftCachedSpans(RV_ShapeCache* cache, size_t calls)
{
    // The transform follows the -1 that opens the settings.
    int32_t dx = 0;
    int32_t dy = 0;
    if (!RVi_GfxShiftedKey(cache->fKey, fShapeNotes, calls + 1, cache->fShiftX, cache->fShiftY, &dx, &dy) &&
        !RVi_GfxTranslatedKey(cache->fKey, fShapeNotes, calls, calls + 1, true, cache->fShiftX,
                              cache->fShiftY, &dx, &dy))
        return false;
    if (cache->fSpans.empty())
        return false;
    const int32_t shiftX = cache->fShiftX + dx, shiftY = cache->fShiftY + dy;
    if (ShiftShowsCut(cache, shiftX, shiftY))
        return false;
    cache->fShiftX = shiftX;
    cache->fShiftY = shiftY;
    NoteViewShare(cache, calls);
    return true;
}

void RV_Graphics::NoteViewShare(RV_ShapeCache* cache, size_t calls)
{
    cache->fViewKnown = RVi_GfxKeptUnder(cache->fKey, fShapeNotes.data() + calls, fShapeNotes.size() - calls,
                                         1, &cache->fViewX, &cache->fViewY);
}

bool RV_Graphics::ShiftShowsCut(RV_ShapeCache* cache, int32_t shiftX, int32_t shiftY)
{
    // Spans this near a side of the clip may have been cut by it.
    constexpr int32_t kMargin = 2;
    const RV_Rect& made = MadeBounds(cache);
    const int32_t lastRow = std::min(fClipRect.bottom, fRowCount - 1);
    // So may a part of the outline the clip left without a span, such as a star's arm wholly
    // beyond a side in rows where its other arms lie inside.
    const bool* cut = cache->fCut;
    return ((made.left < fClipRect.left + kMargin || cut[0]) && shiftX > 0) ||
           ((made.right > fClipRect.right - kMargin || cut[2]) && shiftX < 0) ||
           ((made.top < fClipRect.top + kMargin || cut[1]) && shiftY > 0) ||
           ((made.bottom > lastRow - kMargin || cut[3]) && shiftY < 0);
}

bool RV_Graphics::WholeSpansBox(RV_ShapeCache* cache, RV_Rect* box)
{
    if (!cache || !cache->fValid || cache->fSpans.empty())
        return false;
    // Cut towards no side, whichever way it moves.
    if (ShiftShowsCut(cache, 1, 1) || ShiftShowsCut(cache, -1, -1))
        return false;
    *box = MadeBounds(cache);
    box->OffsetBy(cache->fShiftX, cache->fShiftY);
    return true;
}

bool RV_Graphics::KeepsSpans() const
{
    return AllInFront() && !fExternalRaster && !fSmoothing && !fNoiseOn && !fUseBBox &&
           (fDrawMode == 1 || fDrawMode == 4) && Drawable();
}

RV_KeptFit RV_Graphics::KeptShapeFit(RV_ShapeCache* cache, RV_KeptMove* move)
{
    RV_KeptFit fit;
    fit.holds = cache && cache->fValid && cache->fViewKnown && !fShapeCache && KeepsSpans();
    if (!fit.holds)
        return fit;
    // The key ends with the settings of its build: the same now but for a whole-pixel move of the
    // transform's translation, as EndShape's own shift takes them. Of that move, what the last
    // paint had not made yet is the view's move since it (a pan's).
    fShapeNotes.clear();
    NoteShapeSettings();
    fit.under = MovedUnder(cache->fKey, cache->fSettings, fShapeNotes, 1, cache->fViewX, cache->fViewY, move);
    fShapeNotes.clear();
    if (!fit.under)
        return fit;
    // No spans: the clip may have cut the whole shape.
    fit.showsCut =
        cache->fSpans.empty() || ShiftShowsCut(cache, cache->fShiftX + move->dx, cache->fShiftY + move->dy);
    return fit;
}

void RV_Graphics::PaintMovedShape(RV_ShapeCache* cache, const RV_KeptMove& move)
{
    // Only after the caller's decision on KeptShapeFit: kept spans, none being noted.
    assert(cache && cache->fValid && !cache->fSpans.empty() && !fShapeCache);
    cache->fShiftX += move.dx;
    cache->fShiftY += move.dy;
    cache->fViewX = move.viewX;
    cache->fViewY = move.viewY;
    PaintKeptSpans(cache);
}

void RV_Graphics::PaintShapeMovedBy(RV_ShapeCache* cache, const RV_KeptMove& move)
{
    assert(cache && cache->fValid && !cache->fSpans.empty() && !fShapeCache);
    const int32_t shiftX = cache->fShiftX;
    const int32_t shiftY = cache->fShiftY;
    cache->fShiftX += move.dx;
    cache->fShiftY += move.dy;
    PaintKeptSpans(cache);
    cache->fShiftX = shiftX;
    cache->fShiftY = shiftY;
}

void RV_Graphics::MakeNotedCalls(size_t calls)
{
    const float* note = fShapeNotes.data();
    for (size_t i = 0; i < calls;) {
        const int kind = static_cast<int>(note[i]);
        RV_Vector2 p[4];
        const int points = kind == 3 ? 2 : 4;
        for (int k = 0; k < points; ++k)
            p[k].Set(note[i + 1 + 2 * k], note[i + 2 + 2 * k]);
        i += 1 + 2 * static_cast<size_t>(points);
        if (kind == 1) {
            AddBezier(p);
        } else if (kind == 2) {
            AddBezierThick(p, note[i], note[i + 1], note[i + 2], note[i + 3]);
            i += 4;
        } else {
            AddLine(p[0], p[1]);
        }
    }
}

void RV_Graphics::StopNotingShape()
{
    if (!fShapeCache)
        return;
    fShapeCache->fValid = false;
    fShapeCache = nullptr;
    MakeNotedCalls(fShapeNotes.size());
}

int RV_Graphics::BezierSteps(const RV_Vector2* q) const
{
    const RV_Vector2 m((q[1].x + q[2].x) * 0.5f, (q[1].y + q[2].y) * 0.5f);
    const float steps = ((q[0] - m).Mag() + (q[3] - m).Mag()) / fBezierTolerance;
    // Also catches a zero tolerance and non-finite control points.
    if (!(steps < static_cast<float>(fBezierMaxSubdivision)))
        return fBezierMaxSubdivision;
    int n = static_cast<int>(steps);
    n += n & 1;
    n = std::max(n, 2);
    return std::min(n, fBezierMaxSubdivision);
}

bool RV_Graphics::NarrowShapeRows()
{
    if (fShapeTop < fClipRect.top)
        fShapeTop = fClipRect.top;
    if (fShapeBottom > fClipRect.bottom)
        fShapeBottom = fClipRect.bottom;
    if (fShapeBottom >= fRowCount)
        fShapeBottom = fRowCount - 1;
    return fShapeBottom >= fShapeTop;
}

void RV_Graphics::SortShapeRows()
{
    if (fRowsSorted)
        return;
    for (int32_t y = std::max(fDirtyTop, 0); y <= fDirtyBottom && y < fRowCount; ++y)
        SortRow(fRows[y].crossings);
    fRowsSorted = true;
}

bool RV_Graphics::HasOddRow() const
{
    const int32_t last = std::min(fShapeBottom, std::min(fTarget.height - 2, fRowCount - 1));
    // A row's count is its crossings plus the edges that only flipped its parity (from the first
    // dirty row, where the flips start).
    uint8_t flips = 0;
    for (int32_t y = std::max(fDirtyTop, 0); y < fShapeTop && y <= last; ++y)
        flips ^= fRowParity[y];
    for (int32_t y = std::max(fShapeTop, 0); y <= last; ++y) {
        flips ^= fRowParity[y];
        if ((fRows[y].crossings.size() ^ flips) & 1)
            return true;
    }
    return false;
}

// ---- Edges --------------------------------------------------------------------------------------------

void RV_Graphics::AddLine(RV_Vector2 a, RV_Vector2 b)
{
    if (fShapeCache) {
        const RV_Vector2 e[2] = {a, b};
        NoteShapeCall(3.0f, e, 2, nullptr, 0);
        return;
    }
    const RV_Matrix& pixelFromWorld = fMatrixStack[fMatrixDepth];
    Homo h0 = Project(pixelFromWorld, a.x, a.y, 0.0f);
    Homo h1 = Project(pixelFromWorld, b.x, b.y, 0.0f);
    if (h0.w - h0.z < 0.0f || h1.w - h1.z < 0.0f)
        fNearPlane = true;
    if (!RVi_GfxClipNear(h0, h1))
        return;
    RV_Vector2 e[2] = {Divide(h0), Divide(h1)};
    if (fUseBBox) {
        const float margin = BBoxMargin();
        AddToBBox(e[0].x, e[0].y, margin);
        AddToBBox(e[1].x, e[1].y, margin);
    }
    _AddLine(e);
}

void RV_Graphics::AddLine(RV_Vector2* p)
{
    AddLine(p[0], p[1]);
}

void RV_Graphics::AddBezier(RV_Vector2* p)
{
    if (fShapeCache) {
        NoteShapeCall(1.0f, p, 4, nullptr, 0);
        return;
    }
    if (fExternalRaster && fQueueing) {
        QueueSegment(p);
        return;
    }
    Homo h[4];
    RV_Vector2 q[4];
    if (ProjectBezier(p, BBoxMargin(), h, q) == 0) {
        _AddBezier(q);
        return;
    }

    // A control point lies behind the viewer: step in homogeneous space and keep what is in front.
    fNearPlane = true;
    const int n = fBezierMaxSubdivision;
    Homo u = h[0];
    int edges = 0;
    int cuts = 0;
    int lastVisibleStep = -1;
    int cutStep = -1;
    for (int i = 1; i <= n; ++i) {
        const Homo v = RVi_GfxBezierAt(h, static_cast<float>(i) / static_cast<float>(n));
        const float du = u.w - u.z;
        const float dv = v.w - v.z;
        RV_Vector2 e[2];
        bool edge = false;
        if (du >= 0.0f && dv >= 0.0f) {
            e[0] = Divide(u);
            e[1] = Divide(v);
            edge = true;
            lastVisibleStep = i;
        } else if (du * dv < 0.0f) {
            const Homo cut = RVi_GfxLerp(u, v, du / (du - dv));
            e[0] = Divide(du >= 0.0f ? u : v);
            e[1] = Divide(cut);
            edge = true;
            if (fGapCount < kMaxGapPoints)
                fGapPoints[fGapCount++] = e[1];
            cutStep = i;
            ++cuts;
        }
        if (edge) {
            ++edges;
            if (fUseBBox) {
                AddToBBox(e[0].x, e[0].y, 0.0f);
                AddToBBox(e[1].x, e[1].y, 0.0f);
            }
            _AddLine(e);
        }
        u = v;
    }
    if (fGapCount >= kMaxGapPoints)
        return;
    if (edges == 0) {
        if (h[0].w > 0.0f)
            fGapPoints[fGapCount++] = Divide(h[0]);
        else if (h[3].w > 0.0f)
            fGapPoints[fGapCount++] = Divide(h[3]);
    } else if (cuts == 1) {
        if (lastVisibleStep < 0 || cutStep < lastVisibleStep) {
            if (h[0].w > 0.0f)
                fGapPoints[fGapCount++] = Divide(h[0]);
        } else if (cutStep > lastVisibleStep) {
            if (h[3].w > 0.0f)
                fGapPoints[fGapCount++] = Divide(h[3]);
        }
    }
}

void RV_Graphics::_AddBezier(RV_Vector2* p)
{
    // The coverage rasteriser must see every edge of an outline, even far above or below the clip.
    // The rows are crossed at their middles, from the one above the clip through its last, as
    // _AddLine takes them: only a curve a whole row beyond may be left out.
    const float top = static_cast<float>(fClipRect.top) - 1.0f;
    const float bottom = static_cast<float>(fClipRect.bottom) + 1.0f;
    if (!fExternalRaster && ((p[0].y < top && p[1].y < top && p[2].y < top && p[3].y < top) ||
                             (p[0].y > bottom && p[1].y > bottom && p[2].y > bottom && p[3].y > bottom))) {
        // Its lines would have told the outline where they lie; its control points bound them.
        for (int i = 0; i < 4; ++i)
            NoteOutline(p[i].x, p[i].y, p[i].x, p[i].y);
        return;
    }
    const int n = BezierSteps(p);
    if (n <= 0)
        return;
    RV_Vector2 e[2];
    e[0] = p[0];
    for (int u = 1; u <= n; ++u) {
        e[1] = RVi_GfxBezierAt(p, static_cast<float>(u) / static_cast<float>(n));
        _AddLine(e);
        e[0] = e[1];
    }
}

void RV_Graphics::_AddLine(RV_Vector2* p)
{
    float x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y;
    if (fNoiseOn)
        AddNoise(&x0, &y0, &x1, &y1);
    NoteOutline(x0, y0, x1, y1);
    if (fExternalRaster) {
        x0 = ClampExternal(x0);
        y0 = ClampExternal(y0);
        x1 = ClampExternal(x1);
        y1 = ClampExternal(y1);
        ExternalEdge(x0, y0, x1, y1);
    } else {
        const float cullTop = static_cast<float>(fClipRect.top) - 1.0f;
        const float cullBottom = static_cast<float>(fClipRect.bottom) + 1.0f;
        if ((y0 < cullTop && y1 < cullTop) || (y0 > cullBottom && y1 > cullBottom))
            return;
        if (fSmoothing && (fDrawMode & 1)) {
            // The soft edge: the outline drawn twice as a one-pixel anti-aliased line under the spans.
            const int32_t pen = fPenWidth;
            fPenWidth = 1;
            DrawAALineTimes(x0, y0, x1, y1, 2);
            fPenWidth = pen;
        }
    }
    x0 = ClampCoord(x0);
    y0 = ClampCoord(y0);
    x1 = ClampCoord(x1);
    y1 = ClampCoord(y1);

    const bool firstIsLow = !(y1 <= y0);
    const uint32_t down = firstIsLow ? 1u : 0u;  // the edge runs towards growing y
    const float xlo = firstIsLow ? x0 : x1;
    const float ylo = firstIsLow ? y0 : y1;
    const float xhi = firstIsLow ? x1 : x0;
    const float yhi = firstIsLow ? y1 : y0;
    const float dy = yhi - ylo;
    const float dx = xhi - xlo;

    // Rows r with ylo - 0.5 < r <= yhi - 0.5, from clip top - 1 through clip bottom.
    const double below = static_cast<double>(ylo) - 0.5;
    int64_t first = static_cast<int64_t>(below) + (below >= 0.0 ? 1 : 0);
    const double above = static_cast<double>(yhi) + 0.5;
    int64_t end = static_cast<int64_t>(above) - (above < 0.0 ? 1 : 0);
    first = std::max<int64_t>(first, static_cast<int64_t>(fClipRect.top) - 1);
    first = std::max<int64_t>(first, 0);
    end = std::min<int64_t>(end, static_cast<int64_t>(fClipRect.bottom) + 1);
    end = std::min<int64_t>(end, fRowCount);
    if (first >= end)
        return;
    const int32_t lastRow = static_cast<int32_t>(end) - 1;
    fShapeTop = std::min(fShapeTop, static_cast<int32_t>(first));
    fShapeBottom = std::max(fShapeBottom, lastRow);
    fDirtyTop = std::min(fDirtyTop, static_cast<int32_t>(first));
    fDirtyBottom = std::max(fDirtyBottom, lastRow);
    if (fExternalRaster && fDrawMode == 1) {
        // The coverage rasteriser fills; the rows only answer the closed test, which needs each
        // row's count of crossings mod 2: the edge flips rows first .. end - 1.
        fRowParity[first] ^= 1;
        fRowParity[end] ^= 1;
        return;
    }
    fRowsSorted = false;

    const bool extents = fSmoothing && std::fabs(dy) > 1e-6f;
    const bool flat = std::fabs(dy) < 1.0f;
    const float xMinEdge = std::min(x0, x1);
    const float xMaxEdge = std::max(x0, x1);
    const float mean = (xlo + xhi) / 2.0f;
    constexpr int32_t kRowsAhead = 6;
    // The extent at y = r + 0.5 of one row is the one at y = (r + 1) - 0.5 of the next: both
    // floats are exactly r + 0.5, so it is worked out once and carried.
    auto extentAt = [&](float y) {
        const float xe = std::min(std::max(xlo + (y - ylo) / dy * dx, xMinEdge), xMaxEdge);
        return RVi_GfxRound(xe + 0.5f);
    };
    int32_t carried = extents ? extentAt(static_cast<float>(first) - 0.5f) : 0;
    for (int32_t r = static_cast<int32_t>(first); r < static_cast<int32_t>(end); ++r) {
        const float fr = static_cast<float>(r);
        const float x = flat ? mean : xlo + (fr - ylo) / dy * dx;
        const int32_t X = RVi_GfxRound(x + 0.5f);
        int32_t xMin = X;
        int32_t xMax = X;
        if (extents) {
            const int32_t ra = carried;
            const int32_t rb = extentAt(fr + 0.5f);
            carried = rb;
            xMin = std::min(ra, rb);
            xMax = std::max(ra, rb);
        }
        std::vector<RV_crossing>& row = fRows[r].crossings;
        // Each row's crossings live in their own block, usually out of the cache by the next
        // shape: fetch the blocks of the rows a few steps ahead.
        if (r + kRowsAhead < end) {
            const std::vector<RV_crossing>& later = fRows[r + kRowsAhead].crossings;
            __builtin_prefetch(later.data() + later.size(), 1);
        }
        row.push_back(RV_crossing{X, xMin, xMax, static_cast<uint32_t>(row.size() << 1) | down});
    }
}

// ---- Filling ------------------------------------------------------------------------------------------

bool gBadSelectedShape = false;

bool RV_Graphics::EndShape()
{
    if (fShapeCache)
        return EndCachedShape();
    if (fExternalRaster && fQueueCount > 0) {
        bool closed = false;
        if (ReplaySegmentQueue(&closed))
            return closed;
    }
    if (fGapCount >= 2) {
        for (int32_t i = 0; i + 1 < fGapCount; i += 2)
            _AddLine(&fGapPoints[i]);
        fNearPlane = true;
    }
    const bool closed = fNearPlane || !HasOddRow();
    const uint32_t mode = fDrawMode;
    if (mode == 1) {
        _EndShape();
        if (fExternalRaster && fGapFilling && fQueueCount > 0) {
            // Each stroke is a shape of its own whose BeginShape empties the queue count; the
            // records stay where they are.
            const int32_t count = fQueueCount;
            for (int32_t i = 0; i < count; ++i) {
                RV_Vector2 p[4] = {fQueue[i].points[0], fQueue[i].points[1], fQueue[i].points[2],
                                   fQueue[i].points[3]};
                DrawBezierThick(p, 1.0f, 1.0f, -1.0f, 2.0f);
            }
        }
    } else {
        if (mode & 1)
            _EndShape();
        if (mode & 2) {
            if (HasOddRow())
                gBadSelectedShape = true;
            _EndShapeSelected();
        }
        if (mode & 4) {
            if (mode & 8)
                _EndShape();
            else
                _EndShapeMasked();
        }
        if (mode & (8 | 16))
            _EndShapeMask();
    }
    return closed;
}

void RV_Graphics::_EndShape()
{
    if (!NarrowShapeRows() || !Drawable())
        return;
    if (fExternalRaster) {
        ExternalRender();
        return;
    }
    SortShapeRows();
    PaintShapeSpans<false>();
}

namespace {

__attribute__((noinline)) void SortPieces(std::pair<int32_t, int32_t>* pieces, size_t n)
{
    std::sort(pieces, pieces + n);
}

// The pieces of the span [x0, x1) on row y inside the rectangles, each pixel once where they
// overlap, handed to paint. Out of line, as is its sort: the painter below inlines all it calls
// (flatten), and this path, one call a span and only while part of the view is redrawn, was copied
// into each of the painter's dozens of variants: the file compiled in 44 s optimised and 136 s
// sanitized, 7 s and 16 s out of line.
template <typename Paint>
__attribute__((noinline)) void RegionPieces(const std::vector<RV_Rect>& region, int32_t y, int32_t x0,
                                            int32_t x1, Paint&& paint)
{
    constexpr size_t kMost = 16;
    std::pair<int32_t, int32_t> pieces[kMost];
    size_t n = 0;
    for (const RV_Rect& r : region) {
        if (y < r.top || y > r.bottom)
            continue;
        const int32_t a = std::max(x0, static_cast<int32_t>(r.left));
        const int32_t b = std::min(x1, static_cast<int32_t>(r.right) + 1);
        if (a >= b)
            continue;
        if (n == kMost) {
            paint(y, x0, x1);  // more than kept here: the region is a bound, not a must
            return;
        }
        pieces[n++] = {a, b};
    }
    SortPieces(pieces, n);
    int32_t done = INT32_MIN;
    for (size_t i = 0; i < n; ++i) {
        const int32_t a = std::max(pieces[i].first, done);
        if (a < pieces[i].second)
            paint(y, a, pieces[i].second);
        done = std::max(done, pieces[i].second);
    }
}

// The pieces of kept spans, moved by (dx, dy), inside the region, appended to out. Most spans of
// a shape the region only grazes lie outside every rectangle: each is turned away by a test of the
// rectangles here rather than by a call a span.
__attribute__((noinline)) void RegionSpans(const std::vector<RV_Rect>& region, const RV_span* begin,
                                           const RV_span* end, int32_t dx, int32_t dy,
                                           std::vector<RV_span>* out)
{
    for (const RV_span* p = begin; p != end; ++p) {
        const RV_span& s = *p;
        const int32_t y = s.y + dy, x0 = s.x0 + dx, x1 = s.x1 + dx;
        const RV_Rect* hit = nullptr;
        int hits = 0;
        for (const RV_Rect& r : region)
            if (y >= r.top && y <= r.bottom && x1 > r.left && x0 <= r.right) {
                hit = &r;
                ++hits;
            }
        if (hits == 1)
            out->push_back(RV_span{y, std::max(x0, static_cast<int32_t>(hit->left)),
                                   std::min(x1, static_cast<int32_t>(hit->right) + 1)});
        else if (hits > 1)
            RegionPieces(region, y, x0, x1, [out](int32_t py, int32_t a, int32_t b) {
                out->push_back(RV_span{py, a, b});
            });
    }
}

// A kept shape's columns, in pixels: a pan's strip of a few pixels meets one or two of a star's.
constexpr int32_t kSpanColumn = 16;
constexpr int32_t kMostSpanColumns = 64;  // a bit each

}  // namespace

bool RV_Graphics::NarrowRegionSpans(RV_ShapeCache* cache)
{
    const RV_Rect& made = MadeBounds(cache);
    const int64_t width = static_cast<int64_t>(made.right) - made.left + 1;
    const int64_t columns = (width + kSpanColumn - 1) / kSpanColumn;
    if (columns < 4 || columns > kMostSpanColumns)
        return false;
    uint64_t met = 0;
    for (const RV_Rect& r : fRegionHits) {
        // Where the spans were made.
        const int64_t a = std::max<int64_t>(static_cast<int64_t>(r.left) - cache->fShiftX - made.left, 0);
        const int64_t b =
            std::min<int64_t>(static_cast<int64_t>(r.right) - cache->fShiftX - made.left, width - 1);
        for (int64_t c = a / kSpanColumn; a <= b && c <= b / kSpanColumn; ++c)
            met |= uint64_t{1} << c;
    }
    if (2 * __builtin_popcountll(met) > columns)
        return false;
    std::vector<RV_span>& kept = cache->fColumnSpans;
    const auto n = static_cast<size_t>(columns);
    if (!cache->fColumnsKnown) {
        // Counted, then placed: each column's pieces stay in the spans' row order.
        const auto column = [&](int32_t x) { return static_cast<size_t>((x - made.left) / kSpanColumn); };
        fColumnFill.assign(n + 1, 0);
        for (const RV_span& s : cache->fSpans)
            for (size_t c = column(s.x0); s.x1 > s.x0 && c <= column(s.x1 - 1); ++c)
                ++fColumnFill[c + 1];
        fColumnFill[0] = static_cast<uint32_t>(n);
        for (size_t c = 1; c <= n; ++c)
            fColumnFill[c] += fColumnFill[c - 1];
        kept.resize(fColumnFill[n]);
        for (size_t c = 0; c < n; ++c)
            kept[c] =
                RV_span{static_cast<int32_t>(fColumnFill[c]), static_cast<int32_t>(fColumnFill[c + 1]), 0};
        for (const RV_span& s : cache->fSpans)
            for (size_t c = column(s.x0); s.x1 > s.x0 && c <= column(s.x1 - 1); ++c) {
                const int32_t left = made.left + static_cast<int32_t>(c) * kSpanColumn;
                kept[fColumnFill[c]++] =
                    RV_span{s.y, std::max(s.x0, left), std::min(s.x1, left + kSpanColumn)};
            }
        cache->fColumnsKnown = true;
    }
    fRegionSpans.clear();
    const RV_span* pieces = kept.data();
    for (; met != 0; met &= met - 1) {
        const RV_span& c = pieces[__builtin_ctzll(met)];
        RegionSpans(fRegionHits, pieces + c.y, pieces + c.x0, cache->fShiftX, cache->fShiftY, &fRegionSpans);
    }
    return true;
}

// PaintShapeSpans' walk: whole(y, x0, x1) for each span it paints, from the replayed spans or the
// sorted shape rows, under the paint region where there is one. Windings are counted where asked
// (SetNonZeroFill).
template <class Span>
void RV_Graphics::WalkShapeSpans(const std::vector<RV_span>* replay, int32_t dx, int32_t dy, Span&& whole)
{
    auto paint = [&](int32_t y, int32_t x0, int32_t x1) {
        if (!fPaintRegion) {
            whole(y, x0, x1);
            return;
        }
        RegionPieces(*fPaintRegion, y, x0, x1, whole);
    };
    if (replay && fPaintRegion) {
        fRegionSpans.clear();
        RegionSpans(*fPaintRegion, replay->data(), replay->data() + replay->size(), dx, dy, &fRegionSpans);
        for (const RV_span& s : fRegionSpans)
            whole(s.y, s.x0, s.x1);
        return;
    }
    if (replay) {
        for (const RV_span& s : *replay)
            whole(s.y + dy, s.x0 + dx, s.x1 + dx);
        return;
    }
    if (fRecord && fPaintRegion) {
        // Kept whole; EndCachedShape paints them against the rectangles they meet.
        std::vector<RV_span>& record = *fRecord;
        auto keep = [&](int32_t y, int32_t x0, int32_t x1) { record.push_back(RV_span{y, x0, x1}); };
        if (fNonZero)
            WalkNonZeroSpans<true>(keep);
        else
            WalkSpans<true, true>(keep);
        return;
    }
    if (fRecord) {
        std::vector<RV_span>& record = *fRecord;
        auto kept = [&](int32_t y, int32_t x0, int32_t x1) {
            record.push_back(RV_span{y, x0, x1});
            paint(y, x0, x1);
        };
        if (fNonZero)
            WalkNonZeroSpans<true>(kept);
        else
            WalkSpans<true, true>(kept);
        return;
    }
    if (fNonZero)
        WalkNonZeroSpans<true>(paint);
    else
        WalkSpans<true, true>(paint);
}

template <bool Masked>
void RV_Graphics::PaintShapeSpans(const std::vector<RV_span>* replay, int32_t dx, int32_t dy)
{
    [[maybe_unused]] const uint8_t* const mask = fMask.get();
    [[maybe_unused]] const ptrdiff_t width = fTarget.width;
    [[maybe_unused]] const uint8_t levels = fMaskLevels;
    const uint32_t value = PixelValue();
    const rgb_color color = fColor;
    const RV_palette* palette = fTarget.depth == 8 ? RV_Palette::SystemPalette()->Palette() : nullptr;
    uint8_t* const pixels = fTarget.pixels;
    const ptrdiff_t stride = fTarget.rowBytes;
    RVi_NeedAlphaTables();
    RVi_GfxDispatch(
        fTarget.depth, [&](auto px) __attribute__((flatten)) {
            using P = decltype(px);
            using Word = typename P::Word;
            auto walk = [&](auto&& whole) { WalkShapeSpans(replay, dx, dy, whole); };
            if (color.a == 255) {
                const Word v = static_cast<Word>(value);
                walk([&](int32_t y, int32_t x0, int32_t x1) {
                    Word* row = reinterpret_cast<Word*>(pixels + stride * y);
                    if constexpr (Masked) {
                        const uint8_t* m = mask + width * y;
                        for (int32_t x = x0; x < x1; ++x)
                            if ((m[x] & levels) == levels)
                                row[x] = v;
                    } else {
                        RVi_FillRun(row + x0, static_cast<size_t>(x1 - x0), v);
                    }
                });
            } else {
                walk([&](int32_t y, int32_t x0, int32_t x1) {
                    Word* row = reinterpret_cast<Word*>(pixels + stride * y);
                    if constexpr (Masked) {
                        const uint8_t* m = mask + width * y;
                        for (int32_t x = x0; x < x1; ++x)
                            if ((m[x] & levels) == levels)
                                P::Tint(row + x, color, palette);
                    } else {
                        for (int32_t x = x0; x < x1; ++x)
                            P::Tint(row + x, color, palette);
                    }
                });
            }
        });
}

template void RV_Graphics::PaintShapeSpans<true>(const std::vector<RV_span>*, int32_t,
                                                 int32_t);  // the masked fill (rv_graphics_mask.cpp)

// ---- Filled primitives --------------------------------------------------------------------------------

void RV_Graphics::FillRect(RV_Rect r)
{
    if (fColor.a == 0)
        return;
    if (!fAxisAligned || fColor.a < 255 || fMaskDepth > 0) {
        const float l = static_cast<float>(r.left) - 1.0f;
        const float t = static_cast<float>(r.top);
        const float rr = static_cast<float>(r.right);
        const float b = static_cast<float>(r.bottom) + 1.0f;
        BeginShape();
        AddLine(RV_Vector2(l, t), RV_Vector2(rr, t));
        AddLine(RV_Vector2(rr, b), RV_Vector2(rr, t));
        AddLine(RV_Vector2(rr, b), RV_Vector2(l, b));
        AddLine(RV_Vector2(l, t), RV_Vector2(l, b));
        EndShape();
        return;
    }
    const RV_Matrix& pixelFromWorld = fMatrixStack[fMatrixDepth];
    RV_Vector2 a(static_cast<float>(r.left), static_cast<float>(r.top));
    RV_Vector2 b(static_cast<float>(r.right), static_cast<float>(r.bottom));
    pixelFromWorld.Transform(a);
    pixelFromWorld.Transform(b);
    RV_Rect pixelsRect(RVi_GfxRound(a.x), RVi_GfxRound(a.y), RVi_GfxRound(b.x), RVi_GfxRound(b.y));
    if (!Drawable() || !fClipRect.Clip(pixelsRect))
        return;
    RV_image sub;
    if (FillImage(&sub, pixelsRect) == RV_OK)
        RV_ImageOps::Clear(&sub, fColor);
}

bool RV_Graphics::FillCircle(RV_Vector2 c, float radius)
{
    NoiseOff quiet(fNoiseOn, false);
    RVi_GfxArcs arcs = RVi_GfxCircleArcs(c, radius);
    BeginShape();
    for (RV_Vector2* arc : arcs.q)
        AddBezier(arc);
    return EndShape();
}

void RV_Graphics::FillOval(RV_Rect rect)
{
    NoiseOff quiet(fNoiseOn, false);
    RVi_GfxArcs arcs = RVi_GfxOvalArcs(rect);
    BeginShape();
    for (RV_Vector2* arc : arcs.q)
        AddBezier(arc);
    EndShape();
}

void RV_Graphics::FillRoundedRect(RV_Rect rect, int radius)
{
    NoiseOff quiet(fNoiseOn, false);
    const float l = static_cast<float>(rect.left);
    const float t = static_cast<float>(rect.top);
    const float r = static_cast<float>(rect.right);
    const float b = static_cast<float>(rect.bottom);
    const float a = static_cast<float>(radius);
    RVi_GfxArcs corners = RVi_GfxRoundedCorners(rect, a);
    BeginShape();
    for (RV_Vector2* corner : corners.q)
        AddBezier(corner);
    AddLine(RV_Vector2(l + a, t), RV_Vector2(r - a, t));
    AddLine(RV_Vector2(l + a, b), RV_Vector2(r - a, b));
    AddLine(RV_Vector2(l, t + a), RV_Vector2(l, b - a));
    AddLine(RV_Vector2(r, t + a), RV_Vector2(r, b - a));
    EndShape();
}

// The shape is filled in opaque black (32-bit word 255) and every pixel that became 255 takes the
// gradient colour of its row or column; pixels that were 255 already are marked first and kept.
void RV_Graphics::RoundedGradientFill(RV_Rect rect, int radius, bool vertical, rgb_color c1, rgb_color c2)
{
    if (!Drawable() || fTarget.depth != 32)
        return;
    const rgb_color savedColor = fColor;
    const bool savedSmoothing = fSmoothing;
    fSmoothing = false;
    SetColor(RV_ColorOps::Black);

    const RV_Matrix& pixelFromWorld = fMatrixStack[fMatrixDepth];
    RV_Vector2 a(static_cast<float>(rect.left), static_cast<float>(rect.top));
    RV_Vector2 b(static_cast<float>(rect.right), static_cast<float>(rect.bottom));
    pixelFromWorld.Transform(a);
    pixelFromWorld.Transform(b);
    RV_image sub;
    const bool haveSub = FillImage(&sub, RV_Rect(RVi_GfxRound(a.x), RVi_GfxRound(a.y), RVi_GfxRound(b.x),
                                                 RVi_GfxRound(b.y))) == RV_OK;
    // The shape's pixels are those it paints black and also paints white: a pixel that was black
    // (or white) before is told apart, so the gradient covers old black text too. The pixels under
    // the shape's box are put back after each trial fill.
    const uint32_t kBlack = 255, kWhite = 0xFFFFFFFFu;
    const size_t cols = haveSub ? static_cast<size_t>(sub.width) : 0;
    auto fill = [&] {
        if (radius != 0)
            FillRoundedRect(rect, radius);
        else
            FillRect(rect);
    };
    if (haveSub) {
        std::vector<uint32_t> saved(cols * static_cast<size_t>(sub.height));
        auto rowOf = [&](int32_t y) {
            return reinterpret_cast<RVi_Pixel32*>(sub.pixels + static_cast<ptrdiff_t>(y) * sub.rowBytes);
        };
        for (int32_t y = 0; y < sub.height; ++y)
            std::memcpy(saved.data() + cols * static_cast<size_t>(y), rowOf(y), cols * 4);
        auto restore = [&] {
            for (int32_t y = 0; y < sub.height; ++y)
                std::memcpy(rowOf(y), saved.data() + cols * static_cast<size_t>(y), cols * 4);
        };
        fScratch.resize(cols * static_cast<size_t>(sub.height));
        fill();
        for (int32_t y = 0; y < sub.height; ++y) {
            const RVi_Pixel32* row = rowOf(y);
            uint8_t* mark = fScratch.data() + cols * static_cast<size_t>(y);
            for (int32_t x = 0; x < sub.width; ++x)
                mark[x] = row[x] == kBlack;
        }
        restore();
        SetColor(RV_ColorOps::White);
        fill();
        for (int32_t y = 0; y < sub.height; ++y) {
            const RVi_Pixel32* row = rowOf(y);
            uint8_t* mark = fScratch.data() + cols * static_cast<size_t>(y);
            for (int32_t x = 0; x < sub.width; ++x)
                mark[x] = mark[x] && row[x] == kWhite;
        }
        restore();
    } else {
        fill();
    }

    if (haveSub) {
        const RV_ColorVector from(c1);
        const RV_ColorVector to(c2);
        const int32_t steps = vertical ? sub.height : sub.width;
        auto colourAt = [&](int32_t i) {
            // One row or column has no extent to divide: it takes the first colour.
            const float w = steps > 1 ? static_cast<float>(i) / static_cast<float>(steps - 1) : 0.0f;
            RV_ColorVector c = from * (1.0f - w) + to * w;
            c.a = 1.0f;
            return c.As32bitColor();
        };
        uint32_t rowColour = 0;
        for (int32_t y = 0; y < sub.height; ++y) {
            RVi_Pixel32* row =
                reinterpret_cast<RVi_Pixel32*>(sub.pixels + static_cast<ptrdiff_t>(y) * sub.rowBytes);
            const uint8_t* mark = fScratch.data() + cols * static_cast<size_t>(y);
            if (vertical)
                rowColour = colourAt(y);
            for (int32_t x = 0; x < sub.width; ++x)
                if (mark[x])
                    row[x] = vertical ? rowColour : colourAt(x);
        }
    }

    fSmoothing = savedSmoothing;
    SetColor(savedColor);
}

void RV_Graphics::DrawFatMarker(float x, float y, float z, float half)
{
    const Homo h = Project(fMatrixStack[fMatrixDepth], x, y, z);
    if (!(h.w > 0.0f))
        return;
    const float sx = h.x / h.w;
    const float sy = h.y / h.w;
    RV_Vector2 edges[4][2] = {
        {{sx - half, sy + half}, {sx + half, sy + half}},
        {{sx - half, sy - half}, {sx + half, sy - half}},
        {{sx - half, sy + half}, {sx - half, sy - half}},
        {{sx + half, sy + half}, {sx + half, sy - half}},
    };
    BeginShape();
    for (RV_Vector2* e : edges)
        _AddLine(e);
    EndShape();
}

// The hexagon a w x w square pen sweeps from P to Q (P the end with the smaller x); the square's
// pixels run from (x - h) to (x + h - 1).
void RV_Graphics::_DrawAAThickLine(float x0, float y0, float x1, float y1)
{
    if (RVi_GfxFarOutside(fClipRect, x0, y0, x1, y1))
        return;
    RV_Vector2 p(x0, y0);
    RV_Vector2 q(x1, y1);
    if (x1 < x0)
        std::swap(p, q);
    const float h = static_cast<float>(fPenWidth) * 0.5f;
    RV_Vector2 v[7];
    v[0].Set(p.x - h, p.y - h);
    if (q.y - p.y <= 0.0f) {
        v[1].Set(q.x - h, q.y - h);
        v[2].Set(q.x + h - 1.0f, q.y - h);
        v[3].Set(q.x + h - 1.0f, q.y + h - 1.0f);
        v[4].Set(p.x + h - 1.0f, p.y + h - 1.0f);
        v[5].Set(p.x - h, p.y + h - 1.0f);
    } else {
        v[1].Set(p.x + h - 1.0f, p.y - h);
        v[2].Set(q.x + h - 1.0f, q.y - h);
        v[3].Set(q.x + h - 1.0f, q.y + h - 1.0f);
        v[4].Set(q.x - h, q.y + h - 1.0f);
        v[5].Set(p.x - h, p.y + h - 1.0f);
    }
    v[6] = v[0];
    BeginShape();
    for (int i = 0; i < 6; ++i)
        _AddLine(&v[i]);
    EndShape();
}
