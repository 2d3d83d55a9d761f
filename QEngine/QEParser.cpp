/*
 * Reads the block-structured text of scene files by handing each known keyword to a registered
 * handler. ParseAsciiStream takes one token at a time: a known keyword goes to Dispatch, which
 * runs the pre-parse hook, the handler and the post-parse hook, while "readScript" opens another
 * file and parses it with the same command table. Objects made by named commands are kept under
 * their names, so that later blocks can find them. Hooks live in static maps shared by all parsers
 * and are copied into a command when it is added, so they must be registered before that. After a
 * failed allocation the destructor can also delete actors that were never attached.
 */
#include "QEngine/QEParser.h"

#include "Base/BError.h"
#include "Base/BEvalSpecialFunctions.h"
#include "Base/BFile.h"
#include "Base/BMemory.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELocalNames.h"
#include "QEngine/QERepose.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <string>

uint32_t gIOFlags = kIOIdle;
uint32_t gIOFlags2 = 0;
uint8_t gWritingPoseForFigureChange = 0;
int32_t gIOStartFrame = 0;
int32_t gIOEndFrame = 0;
int32_t gReadFrameMin = 0;
int32_t gReadFrameMax = 0;
char gScriptName[kScriptNameSize] = {};
int16_t gLastResFile = -1;
char gFigureScriptName[kScriptNameSize] = "none";
int16_t gFigureResFile = -1;

// Hook and custom data are kept in separate maps under the same keyword, so each change has to be
// made to both.
BMapStringToPtr QEParser::smPreParseFuncs(10);
BMapStringToPtr QEParser::smPreParseFuncsData(10);
BMapStringToPtr QEParser::smPostParseFuncs(10);
BMapStringToPtr QEParser::smPostParseFuncsData(10);

namespace {

constexpr int kTokenSize = 64;  // a longer token comes in several pieces

// Copies text into a fixed field of size bytes, cut to size - 1 characters.
void QEParserCopyCut(char* field, size_t size, const char* text)
{
    const size_t n = text != nullptr ? std::min(std::strlen(text), size - 1) : 0;
    if (n > 0)
        std::memcpy(field, text, n);
    field[n] = '\0';
}

bool QEParserIs(const char* token, const char* word)
{
    return std::strcmp(token, word) == 0;
}

// Reads tokens until the block whose brace has been read closes, or the stream ends.
void SkipOpenBlock(BFile* file, char* token, int size)
{
    // Starts at 1 for the brace the caller has read. The tokens "{ x } }" take it to 2, back to 1
    // and then to 0, where reading stops.
    int depth = 1;
    while (depth > 0 && file->getword(token, size)) {
        if (QEParserIs(token, "{"))
            ++depth;
        else if (QEParserIs(token, "}"))
            --depth;
    }
}

std::once_flag gEvalInstalled;

void InstallEvaluator()
{
    std::call_once(gEvalInstalled, [] { SetEvalSpecialFunctionsProc(QEEvalSpecialFunctions); });
}

// The next piece of text at *cursor: separators skipped, then up to the next separator.
std::string NextPiece(const char** cursor, const char* separators)
{
    // The cursor is left on the separator, and the next call skips it. An empty piece means the
    // text has run out.
    const char* p = *cursor + std::strspn(*cursor, separators);
    const size_t n = std::strcspn(p, separators);
    *cursor = p + n;
    return std::string(p, n);
}

// A decimal number as a 16-bit value; false when the piece does not start with one.
bool DecimalPiece(const std::string& piece, short* out)
{
    if (piece.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(piece.c_str(), &end, 10);
    // No digits were read. Text after the number is accepted, so "12abc" gives 12.
    if (end == piece.c_str())
        return false;
    *out = static_cast<short>(v);
    return true;
}

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return;
    size_t n = limit;
    // Steps back while the byte at the cut is a continuation byte. For the bytes 61 C3 A9 and
    // limit 2, the byte at 2 is A9, so n drops to 1; C3 there starts a character, and just 61 is
    // kept.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.resize(n);
}

// GetStringRes(table, index): true and the text when the value is such a call and the string
// exists.
bool StringResValue(const char* value, std::string* text)
{
    const char* cursor = value;
    // "GetStringRes(1031, 37)" splits into the name, "1031" and "37", since brackets, commas and
    // blanks all count as separators.
    if (NextPiece(&cursor, " \t\n(") != "GetStringRes")
        return false;
    short table = 0;
    short index = 0;
    if (!DecimalPiece(NextPiece(&cursor, " \t,("), &table) ||
        !DecimalPiece(NextPiece(&cursor, " \t,)\n"), &index))
        return false;
    char entry[256];
    entry[0] = '\0';
    GetIndStringAsCString(entry, table, index);
    if (PB_LastIndStringStatus() != 0)
        return false;
    *text = entry;
    CutUtf8(*text, 255);
    return true;
}

// Mac Roman to UTF-8, at most limit bytes of whole characters; false when iconv is unavailable.
bool MacRomanToUtf8(const char* value, size_t limit, std::string* out)
{
    iconv_t cd = iconv_open("UTF-8", "MACINTOSH");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // UTF-8 may need more bytes than the input: 0x8E in Mac Roman is one byte and becomes two. The
    // buffer has the full limit and is trimmed afterwards to the bytes written.
    std::string result(limit, '\0');
    char* in = const_cast<char*>(value);
    size_t inLeft = std::strlen(value);
    char* dst = &result[0];
    size_t dstLeft = limit;
    // Every byte decodes; E2BIG stops at the last whole character that fits.
    iconv(cd, &in, &inLeft, &dst, &dstLeft);
    iconv_close(cd);
    result.resize(limit - dstLeft);
    *out = result;
    return true;
}

// Plain ASCII is the same in Mac Roman and UTF-8, so only text with a byte of 0x80 or more needs
// converting.
bool HasHighBytes(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p >= 0x80)
            return true;
    return false;
}

}  // namespace

