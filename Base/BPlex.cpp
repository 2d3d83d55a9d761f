/*
 * Allocates and frees chained raw memory blocks; elements are neither constructed nor destroyed
 * here, which is left to the user of the block.
 */
#include "Base/BPlex.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstddef>
#include <new>

BPlex* BPlex::Create(BPlex*& head, unsigned n, unsigned elementSize)
{
    PB_ASSERT(n > 0 && elementSize > 0, "Base/BPlex");
    if (n == 0 || elementSize == 0)
        return nullptr;
    // Widened before multiplying, so the product is not cut to 32 bits on a 64-bit build. With an
    // 8-byte header, 10 elements of 24 bytes take 248 bytes.
    size_t bytes = sizeof(BPlex) + static_cast<size_t>(n) * elementSize;
    unsigned char* block = new (std::nothrow) unsigned char[bytes];
    if (!block)
        return nullptr;
    BPlex* p = new (block) BPlex;
    p->next = head;
    head = p;
    return p;
}

void BPlex::FreeDataChain()
{
    BPlex* p = this;
    while (p) {
        // Read before the block is freed, as the link lives inside it.
        BPlex* next = p->next;
        p->~BPlex();
        delete[] reinterpret_cast<unsigned char*>(p);
        p = next;
    }
}
