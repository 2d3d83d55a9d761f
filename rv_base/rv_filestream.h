// RV_FileStream: the token stream on a disk file. A file opened for reading is loaded whole and its
// tokens are read by RV_TextTokens, as a memory stream reads its buffer; a file opened for writing
// goes through a write buffer of its own (the base's write window) into the C file functions. Owns
// its FILE handle while writing (closed on Close, reopening and destruction), the write buffer, the
// loaded text while reading, and a copy of the path it opened.
#pragma once

#include "rv_base/rv_iostream.h"
#include "rv_base/rv_texttokens.h"
#include "rv_base/rv_writeerror.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

// IsDiskFile() is true (as for a memory stream given the file's path): paths written through it are
// relative to the folder of its own file.
class RV_FileStream : public RV_IoStream {
public:
    RV_FileStream();
    ~RV_FileStream() override;

    // Opens path with "rb" for reading or "w+" for writing (created, or emptied). Clears the error
    // message and the indent level. Returns 0, -3 without a path, -6 when the file cannot be opened.
    int Open(const char* path, bool forReading);
    void Close() override;
    // Hands every byte written to the file and closes it: false when a write or the close failed,
    // WriteError naming the first of them. The caller syncs the file through a descriptor of its own.
    bool Finish();
    // The first failed write of the file being written, taken where it failed (cleared by Open).
    const RV_WriteError& WriteError() const { return mWriteError; }
    bool IsOpen() const override { return mFile != nullptr || mReading; }
    bool IsDiskFile() const override { return true; }
    const char* Pathname() const { return mPath; }
    // The file being written, every byte written so far handed to it; null while reading (the file
    // is closed once loaded).
    FILE* RawFile()
    {
        FlushWindow();
        return mFile;
    }

    void Mark() override;
    void GoToMark() override;
    void Rewind() override;
    int FileSize() override;
    int FilePos() override;
    void SetFilePos(int pos) override;
    bool AtEOF() override;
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
    RV_String OwnFile() const override { return mPath; }

private:
    static constexpr int kBufferSize = 1 << 16;

    // Hands the bytes written into the window to the file; the window stays, empty. Every other
    // operation calls it first, so the file's own position is the stream's.
    void FlushWindow();
    // The file's bytes from its position on into text; false on a read error or above 2 GiB.
    static bool LoadWhole(FILE* file, std::vector<char>* text);
    // Runs a token reader from the position and keeps where it stopped.
    template <typename Reader>
    auto WithTokens(Reader read) -> decltype(read(std::declval<RV_TextTokens&>()));

    RV_String mPath;  // kept whole: the folder of a long path must still resolve relative paths
    FILE* mFile;      // owns; null while reading
    long mMark;
    bool mReading;                    // opened for reading: the text is loaded
    std::vector<char> mText;          // the whole file while reading
    int mPos;                         // the reading position in mText
    std::unique_ptr<char[]> mBuffer;  // owns kBufferSize bytes while writing: the write window
    RV_WriteError mWriteError;
};