// ==== the evaluator and string helpers ===========================================================

void QEEvalSpecialFunctions(char* value, int bufferSize)
{
    if (value == nullptr || bufferSize <= 0)
        return;
    const size_t length = strnlen(value, static_cast<size_t>(bufferSize));
    // Text with no terminator inside the buffer, or longer than 4096 bytes, is left as it is.
    if (length >= static_cast<size_t>(bufferSize) || length > 4096)
        return;
    std::string text;
    // A string call is resolved whatever the file version; Mac Roman conversion applies just to
    // files below version 7. Both results are cut to leave room for the terminator copied at the
    // end.
    if (StringResValue(value, &text)) {
        CutUtf8(text, static_cast<size_t>(bufferSize) - 1);
    } else if (gFileVersion < 7.0f && HasHighBytes(value)) {
        if (!MacRomanToUtf8(value, std::min<size_t>(1023, static_cast<size_t>(bufferSize) - 1), &text))
            return;
    } else {
        return;
    }
    std::memcpy(value, text.c_str(), text.size() + 1);
}

short FindMatchingStringRes(const char*, short)
{
    return -1;
}

// Writes a Pascal string, a length byte followed by the characters without a terminator: "abc"
// becomes 3, 'a', 'b', 'c'. The destination must have room for 256 bytes. A string that can't be
// found gives length 0.
void GetMacOrWinIndString(unsigned char* dest, short table, short index)
{
    if (dest == nullptr)
        return;
    char text[256];
    text[0] = '\0';
    GetIndStringAsCString(text, table, index);
    if (PB_LastIndStringStatus() != 0)
        text[0] = '\0';
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    std::memmove(dest + 1, text, n);
    dest[0] = static_cast<unsigned char>(n);
}

