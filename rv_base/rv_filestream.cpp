#include "rv_base/rv_filestream.h"

#include "rv_base/rv_clocale.h"
#include "rv_base/rv_path.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

bool IsWhite(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr int kMaxWord = 254;

}  // namespace

RV_FileStream::RV_FileStream() : mFile(nullptr), mMark(0) {}

RV_FileStream::~RV_FileStream()
{
    Close();
}

int RV_FileStream::Open(const char* path, bool forReading)
{
    Close();
    ClearErrorMessage();
    mIndent = 0;
    mReadOnly = forReading;
    if (!path)
        return -3;
    mFile = fopen(path, forReading ? "rb" : "w+");
    if (!mFile)
        return -6;
    mPath = path;
    mMark = 0;
    return 0;
}

void RV_FileStream::Close()
{
    if (mFile)
        fclose(mFile);
    mFile = nullptr;
    mPath = "";
}

RV_String RV_FileStream::OwnFolder() const
{
    return RV_Path(mPath).Parent();
}

void RV_FileStream::Mark()
{
    if (mFile)
        mMark = ftell(mFile);
}

void RV_FileStream::GoToMark()
{
    if (mFile)
        fseek(mFile, mMark, SEEK_SET);
}

void RV_FileStream::Rewind()
{
    if (mFile)
        rewind(mFile);
}

int RV_FileStream::FileSize()
{
    if (!mFile)
        return 0;
    long pos = ftell(mFile);
    fseek(mFile, 0, SEEK_END);
    long size = ftell(mFile);
    fseek(mFile, pos, SEEK_SET);
    return size < 0 ? 0 : (size > INT_MAX ? INT_MAX : static_cast<int>(size));
}

int RV_FileStream::FilePos()
{
    if (!mFile)
        return 0;
    long pos = ftell(mFile);
    return pos < 0 ? 0 : (pos > INT_MAX ? INT_MAX : static_cast<int>(pos));
}

void RV_FileStream::SetFilePos(int pos)
{
    if (mFile)
        fseek(mFile, pos < 0 ? 0 : pos, SEEK_SET);
}

bool RV_FileStream::AtEOF()
{
    return mFile && feof(mFile);
}

// ============================================================================================
// Raw bytes and lines
// ============================================================================================

int RV_FileStream::WriteBytes(const void* bytes, int n)
{
    if (mReadOnly || !mFile || n <= 0)
        return 0;
    return static_cast<int>(fwrite(bytes, 1, static_cast<size_t>(n), mFile));
}

int RV_FileStream::ReadBytes(void* buffer, int n)
{
    if (!mFile || n <= 0)
        return 0;
    return static_cast<int>(fread(buffer, 1, static_cast<size_t>(n), mFile));
}

bool RV_FileStream::ReadChar(char* c)
{
    if (!mFile)
        return false;
    int b = getc(mFile);
    if (b == EOF)
        return false;
    *c = static_cast<char>(b);
    return true;
}

bool RV_FileStream::ReadToNextChar(char c)
{
    if (!mFile)
        return false;
    for (int b; (b = getc(mFile)) != EOF;) {
        if (static_cast<char>(b) == c)
            return true;
    }
    return false;
}

bool RV_FileStream::SkipLine()
{
    if (!mFile)
        return false;
    for (int b; (b = getc(mFile)) != EOF;) {
        if (b == '\n' || b == '\r')
            return true;
    }
    return false;
}

bool RV_FileStream::ReadLine(int size, char* buffer)
{
    if (!mFile || size <= 0)
        return false;
    int stored = 0;
    for (;;) {
        if (stored >= size - 1) {
            buffer[stored] = 0;
            return false;
        }
        int b = getc(mFile);
        if (b == EOF) {
            buffer[stored] = 0;
            return stored > 0;
        }
        if (b == '\n' || b == '\r')
            break;
        buffer[stored++] = static_cast<char>(b);
    }
    buffer[stored] = 0;
    return true;
}

// ============================================================================================
// Tokens
// ============================================================================================

bool RV_FileStream::SkipWhite()
{
    int b;
    while ((b = getc(mFile)) != EOF && IsWhite(b)) {
    }
    if (b == EOF)
        return false;
    ungetc(b, mFile);
    return true;
}

int RV_FileStream::ReadWord(char* out, int maxLen)
{
    if (!mFile || !SkipWhite())
        return -1;
    int n = 0;
    while (n < maxLen) {
        int b = getc(mFile);
        if (b == EOF)
            break;
        if (IsWhite(b)) {
            ungetc(b, mFile);
            break;
        }
        out[n++] = static_cast<char>(b);
    }
    out[n] = 0;
    return n;
}

bool RV_FileStream::ReadString(int size, char* buffer)
{
    if (size <= 0)
        return false;
    // A word longer than kMaxWord is split: the rest is read as the next word.
    char word[kMaxWord + 1];
    int n = ReadWord(word, kMaxWord);
    if (n <= 0)
        return false;
    int copy = n < size - 1 ? n : size - 1;
    memcpy(buffer, word, static_cast<size_t>(copy));
    buffer[copy] = 0;
    return true;
}

bool RV_FileStream::ReadInt(int* i)
{
    if (!mFile)
        return false;
    long v;   // read in 64 bits, clamped: "%ld" into an int would overrun it
    if (fscanf(mFile, "%ld", &v) != 1)
        return false;
    *i = v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : static_cast<int>(v));
    return true;
}

bool RV_FileStream::ReadFloat(float* f)
{
    if (!mFile)
        return false;
    RV_CNumbers cNumbers;
    float v;
    if (fscanf(mFile, "%f", &v) != 1)
        return false;
    *f = v;
    return true;
}

bool RV_FileStream::ReadBool(bool* b)
{
    char word[kMaxWord + 2];
    if (ReadWord(word, kMaxWord + 1) <= 0)
        return false;
    if (strcmp(word, "true") == 0 || strcmp(word, "1") == 0) {
        *b = true;
        return true;
    }
    if (strcmp(word, "false") == 0 || strcmp(word, "0") == 0) {
        *b = false;
        return true;
    }
    return false;
}

bool RV_FileStream::ReadQuoteString(int size, char* buffer)
{
    if (size <= 0)
        return false;
    buffer[0] = 0;
    if (!mFile || !SkipWhite() || getc(mFile) != '"')
        return false;
    int stored = 0;
    for (int b; (b = getc(mFile)) != EOF;) {
        if (b == '"') {
            buffer[stored] = 0;
            return true;
        }
        if (stored >= size - 1) {
            buffer[stored] = 0;
            return false;
        }
        buffer[stored++] = static_cast<char>(b);
    }
    buffer[stored] = 0;
    return false;
}

bool RV_FileStream::ReadQuoteString(RV_String* text)
{
    if (!mFile || !SkipWhite() || getc(mFile) != '"')
        return false;
    std::string bytes;
    for (int b; (b = getc(mFile)) != EOF;) {
        if (b == '"') {
            *text = bytes.c_str();   // a zero byte inside the quotes ends the text, as everywhere
            return true;
        }
        bytes.push_back(static_cast<char>(b));
    }
    return false;
}
