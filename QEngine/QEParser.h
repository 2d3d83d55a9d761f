// QEParser: the keyword parser of one brace-delimited block of the 3D scene text format, with the
// process-wide I/O mode words and reading state of that format. Keywords are kept in registration
// order and the first match wins; a named keyword reads an object name from the rest of its line
// and remembers the object its handler returned under that name. Owns its keyword table and item
// lists, and the item data of "vertex" and "matrix" (memory-manager buffers); borrows the scene,
// the block's data object and every other item's data.
//
// ParseAsciiStream(file)
//   "{"  (else warning (1031, 39), nothing read)
//   token loop until "}" or the end of the stream:
//     registered keyword: [rest of line = name, earlier item]  pre hook  handler  post hook
//                         (stops at once when gMemAllocFailed is set)  [new named item]
//     "{"                 a whole unknown block skipped
//     "readScript"        include: the file parsed by this parser, at most 32 deep
//     "#...", "//..."     comment to the end of the line
//     anything else       dropped token by token
#pragma once

#include "Base/BMapStringToPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class BFile;
class QEScene;
class QEParser;

// A handler gets the token file, the dispatching parser, the keyword, the item name (the rest of
// the line of a named keyword, "" otherwise) and the item data (the object registered earlier
// under that name, null when none; the parser's data for keywords that are not named). For a
// named keyword a non-zero result (an object pointer) becomes the item registered under the name.
typedef long (*QEParserHandler)(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// A hook runs before or after a keyword's handler with the same arguments and its custom data.
typedef void (*QEParserHook)(BFile* file, QEParser* parser, char* keyword, char* text, void* data,
                             void* customData);

// ---- I/O mode words ------------------------------------------------------------------------------
// gIOFlags: each file-kind operation sets it before it reads or writes and puts back 0x21. Two
// families of names share the word: the IO_ names the keys and layer readers test and the kIO
// names of the other readers; where they differ on a bit each reader tests its own name.
enum : uint32_t {
    IO_NO_STATIC = 0x4,
    IO_SKIP_KEYS = 0x8,
    IO_CURRENT_FRAME = 0x10,
    IO_VALUE_ALL_KEYS = 0x40,
    IO_FORCE_KEYS = 0x80,
    IO_FRAME_RANGE = 0x400,
    IO_STATIC_PROP = 0x1000,
    IO_STATIC_DEFORMER = 0x100000,
    IO_NO_BONE_MOVE = 0x10000000
};

enum : uint32_t {
    kIOUpdateExisting = 0x00000001,
    kIODepthMapFigureOnly = 0x00000002,
    kIOPoseData = 0x00000004,
    kIOIgnoreKeys = 0x00000008,
    kIOCurrentFrameOnly = 0x00000010,
    kIOStandard = 0x00000020,
    kIOValueToAllKeys = 0x00000040,
    kIONewChannel = 0x00000080,
    kIOCurrentCameraOnly = 0x00000200,
    kIOFrameRange = 0x00000400,
    kIOWriteKind5Scale = 0x00000800,
    kIOPoseFigureProps = 0x00001000,
    kIOScaleOnly = 0x00002000,
    kIOPropChannels = 0x00004000,
    kIOSkipBodyActor = 0x00008000,
    kIOMorphsOnly = 0x00010000,
    kIOMirrorRotations = 0x00020000,
    kIOSkipTranslations = 0x00040000,
    kIOSkipDeformerProps = 0x00080000,
    kIOPoseDeformerProps = 0x00100000,
    kIOSelectedOnly = 0x00200000,
    kIOAppendIkBlock = 0x00400000,
    // The timeline reader leaves the timeline's sound alone (pose and append reads).
    kIOKeepSound = 0x00400000,
    kIOHairLibrary = 0x00800000,
    kIODeformerPropChannels = 0x01000000,
    kIOTargetsOfFigureOnly = 0x02000000,
    kIOLightSet = 0x04000000,
    kIOCurrentFigureOnly = 0x08000000,
    kIOSkipGeometry = 0x10000000,
    kIOMaterialFile = 0x20000000,
    kIOMaterialCollection = 0x40000000,
    kIOPropLibrary = 0x80000000
};
constexpr uint32_t kIOIdle = 0x21;  // gIOFlags between reads and writes

// gIOFlags2: 0 when idle.
enum : uint32_t {
    kIO2Refactor = 0x1,      // the top-level table knows only "refactor" and "clearFigureKeys"
    kIO2Repose = 0x2,        // reading for pose retargeting
    kIO2CameraSet = 0x4,     // a camera set is being read
    kIO2ImportCameras = 0x8  // cameras are read while importing a file
};

extern uint32_t gIOFlags;                    // 0x21
extern uint32_t gIOFlags2;                   // 0
extern uint8_t gUndoingDelete;               // 0; set while a deletion is undone by reading its file again
extern uint8_t gWritingPoseForFigureChange;  // 0; set while a pose is written to change figures
extern int32_t gIOStartFrame;                // frame range of a range write
extern int32_t gIOEndFrame;
extern int32_t gReadFrameMin;  // frames named while reading
extern int32_t gReadFrameMax;

// ---- reading state (one read or write at a time) ---------------------------------------------------
constexpr int kScriptNameSize = 256;
extern char gScriptName[kScriptNameSize];  // the script file opened last (at most 255 characters)
extern int16_t gLastResFile;               // the resource file of the current geometry, -1: none
extern char gFigureScriptName[kScriptNameSize];
extern int16_t gFigureResFile;

// Includes nest at most this deep; a deeper "readScript" is skipped with a warning.
constexpr int kMaxIncludeDepth = 32;

// One keyword's named object.
struct PARSE_ITEM {
    char name[128];  // at most 127 characters
    void* data;      // the object its handler returned
};

// One keyword of a parser's table.
struct PARSE_COMMAND {
    char keyword[64];  // at most 63 characters
    QEParserHandler handler;
    QEParserHook preParse;   // bound at registration; null when none
    QEParserHook postParse;  // bound at registration; null when none
    bool named;              // followed by an object name on the rest of its line
    std::vector<PARSE_ITEM> items;
};

class QEParser {
public:
    // Installs the scene format's value-line evaluator (once per process) for BFile::readUntilEOL.
    QEParser();
    // Frees the item data of "vertex" and "matrix" and, after a failed allocation with
    // gCleanupOnFailure set, the actors read but never attached.
    virtual ~QEParser();
    QEParser(const QEParser&) = delete;
    QEParser& operator=(const QEParser&) = delete;

    // Appends a keyword (cut to 63 characters) with the hooks registered for it now; 1, or 0 for
    // a null keyword or handler.
    virtual int AddCommand(const char* keyword, QEParserHandler handler, unsigned char namedItem);
    // 1 when the item (name cut to 127 characters) was added; 0 for a null or unnamed command.
    virtual int AddNamedItem(PARSE_COMMAND* command, const char* name, void* data);
    // The data of the first item of keyword with exactly this name; null when none.
    virtual void* GetNamedItem(const char* keyword, const char* name);
    // Reads one block: 0 at its closing brace, -1 at the end of the stream, a missing opening
    // brace or a failed allocation.
    virtual int ParseAsciiStream(BFile* file);
    // The first entry of exactly this keyword; null when none.
    virtual PARSE_COMMAND* FindCommand(const char* keyword);
    virtual void SetItemName(const char* name);
    virtual void SetData(void* data) { mData = data; }
    // Frees (MEM_Free) and clears the data of every item of keyword; the items stay.
    virtual void FreeNamedItemData(const char* keyword);

    const char* GetItemName() const { return mItemName; }
    void* GetData() const { return mData; }
    void SetScene(QEScene* scene) { mScene = scene; }
    QEScene* GetScene() const { return mScene; }
    // The parser whose keyword made this one for its block; the read's top-level parser is the
    // one without.
    void SetOuter(QEParser* outer) { mOuter = outer; }
    QEParser* Top();

    // What the material readers carry from one keyword to a later one during a read, kept by
    // the read's top-level parser (MaterialState reaches it through the outer parsers).
    struct MaterialReadState {
        bool hasTreeBlock = false;  // the material block being read has a "shaderTree"
        int lastTexture = 0;        // map index of the last "file" entry, for a node's "gamma"
    };
    MaterialReadState& MaterialState() { return Top()->mMaterialState; }
    int CommandCount() const { return static_cast<int>(mCommands.size()); }
    // The items of keyword's first entry; null when there is no such keyword.
    const std::vector<PARSE_ITEM>* NamedItems(const char* keyword);

    // Skips up to and including the next brace-delimited block.
    void IgnoreNextBlock(BFile* file);
    // Skips the rest of a block whose opening brace has been read.
    void AbortCurrentBlock(BFile* file);

    // ---- hooks shared by all parsers (keyword -> hook and its custom data) ----------------------
    static void AddPreParseFunc(const char* keyword, QEParserHook hook, void* customData);
    static void AddPostParseFunc(const char* keyword, QEParserHook hook, void* customData);
    static void RemovePreParseFunc(const char* keyword);
    static void RemovePostParseFunc(const char* keyword);
    static void RemoveAllPreParseFuncs();
    static void RemoveAllPostParseFuncs();
    static QEParserHook PreParseFunc(const char* keyword);
    static void* PreParseFuncCustomData(const char* keyword);
    static QEParserHook PostParseFunc(const char* keyword);
    static void* PostParseFuncCustomData(const char* keyword);

    static BMapStringToPtr smPreParseFuncs;
    static BMapStringToPtr smPreParseFuncsData;
    static BMapStringToPtr smPostParseFuncs;
    static BMapStringToPtr smPostParseFuncsData;

private:
    void Dispatch(BFile* file, PARSE_COMMAND* command, char* keyword);
    void Include(BFile* file);

    std::vector<PARSE_COMMAND> mCommands;
    char mItemName[128];
    void* mData;      // borrows
    QEScene* mScene;  // borrows
    int mIncludeDepth;
    QEParser* mOuter = nullptr;  // borrows
    MaterialReadState mMaterialState;
};

// The scene format's value-line evaluator (installed by the first parser): a value that is
// exactly GetStringRes(table, index) becomes that string-table text (at most 255 characters);
// otherwise, in a file below version 7, Mac Roman text becomes UTF-8 (at most 1,023 bytes). A null
// value, or one longer than 4,096 characters, stays as it is.
void QEEvalSpecialFunctions(char* value, int bufferSize);

// Reverse look-up of a string-table text: always -1, so writers write the literal text.
short FindMatchingStringRes(const char* text, short table);
// String (table, index) as a length-prefixed text (at most 255 characters) into dest, which
// holds 256 bytes; an empty text when there is no such string.
void GetMacOrWinIndString(unsigned char* dest, short table, short index);
// Whether the scene object's internal name equals name exactly (a FirstSuccess1 predicate).
unsigned char exactInternalNameMatch(void* object, void* name);
// After a failed allocation: the "actor" items that are actors outside every figure and outside
// the scene's actor list are detached from their parents, then deleted, their data cleared.
void FreeUnattachedActors(QEParser* parser);

// bWarning with string (1031, index), "%s" filled with arg when given; fallback when the string
// table lacks it.
void QEWarnString(int index, const char* arg, const char* fallback);
// The geometry file a scene names that could not be found: told once through the collector of the
// thread's scene read when one is installed (its caller names the layer), else by QEWarnString.
void QEWarnMissingGeometry(const char* path);
// While it lives, the thread's missing geometry files go into *into, each once, instead of being
// warned; collectors nest, the innermost taking them.
class QEMissingGeometryCollector {
public:
    explicit QEMissingGeometryCollector(std::vector<std::string>* into);
    ~QEMissingGeometryCollector();
    QEMissingGeometryCollector(const QEMissingGeometryCollector&) = delete;
    QEMissingGeometryCollector& operator=(const QEMissingGeometryCollector&) = delete;

private:
    std::vector<std::string>* fPrevious;
};
