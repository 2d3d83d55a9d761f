// Every code that has a name is written by its name where it is sent, checked or reported: a scan of
// the source tree for integer literals equal to a named code in the calls, comparisons and case
// labels that take codes (message codes, the 3D engine's events, the renderer's severities and
// message codes, the 3D scene objects' kind ids, the layers' draw types, and the 2D layers'
// display-quality bits, alone or summed). The names come from the headers that define them, so a new name is checked at once; a
// renderer message code must be a name whatever its value. A sum of quality bits the layer header
// names is found by its value wherever it stands, and a second name for a message code wherever
// it is defined, in a header or a source file.
#include "tests/common/source_files.h"
#include "tests/common/tree_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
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

namespace fs = std::filesystem;

// A code's value and its name.
using CodeNames = std::map<long long, std::string>;

struct Codes {
    CodeNames messages;              // the application's and the framework's message codes
    CodeNames events;                // the 3D engine's events to its host
    CodeNames severities;            // the renderer's message severities
    CodeNames riCodes;               // the renderer's message codes
    CodeNames kinds;                 // the 3D scene objects' kinds and exact ids
    CodeNames quality;               // the 2D layers' display-quality bits
    CodeNames qualitySums;           // the sums of several of them the layer header names
    CodeNames phonemes;              // the lip-sync events' kinds
    CodeNames drawTypes;             // the layers' draw types (QuroDrawType)
    std::vector<std::string> twice;  // "header: value is a and b", a value named twice
};

// A call whose argument at `argument` takes a code of `names`; where every code has a name, any
// literal there is a finding (`bare`).
struct CodeCall {
    const char* function;
    size_t argument;
    const CodeNames Codes::*names;
    bool bare = false;
};

const CodeCall kCodeCalls[] = {
    {"Tell", 0, &Codes::messages},
    {"Announce", 0, &Codes::messages},
    {"TellMainLayer", 0, &Codes::messages},
    {"SendToLayer", 0, &Codes::messages},
    {"RV_Message", 0, &Codes::messages},
    {"SendMessage", 0, &Codes::messages},
    {"PostMessage", 0, &Codes::messages},
    {"SetChecked", 0, &Codes::messages},
    {"SetEnabled", 0, &Codes::messages},
    {"SendEvent", 0, &Codes::events},
    {"NotifyHandler", 0, &Codes::events},
    {"QR_RiErrorPrint", 2, &Codes::severities},
    {"QR_RiErrorPrint", 1, &Codes::riCodes, true},
    {"QR_RiErrorAbort", 1, &Codes::riCodes, true},
    {"QR_RiErrorAbort", 2, &Codes::severities},
    {"IsKindOf", 0, &Codes::kinds},
    {"IsIdOfKind", 1, &Codes::kinds},
    {"OfKind", 1, &Codes::kinds},
    {"HasAllBits", 1, &Codes::kinds},
};

