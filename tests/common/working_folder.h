// WorkingFolderScope: enters a folder as the process's working folder while the scope lasts and
// goes back to the one before on every way out.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

class WorkingFolderScope {
public:
    explicit WorkingFolderScope(const std::string& folder)
    {
        mEntered = getcwd(mBefore, sizeof mBefore) != nullptr && chdir(folder.c_str()) == 0;
    }
    // A test that cannot go back would run every later one in the wrong folder.
    ~WorkingFolderScope()
    {
        if (mEntered && chdir(mBefore) != 0)
            std::abort();
    }
    WorkingFolderScope(const WorkingFolderScope&) = delete;
    WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;
    bool Entered() const { return mEntered; }

private:
    char mBefore[4096];
    bool mEntered = false;
};
