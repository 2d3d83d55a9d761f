#include "rv_base/rv_iostream.h"

#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_vector.h"

#include <charconv>
#include <climits>
#include <cmath>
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
        WriteBytes(mScratch, n < kScratchSize ? n : kScratchSize - 1);
}

// Integers joined by single spaces, as "%d %d ..." prints them; to_chars costs a fraction of a
// formatted print, and saves write many numbers. Four integers fit the scratch buffer many times.
void RV_IoStream::WriteInts(std::initializer_list<int> values)
{
    if (mReadOnly)
        return;
    char* out = mScratch;
    for (const int value : values) {
        if (out != mScratch)
            *out++ = ' ';
        out = std::to_chars(out, mScratch + kScratchSize - 1, value).ptr;
    }
    WriteScratch(static_cast<int>(out - mScratch));
}

void RV_IoStream::WriteChar(char c)
{
    if (!mReadOnly)
        WriteBytes(&c, 1);
}

void RV_IoStream::Indent()
{
    if (mReadOnly)
        return;
    static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    constexpr int kRun = static_cast<int>(sizeof(kTabs)) - 1;
    for (int left = mIndent; left > 0; left -= kRun)
        WriteBytes(kTabs, left < kRun ? left : kRun);
}

void RV_IoStream::WriteString(const char* text)
{
    if (mReadOnly || !text)
        return;
    WriteBytes(text, static_cast<int>(strlen(text)));
}

void RV_IoStream::WriteQuoteString(const char* text)
{
    if (mReadOnly)
        return;
    WriteBytes("\"", 1);
    if (text) {
        // Runs between double quotes go out whole; a double quote would end the string early.
        const char* run = text;
        for (const char* p = text;; ++p) {
            if (*p == '"' || *p == 0) {
                if (p > run)
                    WriteBytes(run, static_cast<int>(p - run));
                if (*p == 0)
                    break;
                WriteBytes("'", 1);
                run = p + 1;
            }
        }
    }
    WriteBytes("\"", 1);
}

void RV_IoStream::WriteInt(int value)
{
    WriteInts({value});
}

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

    // "%f" in the "C" locale (to_chars with a precision formats as printf does), zeros trimmed.
    std::to_chars_result r = std::to_chars(mScratch, mScratch + kScratchSize - 1, static_cast<double>(value),
                                           std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        return;
    int n = static_cast<int>(r.ptr - mScratch);
    while (n > 0 && mScratch[n - 1] == '0')
        --n;
    WriteScratch(n);
}

void RV_IoStream::WriteBool(bool value)
{
    WriteString(value ? "true" : "false");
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
    RV_String own = OwnFolder();
    RV_Path given(path);
    RV_String folder = given.Parent();
    int n = own.Length();
    const char* rest = path;
    if (n > 0 && folder.Length() >= n && strncmp(folder, own, n) == 0 &&
        (folder.Length() == n || folder.GetAt(n) == '/')) {
        rest = path + n;
        if (*rest == '/')
            ++rest;
    }
    WriteQuoteString(rest);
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
