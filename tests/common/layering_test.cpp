// Every library includes only what the layering table of docs/ARCHITECTURE.md lets it: a scan of
// the source tree's #include lines, each file given to the row whose files hold it. The table is
// read from the page itself, so the page and the check cannot drift apart.
#include "tests/common/source_files.h"
#include "tests/common/tree_paths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace layering_check {

namespace fs = std::filesystem;

// One row: the library's name, the folders ("x/") and files that are it, and what it may include
// (library names, or single headers by their path).
struct Row {
    std::string name;
    std::vector<std::string> files;
    std::set<std::string> includes;
};

struct Layering {
    std::vector<Row> rows;
    std::vector<std::string> errors;  // lines of the table that do not read
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The `quoted` names of one table cell.
std::vector<std::string> Names(const std::string& cell)
{
    std::vector<std::string> names;
    static const std::regex kQuoted("`([^`]+)`");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), kQuoted); it != std::sregex_iterator();
         ++it)
        names.push_back((*it)[1]);
    return names;
}

// The rows between the page's begin and end marks.
Layering ReadLayering(const std::string& page)
{
    Layering layering;
    const size_t begin = page.find("<!-- layering: begin -->");
    const size_t end = page.find("<!-- layering: end -->");
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        layering.errors.push_back("no layering table between its begin and end marks");
        return layering;
    }
    std::istringstream lines(page.substr(begin, end - begin));
    std::string line;
    std::getline(lines, line);  // the begin mark
    while (std::getline(lines, line)) {
        if (line.empty() || line.rfind("| Library", 0) == 0 || line.rfind("|---", 0) == 0)
            continue;
        std::vector<std::string> cells;
        std::istringstream row(line);
        std::string cell;
        std::getline(row, cell, '|');  // before the first bar
        while (std::getline(row, cell, '|'))
            cells.push_back(cell);
        const std::vector<std::string> name = cells.empty() ? std::vector<std::string>{} : Names(cells[0]);
        if (cells.size() < 3 || name.size() != 1 || Names(cells[1]).empty()) {
            layering.errors.push_back(line);
            continue;
        }
        const std::vector<std::string> includes = Names(cells[2]);
        layering.rows.push_back({name[0], Names(cells[1]), {includes.begin(), includes.end()}});
    }
    return layering;
}

// The row whose folder or file holds path (the longest match), or null.
const Row* RowOf(const Layering& layering, const std::string& path)
{
    const Row* found = nullptr;
    size_t longest = 0;
    for (const Row& row : layering.rows) {
        for (const std::string& files : row.files) {
            const bool folder = !files.empty() && files.back() == '/';
            const bool holds = folder ? path.rfind(files, 0) == 0 : path == files;
            if (holds && files.size() > longest) {
                found = &row;
                longest = files.size();
            }
        }
    }
    return found;
}

// The includes of one source text that its row does not allow, as "where:line: ..." findings; a
// file of no row is one finding.
std::vector<std::string> CheckSource(const Layering& layering, const std::string& where,
                                     const std::string& text)
{
    std::vector<std::string> findings;
    const Row* row = RowOf(layering, where);
    if (row == nullptr)
        return {where + ": belongs to no library of the layering table"};
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::istringstream lines(text);
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, kInclude))
            continue;
        const std::string header = match[1];
        const Row* included = RowOf(layering, header);
        if (included == nullptr || included == row || row->includes.count(included->name) != 0 ||
            row->includes.count(header) != 0)
            continue;
        findings.push_back(where + ":" + std::to_string(number) + ": " + row->name + " includes " + header +
                           " of " + included->name + ", which the layering does not let it");
    }
    return findings;
}

const char kTable[] = R"(
<!-- layering: begin -->
| Library | Files | May include |
|---|---|---|
| `low` | `low/` | |
| `mid` | `mid/` | `low`, `top/one.h` |
| `top` | `top/`, `top/main.cpp` | `mid` |
| `nested` | `mid/inner/` | `low` |
<!-- layering: end -->
)";

