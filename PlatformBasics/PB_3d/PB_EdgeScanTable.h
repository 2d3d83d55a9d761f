// PB_EdgeScanTable: the variant table of the edge scanners: the ten rows of (pixel class, scanner
// class, cores with their suffix sets) as data, the 912 members gathered from the member units
// into one array sorted by key (built once for the process, on first use, from any thread), and
// the look-up of a key's member. The selections of the Gouraud, texture and environment
// scanners turn a render state into a key through PB_SelectEdgeScanner.
#pragma once

#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SPB_EdgeScanKey {
    uint8_t pixelClass;    // EPB_PixelClassId
    uint8_t scannerClass;  // EPB_ScannerClassId
    uint32_t mask;
};

bool operator<(const SPB_EdgeScanKey& a, const SPB_EdgeScanKey& b);
bool operator==(const SPB_EdgeScanKey& a, const SPB_EdgeScanKey& b);

// One row of the variant table, for its 32-bit pixel class; the 16-bit twin (id + 1) has the same
// masks with 0x80000080, the depth-only 0x4 and 0xC of every group excepted.
struct SPB_EdgeScanRowSpec {
    uint8_t pixelClass;  // the 32-bit class
    uint8_t scannerClass;
    uint8_t coreCount;
    uint32_t cores[15];  // a core with 0x20 takes the eight suffixes without blend, else all twelve
};
constexpr size_t kPB_EdgeScanRowCount = 10;
extern const SPB_EdgeScanRowSpec gPB_EdgeScanRows[kPB_EdgeScanRowCount];
constexpr size_t kPB_EdgeScanMemberCount = 912;

// Every key the rows expand to, in row order (32-bit class, then its twin).
std::vector<SPB_EdgeScanKey> PB_ExpandEdgeScanRows();

// The gathered members, sorted by key; kPB_EdgeScanMemberCount of them.
const SPB_EdgeScannerRow* PB_EdgeScanMembers();

// The member of a key; a key outside the table is a caller error (debug assertion), the empty
// procedure in release.
PB_ScanProc PB_FindEdgeScanner(const SPB_EdgeScanKey& key);

// The common selection: the member of `core` (a 32-bit class's core; alwaysBlend for cores that
// contain 0x20) for the scanner's draw flags, depth buffer, opacity and destination depth, with
// pixelClass32's 16-bit twin on 16-bit buckets; the empty procedure for combinations without one.
PB_ScanProc PB_SelectEdgeScanner(const CPB_Scanner& scanner, uint8_t pixelClass32, uint8_t scannerClass,
                                 uint32_t core, bool alwaysBlend);
