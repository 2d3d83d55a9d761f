// RV_PlatformTest: a scratch world for framework tests. HOME, the XDG folders and the executable's
// path lie in a fresh temporary folder (the user's real folders are never touched), the headless
// backend is installed, and the user's language is plain C. Owns the folder and removes it after.
#pragma once

#include "rv_base/rv_installdirs.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend_headless.h"
#include "tests/common/saved_environment.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>

class RV_PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fTemp = std::make_unique<TempFolder>("rv_platform_test");
        ASSERT_TRUE(fTemp->Made());
        fRoot = fTemp->Path();
        const auto names = {"HOME",     "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                            "LANGUAGE", "LC_ALL",          "LC_MESSAGES",   "LANG"};
        fSavedEnv.Save(names);
        for (const char* name : names)
            unsetenv(name);
        setenv("HOME", (fRoot + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
        setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (fRoot + "/run").c_str(), 1);
        setenv("LANG", "C", 1);
        std::filesystem::create_directories(fRoot + "/home");
        std::filesystem::create_directories(ShareDir());
        fBackend.UseManualClock();
        fBackend.SetExecutablePath((fRoot + "/app/bin/velmora").c_str());
        RVi_SetBackend(&fBackend);
    }

    void TearDown() override
    {
        RVi_SetBackend(nullptr);
        fSavedEnv.Restore();
        fTemp.reset();
    }

    std::string ConfigHome() const { return fRoot + "/config"; }
    std::string DataHome() const { return fRoot + "/data"; }
    // AppDir() and ResourceDir() for the executable path set up above.
    std::string ShareDir() const { return RV_DataFolderFor(fRoot + "/app/bin"); }

    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    std::unique_ptr<TempFolder> fTemp;  // owns the scratch folder of one test
    std::string fRoot;
    RVi_HeadlessBackend fBackend;

private:
    SavedEnvironment fSavedEnv;
};
