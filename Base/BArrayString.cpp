/*
 * Keeps strings in one block of constructed slots, of which the first mCount are in use. Add picks
 * the position, by binary search when the array is sorted, and Insert makes room through Grow and
 * shifts the later strings up. Copying goes through Add too, so a target follows its own sorted
 * setting rather than the source's. Sort(descending) records its direction in a variable shared by
 * all arrays, and DoSort reads it back.
 */
#include "Base/BArrayString.h"

#include "Base/BStringUtils.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const char kBArrayStringSrc[] = "Base/BArrayString";

// The direction of the last Sort(descending), which DoSort reuses. Unsynchronised: string
// arrays are sorted by one thread at a time.
bool gs_sortAscending = true;

// Binary search with strcmp over [0, count): the place of `text`; at an equal string the
// search stops there.
uint32_t SearchSorted(const BString* items, uint32_t count, const char* text, bool* found)
{
    uint32_t low = 0, high = count;
    *found = false;
    // Strings below low sort before the text and those from high on sort after it. For "d" in
    // {"a", "c", "e"}, mid 1 sets low to 2, mid 2 sets high to 2, and 2 is the insertion place.
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        int r = std::strcmp(text, items[mid].c_str());
        if (r < 0) {
            high = mid;
        } else if (r > 0) {
            low = mid + 1;
        } else {
            *found = true;
            return mid;
        }
    }
    return low;
}

}  // namespace

BArrayString::BArrayString(bool sorted) : mCapacity(0), mCount(0), mItems(nullptr), mSorted(sorted) {}

BArrayString::BArrayString(const BArrayString& other)
    : mCapacity(0), mCount(0), mItems(nullptr), mSorted(other.mSorted)
{
    *this = other;
}

BArrayString& BArrayString::operator=(const BArrayString& other)
{
    if (this == &other)
        return *this;
    // Copy adds to the array, so the old strings must be gone first. mSorted is left as it was.
    if (mItems)
        Clear();
    Copy(other);
    return *this;
}

BArrayString::~BArrayString()
{
    delete[] mItems;
}

void BArrayString::Copy(const BArrayString& other)
{
    if (this == &other)
        return;
    // Reserving up front spares repeated growth; 16 strings or fewer fit the first block that Grow
    // allocates.
    if (other.mCount > 16)
        Alloc(other.mCount);
    for (uint32_t i = 0; i < other.mCount; ++i)
        Add(other.mItems[i]);
}

uint32_t BArrayString::Add(const BString& s)
{
    uint32_t index = mCount;
    if (mSorted) {
        bool found;
        index = SearchSorted(mItems, mCount, s.c_str(), &found);
    }
    Insert(s, index);
    return index;
}

void BArrayString::Insert(const BString& s, uint32_t index)
{
    // The index is taken as given. In a sorted array it must be the place SearchSorted finds, or
    // later searches can miss strings.
    if (index > mCount) {
        PB_CallAssert_(kBArrayStringSrc, __LINE__);
        return;
    }
    BString keep(s);  // s may be one of this array's slots, which Grow moves
    Grow();
    if (mCount >= mCapacity)
        return;  // no storage could be had
    // Runs from the top down so that each slot is moved on before it is overwritten.
    for (uint32_t i = mCount; i > index; --i)
        mItems[i] = std::move(mItems[i - 1]);
    mItems[index] = std::move(keep);
    ++mCount;
}

void BArrayString::RemoveAt(uint32_t index)
{
    if (index >= mCount)
        return;
    for (uint32_t i = index; i + 1 < mCount; ++i)
        mItems[i] = std::move(mItems[i + 1]);
    --mCount;
    // The slot past the new end is cleared at once, so a removed last string does not linger in
    // unused storage.
    mItems[mCount].Clear();
}

void BArrayString::Remove(const char* text)
{
    // Removes one match at most; further equal strings stay.
    int i = Index(text, true, false);
    if (i >= 0)
        RemoveAt(static_cast<uint32_t>(i));
}

int BArrayString::Index(const char* text, bool caseSensitive, bool fromEnd) const
{
    // A null text is looked up as the empty string here, whereas SubStrIndex answers -1 for it.
    if (!text)
        text = "";
    if (mSorted) {
        bool found;
        uint32_t i = SearchSorted(mItems, mCount, text, &found);
        return found ? static_cast<int>(i) : -1;
    }
    if (fromEnd) {
        // Testing before the decrement lets the unsigned index reach 0 and stop without wrapping
        // round.
        for (uint32_t i = mCount; i-- > 0;) {
            if (mItems[i].IsSameAs(text, caseSensitive))
                return static_cast<int>(i);
        }
    } else {
        for (uint32_t i = 0; i < mCount; ++i) {
            if (mItems[i].IsSameAs(text, caseSensitive))
                return static_cast<int>(i);
        }
    }
    return -1;
}

