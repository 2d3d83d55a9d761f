// Every library includes only what the layering table of docs/ARCHITECTURE.md lets it: a scan of
// the source tree's #include lines, each file given to the row whose files hold it. The table is
// read from the page itself, so the page and the check cannot drift apart.
#include "tests/common/source_files.h"
#include "tests/common/tree_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Whether a repository-relative path names a file of the tree.
using FileExists = std::function<bool(const std::string&)>;

// The repository path an include names, as the compiler finds it: a quoted name beside the
// including file first, then from the repository's root (the one include folder of the tree); an
// angle-bracket name from the root only.
std::string IncludedPath(const std::string& where, const std::string& header, bool quoted,
                         const FileExists& exists)
{
    if (quoted) {
        const std::string beside = (fs::path(where).parent_path() / header).lexically_normal().string();
        if (exists(beside))
            return beside;
    }
    return fs::path(header).lexically_normal().string();
}

// The includes of one source text that its row does not allow, as "where:line: ..." findings; a
// file of no row is one finding.
std::vector<std::string> CheckSource(const Layering& layering, const std::string& where,
                                     const std::string& text, const FileExists& exists)
{
    std::vector<std::string> findings;
    const Row* row = RowOf(layering, where);
    if (row == nullptr)
        return {where + ": belongs to no library of the layering table"};
    static const std::regex kInclude(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re");
    std::istringstream lines(text);
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, kInclude))
            continue;
        const bool quoted = match[1].matched;
        const std::string written = quoted ? match[1] : match[2];
        const std::string header = IncludedPath(where, written, quoted, exists);
        const Row* included = RowOf(layering, header);
        if (included == nullptr || included == row || row->includes.count(included->name) != 0 ||
            row->includes.count(header) != 0)
            continue;
        const std::string as = header == written ? "" : " (written " + written + ")";
        findings.push_back(where + ":" + std::to_string(number) + ": " + row->name + " includes " + header +
                           as + " of " + included->name + ", which the layering does not let it");
    }
    return findings;
}

// The files of the tree the link check reads, by repository path.
struct SourceTree {
    FileExists exists;
    std::function<std::string(const std::string&)> read;
};

// One target of the tree: where it is declared, its files (repository paths), and each item it
// links with the place that links it.
struct Target {
    std::string name;
    std::string where;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> links;  // item, where
};

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.push_back("");
    return parts;
}

// The targets of the link graph the build writes (cmake/VelmoraLinkGraph.cmake: a line a target,
// its name, its folder from the source root, its sources and its links), what CMake links once
// every CMakeLists.txt has run: variables expanded, link_libraries() included. Targets of the
// skipped top folders, or whose files all lie in them, are left out, and so are those built from
// generated sources alone (the tests' precompiled header); generated sources (those outside root
// or in the build folder) and generator expressions among the sources are not a target's files.
std::map<std::string, Target> ReadLinkGraph(const std::string& text, const std::string& root,
                                            const std::string& build, const std::set<std::string>& skipped)
{
    auto skippedPath = [&skipped](const std::string& path) {
        return skipped.count(path.substr(0, path.find('/'))) != 0;
    };
    std::map<std::string, Target> targets;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = Split(line, '\t');
        if (fields.size() != 4)
            continue;
        const std::string& folder = fields[1];
        Target target;
        target.name = fields[0];
        target.where = (folder.empty() ? "" : folder + "/") + "CMakeLists.txt";
        bool generated = false;
        for (const std::string& source : Split(fields[2], ';')) {
            if (source.empty() || source.find("$<") != std::string::npos)
                continue;
            generated = true;
            const fs::path path =
                (fs::path(source).is_absolute() ? fs::path(source) : fs::path(root) / folder / source)
                    .lexically_normal();
            const std::string relative = path.lexically_relative(root).string();
            const std::string inBuild = path.lexically_relative(build).string();
            if (!relative.empty() && relative.rfind("..", 0) != 0 &&
                (inBuild.empty() || inBuild.rfind("..", 0) == 0))
                target.files.push_back(relative);
        }
        generated = generated && target.files.empty();
        const bool allSkipped =
            !target.files.empty() && std::all_of(target.files.begin(), target.files.end(), skippedPath);
        if (skippedPath(folder) || allSkipped || generated)
            continue;
        for (const std::string& item : Split(fields[3], ';'))
            if (!item.empty())
                target.links.push_back({item, target.where});
        targets[target.name] = std::move(target);
    }
    return targets;
}

