// HBVO_Optimizer: arranges the wrapped primitives of a bounding-volume hierarchy into a tree of groups,
// binary by a full surface-area sweep over three presorted index lists, then widened to about four-way.
// Borrows the caller's objects; the groups it returns belong to the caller (HBVO_Group::cleanup).
#pragma once

#include "raytrace/QRAX_Primitive.h"

#include <vector>

// A box for building: minimum and maximum per axis, in the order x, y, z.
struct HBVO_AABox {
    HBVO_AABox() = default;  // all zeros, empty
    HBVO_AABox(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax);

    float surfaceArea() const;
    float volume() const;
    // Empty when two or more extents are at most 1e-20: a point or a segment, not a flat rectangle.
    void updateEmpty();
    // Grows to take in `other`; an empty box is replaced by it instead. A box that grows stays
    // non-empty, so its flag needs no new look.
    void takeIn(const HBVO_AABox& other)
    {
        if (empty) {
            *this = other;
        } else {
            grow(other.bounds);
        }
    }
    // Per axis the smaller minimum and the larger maximum of this box and six bounds.
    void grow(const float* other)
    {
        for (unsigned i = 0; i < 6; i += 2) {
            bounds[i] = other[i] < bounds[i] ? other[i] : bounds[i];
            bounds[i + 1] = other[i + 1] > bounds[i + 1] ? other[i + 1] : bounds[i + 1];
        }
    }
    float centre(unsigned axis) const { return (bounds[2 * axis] + bounds[2 * axis + 1]) * 0.5f; }

    float bounds[6] = {0, 0, 0, 0, 0, 0};  // x min, x max, y min, y max, z min, z max
    bool empty = true;
};

// One primitive of the build, or (as HBVO_Group) a node of the build tree.
class HBVO_Object {
public:
    HBVO_Object() = default;
    HBVO_Object(const HBVO_AABox& box, const QRAX_Primitive* primitive) : box(box), primitive(primitive) {}
    virtual ~HBVO_Object() { primitive = nullptr; }
    HBVO_Object(const HBVO_Object&) = default;
    HBVO_Object& operator=(const HBVO_Object&) = default;

    virtual HBVO_AABox updateBoundingVolume(int level);
    virtual void cleanup() {}
    virtual bool isGroup() const { return false; }

    HBVO_AABox box;
    const QRAX_Primitive* primitive = nullptr;  // borrows; null in a group
};

class HBVO_Group : public HBVO_Object {
public:
    HBVO_Group() = default;
    // Frees the members array only, never the members.
    ~HBVO_Group() override;
    HBVO_Group(const HBVO_Group&) = delete;
    HBVO_Group& operator=(const HBVO_Group&) = delete;

    // The members' boxes from the bottom up; the result becomes this group's box.
    HBVO_AABox updateBoundingVolume(int level) override;
    // Destroys every group below and this one; objects stay with their owner.
    void cleanup() override;
    bool isGroup() const override { return true; }
    // Takes ownership of the array (made with array-new), freeing the previous one.
    void setMembers(HBVO_Object** list, unsigned count);

    HBVO_Object** members = nullptr;  // owns the array, not the members
    unsigned memberCount = 0;
};

// An inclusive range of positions in the sorted index lists.
struct HBVO_VectorIndices {
    unsigned first;
    unsigned last;
};

class HBVO_Optimizer {
public:
    HBVO_Optimizer(HBVO_Object* objects, unsigned count, unsigned depthLimit, unsigned leafSize,
                   unsigned mergeDepth);

    // The merged tree; always a group (empty with no objects).
    HBVO_Group* getHierarchy() { return optimize(); }
    HBVO_Group* optimize();
    // A root group with one group per leaf of the binary tree, left to right.
    HBVO_Group* getGroupList() { return optimizeGroups(); }
    HBVO_Group* optimizeGroups();

    // Centres of objects a and b on `axis`: -1, 0 or 1.
    static int compareCentres(const HBVO_Object* objects, unsigned axis, unsigned a, unsigned b);

private:
    // An object's box beside its index, so that the sweeps and partitions read the lists in order.
    struct Item {
        float bounds[6];
        unsigned index;
    };
    struct TreeNode {
        unsigned a = 0, b = 0;  // a leaf's first and last position, or an inner node's two records
        bool leaf = true;
    };

    void setupNodes();
    void prepare();
    void optimize(const HBVO_VectorIndices& range, unsigned depth, unsigned record);
    float splitCosts(const Item* list, const HBVO_VectorIndices& range, unsigned& size);
    HBVO_Object* buildTree(unsigned record);
    void merge(HBVO_Group* group, unsigned level);
    void mergeLevels(HBVO_Group* group, std::vector<HBVO_Object*>& list, unsigned level);
    unsigned countLeafs(unsigned record) const;
    void buildGroups(unsigned record, unsigned& next, HBVO_Group* root);
    HBVO_Group* groupOf(const Item* items, unsigned count) const;  // of the items' objects
    void release();

    static constexpr unsigned kAxes = 3;
    unsigned depthLimit;
    unsigned leafSize;
    unsigned mergeDepth;
    HBVO_Object* objects;  // borrows
    unsigned objectCount;
    // Work arrays, only while a build runs.
    std::vector<Item> sorted[kAxes];  // per axis, the objects by box centre
    std::vector<Item> scratch;
    std::vector<unsigned char> sideFlags;  // per object, 1 when on the right of the current split
    std::vector<float> leftCosts, rightCosts;
    std::vector<TreeNode> tree;  // 2 n records
};
