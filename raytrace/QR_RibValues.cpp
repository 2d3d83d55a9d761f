#include "raytrace/QR_RibValues.h"

#include "raytrace/QR_Grid.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_Types.h"
#include "raytrace/QR_World.h"

#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char* SkipBlanks(char* text)
{
    while (IsBlank(*text)) {
        ++text;
    }
    return text;
}

// The next line into the line buffer; null at the end of the stream.
char* NextLine(char* line, FILE* stream)
{
    return QR_platform_fgets(line, QR_RIB_LINE_SIZE, stream);
}

// Two characters past a closing bracket (the bracket and the blank after it), not past the text.
char* AfterBracket(char* close)
{
    return close[1] == 0 ? close + 1 : close + 2;
}

// After a single word or number: the next word on this line, else the next line's start.
char* AfterWord(char* line, char* text, FILE* stream)
{
    char* next = QR_parse_skipWhiteSpace(SkipBlanks(text));
    if (next != nullptr && *next != 0) {
        return next;
    }
    return NextLine(line, stream);
}

// Where a list's values begin: just after its opening bracket when that opens before any closing one.
char* ListStart(char* text)
{
    char* open = std::strchr(text, '[');
    char* close = std::strchr(text, ']');
    if (open != nullptr && (close == nullptr || open < close)) {
        return open + 1;
    }
    return text;
}

// Reads `total` reals of a list, handing value i to put(i, v); a value that does not convert is
// not handed on. Null when the list closes early or the stream ends; else where reading goes on.
template <typename Put>
char* ReadList(char* line, char* text, FILE* stream, int total, Put&& put)
{
    if (text == nullptr || total <= 0) {
        return nullptr;
    }
    char* at = ListStart(text);
    for (int i = 0; i < total; ++i) {
        float v = 0;
        if (std::sscanf(at, "%f", &v) == 1) {
            put(i, v);
        }
        if (i == total - 1) {
            break;
        }
        char* next = QR_parse_skipWhiteSpace(at);
        char* close = std::strchr(at, ']');
        if (close == nullptr && (next == nullptr || *next == 0)) {
            // The list runs on: a line ending in blanks continues like one that ends in a value.
            at = NextLine(line, stream);
            if (at == nullptr) {
                return nullptr;
            }
            at = SkipBlanks(at);  // a line that begins with blanks must not skip its first value
        } else if (next == nullptr || (close != nullptr && close < next)) {
            return nullptr;  // closed before all values were read
        } else {
            at = next;
        }
    }
    if (char* close = std::strchr(at, ']'); close != nullptr) {
        return AfterBracket(close);
    }
    return NextLine(line, stream);
}

// A list of `count` elements of K floats, element e's component c written by put(e, c, v).
template <int K, typename Put>
char* ReadElements(char* line, char* text, FILE* stream, int count, Put&& put)
{
    return ReadList(line, text, stream, count * K, [&](int i, float v) { put(i / K, i % K, v); });
}

// The declared type of a name, or -1 when it is not declared.
int DeclaredType(const QR_World* world, const char* name)
{
    for (int32_t i = 0; i < world->declarationCount; ++i) {
        if (std::strcmp(world->declarations[i].name, name) == 0) {
            return world->declarations[i].type;
        }
    }
    return -1;
}

