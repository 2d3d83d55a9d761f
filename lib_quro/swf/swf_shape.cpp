/*
 * Builds vector shapes from pen calls and turns them into DefineShape3 tags. Drawing calls round
 * pixels to absolute twips and collect records, fills and lines in the shape's block; style
 * changes and pen moves wait in one pending record until an edge needs them. Encoding happens
 * later, when a movie first defines the block, and only there do absolute points become deltas.
 * Fill handles share their style with the shape, so a fill can still be turned, scaled or moved
 * until that encoding. Once a shape is ended or encoded, further drawing calls on it do nothing.
 */
#include "lib_quro/swf/swf_shape.h"

#include "lib_quro/swf/swf_internal.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <cmath>

int32_t SWFi_ToTwips(double pixels)
{
    return static_cast<int32_t>(std::lround(pixels * kSWFi_Twips));
}

SWFi_Matrix SWFi_Position::ToMatrix(double baseScale) const
{
    // Scale first, then the turn: on screen (y down) counter-clockwise by rotation degrees takes
    // (1, 0) to (cos, -sin) and (0, 1) to (sin, cos).
    const double turn = rotation * RV_Math::kPiDouble / 180.0;
    const double c = std::cos(turn), s = std::sin(turn);
    SWFi_Matrix m;
    // At rotation 90 with baseScale 20 and scale 1, c is about 0 and s is 1, so rotateSkew0 is
    // about -20 and rotateSkew1 about 20: the object's x axis points up the screen.
    m.scaleX = baseScale * scaleX * c;
    m.rotateSkew0 = -baseScale * scaleX * s;
    m.rotateSkew1 = baseScale * scaleY * s;
    m.scaleY = baseScale * scaleY * c;
    // 5.0e7 px is 1.0e9 twips, which still fits the int32_t that SWFi_ToTwips casts to.
    constexpr double kLimit = 5.0e7;  // pixels; the matrix keeps its own, smaller field limit
    m.translateX = SWFi_ToTwips(std::clamp(x, -kLimit, kLimit));
    m.translateY = SWFi_ToTwips(std::clamp(y, -kLimit, kLimit));
    return m;
}

namespace {

// The shape's data while it may still be drawn into.
SWFi_ShapeData* Open(SWFShape_s* shape)
{
    // The block outlives its drawing data: Define in the movie resets block->shape after encoding,
    // so a handle kept past that point yields null here, as an ended shape does.
    if (!shape || !shape->block || !shape->block->shape || shape->block->shape->ended)
        return nullptr;
    return shape->block->shape.get();
}

// Points outside the coordinate limit are pulled to it, not refused; a NaN or infinite coordinate
// fails and leaves tx and ty unset, so callers must test the result before reading them.
bool ToShapeTwips(double x, double y, int32_t& tx, int32_t& ty)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    tx = SWFi_ToTwips(std::clamp(x, -kSWFi_MaxShapeCoordinate, kSWFi_MaxShapeCoordinate));
    ty = SWFi_ToTwips(std::clamp(y, -kSWFi_MaxShapeCoordinate, kSWFi_MaxShapeCoordinate));
    return true;
}

void AddToBounds(SWFi_ShapeData& s, int32_t x, int32_t y)
{
    if (!s.hasBounds) {
        s.hasBounds = true;
        s.xMin = s.xMax = x;
        s.yMin = s.yMax = y;
        return;
    }
    s.xMin = std::min(s.xMin, x);
    s.xMax = std::max(s.xMax, x);
    s.yMin = std::min(s.yMin, y);
    s.yMax = std::max(s.yMax, y);
}

// Writes the style change waiting for this edge, then starts the edge at the pen.
void BeginEdge(SWFi_ShapeData& s)
{
    // The pending record always has at least one of setFill, setLine and move set. That matters
    // when encoding: a style record with no flag would read as the end of the shape.
    if (s.hasPending) {
        s.records.push_back(s.pending);
        s.pending = SWFi_ShapeRecord{SWFi_ShapeRecord::kStyle};
        s.hasPending = false;
    }
    // The start point enters the bounds here and not in SWFShape_movePenTo, so moves that draw
    // nothing do not enlarge the shape.
    AddToBounds(s, s.penX, s.penY);
}

