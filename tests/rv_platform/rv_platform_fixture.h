// RV_PlatformTest: a scratch world for framework tests. HOME, the XDG folders and the executable's
// path lie in a fresh temporary folder (the user's real folders are never touched), the headless
// backend is installed, and the user's language is plain C. Owns the folder and removes it after.
#pragma once

#include <gtest/gtest.h>

#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend_headless.h"

class RV_PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fTemp = std::make_unique<TempFolder>("rv_platform_test");
        ASSERT_TRUE(fTemp->Made());
        fRoot = fTemp->Path();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "LANGUAGE",
                                 "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = getenv(name);
            fSavedEnv[name] = value ? std::make_pair(true, std::string(value))
                                    : std::make_pair(false, std::string());
            unsetenv(name);
        }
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
        for (const auto& saved : fSavedEnv) {
            if (saved.second.first)
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            else
                unsetenv(saved.first.c_str());
        }
        fTemp.reset();
    }

    std::string ConfigHome() const { return fRoot + "/config"; }
    std::string DataHome() const { return fRoot + "/data"; }
    // AppDir() and ResourceDir() for the executable path set up above.
    std::string ShareDir() const { return fRoot + "/app/share/velmora"; }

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
    std::map<std::string, std::pair<bool, std::string>> fSavedEnv;
};