// What a kind id is read from where it is compared or switched over.
bool IsKindOperand(const std::string& word)
{
    return word == "GetType" || word == "mTypeId" || word == "id" || word == "type" || word == "typeId";
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value of an integer literal (decimal, hex, octal or binary, with suffixes and digit
// separators); false for anything else.
bool IntegerLiteral(const std::string& token, long long* value)
{
    if (token.empty() || !std::isdigit(static_cast<unsigned char>(token[0])))
        return false;
    std::string digits;
    for (char c : token)
        if (c != '\'')
            digits += c;
    const bool hex = digits.size() > 1 && (digits[1] == 'x' || digits[1] == 'X');
    if (!hex && digits.find_first_of(".eE") != std::string::npos)
        return false;
    while (!digits.empty() && std::strchr("uUlLzZ", digits.back()) != nullptr)
        digits.pop_back();
    int base = 10;
    size_t start = 0;
    if (hex) {
        base = 16;
        start = 2;
    } else if (digits.size() > 1 && (digits[1] == 'b' || digits[1] == 'B')) {
        base = 2;
        start = 2;
    } else if (digits.size() > 1 && digits[0] == '0') {
        base = 8;
    }
    char* end = nullptr;
    const std::string body = digits.substr(start);
    if (body.empty())
        return false;
    *value = std::strtoll(body.c_str(), &end, base);
    return end != nullptr && *end == '\0';
}

// The source with comments, string and character literals blanked out (line ends kept, so line
// numbers stay), so that only code is scanned.
std::string CodeOnly(const std::string& text)
{
    std::string out = text;
    size_t i = 0;
    const size_t n = text.size();
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n')
                out[k] = ' ';
    };
    while (i < n) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            const size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? n : end);
            i = end == std::string::npos ? n : end;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? n : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' &&
                   (i == 0 ||
                    !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            const size_t open = text.find('(', i + 2);
            if (open == std::string::npos) {
                ++i;
                continue;
            }
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const size_t end = text.find(close, open);
            const size_t stop = end == std::string::npos ? n : end + close.size();
            blank(i, stop);
            i = stop;
        } else if (c == '"' ||
                   (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
            // A quote after a digit is a digit separator, not a character literal.
            size_t k = i + 1;
            while (k < n && text[k] != c && text[k] != '\n')
                k += text[k] == '\\' ? 2 : 1;
            blank(i, k + 1);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

bool IdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The integer literals of an expression, a unary minus taken with its literal.
std::vector<long long> LiteralsOf(const std::string& expression)
{
    std::vector<long long> values;
    size_t i = 0;
    while (i < expression.size()) {
        if (!IdentChar(expression[i]) && expression[i] != '.') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < expression.size() &&
               (IdentChar(expression[end]) || expression[end] == '\'' || expression[end] == '.'))
            ++end;
        long long value = 0;
        if (IntegerLiteral(expression.substr(i, end - i), &value)) {
            size_t before = i;
            while (before > 0 && std::isspace(static_cast<unsigned char>(expression[before - 1])))
                --before;
            bool negative = false;
            if (before > 0 && expression[before - 1] == '-') {
                // Unary when what precedes the minus is not an operand.
                size_t op = before - 1;
                while (op > 0 && std::isspace(static_cast<unsigned char>(expression[op - 1])))
                    --op;
                negative = op == 0 || !(IdentChar(expression[op - 1]) || expression[op - 1] == ')' ||
                                        expression[op - 1] == ']');
            }
            values.push_back(negative ? -value : value);
        }
        i = end;
    }
    return values;
}

// The top-level arguments of the call whose '(' is at open; empty when it is not closed.
std::vector<std::string> ArgumentsAt(const std::string& code, size_t open, size_t* close)
{
    std::vector<std::string> arguments;
    int depth = 0;
    std::string current;
    for (size_t k = open; k < code.size(); ++k) {
        const char c = code[k];
        if (c == '(' || c == '[' || c == '{') {
            if (depth++ > 0)
                current += c;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) {
                arguments.push_back(current);
                *close = k;
                return arguments;
            }
            current += c;
        } else if (c == ',' && depth == 1) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return {};
}

size_t LineOf(const std::string& text, size_t at)
{
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

std::string Finding(const std::string& where, size_t line, long long value, const std::string& name,
                    const std::string& in)
{
    std::ostringstream out;
    out << where << ":" << line << ": " << value;
    if (value > 0xFFFF)
        out << std::hex << std::showbase << " (" << value << ")";
    out << " in " << in << " is " << name;
    return out.str();
}

// The operand that starts at from, spaces before it skipped: a name or a literal.
std::string OperandAt(const std::string& code, size_t from)
{
    while (from < code.size() && std::isspace(static_cast<unsigned char>(code[from])))
        ++from;
    size_t stop = from;
    while (stop < code.size() && (IdentChar(code[stop]) || code[stop] == '\''))
        ++stop;
    return code.substr(from, stop - from);
}

// Whether a switch over this expression is over message codes.
bool OverMessageCodes(const std::string& expression)
{
    static const std::regex kMessageSwitch(R"(\bwhat\b|[Cc]ode\b|[Mm]sg\b|[Mm]essage\b)");
    return std::regex_search(expression, kMessageSwitch);
}

// Whether a switch over this expression is over kind ids.
bool OverKinds(const std::string& expression)
{
    static const std::regex kKindSwitch(R"(\bGetType\b|\bmTypeId\b)");
    return std::regex_search(expression, kKindSwitch);
}

// A draw mode's type read from the mode: "mode->fType", "plain.fType". Other records have an fType
// of their own.
bool IsDrawModeType(const std::string& code, size_t at)
{
    static const std::regex kModeType(R"((?:\b[Mm]ode\w*|\bplain)\s*(?:\.|->)\s*$)");
    const size_t from = at > 40 ? at - 40 : 0;
    return std::regex_search(code.substr(from, at - from), kModeType);
}

// The names a source declares of the draw type: "const QuroDrawType type = ...", a parameter.
std::set<std::string> DrawTypeNames(const std::string& code)
{
    static const std::regex kDeclared(R"(\bQuroDrawType\s*[&*]?\s*(\w+))");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kDeclared); it != std::sregex_iterator();
         ++it)
        names.insert((*it)[1]);
    return names;
}

// Whether a switch over this expression is over draw types.
bool OverDrawTypes(const std::string& expression, const std::set<std::string>& drawNames)
{
    static const std::regex kModeType(R"((?:\b[Mm]ode\w*|\bplain)\s*(?:\.|->)\s*fType\s*$)");
    std::string trimmed = expression;
    trimmed.erase(0, trimmed.find_first_not_of(" \t\n"));
    trimmed.erase(trimmed.find_last_not_of(" \t\n") + 1);
    return drawNames.count(trimmed) != 0 || std::regex_search(trimmed, kModeType);
}

// What holds, sets or tests a layer's display-quality bits.
bool HoldsQuality(const std::string& word)
{
    static const std::regex kHolder(
        R"(QualityFlags|QualityBits|QualityPresets|QualityForPreview|QualityDuringDraw|QualityScope|^kPreviewQuality)");
    return std::regex_search(word, kHolder);
}

// The expression that starts at from: up to a ';', or a ',' or closing bracket outside its own
// brackets; stop is where it ends.
std::string ExpressionFrom(const std::string& code, size_t from, size_t* stop)
{
    int depth = 0;
    size_t k = from;
    for (; k < code.size(); ++k) {
        const char c = code[k];
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if ((c == ')' || c == ']' || c == '}') && depth-- == 0)
            break;
        else if (c == ';' || (c == ',' && depth == 0))
            break;
    }
    *stop = k;
    return code.substr(from, k - from);
}

// A value made only of quality bits by its name (a named sum first), or the names of its bits
// joined by " | "; empty for 0 and for a value with any other bit.
std::string QualityName(long long value, const CodeNames& bits, const CodeNames& sums)
{
    if (const auto sum = sums.find(value); sum != sums.end())
        return sum->second;
    const auto named = bits.find(value);
    if (value <= 0 || named != bits.end())
        return value > 0 ? named->second : "";
    std::string name;
    for (const auto& [bit, bitName] : bits) {
        if ((value & bit) == 0)
            continue;
        name += (name.empty() ? "" : " | ") + bitName;
        value &= ~bit;
    }
    return value == 0 ? name : "";
}

// The ends of the brace lists in code that hold only numbers, more than 16 of them (data tables
// such as the embedded fonts' metrics), by where each begins.
std::map<size_t, size_t> NumberTables(const std::string& code)
{
    std::map<size_t, size_t> tables;
    for (size_t open = code.find('{'); open != std::string::npos; open = code.find('{', open + 1)) {
        const size_t close = code.find_first_of("{}", open + 1);
        if (close == std::string::npos || code[close] != '}')
            continue;
        const std::string body = code.substr(open + 1, close - open - 1);
        if (body.find_first_not_of("0123456789abcdefABCDEFxXuUlL', \t\r\n-") == std::string::npos &&
            std::count(body.begin(), body.end(), ',') > 16)
            tables[open] = close;
    }
    return tables;
}

// Every literal of code that equals a sum of quality bits the layer header names, whatever holds
// it ("constexpr int kDraft = 1516;"), but those of a holder's expression, which the scan named
// already (held), and those of number tables.
std::vector<std::string> QualitySumsByValue(const std::string& where, const std::string& code,
                                            const CodeNames& sums,
                                            const std::vector<std::pair<size_t, size_t>>& held)
{
    std::vector<std::string> findings;
    const std::map<size_t, size_t> tables = NumberTables(code);
    size_t i = 0;
    while (i < code.size()) {
        if (const auto table = tables.find(i); table != tables.end()) {
            i = table->second + 1;
            continue;
        }
        if (!IdentChar(code[i]) || (i > 0 && (IdentChar(code[i - 1]) || code[i - 1] == '.'))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < code.size() && (IdentChar(code[end]) || code[end] == '\''))
            ++end;
        long long value = 0;
        const bool inHolder = std::any_of(
            held.begin(), held.end(),
            [i](const std::pair<size_t, size_t>& range) { return i >= range.first && i < range.second; });
        if (!inHolder && IntegerLiteral(code.substr(i, end - i), &value)) {
            if (const auto sum = sums.find(value); sum != sums.end())
                findings.push_back(Finding(where, LineOf(code, i), value, sum->second, "a literal"));
        }
        i = end;
    }
    return findings;
}

// The literals equal to named codes in the code-taking calls and message case labels of one
// source text; each finding is "where:line: value in call is name".
std::vector<std::string> ScanSource(const std::string& where, const std::string& text, const Codes& codes)
{
    std::vector<std::string> findings;
    const std::string code = CodeOnly(text);
    // Open switches: the brace depth of each body and the codes its cases take (null: none).
    struct Switch {
        int depth;
        const CodeNames* names;
    };
    std::vector<Switch> switches;
    // Where the lip-sync events are known, every kind they are given or compared with is a name.
    static const std::regex kLipSync(R"re(#\s*include\s*"lib_quro/(quro_lipsync|audiolayer)\.h")re");
    const bool lipSync = std::regex_search(text, kLipSync);
    const std::set<std::string> drawNames = DrawTypeNames(code);
    bool switchPending = false;
    const CodeNames* pendingNames = nullptr;
    std::vector<std::pair<size_t, size_t>> held;  // where quality holders' expressions were read
    int depth = 0;
    size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (c == '{') {
            ++depth;
            if (switchPending) {
                switches.push_back({depth, pendingNames});
                switchPending = false;
            }
            ++i;
            continue;
        }
        if (c == '}') {
            if (!switches.empty() && switches.back().depth == depth)
                switches.pop_back();
            --depth;
            ++i;
            continue;
        }
        if (!IdentChar(c) || (i > 0 && IdentChar(code[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < code.size() && IdentChar(code[end]))
            ++end;
        const std::string word = code.substr(i, end - i);
        size_t next = end;
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next])))
            ++next;
        // A declaration "RV_Message name(code)" takes its code as a call does.
        std::string function = word;
        if (word == "RV_Message" && next < code.size() && IdentChar(code[next])) {
            size_t nameEnd = next;
            while (nameEnd < code.size() && IdentChar(code[nameEnd]))
                ++nameEnd;
            next = nameEnd;
            while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next])))
                ++next;
        }
        if (word == "switch" && next < code.size() && code[next] == '(') {
            size_t close = next;
            const std::vector<std::string> expression = ArgumentsAt(code, next, &close);
            switchPending = true;
            pendingNames = nullptr;
            if (!expression.empty() && OverMessageCodes(expression[0]))
                pendingNames = &codes.messages;
            else if (!expression.empty() && OverKinds(expression[0]))
                pendingNames = &codes.kinds;
            else if (!expression.empty() && OverDrawTypes(expression[0], drawNames))
                pendingNames = &codes.drawTypes;
            i = close + 1;
            continue;
        }
        if (word == "case" && !switches.empty() && switches.back().names != nullptr) {
            const size_t colon = code.find(':', next);
            if (colon != std::string::npos) {
                const std::string label = code.substr(next, colon - next);
                const CodeNames& names = *switches.back().names;
                for (long long value : LiteralsOf(label)) {
                    const auto named = names.find(value);
                    if (named != names.end())
                        findings.push_back(Finding(where, LineOf(code, i), value, named->second, "case"));
                }
            }
            i = next;
            continue;
        }
        // A kind id compared with or masking what an object's kind is read from: "GetType() == 0x40003".
        if (IsKindOperand(word)) {
            size_t op = next;
            if (code.compare(op, 2, "()") == 0) {
                op += 2;
                while (op < code.size() && std::isspace(static_cast<unsigned char>(code[op])))
                    ++op;
            }
            // Compared, or masked: "(GetType() & 0xc0000) != 0".
            const bool masked =
                op + 1 < code.size() && code[op] == '&' && code[op + 1] != '&' && code[op + 1] != '=';
            if (code.compare(op, 2, "==") == 0 || code.compare(op, 2, "!=") == 0 || masked) {
                for (long long value : LiteralsOf(OperandAt(code, op + (masked ? 1 : 2)))) {
                    const auto named = codes.kinds.find(value);
                    if (named != codes.kinds.end())
                        findings.push_back(Finding(where, LineOf(code, i), value, named->second, word));
                }
            }
        }
        // An event's kind where lip-sync events are known: "e.kind != 0".
        const bool compared = code.compare(next, 2, "==") == 0 || code.compare(next, 2, "!=") == 0;
        // A draw type compared: "type == 8", "mode->fType != 2".
        const bool member = i > 0 && (code[i - 1] == '.' || code[i - 1] == '>');
        if (compared &&
            ((!member && drawNames.count(word) != 0) || (word == "fType" && IsDrawModeType(code, i)))) {
            for (long long value : LiteralsOf(OperandAt(code, next + 2))) {
                const auto named = codes.drawTypes.find(value);
                if (named != codes.drawTypes.end())
                    findings.push_back(Finding(where, LineOf(code, i), value, named->second, word));
            }
        }
        if (lipSync && word == "kind" && i > 0 && (code[i - 1] == '.' || code[i - 1] == '>') &&
            (compared || (next < code.size() && code[next] == '='))) {
            for (long long value : LiteralsOf(OperandAt(code, next + (compared ? 2 : 1)))) {
                const auto named = codes.phonemes.find(value);
                findings.push_back(Finding(where, LineOf(code, i), value,
                                           named != codes.phonemes.end() ? named->second : "unnamed", word));
            }
        }
        // Quality bits where a quality is held, set or tested: "fQualityFlags(0x7FE)".
        if (HoldsQuality(word)) {
            size_t stop = next;
            std::string expression;
            if (next < code.size() && code[next] == '(') {
                for (const std::string& argument : ArgumentsAt(code, next, &stop))
                    expression += argument + " ";
                ++stop;
            }
            if (expression.find_first_not_of(" \t\n") == std::string::npos)
                expression = ExpressionFrom(code, stop, &stop);
            for (long long value : LiteralsOf(expression)) {
                const std::string name = QualityName(value, codes.quality, codes.qualitySums);
                if (!name.empty())
                    findings.push_back(Finding(where, LineOf(code, i), value, name, word));
            }
            i = std::max(stop, end);
            held.push_back({end, i});
            continue;
        }
        if (next < code.size() && code[next] == '(') {
            for (const CodeCall& call : kCodeCalls) {
                if (function != call.function)
                    continue;
                size_t close = next;
                const std::vector<std::string> arguments = ArgumentsAt(code, next, &close);
                if (arguments.size() <= call.argument)
                    continue;
                const CodeNames& names = codes.*call.names;
                for (long long value : LiteralsOf(arguments[call.argument])) {
                    const auto named = names.find(value);
                    if (named != names.end())
                        findings.push_back(Finding(where, LineOf(code, i), value, named->second, function));
                    else if (call.bare)
                        findings.push_back(Finding(where, LineOf(code, i), value, "unnamed", function));
                }
            }
        }
        i = end;
    }
    for (std::string& finding : QualitySumsByValue(where, code, codes.qualitySums, held))
        findings.push_back(std::move(finding));
    // A second name for a message code, wherever it is defined: "constexpr int kMsgPathBar = 9301;".
    // Line by line, and only the lines that may hold one: a regex over whole files is slow.
    static const std::regex kMessageName(
        R"(\b(?:constexpr|const)\s+(?:int|long|int32_t)\s+(k\w*(?:Msg|Message)\w*)\s*=\s*(-?\w+)\s*;)");
    std::istringstream lines(code);
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        std::smatch match;
        if (line.find("const") == std::string::npos || line.find('=') == std::string::npos ||
            (line.find("Msg") == std::string::npos && line.find("Message") == std::string::npos) ||
            !std::regex_search(line, match, kMessageName))
            continue;
        const std::string literal = match[2];
        long long value = 0;
        const bool negative = literal[0] == '-';
        if (!IntegerLiteral(negative ? literal.substr(1) : literal, &value))
            continue;
        const auto named = codes.messages.find(negative ? -value : value);
        if (named != codes.messages.end() && named->second != match[1])
            findings.push_back(Finding(where, number, named->first, named->second, match[1]));
    }
    return findings;
}

