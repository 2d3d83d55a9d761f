// The text shader file reader: lines of at most 1,023 characters, each keyword found by a substring
// search anywhere in the line, tested in a fixed order. A damaged file (a node beyond the count, an
// input beyond its node's inputs, a link cycle) is refused with status 1 and a message; names are cut
// to their buffers.
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Includes the terminating zero, and the 1023 in the sscanf formats is this size less one; the two
// have to change together.
constexpr int kLineSize = 1024;
// Far above any material; a damaged count must not make the reader touch gigabytes.
constexpr long long kMaxNodes = 65536;
constexpr long long kMaxInputs = 4096;

// The number after the line's first word, as "%s %d" finds it; 0 when there is none. Read with
// strtoll, which pins out-of-range text instead of leaving it undefined.
long long CountOf(const char* line)
{
    // Leading blanks are skipped because shader-level lines arrive unstripped. "count 12" gives
    // 12, and a lone "count" gives 0.
    const char* p = line;
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    while (*p != 0 && *p != ' ' && *p != '\t') {
        ++p;
    }
    char* end = nullptr;
    const long long value = std::strtoll(p, &end, 10);
    return end == p ? 0 : value;
}

// Matches inside longer words too, so the branches that call it depend on their order: "shader
// begin" has to be tried before the bare "begin".
bool Has(const char* line, const char* word)
{
    return std::strstr(line, word) != nullptr;
}

// `size` must be at least 1, since the last byte is kept for the terminator. With size 4, "abcdef"
// becomes "abc".
void CopyCut(char* to, size_t size, const char* from, size_t length)
{
    const size_t n = length < size - 1 ? length : size - 1;
    std::memcpy(to, from, n);
    to[n] = 0;
}

// `token` without its first and last character (the quotes), cut to `size` - 1 characters.
void Unquote(char* to, size_t size, const char* token)
{
    const size_t length = std::strlen(token);
    if (length < 2) {
        to[0] = 0;
        return;
    }
    CopyCut(to, size, token + 1, length - 2);
}

