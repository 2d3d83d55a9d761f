/*
 * Sorts primitives into a uniform grid and answers ray queries by visiting the cells along the ray
 * from near to far. Building picks the cell counts, sizes the grid, then halves the cell range
 * again and again, handing each half the primitives that touch it until single cells store their
 * lists. A primitive can therefore stand in several cells and be tested more than once by one ray.
 * The nearest-hit and any-hit queries keep their walk in a local iterator and only read the lists,
 * which must be complete by then. A grid without cells ends the walk at once, so such a scene
 * reports no hit.
 */
#include "raytrace/QRAX_VoxelScene.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One threshold with several uses: the floor for half extents and half cell sizes, the direction
// component below which a ray counts as parallel to an axis, and the slack when a hit is compared
// with a cell's far side.
constexpr double kTolerance = 1e-9;
// Stands in for the crossing distance on an axis the ray does not move along, large enough that a
// real crossing is chosen first.
constexpr double kNoCrossing = 999999999.9999999;

double Component(const QRAX_Vector3& v, int axis)
{
    return static_cast<double>(v[static_cast<unsigned>(axis)]);
}

void SetComponent(QRAX_Vector3& v, int axis, float value)
{
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

// The box with its minimum (upper = false: maximum) on `axis` moved to `value`.
QRAX_AABox WithBound(const QRAX_AABox& box, int axis, bool minimum, float value)
{
    QRAX_Vector3 lo = box.minimum(), hi = box.maximum();
    SetComponent(minimum ? lo : hi, axis, value);
    return QRAX_AABox(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
}

}  // namespace

// ---- The space ----

void QRAX_VoxelSpace::init(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax, int cellsX,
                           int cellsY, int cellsZ)
{
    // Must come first: halfSize and minimum() are read below to derive the cell sizes.
    QRAX_AABox::init(xmin, xmax, ymin, ymax, zmin, zmax);
    nx = cellsX;
    ny = cellsY;
    nz = cellsZ;
    cellCount = nx * ny * nz;
    sliceSize = nx * ny;
    const int cells[3] = {nx, ny, nz};
    const QRAX_Vector3 lo = minimum();
    for (int a = 0; a < 3; ++a) {
        // Half extent over cell count is half a cell: 4 over 8 cells gives 0.5, so cells are 1
        // wide and the first centre lies 0.5 above the minimum. The count is raised to 1 to avoid
        // dividing by zero, and the floor keeps the inverse below finite for a flat box.
        const float half =
            static_cast<float>(std::max(Component(halfSize, a) / std::max(cells[a], 1), kTolerance));
        SetComponent(halfCellSize, a, half);
        SetComponent(cellSize, a, half + half);
        SetComponent(invCellSize, a, 1.0f / (half + half));
        SetComponent(firstCellCenter, a, lo[static_cast<unsigned>(a)] + half);
    }
}

// ---- The walk ----

QRAX_VoxelSpaceIter::QRAX_VoxelSpaceIter(const QRAX_VoxelSpace& space, const QRAX_Ray& ray)
{
    // The crossing arrays stay unset when done is true, so a caller has to test done before it
    // reads them or calls Advance.
    if (space.cellCount == 0) {
        done = true;
        return;
    }
    // Entered through the padded box, so that hits on the faces of the grid's box count; the cell
    // indices are clamped into the grid.
    const QRAX_AABox padded = QRAX_PaddedBox(space);
    QRAX_Vector3 start = ray.origin;
    if (!padded.inside(ray.origin)) {
        // A scratch record receives the entry distance. Its limit is opened to infinity so that a
        // distant box is still found.
        QRAX_RayIntersection entry = QRAX_RayIntersection::Start(ray);
        entry.t = QRAX_RI_INF;
        if (!padded.rayIntersect(entry)) {
            done = true;
            return;
        }
        // The entry point serves only to find the first cell. The crossings below are still
        // measured from ray.origin, which makes them comparable with hit.t.
        start = ray.origin + ray.direction * static_cast<float>(entry.t);
    }
    const int cells[3] = {space.nx, space.ny, space.nz};
    const int strides[3] = {1, space.nx, space.sliceSize};
    const QRAX_Vector3 lo = space.minimum();
    unsigned cell[3];
    for (int a = 0; a < 3; ++a) {
        const unsigned u = static_cast<unsigned>(a);
        const double position = (static_cast<double>(start[u]) - lo[u]) * space.invCellSize[u];
        // A start on the far face gives a position equal to the cell count, for example 8.0 with 8
        // cells, and is clamped to cell 7. Negative and not-a-number positions become 0 before the
        // cast to unsigned.
        const double clamped = std::min(position > 0 ? position : 0.0, static_cast<double>(cells[a] - 1));
        cell[a] = static_cast<unsigned>(clamped);
        const double d = ray.direction[u];
        // Despite its name this is the centre of the cell on the axis; half a cell more or less
        // gives the face the ray leaves through.
        const double face = cell[a] * static_cast<double>(space.cellSize[u]) + space.firstCellCenter[u];
        if (d > kTolerance) {
            // With cells 1 wide from 0, origin 0.25 and direction 0.5, the ray starts in cell 0
            // and leaves at (1 - 0.25) / 0.5 = 1.5, then crosses a face every 2 units.
            nextCrossing[a] = (face + space.halfCellSize[u] - ray.origin[u]) / d;
            spacing[a] = space.cellSize[u] / d;
            remainingSteps[a] = cells[a] - 1 - static_cast<int>(cell[a]);
            indexStep[a] = strides[a];
        } else if (d < -kTolerance) {
            // The ray leaves through the lower face. Numerator and d are both negative here, so
            // the distance comes out positive, and the spacing is negated to match.
            nextCrossing[a] = (face - space.halfCellSize[u] - ray.origin[u]) / d;
            spacing[a] = -space.cellSize[u] / d;
            remainingSteps[a] = static_cast<int>(cell[a]);
            indexStep[a] = -strides[a];
        } else {
            nextCrossing[a] = kNoCrossing;
            spacing[a] = kNoCrossing;
            remainingSteps[a] = 0;
            indexStep[a] = 0;
        }
    }
    currentCell = cell[0] + cell[1] * static_cast<unsigned>(space.nx) +
                  cell[2] * static_cast<unsigned>(space.sliceSize);
    ChooseAxis();
}

// Ties go to y over x and to z over either.
void QRAX_VoxelSpaceIter::ChooseAxis()
{
    // Only one axis is stepped at a time. With crossings (2, 2, 2) the walk moves along z, then y,
    // then x, passing through the cells between two that meet at a corner.
    if (nextCrossing[1] <= nextCrossing[0]) {
        currentAxis = nextCrossing[2] <= nextCrossing[1] ? 2 : 1;
    } else {
        currentAxis = nextCrossing[2] <= nextCrossing[0] ? 2 : 0;
    }
}

bool QRAX_VoxelSpaceIter::Advance()
{
    const int a = currentAxis;
    // The budget is checked before anything moves, so currentCell never leaves the grid. An axis
    // without movement has a budget of 0 and ends the walk if it is chosen.
    if (--remainingSteps[a] < 0) {
        return false;
    }
    nextCrossing[a] += spacing[a];
    currentCell = static_cast<unsigned>(static_cast<int>(currentCell) + indexStep[a]);
    ChooseAxis();
    return true;
}

// ---- Building ----

QRAX_VoxelScene::~QRAX_VoxelScene() = default;

void QRAX_VoxelScene::init(const QRAX_Primitive** primitives, unsigned count, const QRAX_AABox& box,
                           long resolution, initMode mode)
{
    // The automatic resolution overrides the caller's mode. With no primitives it is still 0 and
    // init returns below, after the old grid has been cleared.
    if (resolution < 1) {
        mode = kSearchedCells;
        resolution = std::min(static_cast<long>(count), kMaxCells);
    }
    // Resets the base part to zero cells before the lists are dropped, so an early return leaves
    // an empty scene and not counts without lists.
    static_cast<QRAX_VoxelSpace&>(*this) = QRAX_VoxelSpace();
    cellLists.reset();
    cellLengths.reset();
    if (resolution < 1) {
        return;
    }
    // A flat box, such as one around a single axis-aligned polygon, gets a minimal thickness here
    // so that the divisions below have a nonzero size.
    const double h[3] = {std::max(Component(box.halfSize, 0), kTolerance),
                         std::max(Component(box.halfSize, 1), kTolerance),
                         std::max(Component(box.halfSize, 2), kTolerance)};
    int cells[3];
    if (mode == kSearchedCells) {
        computeExtends(h[0], h[1], h[2], cells[0], cells[1], cells[2], resolution, 1, resolution);
    } else {
        const double m = mode == kLongestAxis ? std::max({h[0], h[1], h[2]}) : std::min({h[0], h[1], h[2]});
        const double c = std::max(m / static_cast<double>(resolution), kTolerance);
        double total = 1;
        for (int a = 0; a < 3; ++a) {
            // The reference axis gets the resolution exactly, free of rounding in the division;
            // the others round up. Half extents 4, 2, 1 at 8 cells on the longest axis give c =
            // 0.5 and 8 x 4 x 2 cells.
            const double n = h[a] == m ? static_cast<double>(resolution) : std::ceil(h[a] / c);
            total *= n;
            // The cap only keeps the cast to int in range. The total is multiplied from the
            // uncapped counts, so the test below still sees an excessive grid.
            cells[a] = static_cast<int>(std::min(n, static_cast<double>(kMaxModeCells)));
        }
        // A box far thinner on one axis than on the others would want more cells than memory holds.
        if (!(total <= kMaxModeCells)) {
            computeExtends(h[0], h[1], h[2], cells[0], cells[1], cells[2], std::min(resolution, kMaxCells), 1,
                           std::min(resolution, kMaxCells));
        }
    }
    const QRAX_Vector3 c = box.center;
    QRAX_VoxelSpace::init(static_cast<float>(c.x - h[0]), static_cast<float>(c.x + h[0]),
                          static_cast<float>(c.y - h[1]), static_cast<float>(c.y + h[1]),
                          static_cast<float>(c.z - h[2]), static_cast<float>(c.z + h[2]), cells[0], cells[1],
                          cells[2]);
    // make_unique zeroes both arrays, so a cell that store never reaches has length 0 and a null
    // list, which the queries rely on.
    cellLists = std::make_unique<std::unique_ptr<const QRAX_Primitive*[]>[]>(static_cast<size_t>(cellCount));
    cellLengths = std::make_unique<int[]>(static_cast<size_t>(cellCount));
    topLevelCreateVoxels(primitives, static_cast<int>(count));
}

void QRAX_VoxelScene::computeExtends(double hx, double hy, double hz, int& cellsX, int& cellsY, int& cellsZ,
                                     long target, long low, long high)
{
    const double h[3] = {hx, hy, hz};
    int* out[3] = {&cellsX, &cellsY, &cellsZ};
    const double m = std::max({hx, hy, hz});
    for (;;) {
        // Tries mid cells on the longest axis. For a cube with target 8 and range 1..8, mid 4
        // gives too many cells, the range becomes 1..3, and mid 2 gives 2 x 2 x 2 = 8, which ends
        // the search.
        const long mid = std::max((low + high) / 2, 1L);
        const double c = std::max(m / static_cast<double>(mid), kTolerance);
        for (int a = 0; a < 3; ++a) {
            *out[a] = h[a] == m ? static_cast<int>(mid) : static_cast<int>(std::ceil(h[a] / c));
        }
        // The third factor is left out once two exceed the target: each count is at least 1, so
        // the comparison is already decided and the product stays smaller.
        long cells = static_cast<long>(cellsX) * cellsY;
        if (cells <= target) {
            cells *= cellsZ;
        }
        if (low >= high || cells == target) {
            return;
        }
        if (cells > target) {
            high = std::max(mid - 1, low);
        } else {
            // Without closing the range here, low 4 and high 5 would give mid 4 forever. Setting
            // both to 4 lets the next pass compute that grid and return.
            high = high == mid + 1 ? mid : high;
            low = mid;
        }
    }
}

void QRAX_VoxelScene::topLevelCreateVoxels(const QRAX_Primitive** primitives, int count)
{
    createVoxels(primitives, static_cast<unsigned>(count), 0, static_cast<unsigned>(nx - 1), 0,
                 static_cast<unsigned>(ny - 1), 0, static_cast<unsigned>(nz - 1));
}

void QRAX_VoxelScene::createVoxels(const QRAX_Primitive** primitives, unsigned count, unsigned i0,
                                   unsigned i1, unsigned j0, unsigned j1, unsigned k0, unsigned k1)
{
    if (count == 0) {
        return;
    }
    std::vector<const QRAX_Primitive*> kept(count);
    unsigned keptCount = 0;
    // Primitives outside the whole range must be dropped here, because the later splits place each
    // one on at least one side and would carry it into some cell.
    primitivesInsideBox(primitives, count, getBox(i0, i1, j0, j1, k0, k1), kept.data(), keptCount);
    if (i0 == i1 && j0 == j1 && k0 == k1) {
        store(kept.data(), static_cast<int>(keptCount), i0, j0, k0);
    } else if (keptCount > 0) {
        subdivide(kept.data(), keptCount, i0, i1, j0, j1, k0, k1);
    }
}

void QRAX_VoxelScene::subdivide(const QRAX_Primitive** primitives, unsigned count, unsigned i0, unsigned i1,
                                unsigned j0, unsigned j1, unsigned k0, unsigned k1)
{
    unsigned first[3] = {i0, j0, k0}, last[3] = {i1, j1, k1};
    const unsigned span[3] = {i1 - i0, j1 - j0, k1 - k0};
    // Ties go to the later axis: spans 7, 7, 3 split y and equal spans split z. Both callers pass
    // more than one cell, so the chosen span is at least 1 and neither half is empty.
    const int axis = span[0] > span[1] && span[0] > span[2] ? 0 : span[1] > span[2] ? 1 : 2;
    // The last cell of the lower half. Cells 0..7 give half = 3, a plane at the lower face of cell
    // 4, and the halves 0..3 and 4..7.
    const unsigned half = first[axis] + span[axis] / 2;
    const float plane = getPlaneVal(half + 1, static_cast<unsigned>(axis));

    // Each list has room for all primitives, since one that straddles the plane can go into both.
    std::vector<const QRAX_Primitive*> lower(count), upper(count);
    unsigned lowerCount = 0, upperCount = 0;
    primitivesInsideSplitBox(primitives, count, getBox(i0, i1, j0, j1, k0, k1), lower.data(), lowerCount,
                             upper.data(), upperCount, axis, plane);
    const unsigned lowLast[3] = {axis == 0 ? half : i1, axis == 1 ? half : j1, axis == 2 ? half : k1};
    const unsigned highFirst[3] = {axis == 0 ? half + 1 : i0, axis == 1 ? half + 1 : j0,
                                   axis == 2 ? half + 1 : k0};
    auto fill = [this](const QRAX_Primitive** list, unsigned n, const unsigned* lo, const unsigned* hi) {
        if (n == 0) {
            return;
        }
        // A single cell ends the recursion. Its list is stored without another box test, as the
        // split has just made it.
        if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]) {
            store(list, static_cast<int>(n), lo[0], lo[1], lo[2]);
        } else {
            subdivide(list, n, lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
        }
    };
    fill(lower.data(), lowerCount, first, lowLast);
    fill(upper.data(), upperCount, highFirst, last);
}