// The body of the enum named name in text, or the whole text for an empty name.
std::string EnumBody(const std::string& text, const std::string& name)
{
    if (name.empty())
        return text;
    const std::regex opening("\\benum\\s+(?:class\\s+)?" + name + "\\b[^{;]*\\{");
    std::smatch match;
    if (!std::regex_search(text, match, opening))
        return "";
    const size_t begin = static_cast<size_t>(match.position(0) + match.length(0));
    return text.substr(begin, text.find('}', begin) - begin);
}

// The names of a header's text that match pattern (its first group the name, its second the
// value); a value that already has another name is noted in twice as "where: ...".
void ReadNamesOf(const std::string& where, const std::string& text, const std::regex& pattern,
                 CodeNames* names, std::vector<std::string>* twice)
{
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it) {
        const std::string literal = (*it)[2];
        long long value = 0;
        const bool negative = !literal.empty() && literal[0] == '-';
        if (!IntegerLiteral(negative ? literal.substr(1) : literal, &value))
            continue;
        value = negative ? -value : value;
        const auto named = names->find(value);
        if (named != names->end() && named->second != (*it)[1])
            twice->push_back(where + ": " + std::to_string(value) + " is " + named->second + " and " +
                             std::string((*it)[1]));
        (*names)[value] = (*it)[1];
    }
}

