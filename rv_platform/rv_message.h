// RV_Message: a command (its code `what`) with an ordered list of named values, and the framework's
// key/value store (preference files, presets, the string table). Owns its key and value arrays and
// the sub-messages stored in its entries.
#pragma once

#include "rv_base/rv_string.h"

#include <cstdio>

struct rgb_color;
class RV_IoStream;
class RV_Point;
class RV_Rect;
class RV_Message;

// One entry's value. Every typed value is kept as text; the sub-message, when set, is owned.
struct RV_MessageValue {
    RV_MessageValue() = default;
    ~RV_MessageValue();
    RV_MessageValue(const RV_MessageValue&) = delete;
    RV_MessageValue& operator=(const RV_MessageValue&) = delete;

    RV_String text;
    RV_Message* message = nullptr;  // owns; null unless set with a sub-message
};

// Entries keep the order in which their keys were first set; keys are unique and compared as bytes
// (case-sensitive). Set formats a value as text, Get parses the text again; a Get whose key is
// absent returns false and leaves its output untouched, so callers keep their defaults.
// Numbers are written and read in the "C" format, read through 64 bits and clamped to the int range.
//
// The text file: one pair a line, the quoted key, a TAB, the quoted value, a line feed; no header,
// no escapes (a double quote inside a key or value is written as a single quote, so every file reads
// back as written). Sub-messages are written as their text "msg" only. The reader does not care about
// line breaks between the strings (a pair may span two lines, two pairs may share one); a line whose
// next string does not open with a double quote is damaged: that line is skipped and reading goes on
// at the next line. Strings of any length read back whole.
//
// A message has no lock: one thread at a time.
class RV_Message {
public:
    RV_Message();  // code 0
    explicit RV_Message(int what);
    ~RV_Message();
    RV_Message(const RV_Message&) = delete;
    RV_Message& operator=(const RV_Message&) = delete;

    int what;  // the message code

    int CountKeys() const { return fCount; }
    // Entries allocated: 2 for a new message, doubling when a Set finds the list full; never shrinks.
    int Capacity() const { return fCapacity; }
    // No entries; the code and the allocated arrays stay for reuse. A sub-message left in a slot is
    // deleted when a new entry takes that slot, or with the message.
    void ClearKeys() { fCount = 0; }
    // Doubles the capacity, moving keys, texts and sub-messages into the new arrays.
    void ExpandList();

    // ---- Setting: the value's text replaces the entry's, or a new entry is appended ----

    // Replacing the text of an entry that holds a sub-message keeps the sub-message (the string
    // table relies on it: a text and a branch may share a name).
    void Set(const char* key, const char* text);
    void Set(const char* key, int value);         // "%d"
    void Set(const char* key, float value);       // "%f": 0.5f stores "0.500000"
    void Set(const char* key, bool value);        // "TRUE" or "FALSE"
    void Set(const char* key, rgb_color colour);  // "r g b a"
    void Set(const char* key, RV_Point point);    // "x y"
    void Set(const char* key, RV_Rect rect);      // "left top right bottom"
    // The text "msg"; the entry takes ownership of message (an earlier sub-message of the entry is
    // deleted, unless it is the same one).
    void Set(const char* key, RV_Message* message);
    // The pointer's value as a decimal 64-bit number; meaningful only inside this process.
    void SetPtr(const char* key, void* pointer);

    // ---- Getting: true when the key is present ----

    // The stored text; valid until the entry is next set or the message is destroyed.
    bool Get(const char* key, const char** text) const;
    bool Get(const char* key, RV_String* text) const;
    // A leading decimal number; the output keeps its value when the text does not begin with one.
    bool Get(const char* key, int* value) const;
    bool Get(const char* key, float* value) const;
    // True for "true" in any case and for "1"; false for every other text ("yes", "01", "").
    bool Get(const char* key, bool* value) const;
    // Up to four numbers, each clamped to 0..255, as red, green, blue, alpha; channels whose number is
    // missing keep their value.
    bool Get(const char* key, rgb_color* colour) const;
    bool Get(const char* key, RV_Point* point) const;  // fields not scanned keep their values
    bool Get(const char* key, RV_Rect* rect) const;    // fields not scanned keep their values
    // The entry's sub-message (still owned by this message); false when the entry has none.
    bool Get(const char* key, RV_Message** message) const;
    // The number stored by SetPtr; null when the text is not a number.
    bool GetPtr(const char* key, void** pointer) const;

    // ---- Files and streams ----

    // Writes the entries (without a code line). A message without entries writes nothing and leaves
    // an existing file alone. The text goes to a new file beside the target that then replaces it, so
    // a failed or interrupted save never leaves a half-written file; an existing file's permissions
    // are kept, a new file is readable by its owner only. A folder that is missing or not writable
    // makes the save fail silently.
    void Save(const char* path);
    // The code line ("what" and the code) when withCode is set, then one line per entry.
    void Save(RV_IoStream* stream, bool withCode);
    // A file that cannot be opened leaves the message as it was; otherwise as Load(stream).
    void Load(const char* path);
    // Empties the message, then reads pairs to the end of the stream. The key "what" sets the code;
    // a key repeated keeps its first position and its last value.
    void Load(RV_IoStream* stream);
    // Diagnostic listing: depth tabs and the code line, then per entry depth tabs and the pair,
    // followed by its sub-message's listing at depth + 1.
    void DumpToFile(FILE* file, int depth) const;

private:
    int IndexOf(const char* key) const;  // -1 when absent
    const RV_String* TextOf(const char* key) const;

    int fCount;                // entries in use
    int fCapacity;             // entries allocated
    RV_String* fKeys;          // owns fCapacity keys
    RV_MessageValue* fValues;  // owns fCapacity values, same index as the key
};