void QRAX_VoxelScene::primitivesInsideSplitBox(const QRAX_Primitive** primitives, unsigned count,
                                               const QRAX_AABox& box, const QRAX_Primitive** lower,
                                               unsigned& lowerCount, const QRAX_Primitive** upper,
                                               unsigned& upperCount, int axis, float plane)
{
    const QRAX_AABox lowerBox = WithBound(box, axis, false, static_cast<float>(plane + kTolerance));
    const QRAX_AABox upperBox = WithBound(box, axis, true, static_cast<float>(plane - kTolerance));
    lowerCount = upperCount = 0;
    for (unsigned i = 0; i < count; ++i) {
        const QRAX_Primitive* p = primitives[i];
        QRAX_Vector2 interval{0, 0};
        p->boundingInterval(static_cast<unsigned>(axis), interval);
        const float lo = interval.x, hi = interval.y;
        // An interval clear of the plane decides the side without a box test: with the plane at 4,
        // the interval 5..6 goes up only. One that merely touches the plane goes on to the tests
        // below.
        if (plane < lo) {
            upper[upperCount++] = p;
        } else if (hi < plane) {
            lower[lowerCount++] = p;
        } else if (plane < (lo + hi) * 0.5f) {
            // Mostly above the plane: the lower side is the one in doubt.
            if (p->boxIntersect(lowerBox)) {
                lower[lowerCount++] = p;
                if (p->boxIntersect(upperBox)) {
                    upper[upperCount++] = p;
                }
            } else {
                // Missing the lower box settles it: the primitive goes up untested, so that it is
                // not lost from both lists.
                upper[upperCount++] = p;
            }
        } else if (p->boxIntersect(upperBox)) {
            // The mirrored case, with the midpoint on or below the plane: for a plane at 4 and the
            // interval 3..4.5 the upper side is in doubt and tested first.
            upper[upperCount++] = p;
            if (p->boxIntersect(lowerBox)) {
                lower[lowerCount++] = p;
            }
        } else {
            lower[lowerCount++] = p;
        }
    }
}

