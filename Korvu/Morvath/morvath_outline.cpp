/*
 * Walks the borders of equally coloured regions and records one corner for each pixel side passed.
 * The scan in find_outline_pixels looks for a side not yet marked, find_one_outline follows the
 * loop from there, and next_outline_edge picks each following side. A bitmap of marks, one bit per
 * side, is the state they share: it keeps a side from being traced twice and also ends each loop.
 * A side must be marked before the next one is sought.
 */
#include "Korvu/Morvath/morvath_outline.h"

#include "Korvu/Morvath/morvath_report.h"

#include <cstdlib>

namespace {

// Runs right, top, left, bottom and back to right. no_edge has to be caught first, because (4 + 1)
// % 4 would turn it into top.
edge_type NextSide(edge_type e)
{
    return e == no_edge ? no_edge : edge_type((int(e) + 1) % 4);
}

// Each pixel has one byte of marks, with bit 0 for right up to bit 3 for bottom; left, for
// example, is 1 << 2 = 4.
bool IsMarked(edge_type edge, uint32_t row, uint32_t col, const bitmap_type& marked)
{
    return edge != no_edge && (marked.data[size_t(row) * marked.width + col] & (1u << int(edge))) != 0;
}

// The corner recorded when a side is traced, in the frame with y up.
coordinate_type Corner(edge_type edge, uint32_t row, uint32_t col, uint32_t height)
{
    // Rows count downwards and y upwards. With height 2, row 1 lies between y = 1 and y = 2, and
    // row 0 between 2 and 3. The corner chosen is where the side ends when the pixel is walked
    // counterclockwise, so the right side gives its upper corner and the top side its left one.
    const int x = int(col), y = int(height) - int(row);
    switch (edge) {
        case right:
            return {int16_t(x + 1), int16_t(y + 1)};
        case top:
            return {int16_t(x), int16_t(y + 1)};
        case left:
            return {int16_t(x), int16_t(y)};
        case bottom:
            return {int16_t(x + 1), int16_t(y)};
        default:
            morvath_fatal("append_coordinate: Bad edge (%d)", int(edge));
    }
}

// A straight or diagonal candidate: inside the bitmap (a step to -1 wraps to a large number) and an
// outline side of the colour.
bool Counts(const bitmap_type& bitmap, edge_type side, uint32_t row, uint32_t col, color_type color)
{
    return row < bitmap.height && col < bitmap.width && is_outline_edge(side, bitmap, row, col, color);
}

}  // namespace

bool is_outline_edge(edge_type edge, bitmap_type bitmap, uint32_t row, uint32_t col, color_type color)
{
    if (!COLOR_EQUAL(GET_COLOR(bitmap, row, col), color))
        return false;
    // The bitmap's border counts as a change of colour, which closes regions that touch it.
    // Testing it first also keeps col - 1 and row - 1 from wrapping and the neighbour lookup
    // inside the data.
    switch (edge) {
        case left:
            return col == 0 || !COLOR_EQUAL(GET_COLOR(bitmap, row, col - 1), color);
        case top:
            return row == 0 || !COLOR_EQUAL(GET_COLOR(bitmap, row - 1, col), color);
        case right:
            return col == bitmap.width - 1 || !COLOR_EQUAL(GET_COLOR(bitmap, row, col + 1), color);
        case bottom:
            return row == bitmap.height - 1 || !COLOR_EQUAL(GET_COLOR(bitmap, row + 1, col), color);
        default:
            morvath_fatal("is_outline_edge: Bad edge value(%d)", int(edge));
    }
}

edge_type next_unmarked_outline_edge(uint32_t row, uint32_t col, edge_type start, bitmap_type bitmap,
                                     bitmap_type marked, color_type color)
{
    morvath_check(start != no_edge, "start != no_edge");
    edge_type e = start;
    // Tries all four sides counterclockwise from start, so the choice of start settles which side
    // wins when several are free.
    for (int i = 0; i < 4; ++i, e = NextSide(e)) {
        if (!IsMarked(e, row, col, marked) && is_outline_edge(e, bitmap, row, col, color))
            return e;
    }
    return no_edge;
}

void mark_edge(edge_type edge, uint32_t row, uint32_t col, bitmap_type* marked)
{
    if (edge == no_edge)
        return;
    morvath_check(!IsMarked(edge, row, col, *marked), "!is_marked_edge (edge, row, col, *marked)");
    marked->data[size_t(row) * marked->width + col] |= uint8_t(1u << int(edge));
}

