// QEMorphReader: one binary morph data file ("KVMD", big-endian). Opening reads only the morph
// table; a morph's deltas are read when a morph target first asks for them and then stay in the
// reader's record, lent to every channel that asks for the same record. Channels hold counted
// references; the last one destroys the reader, which the reader manager then forgets.
//
// File:  "KVMD" u32 version u32 kind | u32 infoLength u32 N, N x (pstr name, pstr owner,
//        u32 vertexCount, u32 dataOffset) | N x (u32 n, n x (u32 index, f32 dx, dy, dz))
// Keys:  name + owner in the morph index; modes 2 and 3 also key an id index (name + trimmed
//        actor, name + "wvdPropUUID..."); a channel looks up k1, k2, then the id index or a
//        match of name and trimmed owner.
// Damage: counts are checked against the bytes left in the file before anything is allocated;
//        the table keeps the records read whole before a short read; a short delta record
//        refuses the morph and turns the reader bad.
#pragma once

#include "Base/BMapStringToPtr.h"
#include "Base/BRCSmartPtr.h"
#include "Base/BString.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct VERTEX;
class QEActor3D;
class QEFigure;
class QETargetParm;

class QEMorphReader : public BRCObject {
public:
    // One record of the file's table; owns its cached arrays (engine memory blocks).
    struct MorphInfo {
        BString owner;
        BString name;
        uint32_t vertexCount = 0;
        uint32_t dataOffset = 0;
        VERTEX* deltas = nullptr;
        int32_t* indices = nullptr;
        int32_t count = 0;
    };
    // Finds a missing file: (missing path, pattern, out path) → true when found.
    typedef bool (*FindFileProc)(const char* missing, const char* pattern, BString& found);
    static FindFileProc msFindFileProc;

    QEMorphReader();
    ~QEMorphReader() override;
    QEMorphReader(const QEMorphReader&) = delete;
    QEMorphReader& operator=(const QEMorphReader&) = delete;
    // Readers are made counted on the heap and never copied.
    BRCObject* Clone() const override { return nullptr; }

    // 0, -1 wrong magic, -2 no file could be opened. Reads header and table, closes the file.
    int OpenFile(const char* path, bool useFindProc);
    void ReadInfoSection();
    // 0 (also: nothing to read), -1 not found or not readable, -2 data refused or out of memory.
    int ReadMorphParmData(QETargetParm* channel);
    MorphInfo* FindMorphByInternalNameMatch(QETargetParm* channel);
    void CreateMorphParmsFromWVD(QEActor3D* actor, bool ownerMatch);
    void CreateMorphParmsFromWVD(QEFigure* figure);
    void DeleteMorphParmsFromWVD(QEActor3D* actor, bool ownerMatch);
    void DeleteMorphParmsFromWVD(QEFigure* figure);
    void ClearInfoSect();
    int DumpMorphData(MorphInfo*) { return 0; }

    // Low-level readers on the open file; a short read is told to the assertion hook and answers
    // false (the field keeps what it held).
    bool ReadBuffer(void* buffer, size_t length, const char* label);
    bool ReadChar(uint8_t& byte, const char* label);
    bool ReadUInt32(uint32_t& value, const char* label);
    bool ReadFlt32(float& value, const char* label);
    void EnsureRightEndian(uint32_t& value) const;
    void EnsureRightEndian(float& value) const;
    // One length byte and that many bytes into a 1,024-byte buffer, terminated.
    bool ReadPascalString(char* buffer, const char* label, int alignment);

    // The records in index order (for tests and the outside listing).
    int32_t MorphCount() const { return mMorphIndex.GetCount(); }
    MorphInfo* Lookup(const char* key) const;

    FILE* mFile;
    bool mSwap;
    int32_t mMode;
    bool mInjecting;
    bool mNumberedOwners;
    bool mBad;
    BString mPath;
    BMapStringToPtr mMorphIndex;
    BMapStringToPtr mIdIndex;
    bool mMissing;

private:
    bool OpenForRead(const char* path);
    void CloseFile();
    long BytesLeft();
    void Store(BMapStringToPtr& index, const char* key, MorphInfo* record);
    void FreeRecords();
    // The records of the morph index in its order.
    std::vector<MorphInfo*> Records() const;
    long mFileSize = 0;
    std::vector<MorphInfo*> mReplaced;  // records a later one of the same key replaced
};

// In place: cut at the last space (else colon) when what follows is empty, a number, or only
// digits and colons ("Box 2:1" → "Box"). TrimInternalName2 tries the last underscore first.
void TrimInternalName(BString& name);
void TrimInternalName2(BString& name);
// The host's missing-file call (answers -1 for not found); null until the public interface
// installs one, and then KvrFindMorphFileCallback answers false.
typedef int (*KvrLocateMissingFileProc)(const char* missing, BString& found);
void SetKvrLocateMissingFileProc(KvrLocateMissingFileProc proc);
bool KvrFindMorphFileCallback(const char* missing, const char* pattern, BString& found);
// Writes "MorphDataDump.txt" into the temporary folder: every morph of the figure named so.
void DumpMarphTarget(QEFigure* figure, const char* morphName);
// The first attribute entry that contains the text; empty when none.
std::string QEAttributeContaining(const std::vector<std::string>& list, const char* text);
// The actor's morph targets in channel order.
std::vector<QETargetParm*> QEMorphTargetsOf(QEActor3D* actor);