TEST(Layering, TheTableReadsIntoRows)
{
    const Layering layering = ReadLayering(kTable);
    EXPECT_TRUE(layering.errors.empty());
    ASSERT_EQ(layering.rows.size(), 4u);
    EXPECT_EQ(layering.rows[1].name, "mid");
    EXPECT_EQ(layering.rows[1].includes, (std::set<std::string>{"low", "top/one.h"}));
    EXPECT_EQ(layering.rows[2].files, (std::vector<std::string>{"top/", "top/main.cpp"}));
    EXPECT_TRUE(layering.rows[0].includes.empty());

    const Layering bad = ReadLayering("<!-- layering: begin -->\n| `a` | | `b` |\n<!-- layering: end -->\n");
    EXPECT_EQ(bad.errors, (std::vector<std::string>{"| `a` | | `b` |"}));
    EXPECT_FALSE(ReadLayering("no table").errors.empty());
}

TEST(Layering, OnlyWhatTheRowAllowsIsIncluded)
{
    const Layering layering = ReadLayering(kTable);
    struct Case {
        const char* name;
        const char* where;
        const char* text;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"a library below", "mid/a.cpp", "#include \"low/x.h\"\n", {}},
        {"its own headers", "mid/a.cpp", "#include \"mid/a.h\"\n#include \"a_internal.h\"\n", {}},
        {"one header allowed", "mid/a.cpp", "#include \"top/one.h\"\n", {}},
        {"system and other headers", "low/a.cpp", "#include <vector>\n#include \"FreeImage.h\"\n", {}},
        {"a library above",
         "low/a.cpp",
         "#include <cstdint>\n\n#include \"mid/b.h\"\n",
         {"low/a.cpp:3: low includes mid/b.h of mid, which the layering does not let it"}},
        {"another header of an allowed one",
         "mid/a.cpp",
         "#include \"top/two.h\"\n",
         {"mid/a.cpp:1: mid includes top/two.h of top, which the layering does not let it"}},
        {"not passed on",
         "top/a.cpp",
         "  #  include \"low/x.h\"\n",
         {"top/a.cpp:1: top includes low/x.h of low, which the layering does not let it"}},
        {"a nested folder is its own row",
         "mid/inner/a.cpp",
         "#include \"mid/b.h\"\n",
         {"mid/inner/a.cpp:1: nested includes mid/b.h of mid, which the layering does not let it"}},
        {"a file of no row", "else/a.cpp", "", {"else/a.cpp: belongs to no library of the layering table"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckSource(layering, c.where, c.text), c.found);
    }
}

TEST(Layering, EveryLibraryIncludesOnlyWhatTheMapAllows)
{
    const fs::path root = treepaths::SourceDir();
    const Layering layering = ReadLayering(ReadFile(root / "docs/ARCHITECTURE.md"));
    ASSERT_TRUE(layering.errors.empty()) << "unreadable rows of docs/ARCHITECTURE.md's layering table:\n"
                                         << layering.errors.front();
    std::set<std::string> names;
    for (const Row& row : layering.rows)
        names.insert(row.name);
    for (const Row& row : layering.rows) {
        for (const std::string& include : row.includes) {
            EXPECT_TRUE(names.count(include) != 0 || fs::exists(root / include))
                << row.name << " may include " << include << ", which is neither a library nor a file";
        }
    }
    // The program's sources; tests, benchmarks and tools may include anything.
    const std::set<std::string> kSkipped = {"tests",    "bench", "tools",   "share",
                                            "examples", "docs",  "desktop", "cmake"};
    std::vector<std::string> findings;
    testtools::ForEachSourceFile(
        root, kSkipped, {".cpp", ".h", ".c", ".hpp", ".inc", ".cxx"}, [&](const fs::path& path) {
            for (std::string& finding :
                 CheckSource(layering, fs::relative(path, root).string(), ReadFile(path)))
                findings.push_back(std::move(finding));
        });
    std::string list;
    for (const std::string& finding : findings)
        list += finding + "\n";
    EXPECT_TRUE(findings.empty()) << "includes across docs/ARCHITECTURE.md's layering (mend the include, or "
                                     "add it to the table with its reason):\n"
                                  << list;
}

}  // namespace layering_check
}  // namespace