void QRAX_VoxelScene::primitivesInsideBox(const QRAX_Primitive** primitives, unsigned count,
                                          const QRAX_AABox& box, const QRAX_Primitive** out,
                                          unsigned& outCount)
{
    outCount = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (primitives[i]->boxIntersect(box)) {
            out[outCount++] = primitives[i];
        }
    }
}

std::unique_ptr<const QRAX_Primitive* []> QRAX_VoxelScene::voxelObjectList(const QRAX_Primitive** list,
                                                                           int count) {
    // A negative count would turn into a huge size_t, so it is raised to 0. The copy is needed
    // because the lists passed in live in vectors that end with the recursion.
    auto copy = std::make_unique<const QRAX_Primitive*[]>(static_cast<size_t>(std::max(count, 0)));
    std::copy(list, list + std::max(count, 0), copy.get());
    return copy;
}

void QRAX_VoxelScene::store(const QRAX_Primitive** list, int count, unsigned i, unsigned j, unsigned k)
{
    if (count < 1) {
        return;
    }
    const unsigned cell = i + j * static_cast<unsigned>(nx) + k * static_cast<unsigned>(sliceSize);
    // List and length are set together, as the queries trust the length when they index the list.
    // An earlier list of the same cell is released.
    cellLists[cell] = voxelObjectList(list, count);
    cellLengths[cell] = count;
}