unsigned char exactInternalNameMatch(void* object, void* name)
{
    if (object == nullptr || name == nullptr)
        return 0;
    return std::strcmp(static_cast<QESceneObject*>(object)->GetInternalName(),
                       static_cast<const char*>(name)) == 0;
}

void QEWarnString(int index, const char* arg, const char* fallback)
{
    char format[256];
    // The fallback must fit in 256 bytes with its terminator.
    std::strcpy(format, fallback);
    GetIndStringAsCString(format, 1031, index);
    std::string text;
    // The argument is put in by hand and not through a printf call, so per cent signs in a path
    // stay plain text. Only the first "%s" is replaced.
    const char* at = std::strstr(format, "%s");
    if (at != nullptr && arg != nullptr)
        text = std::string(format, static_cast<size_t>(at - format)) + arg + (at + 2);
    else
        text = format;
    bWarning(text.c_str());
}

namespace {
// The collector of this thread's scene read; each read is under the Korvu Lock of its caller.
thread_local std::vector<std::string>* tMissingGeometry = nullptr;
}  // namespace

// Remembers the collector it displaces, so collectors can be nested on one thread. They must end
// in reverse order, and the vector has to outlive its collector.
QEMissingGeometryCollector::QEMissingGeometryCollector(std::vector<std::string>* into)
    : fPrevious(tMissingGeometry)
{
    tMissingGeometry = into;
}

QEMissingGeometryCollector::~QEMissingGeometryCollector()
{
    tMissingGeometry = fPrevious;
}

void QEWarnMissingGeometry(const char* path)
{
    if (path == nullptr)
        return;
    if (tMissingGeometry == nullptr) {
        QEWarnString(37, path, "The geometry file %s could not be found.");
        return;
    }
    // Each path is collected once, however many objects ask for the same file.
    if (std::find(tMissingGeometry->begin(), tMissingGeometry->end(), path) == tMissingGeometry->end())
        tMissingGeometry->push_back(path);
}

// ==== the parser ================================================================================

QEParser* QEParser::Top()
{
    QEParser* top = this;
    while (top->mOuter != nullptr)
        top = top->mOuter;
    return top;
}

QEParser::QEParser() : mItemName{}, mData(nullptr), mScene(nullptr), mIncludeDepth(0)
{
    // Done before any reading, so that values are evaluated from the first token on. Later parsers
    // find it already installed.
    InstallEvaluator();
    mCommands.reserve(5);
}

QEParser::~QEParser()
{
    FreeNamedItemData("vertex");
    FreeNamedItemData("matrix");
    // Has to come before the commands are cleared, as the actors are found through the named items
    // stored there.
    if (gMemAllocFailed && gCleanupOnFailure)
        FreeUnattachedActors(this);
    mCommands.clear();
}

int QEParser::AddCommand(const char* keyword, QEParserHandler handler, unsigned char namedItem)
{
    if (keyword == nullptr || handler == nullptr)
        return 0;
    PARSE_COMMAND command;
    QEParserCopyCut(command.keyword, sizeof command.keyword, keyword);
    command.handler = handler;
    // The hooks are looked up once, here. A hook added for this keyword afterwards is not seen by
    // this command.
    command.preParse = PreParseFunc(command.keyword);
    command.postParse = PostParseFunc(command.keyword);
    command.named = namedItem != 0;
    if (command.named)
        command.items.reserve(2);
    mCommands.push_back(std::move(command));
    return 1;
}

// Returns the first match, so adding a keyword twice leaves the earlier entry in use. The pointer
// goes stale when another command is added and the table grows.
PARSE_COMMAND* QEParser::FindCommand(const char* keyword)
{
    if (keyword == nullptr)
        return nullptr;
    for (PARSE_COMMAND& c : mCommands)
        if (std::strcmp(c.keyword, keyword) == 0)
            return &c;
    return nullptr;
}

