#include "raytrace/QR_ABuffer.h"

#include "raytrace/QR_Platform.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

aB_block* NewBlock()
{
    if (QR_platform_injectedFailure()) {
        return nullptr;
    }
    auto* block = new (std::nothrow) aB_block;
    if (block != nullptr) {
        block->next = nullptr;
    }
    return block;
}

void DeleteChain(aB_block* block)
{
    while (block != nullptr) {
        aB_block* next = block->next;
        delete block;
        block = next;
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
    if (buffer->firstBlock == nullptr) {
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
    QR_platform_free(buffer->owner, buffer->cells);
    QR_platform_free(buffer->owner, buffer->results);
    buffer->firstBlock = buffer->currentBlock = nullptr;
    buffer->cells = nullptr;
    buffer->results = nullptr;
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

    // Sorted insertion: behind every fragment of equal or smaller depth.
    aB_pixel** link = &buffer->cells[cell];
    const float z = record->z;
    while (*link != nullptr && !(z < (*link)->z)) {
        link = &(*link)->next;
    }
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
