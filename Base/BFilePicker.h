// BFilePicker: keeps the process's working folder while runtime files are loaded by relative
// paths, and puts it back when the guard goes out of scope. Owns its copy of the saved folder.
// The working folder is process-wide: a change here applies to every thread.
#pragma once

#include <string>

class BFilePicker {
public:
    BFilePicker();           // remembers the working folder
    virtual ~BFilePicker();  // goes back to it
    BFilePicker(const BFilePicker&) = delete;
    BFilePicker& operator=(const BFilePicker&) = delete;

    void SaveDir();
    // The result of chdir (0 on success).
    int RestoreDir();
    // Makes a folder under the application folder the working folder: 'Shapes' and '/Shapes'
    // both name Shapes in the application folder. The result of chdir (0 on success).
    static int SetRelativeAppFolder(const char* folder);

private:
    std::string mSavedDir;  // empty when getcwd failed
};