char* CopyText(QR_World* world, const char* text, size_t length)
{
    char* copy = static_cast<char*>(QR_platform_malloc(world, static_cast<unsigned long>(length + 1)));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

// The returned code is the position in kWords, so "vector" is 2. EndNode compares these codes with
// the component record, so reordering the words would break that check.
int InputType(const char* word)
{
    static const char* const kWords[] = {"float", "color", "vector", "string", "boolean", "long", "menu"};
    for (int i = 0; i < 7; ++i) {
        if (std::strcmp(word, kWords[i]) == 0) {
            return i;
        }
    }
    return -1;
}

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...)
{
    char text[2 * kLineSize + 256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    QR_platform_print(text);
}

// The state of one load. Shader drives the reading and hands each node block to NodeBlock; both
// take lines from the same `line` buffer, so a line has to be used up before Next is called again.
// The reader borrows the world and the tree but is responsible for closing the file.
struct Reader {
    QR_World* world;
    FILE* file;
    QR_shaderTree* tree;
    char line[kLineSize];
    // Keeps the component name as the file spelled it, even an unknown one, because error messages
    // need it when node.componentName stayed empty.
    char lastComponent[kLineSize] = {};
    SMP_node* madeNodes =
        nullptr;  // the array this load allocated last; freed when a later count replaces it
    int32_t madeCount = 0;

    bool Next() { return QR_platform_fgets(line, kLineSize, file) != nullptr; }

    // Each way out of a load after the file is opened passes through here, which closes the file
    // exactly once.
    int32_t Close(int32_t status)
    {
        std::fclose(file);
        return status;
    }

    // Frees the array an earlier count of this load made, with what its nodes own.
    void ReleaseMade()
    {
        if (madeNodes == nullptr) {
            return;
        }
        // The tree must not keep a pointer to memory about to be freed. An array that this load
        // did not make is not touched here.
        if (tree->nodes == madeNodes) {
            tree->nodes = nullptr;
        }
        // A temporary tree that owns the array lets the ordinary disposal do the freeing;
        // madeCount was recorded together with the array and so fits it.
        QR_shaderTree made = {madeCount, 1, madeNodes};
        SMP_disposeShader2(world, &made);
        madeNodes = nullptr;
        madeCount = 0;
    }

    // A string input: only a quoted "Image_Source" value is taken.
    void StringInput(SMP_input& input, int a, int b, int c)
    {
        input.nodeIndex = a;
        input.nodeOutputIndex = b;
        input.nodeOutputComponentIndex = c;
        const char* open = std::strchr(line, '"');
        const char* close = open != nullptr ? std::strchr(open + 1, '"') : nullptr;
        if (close == nullptr || !Has(close + 1, "Image_Source")) {
            return;
        }
        // The new name is allocated before the old strings are freed, so a failed allocation
        // leaves name, type and text as they were.
        char* name = static_cast<char*>(QR_platform_calloc(world, 1, SMP_INPUT_NAME_SIZE));
        if (name == nullptr) {
            return;
        }
        std::snprintf(name, SMP_INPUT_NAME_SIZE, "Image_Source");
        QR_platform_free(world, input.inputName);
        QR_platform_free(world, input.theString);
        input.inputName = name;
        input.inputType = SMP_INPUT_STRING;
        input.theString = nullptr;
        const size_t length = static_cast<size_t>(close - open - 1);
        // A quoted NULL stands for no image: the input still becomes a string input, but without
        // text.
        if (!(length == 4 && std::strncmp(open + 1, "NULL", 4) == 0)) {
            input.theString = CopyText(world, open + 1, length);
        }
        if (input.theString == nullptr) {
            return;
        }
        // With a textureIndex callback the host resolves the name and no file is opened here. The
        // index goes into all three colour channels, so 7 becomes {7, 7, 7}; -1 drops the text.
        if (world->host.textureIndex != nullptr) {
            const int index = world->host.textureIndex(world, input.theString);
            if (index == -1) {
                QR_platform_free(world, input.theString);
                input.theString = nullptr;
            } else {
                const float n = static_cast<float>(index);
                input.theColor = {n, n, n};
            }
            return;
        }
        // The path conversion gets a writable copy, so theString keeps the text as the file gave
        // it.
        char path[kLineSize];
        CopyCut(path, sizeof path, input.theString, std::strlen(input.theString));
        QR_platformLib_pathToUniversalPath(path);
        void* image = nullptr;
        if (QR_platform_loadQTImage(&image, path) == 0) {
            return;
        }
        // Second try: only the part after the last slash or colon, looked up in the texture
        // folder. "maps/wood/oak.jpg" becomes "oak.jpg"; texturesPath is joined without adding a
        // separator.
        const char* fileName = input.theString;
        for (const char* p = input.theString; *p != 0; ++p) {
            if (*p == '/' || *p == ':') {
                fileName = p + 1;
            }
        }
        char second[SMP_TEXTURES_PATH_SIZE + kLineSize];
        std::snprintf(second, sizeof second, "%s%s", texturesPath, fileName);
        QR_platformLib_pathToUniversalPath(second);
        if (QR_platform_loadQTImage(&image, second) == 0) {
            return;
        }
        if (world->host.imageLoaded != nullptr && world->host.imageLoaded(world, image, second) == 0) {
            return;
        }
        // No attempt accepted the image, so the text is dropped and each colour channel gets -1,
        // where the host branch would store an index.
        QR_platform_free(world, input.theString);
        input.theString = nullptr;
        input.theColor = {-1, -1, -1};
    }

    // An input line; 1 when the line names an input the node does not have.
    int32_t InputLine(SMP_node& node)
    {
        char word[kLineSize], type[kLineSize] = {};
        int n = 0, a = 0, b = 0, c = 0;
        // At least the word and the number must be read; a line without them, or with number 0, is
        // ignored without an error.
        if (std::sscanf(line, "%1023s %d: %d %d %d %1023s", word, &n, &a, &b, &c, type) < 2 || n == 0) {
            return 0;
        }
        if (n < 0 || n > node.inputSize || node.inputs == nullptr) {
            Print("ERROR: The Node Input %d is outside the Component \"%s\" Input Size %d\n", n,
                  lastComponent, node.inputSize);
            return 1;
        }
        // Inputs are numbered from 1 in the file, so "input 3:" fills inputs[2].
        SMP_input& input = node.inputs[n - 1];
        if (std::strcmp(type, "string") == 0) {
            StringInput(input, a, b, c);
            return 0;
        }
        // Fields the second scan cannot read keep these defaults, so a line that stops after its
        // type gives black and an empty name.
        float r = 0, g = 0, bl = 0;
        char name[kLineSize] = {};
        std::sscanf(line, "%1023s %d: %d %d %d %1023s { %f, %f, %f } %1023s", word, &n, &a, &b, &c, type, &r,
                    &g, &bl, name);
        input.nodeIndex = a;
        input.nodeOutputIndex = b;
        input.nodeOutputComponentIndex = c;
        input.theColor = {r, g, bl};
        const int code = InputType(type);
        if (code >= 0) {
            input.inputType = code;
        }
        char* buffer = static_cast<char*>(QR_platform_calloc(world, 1, SMP_INPUT_NAME_SIZE));
        if (buffer != nullptr) {
            Unquote(buffer, SMP_INPUT_NAME_SIZE, name);
        }
        QR_platform_free(world, input.inputName);
        QR_platform_free(world, input.theString);
        input.inputName = buffer;
        input.theString = nullptr;
        return 0;
    }

    void CustomLine(SMP_data& data, bool* matched)
    {
        *matched = true;
        if (Has(line, "name")) {
            const char* at = std::strstr(line, "name: ");
            char token[kLineSize] = {};
            if (at != nullptr && std::sscanf(at + 6, "%1023s", token) == 1) {
                Unquote(data.name, sizeof data.name, token);
            }
        } else if (Has(line, "loc")) {
            const char* at = std::strstr(line, "loc");
            std::sscanf(at, "loc: %f, %f", &data.locX, &data.locY);
        } else if (Has(line, "status")) {
            const char* at = std::strstr(line, "status");
            int s[4] = {};
            // One readable number is enough to write all four: "status: 1, 1" stores 1, 1, 0, 0.
            // Values are cut to their low byte, so 257 becomes 1.
            if (std::sscanf(at, "status: %d, %d, %d, %d", &s[0], &s[1], &s[2], &s[3]) >= 1) {
                for (int i = 0; i < 4; ++i) {
                    data.status[i] = static_cast<uint8_t>(s[i] & 0xff);
                }
            }
        } else {
            *matched = false;
        }
    }

    // The consistency of a finished node with its component record; 0 when it holds.
    int32_t EndNode(const SMP_node& node)
    {
        // componentName is filled only for a component the world knows, so an empty name here
        // means a missing or unknown component.
        const int32_t id = SMP_getShaderComponentID(world, node.componentName);
        if (id < 0 || node.componentName[0] == 0) {
            Print("ERROR: The Node Component \"%s\", does not exist\n", lastComponent);
            return 1;
        }
        const SMP_shaderComponent& record = *world->componentTable[id];
        if (node.inputSize != record.inputCount) {
            Print("ERROR: The Node Input Size %d, does not match the Component \"%s\" Input Size %d\n",
                  node.inputSize, record.name, record.inputCount);
            return 1;
        }
        // Types are compared only if the record lists them. The inputs array is present whenever
        // inputSize is above 0, because both are set and cleared together.
        for (int32_t i = 0; record.inputTypes != nullptr && i < node.inputSize; ++i) {
            if (node.inputs[i].inputType != record.inputTypes[i]) {
                Print("ERROR: The Node Input %d Type %d, does not match the Component \"%s\" Input Type %d\n",
                      i, node.inputs[i].inputType, record.name, record.inputTypes[i]);
                return 1;
            }
        }
        return 0;
    }

    // One node block; 0 when it ended well.
    int32_t NodeBlock(SMP_node& node)
    {
        node.numNodes = tree->numNodes;
        node.nodes = tree->nodes;
        node.inputSize = 0;
        node.inputs = nullptr;
        node.evaluator = nullptr;
        node.data = nullptr;
        node.dataSize = sizeof(SMP_data);
        // Inside a custom block CustomLine sees the line before the input keywords do; what it
        // does not recognise falls through to the later tests.
        bool inCustom = false, inInputs = false;
        while (Next()) {
            const char* text = line;
            while (*text == '\t') {
                ++text;
            }
            // Source and target overlap, hence memmove; the extra byte carries the terminator
            // along.
            std::memmove(line, text, std::strlen(text) + 1);
            bool matched = false;
            if (Has(line, "component")) {
                char word[kLineSize], name[kLineSize];
                if (std::sscanf(line, "%1023s%1023s", word, name) == 2) {
                    std::snprintf(lastComponent, sizeof lastComponent, "%s", name);
                    const int32_t id = SMP_getShaderComponentID(world, name);
                    // Nothing is stored for an unknown component, and reading goes on; the refusal
                    // comes from EndNode once the block is over.
                    if (id >= 0) {
                        node.evaluator = world->componentTable[id]->evaluator;
                        CopyCut(node.componentName, sizeof node.componentName, name, std::strlen(name));
                    }
                }
            } else if (Has(line, "custom begin")) {
                // A second custom block replaces the first. If the allocation fails, inCustom is
                // false and CustomLine is never given a null record.
                QR_platform_free(world, node.data);
                node.data = static_cast<SMP_data*>(
                    QR_platform_calloc(world, 1, static_cast<unsigned long>(node.dataSize)));
                inCustom = node.data != nullptr;
            } else if (Has(line, "custom end")) {
                inCustom = false;
            } else if (inCustom && (CustomLine(*node.data, &matched), matched)) {
            } else if (Has(line, "inputs begin")) {
                inInputs = true;
            } else if (Has(line, "inputs end")) {
                inInputs = false;
            } else if (inInputs && Has(line, "count")) {
                const long long count = CountOf(line);
                // A repeated count throws away the inputs already read, and a refused one leaves
                // the node with none.
                ReleaseInputs(node);
                if (count < 0 || count > kMaxInputs) {
                    Print("ERROR: The Node Input Size %lld is outside 0 to %lld\n", count, kMaxInputs);
                    return 1;
                }
                if (count != 0) {
                    node.inputs = static_cast<SMP_input*>(
                        QR_platform_calloc(world, static_cast<unsigned long>(count), sizeof(SMP_input)));
                    if (node.inputs == nullptr) {
                        return 1;
                    }
                    node.inputSize = static_cast<int32_t>(count);
                }
            } else if (inInputs && Has(line, "input")) {
                // This test has to follow those for "inputs begin" and "inputs end", which contain
                // "input" as well.
                if (InputLine(node) != 0) {
                    return 1;
                }
            } else if (Has(line, "node end")) {
                return EndNode(node);
            }
        }
        return EndNode(node);
    }

    void ReleaseInputs(SMP_node& node)
    {
        // The strings go before the array that holds their pointers. Clearing both fields
        // afterwards lets a following count start afresh.
        for (int32_t i = 0; node.inputs != nullptr && i < node.inputSize; ++i) {
            QR_platform_free(world, node.inputs[i].inputName);
            QR_platform_free(world, node.inputs[i].theString);
        }
        QR_platform_free(world, node.inputs);
        node.inputs = nullptr;
        node.inputSize = 0;
    }

    // A link that leads back to its own node would recurse without end while shading.
    bool HasCycle() const
    {
        const int32_t count = tree->numNodes;
        // A depth-first walk with its own stack. Links 0 to 1 to 2 to 0 meet node 0 while its
        // state is 1 and report a cycle; if 1 and 2 both link to 3, the second visit finds state 2
        // and moves on.
        std::vector<uint8_t> state(static_cast<size_t>(count), 0);  // 0 new, 1 on the path, 2 done
        std::vector<std::pair<int32_t, int32_t>> stack;             // node, next input
        for (int32_t start = 0; start < count; ++start) {
            if (state[static_cast<size_t>(start)] != 0) {
                continue;
            }
            stack.push_back({start, 0});
            state[static_cast<size_t>(start)] = 1;
            while (!stack.empty()) {
                // These are references into the top stack entry. push_back may move the storage,
                // so neither is used after the push, and `next` is advanced before it.
                auto& [n, next] = stack.back();
                const SMP_node& node = tree->nodes[n];
                if (node.inputs == nullptr || next >= node.inputSize) {
                    state[static_cast<size_t>(n)] = 2;
                    stack.pop_back();
                    continue;
                }
                const int32_t k = node.inputs[next++].nodeIndex;
                if (k < 0 || k >= count) {
                    continue;
                }
                if (state[static_cast<size_t>(k)] == 1) {
                    return true;
                }
                if (state[static_cast<size_t>(k)] == 0) {
                    state[static_cast<size_t>(k)] = 1;
                    stack.push_back({k, 0});
                }
            }
        }
        return false;
    }

    // The check waits for the end of the file because a node may link to one defined later.
    int32_t Finish()
    {
        if (tree->nodes != nullptr && tree->numNodes > 0 && HasCycle()) {
            Print("ERROR: The Node links of the shader form a cycle\n");
            return Close(1);
        }
        return Close(0);
    }

    int32_t Shader()
    {
        // `skipping` passes over a block with an unknown name until a line containing "end" turns
        // up.
        bool inside = false, skipping = false;
        int32_t index = 0;
        while (Next()) {
            if (Has(line, "shader begin")) {
                ReleaseMade();  // a later shader block replaces an earlier one
                tree->numNodes = 0;
                inside = true;
                index = 0;
            } else if (Has(line, "shader end")) {
                inside = false;
            } else if (skipping) {
                skipping = !Has(line, "end");
            } else if (!inside) {
                skipping = Has(line, "begin");
            } else if (Has(line, "count")) {
                const long long wanted = CountOf(line);
                // Released before the new count is checked, so a refused count leaves no array
                // from this load in the tree.
                ReleaseMade();
                if (wanted <= 0 || wanted > kMaxNodes) {
                    tree->numNodes = 0;
                    QR_RiErrorPrint(world, kRiBadFile, kRiError,
                                    wanted <= 0 ? "Malformed shader format (zero or missing node count)"
                                                : "Malformed shader format (node count above 65536)");
                    return Close(1);
                }
                const int32_t count = static_cast<int32_t>(wanted);
                SMP_node* nodes = static_cast<SMP_node*>(
                    QR_platform_calloc(world, static_cast<unsigned long>(count), sizeof(SMP_node)));
                if (nodes == nullptr) {
                    tree->numNodes = 0;
                    return Close(2);
                }
                // Every record knows its tree, also those the file announces and never defines.
                for (int32_t i = 0; i < count; ++i) {
                    nodes[i].numNodes = count;
                    nodes[i].nodes = nodes;
                    nodes[i].dataSize = sizeof(SMP_data);
                }
                tree->numNodes = count;
                tree->nodes = nodes;
                // Remembering the array lets a later count free it, and lets "node begin" tell it
                // from one that was in the tree before.
                madeNodes = nodes;
                madeCount = count;
                index = 0;
                skipping = false;
            } else if (Has(line, "node begin")) {
                // Refuses a node that comes before any count and one node too many. The index
                // starts at 0, while the message counts from 1.
                if (tree->nodes == nullptr || tree->nodes != madeNodes || index >= tree->numNodes) {
                    Print("ERROR: The Node %d is beyond the shader's node count %d\n", index + 1,
                          tree->nodes == madeNodes ? tree->numNodes : 0);
                    return Close(1);
                }
                // On failure the tree keeps the partly filled array, already marked as its own
                // through ownsNodes.
                if (NodeBlock(tree->nodes[index]) != 0) {
                    return Close(1);
                }
                ++index;
                skipping = false;
            } else {
                skipping = Has(line, "begin");
            }
        }
        return Finish();
    }
};

}  // namespace

