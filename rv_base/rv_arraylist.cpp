/*
 * Keeps an ordered run of pointers in one heap array, where the first fCount slots are in use and
 * the rest hold leftovers. Inserting and removing shift the tail so that no gaps appear. Growth
 * swaps in a larger array through ExpandList, so an address taken inside fItems does not outlive
 * it. Searches compare pointer values, not what they point to.
 */
#include "rv_base/rv_arraylist.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kRvArraylistInitialCapacity = 4;

// Capacity after doubling, kept inside int.
int GrownCapacity(int capacity)
{
    if (capacity < 1)
        return kRvArraylistInitialCapacity;
    // Doubling anything above INT_MAX / 2 would overflow a signed int.
    if (capacity > INT_MAX / 2)
        return INT_MAX;
    return capacity * 2;
}

}  // namespace

RV_ArrayList::RV_ArrayList()
    : fCount(0), fCapacity(kRvArraylistInitialCapacity), fItems(new void*[kRvArraylistInitialCapacity])
{}

RV_ArrayList::RV_ArrayList(const RV_ArrayList& other)
    : fCount(other.fCount), fCapacity(other.fCapacity), fItems(new void*[other.fCapacity])
{
    if (fCount > 0)
        std::memcpy(fItems, other.fItems, sizeof(void*) * fCount);
}

RV_ArrayList& RV_ArrayList::operator=(const RV_ArrayList& other)
{
    // memcpy must not be given the same array as source and target.
    if (this == &other)
        return *this;
    if (fCapacity < other.fCount)
        ExpandList(other.fCount);
    if (other.fCount > 0)
        std::memcpy(fItems, other.fItems, sizeof(void*) * other.fCount);
    fCount = other.fCount;
    return *this;
}

RV_ArrayList::~RV_ArrayList()
{
    delete[] fItems;
}

void RV_ArrayList::Add(void* item)
{
    if (fCount >= fCapacity)
        ExpandList(GrownCapacity(fCapacity));
    fItems[fCount++] = item;
}

void RV_ArrayList::Add(void* item, int index)
{
    if (index < 0 || index >= fCount) {
        Add(item);
        return;
    }
    if (fCount >= fCapacity)
        ExpandList(GrownCapacity(fCapacity));
    // Source and target overlap, hence memmove. With 5 items and index 2, slots 2–4 move to 3–5.
    std::memmove(fItems + index + 1, fItems + index, sizeof(void*) * (fCount - index));
    fItems[index] = item;
    fCount++;
}

void RV_ArrayList::AddIfUnique(void* item)
{
    if (!ContainsItem(item))
        Add(item);
}

void RV_ArrayList::ReplaceAt(int index, void* item)
{
    if (index >= 0 && index < fCount)
        fItems[index] = item;
}

void* RV_ArrayList::RemoveAt(int index)
{
    if (index < 0 || index >= fCount)
        return nullptr;
    void* item = fItems[index];
    std::memmove(fItems + index, fItems + index + 1, sizeof(void*) * (fCount - index - 1));
    fCount--;
    return item;
}

void RV_ArrayList::Remove(void* item)
{
    int index = IndexOf(item);
    if (index >= 0)
        RemoveAt(index);
}

void RV_ArrayList::RemoveRange(int start, int n)
{
    if (start < 0 || start >= fCount || n <= 0)
        return;
    // Compared with the remainder because start + n could overflow. With 10 items, start 7 and n 5
    // give n = 3.
    if (n > fCount - start)
        n = fCount - start;
    std::memmove(fItems + start, fItems + start + n, sizeof(void*) * (fCount - start - n));
    fCount -= n;
}

bool RV_ArrayList::ContainsItem(void* item) const
{
    return IndexOf(item) >= 0;
}

int RV_ArrayList::IndexOf(void* item) const
{
    for (int i = 0; i < fCount; i++) {
        if (fItems[i] == item)
            return i;
    }
    return -1;
}

void RV_ArrayList::ExpandList(int capacity)
{
    if (capacity < fCount)
        capacity = fCount;
    if (capacity < 1)
        capacity = 1;
    // Allocated before the old array is released, so a throwing new leaves the list unchanged.
    void** items = new void*[capacity];
    if (fCount > 0)
        std::memcpy(items, fItems, sizeof(void*) * fCount);
    delete[] fItems;
    fItems = items;
    fCapacity = capacity;
}

void RV_ArrayList::Clear()
{
    fCount = 0;
}

void RV_ArrayList::DeleteAll()
{
    // A block must be listed only once, or it would be freed twice; null entries are harmless to
    // free().
    for (int i = 0; i < fCount; i++)
        std::free(fItems[i]);
    fCount = 0;
}
