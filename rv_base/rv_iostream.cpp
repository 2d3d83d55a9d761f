#include "rv_base/rv_iostream.h"

#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_vector.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

RV_IoStream::RV_IoStream()
    : mReadOnly(false), mUndo(false), mTemp(false), mExactFloats(false), mVersion(1), mIndent(0)
{
    mScratch[0] = 0;
}

RV_IoStream::~RV_IoStream() = default;

// ============================================================================================
// Writing
// ============================================================================================

void RV_IoStream::WriteScratch(int n)
{
    if (n > 0)
        PutBytes(mScratch, n < kScratchSize ? n : kScratchSize - 1);
}

// Integers joined by single spaces, as "%d %d ..." prints them; to_chars costs a fraction of a
// formatted print, and saves write many numbers. They go straight into the write window when the
// longest forms fit there ("-2147483648" and a space each), else through the scratch buffer.
void RV_IoStream::WriteInts(std::initializer_list<int> values)
{
    if (mReadOnly)
        return;
    const std::ptrdiff_t longest = 12 * static_cast<std::ptrdiff_t>(values.size());
    const bool inPlace = mPutEnd - mPut >= longest;
    char* const start = inPlace ? mPut : mScratch;
    char* const end = inPlace ? mPutEnd : mScratch + kScratchSize - 1;
    char* out = start;
    for (const int value : values) {
        if (out != start)
            *out++ = ' ';
        out = std::to_chars(out, end, value).ptr;
    }
    if (inPlace)
        mPut = out;
    else
        WriteScratch(static_cast<int>(out - mScratch));
}

void RV_IoStream::Indent()
{
    if (mReadOnly)
        return;
    static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    constexpr int kRun = static_cast<int>(sizeof(kTabs)) - 1;
    // One fixed-size copy into the window: the bytes past the indent are free and overwritten later.
    if (mIndent <= kRun && mPutEnd - mPut >= kRun) {
        memcpy(mPut, kTabs, kRun);
        mPut += mIndent;
        return;
    }
    for (int left = mIndent; left > 0; left -= kRun)
        PutBytes(kTabs, left < kRun ? left : kRun);
}

void RV_IoStream::WriteQuoteString(const char* text)
{
    if (mReadOnly)
        return;
    PutBytes("\"", 1);
    if (text) {
        // Runs between double quotes go out whole; a double quote would end the string early.
        const char* run = text;
        for (const char* p = text;; ++p) {
            if (*p == '"' || *p == 0) {
                if (p > run)
                    PutBytes(run, static_cast<int>(p - run));
                if (*p == 0)
                    break;
                PutBytes("'", 1);
                run = p + 1;
            }
        }
    }
    PutBytes("\"", 1);
}

void RV_IoStream::WriteInt(int value)
{
    constexpr std::ptrdiff_t kLongest = 11;  // "-2147483648"
    if (mPutEnd - mPut >= kLongest)
        mPut = std::to_chars(mPut, mPutEnd, value).ptr;
    else
        WriteInts({value});
}

namespace {

// "%f" of a float in the "C" locale with its trailing zeros removed, without a formatted print:
// the float's exact value M * 2^E is scaled by 10^6 in integers and rounded to nearest, ties to
// even, as printf rounds the exact value under the default rounding mode. Covers |value| < 2^64;
// returns nullptr (having written nothing) for larger values, NaN and infinity.
constexpr std::ptrdiff_t kFixedSixMax = 28;  // sign, 20 digits, point, 6 digits
char* FormatFixedSix(float value, char* out)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    const int field = static_cast<int>((bits >> 23) & 0xFF);
    const uint64_t mantissa = field ? (bits & 0x7FFFFFu) | 0x800000u : bits & 0x7FFFFFu;
    const int exponent = (field ? field : 1) - 150;  // value = mantissa * 2^exponent
    if (field == 0xFF || exponent > 40)
        return nullptr;

    constexpr uint64_t kMillion = 1000000;
    uint64_t whole = 0;
    uint64_t micros = 0;
    if (exponent >= 0) {
        whole = mantissa << exponent;  // mantissa < 2^24, so this fits in 64 bits
    } else {
        // scaled < 2^24 * 10^6 < 2^44: from 2^-45 on, the value is below half a millionth.
        const int shift = -exponent;
        uint64_t q = 0;
        if (shift < 45) {
            const uint64_t scaled = mantissa * kMillion;
            q = scaled >> shift;
            const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
            const uint64_t half = uint64_t{1} << (shift - 1);
            if (rest > half || (rest == half && (q & 1)))
                ++q;
        }
        whole = q / kMillion;
        micros = q % kMillion;
    }

