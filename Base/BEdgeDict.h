// BEdgeDict: open-addressing hash dictionary from an undirected edge (two vertex indices) to the
// first two faces on it; linear probing, doubled when half the slots are used. Owns its table.
#pragma once

#include <cstdint>

class BEdgeDict {
public:
    // One slot; free when lowVert is -1.
    struct Entry {
        int32_t lowVert;
        int32_t highVert;
        int32_t face0;
        int32_t face1;
    };

    explicit BEdgeDict(int size);
    ~BEdgeDict();
    BEdgeDict(const BEdgeDict&) = delete;
    BEdgeDict& operator=(const BEdgeDict&) = delete;

    // |(b * 79823 + a * 1400627) mod size| in wrapping 32-bit arithmetic.
    int32_t HashFunc(int32_t a, int32_t b) const;
    // The entry of the edge (either vertex order), or null.
    Entry* Find(int32_t a, int32_t b);
    // The entry of the edge, added (faces -1) when missing; null only out of memory.
    Entry* Enter(int32_t a, int32_t b);
    // Moves every entry into a new table of `size` slots.
    void ReHash(int size);
    // Records the face on the edge (a third face is dropped); 0, or -1 for a degenerate edge.
    int Add(int32_t face, int32_t a, int32_t b);

    int32_t Size() const { return mSize; }
    int32_t Count() const { return mCount; }

private:
    Entry* Probe(int32_t s, int32_t l);

    Entry* mTable;  // owns: mSize slots
    int32_t mSize;
    int32_t mCount;
};
