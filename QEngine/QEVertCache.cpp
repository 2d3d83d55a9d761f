/*
 * Keeps vertex positions in a binary file of one header and equal-sized slots, with the naming,
 * copying and byte-order helpers around it. After an existing file is opened, ReadHeader fills the
 * in-memory header and returns the header size that ReadSlot needs to find a slot. WriteSlot puts
 * the in-memory header on disk along with the slot, so NoteStored has to come before it for that
 * write to carry the new frame range. Slots are plain indexes here; the caller maps frames to
 * them.
 */
#include "QEngine/QEVertCache.h"

#include "QEngine/QEGlobals.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace {

bool Seek(FILE* f, int64_t offset)
{
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// The multiplication runs in 64 bits, so a large cache does not overflow it. With a 20-byte header
// and 100 vertices, slot 3 starts at 20 + 3 x 100 x 12 = 3620.
int64_t SlotOffset(int32_t headerSize, int64_t slot, int n)
{
    return headerSize + slot * static_cast<int64_t>(n) * QEVertCache::kVertexBytes;
}

}  // namespace

// ==== cache state ===============================================================================

QEVertCache::QEVertCache(int32_t unsetFirstFrame) : mUnsetFirst(unsetFirstFrame)
{
    ResetHeader();
    oldHeader[0] = 0;
    oldHeader[1] = unsetFirstFrame;
    oldHeader[2] = -1;
}

void QEVertCache::ResetHeader()
{
    header[0] = kMagic;
    header[1] = 1;
    ResetCounts();
}

void QEVertCache::ResetCounts()
{
    header[2] = 0;
    header[3] = mUnsetFirst;
    header[4] = -1;
}

// The last frame is the one stored most recently, whatever its number, while the first is set
// once. With -1 as the unset value, storing 5 and then 6 turns (-1, -1) into (5, 5) and then (5,
// 6).
void QEVertCache::NoteStored(int32_t frame)
{
    header[4] = frame;
    if (header[3] == mUnsetFirst)
        header[3] = frame;
}

void QEVertCache::Close()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

bool QEVertCache::OpenExisting(const std::string& path)
{
    Close();
    if (path.empty())
        return false;
    file = std::fopen(path.c_str(), "r+b");
    return file != nullptr;
}

// The flag keeps a second call from copying the saved file over slots written to the working copy
// in the meantime.
bool QEVertCache::CopySavedTo(const std::string& destination)
{
    if (!QEFileOpensForUpdate(finalPath))
        return false;
    if (!copiedToWorking)
        MacCopyFile(finalPath.c_str(), destination.c_str());
    copiedToWorking = true;
    return true;
}

bool QEVertCache::Create(const std::string& path, const VERTEX* positions, int n, int frameCount,
                         bool seekEachSlot)
{
    Close();
    if (path.empty() || !(file = std::fopen(path.c_str(), "w+b")))
        return false;
    header[2] = std::max(0, frameCount);
    header[3] = mUnsetFirst;
    header[4] = -1;
    std::fwrite(header, sizeof header, 1, file);
    for (int k = 0; k < frameCount && n > 0 && positions; ++k) {
        if (seekEachSlot && !Seek(file, SlotOffset(kHeaderSize, k, n)))
            fseeko(file, 0, SEEK_END);
        std::fwrite(positions, kVertexBytes, static_cast<size_t>(n), file);
    }
    std::fflush(file);
    return true;
}

int32_t QEVertCache::ReadHeader()
{
    if (!file)
        return -1;
    Seek(file, 0);
    if (std::fread(header, 1, sizeof header, file) == sizeof header && header[0] == kMagic)
        return kHeaderSize;
    // The older form: a 12-byte header; a short read keeps what was read.
    readingOldForm = true;
    // The first attempt moved the file position and may have overwritten the header fields, which
    // are refilled below from the older form.
    Seek(file, 0);
    oldHeader[0] = 0;
    oldHeader[1] = mUnsetFirst;
    oldHeader[2] = -1;
    const size_t got = std::fread(oldHeader, 1, sizeof oldHeader, file);
    header[0] = kMagic;
    header[1] = 1;
    header[2] = oldHeader[0];
    header[3] = oldHeader[1];
    header[4] = oldHeader[2];
    readingOldForm = false;
    return got == sizeof oldHeader ? kOldHeaderSize : -1;
}

// The division drops a slot cut short at the end: for 100 vertices, a 3020-byte file with a
// 20-byte header gives 3000 / 1200 = 2 slots.
int64_t QEVertCache::SlotsInFile(int32_t headerSize, int n) const
{
    if (!file || n <= 0)
        return 0;
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || st.st_size < headerSize)
        return 0;
    return (static_cast<int64_t>(st.st_size) - headerSize) / (static_cast<int64_t>(n) * kVertexBytes);
}

// The -1 that ReadHeader returns on failure is refused by the headerSize test. The conditions run
// left to right, so positions is not touched unless the whole slot lies in the file.
bool QEVertCache::ReadSlot(int32_t headerSize, int64_t slot, VERTEX* positions, int n)
{
    // The header's counts come from the file: the slot is checked against the file's size first.
    return file && positions && n > 0 && headerSize > 0 && slot >= 0 && slot < SlotsInFile(headerSize, n) &&
           Seek(file, SlotOffset(headerSize, slot, n)) &&
           std::fread(positions, kVertexBytes, static_cast<size_t>(n), file) == static_cast<size_t>(n);
}

