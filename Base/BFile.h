// BFile: the buffered token file under the 3D engine's text formats (words, numbers, value
// lines, raw and logical lines, formatted writing). BZFile reads and writes through a gzip
// stream; zlib reads a plain file unchanged, so every file opened for reading is a BZFile and
// plain and compressed files read alike. Each file owns its stream and its 64 KiB read-ahead
// buffer; one character can be pushed back.
//
// Numbers are read and written in the "C" format whatever the process locale.
// The virtual table order is part of the interface to other subsystems: do not reorder.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <zlib.h>

class BFile {
public:
    typedef uint32_t BFileOpenFlags;
    enum : uint32_t {
        kBFileRead = 0x1,     // read (also the default)
        kBFileWrite = 0x2,    // write; alone it appends
        kBFileText = 0x100,   // "t" instead of "b" in the mode text
        kBFileCreate = 0x200  // with kBFileWrite: create or truncate
    };
    typedef uint32_t BFileEncoding;  // kept for the caller; changes nothing

    BFile();
    BFile(const char* path, const char* mode);  // fopen(path, mode)
    BFile(const BFile&) = delete;
    BFile& operator=(const BFile&) = delete;
    virtual ~BFile();

    virtual bool IsOpen() const { return mIsOpen; }
    // False when a write failed or closing the stream failed, then and at every later Close until
    // the next open; errno then names the first failure (the failing write's own error, not that of
    // a call after it).
    virtual bool Close();
    // The first failure since the open: its errno (0 while none) and its call, "write" or "close".
    int WriteError() const { return mWriteError; }
    const char* WriteErrorCall() const { return mWriteErrorCall; }
    // A raw line with its line end (a NUL, LF, CR or CR LF ends it); the characters stored.
    virtual int gets(char* buf, int len);
    // A value line: leading blanks skipped, trailing blanks and line ends removed, optionally
    // unquoted, then evaluated in place (EvalSpecialFunctions); its length.
    virtual int readUntilEOL(char* buf, int len, bool stripQuotes);
    // The next character 0..255, or -1 at the end (and on a closed file).
    virtual int getc();
    // One level of push-back; a second one before the next getc is refused.
    virtual bool ungetc(int c);
    // The next word; a word that begins with a double quote may hold white space and loses its
    // first and last character.
    virtual bool getword(char* buf, int len);
    virtual bool getint(int* out);    // getlong, clamped to the int range
    virtual bool getlong(long* out);  // optional "-", then digits
    virtual bool getfloat(float* out);
    virtual bool getdouble(double* out);  // digits, one ".", a first "-", one exponent
    virtual bool getspaces();
    // A logical line: CR, LF and CR LF each end a line, stored as one LF; a backslash before a
    // line end joins the next line (backslash and line end become two spaces). At the end of
    // the file the result is false, and a last line without a line end is not delivered unless
    // SetDeliverLastLine(true) was called (it then comes without a newline, the result true).
    virtual bool bfgets(char* buf, int len);
    // False when this write failed or one before it did (a buffer flushed later counts).
    virtual bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The position of the next unread character (a pushed-back one not counted).
    virtual long tell();
    virtual long size();
    virtual int rewind();  // true on success
    virtual long seek(long offset, int whence);

    // Opens `path` (links at its end followed, a relative path taken from the working folder):
    // reading, and writing with `compress`, through a BZFile; plain writing through a BFile.
    // Null when the file cannot be opened.
    static BFile* OpenFile(const char* path, BFileOpenFlags flags, bool compress);
    // Whether newly written 3D files are gzip-compressed; false at start, unsynchronised.
    static bool CompressOutputFiles() { return msUseCompression; }
    static void SetCompressOutputFiles(bool compress) { msUseCompression = compress; }

    void SetEncoding(const BFileEncoding& encoding) { mEncoding = encoding; }
    const BFileEncoding& GetEncoding() const { return mEncoding; }
    const char* GetName() const { return mName; }
    // Whether bfgets returns a last line that has no line end (the OBJ reader needs it).
    void SetDeliverLastLine(bool deliver) { mDeliverLastLine = deliver; }
    bool DeliverLastLine() const { return mDeliverLastLine; }
    const char* GetMode() const { return mMode; }

protected:
    // Keeps error as the first failed write's (or close's) errno (EIO when the call set none).
    void NoteWriteError(int error, const char* call = "write")
    {
        if (mWriteError == 0) {
            mWriteError = error != 0 ? error : EIO;
            mWriteErrorCall = call;
        }
    }
    // Close's result once the stream is closed.
    bool ClosedResult()
    {
        if (mWriteError != 0)
            errno = mWriteError;
        return mWriteError == 0;
    }
    // The next buffered byte, or -2 when the buffer is empty (the caller refills it).
    int TakeBuffered();
    void SetOpened(const char* path, const char* mode);
    void EmptyBuffer()
    {
        mBufferPos = -1;
        mBufferCount = 0;
    }
    int UnreadCount() const { return mBufferPos >= 0 ? mBufferCount - mBufferPos : 0; }

    char mNumberBuffer[2048];  // the characters of a number being read
    char mName[256];           // the path as opened, at most 255 characters
    char mMode[8];             // the mode as opened, at most 7 characters
    bool mIsOpen;
    bool mLastWasCR;        // the last line end bfgets took was a CR
    bool mDeliverLastLine;  // bfgets returns an unterminated last line
    int mPushBack;          // -1: none
    unsigned char mBuffer[65536];
    int mBufferPos;                         // next unread byte; -1: empty
    int mBufferCount;                       // valid bytes in mBuffer
    FILE* mFile;                            // owns: the plain stream (unused by BZFile)
    int mWriteError;                        // errno of the first failed write since the open; 0: none
    const char* mWriteErrorCall = "write";  // that failure's call
    BFileEncoding mEncoding;

    static bool msUseCompression;
};

class BZFile : public BFile {
public:
    BZFile();
    BZFile(const char* path, const char* mode);  // Open(path, mode)
    ~BZFile() override;

    bool Close() override;
    int getc() override;
    bool bfgets(char* buf, int len) override;
    bool printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    long tell() override;
    long size() override;  // a gzip stream cannot know its length: tell() + 1
    int rewind() override;
    long seek(long offset, int whence) override;

    // Opens the gzip stream (links at the end of the path followed); true when open.
    virtual bool Open(const char* path, const char* mode);
    // No checksum is verified.
    virtual bool VerifyChecksum() { return true; }

private:
    gzFile mGzFile;  // owns
};