// The name is cut to the size of its field and duplicates are not checked. GetNamedItem finds the
// first item of a name, and it compares the full name asked for with the cut one.
int QEParser::AddNamedItem(PARSE_COMMAND* command, const char* name, void* data)
{
    if (command == nullptr || !command->named)
        return 0;
    PARSE_ITEM item;
    QEParserCopyCut(item.name, sizeof item.name, name);
    item.data = data;
    command->items.push_back(item);
    return 1;
}

void* QEParser::GetNamedItem(const char* keyword, const char* name)
{
    PARSE_COMMAND* command = FindCommand(keyword);
    if (command == nullptr || name == nullptr)
        return nullptr;
    for (const PARSE_ITEM& item : command->items)
        if (std::strcmp(item.name, name) == 0)
            return item.data;
    return nullptr;
}

const std::vector<PARSE_ITEM>* QEParser::NamedItems(const char* keyword)
{
    PARSE_COMMAND* command = FindCommand(keyword);
    return command != nullptr ? &command->items : nullptr;
}

// Releases with MEM_Free, so it suits only keywords whose data are plain engine memory blocks. The
// pointers are cleared but the items stay, so a second call frees nothing twice.
void QEParser::FreeNamedItemData(const char* keyword)
{
    for (PARSE_COMMAND& c : mCommands) {
        if (std::strcmp(c.keyword, keyword) != 0)
            continue;
        for (PARSE_ITEM& item : c.items) {
            if (item.data != nullptr)
                MEM_Free(item.data);
            item.data = nullptr;
        }
    }
}

void QEParser::SetItemName(const char* name)
{
    QEParserCopyCut(mItemName, sizeof mItemName, name);
}

// For a block not yet opened: words before its brace are dropped too. AbortCurrentBlock is for a
// block whose brace has already been read.
void QEParser::IgnoreNextBlock(BFile* file)
{
    if (file == nullptr)
        return;
    char token[256];
    while (file->getword(token, sizeof token)) {
        if (QEParserIs(token, "{")) {
            SkipOpenBlock(file, token, sizeof token);
            return;
        }
    }
}

void QEParser::AbortCurrentBlock(BFile* file)
{
    if (file == nullptr)
        return;
    char token[256];
    SkipOpenBlock(file, token, sizeof token);
}

// Answers 0 only when the closing brace is reached. An early end of the stream, a missing first
// brace and failed memory all give -1.
int QEParser::ParseAsciiStream(BFile* file)
{
    if (file == nullptr)
        return -1;
    char token[kTokenSize];
    if (!file->getword(token, sizeof token))
        return -1;
    if (!QEParserIs(token, "{")) {
        QEWarnString(39, nullptr, "The included file does not begin with a block; it was not read.");
        return -1;
    }
    while (file->getword(token, sizeof token)) {
        if (QEParserIs(token, "}"))
            return 0;
        if (PARSE_COMMAND* command = FindCommand(token)) {
            Dispatch(file, command, token);
            if (gMemAllocFailed)
                return -1;
        } else if (QEParserIs(token, "{")) {
            // A brace here opens the block of an unknown keyword, which was dropped just before.
            // It is skipped whole, or its closing brace would end this block early.
            char inner[32];
            SkipOpenBlock(file, inner, sizeof inner);
        } else if (QEParserIs(token, "readScript")) {
            Include(file);
            if (gMemAllocFailed)
                return -1;
        } else if (token[0] == '#' || (token[0] == '/' && token[1] == '/')) {
            char rest[256];
            file->gets(rest, sizeof rest);
        }
        // Anything else, "runPythonScript" and "runPythonScriptEx" included (scripts are not
        // run), is dropped; the words after it come as further unknown tokens.
    }
    return -1;
}

