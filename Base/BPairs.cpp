/*
 * Files each pair under its smaller id, so (5, 2) and (2, 5) both reach list 2. Adding, testing
 * and deleting order the ids first, and the lookups rely on AddPair keeping the lists ascending,
 * since they search by halving. The table grows as far as the largest smaller id needs, and
 * deleting pairs never shortens it.
 */
#include "Base/BPairs.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

namespace {

const char kBPairsSrc[] = "Base/BPairs";

// Lower bound of b in an ascending list.
int32_t LowerBound(const BArray<int>& list, int b)
{
    // Gives Count() when every entry is below b, so callers test the index before reading list[i].
    // In {3, 7, 9} a search for 7 narrows 0..3 to 0..1 to 1..1 and gives 1.
    int32_t low = 0, high = list.Count();
    while (low < high) {
        int32_t mid = low + (high - low) / 2;
        if (list[mid] < b) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

void Order(int& a, int& b)
{
    if (a > b) {
        int t = a;
        a = b;
        b = t;
    }
}

}  // namespace

BPairs::BPairs() : BArray<BArray<int>>(8, 256) {}

BPairs::~BPairs() = default;

void BPairs::AddPair(int a, int b)
{
    if (a == b) {
        PB_CallAssert_(kBPairsSrc, __LINE__);
        return;
    }
    Order(a, b);
    if (a < 0)
        return;
    // From an empty table, a = 300 asks for 256 slots first, then for 301 if that is too few. a +
    // 1 cannot overflow, because a is below b here.
    if (a >= Count()) {
        int64_t room = static_cast<int64_t>(Count()) + 256;
        if (room > INT32_MAX)
            return;
        if (!Resize(static_cast<int32_t>(room), true))
            return;
        if (a + 1 > Capacity() && !Resize(a + 1, true))
            return;
        // The new slots hold default lists: empty, with room for 8 ids.
        SetCount(a + 1);
    }
    BArray<int>& list = (*this)[a];
    if (list.Count() == 0) {
        list.SetGrowBy(256);
        list.Append(b);
        return;
    }
    int32_t i = 0;
    while (i < list.Count() && list[i] < b)
        ++i;
    if (i < list.Count() && list[i] == b)
        return;
    list.Insert(i, b);
}

bool BPairs::IsPairExist(int a, int b) const
{
    Order(a, b);
    if (a < 0 || a >= Count())
        return false;
    const BArray<int>& list = (*this)[a];
    if (list.Count() == 0)
        return false;
    int32_t i = LowerBound(list, b);
    return i < list.Count() && list[i] == b;
}

void BPairs::DelPair(int a, int b)
{
    if (a == b) {
        PB_CallAssert_(kBPairsSrc, __LINE__);
        return;
    }
    Order(a, b);
    if (a < 0 || a >= Count())
        return;
    BArray<int>& list = (*this)[a];
    int32_t i = LowerBound(list, b);
    if (i >= list.Count() || list[i] != b)
        return;
    // RemoveAt shrinks the list's storage to its count when it falls below half its room.
    list.RemoveAt(i);
}

void BPairs::DelPairsInvolvingId(int id)
{
    if (id >= 0 && id < Count())
        (*this)[id].RemoveAll();
    // List a holds only ids above a, so lists from id upwards cannot contain id. A negative id
    // skips the loop.
    int32_t smaller = id < Count() ? id : Count();
    for (int32_t a = 0; a < smaller; ++a) {
        BArray<int>& list = (*this)[a];
        int32_t i = LowerBound(list, id);
        if (i < list.Count() && list[i] == id)
            list.RemoveAt(i);
    }
}

void BPairs::Clear()
{
    for (int32_t a = 0; a < Count(); ++a)
        (*this)[a].RemoveAll();
}