// The names of header that match pattern, within the enum named inEnum when one is named.
void ReadNames(const fs::path& header, const std::regex& pattern, CodeNames* names,
               std::vector<std::string>* twice, const std::string& inEnum = "")
{
    ReadNamesOf(header.filename().string(), EnumBody(CodeOnly(ReadFile(header)), inEnum), pattern, names,
                twice);
}

// The value of an enum entry's expression of names, literals, ~, & and | (names from known);
// false where it holds anything else.
bool EvaluateBits(const std::string& expression, const CodeNames& known, long long* value)
{
    std::map<std::string, long long> byName;
    for (const auto& [bits, name] : known)
        byName[name] = bits;
    size_t at = 0;
    bool ok = true;
    auto skip = [&] {
        while (at < expression.size() && std::isspace(static_cast<unsigned char>(expression[at])))
            ++at;
    };
    std::function<long long()> either;
    std::function<long long()> operand = [&]() -> long long {
        skip();
        if (at >= expression.size()) {
            ok = false;
            return 0;
        }
        if (expression[at] == '~') {
            ++at;
            return ~operand();
        }
        if (expression[at] == '(') {
            ++at;
            const long long inner = either();
            skip();
            ok = ok && at < expression.size() && expression[at] == ')';
            ++at;
            return inner;
        }
        size_t end = at;
        while (end < expression.size() && IdentChar(expression[end]))
            ++end;
        const std::string token = expression.substr(at, end - at);
        at = end;
        long long literal = 0;
        if (IntegerLiteral(token, &literal))
            return literal;
        const auto named = byName.find(token);
        ok = ok && named != byName.end();
        return named == byName.end() ? 0 : named->second;
    };
    auto both = [&]() -> long long {
        long long result = operand();
        for (skip(); at < expression.size() && expression[at] == '&'; skip()) {
            ++at;
            result &= operand();
        }
        return result;
    };
    either = [&]() -> long long {
        long long result = both();
        for (skip(); at < expression.size() && expression[at] == '|'; skip()) {
            ++at;
            result |= both();
        }
        return result;
    };
    *value = either();
    skip();
    return ok && at == expression.size();
}

