/*
 * Turns the output of external tools into values that tests can assert on. A saved SWF goes
 * through a node script that prints JSON, which a small parser builds into a tree of Json values
 * that the query helpers walk. Tags are passed around as pointers into that tree, so the tree has
 * to outlive them. Two further paths play a movie to a PNG and list a media file's streams through
 * ffprobe. The functions that name a missing tool are meant to be asked before a tool is run,
 * since the readers themselves report its absence just as a failed run.
 */
#include "tests/lib_quro/swf/swf_readback.h"

#include "tests/common/run_tool.h"
#include "tests/common/tree_paths.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace swftest {

namespace {

const Json& NullJson()
{
    static const Json kNull;
    return kNull;
}

// A recursive-descent reader of RFC 8259 JSON (without \u escapes beyond ASCII, which the dump
// does not produce for our files).
class Parser {
public:
    // Keeps a reference to the text and no copy, so the string must live as long as the parser.
    explicit Parser(const std::string& text) : fText(text) {}

    bool Document(Json& out)
    {
        if (!Value(out, 0))
            return false;
        // Trailing blanks are allowed but nothing else: "1 2" parses the 1, stops at the 2 and is
        // refused.
        Space();
        return fAt == fText.size();
    }

private:
    void Space()
    {
        while (fAt < fText.size() && std::strchr(" \t\r\n", fText[fAt]))
            fAt++;
    }

    // Moves forward on a match and leaves fAt alone otherwise, so callers can try several words in
    // turn. fAt must not exceed the text's length, or compare throws.
    bool Literal(const char* word)
    {
        const size_t n = std::strlen(word);
        if (fText.compare(fAt, n, word) != 0)
            return false;
        fAt += n;
        return true;
    }

    // Expects fAt on the opening quote and leaves it just past the closing one. Characters are
    // appended to out, so out should start empty; after a failure it may hold part of the string.
    bool String(std::string& out)
    {
        if (fAt >= fText.size() || fText[fAt] != '"')
            return false;
        fAt++;
        while (fAt < fText.size() && fText[fAt] != '"') {
            char c = fText[fAt++];
            if (c == '\\') {
                if (fAt >= fText.size())
                    return false;
                const char e = fText[fAt++];
                switch (e) {
                    case 'n':
                        c = '\n';
                        break;
                    case 't':
                        c = '\t';
                        break;
                    case 'r':
                        c = '\r';
                        break;
                    case 'b':
                        c = '\b';
                        break;
                    case 'f':
                        c = '\f';
                        break;
                    case 'u': {
                        if (fAt + 4 > fText.size())
                            return false;
                        const long code = std::strtol(fText.substr(fAt, 4).c_str(), nullptr, 16);
                        fAt += 4;
                        c = code < 0x80 ? static_cast<char>(code) : '?';
                        break;
                    }
                    default:
                        // Covers the quote, backslash and slash, which stand for themselves.
                        c = e;
                }
            }
            out.push_back(c);
        }
        if (fAt >= fText.size())
            return false;
        fAt++;
        return true;
    }

