// UniverseFixtures: the shipped content folder as an application folder, and a test fixture with
// a private user-preferences folder.
#ifndef TESTS_KORVUSDK_UNIVERSEFIXTURES_H
#define TESTS_KORVUSDK_UNIVERSEFIXTURES_H

#include "CXML_Tree/XMLStringRes.h"
#include "tests/common/saved_environment.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// The content folder the build ships: the string table, the default scene, the test figure.
inline std::string ShippedContent()
{
    return std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string();
}

// Every test reads its user preferences from a private folder; the user file lies in its engine
// folder.
struct UniverseTest : ::testing::Test {
    UniverseTest() : env({"XDG_CONFIG_HOME"})
    {
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        userFile = config.Path() + "/velmora/3d/SdkPrefs.txt";
    }
    SavedEnvironment env;
    TempFolder config;
    std::string userFile;
};

#endif
