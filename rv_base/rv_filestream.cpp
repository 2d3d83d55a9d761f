/*
 * Keeps the stream in one of two states. While reading, the handle is closed again inside Open and
 * positions are indexes into mText; while writing, the handle stays open and bytes collect between
 * mBuffer and mPut. The file operations empty that window before they use the file position, so
 * ftell and fseek agree with what was written. Token readers go through WithTokens, which works on
 * mText in both states. Finish reports a failing close, while Close ignores it.
 */
#include "rv_base/rv_filestream.h"

#include "rv_base/rv_path.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <utility>

RV_FileStream::RV_FileStream() : mFile(nullptr), mMark(0), mReading(false), mPos(0) {}

RV_FileStream::~RV_FileStream()
{
    Close();
}

int RV_FileStream::Open(const char* path, bool forReading)
{
    // Close() runs first because flushing the previous file still needs its handle and mPath. The
    // error is cleared after that, so a late failure of the old file is not charged to the new
    // one.
    Close();
    ClearErrorMessage();
    mWriteError.Clear();
    mIndent = 0;
    mReadOnly = forReading;
    if (!path)
        return -3;
    FILE* file = fopen(path, forReading ? "rb" : "w+");
    if (!file) {
        mWriteError.Take("open", path);
        return -6;
    }
    if (forReading) {
        // The whole file in memory: the tokens are read from it as from a memory stream.
        const bool loaded = LoadWhole(file, &mText);
        fclose(file);
        if (!loaded)
            return -6;
        // The handle is gone by now, so mReading alone makes IsOpen() true.
        mReading = true;
        mPos = 0;
    } else {
        mFile = file;
        if (!mBuffer)
            mBuffer.reset(new (std::nothrow) char[kBufferSize]);
        // Without a buffer every write goes through WriteBytes to the file.
        if (mBuffer) {
            mPut = mBuffer.get();
            mPutEnd = mPut + kBufferSize;
        }
    }
    // Set last: after a failed open the path stays empty, as Close() left it.
    mPath = path;
    mMark = 0;
    return 0;
}

bool RV_FileStream::LoadWhole(FILE* file, std::vector<char>* text)
{
    text->clear();
    char block[1 << 16];
    for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) {
        // Positions in the text are int, so a file longer than INT_MAX bytes is refused before the
        // block is added.
        if (text->size() + n > static_cast<size_t>(INT_MAX))
            return false;
        text->insert(text->end(), block, block + n);
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart.
    return !ferror(file);
}

void RV_FileStream::FlushWindow()
{
    if (!mPut)
        return;
    // With 300 bytes put since the last flush, mPut stands at mBuffer + 300: 300 bytes go out and
    // mPut returns to the start.
    const size_t pending = static_cast<size_t>(mPut - mBuffer.get());
    // After a failed write the file is lost already: the rest is dropped, the first failure kept.
    if (pending > 0 && mFile && !mWriteError.IsSet() && fwrite(mBuffer.get(), 1, pending, mFile) != pending)
        mWriteError.Take("write", static_cast<const char*>(mPath));
    mPut = mBuffer.get();
}

bool RV_FileStream::Finish()
{
    // The flush and the close both name mPath in their errors, so they precede Close(), which
    // empties it. mFile is nulled first so that Close() does not close the handle a second time.
    FlushWindow();
    if (mFile) {
        FILE* file = mFile;
        mFile = nullptr;
        RV_CloseWrittenStream(file, static_cast<const char*>(mPath), &mWriteError);
    }
    Close();
    return !mWriteError.IsSet();
}

void RV_FileStream::Close()
{
    // Flushed while mFile and mPath are still set. Afterwards mPut is null and FlushWindow returns
    // at once, so a second Close() does nothing harmful.
    FlushWindow();
    mPut = mPutEnd = nullptr;
    if (mFile)
        fclose(mFile);
    mFile = nullptr;
    mReading = false;
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<char>().swap(mText);
    mPos = 0;
    mPath = "";
}

void RV_FileStream::Mark()
{
    FlushWindow();
    if (mReading)
        mMark = mPos;
    else if (mFile)
        mMark = ftell(mFile);
}

void RV_FileStream::GoToMark()
{
    FlushWindow();
    if (mReading)
        mPos = static_cast<int>(mMark);
    else if (mFile)
        fseek(mFile, mMark, SEEK_SET);
}

void RV_FileStream::Rewind()
{
    FlushWindow();
    if (mReading)
        mPos = 0;
    else if (mFile)
        rewind(mFile);
}

