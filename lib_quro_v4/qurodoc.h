// quro_v4::QuroDoc: a document of file version 8, 9 or 10, read whole from its file with the legacy
// classes and written again as version-11 text for the current reader. Lives for one conversion.
// Owns its top-level layers (which own their children) and the camera channels.
//
//   QuroDoc(path) -> Open: header, keywords, layers -> the selected layer
//   IsCorrupt()
//   Save(stream): header lines, camera blocks, every layer's block
#pragma once

#include "lib_quro_v4/animchannel.h"
#include "lib_quro_v4/qurolayer.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_path.h"

#include <cstdint>
#include <memory>

class RV_IoStream;

namespace quro_v4 {

inline constexpr const char* gProjMimeType_v4 = "application/x-vnd.rv_qurodoc";
inline constexpr int gProjFileVersion_v4 = 10;        // the newest version the legacy model reads
inline constexpr float gDefaultCameraZ_v4 = 1.7321f;  // the camera's default distance

class QuroDoc {
public:
    static constexpr int kMaxLayers = 127;

    // Reads the file at the path; IsCorrupt() tells whether that failed.
    explicit QuroDoc(const char* path);
    ~QuroDoc();
    QuroDoc(const QuroDoc&) = delete;
    QuroDoc& operator=(const QuroDoc&) = delete;

    bool IsCorrupt() const { return fCorrupt; }
    // The whole document as version-11 text; always 0.
    int Save(RV_IoStream* stream);
    // The legacy text from an open stream; false (and corrupt) at the first fault.
    bool Open(RV_IoStream* stream);
    void SetCurFrame(int frame);
    // The last key of the camera channels and of every layer.
    int AnimDuration();

    int Version() const { return fVersion; }
    int CountLayers() const { return fNumLayers; }
    QuroLayer* Layer(int i) const { return i >= 0 && i < fNumLayers ? fLayers[i].get() : nullptr; }
    QuroLayer* SelLayer() const { return fSelLayer; }
    bool Allow3D() const { return fAllow3D; }
    bool DepthSorted() const { return fDepthSort; }
    const RV_Path& Soundtrack() const { return fSoundtrack; }
    AnimVec3& CameraPosition() { return fCameraPosition; }

private:
    // One document keyword and its value; false when the value cannot be read.
    bool ReadKeyword(RV_IoStream& stream, const char* word);
    bool ReadCameraTranslation(RV_IoStream& stream);
    // The index "selected_layer" gave, else the topmost visible layer above the first, else the
    // first; it is made visible.
    void ChooseSelectedLayer();
    void WriteSoundtrack(RV_IoStream& stream) const;

    bool fCorrupt = false;
    int32_t fVersion = gProjFileVersion_v4;
    int32_t fCurFrame = 0;
    RV_Path fPath;
    QuroLayer* fSelLayer = nullptr;  // borrows one of fLayers
    int32_t fSelectedIndex = -1;     // from "selected_layer"; -1 none
    int32_t fWidth = 320;            // pixels
    int32_t fHeight = 240;
    float fFps = 24.0f;
    rgb_color fBackColor{255, 255, 255, 255};
    int32_t fNoiseGrain = 0;
    bool fAllow3D = true;
    bool fDepthSort = false;
    bool fDistanceSort = false;
    bool fDepthOfField = false;
    float fFocusDistance = 2.0f;
    float fFocusRange = 1.0f;
    float fDofBlur = 0.05f;  // fraction of the height
    RV_Path fSoundtrack;
    AnimVec3 fCameraPosition;  // frame 0: (0, 0, gDefaultCameraZ_v4)
    AnimVal fCameraScale;      // written as the zoom; frame 0: 1
    AnimVal fCameraRotation;   // written as the roll; frame 0: 0
    AnimVec2 fCameraPitchYaw;  // written as the pan and tilt; frame 0: (0, 0)
    int32_t fNumLayers = 0;
    std::unique_ptr<QuroLayer> fLayers[kMaxLayers + 1];  // owns; the file's order
};

}  // namespace quro_v4