    // Picks the kind of value from its first character and recurses for members and items, with
    // level counting the nesting. out must be freshly constructed, because lists are appended to
    // and null sets nothing.
    bool Value(Json& out, int level)
    {
        // Bounds the recursion so that deeply nested input cannot exhaust the stack. The outermost
        // value is level 0, so 201 nested arrays pass and a 202nd is refused.
        if (level > 200)
            return false;
        Space();
        if (fAt >= fText.size())
            return false;
        const char c = fText[fAt];
        if (c == '{') {
            out.type = Json::kObject;
            fAt++;
            Space();
            if (fAt < fText.size() && fText[fAt] == '}') {
                fAt++;
                return true;
            }
            for (;;) {
                Space();
                std::pair<std::string, Json> member;
                if (!String(member.first))
                    return false;
                Space();
                // The order matters: the bounds test comes before the read, and the colon is
                // consumed before the member's value is parsed.
                if (fAt >= fText.size() || fText[fAt++] != ':' || !Value(member.second, level + 1))
                    return false;
                out.members.push_back(std::move(member));
                Space();
                if (fAt < fText.size() && fText[fAt] == ',') {
                    fAt++;
                    // Going round again demands another member, so a comma right before the
                    // closing brace fails in String.
                    continue;
                }
                return fAt < fText.size() && fText[fAt++] == '}';
            }
        }
        if (c == '[') {
            out.type = Json::kArray;
            fAt++;
            Space();
            if (fAt < fText.size() && fText[fAt] == ']') {
                fAt++;
                return true;
            }
            for (;;) {
                Json item;
                if (!Value(item, level + 1))
                    return false;
                out.items.push_back(std::move(item));
                Space();
                if (fAt < fText.size() && fText[fAt] == ',') {
                    fAt++;
                    continue;
                }
                return fAt < fText.size() && fText[fAt++] == ']';
            }
        }
        if (c == '"') {
            out.type = Json::kString;
            return String(out.string);
        }
        if (Literal("true") || Literal("false")) {
            out.type = Json::kBool;
            out.boolean = c == 't';
            return true;
        }
        if (Literal("null"))
            return true;
        // Whatever is left must be a number. strtod stops at the first character it cannot use,
        // and having used none means the text is no JSON value.
        const char* start = fText.c_str() + fAt;
        char* end = nullptr;
        out.number = std::strtod(start, &end);
        if (end == start)
            return false;
        out.type = Json::kNumber;
        fAt += static_cast<size_t>(end - start);
        return true;
    }

