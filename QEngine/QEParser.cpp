#include "QEngine/QEParser.h"

#include "Base/BFile.h"

#include <cstring>

uint32_t gIOFlags = 0x21;
int32_t gIOStartFrame = 0;
int32_t gIOEndFrame = 0;
int32_t gReadFrameMin = 0;
int32_t gReadFrameMax = 0;

namespace {
constexpr int kWordSize = 1024;

// The rest of the current line, blanks trimmed and surrounding quotes removed.
std::string RestOfLine(BFile* file)
{
    char line[kWordSize] = {};
    file->gets(line, sizeof line);
    std::string s(line);
    const char* blanks = " \t\r\n";
    const size_t a = s.find_first_not_of(blanks);
    if (a == std::string::npos)
        return std::string();
    s = s.substr(a, s.find_last_not_of(blanks) - a + 1);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}
}  // namespace

QEParser::QEParser() : mData(nullptr), mScene(nullptr) {}

void QEParser::AddCommand(const char* keyword, QEParserHandler handler, unsigned char namedItem)
{
    if (keyword != nullptr && handler != nullptr)
        mCommands.push_back(Command{keyword, handler, namedItem != 0});
}

const QEParser::Command* QEParser::FindCommand(const char* keyword) const
{
    for (const Command& c : mCommands)
        if (c.keyword == keyword)
            return &c;
    return nullptr;
}

void QEParser::IgnoreNextBlock(BFile* file)
{
    if (file == nullptr)
        return;
    char word[kWordSize];
    int depth = 0;
    while (file->getword(word, sizeof word)) {
        if (std::strcmp(word, "{") == 0) {
            ++depth;
        } else if (std::strcmp(word, "}") == 0) {
            if (--depth <= 0)
                return;
        }
    }
}

int QEParser::ParseAsciiStream(BFile* file)
{
    if (file == nullptr)
        return -1;
    char word[kWordSize];
    bool opened = false;
    while (file->getword(word, sizeof word)) {
        if (std::strcmp(word, "{") == 0) {
            if (!opened) {
                opened = true;
                continue;
            }
            // A nested block nobody asked for: the brace is read, skip to its end.
            int depth = 1;
            while (depth > 0 && file->getword(word, sizeof word))
                depth += std::strcmp(word, "{") == 0 ? 1 : std::strcmp(word, "}") == 0 ? -1 : 0;
            continue;
        }
        if (std::strcmp(word, "}") == 0)
            return 0;
        opened = true;
        const Command* command = FindCommand(word);
        if (command == nullptr) {
            RestOfLine(file);
            continue;
        }
        if (command->namedItem) {
            std::string name = RestOfLine(file);
            const auto key = std::make_pair(command->keyword, name);
            auto it = mNamedResults.find(key);
            std::vector<char> text(name.begin(), name.end());
            text.push_back('\0');
            const long result = command->handler(file, this, word, text.data(),
                                                 it != mNamedResults.end() ? it->second : nullptr);
            if (result != 0)
                mNamedResults[key] = reinterpret_cast<void*>(result);
        } else {
            char empty[1] = {'\0'};
            command->handler(file, this, word, empty, mData);
        }
    }
    return -1;
}