// The tree's targets an item of a link names ("Base", "$<LINK_GROUP:RESCAN,a,b>",
// "$<TARGET_FILE:a>"); libraries of the system name none.
std::vector<std::string> TargetsNamed(const std::string& item, const std::map<std::string, Target>& targets)
{
    std::vector<std::string> named;
    static const std::regex kName(R"([A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z0-9_]+)?)");
    for (auto it = std::sregex_iterator(item.begin(), item.end(), kName); it != std::sregex_iterator(); ++it)
        if (targets.count(it->str()) != 0)
            named.push_back(it->str());
    return named;
}

bool IsHeader(const std::string& path)
{
    const std::string extension = fs::path(path).extension().string();
    return extension == ".h" || extension == ".hpp";
}

// Whether the target is no more than what the single headers of it a row may include need: from
// those headers, their sources (the target's files whose names begin with the header's), and what
// each file reached includes of the target, every file of the target is reached.
bool OnlyWhatTheHeadersNeed(const Row& row, const Target& target, const SourceTree& tree)
{
    std::set<std::string> reached;
    std::vector<std::string> pending;
    for (const std::string& file : target.files)
        if (IsHeader(file) && row.includes.count(file) != 0)
            pending.push_back(file);
    if (pending.empty())
        return false;
    const std::set<std::string> files(target.files.begin(), target.files.end());
    static const std::regex kInclude(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re");
    while (!pending.empty()) {
        const std::string file = pending.back();
        pending.pop_back();
        if (!reached.insert(file).second)
            continue;
        if (IsHeader(file)) {
            const std::string stem = (fs::path(file).parent_path() / fs::path(file).stem()).string();
            for (const std::string& other : target.files)
                if (other.rfind(stem, 0) == 0)
                    pending.push_back(other);
        }
        std::istringstream lines(tree.read(file));
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch match;
            if (!std::regex_search(line, match, kInclude))
                continue;
            const bool quoted = match[1].matched;
            const std::string header = IncludedPath(file, quoted ? match[1] : match[2], quoted, tree.exists);
            if (files.count(header) != 0)
                pending.push_back(header);
        }
    }
    return reached == files;
}

// The row a target's files belong to (null: none), or the rows when they are several.
std::set<const Row*> RowsOf(const Layering& layering, const Target& target)
{
    std::set<const Row*> rows;
    for (const std::string& file : target.files)
        if (const Row* row = RowOf(layering, file))
            rows.insert(row);
    if (rows.empty()) {
        const std::string cmake = target.where.substr(0, target.where.rfind(':'));
        if (const Row* row = RowOf(layering, cmake))
            rows.insert(row);
    }
    return rows;
}

