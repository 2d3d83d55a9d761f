#include "raytrace/QR_ABuffer.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_Platform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <sys/mman.h>

// ---- Depth index ----
// Walking a sorted list costs a cache miss per fragment passed, as a cell's records lie scattered
// over the blocks. So every cell keeps beside its list up to kIndexed of its fragments in list
// order with their depths. An insertion scans those depths and, while every fragment of the cell
// is indexed, writes the two links without reading a record; a longer list walks only the
// fragments between two indexed ones. The entry of a cell is valid while the cell's list is not
// empty: the first fragment of each bucket starts it afresh.

constexpr uint32_t kIndexed = 15;

struct alignas(64) aB_cellIndex {
    float z[kIndexed];   // depths of the indexed fragments, ascending as in the list
    uint32_t fragments;  // in the cell's list
    aB_pixel* at[kIndexed];
    uint32_t indexed;    // entries of z and at in use
    uint32_t rebuildAt;  // the fragment count at which the entries are spread again
};

namespace {

// Blocks after the first are made afresh in every bucket that needs them, and each page of them
// costs a fault; on a 2 MiB page most of a block costs one.
constexpr size_t kLargePage = size_t{2} << 20;

aB_block* NewBlock()
{
    if (QR_platform_injectedFailure()) {
        return nullptr;
    }
    void* memory = ::operator new(sizeof(aB_block), std::align_val_t(kLargePage), std::nothrow);
    if (memory == nullptr) {
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    madvise(memory, kLargePage, MADV_HUGEPAGE);  // advice only: small pages work the same
#endif
    auto* block = new (memory) aB_block;
    block->next = nullptr;
    return block;
}

void DeleteChain(aB_block* block)
{
    while (block != nullptr) {
        aB_block* next = block->next;
        block->~aB_block();
        ::operator delete(block, std::align_val_t(kLargePage));
        block = next;
    }
}

// Whether `a` goes in front of `b` at the same depth. Coincident surfaces (a sleeve over the arm
// it covers) and pieces meeting at a seam reach a bucket in the order the render threads split
// and handed over their objects, so arrival would decide such ties differently from run to run:
// they go by the objects' ids and lineages, which every thread count gives alike. One object's
// fragments keep the fixed order of its micropolygons.
bool TieFirst(const aB_pixel* a, const aB_pixel* b)
{
    const QR_Object* p = a->object;
    const QR_Object* q = b->object;
    if (p == q) {
        return false;
    }
    const int32_t pid = p != nullptr ? p->objectId : INT32_MIN, qid = q != nullptr ? q->objectId : INT32_MIN;
    if (pid != qid) {
        return pid < qid;
    }
    return (p != nullptr ? p->lineage : 0) < (q != nullptr ? q->lineage : 0);
}

bool InFront(const aB_pixel* a, const aB_pixel* b)
{
    return a->z < b->z || (a->z == b->z && TieFirst(a, b));
}

// The link before the first fragment the record goes in front of, from `link` up to `stop`.
aB_pixel** Behind(aB_pixel** link, const aB_pixel* stop, const aB_pixel* record)
{
    while (*link != stop && !InFront(record, *link)) {
        link = &(*link)->next;
    }
    return link;
}

// Indexes every s-th fragment of the list, s chosen so the entries cover it all, and again when
// the list has doubled, so a walk passes about fragments / kIndexed records.
void Reindex(aB_cellIndex& index, aB_pixel* head)
{
    uint32_t count = 0;
    for (const aB_pixel* p = head; p != nullptr; p = p->next) {
        ++count;
    }
    const uint32_t stride = (count + kIndexed - 1) / kIndexed;
    uint32_t entries = 0, position = 0;
    for (aB_pixel* p = head; p != nullptr; p = p->next, ++position) {
        if (position % stride == 0) {
            index.z[entries] = p->z;
            index.at[entries++] = p;
        }
    }
    index.fragments = count;
    index.indexed = entries;
    index.rebuildAt = 2 * std::max(count, kIndexed);
}

void InsertIndexed(aB_cellIndex& index, aB_pixel** head, aB_pixel* record)
{
    const float z = record->z;
    if (*head == nullptr) {
        *head = record;
        index.z[0] = z;
        index.at[0] = record;
        index.fragments = index.indexed = 1;
        index.rebuildAt = 2 * kIndexed;
        return;
    }
    const uint32_t entries = index.indexed;
    uint32_t j = 0;
    while (j < entries && !(z < index.z[j] || (z == index.z[j] && TieFirst(record, index.at[j])))) {
        ++j;
    }
    // The record goes after entry j - 1 and in front of entry j.
    aB_pixel** link = j == 0 ? head : &index.at[j - 1]->next;
    aB_pixel* stop = j < entries ? index.at[j] : nullptr;
    if (index.fragments > entries) {
        link = Behind(link, stop, record);
        stop = *link;
    }
    record->next = stop;
    *link = record;
    ++index.fragments;
    if (entries < kIndexed) {
        for (uint32_t k = entries; k > j; --k) {  // a handful of entries: no call to memmove
            index.z[k] = index.z[k - 1];
            index.at[k] = index.at[k - 1];
        }
        index.z[j] = z;
        index.at[j] = record;
        index.indexed = entries + 1;
    } else if (index.fragments >= index.rebuildAt) {
        Reindex(index, *head);
    }
}

}  // namespace

int aB_initABuffer(aBuffer* buffer)
{
    if (buffer == nullptr) {
        return 2;
    }
    const QR_Rect& r = buffer->bucketRect;
    float w = r.xmax - r.xmin, h = r.ymax - r.ymin;
    // Sizes beyond 2^15 cells a side are no bucket; NaN fails the tests too.
    if (!(w >= 1.0f && h >= 1.0f && w <= 32768.0f && h <= 32768.0f)) {
        return 2;
    }
    buffer->width = static_cast<int32_t>(w);
    buffer->height = static_cast<int32_t>(h);
    unsigned long cells =
        static_cast<unsigned long>(buffer->width) * static_cast<unsigned long>(buffer->height);
    buffer->cells = static_cast<aB_pixel**>(QR_platform_calloc(buffer->owner, cells, sizeof(aB_pixel*)));
    buffer->results = static_cast<float*>(QR_platform_calloc(buffer->owner, cells, 4 * sizeof(float)));
    buffer->firstBlock = buffer->cells != nullptr && buffer->results != nullptr ? NewBlock() : nullptr;
    buffer->currentBlock = buffer->firstBlock;
    buffer->blockUsed = 0;
    // Without memory for the index the lists are walked from their heads, as fast as before it.
    buffer->depthIndex = buffer->firstBlock != nullptr && !QR_platform_injectedFailure()
                             ? new (std::nothrow) aB_cellIndex[cells]
                             : nullptr;
    buffer->depthResolved = buffer->firstBlock != nullptr
                                ? static_cast<uint8_t*>(QR_platform_calloc(buffer->owner, cells, 1))
                                : nullptr;
    if (buffer->depthResolved == nullptr) {
        aB_disposeABuffer(buffer);
        return 2;
    }
    return 0;
}

int aB_disposeABuffer(aBuffer* buffer)
{
    if (buffer == nullptr) {
        return 0;
    }
    DeleteChain(buffer->firstBlock);
    delete[] buffer->depthIndex;
    QR_platform_free(buffer->owner, buffer->cells);
    QR_platform_free(buffer->owner, buffer->results);
    QR_platform_free(buffer->owner, buffer->depthResolved);
    buffer->depthResolved = nullptr;
    buffer->firstBlock = buffer->currentBlock = nullptr;
    buffer->cells = nullptr;
    buffer->results = nullptr;
    buffer->depthIndex = nullptr;
    buffer->blockUsed = 0;
    return 0;
}

int aB_disposeABufferPixels(aBuffer* buffer)
{
    if (buffer == nullptr) {
        return 0;
    }
    if (buffer->cells != nullptr) {
        memset(buffer->cells, 0,
               static_cast<size_t>(buffer->width) * static_cast<size_t>(buffer->height) * sizeof(aB_pixel*));
    }
    if (buffer->depthResolved != nullptr) {
        memset(buffer->depthResolved, 0,
               static_cast<size_t>(buffer->width) * static_cast<size_t>(buffer->height));
    }
    if (buffer->firstBlock != nullptr) {
        DeleteChain(buffer->firstBlock->next);
        buffer->firstBlock->next = nullptr;
    }
    buffer->currentBlock = buffer->firstBlock;
    buffer->blockUsed = 0;
    return 0;
}

int aB_indexAddPixel(int cell, aBuffer* buffer, aB_pixel* fragment)
{
    if (buffer == nullptr || fragment == nullptr || buffer->cells == nullptr ||
        buffer->currentBlock == nullptr || cell < 0 ||
        static_cast<long>(cell) >= static_cast<long>(buffer->width) * buffer->height) {
        return 0;
    }
    aB_cellIndex* index = buffer->depthIndex != nullptr ? &buffer->depthIndex[cell] : nullptr;
    if (index != nullptr) {  // its lines load while the record is found and copied
        __builtin_prefetch(index);
        __builtin_prefetch(&index->at[kIndexed - 1]);
    }
    if (buffer->blockUsed == QR_ABUFFER_BLOCK_RECORDS) {
        aB_block* next = buffer->currentBlock->next;
        if (next == nullptr) {
            next = NewBlock();
            if (next == nullptr) {
                return 2;
            }
            buffer->currentBlock->next = next;
        }
        buffer->currentBlock = next;
        buffer->blockUsed = 0;
    }
    aB_pixel* record = &buffer->currentBlock->records[buffer->blockUsed++];
    *record = *fragment;
    record->next = nullptr;

    // Sorted insertion: by depth, then by object (TieFirst), then behind what came before.
    aB_pixel** head = &buffer->cells[cell];
    if (index != nullptr) {
        InsertIndexed(*index, head, record);
        return 0;
    }
    aB_pixel** link = Behind(head, nullptr, record);
    record->next = *link;
    *link = record;
    return 0;
}

int aB_addPixel(int x, int y, aBuffer* buffer, aB_pixel* fragment)
{
    if (buffer == nullptr || x < 0 || y < 0 || x >= buffer->width || y >= buffer->height) {
        return 0;
    }
    return aB_indexAddPixel(y * buffer->width + x, buffer, fragment);
}