// The style is held by both the shape's list and the returned handle, so destroying the handle
// leaves the fill in the shape. The caller owns the handle. Equal fills are not merged; each call
// takes a new index.
SWFFill_s* AddFill(SWFShape_s* shape, std::shared_ptr<SWFi_FillStyle> style)
{
    SWFi_ShapeData* s = Open(shape);
    if (!s || s->fills.size() >= kSWFi_MaxStyles)
        return nullptr;
    s->fills.push_back(style);
    auto* fill = new SWFFill_s();
    fill->style = std::move(style);
    fill->index = s->fills.size() - 1;
    return fill;
}

void WriteStyleArrayCount(SWFi_Bits& out, size_t count)
{
    // 0xFF marks a longer count, so 255 itself needs the long form: 254 is one byte, while 255 and
    // 300 are 0xFF followed by a 16-bit count.
    if (count < 0xFF) {
        out.U8(static_cast<uint32_t>(count));
    } else {
        out.U8(0xFF);
        out.U16(static_cast<uint32_t>(count));
    }
}

void WriteFillStyle(SWFi_Bits& out, const SWFi_FillStyle& fill,
                    const std::unordered_map<const SWFi_Block*, int>& ids)
{
    out.U8(fill.type);
    if (fill.type == 0x00) {
        out.Bytes(fill.rgba, 4);
    } else if (fill.type == 0x10 || fill.type == 0x12) {
        out.Matrix(fill.position.ToMatrix(1.0));
        out.UBits(0, 2);  // pad spread
        out.UBits(0, 2);  // normal RGB interpolation
        // Fits 4 bits because SWFGradient_addEntry stops at 15 entries; with the two 2-bit fields
        // before it this makes one whole byte.
        out.UBits(static_cast<uint32_t>(fill.gradient.size()), 4);
        for (const SWFi_GradientEntry& e : fill.gradient) {
            out.U8(e.ratio);
            out.Bytes(e.rgba, 4);
        }
    } else {
        // Define gives every bitmap fill its id before it encodes the shape, so the lookup depends
        // on that order.
        const auto it = ids.find(fill.bitmap.get());
        out.U16(it != ids.end() ? static_cast<uint32_t>(it->second) : 0xFFFFu);
        // One unit of bitmap space is a bitmap pixel, so the base of 20 twips shows the bitmap at
        // one pixel per pixel when the fill's scale is 1.
        out.Matrix(fill.position.ToMatrix(kSWFi_Twips));
    }
}

}  // namespace

// ---- Shapes ----

SWFShape_s* newSWFShape()
{
    auto* shape = new SWFShape_s();
    shape->block = std::make_shared<SWFi_Block>();
    shape->block->shape = std::make_unique<SWFi_ShapeData>();
    return shape;
}

void destroySWFShape(SWFShape_s* shape)
{
    // Frees the handle only. The block lives on while a movie or a clip's control record shares
    // it.
    delete shape;
}

// Selects the line style for the following edges; width 0 selects index 0, no line. Equal styles
// are reused, so switching back and forth between two lines does not grow the list. When the list
// is full, a new style is ignored and the previous line stays in effect.
void SWFShape_setLine(SWFShape_s* shape, unsigned short width, unsigned char r, unsigned char g,
                      unsigned char b, unsigned char a)
{
    SWFi_ShapeData* s = Open(shape);
    if (!s)
        return;
    uint16_t index = 0;
    if (width > 0) {
        // The product is computed as int and capped to 16 bits: 3,277 px would be 65,540 twips and
        // becomes 65,535.
        const SWFi_LineStyle style{static_cast<uint16_t>(std::min(width * kSWFi_Twips, 0xFFFF)),
                                   {r, g, b, a}};
        const auto same = std::find_if(s->lines.begin(), s->lines.end(), [&](const SWFi_LineStyle& l) {
            return l.width == style.width && std::equal(l.rgba, l.rgba + 4, style.rgba);
        });
        if (same != s->lines.end()) {
            index = static_cast<uint16_t>(same - s->lines.begin() + 1);
        } else {
            if (s->lines.size() >= kSWFi_MaxStyles)
                return;
            s->lines.push_back(style);
            index = static_cast<uint16_t>(s->lines.size());
        }
    }
    // lineNow already counts a pending change, so repeating the current style adds no record.
    if (index == s->lineNow)
        return;
    s->lineNow = index;
    s->pending.setLine = true;
    s->pending.line = index;
    s->hasPending = true;
}

