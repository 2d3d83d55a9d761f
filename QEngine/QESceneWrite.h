// QESceneWrite: saving a whole scene in the scene text format (QEScene::DoSaveV2 and
// DoSaveFiguresAndActors, QESceneWrite.cpp) to a path safely, the animation-layer blocks alone,
// and the emergency save of the current scene. Owns nothing beyond the file of one save.
#pragma once

#include "rv_base/rv_writeerror.h"

#include <functional>
#include <string>

class BFile;
class QEScene;

// A scene writer of the DoSaveV2 form: 1 when the whole scene was written and the file closed.
using SceneWriter = int (QEScene::*)(BFile* file, unsigned char currentFrameOnly);

// Every animation layer's "keyLayer" block (none under kIOPoseData); 1.
int WriteLayers(BFile* file, QEScene* scene);
// Writes the scene (gzip when compress) into a new file beside path, then renames it over path:
// 1 on success; 0 when a write, the close or the rename failed, and then the temporary file is
// removed and an older file at path stays as it was.
int QESaveSceneFile(QEScene* scene, const char* path, bool compress, SceneWriter writer);
// The same safe save for any writer: write fills the open file and closes it, 1 when all of it was
// written and the close succeeded.
int QESaveFileByRename(const char* path, bool compress, const std::function<int(BFile*)>& write);
// The first half of that save: the new file, complete and flushed to disk, beside the file path
// leads to (RV_ReplacedPath) as its temporary ".<name>.velmora-tmp-XXXXXX" (which the caller
// renames onto that file with QECommitFile or removes); 1 with its name in
// *temporary, -1 when no file can be made there (or the file is one this process may not write,
// RV_MayReplace), 0 when a write or the close failed; on failure
// nothing is left behind and *error holds the cause, taken at the call that failed.
int QEWriteBesideFile(const char* path, bool compress, const std::function<int(BFile*)>& write,
                      std::string* temporary, RV_WriteError* error);
// The second half: the complete temporary renamed over the file path leads to (a link stays a
// link) and the folder's entry flushed to
// disk; 1, or 0 with the cause in *error (the temporary then stays for the caller to remove; a
// folder that fails its sync after the rename: inPlace, the new file has the name).
int QECommitFile(const std::string& temporary, const char* path, RV_WriteError* error);
// Flushes a written file (or a folder's entries) to disk: 1, else 0 with errno set.
int QESyncPath(const char* path);
// The current scene saved to path, uncompressed; nothing without a current scene.
void RescueKorvuDoc(const char* path);
// Keeps the dynamics caches with a scene saved under targetScenePath: every hair dynamics channel
// with a saved cache name closes its file, copies its working cache (the saved one when there is
// no working copy) to the name for the new path and takes its names from that path. Always -1,
// which callers ignore.
int QECopyDynamicsCacheFiles(QEScene* scene, const char* targetScenePath);
