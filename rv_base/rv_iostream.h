// RV_IoStream: the abstract text token stream under every text file, snapshot and preference file.
// Owns its error message and a 256-byte scratch buffer; the bytes themselves belong to the concrete
// streams (RV_FileStream, RV_MemStream), and so does the write window it borrows from them.
#pragma once

#include "rv_base/rv_string.h"

#include <cstring>
#include <initializer_list>
#include <vector>

struct rgb_color;
class RV_ColorVector;
class RV_Vector2;
class RV_Vector3;
class RV_Point;
class RV_Rect;

// The token syntax shared by all text files:
//   tokens separated by white space (space, \t, \n, \v, \f, \r); lines end with one line feed and are
//   indented with tabs (cosmetic); words are at most 254 bytes; quoted strings are "..." without
//   escapes; integers decimal; floats in the short fixed-point form of WriteFloat (never an exponent);
//   booleans "true"/"false" (readers also take "1"/"0"); paths are quoted, "/"-separated and, on a
//   file stream, relative to the stream file's folder when they lie inside it.
// Numbers are written and read in the "C" format whatever the process locale is.
//
// Writers do nothing on a read-only or closed stream and add no separators of their own.
// Readers return true on success; on failure they return false, leave the target unchanged and may
// have consumed bytes. The stream never records an error itself: the section readers built on it
// record the first fault with SetErrorMessage.
class RV_IoStream {
public:
    static constexpr int kScratchSize = 256;

    RV_IoStream();
    virtual ~RV_IoStream();
    RV_IoStream(const RV_IoStream&) = delete;
    RV_IoStream& operator=(const RV_IoStream&) = delete;

    // ---- Primitive operations (the concrete streams implement them) ----

    virtual bool IsDiskFile() const { return false; }
    virtual bool IsOpen() const { return false; }
    virtual void Close() {}
    virtual void Mark() {}
    virtual void GoToMark() {}
    virtual void Rewind() {}
    virtual int FileSize() { return 0; }
    virtual int FilePos() { return 0; }
    virtual void SetFilePos(int) {}
    virtual bool AtEOF() { return false; }
    virtual int ReadBytes(void*, int) { return 0; }
    virtual bool SkipLine() { return false; }
    virtual bool ReadToNextChar(char) { return false; }
    virtual bool ReadChar(char*) { return false; }
    virtual bool ReadInt(int*) { return false; }
    virtual bool ReadFloat(float*) { return false; }
    virtual bool ReadBool(bool*) { return false; }
    // The next word, cut to size - 1 bytes.
    virtual bool ReadString(int, char*) { return false; }
    // The next quoted string; fails when it does not fit in size - 1 bytes.
    virtual bool ReadQuoteString(int, char*) { return false; }
    // The next quoted string of any length (line breaks included), without the quotes.
    virtual bool ReadQuoteString(RV_String*) { return false; }
    // The rest of the current line without its line end; false at the end or when it does not fit.
    virtual bool ReadLine(int, char*) { return false; }
    virtual int WriteBytes(const void*, int) { return 0; }

    // ---- Writing ----

    void WriteChar(char c)
    {
        if (mPut != mPutEnd)
            *mPut++ = c;
        else if (!mReadOnly)
            WriteBytes(&c, 1);
    }
    void Write(char c) { WriteChar(c); }
    void Space() { WriteChar(' '); }
    void Tab() { WriteChar('\t'); }
    void Comma() { WriteChar(','); }
    void Newline() { WriteChar('\n'); }
    void Indent();  // one tab per indent level
    void PushIndent() { ++mIndent; }
    void PopIndent()
    {
        if (mIndent > 0)
            --mIndent;
    }

    void WriteString(const char* text)
    {
        if (!mReadOnly && text)
            PutBytes(text, static_cast<int>(strlen(text)));
    }
    void Write(const char* text) { WriteString(text); }
    // A double quote, the text unchanged, a double quote. A double quote inside the text cannot be
    // read back (the format has no escape), so it is written as a single quote.
    void WriteQuoteString(const char* text);
    void WriteInt(int value);
    void Write(int value) { WriteInt(value); }
    // NaN gives 0, +-infinity 1000000; a value within 1e-6 of its nearest integer (halves away
    // from zero) is written as that integer; else "%f" with trailing zeros removed. Values outside
    // the 32-bit integer range keep a final point ("4294967296.").
    // With exact floats set, every finite value is written in the shortest fixed-point form that
    // reads back to the same bits ("0.0037037036", "1.0000001", "2"); NaN and infinity as above.
    void WriteFloat(float value);
    void Write(float value) { WriteFloat(value); }
    void WriteBool(bool value) { WriteString(value ? "true" : "false"); }
    void Write(bool value) { WriteBool(value); }
    void WriteColor(const rgb_color& c);  // "r g b a" as integers
    void Write(const rgb_color& c) { WriteColor(c); }
    void WriteColor(const RV_ColorVector& c);  // "r g b a" as floats
    void Write(const RV_ColorVector& c) { WriteColor(c); }
    void WriteVector2(const RV_Vector2& v);
    void Write(const RV_Vector2& v) { WriteVector2(v); }
    void WriteVector3(const RV_Vector3& v);
    void Write(const RV_Vector3& v) { WriteVector3(v); }
    void WritePoint(const RV_Point& p);
    void Write(const RV_Point& p) { WritePoint(p); }
    void WriteRect(const RV_Rect& r);  // left top right bottom
    void Write(const RV_Rect& r) { WriteRect(r); }
    // Quoted; on a file stream a path inside the stream file's folder is written relative to it,
    // a relative path taken against the working folder as the file system does.
    void WritePath(const char* path);

