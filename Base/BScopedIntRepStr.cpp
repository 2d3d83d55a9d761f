/*
 * Holds a private heap copy of a text, replaced by Set and freed by EmptyStr or the destructor.
 */
#include "Base/BScopedIntRepStr.h"

#include <cstring>
#include <new>

BScopedIntRepStr::BScopedIntRepStr(const char* text) : mData(nullptr)
{
    Set(text);
}

BScopedIntRepStr::~BScopedIntRepStr()
{
    delete[] mData;
}

void BScopedIntRepStr::Set(const char* text)
{
    char* copy = nullptr;
    if (text) {
        size_t n = std::strlen(text) + 1;
        copy = new (std::nothrow) char[n];
        if (copy)
            std::memcpy(copy, text, n);
    }
    // Freed only after copying, so text may point into the held string.
    delete[] mData;
    mData = copy;
}

void BScopedIntRepStr::EmptyStr()
{
    delete[] mData;
    mData = nullptr;
}
