/*
 * Reads a folder through one helper, NextFromFolder, which skips "." and ".." and closes the
 * handle at the end. In sorted order the constructor drains that helper into fSorted, and
 * GetNextFile then only walks the vector.
 */
#include "rv_platform/rv_filelister.h"

#include <algorithm>
#include <cstring>

RV_FileLister::RV_FileLister(const char* folder, Order order)
    : fPath(folder),
      fIndex(1),
      fFolder(folder && *folder ? opendir(folder) : nullptr),
      fNextSorted(0),
      fUseSorted(order == kSorted)
{
    if (!fUseSorted)
        return;
    while (const char* name = NextFromFolder())
        fSorted.emplace_back(name);
    std::sort(fSorted.begin(), fSorted.end(),
              [](const RV_String& a, const RV_String& b) { return NameBefore(a, b); });
}

RV_FileLister::~RV_FileLister()
{
    if (fFolder)
        closedir(fFolder);
}

const char* RV_FileLister::GetNextFile()
{
    if (!fUseSorted)
        return NextFromFolder();
    if (fNextSorted >= fSorted.size())
        return nullptr;
    ++fIndex;
    fName = fSorted[fNextSorted++];
    return fName;
}

const char* RV_FileLister::NextFromFolder()
{
    while (fFolder) {
        const dirent* entry = readdir(fFolder);
        if (!entry) {
            closedir(fFolder);
            // The null handle makes later calls return null without another readdir.
            fFolder = nullptr;
            break;
        }
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        ++fIndex;
        fName = entry->d_name;
        return fName;
    }
    return nullptr;
}

bool RV_FileLister::NameBefore(const char* a, const char* b)
{
    // Only ASCII letters fold: the "C" locale's toupper, whatever locale the toolkit set.
    auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    // When one name ends first, its zero byte differs from the other's letter, so "ab" comes
    // before "abc" and neither string is read past its end.
    for (; *p || *q; ++p, ++q) {
        const int fp = fold(*p), fq = fold(*q);
        if (fp != fq)
            return fp < fq;
    }
    // Reached only when the folded names are equal: "A" then precedes "a".
    return strcmp(a, b) < 0;
}
