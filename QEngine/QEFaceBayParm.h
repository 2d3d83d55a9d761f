// The face-shaping feature's state in the engine. QEFaceBayParm mirrors one entry of a face model
// held by the face-shaping host: its value is the entry's value and setting it writes the entry
// (unless the entry is locked). QEFaceBayStatus is the one process-wide record of the feature's
// state (morph weights, caricature and scale factors, the front and side photographs with their
// crops, feature points and rotations, the face texture file) that the "faceBay" block of scene
// files reads and writes. The host itself is not part of the engine: it attaches channels to its
// model and fills or reads the record.
#pragma once

#include "Base/BString.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParmUndoData.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

// One morph offset of the face model.
struct OVU_MorphCoord {
    float x, y, z;
};

// A growable array: growing past the capacity makes storage of exactly n default entries with
// the present ones copied over; a smaller or equal size only changes the count, so entries past
// it come back as they were when the count grows again.
template <class T>
class fm_Array {
public:
    fm_Array() = default;
    virtual ~fm_Array() = default;
    fm_Array(const fm_Array&) = delete;
    fm_Array& operator=(const fm_Array&) = delete;

    // False (nothing changed) for a negative size or when the storage cannot be had.
    bool SetSize(int32_t n)
    {
        if (n < 0)
            return false;
        if (n > mCapacity) {
            std::unique_ptr<T[]> grown(new (std::nothrow) T[size_t(n)]);
            if (!grown)
                return false;
            std::copy(mData.get(), mData.get() + mCount, grown.get());
            mData = std::move(grown);
            mCapacity = n;
        }
        mCount = n;
        return true;
    }
    // Count and capacity 0, the storage freed.
    void Free()
    {
        mData.reset();
        mCount = mCapacity = 0;
    }
    int32_t Count() const { return mCount; }
    int32_t Capacity() const { return mCapacity; }
    T& operator[](int32_t i) { return mData[size_t(i)]; }
    const T& operator[](int32_t i) const { return mData[size_t(i)]; }

private:
    std::unique_ptr<T[]> mData;
    int32_t mCount = 0;
    int32_t mCapacity = 0;
};

// Carried unchanged between the host and the scene file.
struct WeightInfo {
    int32_t first = -1;
    int32_t second = -1;
    float weight = 0.0f;
};

struct fm_FeaturePoint {
    int32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// What the channel reads of the host's face model: parallel arrays of entry values and flags.
struct QEFaceBayModel {
    enum : uint32_t { kEntryLocked = 0x4, kEntryActive = 0x8 };
    float* entryValues = nullptr;    // borrows
    uint32_t* entryFlags = nullptr;  // borrows
    int32_t entryCount = 0;
};

// The host object told of changes.
struct QEFaceBayOwner {
    bool changed = false;
};

class QEFaceBayParm : public QEParm {
public:
    static constexpr ID kID = 0x80088;
    QEFaceBayParm(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEFaceBayParm() override;

    // No effect on an actor.
    void DoFunction(float) override {}
    // The mirror, the model's entry (unless locked; the owner is told either way), then the
    // channel's own keys.
    void SetValue(float value) override;
    // The model entry's value; 0 without a model or entry, whatever the keys hold.
    void GetValue(float* out) override;
    using QEParm::GetValue;
    // Never written as a channel block.
    void DoSave(BFile*) override {}
    // A QEFaceBayParmUndoData of the channel.
    QEParmUndoData* CreateUndoData(bool fromRemembered) override;
    void DestroyUndoData(QEParmUndoData* record) override;
    // Sets or clears the entry's active bit; nothing without a model or entry.
    void SetActive(bool active);
    // False only for an attached entry whose active bit is clear.
    bool GetActive(int) const;
    // Rebuilds the non-zero flags and the magnitude sum from n coordinates; with n <= 0 the flags
    // go and the sum stays.
    void CalcBound(OVU_MorphCoord* unused, OVU_MorphCoord* coords, long n);

    const uint8_t* CoordinateFlags() const { return mCoordFlags.get(); }
    double MagnitudeSum() const { return mMagnitudeSum; }

    std::unique_ptr<uint8_t[]> mCoordFlags;  // owns; one per coordinate given to CalcBound
    double mMagnitudeSum = 0.0;
    int32_t mModelIndex = -1;              // -1: none
    float* mValueMirror = nullptr;         // borrows; receives every value set
    QEFaceBayModel* mFaceModel = nullptr;  // borrows
    QEFaceBayOwner* mOwner = nullptr;      // borrows

private:
    // The attached entry, or -1 (no model, index -1 or outside the model).
    int32_t Entry() const;
};

// The undo record of a face-photo channel: after the channel record's swap, the value the face
// model reports goes to the mirror and back to its entry, and the owner is told.
class QEFaceBayParmUndoData : public QEParmUndoData {
public:
    QEFaceBayParmUndoData() = default;
    QEFaceBayParmUndoData(QEFaceBayParm* parm, bool fromRemembered)
    {
        SetFromDerivedParm(parm, fromRemembered);
    }
    void SetFromDerivedParm(QEFaceBayParm* parm, bool fromRemembered);
    void SwapValues() override;
};

class QEFaceBayStatus {
public:
    // The one record, made on first use.
    static QEFaceBayStatus* Inst();
    // Every field but the feature points to its starting value; the weights' storage freed.
    void Init();

    fm_Array<WeightInfo> mWeights;
    float mCaricatureFactor = 1.0f;
    int32_t mTextureType = 0;
    float mScaleX = 1.0f;
    float mScaleZ = 1.0f;
    // Per view: 0 the front photograph, 1 the side one.
    bool mLoaded[2] = {false, false};
    BString mFile[2];
    bool mFlipped[2] = {false, false};
    float mCropRect[2][4] = {};
    fm_Array<fm_FeaturePoint> mFeaturePoints[2];
    float mRotations[2][3] = {};
    float mRotationsOffset[2][3] = {};
    BString mTextureFile;
    bool mWarped = false;
    bool mBlockRead = false;
};

// Reader of the top-level "faceBay" block into QEFaceBayStatus::Inst(); tells the host (event
// 1539) afterwards. 0.
class QEParser;
long tovelDocCmd_faceBayBlock(BFile* file, QEParser* parser, char*, char*, void*);
// Its nested blocks and lines; each works on the record that is the parser's data.
long faceBlockCmd_morphInfoBlock(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_textureInfoBlock(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_weightsBlock(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_texturePhotoLineupBlock(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_frontImageBlock(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_sideImageBlock(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_featurePointsBlock(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_textureFileBlock(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_intval(BFile* file, QEParser* parser, char* keyword, char*, void*);
long faceBlockCmd_floatval(BFile* file, QEParser* parser, char* keyword, char*, void*);
long faceBlockCmd_weight(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_featurePoint(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_croprect(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_rotations(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_rotationsOffset(BFile* file, QEParser* parser, char*, char*, void*);
long faceBlockCmd_filename(BFile* file, QEParser* parser, char*, char*, void*);
long textureFileCmd_filename(BFile* file, QEParser* parser, char*, char*, void*);

// Enters the face-photo channel 0x80088 in the object factory's table.
void RegisterFaceBayObjects();
