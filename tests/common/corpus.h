// The public test corpora lie beside the repository, in ../shared/corpora (tests run from the
// repository root). A clone elsewhere has none: a test that needs them skips with one line saying
// so; under CI=true the folder must be there, and its absence fails the test.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>

namespace velmoratest {

inline const char* CorpusRoot()
{
    return "../shared/corpora";
}

inline bool CorpusPresent()
{
    std::error_code ec;
    return std::filesystem::is_directory(CorpusRoot(), ec);
}

inline bool RunningInCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace velmoratest

// First statement of a test that reads the corpora.
#define VELMORA_REQUIRE_CORPUS()                                                                   \
    do {                                                                                           \
        if (!velmoratest::CorpusPresent()) {                                                       \
            if (velmoratest::RunningInCi())                                                        \
                FAIL() << "corpus folder " << velmoratest::CorpusRoot() << " is absent (CI=true)"; \
            GTEST_SKIP() << "corpus folder " << velmoratest::CorpusRoot() << " is absent";         \
        }                                                                                          \
    } while (0)
