/*
 * Edits file names in the caller's buffers and converts between C, length-prefixed,
 * colon-separated and POSIX text. The extension functions build on ForceExtension:
 * SwapCompressionExtension picks the twin from a table and lets ForceExtension write it, and
 * DeleteExistingVersions uses that result to find the file to delete. StringEqual decodes both
 * texts with NextCodePoint and compares them through FoldCase, which shares one lazily created
 * locale. Most functions test their pointers first and report null through their return value.
 * Results are written without knowing the buffer's size, so callers must provide the room.
 */
#include "Base/BFileNameUtils.h"

#include "Base/BKorvuPath.h"
#include "Base/BPlatformGlue.h"
#include "Base/BStringUtils.h"
#include "Base/BaseEnviorment.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <string>
#include <vector>
#include <wctype.h>

namespace {

// The plain and compressed extensions of the 3D file kinds, tested in this order.
const char* const kCompressionPairs[][2] = {
    {"wf2", "wfz"}, {"wo2", "woz"}, {"wk2", "wkz"}, {"wg2", "wgz"}, {"we2", "wez"}, {"wn2", "wnz"},
    {"wr2", "wrz"}, {"wa2", "waz"}, {"wd5", "wdz"}, {"wb6", "wbz"}, {"obj", "wjz"},
};

// Packs four characters with the first in the highest byte: "wk2T" gives 0x776B3254. The array
// length 5 admits just four characters plus the terminator, so a literal of another length does
// not compile.
constexpr uint32_t Code(const char (&c)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(c[3]));
}

// These extensions carry their dot, unlike those in kCompressionPairs, because
// ExtensionMatchesType compares the caller's text with them directly.
const struct {
    uint32_t type;
    const char* ext;
} kTypeExtensions[] = {
    {Code("wk2T"), ".wk2"}, {Code("wk2Z"), ".wkz"}, {Code("wf2T"), ".wf2"}, {Code("wf2Z"), ".wfz"},
    {Code("we2T"), ".we2"}, {Code("we2Z"), ".wez"}, {Code("wn2T"), ".wn2"}, {Code("wn2Z"), ".wnz"},
    {Code("wa2T"), ".wa2"}, {Code("wa2Z"), ".waz"}, {Code("wg2T"), ".wg2"}, {Code("wg2Z"), ".wgz"},
    {Code("wr2T"), ".wr2"}, {Code("wr2Z"), ".wrz"}, {Code("wo2T"), ".wo2"}, {Code("wo2Z"), ".woz"},
    {Code("KV4S"), ".wqs"},
};

const size_t kPathBuffer = 1024;

// The result points into `text`, so callers can subtract to get the length before the dot; null
// when there is no dot.
const char* LastDot(const char* text)
{
    return BaseEnviorment::bsMBCS ? DBCSStrrchr(text, '.') : std::strrchr(text, '.');
}

// `size` must be at least 1, and `out` must really have that many bytes, since strncpy fills the
// rest with zeros after a short text. The last byte is set by hand because strncpy leaves a text
// that fills the space unterminated.
void CopyBounded(char* out, const char* text, size_t size)
{
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

// Decodes one UTF-8 character; false for an invalid sequence.
bool NextCodePoint(const unsigned char*& p, uint32_t* c)
{
    int extra;
    uint32_t v;
    if (*p < 0x80) {
        v = *p;
        extra = 0;
    } else if ((*p & 0xE0) == 0xC0 && *p >= 0xC2) {
        v = *p & 0x1F;
        extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
        v = *p & 0x0F;
        extra = 2;
    } else if ((*p & 0xF8) == 0xF0 && *p <= 0xF4) {
        v = *p & 0x07;
        extra = 3;
    } else {
        return false;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
        // A terminator inside a sequence fails this test too, so a truncated character stops the
        // decoding before it reads past the end of the text.
        if ((*p & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: C3 89 starts with 3 and ends as (3 << 6) | 9 =
        // 0xC9.
        v = (v << 6) | (*p & 0x3F);
    }
    // Rejects values written with more bytes than they need (E0 80 80 would decode to 0), values
    // above 0x10FFFF and surrogates. Two-byte forms need no test here because lead bytes C0 and C1
    // were refused above.
    if ((extra == 2 && v < 0x800) || (extra == 3 && (v < 0x10000 || v > 0x10FFFF)) ||
        (v >= 0xD800 && v <= 0xDFFF)) {
        return false;
    }
    *c = v;
    return true;
}

locale_t Utf8Locale()
{
    // Created on first use under call_once, so concurrent first calls share one locale. It stays
    // null when the system has no "C.UTF-8"; FoldCase then returns characters outside ASCII
    // unchanged, and they match only themselves.
    static locale_t loc = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr); });
    return loc;
}

