/*
 * Stores named values as text in two parallel arrays, keys and values, and turns them into typed
 * values on request. Each typed setter formats its argument and hands the string to the text
 * setter, which finds or appends the entry and grows the arrays when they are full. The getters
 * look the entry up by a linear search and parse its text again, so a value makes the same trip
 * whether it came from a setter or from a file. Loading feeds quoted pairs through that text
 * setter, and saving to a path writes a temporary file that is then renamed over the target.
 * Nested messages hang off the value slots and are deleted with them.
 */
#include "rv_platform/rv_message.h"

#include "rv_base/rv_clocale.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Must stay above zero, because growth multiplies the capacity by two.
constexpr int kInitialCapacity = 2;

// One leading decimal number as "%ld" reads it (white space skipped, optional sign), in 64 bits.
// Advances text past it; false, text unchanged, when there is none.
bool ScanLong(const char*& text, long long* value)
{
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    // strtoll leaves end at the start when it found no digits, which tells "abc" apart from a real
    // 0.
    if (end == text)
        return false;
    *value = v;  // out of range gives LLONG_MIN / LLONG_MAX, which the callers clamp
    text = end;
    return true;
}

// The 64-bit argument lets an oversized number arrive intact: 3000000000 becomes 2147483647 here
// instead of wrapping to a negative int.
int ClampToInt(long long v)
{
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

uint8_t ClampToByte(long long v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Up to n numbers into out[0..n-1]; returns how many were scanned (later ones are not touched).
int ScanNumbers(const char* text, long long* out, int n)
{
    int scanned = 0;
    // ScanLong moves text forward itself, so each turn continues behind the previous number. The
    // scan ends at the first thing that is not a number: "10 x 30" yields 1, not 2.
    while (scanned < n && ScanLong(text, &out[scanned]))
        ++scanned;
    return scanned;
}

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Outcome of reading one quoted string from a stream.
enum class Token { kString, kDamaged, kEnd };

// Skips white space; a double quote opens the string, which runs to the next double quote (line
// breaks included). Another character is damage: the rest of its line is skipped.
Token ReadQuoted(RV_IoStream* stream, std::string* text)
{
    char c;
    do {
        if (!stream->ReadChar(&c))
            return Token::kEnd;
    } while (IsWhite(c));
    if (c != '"') {
        // Stopping at either line-end character also serves CR LF files: the LF left behind is
        // skipped as white space by the next call.
        while (c != '\n' && c != '\r') {
            if (!stream->ReadChar(&c))
                return Token::kEnd;
        }
        return Token::kDamaged;
    }
    text->clear();
    while (stream->ReadChar(&c)) {
        if (c == '"')
            return Token::kString;
        text->push_back(c);
    }
    return Token::kEnd;  // no closing quote: the string is dropped
}

}  // namespace

// Deleting the sub-message runs its own destructor, so a whole tree of nested messages goes with
// its root.
RV_MessageValue::~RV_MessageValue()
{
    delete message;
}

RV_Message::RV_Message() : RV_Message(0) {}

RV_Message::RV_Message(int code)
    : what(code),
      fCount(0),
      fCapacity(kInitialCapacity),
      fKeys(new RV_String[kInitialCapacity]),
      fValues(new RV_MessageValue[kInitialCapacity])
{}

RV_Message::~RV_Message()
{
    // Runs over all allocated slots, not just those in use, so sub-messages left behind by
    // ClearKeys are freed here too.
    delete[] fValues;
    delete[] fKeys;
}

void RV_Message::ExpandList()
{
    const int capacity = fCapacity * 2;
    // Both arrays are made before anything moves, so a failed allocation leaves the message whole.
    std::unique_ptr<RV_String[]> keys(new RV_String[capacity]);
    RV_MessageValue* values = new RV_MessageValue[capacity];
    // Goes up to the capacity rather than the entry count, since slots past the count can still
    // own a sub-message after ClearKeys.
    for (int i = 0; i < fCapacity; ++i) {
        keys[i] = std::move(fKeys[i]);
        values[i].text = std::move(fValues[i].text);
        values[i].message = fValues[i].message;  // moves; the old slot no longer owns it
        fValues[i].message = nullptr;
    }
    // The old values' destructors run here. Had their message pointers not been nulled above, they
    // would delete sub-messages that the new array now owns.
    delete[] fValues;
    delete[] fKeys;
    fKeys = keys.release();
    fValues = values;
    fCapacity = capacity;
}

int RV_Message::IndexOf(const char* key) const
{
    if (!key)
        key = "";
    // Slots from fCount on may hold old keys after a clear, so the search must not look past the
    // count.
    for (int i = 0; i < fCount; ++i) {
        if (fKeys[i] == key)
            return i;
    }
    return -1;
}

const RV_String* RV_Message::TextOf(const char* key) const
{
    const int i = IndexOf(key);
    return i < 0 ? nullptr : &fValues[i].text;
}

// ---------------------------------------------------------------------------------------------
// Setting
// ---------------------------------------------------------------------------------------------

void RV_Message::Set(const char* key, const char* text)
{
    // The full-list check comes before the search: a full list grows even when the key exists.
    if (fCount == fCapacity)
        ExpandList();
    // An existing key keeps its slot, and with it its position and sub-message; a new key takes
    // the next slot in order.
    int slot = IndexOf(key);
    if (slot < 0) {
        slot = fCount++;
        fKeys[slot] = key;
        delete fValues[slot].message;  // left over from before ClearKeys or Load
        fValues[slot].message = nullptr;
    }
    fValues[slot].text = text;
}

void RV_Message::Set(const char* key, int value)
{
    // The longest int, "-2147483648", needs 12 bytes with its terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    Set(key, text);
}

void RV_Message::Set(const char* key, float value)
{
    // Room for the largest float: "%f" prints 39 digits before the point and 6 after it, 48 bytes
    // with sign, point and terminator.
    char text[64];
    {
        // Lives just for the formatting. With a decimal comma the text would be "0,500000", which
        // the float getter, parsing in the C locale, would read as 0.
        RV_CNumbers cNumbers;
        snprintf(text, sizeof text, "%f", static_cast<double>(value));
    }
    Set(key, text);
}

void RV_Message::Set(const char* key, bool value)
{
    Set(key, value ? "TRUE" : "FALSE");
}

void RV_Message::Set(const char* key, rgb_color colour)
{
    char text[32];
    snprintf(text, sizeof text, "%d %d %d %d", colour.r, colour.g, colour.b, colour.a);
    Set(key, text);
}

void RV_Message::Set(const char* key, RV_Point point)
{
    char text[32];
    snprintf(text, sizeof text, "%d %d", point.x, point.y);
    Set(key, text);
}

void RV_Message::Set(const char* key, RV_Rect rect)
{
    char text[64];
    snprintf(text, sizeof text, "%d %d %d %d", rect.left, rect.top, rect.right, rect.bottom);
    Set(key, text);
}

void RV_Message::Set(const char* key, RV_Message* message)
{
    // Comes first because it creates the entry and may reallocate the arrays; a reference to the
    // slot taken earlier could dangle.
    Set(key, "msg");
    RV_MessageValue& value = fValues[IndexOf(key)];
    // Setting the same sub-message again must not delete it. A null message deletes the earlier
    // one and leaves an entry with the text "msg" and no sub-message.
    if (value.message != message) {
        delete value.message;
        value.message = message;
    }
}

void RV_Message::SetPtr(const char* key, void* pointer)
{
    // A 64-bit value takes at most 20 characters with its sign, plus the terminator.
    char text[32];
    snprintf(text, sizeof text, "%" PRIdPTR, reinterpret_cast<intptr_t>(pointer));
    Set(key, text);
}

// ---------------------------------------------------------------------------------------------
// Getting
// ---------------------------------------------------------------------------------------------

bool RV_Message::Get(const char* key, const char** text) const
{
    const RV_String* stored = TextOf(key);
    if (!stored)
        return false;
    *text = *stored;
    return true;
}

bool RV_Message::Get(const char* key, RV_String* text) const
{
    const RV_String* stored = TextOf(key);
    if (!stored)
        return false;
    *text = *stored;
    return true;
}

bool RV_Message::Get(const char* key, int* value) const
{
    const RV_String* stored = TextOf(key);
    if (!stored)
        return false;
    const char* p = *stored;
    long long v;
    // The result says that the key exists, not that a number was found: "12abc" gives 12, while
    // "abc" returns true and leaves the output alone.
    if (ScanLong(p, &v))
        *value = ClampToInt(v);
    return true;
}

bool RV_Message::Get(const char* key, float* value) const
{
    const RV_String* stored = TextOf(key);
    if (!stored)
        return false;
    const char* text = *stored;
    char* end = nullptr;
    const float v = strtof_l(text, &end, RV_CLocale());
    if (end != text)
        *value = v;
    return true;
}

bool RV_Message::Get(const char* key, bool* value) const
{
    const RV_String* stored = TextOf(key);
    if (!stored)
        return false;
    *value = strcasecmp(*stored, "true") == 0 || *stored == "1";
    return true;
}

bool RV_Message::Get(const char* key, rgb_color* colour) const
{
    const RV_String* stored = TextOf(key);
    if (!stored)
        return false;
    long long v[4];
    // With the text "300 -5", n is 2: red becomes 255, green 0, and blue and alpha stay as the
    // caller set them.
    const int n = ScanNumbers(*stored, v, 4);
    uint8_t* channels[4] = {&colour->r, &colour->g, &colour->b, &colour->a};
    for (int i = 0; i < n; ++i)
        *channels[i] = ClampToByte(v[i]);
    return true;
}

bool RV_Message::Get(const char* key, RV_Point* point) const
{
    const RV_String* stored = TextOf(key);
    if (!stored)
        return false;
    long long v[2];
    const int n = ScanNumbers(*stored, v, 2);
    int* fields[2] = {&point->x, &point->y};
    for (int i = 0; i < n; ++i)
        *fields[i] = ClampToInt(v[i]);
    return true;
}

bool RV_Message::Get(const char* key, RV_Rect* rect) const
{
    const RV_String* stored = TextOf(key);
    if (!stored)
        return false;
    long long v[4];
    const int n = ScanNumbers(*stored, v, 4);
    int* fields[4] = {&rect->left, &rect->top, &rect->right, &rect->bottom};
    for (int i = 0; i < n; ++i)
        *fields[i] = ClampToInt(v[i]);
    return true;
}

bool RV_Message::Get(const char* key, RV_Message** message) const
{
    const int i = IndexOf(key);
    // Unlike the other getters, a present key is not enough: an entry holding just text returns
    // false.
    if (i < 0 || !fValues[i].message)
        return false;
    *message = fValues[i].message;
    return true;
}

bool RV_Message::GetPtr(const char* key, void** pointer) const
{
    const RV_String* stored = TextOf(key);
    if (!stored)
        return false;
    // SetPtr writes a signed number, so an address with its top bit set is stored as a negative
    // one; the cast through intptr_t restores the same bits.
    const char* p = *stored;
    long long v;
    *pointer = ScanLong(p, &v) ? reinterpret_cast<void*>(static_cast<intptr_t>(v)) : nullptr;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Files and streams
// ---------------------------------------------------------------------------------------------

void RV_Message::Save(const char* path)
{
    if (fCount == 0 || !path || !*path)
        return;
    // The temporary file sits in the target's folder, hence on the same file system, which rename
    // needs to replace the target in one step.
    std::string temp = std::string(path) + ".XXXXXX";
    // mkstemp creates the file and writes the chosen name over the X's in temp, so temp names the
    // real file from here on.
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return;
    struct stat existing;
    // The mask keeps the permission bits and drops the file type: 0100644 becomes 0644. A missing
    // target, or one that is not a regular file, gives 0600.
    const mode_t mode = stat(path, &existing) == 0 && S_ISREG(existing.st_mode) ? (existing.st_mode & 07777)
                                                                                : (S_IRUSR | S_IWUSR);
    fchmod(fd, mode);
    close(fd);

    bool written = false;
    {
        RV_FileStream stream;
        if (stream.Open(temp.c_str(), false) == 0) {
            Save(&stream, false);
            FILE* file = stream.RawFile();
            // fflush hands the buffered text to the system, ferror reports write errors from
            // earlier calls, and fsync waits for the data to reach the disk. All three must
            // succeed before the rename, or a truncated file could replace a good one. They need
            // the file still open, so they precede Close.
            written = fflush(file) == 0 && !ferror(file) && fsync(fileno(file)) == 0;
            stream.Close();
        }
    }
    // The rename is tried only after a complete write. If either step fails, the temporary file is
    // removed and the target stays as it was.
    if (!written || rename(temp.c_str(), path) != 0)
        unlink(temp.c_str());
}

void RV_Message::Save(RV_IoStream* stream, bool withCode)
{
    if (withCode) {
        char code[16];
        snprintf(code, sizeof code, "%d", what);
        stream->WriteQuoteString("what");
        stream->Tab();
        stream->WriteQuoteString(code);
        stream->Newline();
    }
    for (int i = 0; i < fCount; ++i) {
        stream->WriteQuoteString(fKeys[i]);
        stream->Tab();
        stream->WriteQuoteString(fValues[i].text);
        stream->Newline();
    }
}

void RV_Message::Load(const char* path)
{
    RV_FileStream stream;
    // Opening comes before anything is cleared, so a failure keeps the present entries.
    if (stream.Open(path, true) != 0)
        return;
    Load(&stream);
}

void RV_Message::Load(RV_IoStream* stream)
{
    // Drops the entries but keeps the arrays and the code; the code changes only if the stream
    // holds a "what" pair with a number.
    fCount = 0;
    std::string key;
    std::string value;
    for (;;) {
        Token t = ReadQuoted(stream, &key);
        if (t == Token::kEnd)
            return;
        // Reading resumes on the next line looking for a key. After a line holding "a" "1" junk,
        // the pair is already stored and just the junk is lost.
        if (t == Token::kDamaged)
            continue;
        t = ReadQuoted(stream, &value);
        if (t == Token::kEnd)
            return;  // a key without a value at the end is dropped
        if (t == Token::kDamaged)
            continue;  // the key goes with its damaged line
        // This pair sets the code and does not become an entry; a value that is not a number
        // leaves the code alone.
        if (key == "what") {
            const char* p = value.c_str();
            long long code;
            if (ScanLong(p, &code))
                what = ClampToInt(code);
        } else {
            Set(key.c_str(), value.c_str());
        }
    }
}

void RV_Message::DumpToFile(FILE* file, int depth) const
{
    for (int t = 0; t < depth; ++t)
        fputc('\t', file);
    fprintf(file, "\"what\"\t\"%d\"\n", what);
    for (int i = 0; i < fCount; ++i) {
        for (int t = 0; t < depth; ++t)
            fputc('\t', file);
        fprintf(file, "\"%s\"\t\"%s\"\n", static_cast<const char*>(fKeys[i]),
                static_cast<const char*>(fValues[i].text));
        // The nested listing follows its own entry, one tab deeper, and includes the sub-message's
        // code line.
        if (fValues[i].message)
            fValues[i].message->DumpToFile(file, depth + 1);
    }
}