SWFFill_s* SWFShape_addSolidFill(SWFShape_s* shape, unsigned char r, unsigned char g, unsigned char b,
                                 unsigned char a)
{
    auto style = std::make_shared<SWFi_FillStyle>();
    style->type = 0x00;
    style->rgba[0] = r;
    style->rgba[1] = g;
    style->rgba[2] = b;
    style->rgba[3] = a;
    return AddFill(shape, std::move(style));
}

SWFFill_s* SWFShape_addGradientFill(SWFShape_s* shape, SWFGradient_s* gradient, unsigned char flags)
{
    if (!gradient || gradient->entries.empty() || (flags != 0x10 && flags != 0x12))
        return nullptr;
    auto style = std::make_shared<SWFi_FillStyle>();
    style->type = flags;
    // A copy, so the gradient may be changed or destroyed afterwards. The stable sort keeps
    // entries of equal ratio in the order they were added.
    style->gradient = gradient->entries;
    // Players need the ratios in ascending order.
    std::stable_sort(
        style->gradient.begin(), style->gradient.end(),
        [](const SWFi_GradientEntry& a, const SWFi_GradientEntry& b) { return a.ratio < b.ratio; });
    return AddFill(shape, std::move(style));
}

SWFFill_s* SWFShape_addBitmapFill(SWFShape_s* shape, SWFBitmap_s* bitmap, unsigned char flags)
{
    if (!bitmap || !bitmap->block || flags < 0x40 || flags > 0x43)
        return nullptr;
    auto style = std::make_shared<SWFi_FillStyle>();
    style->type = flags;
    style->bitmap = bitmap->block;
    return AddFill(shape, std::move(style));
}

void SWFShape_setRightFill(SWFShape_s* shape, SWFFill_s* fill)
{
    SWFi_ShapeData* s = Open(shape);
    if (!s)
        return;
    uint16_t index = 0;
    if (fill) {
        // An index alone could match a fill of another shape, so the style pointer must match too;
        // a foreign fill leaves the current one in effect.
        if (fill->index >= s->fills.size() || s->fills[fill->index] != fill->style)
            return;
        index = static_cast<uint16_t>(fill->index + 1);
    }
    if (index == s->fillNow)
        return;
    s->fillNow = index;
    s->pending.setFill = true;
    s->pending.fill = index;
    s->hasPending = true;
}

void SWFShape_movePenTo(SWFShape_s* shape, double x, double y)
{
    SWFi_ShapeData* s = Open(shape);
    int32_t tx, ty;
    if (!s || !ToShapeTwips(x, y, tx, ty))
        return;
    // Several moves before an edge overwrite each other and only the last is written, together
    // with any waiting fill or line change.
    s->pending.move = true;
    s->pending.x1 = tx;
    s->pending.y1 = ty;
    s->hasPending = true;
    s->penX = tx;
    s->penY = ty;
}

void SWFShape_drawLineTo(SWFShape_s* shape, double x, double y)
{
    SWFi_ShapeData* s = Open(shape);
    int32_t tx, ty;
    // Compared after rounding: with the pen at 10 px (200 twips), a line to 10.02 px also rounds
    // to 200 and is dropped. The pending change then waits for the next real edge.
    if (!s || !ToShapeTwips(x, y, tx, ty) || (tx == s->penX && ty == s->penY))
        return;
    BeginEdge(*s);
    SWFi_ShapeRecord edge{SWFi_ShapeRecord::kLine};
    edge.x1 = tx;
    edge.y1 = ty;
    s->records.push_back(edge);
    AddToBounds(*s, tx, ty);
    s->penX = tx;
    s->penY = ty;
}