float QRAX_VoxelScene::getPlaneVal(unsigned index, unsigned axis) const
{
    // Plane i is the lower face of cell i: with minimum -1 and cell size 0.5, plane 3 lies at 0.5.
    return static_cast<float>(index) * cellSize[axis] + minimum()[axis];
}

QRAX_AABox QRAX_VoxelScene::getBox(unsigned i0, unsigned i1, unsigned j0, unsigned j1, unsigned k0,
                                   unsigned k1) const
{
    const unsigned first[3] = {i0, j0, k0}, last[3] = {i1, j1, k1};
    double lo[3], hi[3];
    for (unsigned a = 0; a < 3; ++a) {
        // Both ends of the range count, hence the + 1. Cells 2..3 of size 1 from 0 have half width
        // 1 and centre 3, so the box spans 2..4 before the tolerance.
        const double half = (last[a] - first[a] + 1) * static_cast<double>(halfCellSize[a]) + kTolerance;
        const double centre =
            firstCellCenter[a] + static_cast<double>(cellSize[a]) * ((last[a] - first[a]) * 0.5 + first[a]);
        lo[a] = centre - half;
        hi[a] = centre + half;
    }
    return QRAX_AABox(static_cast<float>(lo[0]), static_cast<float>(hi[0]), static_cast<float>(lo[1]),
                      static_cast<float>(hi[1]), static_cast<float>(lo[2]), static_cast<float>(hi[2]));
}

