// RV_ArrayList: ordered, growable list of untyped pointers, counted from 0; the general container.
// Owns its pointer array only, never the items: owners delete their parts before clearing the list.
#pragma once

class RV_ArrayList {
public:
    RV_ArrayList();
    RV_ArrayList(const RV_ArrayList& other);  // copies the pointers, not the items
    RV_ArrayList& operator=(const RV_ArrayList& other);
    virtual ~RV_ArrayList();  // frees the array, not the items

    int Count() const { return fCount; }

    // The item at the index; null for an index outside 0..Count()-1.
    void* operator[](int index) const { return (index >= 0 && index < fCount) ? fItems[index] : nullptr; }

    void Add(void* item);                   // appends; doubles the capacity when full
    void Add(void* item, int index);        // inserts before index; appends unless 0 <= index < Count()
    void AddIfUnique(void* item);           // appends unless the same pointer is present
    void ReplaceAt(int index, void* item);  // an index outside the list is ignored
    void* RemoveAt(int index);              // returns the removed item; null outside the list
    void Remove(void* item);                // removes the first occurrence only
    void RemoveRange(int start, int n);     // the range is clipped to the list

    bool ContainsItem(void* item) const;
    int IndexOf(void* item) const;  // first occurrence, or -1

    // Moves the items into a new array of the given capacity (never below Count(), at least 1).
    void ExpandList(int capacity);

    void Clear();  // count 0; the capacity stays

    // Releases every item with free() (RV_Memory::Free) and empties the list. Only for items that are
    // plain blocks from RV_Memory::Alloc or malloc: no destructor runs. Objects made with new must be
    // deleted by their owner through their own type before the list is cleared.
    void DeleteAll();

protected:
    int fCount;     // items in the list
    int fCapacity;  // slots allocated in fItems; fCount <= fCapacity
    void** fItems;  // owns the array; borrows the items
};