uint32_t FoldCase(uint32_t c)
{
    if (c < 0x80)
        return static_cast<uint32_t>(std::tolower(static_cast<int>(c)));
    locale_t loc = Utf8Locale();
    return loc ? static_cast<uint32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

}  // namespace

// ==== extensions ================================================================================

void ForceExtension(char* path, const char* ext)
{
    if (!path)
        return;
    const char* dot = LastDot(path);
    // In "/v1.2/skin" the last dot belongs to a folder, so nothing is cut there and a new
    // extension is appended: "/v1.2/skin.wk2".
    bool cuttable = dot && !std::strchr(dot, '/');
    std::string result(path);
    if (ext) {
        if (dot && std::strcmp(dot + 1, ext) == 0)
            return;
        if (cuttable)
            result.resize(static_cast<size_t>(dot - path));
        result += '.';
        result += ext;
    } else {
        if (!cuttable)
            return;
        result.resize(static_cast<size_t>(dot - path));
    }
    // Written back in place: `path` needs room for its old text, a dot, the new extension and the
    // terminator.
    std::memcpy(path, result.c_str(), result.size() + 1);
}

BString ForceExtensionBString(const BString& path, const char* ext)
{
    // The 2 covers the dot and the terminator, the longest result being the whole path with the
    // extension appended.
    std::vector<char> buf(path.Length() + (ext ? std::strlen(ext) : 0) + 2);
    std::memcpy(buf.data(), path.c_str(), path.Length() + 1);
    ForceExtension(buf.data(), ext);
    return BString(buf.data());
}

void korvuGetExtension(const char* name, char* out)
{
    if (!name || !out)
        return;
    const char* dot = LastDot(name);
    // `out` must not overlap `name`, as strcpy does not allow it, and may need almost as much room
    // as the whole name.
    std::strcpy(out, dot ? dot + 1 : "");
}

char* BGetExtension(char* name, char* out)
{
    if (!name || !out)
        return name;
    const char* dot = std::strrchr(name, '.');
    std::strcpy(out, dot ? dot + 1 : "");
    // A name ending in a dot, such as "skin.", still returns `out`, holding the empty text; null
    // means there was no dot.
    return dot ? out : nullptr;
}

void SwapCompressionExtension(const char* src, char* dst)
{
    if (!src || !dst)
        return;
    // memmove lets `src` and `dst` be the same buffer. The swap needs no extra room because every
    // extension in the table has three characters.
    std::memmove(dst, src, std::strlen(src) + 1);
    const char* dot = LastDot(dst);
    if (!dot)
        return;
    const char* ext = dot + 1;
    for (const auto& pair : kCompressionPairs) {
        // Returning after the first hit matters: going on would test the extension just written
        // and could swap it back. "figure.WK2" becomes "figure.wkz".
        if (bsStricmp(ext, pair[0]) == 0) {
            ForceExtension(dst, pair[1]);
            return;
        }
        if (bsStricmp(ext, pair[1]) == 0) {
            ForceExtension(dst, pair[0]);
            return;
        }
    }
}

BString SwapCompressionExtensionBString(const BString& src)
{
    std::vector<char> buf(src.Length() + 1);
    SwapCompressionExtension(src.c_str(), buf.data());
    return BString(buf.data());
}

bool ExtensionMatchesType(const char* ext, uint32_t type)
{
    if (!ext)
        return false;
    for (const auto& entry : kTypeExtensions) {
        // The first entry with this type decides the answer, and a type not in the table matches
        // no extension. The comparison is exact, so ".WK2" or "wk2" without its dot fails for
        // Code("wk2T").
        if (entry.type == type)
            return std::strcmp(ext, entry.ext) == 0;
    }
    return false;
}

void DeleteExistingVersions(const char* path)
{
    if (!path)
        return;
    BString swapped = SwapCompressionExtensionBString(BString(path));
    // An unchanged text means the extension has no twin. Without this return the deletion below
    // would hit the file itself.
    if (swapped == path)
        return;
    BKorvuPath twin(swapped.c_str(), BPath::kPosixPath);
    twin.DeleteThisFile(true);
}

// ==== paths and files ===========================================================================

