// QEMorphReaderManager: the one registry of morph readers. Built-in readers are keyed by the
// upper-cased path as given, the scene's companion ("custom") reader by its upper-cased full
// path; the map holds no references (a reader leaves it when destroyed), the manager holds one on
// each custom reader it made. The current reader serves "useBinaryMorph 1" lines without a file
// attribute and is saved on a stack across nested scene-format files.
//
// Scene keywords: "useBinaryMorph v" in a morph channel block, "morphBinaryFile path",
// "injectWVDFileMorphs path", "removeWVDFileMorphs path" at the top level.
#pragma once

#include "Base/BArray.h"
#include "Base/BMapStringToPtr.h"
#include "Base/BString.h"

#include <string>
#include <vector>

class BFile;
class QEActor3D;
class QEFigure;
class QEMorphReader;
class QEParser;
class QETargetParm;

class QEMorphReaderManager {
public:
    static QEMorphReaderManager& Inst();

    void CreateCustomReader(const char* path);
    // The built-in reader of the path, or null when none could be allocated.
    QEMorphReader* CreateBuildinReader(const char* path);
    void SetCurrentReader(const char* path);
    void BeginReadScriptFile();
    void EndReadScriptFile();
    void LoadAllCustomMorphs();
    void RemoveReader(QEMorphReader* reader);
    int GetWVDFileNames(BArray<BString>& names);
    void ForceDeleteAllReaders();

    // 0, or -1 without a current scene.
    int InjectWVDFileMorphs(const char* path);
    int RemoveWVDFileMorphs(const char* path);
    int InjectMorph(QEFigure* figure, const char* path);
    int InjectMorph(QEActor3D* prop, const char* path);
    int DeleteWVDFileMorphs(QEFigure* figure, const char* path);
    int DeleteWVDFileMorphs(QEActor3D* prop, const char* path);
    int InjectIterateActorParms(QEActor3D* actor, QEMorphReader* reader);

    // A destroyed channel leaves the custom-channel list.
    void ForgetChannel(QETargetParm* channel);
    // The channel holds the reader (one reference) instead of its earlier one.
    static void TakeReader(QETargetParm* channel, QEMorphReader* reader);

    std::vector<QETargetParm*> mCustomChannels;  // not owned
    QEMorphReader* mCurrentReader = nullptr;     // no reference
    QEMorphReader* mCustomReader = nullptr;      // one reference held by the manager
    struct StackNode {
        QEMorphReader* reader;
        StackNode* next;
    };
    StackNode* mStack = nullptr;  // owns the nodes, newest first
    BMapStringToPtr mReaders;     // upper-cased path → reader; no references

private:
    QEMorphReaderManager();
    ~QEMorphReaderManager();
    QEMorphReader* Find(const std::string& key) const;
    QEMorphReader* NewReader(const char* path, const std::string& key);
    // The path to open for injection and removal: the full path, the searched one or the one
    // recorded found; empty when none opens.
    static std::string ResolvePath(const char* path);
    // Injects into (or removes from) the selected free prop, else the current figure.
    int OnSelection(const char* path, bool inject);
};

long parmBlockCmd_targetUseBinaryMorph(BFile* file, QEParser* parser, char* keyword, char* value, void* item);
long tovelDocCmd_morphBinaryFile(BFile* file, QEParser* parser, char* keyword, char* value, void* item);
long tovelDocCmd_injectWVDFileMorphs(BFile* file, QEParser* parser, char* keyword, char* value, void* item);
long tovelDocCmd_removeWVDFileMorphs(BFile* file, QEParser* parser, char* keyword, char* value, void* item);
