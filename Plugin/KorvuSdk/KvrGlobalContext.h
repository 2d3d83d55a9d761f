// KvrGlobalContext: one universe's snapshot of the engine globals, so that several universes can
// share one engine: the active universe's values live in the globals, every other one's here.
// Borrows the pointers it holds; the universe frees its texture handler and geometry cache.
#pragma once

#include "QEngine/QEGlobals.h"
#include "QEngine/QERenderOptions.h"

#include <cstdint>

class QEActor3D;
class QEGeomHandler;
class QEMovie;
class QETextureHandler;

class KvrGlobalContext {
public:
    // Starts at the defaults.
    KvrGlobalContext();
    ~KvrGlobalContext();
    KvrGlobalContext(const KvrGlobalContext&) = delete;
    KvrGlobalContext& operator=(const KvrGlobalContext&) = delete;

    // The engine's start-up values of every global below.
    void InitVarsToDefaults();
    // Snapshot into the globals.
    void LoadContext() const;
    // Globals into the snapshot.
    void SaveContext();

    // One value per engine global, in this order; defaults beside them.
    QEMovie* mMovie;                         // null
    QETextureHandler* mTextureHandler;       // null
    QEGeomHandler* mGeomHandler;             // null
    QEActor3D* mSelectedActor;               // null
    QEHidLineResolver mHidLineResolver;      // all zero (the engine keeps the record by value)
    void* mVrelShell;                        // null
    int32_t mLockOffscreen;                  // 0
    int32_t mDrawingOffscreen;               // 1
    QEKorvuPrefs mKorvuPrefs;                // all zero, repose on
    int16_t mDefaultVolumeRefNum;            // 0
    int32_t mDefaultDirID;                   // 0
    uint8_t mCleanupOnFailure;               // 0
    int32_t mQuaternionOn;                   // 0
    int32_t mDepthCue;                       // 0
    int32_t mBoxesAlways;                    // 0
    int32_t mTrackingOn;                     // 0
    int32_t mFastTracking;                   // 1
    int32_t mGroundShadows;                  // 1
    int32_t mAlwaysChiclet;                  // 1
    uint8_t mBendParts;                      // 1
    int32_t mCustomRendered;                 // 0
    int32_t mDynamicsOn;                     // 0
    int32_t mCurMode;                        // 14
    int32_t mCurMovement;                    // 1
    int32_t mLightDisplayOn;                 // 0
    uint8_t mPrinting;                       // 0
    int32_t mPrinterXres;                    // 300
    int32_t mPrinterYres;                    // 300
    uint8_t mHiRezPrinting;                  // 0
    RGBColor mForegroundColor;               // 0, 65535, 0
    RGBColor mShadowColor;                   // 256, 256, 256
    RGBColor mBackgroundColor;               // 0, 0, 0
    uint8_t mSaveDiskProblem;                // 0
    float mFileVersion;                      // 0
    char mSceneFolder[sizeof gSceneFolder];  // empty: the folder of the scene file last opened
    double mBgHRes;                          // 0.0
    double mBgVRes;                          // 0.0
    uint8_t mReDrawOff;                      // 0
    int32_t mPuttingToClip;                  // 0
    uint8_t mImportingFile;                  // 0
    uint8_t mUseInky;                        // 1
    uint8_t mHiliteActor;                    // 0
};