int PcToMacPath(unsigned char* src, void* dst)
{
    if (!src || !dst || !*src)
        return -1;
    // Working on a copy lets `src` and `dst` be the same buffer. A relative path with a folder
    // gains a leading colon, so `dst` may need one byte more than the source text.
    std::string s(reinterpret_cast<const char*>(src));
    if (s.size() >= 2 && s[1] == ':')
        s.erase(0, 2);
    // A path from the root loses its first backslash, while a relative one with folders gains a
    // leading colon, the mark of a relative colon path. A bare name such as "skin.jpg" gets
    // neither.
    if (!s.empty() && s[0] == '\\') {
        s.erase(0, 1);
    } else if (s.find('\\') != std::string::npos) {
        s.insert(0, 1, ':');
    }
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '\\')
            s[i] = ':';
    }
    // A relative text that already began with a colon now has two: ":maps\skin.jpg" became
    // "::maps:skin.jpg" and is reduced to ":maps:skin.jpg".
    if (s.compare(0, 2, "::") == 0)
        s.erase(0, 1);
    std::memcpy(dst, s.c_str(), s.size() + 1);
    return 0;
}

int MacToPosixPath(const char* mac, char* out)
{
    if (!mac || !out)
        return -1;
    BString posix;
    // Empty text, or text the conversion refuses, is passed through unchanged, and the result is
    // still 0.
    if (!*mac || !BPathColonToPosix(mac, &posix))
        posix = mac;
    CopyBounded(out, posix.c_str(), kPathBuffer);
    return 0;
}

int MacFilePathToDarwinPath(const char* mac, char* out, short unused1, long unused2)
{
    (void)unused1;
    (void)unused2;
    if (!out)
        return -1;
    BKorvuPath path(mac, BPath::kMacPath);
    CopyBounded(out, path.GetFullPath().c_str(), kPathBuffer);
    return 0;
}

bool CheckLegalMacPath(const void* path)
{
    if (!path)
        return false;
    const char* text = static_cast<const char*>(path);
    const char* colon = std::strrchr(text, ':');
    const char* last = colon ? colon + 1 : text;
    // Counts bytes, so a multi-byte character uses up more than one of the 31 allowed. Text
    // without a colon is measured whole.
    return std::strlen(last) < 32;
}

int KorvuOpenResFile(unsigned char* path)
{
    if (!path)
        return -1;
    // The first byte is the length and no terminator is required, so the text is built with an
    // explicit count.
    std::string text(reinterpret_cast<const char*>(path + 1), path[0]);
    BKorvuPath file(text.c_str(), BPath::kPosixPath);
    if (!file.FileExists())
        return -1;
    BPath resources(file);
    resources.ForceExtension(BString("rsr"), true);
    if (!resources.FileExists())
        return kFSStatusNotFound;
    // Opened just to prove that it can be read; the stream is closed again, and a result of 0
    // leaves nothing open for the caller.
    FILE* f = std::fopen(resources.GetFullPath().c_str(), "rb");
    if (!f)
        return kFSStatusIOError;
    std::fclose(f);
    return 0;
}

int LaunchURLC(const unsigned char* url)
{
    if (!url)
        return -1;
    std::string text(reinterpret_cast<const char*>(url + 1), url[0]);
    return BLaunchDetached("xdg-open", text.c_str());
}

// ==== strings ===================================================================================

int CToPstrcpy(char* dst, const void* src)
{
    if (!dst || !src)
        return -1;
    size_t n = std::strlen(static_cast<const char*>(src));
    // The length has to fit in one byte, so longer text is cut to 255 bytes. `dst` needs up to
    // 256.
    if (n > 255)
        n = 255;
    // The text moves before the length is stored; in a shared buffer the other order would
    // overwrite the first character.
    std::memmove(dst + 1, src, n);
    dst[0] = static_cast<char>(n);
    return 0;
}

int PToCstrcpy(char* dst, unsigned char* src)
{
    if (!dst || !src)
        return -1;
    // The length is read first because an in-place conversion overwrites it: 3 'a' 'b' 'c' becomes
    // 'a' 'b' 'c' and a terminator.
    size_t n = src[0];
    std::memmove(dst, src + 1, n);
    dst[n] = '\0';
    return 0;
}

int safe_pstrcpy(unsigned char* dst, unsigned char* src)
{
    if (!dst || !src)
        return 0;
    int n = src[0];
    // The extra byte is the length prefix, copied along with the text. A return of 0 means either
    // a null argument or an empty string.
    std::memmove(dst, src, static_cast<size_t>(n) + 1);
    return n;
}

