// LibraryFixtures: the content library manager's tests start from the program's state: the
// category table unfilled, the file search empty, the content root and the user preferences in
// private folders, and no engine string table; all of it comes back when the test ends.
#ifndef TESTS_QENGINE_LIBRARYFIXTURES_H
#define TESTS_QENGINE_LIBRARYFIXTURES_H

#include "Base/BFileSearch.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELibraries.h"
#include "tests/QEngine/NameFixtures.h"
#include "tests/common/saved_environment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

// The folder strings of a definition table: the libraries folder, then the categories by id.
inline LanguageTexts LibraryFolderTexts(const std::string& libraries,
                                        const std::vector<std::string>& categories)
{
    static const int kIds[] = {47, 49, 50, 48, 57, 58, 59, 60, 81};  // pose, light, figures, camera, ...
    LanguageTexts texts;
    texts[{1032, 46}] = libraries;
    for (size_t i = 0; i < categories.size() && i < 9; ++i)
        texts[{1032, kIds[i]}] = libraries + categories[i] + "\\";
    return texts;
}

// English folder names in the order the folders are verified.
inline std::vector<std::string> EnglishCategoryFolders()
{
    return {"pose", "light", "character", "camera", "hand", "face", "hair", "props", "materials"};
}

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCategories();
        ClearSearch();
        setenv("XDG_CONFIG_HOME", mConfig.Path().c_str(), 1);
        std::snprintf(gKorvuPrefs.contentRoot, sizeof gKorvuPrefs.contentRoot, "%s/", mRoot.Path().c_str());
        mSavedTable = gXMLStringRes;
        gXMLStringRes = nullptr;
    }
    void TearDown() override
    {
        gXMLStringRes = mSavedTable;
        gKorvuPrefs.contentRoot[0] = '\0';
        ClearSearch();
        ResetCategories();
    }

public:  // the tests' case tables call the helpers
    static void ResetCategories()
    {
        SClearLibraryCategoryTypes();
        sLibraryCategoryMapInited = false;
    }
    static void ClearSearch()
    {
        BFileSearch::smPathList.RemoveAll();
        BFileSearch::smRootPathStrList.RemoveAll();
    }
    static void FillCategories() { QELibraries::SetupLibraryCategories(); }

    // Writes the content root's definition table with the languages given.
    void WriteDefinitions(const std::vector<std::pair<std::string, LanguageTexts>>& languages)
    {
        WriteFile("Runtime/ui/libraries.xml", StringTablesXml(languages));
    }
    // The usual English table: "Runtime\libraries\" and a folder per category.
    void WriteEnglishDefinitions()
    {
        WriteDefinitions({{"English", LibraryFolderTexts("Runtime\\libraries\\", EnglishCategoryFolders())}});
    }
    std::string WriteFile(const std::string& relative, const std::string& bytes)
    {
        const std::filesystem::path path = std::filesystem::path(mRoot.Path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string MakeFolder(const std::string& relative)
    {
        const std::string path = mRoot.Path() + "/" + relative;
        std::filesystem::create_directories(path);
        return path;
    }
    // A libraries folder with every English category folder.
    std::string MakeLibraries(const std::string& relative)
    {
        const std::string libraries = MakeFolder(relative);
        for (const std::string& name : EnglishCategoryFolders())
            std::filesystem::create_directories(libraries + "/" + name);
        return libraries;
    }
    static std::vector<std::string> SearchPaths(uint32_t type)
    {
        std::vector<std::string> paths;
        for (int32_t i = 0; i < BFileSearch::smPathList.Count(); ++i) {
            if (BFileSearch::smPathList[i].fileType == type)
                paths.emplace_back(BFileSearch::smPathList[i].folder.GetFullPath().c_str());
        }
        return paths;
    }
    static std::vector<std::string> Texts(const BArrayString* list)
    {
        std::vector<std::string> texts;
        for (uint32_t i = 0; list && i < list->Count(); ++i)
            texts.emplace_back(list->Item(i).c_str());
        delete list;
        return texts;
    }

    TempFolder mRoot;
    TempFolder mConfig;
    SavedEnvironment mEnvironment{"XDG_CONFIG_HOME"};
    XMLStringRes* mSavedTable = nullptr;
};

#endif
