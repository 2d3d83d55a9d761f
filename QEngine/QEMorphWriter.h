// QEMorphWriter: writes the binary morph data file of a scene (kind 1, owners numbered "wvd_%d"),
// of a figure alone (kind 0) or with the figures attached to it (kind 2, "wvdFigUUID"), of a
// prop (kind 0) or of a list of actors (kind 3, "wvdPropUUID"). The numbering and id attributes
// it sets stay on the figures and actors, so the scene text saved afterwards carries them.
//
// The file is written beside its path under a temporary name and renamed over it only when every
// write and seek succeeded: a failed save leaves an older file as it was.
//
// Results: the number of morphs written; 0 nothing to write (no file); -2 the file failed.
#pragma once

#include "Base/BDynamicArray.h"
#include "Base/BString.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class QEActor3D;
class QEFigure;
class QEScene;
class QETargetParm;

class QEMorphWriter {
public:
    // Switches the scene-text writers of morph channels and figures read.
    static bool msForceAllMorphsText;
    static bool msForceAllMorphsBuiltin;
    static bool msSaveFigForUndo;
    static BString msBuiltInMorphResFileName;

    QEMorphWriter();
    ~QEMorphWriter();
    QEMorphWriter(const QEMorphWriter&) = delete;
    QEMorphWriter& operator=(const QEMorphWriter&) = delete;

    int SaveFile(QEScene* scene, const char* path);
    int SaveFile(const BDynamicArray<QEActor3D*>& actors, const char* path);
    int SaveFile(QEActor3D* prop, const char* path);
    int SaveFile(QEFigure* figure, const char* path, bool withAttached);

    bool IterateActorParms(QEActor3D* actor);
    bool IterateFigureParms(QEFigure* figure);

    int WriteHeader();
    void WriteInfoSection();
    void WriteMorphParmInfo(QETargetParm* channel);
    void WriteDataSection();

    // Low-level writers on the open file; a failure is told to the assertion hook and remembered.
    void WriteBuffer(const void* data, size_t length, const char* label);
    void WriteChar(uint8_t byte, const char* label);
    void WriteUInt32(uint32_t value, const char* label);
    void WriteFlt32(float value, const char* label);
    void EnsureBigEndian(float& value) const;
    void EnsureBigEndian(uint32_t& value) const;
    void EnsureBigEndian(int32_t& value) const;
    void WritePascalString(const char* text, const char* label, int alignment);

    // The owner string of the channel's record for the writer's mode.
    std::string OwnerOf(QETargetParm* channel) const;

    bool mSwap;
    bool mSceneMode;
    bool mFigureGroup;
    bool mActorList;
    int32_t mCounter;
    FILE* mFile;
    std::vector<long> mOffsets;
    std::vector<QETargetParm*> mMorphs;  // not owned

    // The next save leaves its complete file as its temporary ".<name>.velmora-tmp-XXXXXX" beside
    // the file its path leads to, named in *temporary, for the caller to rename or remove; null:
    // the save renames it itself.
    void KeepTemporary(std::string* temporary) { mKeptTemporary = temporary; }

private:
    void Begin();
    // Writes the three parts to a temporary file renamed over path: the morph count or -2.
    int WriteAll(const char* path);
    bool mFailed = false;
    std::string* mKeptTemporary = nullptr;  // borrows
};

// The path of the first built-in file a morph of the figure (or prop) reads from; null for none.
const char* GetWVDFilePath(QEFigure* figure);
const char* GetWVDFilePath(QEActor3D* prop);
// Every reader of a morph of the figure (or prop) takes the path: 1, or 0 without one.
int ResetBuiltInWVDFilePath(QEFigure* figure, const char* path);
int ResetBuiltInWVDFilePath(QEActor3D* prop, const char* path);
