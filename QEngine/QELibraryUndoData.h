// Library undo records: make the addition of a prop file, a light set, a camera set or hair from the
// 3D library undoable. The first AddActors reads the file and records by name tag every actor
// and figure the read creates (body parts go with their figure); RemoveAddedActors deletes them
// again; later AddActors read the file once more. Light and camera records also write the set as
// it was into the undo cache first and read it back on undo, with the timeline length and the
// last-frame keys an animated set changed. Owns its tags; borrows the scene.
//
// AddActors / RemoveAddedActors alternate, starting with AddActors; nothing without a scene.
#pragma once

#include "Base/BError.h"
#include "Base/BString.h"
#include "QEngine/QEActorDeletionUndoData.h"
#include "QEngine/QESceneObjectNameTag.h"

#include <cstdint>
#include <vector>

class QEActor3D;
class QEFigure;
class QEParm;
class QEScene;
class QESceneObject;

class QELibraryActorUndoData {
public:
    QELibraryActorUndoData();
    QELibraryActorUndoData(QEScene* scene, const char* libraryFile);
    virtual ~QELibraryActorUndoData();
    QELibraryActorUndoData(const QELibraryActorUndoData&) = delete;
    QELibraryActorUndoData& operator=(const QELibraryActorUndoData&) = delete;

    // Does or redoes the addition; the first time the created objects are recorded. Host told
    // 1117, then 1072 and 1119.
    virtual void AddActors();
    // Deletes the recorded actors and figures, last first; host told 1117 and 1119.
    virtual void RemoveAddedActors();
    // Reads mLibraryFile (the argument is not consulted) as a prop library file: the reader's
    // result, -1 without scene.
    virtual int ReadLibraryFile(const char* file);

    void Init();
    void Set(QEScene* scene, const char* libraryFile);
    // The object-created hook while the first addition reads: non-body-part actors and figures
    // are listed on the record (data).
    static void ObjectCreatedFunc(QESceneObject* object, void* record);
    // The live object the n-th tag names (n from 0 within the list); null otherwise.
    QEActor3D* FindActorAdded(int n);
    QEFigure* FindFigureAdded(int n);
    // A copy of the tag at n when 0 <= n < count; nothing otherwise.
    void SetActorNameTag(int n, const QEActorNameTag& tag);
    void SetFigureNameTag(int n, const QEFigureNameTag& tag);
    void SetNumActorNameTags(int count);
    void SetNumFigureNameTags(int count);

    QEScene* mScene = nullptr;  // borrows
    std::vector<QEActorNameTag> mActorNameTags;
    std::vector<QEActor3D*> mActorsAdded;  // borrows; filled during the first read only
    std::vector<QEFigureNameTag> mFigureNameTags;
    std::vector<QEFigure*> mFiguresAdded;  // borrows; filled during the first read only
    BString mLibraryFile;
    bool mFirstAdd = true;
};

class QELibraryLightsAndCamerasUndoData : public QELibraryActorUndoData {
public:
    QELibraryLightsAndCamerasUndoData(QEScene* scene, float frame, const char* libraryFile);
    ~QELibraryLightsAndCamerasUndoData() override;

    void AddActors() override;
    void RemoveAddedActors() override;
    int ReadLibraryFile(const char* file) override = 0;
    // "wgz"/"wg2" for lights, "wkz"/"wk2" for cameras, compressed as new files are.
    virtual const char* FileSuffix() const = 0;
    virtual bool ActorIsMyType(const QEActor3D* actor) const = 0;
    // Every channel of an actor of the record's kind with a key at the old last frame.
    virtual void RecordParmsWithKeyLastFrame();
    // Channels of the record's kind cut to the old length; a key at the old last frame that was
    // not there before is deleted.
    virtual void RemoveLastFrameKeys();

    void Set(QEScene* scene, float frame, const char* libraryFile);
    void BuildRememberedFilePath();
    void AddParmWithKeyLastFrame(QEParm* channel);
    bool ParmHadKeyLastFrame(QEParm* channel);

    BString mRememberedFilePath;
    float mFrame = 0.0f;
    int32_t mFrameCount = 0;
    bool mAnimated = false;
    std::vector<QEParmNameTag> mParmsWithKeyLastFrame;
    BError::RESPONSE mClearFigKeysResponse = 2;  // the first addition's answer, given again on redo
    const uint32_t mSerial;                      // the remembered file's number (see the deletion record)

protected:
    // The set read with the saved question switch and answer around it (a redo answers as the
    // first addition did); read reports failure with false. 0, or -1.
    int ReadSet(const char* file, bool keepSelectionWhenLight, bool (*read)(QEScene*, const char*, void*),
                void* data);
    // The record's kind of actor, every channel visited (scene actors, then figures' actors).
    void ForEachChannel(void (*step)(QELibraryLightsAndCamerasUndoData* record, QEParm* channel));
    // At the record's frame; the first time, the scene's set written to the remembered file (over
    // the whole movie when animated) and the channels keyed at the last frame noted; then added.
    void AddActorsWritingSet(void (*write)(QEScene* scene, const char* file));
};

class QELibraryLightUndoData : public QELibraryLightsAndCamerasUndoData {
public:
    QELibraryLightUndoData(QEScene* scene, float frame, const char* libraryFile, int lightSetMode);
    ~QELibraryLightUndoData() override;
    void AddActors() override;
    void RemoveAddedActors() override;
    int ReadLibraryFile(const char* file) override;
    const char* FileSuffix() const override;
    bool ActorIsMyType(const QEActor3D* actor) const override;
    void Set(QEScene* scene, float frame, const char* libraryFile, int lightSetMode);

    int32_t mLightSetMode;
};

class QELibraryCameraUndoData : public QELibraryLightsAndCamerasUndoData {
public:
    QELibraryCameraUndoData(QEScene* scene, float frame, const char* libraryFile);
    ~QELibraryCameraUndoData() override;
    void AddActors() override;
    void RemoveAddedActors() override;
    int ReadLibraryFile(const char* file) override;
    const char* FileSuffix() const override;
    bool ActorIsMyType(const QEActor3D* actor) const override;
};

// Adding a hair file to a figure: the figure's replaceable hair that the new hair replaces is
// remembered by a deletion record first and brought back at its positions on undo.
class QELibraryHairAddUndoData : public QELibraryActorUndoData {
public:
    QELibraryHairAddUndoData(QEScene* scene, QEFigure* figure, const char* libraryFile);
    ~QELibraryHairAddUndoData() override;

    void AddActors() override;
    void RemoveAddedActors() override;
    // Reads the file as a hair library file onto the scene's current figure: the reader's result,
    // -1 without scene.
    int ReadLibraryFile(const char* file) override;

    void Set(QEScene* scene, QEFigure* figure, const char* libraryFile);
    void RememberFigure(QEFigure* figure);
    QEFigure* FindFigure();

    QEFigureNameTag mFigureNameTag;
    QEActorDeletionUndoData mHairDeletion;
    bool mHairReplaced = false;
};
