// RV_FileStream: the token stream on a disk file, through the buffered C file functions.
// Owns its FILE handle (closed on Close, reopening and destruction) and a copy of the path it opened.
#pragma once

#include "rv_base/rv_iostream.h"

#include <cstdio>

// The only stream whose IsDiskFile() is true: paths written through it are relative to the folder
// of its own file. Numbers are read as the C conversions "%ld" and "%f" read them (so an exponent
// is accepted), in the "C" locale.
class RV_FileStream : public RV_IoStream {
public:
    RV_FileStream();
    ~RV_FileStream() override;

    // Opens path with "rb" for reading or "w+" for writing (created, or emptied). Clears the error
    // message and the indent level. Returns 0, -3 without a path, -6 when the file cannot be opened.
    int Open(const char* path, bool forReading);
    void Close() override;
    bool IsOpen() const override { return mFile != nullptr; }
    bool IsDiskFile() const override { return true; }
    const char* Pathname() const { return mPath; }
    FILE* RawFile() const { return mFile; }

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
    RV_String OwnFolder() const override;

private:
    // Skips white space; false at the end of the file.
    bool SkipWhite();
    // The next word of at most maxLen bytes into out (zero-terminated); returns its length, or -1.
    int ReadWord(char* out, int maxLen);

    RV_String mPath;   // kept whole: the folder of a long path must still resolve relative paths
    FILE* mFile;       // owns
    long mMark;
};