void QEParser::Dispatch(BFile* file, PARSE_COMMAND* command, char* keyword)
{
    char name[256];
    name[0] = '\0';
    void* itemData = mData;
    if (command->named) {
        file->readUntilEOL(name, sizeof name, true);
        // Null when the name is new. A known name hands the existing object to the handler, so
        // that a repeated block works on it and registers nothing new.
        itemData = GetNamedItem(command->keyword, name);
    }
    // The table may grow while a handler runs (an include registers nothing, but a hook might):
    // keep what is needed of the entry by value.
    const QEParserHandler handler = command->handler;
    const QEParserHook post = command->postParse;
    const bool named = command->named;
    const std::string key = command->keyword;
    if (command->preParse != nullptr)
        command->preParse(file, this, keyword, name, itemData, PreParseFuncCustomData(key.c_str()));
    // The result is taken as a pointer to a new object only for a named command whose item did not
    // exist yet.
    const long result = handler(file, this, keyword, name, itemData);
    // A new point or matrix belongs to the parser only once registered; one without a name (or
    // read when memory ran out) is freed here.
    void* made = named && itemData == nullptr ? reinterpret_cast<void*>(result) : nullptr;
    const bool owned = key == "vertex" || key == "matrix";
    if (!gMemAllocFailed && post != nullptr)
        post(file, this, keyword, name, itemData, PostParseFuncCustomData(key.c_str()));
    // The command is looked up again by its copied keyword, since the pointer passed in may be
    // stale by now. Once the item is registered, the object stays with the parser.
    if (made != nullptr && !gMemAllocFailed && name[0] != '\0' &&
        AddNamedItem(FindCommand(key.c_str()), name, made) == 1)
        return;
    // Only vertex and matrix data are freed here, as the destructor does for registered ones;
    // objects of other keywords are not released with MEM_Free.
    if (made != nullptr && owned)
        MEM_Free(made);
}

void QEParser::Include(BFile* file)
{
    char path[512];
    path[0] = '\0';
    file->readUntilEOL(path, sizeof path, true);
    // A legacy include path names the file of the running language's content.
    MakeLocalNameKorvu2(path, sizeof path);
    // Keeps a file from including itself directly. Longer circles, such as A to B to A, end at the
    // depth limit.
    if (std::strcmp(path, gScriptName) == 0)
        return;
    if (mIncludeDepth >= kMaxIncludeDepth) {
        QEWarnString(38, path, "The file %s could not be found.");
        return;
    }
    char savedName[kScriptNameSize];
    std::memcpy(savedName, gScriptName, sizeof savedName);
    const int16_t savedResFile = gLastResFile;
    if (BFile* included = OpenScript(path, 0, nullptr, 1, 1, 1)) {
        ++mIncludeDepth;
        ParseAsciiStream(included);
        --mIncludeDepth;
        included->Close();
        delete included;
    } else if (gIOFlags2 & kIO2Repose) {
        // A repose read without its reference figure's parts: the tool must not use it.
        QERepose::Inst().mRefFileMissing = 1;
    }
    // Whatever the nested read left in these globals is undone, so the next include is again
    // compared with the name of this file.
    std::memcpy(gScriptName, savedName, sizeof savedName);
    gLastResFile = savedResFile;
}

// ==== hook registry ============================================================================

namespace {
// A second hook for the same keyword replaces the first, together with its custom data.
void Store(BMapStringToPtr& funcs, BMapStringToPtr& data, const char* keyword, void* hook, void* customData)
{
    if (keyword == nullptr)
        return;
    funcs[keyword] = hook;
    data[keyword] = customData;
}

// A keyword that was never stored and one stored with null both give null.
void* Stored(const BMapStringToPtr& map, const char* keyword)
{
    void* value = nullptr;
    if (keyword == nullptr || !map.Lookup(keyword, value))
        return nullptr;
    return value;
}
}  // namespace

void QEParser::AddPreParseFunc(const char* keyword, QEParserHook hook, void* customData)
{
    Store(smPreParseFuncs, smPreParseFuncsData, keyword, reinterpret_cast<void*>(hook), customData);
}