void SWFShape_drawCurveTo(SWFShape_s* shape, double controlX, double controlY, double anchorX, double anchorY)
{
    SWFi_ShapeData* s = Open(shape);
    int32_t cx, cy, ax, ay;
    if (!s || !ToShapeTwips(controlX, controlY, cx, cy) || !ToShapeTwips(anchorX, anchorY, ax, ay))
        return;
    // A curve that returns to the pen is kept if its control point lies elsewhere, since it still
    // draws something.
    if (cx == s->penX && cy == s->penY && ax == s->penX && ay == s->penY)
        return;
    BeginEdge(*s);
    SWFi_ShapeRecord edge{SWFi_ShapeRecord::kCurve};
    edge.x1 = cx;
    edge.y1 = cy;
    edge.x2 = ax;
    edge.y2 = ay;
    s->records.push_back(edge);
    // A quadratic curve stays within the triangle of pen, control point and anchor, so adding the
    // control point guarantees the box holds the curve, though it may be larger than needed.
    AddToBounds(*s, cx, cy);
    AddToBounds(*s, ax, ay);
    s->penX = ax;
    s->penY = ay;
}

void SWFShape_end(SWFShape_s* shape)
{
    SWFi_ShapeData* s = Open(shape);
    if (!s)
        return;
    // A style change with no edge after it changes nothing.
    s->hasPending = false;
    s->ended = true;
}

// ---- Fills and gradients ----

void SWFFill_rotate(SWFFill_s* fill, float degrees)
{
    // Turns add up, as scales multiply and moves add. ToMatrix applies scale, turn and move in
    // that fixed order, whatever the order of the calls.
    if (fill && std::isfinite(degrees))
        fill->style->position.rotation += degrees;
}

void SWFFill_scaleXY(SWFFill_s* fill, float x, float y)
{
    if (!fill || !std::isfinite(x) || !std::isfinite(y))
        return;
    fill->style->position.scaleX *= x;
    fill->style->position.scaleY *= y;
}