int BArrayString::SubStrIndex(const char* text) const
{
    if (!text)
        return -1;
    for (uint32_t i = 0; i < mCount; ++i) {
        if (mItems[i].Find(text) >= 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool BArrayString::operator==(const BArrayString& other) const
{
    // Order matters, but capacity and the sorted setting play no part in equality.
    if (mCount != other.mCount)
        return false;
    for (uint32_t i = 0; i < mCount; ++i) {
        if (std::strcmp(mItems[i].c_str(), other.mItems[i].c_str()) != 0)
            return false;
    }
    return true;
}

// Sorting moves buffer references only. The order of strings that compare equal is not
// defined (equal under strcmp means identical text).
void BArrayString::SortWith(bool ascending, CompareFunction compare)
{
    if (mCount < 2)
        return;
    std::sort(mItems, mItems + mCount, [ascending, compare](const BString& a, const BString& b) {
        int r = compare ? compare(a, b) : std::strcmp(a.c_str(), b.c_str());
        // A caller's compare function fixes its own order, so the direction applies to strcmp
        // alone.
        if (!compare && !ascending)
            r = -r;
        // The strict test makes equal strings answer false both ways, which std::sort requires.
        return r < 0;
    });
}

void BArrayString::Sort(bool descending)
{
    // After a.Sort(true), b.DoSort() sorts b descending as well. Sorting with a compare function
    // leaves this untouched.
    gs_sortAscending = !descending;
    SortWith(gs_sortAscending, nullptr);
}

void BArrayString::Sort(CompareFunction compare)
{
    SortWith(true, compare);
}

void BArrayString::DoSort()
{
    SortWith(gs_sortAscending, nullptr);
}

void BArrayString::Alloc(uint32_t n)
{
    // Drops the present contents: this reserves n empty slots and leaves the count at 0.
    delete[] mItems;
    mItems = nullptr;
    mCapacity = 0;
    mCount = 0;
    if (n == 0)
        return;
    mItems = new (std::nothrow) BString[n];
    if (mItems)
        mCapacity = n;
}

// Growth: 16 slots for an array without storage; otherwise half the capacity above 15 slots,
// 16 at or below, never more than 4,096 slots at once.
void BArrayString::Grow()
{
    if (mCount < mCapacity)
        return;
    uint32_t step;
    if (!mItems || mCapacity == 0) {
        step = 16;
    } else {
        // From no storage the capacity runs 16, 24, 36, 54; a block of 10 grows to 26, and one of
        // 10000 to 14096 because of the cap.
        step = mCapacity > 15 ? mCapacity / 2 : 16;
        if (step > 4096)
            step = 4096;
    }
    uint32_t newCapacity = mCapacity + step;
    BString* items = new (std::nothrow) BString[newCapacity];
    // On failure the array stays as it was, which Insert detects by the count still equalling the
    // capacity.
    if (!items)
        return;
    for (uint32_t i = 0; i < mCount; ++i)
        items[i] = std::move(mItems[i]);
    delete[] mItems;
    mItems = items;
    mCapacity = newCapacity;
}

void BArrayString::Shrink()
{
    if (mCapacity == mCount)
        return;
    BString* items = nullptr;
    if (mCount) {
        items = new (std::nothrow) BString[mCount];
        // Without a new block the larger one is kept and nothing is lost.
        if (!items)
            return;
        for (uint32_t i = 0; i < mCount; ++i)
            items[i] = std::move(mItems[i]);
    }
    delete[] mItems;
    mItems = items;
    mCapacity = mCount;
}

void BArrayString::Free()
{
    // Count and storage stay, so the indexes remain valid after this.
    for (uint32_t i = 0; i < mCount; ++i)
        mItems[i].Clear();
}

void BArrayString::Empty()
{
    // Free walks the slots in use, so it has to run before the count is zeroed. The storage is
    // kept for reuse, unlike in Clear.
    Free();
    mCount = 0;
}

void BArrayString::Clear()
{
    Free();
    mCount = 0;
    mCapacity = 0;
    delete[] mItems;
    mItems = nullptr;
}

const BString& BArrayString::Item(uint32_t index) const
{
    if (index >= mCount) {
        // Static because the caller receives a reference that must outlive this call.
        static const BString kNone;
        PB_CallAssert_(kBArrayStringSrc, __LINE__);
        return kNone;
    }
    return mItems[index];
}