int32_t SMP_loadShader(QR_World* world, const char* fileName, QR_shaderTree* tree, const char* textureDir)
{
    // Status 3 stands for null arguments, 1 for a file that is missing, outdated or refused, 2 for
    // a failed allocation of the node array and 0 for success.
    if (world == nullptr || fileName == nullptr || tree == nullptr) {
        return 3;
    }
    // Has to be set before reading starts, since StringInput joins it with texture names. It
    // outlives the call and keeps this folder until the next load.
    std::snprintf(texturesPath, sizeof texturesPath, "%s", textureDir != nullptr ? textureDir : "");
    tree->ownsNodes = 1;
    FILE* file = QR_platform_fopen(fileName, "r");
    if (file == nullptr) {
        char text[kLineSize + 128];
        std::snprintf(text, sizeof text, "Shader \"%s\" was not found. Default surface will be used instead",
                      fileName);
        QR_RiErrorPrint(world, kRiBadRequest, kRiWarning, text);
        return 1;
    }
    Reader reader{world, file, tree, {}};
    // The first line must contain one of the two version texts, at any position; it is consumed
    // here, so Shader starts with the second line.
    if (!reader.Next() || !(Has(reader.line, "2.01") || Has(reader.line, "2.1"))) {
        QR_RiErrorPrint(world, kRiBadRequest, kRiWarning, "Shader Version is outdated\n");
        return reader.Close(1);
    }
    return reader.Shader();
}