void QEParser::AddPostParseFunc(const char* keyword, QEParserHook hook, void* customData)
{
    Store(smPostParseFuncs, smPostParseFuncsData, keyword, reinterpret_cast<void*>(hook), customData);
}

// Commands already added keep their copy of the hook and still call it, but with null as custom
// data, because Dispatch looks that up at each call.
void QEParser::RemovePreParseFunc(const char* keyword)
{
    if (keyword == nullptr)
        return;
    smPreParseFuncs.RemoveKey(keyword);
    smPreParseFuncsData.RemoveKey(keyword);
}

void QEParser::RemovePostParseFunc(const char* keyword)
{
    if (keyword == nullptr)
        return;
    smPostParseFuncs.RemoveKey(keyword);
    smPostParseFuncsData.RemoveKey(keyword);
}

void QEParser::RemoveAllPreParseFuncs()
{
    smPreParseFuncs.RemoveAll();
    smPreParseFuncsData.RemoveAll();
}

void QEParser::RemoveAllPostParseFuncs()
{
    smPostParseFuncs.RemoveAll();
    smPostParseFuncsData.RemoveAll();
}

QEParserHook QEParser::PreParseFunc(const char* keyword)
{
    return reinterpret_cast<QEParserHook>(Stored(smPreParseFuncs, keyword));
}

void* QEParser::PreParseFuncCustomData(const char* keyword)
{
    return Stored(smPreParseFuncsData, keyword);
}

QEParserHook QEParser::PostParseFunc(const char* keyword)
{
    return reinterpret_cast<QEParserHook>(Stored(smPostParseFuncs, keyword));
}

void* QEParser::PostParseFuncCustomData(const char* keyword)
{
    return Stored(smPostParseFuncsData, keyword);
}

// ==== clean-up after a failed read ===============================================================

void FreeUnattachedActors(QEParser* parser)
{
    if (parser == nullptr)
        return;
    QEScene* scene = parser->GetScene();
    std::vector<PARSE_ITEM*> loose;
    // The keywords whose named items are the objects actor blocks made.
    static const char* const kActorKeywords[] = {"actor", "refactor", "spheres2ZoneProp"};
    for (const char* keyword : kActorKeywords) {
        PARSE_COMMAND* command = parser->FindCommand(keyword);
        if (command == nullptr)
            continue;
        for (PARSE_ITEM& item : command->items) {
            QESceneObject* object = static_cast<QESceneObject*>(item.data);
            if (object == nullptr || !object->IsKindOf(QESceneObject::kActorKind))
                continue;
            QEActor3D* actor = static_cast<QEActor3D*>(object);
            if (actor->mFigure != nullptr)
                continue;
            bool attached = false;
            // The list counts from 1 to Count().
            if (scene != nullptr)
                for (int32_t i = 1; i <= scene->mActorList.Count() && !attached; ++i)
                    attached = scene->mActorList.NthItem(i) == actor;  // the object itself, not its name
            // One actor may be registered under several names or keywords. Listing it twice would
            // delete it twice.
            if (!attached && std::find_if(loose.begin(), loose.end(), [&](const PARSE_ITEM* p) {
                                 return p->data == item.data;
                             }) == loose.end())
                loose.push_back(&item);
        }
    }
    // Every loose actor leaves its parent before any is deleted: a parent may be loose too.
    for (PARSE_ITEM* item : loose)
        static_cast<QEActor3D*>(item->data)->DetachFromParent();
    for (PARSE_ITEM* item : loose) {
        // The doc block may have named it (rootActor, a camera role) before it proved loose.
        if (scene != nullptr)
            scene->ForgetActor(static_cast<QEActor3D*>(item->data));
        delete static_cast<QEActor3D*>(item->data);
        // Cleared so that a later look-up by this name does not return the deleted actor.
        item->data = nullptr;
    }
}