bool QEVertCache::WriteSlot(int64_t slot, const VERTEX* positions, int n)
{
    if (!file || !positions || n <= 0)
        return false;
    // Besides finding the header, this is the positioning call that C requires on an update stream
    // when a write follows a read.
    Seek(file, 0);
    std::fwrite(header, sizeof header, 1, file);
    if (!Seek(file, SlotOffset(kHeaderSize, slot, n)))
        fseeko(file, 0, SEEK_END);
    // A full disk may first show at the flush, so it counts toward the result. It also makes the
    // new size visible to SlotsInFile, which asks the system and does not see buffered bytes.
    return std::fwrite(positions, kVertexBytes, static_cast<size_t>(n), file) == static_cast<size_t>(n) &&
           std::fflush(file) == 0;
}

// ==== names and files ===========================================================================

std::string QEVertCacheBaseName(const char* scenePath)
{
    std::string path = scenePath ? scenePath : "";
    if (path.find('/') == std::string::npos) {
        std::string temp = QEUniverse::KorvuTempPath().GetFullPath().c_str();
        while (!temp.empty() && temp.back() == '/')
            temp.pop_back();
        path = temp + "/" + path;
    }
    const size_t dot = path.rfind('.');
    // A dot in a folder name does not count: /a/b.c/scene stays whole, while /a/b/scene.x becomes
    // /a/b/scene.
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        path.resize(dot);
    return path;
}

std::string QEVertCacheWorkingName(const std::string& saved)
{
    std::string temp = QEUniverse::KorvuTempPath().GetFullPath().c_str();
    while (!temp.empty() && temp.back() == '/')
        temp.pop_back();
    if (saved.empty() || temp.empty())
        return std::string();
    const size_t slash = saved.rfind('/');
    std::string stem = saved.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos)
        stem.resize(dot);
    // Room for the tag and the extension within a file name's 255 bytes.
    if (stem.size() > 200)
        stem.resize(200);
    // FNV-1a of the whole saved path: the caches of two scenes of one name stay apart.
    uint64_t hash = 14695981039346656037ull;
    // Bytes are taken as unsigned so that one above 127 is not sign-extended into the high bits.
    // The folder is hashed too, so /a/x.dyn and /b/x.dyn share the stem x but get different tags.
    for (const unsigned char c : saved) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char tag[24];
    std::snprintf(tag, sizeof tag, "-%016llx", static_cast<unsigned long long>(hash));
    return temp + "/" + stem + tag + ".tmp";
}

std::string QEVertCacheOwnerPart(const std::string& internalName)
{
    std::string owner = internalName;
    std::replace(owner.begin(), owner.end(), ':', '_');
    return owner;
}

bool QEFileSize(const char* path, int64_t* size)
{
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = static_cast<int64_t>(st.st_size);
    return true;
}

bool QEFileExists(const std::string& path)
{
    int64_t size = 0;
    return QEFileSize(path.c_str(), &size);
}

bool QEFileOpensForUpdate(const std::string& path)
{
    if (path.empty())
        return false;
    // This mode neither creates nor empties the file, and it fails on one that cannot be written.
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

void QERemoveFile(const std::string& path)
{
    if (!path.empty())
        std::remove(path.c_str());
}

void QESetCurrentScenePath(const char* scenePath)
{
    // The addresses are compared, not the text: strncpy must not copy a buffer onto itself.
    if (scenePath && scenePath != gCurrentScenePath) {
        std::strncpy(gCurrentScenePath, scenePath, sizeof gCurrentScenePath - 1);
        // strncpy writes no terminator when the path fills the space; a longer path is cut.
        gCurrentScenePath[sizeof gCurrentScenePath - 1] = '\0';
    }
}

bool QECopyFileBytes(FILE* in, FILE* out, int64_t bytes, size_t chunkSize)
{
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[chunkSize]);
    if (!chunk)
        return false;
    for (int64_t left = bytes; left > 0;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunkSize)));
        const size_t got = std::fread(chunk.get(), 1, want, in);
        if (got == 0 || std::fwrite(chunk.get(), 1, got, out) != got)
            return false;
        left -= static_cast<int64_t>(got);
    }
    return true;
}

int QECopyFileWith(const char* source, const char* destination,
                   const std::function<bool(FILE* in, FILE* out, int64_t size)>& body)
{
    int64_t size = 0;
    if (!QEFileSize(source, &size) || !destination)
        return -1;
    FILE* out = std::fopen(destination, "w+b");
    if (!out)
        return -1;
    FILE* in = std::fopen(source, "r+b");
    if (!in) {
        std::fclose(out);
        return -1;
    }
    int result = body(in, out, size) ? 0 : -1;
    std::fclose(in);
    // Closing writes out what is still buffered, so a write error can first appear here.
    if (std::fclose(out) != 0)
        result = -1;
    return result;
}

int MacCopyFile(const char* source, const char* destination)
{
    // 64 KiB chunks rather than one buffer of the whole file.
    return QECopyFileWith(source, destination, [](FILE* in, FILE* out, int64_t size) {
        return QECopyFileBytes(in, out, size, 64 * 1024);
    });
}

void ByteSwapInt(int32_t* value)
{
    if (!value)
        return;
    auto* b = reinterpret_cast<unsigned char*>(value);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void ByteSwapFloats(void* values, int32_t count, bool shortCount)
{
    if (!values)
        return;
    // The short form keeps the low 16 bits as unsigned: 65537 becomes 1 and -1 becomes 65535.
    const int32_t n = shortCount ? static_cast<int32_t>(static_cast<uint16_t>(count)) : count;
    auto* words = static_cast<int32_t*>(values);
    for (int32_t i = 0; i < n; ++i)
        ByteSwapInt(&words[i]);
}
