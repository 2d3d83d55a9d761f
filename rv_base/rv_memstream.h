// RV_MemStream: the token stream on a byte buffer (undo snapshots, document copies for render
// threads, copies of styles and effects). Owns its buffer when opened for writing; borrows the
// caller's buffer when opened for reading.
#pragma once

#include "rv_base/rv_iostream.h"
#include "rv_base/rv_texttokens.h"

// The buffer holds raw bytes without a terminating zero; its first FileSize() bytes are valid.
// A buffer the stream allocated keeps at least two bytes free after the last write and doubles
// when a write would leave fewer. Tokens are read by RV_TextTokens, as a file stream reads them.
// After a write the rest of the buffer (less those two bytes) is the base's write window, so the
// writers that follow copy straight into it; every other operation first takes the window's
// position back (CloseWindow).
class RV_MemStream : public RV_IoStream {
public:
    static constexpr int kDefaultSize = 2048;

    RV_MemStream();
    ~RV_MemStream() override;

    // A new owned buffer of size bytes (kDefaultSize when size <= 0); indent level 0, writable.
    // The error message is kept. Returns 0, or -1 when the buffer cannot be allocated.
    int OpenWrite(int size = 0);
    // Borrows data (which must outlive the reading) as length valid bytes; read-only; clears the
    // error message. Returns 0, or -3 for a null pointer or a length <= 0. With diskPath the bytes
    // are that disk file's text: IsDiskFile() is true (the disk form of the sections) and paths
    // resolve against the file's folder, as when a file stream reads it.
    int OpenRead(const char* data, int length, const char* diskPath = nullptr);
    bool IsDiskFile() const override { return !mDiskPath.IsEmpty(); }
    void Close() override;
    bool IsOpen() const override { return mData != nullptr; }
    const char* RawData() const { return mData; }
    int Capacity() const { return mCapacity; }

    void Mark() override
    {
        CloseWindow();
        mMark = mPos;
    }
    void GoToMark() override
    {
        CloseWindow();
        mPos = mMark;
        mRewound = false;
    }
    // Back to the start. The first write after it starts new content: the data is cut at the
    // write position so no reader takes the old tail for content (SetFilePos and GoToMark keep
    // the tail, for patching bytes in place).
    void Rewind() override
    {
        CloseWindow();
        mPos = 0;
        mRewound = true;
    }
    int FileSize() override
    {
        CloseWindow();
        return mData ? mLength : 0;
    }
    int FilePos() override
    {
        CloseWindow();
        return mData ? mPos : 0;
    }
    // At or beyond the end the position lands on the last byte; a negative one reads as 0.
    void SetFilePos(int pos) override;
    bool AtEOF() override
    {
        CloseWindow();
        return mPos >= mLength;
    }
    int ReadBytes(void* buffer, int n) override;
    bool SkipLine() override;
    bool ReadToNextChar(char c) override;
    bool ReadChar(char* c) override;
    bool ReadInt(int* i) override;
    bool ReadFloat(float* f) override;
    bool ReadBool(bool* b) override;
    bool ReadString(int size, char* buffer) override;
    bool ReadQuoteString(int size, char* buffer) override;
    bool ReadQuoteString(RV_String* text) override;
    bool ReadLine(int size, char* buffer) override;
    int WriteBytes(const void* bytes, int n) override;

protected:
    RV_String OwnFile() const override { return mDiskPath; }

private:
    // Takes the write window's end as the position (and the length when it passed it) and
    // withdraws the window.
    void CloseWindow()
    {
        if (!mPut)
            return;
        mPos = static_cast<int>(mPut - mData);
        if (mPos > mLength)
            mLength = mPos;
        mPut = mPutEnd = nullptr;
    }
    // Runs a token reader over the buffer from the position and keeps where it stopped.
    template <typename Reader>
    auto WithTokens(Reader read);

    char* mData;  // owns when mOwned, else borrows
    bool mOwned;
    bool mRewound;  // Rewind() happened and nothing was written or repositioned since
    int mPos;
    int mLength;
    int mCapacity;
    int mMark;
    RV_String mDiskPath;  // empty: the memory form
};
