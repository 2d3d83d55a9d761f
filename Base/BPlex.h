// BPlex: a block of the hash maps' block allocator: a header linking the blocks (newest first)
// followed by room for n fixed-size elements. The chain's head owns every block after it.
#pragma once

struct BPlex {
    BPlex* next;  // the block allocated before this one

    // Room behind the header, aligned for any map association.
    void* data() { return this + 1; }

    // Allocates a block for n elements of elementSize bytes (global new[]) and links it in front
    // of `head`; null when n or elementSize is 0 (reported) or memory runs out.
    static BPlex* Create(BPlex*& head, unsigned n, unsigned elementSize);

    // Frees this block and every block after it.
    void FreeDataChain();
};

static_assert(sizeof(BPlex) % alignof(void*) == 0, "BPlex data must stay pointer aligned");