// The value array of one pair from its value text; null drops the pair.
void* ConvertValue(QR_World* world, int type, char* valueText, int count, bool keepEmptyStrings)
{
    switch (type) {
        case QR_TYPE_FLOAT: {
            auto* floats = static_cast<float*>(
                QR_platform_calloc(world, static_cast<unsigned long>(count), sizeof(float)));
            if (floats == nullptr) {
                return nullptr;
            }
            char* at = valueText;
            for (int k = 0; k < count && at != nullptr; ++k) {
                if (k > 0) {
                    at = QR_parse_skipWhiteSpace(at);
                }
                if (at != nullptr) {
                    std::sscanf(at, "%f", &floats[k]);
                }
            }
            return floats;
        }
        case QR_TYPE_POINT:
        case QR_TYPE_COLOR: {
            const int triples = count / 3;
            if (triples == 0) {
                return nullptr;
            }
            auto* values = static_cast<float*>(
                QR_platform_calloc(world, static_cast<unsigned long>(triples), 3 * sizeof(float)));
            if (values == nullptr) {
                return nullptr;
            }
            char* at = valueText;
            for (int k = 0; k < triples && at != nullptr; ++k) {
                for (int word = 0; k > 0 && word < 3 && at != nullptr; ++word) {
                    at = QR_parse_skipWhiteSpace(at);
                }
                if (at != nullptr) {
                    std::sscanf(at, "%f %f %f", &values[3 * k], &values[3 * k + 1], &values[3 * k + 2]);
                }
            }
            return values;
        }
        case QR_TYPE_STRING: {
            char* start = valueText + (*valueText == '"' ? 1 : 0);
            char* end = std::strchr(start, '"');
            if (end == nullptr) {
                end = start + std::strcspn(start, "] \t");
            }
            *end = 0;
            const size_t length = static_cast<size_t>(end - start);
            if (length == 0 && !keepEmptyStrings) {
                return nullptr;
            }
            auto* copy =
                static_cast<char*>(QR_platform_malloc(world, static_cast<unsigned long>(length + 1)));
            if (copy != nullptr) {
                std::memcpy(copy, start, length + 1);
            }
            return copy;
        }
        default:
            return nullptr;
    }
}

// Both conversion forms: the line form (bare words allowed, empty strings dropped) and the
// stream form (every value a bracketed list, empty strings kept).
int ConvertPairs(QR_World* world, char* text, int* n, char** tokens, void** values, bool streamForm)
{
    *n = 0;
    if (world == nullptr || text == nullptr) {
        return 0;
    }
    char* scan = text;
    if (IsBlank(*scan)) {
        scan = QR_parse_skipWhiteSpace(scan);
    }
    int i = 0;
    while (scan != nullptr && i < QR_MAX_PARAMETERS) {
        scan = SkipBlanks(scan);
        if (*scan == 0) {
            break;
        }
        char* token = static_cast<char*>(QR_platform_calloc(world, 1, QR_RIB_TOKEN_SIZE));
        if (token == nullptr) {
            break;
        }
        char* tokenText = scan + (*scan == '"' ? 1 : 0);
        std::sscanf(tokenText, "%31s", token);
        if (size_t length = std::strlen(token); length > 0 && token[length - 1] == '"') {
            token[length - 1] = 0;
        }
        char* value = QR_parse_skipWhiteSpace(scan);
        if (value == nullptr || *value == 0) {
            QR_platform_free(world, token);  // a token with no value ends the list
            break;
        }
        char* valueText = value;
        int count = 1;
        if (*value == '[') {
            valueText = value + 1;
            while (*valueText == ' ') {
                ++valueText;
            }
            char* at = valueText;
            if (*at != ']') {
                for (; *at != 0 && *at != ']'; ++at) {
                    if (*at == ' ') {
                        ++count;
                        while (at[1] == ' ') {
                            ++at;
                        }
                    }
                }
            }
            // Past this list's closing bracket; a list left open ends the pairs.
            scan = *at == ']' ? at + 1 : nullptr;
        } else {
            scan = QR_parse_skipWhiteSpace(value);
            if (streamForm) {
                char* close = std::strchr(value, ']');
                scan = close != nullptr ? close + 1 : nullptr;
            }
        }
        const int type = DeclaredType(world, token);
        if (type < 0) {
            QR_RiErrorPrint(world, kRiFileOrStream, kRiError, token);
            QR_RiErrorPrint(world, kRiFileOrStream, kRiError, "Undeclared variable");
            QR_platform_free(world, token);
            *n = i;
            return 1;
        }
        void* converted = ConvertValue(world, type, valueText, count, streamForm);
        if (converted == nullptr) {
            QR_platform_free(world, token);
            continue;
        }
        tokens[i] = token;
        values[i] = converted;
        ++i;
    }
    *n = i;
    return 0;
}

}  // namespace

char* QR_parse_skipWhiteSpace(char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    char* at = text + std::strcspn(text, " \t");
    if (*at == 0) {
        return nullptr;
    }
    return SkipBlanks(at);
}

char* QR_parseToken(char* line, char* text, FILE* stream, char* word)
{
    if (text == nullptr) {
        return nullptr;
    }
    std::sscanf(text, "%63s", word);
    return AfterWord(line, text, stream);
}