// The quality enum's sums (its entries written with other names: "QUALITY_ALL = QUALITY_PATHS |
// ..."), in the order they stand, each from the bits and sums before it.
void ReadQualitySums(const std::string& text, const CodeNames& bits, CodeNames* sums,
                     std::vector<std::string>* twice)
{
    const std::regex entry(R"((QUALITY_\w+)\s*=\s*([^,}]+))");
    CodeNames known = bits;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator();
         ++it) {
        long long value = 0;
        const std::string name = (*it)[1];
        if (!EvaluateBits((*it)[2], known, &value) || bits.count(value) != 0)
            continue;
        const auto named = sums->find(value);
        if (named != sums->end() && named->second != name)
            twice->push_back("qurolayer.h: " + std::to_string(value) + " is " + named->second + " and " +
                             name);
        (*sums)[value] = name;
        known[value] = name;
    }
}

// The scene objects' kinds and exact ids: QESceneObject.h's own, then each class's kID in the
// engine's headers, named Class::kID.
void ReadKinds(const fs::path& engine, CodeNames* kinds, std::vector<std::string>* twice)
{
    const std::regex own(R"(static\s+constexpr\s+ID\s+(k\w+)\s*=\s*(0x\w+)\s*;)");
    ReadNames(engine / "QESceneObject.h", own, kinds, twice);
    const std::regex id(R"(static\s+constexpr\s+ID\s+kID\s*=\s*(0x\w+)\s*;)");
    const std::regex opening(R"(\b(?:class|struct)\s+(\w+)\s*(?::[^;{]*)?\{)");
    for (const auto& entry : fs::directory_iterator(engine)) {
        if (entry.path().extension() != ".h" || entry.path().filename() == "QESceneObject.h")
            continue;
        const std::string text = CodeOnly(ReadFile(entry.path()));
        for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator();
             ++it) {
            // The class whose body the id stands in: the last one opened before it.
            std::string owner;
            const std::string before = text.substr(0, static_cast<size_t>(it->position()));
            for (auto c = std::sregex_iterator(before.begin(), before.end(), opening);
                 c != std::sregex_iterator(); ++c)
                owner = (*c)[1];
            long long value = 0;
            if (!owner.empty() && IntegerLiteral((*it)[1], &value) && kinds->count(value) == 0)
                (*kinds)[value] = owner + "::kID";
        }
    }
}

