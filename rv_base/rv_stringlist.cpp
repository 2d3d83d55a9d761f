#include "rv_base/rv_stringlist.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

// Entries move between slots by swapping whole strings: each slot keeps owning exactly one array,
// a text given to Add may point into one of the entries, and no text is copied twice.

namespace {

constexpr int kRvStringlistInitialCapacity = 4;

inline const char* TextOrEmpty(const char* text)
{
    return text ? text : "";
}

}  // namespace

RV_StringList::RV_StringList()
    : mCount(0),
      mCapacity(kRvStringlistInitialCapacity),
      mStrings(new RV_String[kRvStringlistInitialCapacity])
{}

RV_StringList::RV_StringList(const RV_StringList& other)
    : mCount(other.mCount), mCapacity(other.mCapacity), mStrings(new RV_String[other.mCapacity])
{
    for (int i = 0; i < mCount; ++i)
        mStrings[i] = other.mStrings[i];
}

RV_StringList::RV_StringList(RV_StringList&& other) noexcept
    : mCount(other.mCount), mCapacity(other.mCapacity), mStrings(other.mStrings)
{
    other.mCount = 0;
    other.mCapacity = 0;
    other.mStrings = nullptr;
}

RV_StringList& RV_StringList::operator=(const RV_StringList& other)
{
    if (this != &other) {
        if (mCapacity < other.mCount)
            ExpandList(other.mCount);
        for (int i = 0; i < other.mCount; ++i)
            mStrings[i] = other.mStrings[i];
        mCount = other.mCount;
    }
    return *this;
}

RV_StringList& RV_StringList::operator=(RV_StringList&& other) noexcept
{
    if (this != &other) {
        delete[] mStrings;
        mCount = other.mCount;
        mCapacity = other.mCapacity;
        mStrings = other.mStrings;
        other.mCount = 0;
        other.mCapacity = 0;
        other.mStrings = nullptr;
    }
    return *this;
}

RV_StringList::~RV_StringList()
{
    delete[] mStrings;
}

const char* RV_StringList::operator[](int index) const
{
    if (index < 0 || index >= mCount)
        return "";
    return mStrings[index];
}

void RV_StringList::Add(const char* text)
{
    if (mCount == mCapacity) {
        if (mCapacity > INT_MAX / 2)
            return;
        ExpandList(mCapacity > 0 ? mCapacity * 2 : kRvStringlistInitialCapacity);
    }
    // The spare slot's array is not one of the entries' arrays, so text stays valid while copied.
    mStrings[mCount].Set(TextOrEmpty(text));
    ++mCount;
}

void RV_StringList::Add(const char* text, int index)
{
    if (index < 0 || index >= mCount) {
        Add(text);
        return;
    }
    Add(text);
    // Rotate the new last entry into place.
    for (int i = mCount - 1; i > index; --i)
        std::swap(mStrings[i], mStrings[i - 1]);
}

void RV_StringList::AddIfUnique(const char* text)
{
    if (IndexOf(text) < 0)
        Add(text);
}

void RV_StringList::ReplaceAt(int index, const char* text)
{
    if (index < 0 || index >= mCount)
        return;
    mStrings[index].Set(TextOrEmpty(text));
}

void RV_StringList::RemoveAt(int index)
{
    RemoveRange(index, 1);
}

void RV_StringList::RemoveRange(int start, int n)
{
    if (n <= 0 || start >= mCount)
        return;
    if (start < 0) {
        n += start;
        start = 0;
    }
    if (n > mCount - start)
        n = mCount - start;
    if (n <= 0)
        return;
    // The removed strings become spare slots at the end, keeping their storage.
    std::rotate(mStrings + start, mStrings + start + n, mStrings + mCount);
    mCount -= n;
}

int RV_StringList::IndexOf(const char* text) const
{
    text = TextOrEmpty(text);
    for (int i = 0; i < mCount; ++i) {
        if (std::strcmp(mStrings[i], text) == 0)
            return i;
    }
    return -1;
}

void RV_StringList::Sort()
{
    // Insertion sort: each entry moves towards the front while it is less than its predecessor,
    // so equal entries keep their order. strcmp compares bytes as unsigned values.
    for (int i = 1; i < mCount; ++i) {
        for (int j = i; j > 0 && std::strcmp(mStrings[j], mStrings[j - 1]) < 0; --j)
            std::swap(mStrings[j], mStrings[j - 1]);
    }
}

void RV_StringList::ExpandList(int capacity)
{
    if (capacity < mCount)
        capacity = mCount;
    RV_String* strings = new RV_String[capacity];
    for (int i = 0; i < mCount; ++i)
        strings[i] = std::move(mStrings[i]);
    delete[] mStrings;
    mStrings = strings;
    mCapacity = capacity;
}