char* QR_parseInt(char* line, char* text, FILE* stream, int* value)
{
    if (text == nullptr) {
        return nullptr;
    }
    std::sscanf(text, "%d", value);
    return AfterWord(line, text, stream);
}

char* QR_parseFloat(char* line, char* text, FILE* stream, float* value)
{
    if (text == nullptr) {
        return nullptr;
    }
    std::sscanf(text, "%f", value);
    return AfterWord(line, text, stream);
}

char* QR_parseFloats(char* line, char* text, FILE* stream, float* values, int count)
{
    return ReadList(line, text, stream, count, [&](int i, float v) { values[i] = v; });
}

char* QR_parsePoints(char* line, char* text, FILE* stream, QR_CV* cvs, int count)
{
    return ReadElements<3>(line, text, stream, count, [&](int e, int c, float v) {
        cvs[e].P[c] = v;
        cvs[e].Pref[c] = v;
    });
}

char* QR_parseNormals(char* line, char* text, FILE* stream, QR_CV* cvs, int count)
{
    return ReadElements<3>(line, text, stream, count, [&](int e, int c, float v) { cvs[e].N[c] = v; });
}

char* QR_parseParams(char* line, char* text, FILE* stream, QR_CV* cvs, int count)
{
    return ReadElements<2>(line, text, stream, count,
                           [&](int e, int c, float v) { (c == 0 ? cvs[e].s : cvs[e].t) = v; });
}

char* QR_parseNormals2(char* line, char* text, FILE* stream, QR_point3* normals, int count)
{
    return ReadElements<3>(line, text, stream, count, [&](int e, int c, float v) { (&normals[e].x)[c] = v; });
}

char* QR_parseParams2(char* line, char* text, FILE* stream, QR_texture2* params, int count)
{
    return ReadElements<2>(line, text, stream, count, [&](int e, int c, float v) { (&params[e].s)[c] = v; });
}

char* QR_parseNuPoints(char* line, char* text, FILE* stream, QR_point4* points, int count)
{
    return ReadElements<4>(line, text, stream, count, [&](int e, int c, float v) { (&points[e].x)[c] = v; });
}

char* QR_parsePoints2(char* line, char* text, FILE* stream, QR_point3* points, int* count, int capacity)
{
    if (text == nullptr || count == nullptr) {
        return nullptr;
    }
    *count = 0;
    char* at = ListStart(text);
    for (int triple = 0;; ++triple) {
        if (triple >= capacity) {
            return nullptr;
        }
        for (int c = 0; c < 3; ++c) {
            std::sscanf(at, "%f", &(&points[triple].x)[c]);
            char* next = QR_parse_skipWhiteSpace(at);
            char* close = std::strchr(at, ']');
            if (c < 2) {
                if (close == nullptr && (next == nullptr || *next == 0)) {
                    if ((at = NextLine(line, stream)) == nullptr) {
                        return nullptr;
                    }
                } else if (next == nullptr || (close != nullptr && close < next)) {
                    return nullptr;
                } else {
                    at = next;
                }
                continue;
            }
            *count = triple + 1;
            if (next == nullptr && close != nullptr) {
                return nullptr;  // the list closes at the very end of its line
            }
            if (close == nullptr && (next == nullptr || *next == 0)) {
                if (NextLine(line, stream) == nullptr) {
                    return nullptr;
                }
                // A continued line that begins with a value starts the next triple there.
                close = std::strchr(line, ']');
                next = IsBlank(*line) ? QR_parse_skipWhiteSpace(line) : line;
                if (next == nullptr) {
                    next = line;
                }
            }
            if (close != nullptr && next >= close) {
                return AfterBracket(close);
            }
            at = next;
        }
    }
}

int QR_parse_convertStringToTokenValuePairs(QR_World* world, char* text, int* n, char** tokens, void** values)
{
    return ConvertPairs(world, text, n, tokens, values, false);
}

int QR_parse_convertStreamToTokenValuePairs(QR_World* world, FILE*, char* text, char*, int* n, char** tokens,
                                            void** values)
{
    return ConvertPairs(world, text, n, tokens, values, true);
}

void QR_parse_freeTokenValuePairs(QR_World* world, int n, char** tokens, void** values)
{
    for (int i = 0; i < n; ++i) {
        QR_platform_free(world, tokens[i]);
        QR_platform_free(world, values[i]);
        tokens[i] = nullptr;
        values[i] = nullptr;
    }
}
