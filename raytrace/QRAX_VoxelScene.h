// QRAX_VoxelScene: the uniform-grid ray accelerator, a grid of cells over the scene's box each listing
// the primitives that touch it, walked cell by cell along a ray. Owns the cell lists; borrows the
// primitives. Built once on one thread, then read by every render thread at once.
#pragma once

#include "raytrace/QRAX_Accelerator.h"
#include "raytrace/QRAX_Primitive.h"

#include <memory>

// A box split into nx x ny x nz equal cells; cell (i, j, k) has the linear index i + j nx + k nx ny.
class QRAX_VoxelSpace : public QRAX_AABox {
public:
    QRAX_VoxelSpace() = default;  // empty: no cells
    virtual ~QRAX_VoxelSpace() = default;
    QRAX_VoxelSpace(const QRAX_VoxelSpace&) = default;
    QRAX_VoxelSpace& operator=(const QRAX_VoxelSpace&) = default;

    void init(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax, int cellsX, int cellsY,
              int cellsZ);

    int nx = 0, ny = 0, nz = 0;
    int cellCount = 0;  // 0 while the space is empty
    int sliceSize = 0;  // nx ny
    QRAX_Vector3 cellSize{0, 0, 0};
    QRAX_Vector3 invCellSize{0, 0, 0};
    QRAX_Vector3 halfCellSize{0, 0, 0};     // per axis max(half extent / cells, 1e-9)
    QRAX_Vector3 firstCellCenter{0, 0, 0};  // box minimum + half cell size
};

// One walk through the cells a ray crosses, in order (a three-dimensional digital differential
// analyser). Distances count from the ray's origin even when the ray starts outside the box.
class QRAX_VoxelSpaceIter {
public:
    QRAX_VoxelSpaceIter(const QRAX_VoxelSpace& space, const QRAX_Ray& ray);
    virtual ~QRAX_VoxelSpaceIter() = default;

    // To the next cell; false when the ray leaves the grid.
    bool Advance();

    double nextCrossing[3];  // ray distance where the ray leaves the current cell across this axis
    double spacing[3];       // ray distance between two faces normal to this axis
    int remainingSteps[3];   // cells still ahead on this axis
    int indexStep[3];        // change of the linear index per step on this axis; 0 without movement
    bool done = false;       // the ray never reaches a cell
    unsigned currentCell = 0;
    int currentAxis = 0;  // the axis whose face the ray crosses next

private:
    void ChooseAxis();
};

class QRAX_VoxelScene : public QRAX_VoxelSpace, public QRAX_Accelerator {
public:
    // How init turns the resolution into cells per axis.
    enum initMode : int {
        kSearchedCells = 0,  // about `resolution` cells in all, near-cubic, by binary search
        kLongestAxis = 1,    // `resolution` cells along the longest axis
        kShortestAxis = 2,   // `resolution` cells along the shortest axis
    };
    static constexpr long kMaxCells = 100000;
    // Above this many cells the longest- and shortest-axis modes fall back to the searched cells.
    static constexpr long kMaxModeCells = 1L << 22;

    QRAX_VoxelScene() = default;
    ~QRAX_VoxelScene() override;
    QRAX_VoxelScene(const QRAX_VoxelScene&) = delete;
    QRAX_VoxelScene& operator=(const QRAX_VoxelScene&) = delete;

    // Builds the grid over the primitives inside `box`. A resolution below 1 means one cell per
    // primitive, at most kMaxCells, in mode kSearchedCells (what a render passes). No primitives: no cells.
    void init(const QRAX_Primitive** primitives, unsigned count, const QRAX_AABox& box, long resolution,
              initMode mode);
    // Cells per axis from the half extents: the largest axis count in low..high whose grid of
    // near-cubic cells holds about `target` cells.
    static void computeExtends(double hx, double hy, double hz, int& cellsX, int& cellsY, int& cellsZ,
                               long target, long low, long high);

    bool rayIntersect(QRAX_RayIntersection& hit) const override;
    bool testRayIntersect(QRAX_RayIntersection& hit) const override;
    void allRayIntersectInit(QRAX_RayIntersection* record) override;
    bool next() override;

    virtual void createVoxels(const QRAX_Primitive** primitives, unsigned count, unsigned i0, unsigned i1,
                              unsigned j0, unsigned j1, unsigned k0, unsigned k1);
    virtual void topLevelCreateVoxels(const QRAX_Primitive** primitives, int count);
    // Keeps a copy of the list as the list of cell (i, j, k); a count below 1 stores nothing.
    virtual void store(const QRAX_Primitive** list, int count, unsigned i, unsigned j, unsigned k);

    // Halves the cell range on its longest span and fills each half.
    void subdivide(const QRAX_Primitive** primitives, unsigned count, unsigned i0, unsigned i1, unsigned j0,
                   unsigned j1, unsigned k0, unsigned k1);
    // Sorts the range's primitives to the sides of `plane` on `axis`; each lands on at least one.
    void primitivesInsideSplitBox(const QRAX_Primitive** primitives, unsigned count, const QRAX_AABox& box,
                                  const QRAX_Primitive** lower, unsigned& lowerCount,
                                  const QRAX_Primitive** upper, unsigned& upperCount, int axis, float plane);
    // The primitives whose boxIntersect with `box` is true, in order.
    static void primitivesInsideBox(const QRAX_Primitive** primitives, unsigned count, const QRAX_AABox& box,
                                    const QRAX_Primitive** out, unsigned& outCount);
    static std::unique_ptr<const QRAX_Primitive*[]> voxelObjectList(const QRAX_Primitive** list, int count);
    // The position of grid plane `index` on `axis`.
    float getPlaneVal(unsigned index, unsigned axis) const;
    // The box of cells i0..i1 x j0..j1 x k0..k1, 1e-9 wider on every side.
    QRAX_AABox getBox(unsigned i0, unsigned i1, unsigned j0, unsigned j1, unsigned k0, unsigned k1) const;

    // Read access for tests.
    int CellListLength(unsigned cell) const { return cellLengths[cell]; }
    const QRAX_Primitive* const* CellList(unsigned cell) const { return cellLists[cell].get(); }

private:
    std::unique_ptr<std::unique_ptr<const QRAX_Primitive*[]>[]> cellLists;  // owns, cellCount entries
    std::unique_ptr<int[]> cellLengths;
    QRAX_AllHits allHits;
};