int RV_FileStream::FileSize()
{
    FlushWindow();
    if (mReading)
        return static_cast<int>(mText.size());
    if (!mFile)
        return 0;
    // The position is put back after measuring, so the next write continues where it was.
    long pos = ftell(mFile);
    fseek(mFile, 0, SEEK_END);
    long size = ftell(mFile);
    fseek(mFile, pos, SEEK_SET);
    return size < 0 ? 0 : (size > INT_MAX ? INT_MAX : static_cast<int>(size));
}

int RV_FileStream::FilePos()
{
    FlushWindow();
    if (mReading)
        return mPos;
    if (!mFile)
        return 0;
    long pos = ftell(mFile);
    return pos < 0 ? 0 : (pos > INT_MAX ? INT_MAX : static_cast<int>(pos));
}

void RV_FileStream::SetFilePos(int pos)
{
    FlushWindow();
    // In a text of 100 bytes, 250 becomes 100 and -5 becomes 0. While writing, only negative
    // positions are adjusted.
    if (mReading)
        mPos = pos < 0 ? 0 : std::min(pos, static_cast<int>(mText.size()));
    else if (mFile)
        fseek(mFile, pos < 0 ? 0 : pos, SEEK_SET);
}

bool RV_FileStream::AtEOF()
{
    FlushWindow();
    if (mReading)
        return mPos >= static_cast<int>(mText.size());
    return mFile && feof(mFile);
}

int RV_FileStream::WriteBytes(const void* bytes, int n)
{
    if (mReadOnly || !mFile || n <= 0)
        return 0;
    // The window is empty after this, so a block below 65536 bytes fits. A longer one goes
    // straight to the file, behind the earlier bytes, which keeps the order. A result of n from
    // the window means stored: a failure shows later in WriteError() or Finish().
    FlushWindow();
    if (mPut && n < kBufferSize) {
        memcpy(mPut, bytes, static_cast<size_t>(n));
        mPut += n;
        return n;
    }
    if (mWriteError.IsSet())
        return 0;
    const size_t written = fwrite(bytes, 1, static_cast<size_t>(n), mFile);
    if (written != static_cast<size_t>(n))
        mWriteError.Take("write", static_cast<const char*>(mPath));
    return static_cast<int>(written);
}

// ============================================================================================
// Reading: one code path with the memory stream
// ============================================================================================

template <typename Reader>
auto RV_FileStream::WithTokens(Reader read) -> decltype(read(std::declval<RV_TextTokens&>()))
{
    // A file open for writing is read (rarely) from what it holds so far, at its own position.
    const bool writing = !mReading && mFile;
    FlushWindow();
    if (writing) {
        // The position is taken before the file is rewound for loading. fflush is required here,
        // since C does not allow reading right after writing on the same stream.
        mPos = FilePos();
        if (fflush(mFile) != 0 || fseek(mFile, 0, SEEK_SET) != 0 || !LoadWhole(mFile, &mText))
            mText.clear();
    }
    // tokens borrows mText for this call. With no file open the text is empty and the reader sees
    // length 0.
    RV_TextTokens tokens;
    tokens.data = mText.data();
    tokens.length = static_cast<int>(mText.size());
    tokens.pos = std::min(mPos, tokens.length);
    const auto result = read(tokens);
    mPos = tokens.pos;
    if (writing) {
        // Moves the file to where the reader stopped; C also needs this repositioning before the
        // stream can be written again.
        fseek(mFile, mPos, SEEK_SET);
        std::vector<char>().swap(mText);
    }
    return result;
}

int RV_FileStream::ReadBytes(void* buffer, int n)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadBytes(buffer, n); });
}

bool RV_FileStream::ReadChar(char* c)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadChar(c); });
}

bool RV_FileStream::ReadToNextChar(char c)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadToNextChar(c); });
}

bool RV_FileStream::SkipLine()
{
    return WithTokens([&](RV_TextTokens& t) { return t.SkipLine(); });
}

bool RV_FileStream::ReadLine(int size, char* buffer)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadLine(size, buffer); });
}

bool RV_FileStream::ReadString(int size, char* buffer)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadString(size, buffer); });
}

bool RV_FileStream::ReadInt(int* i)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadInt(i); });
}

bool RV_FileStream::ReadFloat(float* f)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadFloat(f); });
}

bool RV_FileStream::ReadBool(bool* b)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadBool(b); });
}

bool RV_FileStream::ReadQuoteString(int size, char* buffer)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadQuoteString(size, buffer); });
}

bool RV_FileStream::ReadQuoteString(RV_String* text)
{
    return WithTokens([&](RV_TextTokens& t) { return t.ReadQuoteString(text); });
}