Codes TreeCodes(const fs::path& root)
{
    Codes codes;
    const std::regex constant(R"(constexpr\s+(?:int|long|int32_t)\s+(k\w+)\s*=\s*(-?\w+)\s*;)");
    ReadNames(root / "src/quro_messagecodes.h", constant, &codes.messages, &codes.twice);
    ReadNames(root / "rv_platform/rv_messagecodes.h", constant, &codes.messages, &codes.twice);
    ReadNames(root / "src/ContentLibrary/librarymessages.h", constant, &codes.messages, &codes.twice);
    ReadNames(root / "QEngine/QESceneObject.h",
              std::regex(R"(constexpr\s+long\s+(kEvent\w+)\s*=\s*(\w+)\s*;)"), &codes.events, &codes.twice);
    ReadNames(root / "raytrace/QR_RiErrors.h", std::regex(R"((kRi\w+)\s*=\s*(\w+))"), &codes.severities,
              &codes.twice, "QR_RiSeverity");
    ReadNames(root / "raytrace/QR_RiErrors.h", std::regex(R"((kRi\w+)\s*=\s*(\w+))"), &codes.riCodes,
              &codes.twice, "QR_RiCode");
    ReadNames(root / "lib_quro/quro_lipsync.h",
              std::regex(R"(constexpr\s+uint8_t\s+(k\w+Event)\s*=\s*(\w+)\s*;)"), &codes.phonemes,
              &codes.twice);
    ReadNames(root / "lib_quro/qurolayer.h", std::regex(R"((QUALITY_\w+)\s*=\s*(0x[0-9A-Fa-f]+)\b)"),
              &codes.quality, &codes.twice);
    ReadQualitySums(CodeOnly(ReadFile(root / "lib_quro/qurolayer.h")), codes.quality, &codes.qualitySums,
                    &codes.twice);
    ReadKinds(root / "QEngine", &codes.kinds, &codes.twice);
    ReadNames(root / "lib_quro/quro_records.h", std::regex(R"((kDraw\w+)\s*=\s*(\w+))"), &codes.drawTypes,
              &codes.twice, "QuroDrawType");
    return codes;
}

// The names a snippet's findings give, in order.
std::vector<std::string> NamesFound(const std::string& snippet, const Codes& codes)
{
    std::vector<std::string> names;
    for (const std::string& finding : ScanSource("snippet.cpp", snippet, codes))
        names.push_back(finding.substr(finding.rfind(" is ") + 4));
    return names;
}

class NamedCodes : public ::testing::Test {
protected:
    const fs::path fRoot = treepaths::SourceDir();
    const Codes fCodes = TreeCodes(fRoot);
};

TEST_F(NamedCodes, TheHeadersNameTheCodes)
{
    // A header the pattern no longer reads would make the scan pass on nothing.
    EXPECT_GT(fCodes.messages.size(), 200u);
    EXPECT_EQ(fCodes.messages.at(1001), "kRedrawViewsMsg");
    EXPECT_EQ(fCodes.messages.at(3111), "kFileOpenMsg");
    EXPECT_EQ(fCodes.messages.at(-1004), "kMsgPreviewTick");
    EXPECT_GE(fCodes.events.size(), 10u);
    EXPECT_EQ(fCodes.events.at(1072), "kEventSceneChanged");
    EXPECT_EQ(fCodes.severities.size(), 4u);
    EXPECT_EQ(fCodes.severities.at(3), "kRiSevere");
    EXPECT_GE(fCodes.riCodes.size(), 6u);
    EXPECT_EQ(fCodes.riCodes.at(3), "kRiBadRequest");
    EXPECT_EQ(fCodes.riCodes.at(42), "kRiRange");
    EXPECT_EQ(fCodes.phonemes.at(1), "kPhonemeEvent");
    EXPECT_GE(fCodes.drawTypes.size(), 9u);
    EXPECT_EQ(fCodes.drawTypes.at(2), "kDrawOverlay");
    EXPECT_EQ(fCodes.drawTypes.at(8), "kDrawOnionSkin");
    std::string twice;
    for (const std::string& line : fCodes.twice)
        twice += line + "\n";
    EXPECT_TRUE(fCodes.twice.empty()) << "values with two names; keep one:\n" << twice;

    CodeNames names;
    std::vector<std::string> found;
    const std::regex constant(R"(constexpr\s+int\s+(k\w+)\s*=\s*(-?\w+)\s*;)");
    ReadNamesOf("a.h", "constexpr int kA = 5;\nconstexpr int kB = 0x5;\nconstexpr int kA = 5;\n", constant,
                &names, &found);
    EXPECT_EQ(found, (std::vector<std::string>{"a.h: 5 is kA and kB", "a.h: 5 is kB and kA"}));
    EXPECT_EQ(fCodes.quality.size(), 10u);
    EXPECT_EQ(fCodes.quality.at(0x002), "QUALITY_PATHS");
    EXPECT_EQ(fCodes.quality.at(0x400), "QUALITY_SHAPE_EFFECTS");
    // The sums, each from the names before it.
    EXPECT_EQ(fCodes.qualitySums, (CodeNames{{0x7FE, "QUALITY_ALL"},
                                             {0x66E, "QUALITY_EDITING_START"},
                                             {0x6EC, "QUALITY_PREVIEW"},
                                             {0x7EC, "QUALITY_PREVIEW_SMOOTH"},
                                             {0x5EC, "QUALITY_QUICK_RENDER"}}));
    long long value = 0;
    EXPECT_TRUE(EvaluateBits(" (A | 0x10) & ~B ", {{0x3, "A"}, {0x1, "B"}}, &value));
    EXPECT_EQ(value, 0x12);
    EXPECT_FALSE(EvaluateBits("A + 1", {{0x3, "A"}}, &value));
    EXPECT_FALSE(EvaluateBits("C | A", {{0x3, "A"}}, &value));
    EXPECT_EQ(fCodes.kinds.at(0x580000), "kJointKind");
    EXPECT_EQ(fCodes.kinds.at(0x3040000), "kZoneActorKind");
    EXPECT_EQ(fCodes.kinds.at(0x2c003b), "QEBaseProp::kID");
    EXPECT_EQ(fCodes.kinds.at(0x20c0089), "QEConeForceFieldProp::kID");
}

