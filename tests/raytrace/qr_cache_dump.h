// The cache tests' outside reader: tests/raytrace/tools/cache_dump.py parses a cache file with
// Python's struct module; its lines come back as numbers.
#pragma once

#include "tests/common/run_tool.h"
#include "tests/common/tree_paths.h"

#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qrtest {

struct CacheDump {
    bool ran = false;  // false when python3 is missing or the reader failed; `text` says why
    std::string text;
    double header = 0;
    std::vector<std::vector<double>> records;
};

inline CacheDump DumpCacheFile(const char* kind, const std::string& path)
{
    CacheDump dump;
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const testtools::ToolResult run = testtools::RunTool(
        {python, treepaths::InSource("tests/raytrace/tools/cache_dump.py"), kind, path}, 60);
    dump.text = run.out;
    if (run.status != 0) {
        return dump;
    }
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    dump.header = std::stod(line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<double> record;
        for (double v; fields >> v;) {
            record.push_back(v);
        }
        dump.records.push_back(record);
    }
    dump.ran = true;
    return dump;
}

}  // namespace qrtest
