// BThreadedVoidPtrArray: a read-only view of another pointer list whose elements a function can
// be run over on several threads at once. Borrows the source list's slot storage for its
// lifetime (the source must not change meanwhile); owns its own 8 base slots, held aside.
#pragma once

#include "Base/BVoidPtrArray.h"

class BThreadedVoidPtrArray : public BVoidPtrArray {
public:
    explicit BThreadedVoidPtrArray(BVoidPtrArray* source);
    ~BThreadedVoidPtrArray() override;

    // Calls fn(element, data) once for every element, spread over `threads` threads (0 or less:
    // one per processor, never more threads than elements), and returns when every call has
    // returned. The calling thread makes none of the calls; their order is not defined, so fn
    // must tolerate concurrent calls on different elements.
    void DoForEach1Parallel(void (*fn)(void*, void*), void* data, int threads);

private:
    void** mSourceItems;  // borrows: the source list's slots
    void** mOwnItems;     // owns: the base list's own slots while the base points at the source's
};
