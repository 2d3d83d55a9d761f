// CPB_FileSpec and CPB_File: the platform core's file name record (a resolved full path) and
// a file object on one. A file object borrows its record's path (copied at construction)
// and owns its open descriptor, closed at destruction.
#pragma once

#include <string>

// The folder of the running executable, with no trailing "/".
const char* PB_AppFolder();

class CPB_FileSpec {
public:
    CPB_FileSpec();
    // See Set.
    explicit CPB_FileSpec(const char* path);

    // A path holding "/" is taken as it is; when no such file exists it is created empty. A path
    // without "/" names a file in the application's folder. mResolved tells whether the path
    // names an existing file (or, for a bare name, whether the application folder is known).
    bool Set(const char* path);
    // Same folder, new name; false (unchanged) for an empty name or one holding "/".
    bool ChangeFileName(const char* name);
    const char* FullPathName() const { return mPath.c_str(); }
    // Back to the empty record.
    void ZeroInternals();

    bool mResolved;  // first member: true when the path could be resolved

private:
    std::string mPath;
};

class CPB_File {
public:
    enum EFileCreateType { kRead = 0, kWriteCreate = 1, kReadWrite = 2 };

    explicit CPB_File(const CPB_FileSpec* spec);
    CPB_File(const CPB_File&) = delete;
    CPB_File& operator=(const CPB_File&) = delete;
    ~CPB_File();

    bool Exists() const;
    // kRead: an existing file; kWriteCreate: created or emptied; kReadWrite: created if needed.
    bool Open(EFileCreateType mode);
    bool IsOpen() const { return mFd >= 0; }
    // Reads up to `size` bytes; `read` gets the count. True when no error occurred.
    bool Read(void* buffer, unsigned size, unsigned* read);
    // Writes all `size` bytes; `written` gets the count. True when all were written.
    bool Write(const void* buffer, unsigned size, unsigned* written);
    // The file's size in bytes; false for a missing file or one of 4 GB or more.
    bool Size(unsigned* size) const;
    bool Close();
    // Closes and removes the file.
    bool Delete();
    // Copying is not offered by this layer: false, nothing copied.
    bool CopyTo(const CPB_FileSpec* destination);
    const char* Path() const { return mPath.c_str(); }

private:
    std::string mPath;
    int mFd;  // owns: open descriptor, -1 when closed
};