// ---- Queries ----

bool QRAX_VoxelScene::rayIntersect(QRAX_RayIntersection& hit) const
{
    QRAX_VoxelSpaceIter walk(*this, *hit.ray);
    if (walk.done) {
        return false;
    }
    bool found = false;
    do {
        const int length = cellLengths[walk.currentCell];
        if (length > 0) {
            const QRAX_Primitive* const* list = cellLists[walk.currentCell].get();
            for (int i = 0; i < length; ++i) {
                // The call stands before found so that short-circuiting cannot skip the remaining
                // primitives after a first hit.
                found = list[i]->rayIntersect(hit) || found;
            }
            // A hit beyond this cell's far side may yet be beaten in a later cell.
            if (found && hit.t - walk.nextCrossing[walk.currentAxis] <= kTolerance) {
                // A hit at 5 in a cell the ray leaves at 3 keeps the walk going; found carries
                // over, and a later cell with primitives that is left at 6 can return it.
                return true;
            }
        }
    } while (walk.Advance());
    return found;
}

bool QRAX_VoxelScene::testRayIntersect(QRAX_RayIntersection& hit) const
{
    QRAX_VoxelSpaceIter walk(*this, *hit.ray);
    if (walk.done) {
        return false;
    }
    do {
        const int length = cellLengths[walk.currentCell];
        // The list is null for an empty cell, but then the length is 0 and the loop never reads
        // it.
        const QRAX_Primitive* const* list = cellLists[walk.currentCell].get();
        for (int i = 0; i < length; ++i) {
            if (list[i]->testRayIntersect(hit)) {
                // Any hit will do, so the walk stops at the first one without comparing distances.
                return true;
            }
        }
    } while (walk.Advance());
    return false;
}

void QRAX_VoxelScene::allRayIntersectInit(QRAX_RayIntersection* record)
{
    // The progress of the enumeration is kept in the scene itself, which is why this and next()
    // are not const, unlike the two queries above.
    allHits.Init(record);
}

bool QRAX_VoxelScene::next()
{
    return allHits.Next(*this);
}