bool StringEqual(const void* a, const void* b)
{
    if (!a || !b)
        return false;
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    while (*p && *q) {
        uint32_t cp, cq;
        // Both pointers advance by whole characters, so the byte lengths need not agree. Invalid
        // UTF-8 gives false even when the two texts are identical.
        if (!NextCodePoint(p, &cp) || !NextCodePoint(q, &cq))
            return false;
        if (FoldCase(cp) != FoldCase(cq))
            return false;
    }
    if (*p || *q) {
        // One text is longer; it still has to be valid for the answer to mean anything.
        return false;
    }
    return true;
}

char* StringToLower(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy)
        return nullptr;
    // Running up to and including n copies the terminator. The cast to unsigned char is required
    // because tolower is undefined for negative values other than EOF.
    for (size_t i = 0; i <= n; ++i) {
        copy[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    return copy;
}

char* bReplaceCharInString(char from, char to, char* text)
{
    if (!text)
        return nullptr;
    // Edits the caller's text in place and returns the same pointer, so `text` must be writable.
    for (char* p = text; *p; ++p) {
        if (*p == from)
            *p = to;
    }
    return text;
}

char* SpacesToUnderscores(char* text)
{
    return bReplaceCharInString(' ', '_', text);
}

char* UnderscoresToSpaces(char* text)
{
    return bReplaceCharInString('_', ' ', text);
}

void SetBRect(BRect* rect, int a, int b, int c, int d)
{
    if (!rect)
        return;
    rect->left = a;
    rect->top = b;
    rect->right = c;
    rect->bottom = d;
}

int GetIndStringAsInt(int list, int index)
{
    char text[256];
    text[0] = '\0';
    GetIndStringAsCString(text, list, index);
    // The status describes the latest lookup, so it has to be read before another one is made.
    if (PB_LastIndStringStatus() != 0)
        return 0;
    long v = std::strtol(text, nullptr, 10);
    // strtol yields a long, which may be wider than int, so "3000000000" is clamped to 2147483647.
    // Text that does not start with a number gives 0, the same as a missing entry.
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return static_cast<int>(v);
}

short BResError()
{
    return PB_LastIndStringStatus();
}

char* Bfgets(char* buf, int len, FILE* fp)
{
    // Line-end memory of the stream read last, per thread so threads cannot corrupt each other's.
    static thread_local FILE* lastFP = nullptr;
    static thread_local bool lastWasN = false;
    static thread_local bool lastWasR = false;
    if (!buf || len <= 0 || !fp)
        return nullptr;
    if (fp != lastFP) {
        lastWasN = lastWasR = false;
        lastFP = fp;
    }
    // One lock covers the whole line, which getc_unlocked relies on; each return below has to
    // release it.
    flockfile(fp);
    int n = 0;
    for (;;) {
        // A full buffer returns without a LF and the next call continues the same line. With `len`
        // 1 this gives an empty text and reads nothing.
        if (n >= len - 1) {
            buf[len - 1] = '\0';
            funlockfile(fp);
            return buf;
        }
        int c = getc_unlocked(fp);
        // Null is returned here even though `buf` holds the last piece of text, so callers must
        // use the buffer before they stop.
        if (c == EOF || c == 255) {
            if (n < len - 1)
                buf[n++] = '\n';
            buf[n < len ? n : len - 1] = '\0';
            funlockfile(fp);
            return nullptr;
        }
        // Skips the second half of a two-character line end, often at the start of the next call.
        // Clearing both flags makes a further LF count again: "a", CR, LF, LF gives "a" and then
        // an empty line.
        if ((c == '\n' && lastWasR) || (c == '\r' && lastWasN)) {
            lastWasN = lastWasR = false;
            continue;
        }
        if (c == '\r' || c == '\n') {
            lastWasR = c == '\r';
            lastWasN = c == '\n';
            // The backslash and the line end become two spaces and reading goes on, so "ab\"
            // followed by "cd" is returned as "ab  cd".
            if (n > 0 && buf[n - 1] == '\\') {
                buf[n - 1] = ' ';
                buf[n++] = ' ';
                continue;
            }
            buf[n++] = '\n';
            buf[n] = '\0';
            funlockfile(fp);
            return buf;
        }
        lastWasN = lastWasR = false;
        buf[n++] = static_cast<char>(c);
    }
}
