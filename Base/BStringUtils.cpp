/*
 * Finds and compares bytes in C strings, splits a path into folder, name and extension, and
 * rewrites slashes to colons in place. The splitter locates its separators through LastOf, which
 * picks the double-byte search or plain strrchr by BaseEnviorment::bsMBCS. The two encoding
 * functions just wrap their text in a BString.
 */
#include "Base/BStringUtils.h"

#include "Base/BaseEnviorment.h"

#include <cctype>
#include <cstring>

namespace {

// tolower on a signed byte: ASCII letters lowered, bytes of 128 and above kept (they are no
// single-byte letters in a UTF-8 system).
int LowerSigned(signed char c)
{
    return c >= 0 ? std::tolower(c) : c;
}

const char* LastOf(const char* text, int c)
{
    return BaseEnviorment::bsMBCS ? DBCSStrrchr(text, c) : std::strrchr(text, c);
}

}  // namespace

int bsStricmp(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    int la, lb;
    do {
        la = LowerSigned(static_cast<signed char>(*a++));
        lb = LowerSigned(static_cast<signed char>(*b++));
    } while (la == lb && la != 0);
    // "A" against "b" gives 97 - 98 = -1. Equal bytes go on until both texts reach their
    // terminator together, which gives 0.
    return static_cast<signed char>(la) - static_cast<signed char>(lb);
}

void bsSplitPath(const char* path, BString* folder, BString* name, BString* extension)
{
    if (!path)
        return;
    const char* dot = LastOf(path, '.');
    const char* slash = LastOf(path, '/');
    // ".profile" is all name; in "a.b/c" the dot at 1 lies before the slash at 3, so the name is
    // "c" without extension.
    if (dot == path || (dot && slash && dot < slash))
        dot = nullptr;
    const char* nameStart = slash ? slash + 1 : path;
    const char* nameEnd = dot ? dot : path + std::strlen(path);
    // Built before any output is assigned: the path may be the text of one of the outputs.
    BString folderPart = slash ? BString(path, static_cast<uint32_t>(slash - path)) : BString();
    BString namePart(nameStart, static_cast<uint32_t>(nameEnd - nameStart));
    BString extensionPart = dot ? BString(dot + 1) : BString();
    if (folder)
        *folder = folderPart;
    if (name)
        *name = namePart;
    if (extension)
        *extension = extensionPart;
}

void bsUnix2MacFilename(char* path)
{
    if (!path)
        return;
    char* in = path;
    if (*in == '/' || *in == '.')
        ++in;
    char* out = path;
    while (*in) {
        char c = *in++;
        if (c == '/' || c == '\\') {
            *out++ = ':';
            // The ".." is skipped but its own separator stays, and the next round turns that into
            // the second colon. Each step writes no more than it reads, so out never overtakes in.
            if (in[0] == '.' && in[1] == '.' && (in[2] == '/' || in[2] == '\\'))
                in += 2;
        } else {
            *out++ = c;
        }
    }
    *out = '\0';
}

// Unlike strchr, a search for 0 finds nothing, since the loop ends at the terminator.
const char* DBCSStrchr(const char* text, int c)
{
    if (!text)
        return nullptr;
    char wanted = static_cast<char>(c);
    for (const char* p = text; *p; ++p) {
        if (static_cast<unsigned char>(*p) >= 128 && BaseEnviorment::IsDoubleByteLead(p)) {
            // A lead byte right before the terminator ends the search; stepping on would run past
            // the end of the text.
            if (*++p == '\0')
                break;
            continue;
        }
        if (*p == wanted)
            return p;
    }
    return nullptr;
}

const char* DBCSStrrchr(const char* text, int c)
{
    if (!text)
        return nullptr;
    char wanted = static_cast<char>(c);
    const char* last = nullptr;
    // The scan runs forward and keeps the last match, because a trail byte can only be told from a
    // single byte by coming from the start.
    for (const char* p = text; *p; ++p) {
        if (static_cast<unsigned char>(*p) >= 128 && BaseEnviorment::IsDoubleByteLead(p)) {
            if (*++p == '\0')
                break;
            continue;
        }
        if (*p == wanted)
            last = p;
    }
    return last;
}

BString SysEncodedStrToUTF8Str(const char* text)
{
    return BString(text);
}

BString UTF8StrToSysEncodedStr(const char* text)
{
    return BString(text);
}