// Advances one side and sets *edge to no_edge when the loop is finished. Counterclockwise loops
// prefer to leave the pixel, straight on or diagonally, and turn to its own next side last; they
// thereby join pixels that touch only at a corner. Clockwise loops try the turn first, so they
// don't cross such a corner while that side is free.
void next_outline_edge(bitmap_type bitmap, edge_type* edge, uint32_t* row, uint32_t* col, color_type color,
                       bool clockwise, bitmap_type marked)
{
    const edge_type e = *edge;
    if (int(e) > 3 || int(e) < 0)
        morvath_fatal("next_outline_edge: Bad edge value (%d)", int(e));
    const uint32_t r = *row, c = *col;
    // Straight: the same side of the next pixel; diagonal: past a concave corner.
    struct Step {
        uint32_t row, col;
        edge_type side;
    };
    // From the right side of row 5, column 3, the walk goes up: straight is the right side of (4,
    // 3), diagonal the bottom side of (4, 4). At row 0 the unsigned r - 1 wraps, and Counts
    // rejects it by its range test.
    Step straight{}, diagonal{};
    switch (e) {
        case right:
            straight = {r - 1, c, right};
            diagonal = {r - 1, c + 1, bottom};
            break;
        case top:
            straight = {r, c - 1, top};
            diagonal = {r - 1, c - 1, right};
            break;
        case left:
            straight = {r + 1, c, left};
            diagonal = {r + 1, c - 1, top};
            break;
        default:
            straight = {r, c + 1, bottom};
            diagonal = {r + 1, c + 1, left};
            break;
    }
    const edge_type turn = NextSide(e);
    const bool straightCounts = Counts(bitmap, straight.side, straight.row, straight.col, color);
    const bool diagonalCounts =
        !straightCounts && Counts(bitmap, diagonal.side, diagonal.row, diagonal.col, color);

    if (!clockwise) {
        bool moved = false;
        if (straightCounts || diagonalCounts) {
            const Step& to = straightCounts ? straight : diagonal;
            if (!IsMarked(to.side, to.row, to.col, marked)) {
                *row = to.row;
                *col = to.col;
                *edge = to.side;
                moved = true;
            }
        }
        // A marked target counts as no move, so the pixel's own next side still gets its chance
        // before the loop ends.
        if (!moved) {
            if (IsMarked(turn, r, c, marked) || !is_outline_edge(turn, bitmap, r, c, color))
                *edge = no_edge;
            else
                *edge = turn;
        }
        return;
    }
    if (is_outline_edge(turn, bitmap, r, c, color) && !IsMarked(turn, r, c, marked)) {
        *edge = turn;
        return;
    }
    if (straightCounts || diagonalCounts) {
        const Step& to = straightCounts ? straight : diagonal;
        *row = to.row;
        *col = to.col;
        *edge = IsMarked(to.side, to.row, to.col, marked) ? no_edge : to.side;
        return;
    }
    // Nothing counts: the side stays, and it is the one just traced.
    if (IsMarked(e, r, c, marked))
        *edge = no_edge;
}

pixel_outline_type find_one_outline(bitmap_type bitmap, edge_type edge, uint32_t row, uint32_t col,
                                    bitmap_type* marked, bool clockwise)
{
    pixel_outline_type outline{nullptr, 0, clockwise, GET_COLOR(bitmap, row, col)};
    try {
        // The side just recorded must be marked before the step, or the walk could not notice that
        // it has come round. A 1 x 1 bitmap started at top gives (0,2), (0,1), (1,1), (1,2); the
        // next turn finds top marked and stops.
        do {
            MORVATH_APPEND(outline, Corner(edge, row, col, bitmap.height));
            mark_edge(edge, row, col, marked);
            next_outline_edge(bitmap, &edge, &row, &col, outline.color, clockwise, *marked);
        } while (edge != no_edge);
    } catch (...) {
        std::free(outline.data);
        throw;
    }
    return outline;
}

void append_pixel_outline(pixel_outline_list_type* list, pixel_outline_type outline)
{
    MORVATH_APPEND(*list, outline);
}

void free_pixel_outline_list(pixel_outline_list_type* list)
{
    for (uint32_t i = 0; i < list->length; ++i)
        std::free(list->data[i].data);
    std::free(list->data);
    list->data = nullptr;
    list->length = 0;
}

pixel_outline_list_type find_outline_pixels(bitmap_type bitmap, bool skip_white, int* status)
{
    pixel_outline_list_type list{nullptr, 0};
    if (status)
        *status = 0;
    if (bitmap.height == 0 || bitmap.width == 0 || !bitmap.data)
        return list;
    // Corners are signed 16-bit numbers, y up to height + 1.
    if (bitmap.height > 32766 || bitmap.width > 32767) {
        // An oversized bitmap gives a warning and an empty list, but *status stays 0, so callers
        // can't tell this case from an empty bitmap by the status.
        morvath_warning("bitmap of %u x %u pixels is too large to trace", unsigned(bitmap.width),
                        unsigned(bitmap.height));
        return list;
    }
    // Starts blank so that the release at the end has a defined record to work on even if
    // new_bitmap throws.
    bitmap_type marked{};
    try {
        marked = new_bitmap(dimensions_type{bitmap.height, bitmap.width});
        for (uint32_t row = 0; row < bitmap.height; ++row) {
            for (uint32_t col = 0; col < bitmap.width; ++col) {
                if (skip_white &&
                    bitmap.data[(size_t(row) * bitmap.width + col) * bitmap.bytes_per_pixel] == 255)
                    continue;
                const color_type color = GET_COLOR(bitmap, row, col);
                // One pixel can start two loops: its top may lie on an outer border while its
                // bottom borders a hole. The first pass marks what it traces, so the second finds
                // the other side or nothing.
                for (int twice = 0; twice < 2; ++twice) {
                    const edge_type edge = next_unmarked_outline_edge(row, col, top, bitmap, marked, color);
                    if (edge == no_edge)
                        continue;
                    // The search runs top, left, bottom, right, so bottom comes back only when top
                    // and left offer nothing; that is taken as the rim of a hole.
                    const bool clockwise = edge == bottom;
                    pixel_outline_type outline = find_one_outline(bitmap, edge, row, col, &marked, clockwise);
                    outline.clockwise = clockwise;
                    append_pixel_outline(&list, outline);
                }
            }
        }
    } catch (const MorvathFatal&) {
        // Outlines finished before the failure are dropped too, so a caller gets a full result or
        // none.
        free_pixel_outline_list(&list);
        if (status)
            *status = 1;
    }
    free_bitmap(&marked);
    return list;
}
