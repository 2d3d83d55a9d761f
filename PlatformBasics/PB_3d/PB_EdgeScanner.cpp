/*
 * Finds a span procedure by linear scan, so the rows need no sorting.
 */
#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"

PB_ScanProc PB_FindEdgeScanner(const SPB_EdgeScannerRow* rows, size_t count, uint8_t pixelClass,
                               uint8_t scannerClass, uint32_t mask)
{
    // The first of duplicate keys wins; a zero count never reads rows.
    for (size_t i = 0; i < count; ++i)
        if (rows[i].pixelClass == pixelClass && rows[i].scannerClass == scannerClass && rows[i].mask == mask)
            return rows[i].proc;
    return nullptr;
}
