// QEParser: the keyword parser of one brace-delimited block of the 3D scene text format. Handlers
// are kept in registration order and the first match wins; each gets the file, the parser, the
// keyword, the text of a named item (empty otherwise) and the parser's data item. Owns its
// keyword table; borrows scene and data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class BFile;
class QEScene;
class QEParser;

// A handler returns 0; for a named item its result is what the parser passes back as data on a
// later line with the same keyword and name.
typedef long (*QEParserHandler)(BFile* file, QEParser* parser, char* keyword, char* text, void* data);

// Mode bits of reading and writing.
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

extern uint32_t gIOFlags;      // 0x21
extern int32_t gIOStartFrame;  // frame range of a range write
extern int32_t gIOEndFrame;
extern int32_t gReadFrameMin;  // frames named while reading
extern int32_t gReadFrameMax;

class QEParser {
public:
    QEParser();
    QEParser(const QEParser&) = delete;
    QEParser& operator=(const QEParser&) = delete;

    void SetItemName(const char* name) { mItemName = name != nullptr ? name : ""; }
    const char* GetItemName() const { return mItemName.c_str(); }
    void SetData(void* data) { mData = data; }
    void* GetData() const { return mData; }
    void SetScene(QEScene* scene) { mScene = scene; }
    QEScene* GetScene() const { return mScene; }
    void AddCommand(const char* keyword, QEParserHandler handler, unsigned char namedItem);
    // Reads up to the block's closing brace (an opening brace first is taken as the block's
    // own). Unknown keywords lose the rest of their line; unknown nested blocks are skipped.
    // 0, or -1 when the file ends before the closing brace.
    int ParseAsciiStream(BFile* file);
    // Skips one brace-delimited block, nested ones included.
    void IgnoreNextBlock(BFile* file);

private:
    struct Command {
        std::string keyword;
        QEParserHandler handler;
        bool namedItem;
    };
    const Command* FindCommand(const char* keyword) const;

    std::vector<Command> mCommands;
    std::map<std::pair<std::string, std::string>, void*> mNamedResults;
    std::string mItemName;
    void* mData;
    QEScene* mScene;
};