TEST_F(NamedCodes, TheScanFindsLiteralCodesAndOnlyThose)
{
    struct Case {
        const char* name;
        const char* snippet;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"a told notification", "void F() { Tell(1006); }", {"kRedrawPalettesMsg"}},
        {"a menu check", "bar->SetChecked(3250, wnd && floats);", {"kToolsPaletteMsg"}},
        {"a range start", "bar->SetEnabled(3400 + i, on);", {"kFirstMenuScriptMsg"}},
        {"a framework code", "SendMessage(-1004);", {"kMsgPreviewTick"}},
        {"a declared message", "RV_Message open(3111);", {"kFileOpenMsg"}},
        {"a new message", "auto* m = new RV_Message(1010);", {"kFileDroppedMsg"}},
        {"a ternary of codes", "TellMainLayer(back ? 1102 : 1105);", {"kStepBackMsg", "kStepForwardMsg"}},
        {"an engine event", "scene->NotifyHandler(1072, nullptr);", {"kEventSceneChanged"}},
        {"a movie event in hex", "SendEvent(0x430);", {"kEventSceneChanged"}},
        {"a severity and a message code",
         "QR_RiErrorPrint(world, 42, 2, \"bad\");",
         {"kRiError", "kRiRange"}},
        {"an unnamed message code",
         "QR_RiErrorPrint(world, 7, kRiError, t); QR_RiErrorAbort(w, 0, 1, t);",
         {"unnamed", "unnamed", "kRiWarning"}},
        {"lip-sync event kinds",
         "#include \"lib_quro/audiolayer.h\"\nif (e.kind != 0) out.kind = 1; n += e->kind == kPhonemeEvent ? "
         "1 : 0;",
         {"unnamed", "kPhonemeEvent"}},
        {"other kinds", "if (header.kind == 1) record.kind = 0;", {}},
        {"a quality sum", "constexpr int kQuickRenderQualityFlags = 1516;", {"QUALITY_QUICK_RENDER"}},
        {"a quality sum under any name", "constexpr int kDraftQuality = 1516;", {"QUALITY_QUICK_RENDER"}},
        {"a quality sum passed on", "Prefs(\"Flags\", &flags, 0x66E);", {"QUALITY_EDITING_START"}},
        {"quality bits not a named sum",
         "constexpr int kPick = 0x30;\nif (QualityFlags() & 0x30) {}",
         {"QUALITY_IMAGES | QUALITY_SMOOTH_IMAGES"}},
        {"a second name for a message code",
         "constexpr int kMsgPathBar = 9301;\nstatic const long kOpenMessage = 3111;",
         {"kLibraryPathBarMsg", "kFileOpenMsg"}},
        {"a message code's own name", "constexpr int kLibraryPathBarMsg = 9301;", {}},
        {"a quality bit set", "layer->SetQualityFlags(QualityFlags() | 0x2);", {"QUALITY_PATHS"}},
        {"quality bits tested",
         "if (QualityFlags() & 0x100 || fQualityFlags & 0x30) {}",
         {"QUALITY_ANTIALIASING", "QUALITY_IMAGES | QUALITY_SMOOTH_IMAGES"}},
        {"a table of quality bits",
         "const int kQualityBits[kQualityBoxes] = {0x002, 0x004};",
         {"QUALITY_PATHS", "QUALITY_FILLS"}},
        {"a member's quality", ": fQualityFlags(0x7FE), fOther(4)", {"QUALITY_ALL"}},
        {"a member's quality of bits",
         ": fQualityFlags(0x7EE), fOther(4)",
         {"QUALITY_PATHS | QUALITY_FILLS | QUALITY_STROKES | QUALITY_SMOOTH_IMAGES | QUALITY_MASKING | "
          "QUALITY_TRANSPARENCY | QUALITY_ANTIALIASING | QUALITY_BRUSHES | QUALITY_SHAPE_EFFECTS"}},
        {"a message case", "switch (message->what) {\n case 1004: break;\n}", {"kFrameChangedMsg"}},
        {"a nested message case",
         "switch (code) { case 1: { switch (x) { case 2: break; } } case 3111: break; }",
         {"kFileOpenMsg"}},
        // What must not be taken for a code.
        {"a name", "Tell(kRedrawViewsMsg); SetChecked(kStereoMsg, on);", {}},
        {"an unnamed value", "Tell(10075); NotifyHandler(1234);", {}},
        {"a comment", "Tell(x); // Tell(1006)\n/* SendMessage(1001) */", {}},
        {"a string", "Run(\"Tell(1006)\"); Run(R\"(SendMessage(1001))\");", {}},
        {"another argument",
         "SetChecked(kStereoMsg, 1001); QR_RiErrorPrint(world, kRiFault, kRiWarning, 3);",
         {}},
        {"a table of numbers",
         "const int kWidths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 1516};",
         {}},
        {"a decimal part", "double x = 3.1516;", {}},
        {"another message-like name", "constexpr int kMessageLimit = 64;", {}},
        {"qualities by name and other bits",
         "QualityFlags = QuroLayer::QUALITY_PREVIEW; QualityFlags &= ~0x001; kImageQuality = 95;",
         {}},
        {"a case of another switch", "switch (kind) { case 1001: break; }", {}},
        {"draw-type cases",
         "const QuroDrawType type = mode->fType;\nswitch (type) { case 4: break; case 2: case 8: break; }",
         {"kDrawPlain", "kDrawOverlay", "kDrawOnionSkin"}},
        {"a draw-mode switch", "switch (mode->fType) { case 5: break; case 6: break; }", {"kDrawSwf"}},
        {"draw types compared",
         "void F(QuroDrawType incoming) { if (incoming == 8 || mode.fType != 2 || type == 3) {} }",
         {"kDrawOnionSkin", "kDrawOverlay"}},
        {"draw types by name and other types",
         "QuroDrawType t = m.fType; if (t == kDrawSwf || style.fType == 2 || w.type == 1) {}\n"
         "switch (fType) { case 2: break; }",
         {}},
        {"a subtraction", "Tell(n - 1004);", {"kFrameChangedMsg"}},
        {"a negative code", "Tell(-1004);", {"kMsgPreviewTick"}},
        {"a digit separator", "Tell(1'001); Run('a');", {"kRedrawViewsMsg"}},
        {"a kind test", "if (!parm->IsKindOf(0x180000)) return;", {"kDeformerChannelKind"}},
        {"a static kind test", "QESceneObject::IsIdOfKind(id, 0xc0000)", {"kPropKind"}},
        {"a file's own kind tests",
         "OfKind(id, 0x4c0000) || HasAllBits(id, 0x8c0000)",
         {"kDeformerPropKind", "kZonePropKind"}},
        {"a class's id compared", "if (actor->GetType() == 0x2c003b) {}", {"QEBaseProp::kID"}},
        {"an id compared",
         "return mTypeId != 0x20c008a && id != 0x20c007a;",
         {"kControlPropID", "QEUniformFieldProp::kID"}},
        {"a kind switch", "switch (mTypeId) { case 0x40004: break; }", {"kCameraID"}},
        {"a kind mask", "if ((child->GetType() & 0xc0000) != 0) {}", {"kPropKind"}},
        {"a kind test, not a mask", "if (a->GetType() && 0xc0000) {}", {}},
        {"kinds by name", "IsKindOf(QESceneObject::kJointKind); id == QEBaseProp::kID;", {}},
        {"unnamed channel ids", "if (id == 0x8002a || IsKindOf(0x80024)) {}", {}},
        {"another argument of a kind test", "IsIdOfKind(0x40000, kind);", {}},
        {"a kind value elsewhere", "Tell(0x40003); size = 0x40000;", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NamesFound(c.snippet, fCodes), c.found);
    }
}

TEST_F(NamedCodes, TheSourcesWriteEveryNamedCodeByItsName)
{
    // The program's own sources; the tests write codes as the user's side sees them.
    const std::set<std::string> kSkipped = {"tests", ".git", "share", "examples", "docs", "desktop"};
    std::vector<std::string> findings;
    size_t scanned = 0;
    testtools::ForEachSourceFile(fRoot, kSkipped, {".cpp", ".h", ".cxx", ".inc"}, [&](const fs::path& path) {
        ++scanned;
        const std::string where = fs::relative(path, fRoot).string();
        for (std::string& finding : ScanSource(where, ReadFile(path), fCodes))
            findings.push_back(std::move(finding));
    });
    EXPECT_GT(scanned, 1000u);
    std::string list;
    for (const std::string& finding : findings)
        list += finding + "\n";
    EXPECT_TRUE(findings.empty()) << findings.size() << " literal codes; write them by name:\n" << list;
}

}  // namespace