void SWFFill_move(SWFFill_s* fill, float dx, float dy)
{
    if (!fill || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    fill->style->position.x += dx;
    fill->style->position.y += dy;
}

void SWFFill_moveTo(SWFFill_s* fill, float x, float y)
{
    if (!fill || !std::isfinite(x) || !std::isfinite(y))
        return;
    fill->style->position.x = x;
    fill->style->position.y = y;
}

void destroySWFFill(SWFFill_s* fill)
{
    delete fill;
}

SWFGradient_s* newSWFGradient()
{
    return new SWFGradient_s();
}

void SWFGradient_addEntry(SWFGradient_s* gradient, float ratio, unsigned char r, unsigned char g,
                          unsigned char b, unsigned char a)
{
    if (!gradient || !std::isfinite(ratio) || gradient->entries.size() >= kSWFi_MaxGradientEntries)
        return;
    // Maps 0 ... 1 to 0 ... 255, so 0.5 gives 127.5 and is stored as 128.
    const auto position = static_cast<uint8_t>(std::lround(std::clamp(ratio, 0.0f, 1.0f) * 255.0f));
    gradient->entries.push_back({position, {r, g, b, a}});
}

void destroySWFGradient(SWFGradient_s* gradient)
{
    delete gradient;
}

// ---- Encoding ----

void SWFi_EncodeShape(const SWFi_ShapeData& s, int id, const std::unordered_map<const SWFi_Block*, int>& ids,
                      SWFi_Bits& out)
{
    SWFi_Bits body;
    body.U16(static_cast<uint32_t>(id));
    if (s.hasBounds) {
        // Strokes reach half their width beyond the edges.
        int32_t margin = 0;
        // The widest style sets the margin for the whole shape, and the half is rounded up: 25
        // twips give 13.
        for (const SWFi_LineStyle& l : s.lines)
            margin = std::max<int32_t>(margin, (l.width + 1) / 2);
        body.Rect(s.xMin - margin, s.xMax + margin, s.yMin - margin, s.yMax + margin);
    } else {
        body.Rect(0, 0, 0, 0);
    }
    WriteStyleArrayCount(body, s.fills.size());
    for (const auto& fill : s.fills)
        WriteFillStyle(body, *fill, ids);
    WriteStyleArrayCount(body, s.lines.size());
    for (const SWFi_LineStyle& l : s.lines) {
        body.U16(l.width);
        body.Bytes(l.rgba, 4);
    }
    // Wide enough for the highest 1-based index, with 0 left for none: three fills need 2 bits.
    // The same widths must be used for each index written below.
    const int fillBits = SWFi_Bits::UBitsFor(static_cast<uint32_t>(s.fills.size()));
    const int lineBits = SWFi_Bits::UBitsFor(static_cast<uint32_t>(s.lines.size()));
    body.UBits(static_cast<uint32_t>(fillBits), 4);
    body.UBits(static_cast<uint32_t>(lineBits), 4);

    // Starts at the origin as the drawing pen does, so a shape drawn without a first move encodes
    // the right deltas.
    int32_t penX = 0, penY = 0;
    for (const SWFi_ShapeRecord& r : s.records) {
        switch (r.kind) {
            case SWFi_ShapeRecord::kStyle:
                body.UBits(0, 1);  // not an edge
                body.UBits(0, 1);  // no new style arrays
                body.UBits(r.setLine, 1);
                body.UBits(r.setFill, 1);  // fill style 1, the right side
                body.UBits(0, 1);          // fill style 0 stays none
                body.UBits(r.move, 1);
                if (r.move) {
                    // Moves are written as absolute points, not deltas from the pen; within the
                    // coordinate limit 16 bits are enough, which the 5-bit width field can hold.
                    const int n = std::max(SWFi_Bits::SBitsFor(r.x1), SWFi_Bits::SBitsFor(r.y1));
                    body.UBits(static_cast<uint32_t>(n), 5);
                    body.SBits(r.x1, n);
                    body.SBits(r.y1, n);
                    penX = r.x1;
                    penY = r.y1;
                }
                // The format fixes this order: move, fill, line, although the line flag precedes
                // the fill flag above.
                if (r.setFill)
                    body.UBits(r.fill, fillBits);
                if (r.setLine)
                    body.UBits(r.line, lineBits);
                break;
            case SWFi_ShapeRecord::kLine: {
                const int32_t dx = r.x1 - penX, dy = r.y1 - penY;
                body.UBits(1, 1);  // edge
                body.UBits(1, 1);  // straight
                if (dx != 0 && dy != 0) {
                    // The width is stored less 2 in 4 bits, hence the minimum of 2. The largest
                    // delta, 65,520 twips across the whole coordinate range, needs 17 bits and
                    // stores 15, the field's maximum.
                    const int n = std::max({SWFi_Bits::SBitsFor(dx), SWFi_Bits::SBitsFor(dy), 2});
                    body.UBits(static_cast<uint32_t>(n - 2), 4);
                    body.UBits(1, 1);  // general line
                    body.SBits(dx, n);
                    body.SBits(dy, n);
                } else {
                    // An axis-aligned line stores one delta: from (200, 200) to (200, 400), dx is
                    // 0, so vertical is set and only 200 is written. Both deltas cannot be 0, as
                    // SWFShape_drawLineTo drops such lines.
                    const bool vertical = dx == 0;
                    const int32_t d = vertical ? dy : dx;
                    const int n = std::max(SWFi_Bits::SBitsFor(d), 2);
                    body.UBits(static_cast<uint32_t>(n - 2), 4);
                    body.UBits(0, 1);
                    body.UBits(vertical, 1);
                    body.SBits(d, n);
                }
                penX = r.x1;
                penY = r.y1;
                break;
            }
            case SWFi_ShapeRecord::kCurve: {
                // The anchor is taken relative to the control point, not the pen: pen (0, 0),
                // control (100, 0) and anchor (100, 100) give 100, 0, 0, 100.
                const int32_t d[4] = {r.x1 - penX, r.y1 - penY, r.x2 - r.x1, r.y2 - r.y1};
                int n = 2;
                for (int32_t v : d)
                    n = std::max(n, SWFi_Bits::SBitsFor(v));
                body.UBits(1, 1);  // edge
                body.UBits(0, 1);  // curved
                body.UBits(static_cast<uint32_t>(n - 2), 4);
                for (int32_t v : d)
                    body.SBits(v, n);
                penX = r.x2;
                penY = r.y2;
                break;
            }
        }
    }
    // A non-edge bit with all five flags clear ends the records; padding to a whole byte follows
    // before the body is wrapped in its tag.
    body.UBits(0, 6);  // end of shape
    body.Align();
    out.Tag(kSWFi_DefineShape3, body);
}
