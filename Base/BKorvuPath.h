// BKorvuPath: a BPath whose root folder is the application folder, so that a relative path
// names a file below the application. Owns the process-wide application folder text, which
// lives until the process ends (set by the engine's universe, or computed once from the
// running executable: the folder that holds it).
#pragma once

#include "Base/BPath.h"

class BKorvuPath : public BPath {
public:
    BKorvuPath();
    BKorvuPath(const char* text, BPath::ePathType form = BPath::kPosixPath);
    BKorvuPath(const unsigned char* text, BPath::ePathType form = BPath::kPosixPath);
    BKorvuPath(BString* text, BPath::ePathType form = BPath::kPosixPath);
    // A copy with the other's own root, not the application folder.
    BKorvuPath(const BPath& other);
    BKorvuPath(const BKorvuPath& other) : BKorvuPath(static_cast<const BPath&>(other)) {}
    BKorvuPath& operator=(const BKorvuPath& other) = default;
    ~BKorvuPath() override;

    // The application folder (links resolved); empty when it is unknown.
    static BString KorvuRootPathStr();
    // Later paths take the new folder (at most 1,023 characters); existing ones keep theirs.
    static void SetAppFolder(const char* folder);
    bool MakeAppRelative() { return MakeRelative(); }

private:
    // owns: 1,024 characters, null until set or computed; written without a lock, so it is set
    // before the engine is used from other threads.
    static char* mAppFolder;
};
