/*
 * Swaps the engine's global state against a per-universe snapshot: loading writes the snapshot
 * over the globals, saving reads them back into it. Both directions run through one list of field
 * and global pairs, so a global missing from that list is neither saved nor restored. Pointers are
 * copied as bare addresses and nothing is freed here. Whoever switches universes has to save the
 * old snapshot before loading the next one, or the globals' current values are lost.
 */
#include "Plugin/KorvuSdk/KvrGlobalContext.h"

#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEMovie.h"

#include <cstring>

namespace {
// Copies every field between the snapshot and the globals in one direction; one list keeps the
// two directions in step.
template <class Context, class Copy>
void EachGlobal(Context& c, Copy copy)
{
    copy(c.mMovie, gMovie);
    copy(c.mTextureHandler, gTextureHandler);
    copy(c.mGeomHandler, gGeomHandler);
    copy(c.mSelectedActor, gSelectedActor);
    copy(c.mHidLineResolver, gHidLineResolver);
    copy(c.mVrelShell, gVrelShell);
    copy(c.mLockOffscreen, gLockOffscreen);
    copy(c.mDrawingOffscreen, gDrawingOffscreen);
    copy(c.mKorvuPrefs, gKorvuPrefs);
    copy(c.mDefaultVolumeRefNum, gDefaultVolumeRefNum);
    copy(c.mDefaultDirID, gDefaultDirID);
    copy(c.mCleanupOnFailure, gCleanupOnFailure);
    copy(c.mQuaternionOn, gQuaternionOn);
    copy(c.mDepthCue, gDepthCue);
    copy(c.mBoxesAlways, gBoxesAlways);
    copy(c.mTrackingOn, gTrackingOn);
    copy(c.mFastTracking, gFastTracking);
    copy(c.mGroundShadows, gGroundShadows);
    copy(c.mAlwaysChiclet, gAlwaysChiclet);
    copy(c.mBendParts, gBendParts);
    copy(c.mCustomRendered, gCustomRendered);
    copy(c.mDynamicsOn, gDynamicsOn);
    copy(c.mCurMode, gCurMode);
    copy(c.mCurMovement, gCurMovement);
    copy(c.mLightDisplayOn, gLightDisplayOn);
    copy(c.mPrinting, gPrinting);
    copy(c.mPrinterXres, gPrinterXres);
    copy(c.mPrinterYres, gPrinterYres);
    copy(c.mHiRezPrinting, gHiRezPrinting);
    copy(c.mForegroundColor, gForegroundColor);
    copy(c.mShadowColor, gShadowColor);
    copy(c.mBackgroundColor, gBackgroundColor);
    copy(c.mSaveDiskProblem, gSaveDiskProblem);
    copy(c.mFileVersion, gFileVersion);
    copy(c.mSceneFolder, gSceneFolder);
    copy(c.mBgHRes, gBgHRes);
    copy(c.mBgVRes, gBgVRes);
    copy(c.mReDrawOff, reDrawOff);
    copy(c.mPuttingToClip, gPuttingToClip);
    copy(c.mImportingFile, gImportingFile);
    copy(c.mUseInky, gUseInky);
    copy(c.mHiliteActor, gHiliteActor);
}

// One T for both sides means a field and its global must agree in type, or the copy does not
// compile. Copying bytes also serves arrays such as mSceneFolder, which plain assignment cannot
// copy; sizeof then covers the whole array.
template <class T>
void Assign(T& to, const T& from)
{
    std::memcpy(&to, &from, sizeof to);
}
}  // namespace

KvrGlobalContext::KvrGlobalContext()
{
    InitVarsToDefaults();
}

// Resets the snapshot alone: the globals keep whatever was last loaded, and the objects behind the
// pointers live on.
KvrGlobalContext::~KvrGlobalContext()
{
    InitVarsToDefaults();
}

// Writes the fields, not the globals; LoadContext is what carries these defaults to the engine.
void KvrGlobalContext::InitVarsToDefaults()
{
    mMovie = nullptr;
    mTextureHandler = nullptr;
    mGeomHandler = nullptr;
    mSelectedActor = nullptr;
    mHidLineResolver = QEHidLineResolver{};
    mVrelShell = nullptr;
    mLockOffscreen = 0;
    mDrawingOffscreen = 1;
    mKorvuPrefs = QEKorvuPrefs{};
    mDefaultVolumeRefNum = 0;
    mDefaultDirID = 0;
    mCleanupOnFailure = 0;
    mQuaternionOn = 0;
    mDepthCue = 0;
    mBoxesAlways = 0;
    mTrackingOn = 0;
    mFastTracking = 1;
    mGroundShadows = 1;
    mAlwaysChiclet = 1;
    mBendParts = 1;
    mCustomRendered = 0;
    mDynamicsOn = 0;
    mCurMode = 14;
    mCurMovement = 1;
    mLightDisplayOn = 0;
    mPrinting = 0;
    mPrinterXres = 300;
    mPrinterYres = 300;
    mHiRezPrinting = 0;
    mForegroundColor = RGBColor{0, 65535, 0};
    mShadowColor = RGBColor{256, 256, 256};
    mBackgroundColor = RGBColor{0, 0, 0};
    mSaveDiskProblem = 0;
    mFileVersion = 0.0f;
    // Clears the whole buffer, not just its first byte, because Assign later copies all of it.
    std::memset(mSceneFolder, 0, sizeof mSceneFolder);
    mBgHRes = 0.0;
    mBgVRes = 0.0;
    mReDrawOff = 0;
    mPuttingToClip = 0;
    mImportingFile = 0;
    mUseInky = 1;
    mHiliteActor = 0;
}

// The const object makes Context a const type, so here values can flow only from field to global.
void KvrGlobalContext::LoadContext() const
{
    EachGlobal(*this, [](const auto& mine, auto& global) { Assign(global, mine); });
}

void KvrGlobalContext::SaveContext()
{
    EachGlobal(*this, [](auto& mine, auto& global) { Assign(mine, global); });
}