    // ---- Reading ----

    bool Read(char* c) { return ReadChar(c); }
    bool Read(int* i) { return ReadInt(i); }
    bool Read(float* f) { return ReadFloat(f); }
    bool Read(bool* b) { return ReadBool(b); }
    bool Read(int size, char* buffer) { return ReadString(size, buffer); }
    // The next word in the scratch buffer, valid until the next operation; nullptr when none.
    const char* Read();
    bool Read(RV_String* word);  // the next word (at most 254 bytes)
    bool ReadVector2(RV_Vector2* v);
    bool Read(RV_Vector2* v) { return ReadVector2(v); }
    bool ReadVector3(RV_Vector3* v);
    bool Read(RV_Vector3* v) { return ReadVector3(v); }
    bool ReadColor(rgb_color* c);  // four integers, each clamped to 0..255
    bool Read(rgb_color* c) { return ReadColor(c); }
    bool ReadColor(RV_ColorVector* c);  // four floats, not clamped
    bool Read(RV_ColorVector* c) { return ReadColor(c); }
    bool ReadPoint(RV_Point* p);
    bool Read(RV_Point* p) { return ReadPoint(p); }
    bool ReadRect(RV_Rect* r);  // through RV_Rect::Set, in the order read
    bool Read(RV_Rect* r) { return ReadRect(r); }
    // A quoted path: relative paths on a file stream are resolved against the stream file's folder
    // (absolute, however the file was named), aliases are followed, and a missing file is looked
    // for by name in that folder. An empty string succeeds. The flag is accepted for callers and
    // does not change the result.
    bool ReadPath(RV_String* path, bool unused = false);

    // ---- State and reporting ----

    void SetVersion(int version) { mVersion = version; }
    int Version() const { return mVersion; }
    void SetUndoFile(bool undo) { mUndo = undo; }
    bool IsUndoFile() const { return mUndo; }
    void SetTempFile(bool temp) { mTemp = temp; }
    bool IsTempFile() const { return mTemp; }
    // Floats in their exact form (WriteFloat): for memory streams whose text is read back in the
    // same process (render copies, undo snapshots), so the copy holds the very values it was made
    // from. Files keep the short form. Off after construction; reopening keeps it.
    void SetExactFloats(bool exact) { mExactFloats = exact; }
    bool ExactFloats() const { return mExactFloats; }
    bool IsReadOnly() const { return mReadOnly; }
    int IndentLevel() const { return mIndent; }

    // Records text only when no message is recorded yet: the first error wins.
    void SetErrorMessage(const char* text);
    void ClearErrorMessage() { mError = ""; }
    const char* ErrorMessage() const { return mError; }
    // 1-based line of the current position; rereads the stream from its start (error reports only).
    int CurrentLine();
    // What a reader took in but could not use, told to the user by whoever opened the stream (a
    // file a layer names that is not there): each text once, in the order noted.
    void AddNotice(const char* text);
    const std::vector<RV_String>& Notices() const { return mNotices; }
    // The file whose folder the paths are read and written against (a document's final name
    // during its save), made absolute; empty on streams without a file.
    RV_String NamedFile() const;

protected:
    // The stream's own file as it was named (relative or not); empty on streams without a file.
    virtual RV_String OwnFile() const { return RV_String(); }
    // The folder of OwnFile() made absolute against the working folder, for the path rules: the
    // paths read are absolute however the file was named, and later users of them (the figure
    // engine resolves relative paths against its own folder) find the files it names.
    RV_String OwnFolder() const;
    // Writes the text of the scratch buffer.
    void WriteScratch(int n);
    // Through the write window when the bytes fit, else through WriteBytes.
    void PutBytes(const char* bytes, int n)
    {
        if (n <= 0)
            return;
        if (n <= mPutEnd - mPut) {
            memcpy(mPut, bytes, static_cast<size_t>(n));
            mPut += n;
        } else {
            WriteBytes(bytes, n);
        }
    }
    // The integers separated by single spaces.
    void WriteInts(std::initializer_list<int> values);

    bool mReadOnly;
    bool mUndo;
    bool mTemp;
    bool mExactFloats;
    int mVersion;
    int mIndent;
    char mScratch[kScratchSize];
    // The write window a concrete stream may offer: the bytes from mPut up to mPutEnd are free to
    // be written in place, mPut advancing past what was written. The stream takes mPut back as its
    // position before any operation of its own; both null while it offers none (read-only,
    // closed, or a memory stream patching its data in place), and then every write goes through
    // WriteBytes.
    char* mPut = nullptr;
    char* mPutEnd = nullptr;
    RV_String mError;
    std::vector<RV_String> mNotices;
};