// The links of the tree's targets that their rows do not allow, as "where: ..." findings: a target
// may link a target of its own row, of a library its row may include, or one that holds no more than
// the single headers of it the row may include need.
std::vector<std::string> CheckLinks(const Layering& layering, const std::map<std::string, Target>& targets,
                                    const SourceTree& tree)
{
    std::vector<std::string> findings;
    for (const auto& [name, target] : targets) {
        const std::set<const Row*> rows = RowsOf(layering, target);
        if (rows.size() != 1) {
            findings.push_back(target.where + ": target " + name +
                               (rows.empty() ? " belongs to no library of the layering table"
                                             : " holds files of several libraries of the layering table"));
            continue;
        }
        const Row& row = **rows.begin();
        // A target both linked and handed on ("PUBLIC") is named twice, once as written and
        // once as "$<LINK_ONLY:...>": one finding.
        std::set<std::string> seen;
        for (const auto& [item, where] : target.links) {
            for (const std::string& linked : TargetsNamed(item, targets)) {
                if (!seen.insert(linked).second)
                    continue;
                const std::set<const Row*> its = RowsOf(layering, targets.at(linked));
                if (its.size() != 1 || *its.begin() == &row ||
                    row.includes.count((*its.begin())->name) != 0 ||
                    OnlyWhatTheHeadersNeed(row, targets.at(linked), tree))
                    continue;
                findings.push_back(where + ": " + name + " (" + row.name + ") links " + linked + " of " +
                                   (*its.begin())->name + ", which the layering does not let it");
            }
        }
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

// The files of a small tree, by repository path.
SourceTree TreeOf(const std::map<std::string, std::string>& files)
{
    return {[files](const std::string& path) { return files.count(path) != 0; },
            [files](const std::string& path) {
                const auto found = files.find(path);
                return found == files.end() ? std::string() : found->second;
            }};
}

TEST(Layering, OnlyWhatTheRowAllowsIsIncluded)
{
    const Layering layering = ReadLayering(kTable);
    const SourceTree tree = TreeOf({{"mid/b.h", ""}, {"low/x.h", ""}, {"mid/inner/b.h", ""}});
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
        {"angle brackets",
         "low/a.cpp",
         "#include <mid/b.h>\n",
         {"low/a.cpp:1: low includes mid/b.h of mid, which the layering does not let it"}},
        {"a path from the including file",
         "low/a.cpp",
         "#include \"../mid/b.h\"\n",
         {"low/a.cpp:1: low includes mid/b.h (written ../mid/b.h) of mid, which the layering does not let "
          "it"}},
        {"a header beside the including file", "mid/inner/a.cpp", "#include \"b.h\"\n", {}},
        {"a name beside it that is not there", "top/a.cpp", "#include \"mid/b.h\"\n", {}},
        {"a relative path that stays in the row", "mid/inner/a.cpp", "#include \"../inner/b.h\"\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckSource(layering, c.where, c.text, tree.exists), c.found);
    }
}

TEST(Layering, TheLinkGraphReadsIntoTargets)
{
    const std::map<std::string, Target> targets = ReadLinkGraph(
        "a\tmid\tx.cpp;../low/y.h;/src/mid/z.cpp;/src/build/gen.cpp;/else/"
        "gen.cpp;$<TARGET_OBJECTS:o>\tlow;;$<LINK_ONLY:b>\n"
        "t\ttests\tt.cpp\ta\n"
        "h\t\ttests/common/pch.h\t\n"
        "p\t\t/src/build/pch.cpp\tGTest::gtest\n"
        "bad line\n",
        "/src", "/src/build", {"tests"});
    ASSERT_EQ(targets.size(), 1u);
    const Target& a = targets.at("a");
    EXPECT_EQ(a.where, "mid/CMakeLists.txt");
    EXPECT_EQ(a.files, (std::vector<std::string>{"mid/x.cpp", "low/y.h", "mid/z.cpp"}));
    EXPECT_EQ(a.links, (std::vector<std::pair<std::string, std::string>>{
                           {"low", "mid/CMakeLists.txt"}, {"$<LINK_ONLY:b>", "mid/CMakeLists.txt"}}));
}

TEST(Layering, OnlyWhatTheRowAllowsIsLinked)
{
    const Layering layering = ReadLayering(kTable);
    // mid may include top/one.h, which needs top/parts.h, and no more of top.
    const SourceTree tree = TreeOf({{"top/one.h", "#include \"top/parts.h\"\n"},
                                    {"top/one.cpp", "#include \"top/one.h\"\n"},
                                    {"top/parts.h", ""},
                                    {"top/two.h", ""}});
    const char kLow[] = "low\tlow\tx.h;x.cpp\tZLIB::ZLIB;Threads::Threads\n";
    const char kTop[] = "ttop\ttop\tone.h;one.cpp;two.h\t\n";
    struct Case {
        const char* name;
        std::string top;
        std::string mid;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"a library below and the system's", kTop, "m\tmid\ta.cpp\tlow;-lm;/usr/lib/libz.so\n", {}},
        {"a library above",
         kTop,
         "m\tmid\ta.cpp\tlow;ttop;$<LINK_ONLY:ttop>\n",
         {"mid/CMakeLists.txt: m (mid) links ttop of top, which the layering does not let it"}},
        {"a target of the header allowed and what it needs",
         "tone\ttop\tone.h;one.cpp;parts.h\t\n",
         "m\tmid\ta.cpp\ttone\n",
         {}},
        {"a target of more than the header needs",
         "tone\ttop\tone.h;one.cpp;parts.h;two.h\t\n",
         "m\tmid\ta.cpp\ttone\n",
         {"mid/CMakeLists.txt: m (mid) links tone of top, which the layering does not let it"}},
        {"a link group",
         kTop,
         "g\tmid\t\t$<LINK_GROUP:RESCAN,low,ttop>\n",
         {"mid/CMakeLists.txt: g (mid) links ttop of top, which the layering does not let it"}},
        {"a target's file",
         kTop,
         "w\tmid\ta.cpp\t-Wl,--whole-archive;$<TARGET_FILE:ttop>\n",
         {"mid/CMakeLists.txt: w (mid) links ttop of top, which the layering does not let it"}},
        {"files of two rows",
         kTop,
         "both\tmid\ta.cpp;../low/b.cpp\t\n",
         {"mid/CMakeLists.txt: target both holds files of several libraries of the layering table"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string graph = kLow + c.top + c.mid;
        EXPECT_EQ(CheckLinks(layering, ReadLinkGraph(graph, "/src", "/src/build", {}), tree), c.found);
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
    const FileExists exists = [&root](const std::string& path) { return fs::is_regular_file(root / path); };
    std::vector<std::string> findings;
    testtools::ForEachSourceFile(
        root, kSkipped, {".cpp", ".h", ".c", ".hpp", ".inc", ".cxx"}, [&](const fs::path& path) {
            for (std::string& finding :
                 CheckSource(layering, fs::relative(path, root).string(), ReadFile(path), exists))
                findings.push_back(std::move(finding));
        });
    std::string list;
    for (const std::string& finding : findings)
        list += finding + "\n";
    EXPECT_TRUE(findings.empty()) << "includes across docs/ARCHITECTURE.md's layering (mend the include, or "
                                     "add it to the table with its reason):\n"
                                  << list;

    // The links of the program's targets, as the build's configure wrote them.
    const fs::path graph = fs::path(treepaths::BuildDir()) / "link-graph.txt";
    ASSERT_TRUE(fs::is_regular_file(graph)) << graph << " is missing: configure the build folder again";
    const std::map<std::string, Target> targets =
        ReadLinkGraph(ReadFile(graph), root.string(), treepaths::BuildDir(), kSkipped);
    ASSERT_TRUE(targets.count("lib_quro") != 0 && targets.count("velmora") != 0)
        << graph << " no longer reads into targets";
    const SourceTree tree = {exists, [&root](const std::string& path) { return ReadFile(root / path); }};
    const std::vector<std::string> links = CheckLinks(layering, targets, tree);
    std::string linkList;
    for (const std::string& link : links)
        linkList += link + "\n";
    EXPECT_TRUE(links.empty())
        << "links across docs/ARCHITECTURE.md's layering (link what the row allows, or "
           "add it to the table with its reason):\n"
        << linkList;
}

}  // namespace layering_check
}  // namespace
