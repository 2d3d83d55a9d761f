// LibraryAppTest: the application object on private configuration and data folders, for the
// content library's command tests; and the reply header every XML answer starts with, written out
// here rather than taken from the server.
#pragma once

#include "src/quro.h"
#include "tests/common/saved_environment.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

inline const std::string kClXmlHeader =
    "HTTP/1.1 200 OK\r\n"
    "Content-type: text/xml\r\n"
    "Expires: -1: \r\n"
    "Cache-Control: no-store,no-cache,must-revalidate\r\n"
    "Cache-Control: post-check=o,pre-check=o\r\n"
    "Pragma: no-cache\r\n"
    "\r\n";

class LibraryAppTest : public ::testing::Test {
protected:
    explicit LibraryAppTest(const char* prefix = "velmora-test") : fHome(prefix) {}
    // Derived fixtures go on only when this did not fail (HasFatalFailure).
    void SetUp() override
    {
        ASSERT_TRUE(fHome.Made());
        setenv("XDG_CONFIG_HOME", fHome.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", fHome.File("data").c_str(), 1);
        fApp = std::make_unique<Quro>();
    }

    SavedEnvironment fEnvironment{"XDG_CONFIG_HOME", "XDG_DATA_HOME"};  // put back after the app goes
    TempFolder fHome;                                                   // the private folders
    std::unique_ptr<Quro> fApp;
};