    const std::string& fText;
    // Offset of the next unread character; it never passes fText.size(), which marks the end of
    // input.
    size_t fAt = 0;
};

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The first member with the key wins. A missing key, or a value that is not an object, gives the
// null value, so chains such as swf["header"]["frameCount"] need no checks in between.
const Json& Json::operator[](const char* key) const
{
    for (const auto& m : members) {
        if (m.first == key)
            return m.second;
    }
    return NullJson();
}

const Json& Json::operator[](size_t index) const
{
    return type == kArray && index < items.size() ? items[index] : NullJson();
}

bool Json::Has(const char* key) const
{
    for (const auto& m : members) {
        if (m.first == key)
            return true;
    }
    return false;
}

bool ParseJson(const std::string& text, Json& out)
{
    // The parser appends to members and items, so a reused Json would otherwise keep its old
    // content. After a failure out may be partly filled.
    out = Json();
    return Parser(text).Document(out);
}

// Returns nullptr when everything is present, otherwise the reason as text.
const char* SwfParserMissing()
{
    if (!testtools::HaveTool("node"))
        return "node is not installed (tools/install-deps)";
    if (!IsFile(std::string(treepaths::SwfReaderModules()) + "/swf-parser/package.json")) {
        // Static so that the returned pointer outlives the call.
        static const std::string why =
            std::string("npm swf-parser is not installed in ") + treepaths::SwfReaderModules() +
            " (tools/install-deps installs it from the npm registry; tools/test --no-npm leaves it out)";
        return why.c_str();
    }
    return nullptr;
}

const char* SwfPlayerMissing()
{
    // Playing runs node with the same modules folder, so whatever the reader lacks is reported
    // first.
    if (const char* why = SwfParserMissing())
        return why;
    if (!IsFile(std::string(treepaths::SwfReaderModules()) + "/@ruffle-rs/ruffle/package.json") ||
        !IsFile(std::string(treepaths::SwfReaderModules()) + "/puppeteer-core/package.json")) {
        static const std::string why =
            std::string("npm @ruffle-rs/ruffle and puppeteer-core are not installed in ") +
            treepaths::SwfReaderModules() +
            " (tools/install-deps installs it from the npm registry; tools/test --no-npm leaves it out)";
        return why.c_str();
    }
    if (!testtools::HaveTool("chromium"))
        return "chromium is not installed (tools/install-deps)";
    return nullptr;
}

bool PlaySwf(const std::string& path, int width, int height, const std::string& png, std::string& error)
{
    std::string script = treepaths::SwfDumpScript();
    // The player script sits beside the dump script: "a/b/dump.mjs" becomes "a/b/swf_play.mjs".
    // Without a slash, rfind gives npos, adding 1 wraps to 0, and the bare file name remains.
    script = script.substr(0, script.rfind('/') + 1) + "swf_play.mjs";
    const testtools::ToolResult r =
        testtools::RunTool({"node", script, treepaths::SwfReaderModules(), "chromium", path,
                            std::to_string(width), std::to_string(height), png},
                           120);
    // A clean exit is not enough; the picture must exist as well.
    if (r.status != 0 || !IsFile(png)) {
        error = r.out.empty() ? "the player did not finish" : r.out;
        return false;
    }
    return true;
}

bool ReadSwf(const std::string& path, Json& movie, std::string& error)
{
    const testtools::ToolResult r =
        testtools::RunTool({"node", treepaths::SwfDumpScript(), treepaths::SwfReaderModules(), path}, 60);
    if (r.status != 0) {
        error = r.out.empty() ? "node did not finish" : r.out;
        return false;
    }
    if (!ParseJson(r.out, movie)) {
        error = "the dump is not JSON: " + r.out.substr(0, 200);
        return false;
    }
    return true;
}

// Looks at the given list alone, not at tags nested inside others. The pointers refer into tags
// and dangle once it is changed or destroyed.
std::vector<const Json*> TagsOfType(const Json& tags, const char* type)
{
    std::vector<const Json*> found;
    for (const Json& tag : tags.items) {
        if (tag["type"].string == type)
            found.push_back(&tag);
    }
    return found;
}

// A tag without a string type counts as unparsed too. Nested tag lists are searched recursively,
// so one bad tag at any depth is enough.
bool HasUnparsedTags(const Json& tags)
{
    for (const Json& tag : tags.items) {
        if (tag["type"].string == "Raw" || tag["type"].string == "RawBody" ||
            tag["type"].type != Json::kString)
            return true;
        if (tag.Has("tags") && HasUnparsedTags(tag["tags"]))
            return true;
    }
    return false;
}

// Asks ffprobe for one line per stream, made of key=value fields split by '|', such as
// "codec_type=audio|channels=2". output receives the tool's text even on failure, for use in
// messages, while streams is then left empty.
bool Probe(const std::string& path, std::vector<ProbedStream>& streams, std::string& output)
{
    streams.clear();
    const testtools::ToolResult r = testtools::RunTool(
        {"ffprobe", "-v", "error", "-count_packets", "-show_entries",
         "stream=codec_type,codec_name,pix_fmt,sample_rate,channels,width,height,nb_read_packets", "-of",
         "compact=p=0", path},
        60);
    output = r.out;
    if (r.status != 0)
        return false;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("codec_type=") == std::string::npos)
            continue;
        ProbedStream s;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            const size_t eq = field.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            // Computed for every field but used just for the numeric ones; text that is not a
            // number gives 0.
            const long number = std::atol(value.c_str());
            if (key == "codec_type")
                s.codecType = value;
            else if (key == "codec_name")
                s.codecName = value;
            else if (key == "pix_fmt")
                s.pixelFormat = value;
            else if (key == "sample_rate")
                s.sampleRate = number;
            else if (key == "channels")
                s.channels = number;
            else if (key == "width")
                s.width = number;
            else if (key == "height")
                s.height = number;
            else if (key == "nb_read_packets")
                s.packets = number;
        }
        streams.push_back(s);
    }
    return true;
}

::testing::AssertionResult ReadSaved(const std::string& path, int written, Json& swf)
{
    if (written <= 0)
        return ::testing::AssertionFailure() << "save gave " << written;
    std::string error;
    if (!ReadSwf(path, swf, error))
        return ::testing::AssertionFailure() << error;
    if (HasUnparsedTags(swf["tags"]))
        return ::testing::AssertionFailure() << "a tag was not understood";
    return ::testing::AssertionSuccess();
}

// Cuts a tag list at each ShowFrame, which is itself left out. With n ShowFrame tags the result
// has n + 1 lists: a background tag followed by two ShowFrames gives one list holding the
// background and two empty ones. The last list holds whatever follows the final ShowFrame. The
// pointers refer into tags.
std::vector<std::vector<const Json*>> SplitFrames(const Json& tags)
{
    // Starts with one empty list so that frames.back() is valid for the first tag.
    std::vector<std::vector<const Json*>> frames(1);
    for (const Json& tag : tags.items) {
        if (tag["type"].string == "ShowFrame")
            frames.emplace_back();
        else
            frames.back().push_back(&tag);
    }
    return frames;
}

}  // namespace swftest