    if (bits >> 31)
        *out++ = '-';
    out = std::to_chars(out, out + 20, whole).ptr;
    *out++ = '.';
    // Six digits by constant divisors, then the trailing zeros taken back.
    const uint32_t m = static_cast<uint32_t>(micros);
    out[0] = static_cast<char>('0' + m / 100000);
    out[1] = static_cast<char>('0' + m / 10000 % 10);
    out[2] = static_cast<char>('0' + m / 1000 % 10);
    out[3] = static_cast<char>('0' + m / 100 % 10);
    out[4] = static_cast<char>('0' + m / 10 % 10);
    out[5] = static_cast<char>('0' + m % 10);
    int digits = m ? 6 : 0;
    while (digits > 0 && out[digits - 1] == '0')
        --digits;
    return out + digits;
}

}  // namespace

void RV_IoStream::WriteFloat(float value)
{
    if (mReadOnly)
        return;
    if (std::isnan(value))
        value = 0.0f;
    else if (std::isinf(value))
        value = 1000000.0f;

    if (mExactFloats) {
        // The shortest digits that read back to the same float, never with an exponent.
        std::to_chars_result r =
            std::to_chars(mScratch, mScratch + kScratchSize - 1, value, std::chars_format::fixed);
        if (r.ec == std::errc())
            WriteScratch(static_cast<int>(r.ptr - mScratch));
        return;
    }

    // The integer form only where the rounded value fits in 32 bits (-2^31 itself does); rounding
    // runs in 64 bits so no conversion overflows.
    const double d = value;
    if (d > -4.0e9 && d < 4.0e9) {
        long long n = d > 0.0 ? static_cast<long long>(d + 0.5) : -static_cast<long long>(0.5 - d);
        float diff = static_cast<float>(d - static_cast<double>(n));
        if (n >= INT_MIN && n <= INT_MAX && diff > -0.000001f && diff < 0.000001f) {
            WriteInt(static_cast<int>(n));
            return;
        }
    }

    // "%f" in the "C" locale, zeros trimmed: the integer formatter up to 2^64 (straight into the
    // write window when it has room), to_chars with a precision (which formats as printf does)
    // beyond.
    if (mPutEnd - mPut >= kFixedSixMax) {
        if (char* end = FormatFixedSix(value, mPut)) {
            mPut = end;
            return;
        }
    } else if (char* end = FormatFixedSix(value, mScratch)) {
        WriteScratch(static_cast<int>(end - mScratch));
        return;
    }
    std::to_chars_result r = std::to_chars(mScratch, mScratch + kScratchSize - 1, static_cast<double>(value),
                                           std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        return;
    int n = static_cast<int>(r.ptr - mScratch);
    while (n > 0 && mScratch[n - 1] == '0')
        --n;
    WriteScratch(n);
}

void RV_IoStream::WriteColor(const rgb_color& c)
{
    WriteInts({c.r, c.g, c.b, c.a});
}

void RV_IoStream::WriteColor(const RV_ColorVector& c)
{
    WriteFloat(c.r);
    Space();
    WriteFloat(c.g);
    Space();
    WriteFloat(c.b);
    Space();
    WriteFloat(c.a);
}

void RV_IoStream::WriteVector2(const RV_Vector2& v)
{
    WriteFloat(v.x);
    Space();
    WriteFloat(v.y);
}

void RV_IoStream::WriteVector3(const RV_Vector3& v)
{
    WriteFloat(v.x);
    Space();
    WriteFloat(v.y);
    Space();
    WriteFloat(v.z);
}

void RV_IoStream::WritePoint(const RV_Point& p)
{
    WriteInts({p.x, p.y});
}

void RV_IoStream::WriteRect(const RV_Rect& r)
{
    WriteInts({r.left, r.top, r.right, r.bottom});
}

void RV_IoStream::WritePath(const char* path)
{
    if (mReadOnly)
        return;
    if (!path || !IsDiskFile()) {
        WriteQuoteString(path);
        return;
    }
    const RV_String own = OwnFolder();
    const RV_Path given = RV_Path(path).Absolute();
    const RV_String folder = given.Parent();
    const int n = own.Length();
    const char* rest = given;
    if (n > 0 && folder.Length() >= n && strncmp(folder, own, n) == 0 &&
        (folder.Length() == n || folder.GetAt(n) == '/')) {
        rest += n;
        if (*rest == '/')
            ++rest;
    }
    WriteQuoteString(rest);
}

RV_String RV_IoStream::NamedFile() const
{
    const RV_String own = OwnFile();
    return own.IsEmpty() ? own : RV_String(RV_Path(own).Absolute());
}

RV_String RV_IoStream::OwnFolder() const
{
    return RV_Path(OwnFile()).Absolute().Parent();
}

// ============================================================================================
// Reading
// ============================================================================================

const char* RV_IoStream::Read()
{
    return ReadString(kScratchSize, mScratch) ? mScratch : nullptr;
}

bool RV_IoStream::Read(RV_String* word)
{
    if (!ReadString(kScratchSize, mScratch))
        return false;
    *word = mScratch;
    return true;
}

bool RV_IoStream::ReadVector2(RV_Vector2* v)
{
    float x, y;
    if (!ReadFloat(&x) || !ReadFloat(&y))
        return false;
    v->x = x;
    v->y = y;
    return true;
}

bool RV_IoStream::ReadVector3(RV_Vector3* v)
{
    float x, y, z;
    if (!ReadFloat(&x) || !ReadFloat(&y) || !ReadFloat(&z))
        return false;
    v->x = x;
    v->y = y;
    v->z = z;
    return true;
}

bool RV_IoStream::ReadColor(rgb_color* c)
{
    int v[4];
    for (int& i : v) {
        if (!ReadInt(&i))
            return false;
        i = i < 0 ? 0 : (i > 255 ? 255 : i);
    }
    c->r = static_cast<uint8_t>(v[0]);
    c->g = static_cast<uint8_t>(v[1]);
    c->b = static_cast<uint8_t>(v[2]);
    c->a = static_cast<uint8_t>(v[3]);
    return true;
}

bool RV_IoStream::ReadColor(RV_ColorVector* c)
{
    float v[4];
    for (float& f : v) {
        if (!ReadFloat(&f))
            return false;
    }
    c->Set(v[0], v[1], v[2], v[3]);
    return true;
}

bool RV_IoStream::ReadPoint(RV_Point* p)
{
    int x, y;
    if (!ReadInt(&x) || !ReadInt(&y))
        return false;
    p->x = x;
    p->y = y;
    return true;
}

bool RV_IoStream::ReadRect(RV_Rect* r)
{
    int v[4];
    for (int& i : v) {
        if (!ReadInt(&i))
            return false;
    }
    r->Set(v[0], v[1], v[2], v[3]);
    return true;
}

bool RV_IoStream::ReadPath(RV_String* out, bool)
{
    RV_String text;
    if (!ReadQuoteString(&text))
        return false;
    if (text.IsEmpty()) {
        *out = text;
        return true;
    }

    RV_Path path(text);
    const bool disk = IsDiskFile();
    RV_String own = disk ? OwnFolder() : RV_String();
    if (disk) {
        path.GoNative();
        bool absolute = path.GetAt(0) == RV_Path::separator || path.GetAt(1) == ':';
        if (!absolute) {
            RV_Path joined(own);
            joined.Append(text);
            joined.GoNative();
            path = joined;
        }
    }
    if (path.IsAlias())
        path = path.OriginalFile();
    if (disk && !path.FileExists()) {
        RV_Path sibling(own);
        sibling.Append(path.Name());
        if (sibling.GetAt(sibling.Length() - 1) != RV_Path::separator && sibling.FileExists())
            path = sibling;
    }
    *out = path;
    return true;
}

// ============================================================================================
// State and reporting
// ============================================================================================

void RV_IoStream::SetErrorMessage(const char* text)
{
    if (mError.IsEmpty() && text)
        mError = text;
}

void RV_IoStream::AddNotice(const char* text)
{
    if (!text || !*text)
        return;
    for (const RV_String& notice : mNotices) {
        if (notice == text)
            return;
    }
    mNotices.emplace_back(text);
}

int RV_IoStream::CurrentLine()
{
    const int remembered = FilePos();
    SetFilePos(0);
    int lines = 0;
    char c;
    while (ReadChar(&c)) {
        int pos = FilePos();
        if (pos > remembered || pos == 0)
            break;
        if (c == '\n')
            ++lines;
    }
    SetFilePos(remembered);
    return lines + 1;
}
