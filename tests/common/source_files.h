// ForEachSourceFile: walks a source tree for the tree-wide checks (layering, named codes), calling
// visit with each C or C++ file's path. Owns nothing.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace testtools {

// Skips the top-level folders named in skipped, build folders and hidden ones; visits the files
// whose extension is in extensions (".cpp", ".h", ...).
template <typename Visit>
void ForEachSourceFile(const std::filesystem::path& root, const std::set<std::string>& skipped,
                       const std::set<std::string>& extensions, Visit visit)
{
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (it->is_directory()) {
            if (it.depth() == 0 &&
                (skipped.count(name) != 0 || name.rfind("build", 0) == 0 || name[0] == '.'))
                it.disable_recursion_pending();
            continue;
        }
        if (extensions.count(path.extension().string()) != 0)
            visit(path);
    }
}

}  // namespace testtools
