/*
 * Decides which layers a styled render handles as one unit, and gives render options and physics
 * settings their starting values. Copy construction and assignment of the options both end in
 * CopyFrom, which takes the plain values and the borrowed pointers. CopyFrom leaves the three
 * owned buffers alone, so both callers must have them null before it runs.
 */
#include "lib_quro/quro_records.h"

#include "lib_quro/qurolayer.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_raster3d.h"

// ---------------------------------------------------------------------------------------------------
// QuroRenderStyle
// ---------------------------------------------------------------------------------------------------

bool QuroRenderStyle::ProcessThisLayer(QuroLayer* layer)
{
    if (!layer)
        return false;
    const int type = layer->LayerType();
    // This test has to come before the group test, because a bone layer is a group type too and
    // would otherwise be turned down.
    if (type == QuroLayer::LT_BONE)
        return true;
    if (layer->IsGroupType())
        return false;
    // The walk goes up through every ancestor, so a vector layer in a plain group inside a bone
    // layer is refused as well: the bone's picture already contains it. A bone layer inside
    // another bone has answered true above and never gets here.
    for (QuroLayer* p = layer->Parent(); p; p = p->Parent()) {
        if (p->LayerType() == QuroLayer::LT_BONE)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// QuroRenderOptions
// ---------------------------------------------------------------------------------------------------

QuroRenderOptions::QuroRenderOptions()
    : fDoc(nullptr),
      fTarget(nullptr),
      fDirectGraphics(nullptr),
      fScratchImage(nullptr),
      fRaster3D(nullptr),
      fQuickRender(false),
      fAntialias(false),
      fShapeEffects(false),
      fLayerEffects(false),
      fVariableLineWidths(false),
      fHalfSize(false),
      fHalfFrameRate(false),
      fFewParticles(false),
      fExtraSmooth(false),
      fNtscSafe(false),
      fTransparentBackground(false),
      fUseThreads(true),
      fVectorFlag(false),
      fStrokesExcluded(false),
      fNestedEffectRender(false),
      fStartFrame(0),
      fEndFrame(0),
      fFrameStep(0),
      fCurrentFrame(0),
      fOutputFormat(0),
      fMargin(0),
      fRenderStyle(nullptr),
      fAuxImage1(nullptr),
      fAuxImage2(nullptr),
      fPsdWriter(nullptr),
      fMovieWriter(nullptr),
      fSwfMovie(nullptr),
      fPngAlpha(false),
      fPictureReport(nullptr)
{}

QuroRenderOptions::~QuroRenderOptions()
{
    // Buffers that were never made are null, and deleting null does nothing.
    delete fRaster3D;
    delete fAuxImage1;
    delete fAuxImage2;
}

// The delegated constructor nulls the owned pointers first. CopyFrom does not set them, so without
// it the destructor would delete indeterminate pointers.
QuroRenderOptions::QuroRenderOptions(const QuroRenderOptions& other) : QuroRenderOptions()
{
    CopyFrom(other);
}

QuroRenderOptions& QuroRenderOptions::operator=(const QuroRenderOptions& other)
{
    // Assigning a record to itself must not throw away its buffers.
    if (this != &other) {
        delete fRaster3D;
        // Each owned pointer is nulled as it is deleted, since CopyFrom will not overwrite it and
        // the destructor would delete it a second time.
        fRaster3D = nullptr;
        delete fAuxImage1;
        fAuxImage1 = nullptr;
        delete fAuxImage2;
        fAuxImage2 = nullptr;
        CopyFrom(other);
    }
    return *this;
}

// The list is kept by hand: a new member has to be added here and in the constructor, or copies
// silently keep its default. A new owned pointer belongs in the destructor and in operator=
// instead.
void QuroRenderOptions::CopyFrom(const QuroRenderOptions& o)
{
    fDoc = o.fDoc;
    fTarget = o.fTarget;
    fDirectGraphics = o.fDirectGraphics;
    fScratchImage = o.fScratchImage;
    // fRaster3D is never copied: the copy makes its own when it first draws in 3D.
    fQuickRender = o.fQuickRender;
    fAntialias = o.fAntialias;
    fShapeEffects = o.fShapeEffects;
    fLayerEffects = o.fLayerEffects;
    fVariableLineWidths = o.fVariableLineWidths;
    fHalfSize = o.fHalfSize;
    fHalfFrameRate = o.fHalfFrameRate;
    fFewParticles = o.fFewParticles;
    fExtraSmooth = o.fExtraSmooth;
    fNtscSafe = o.fNtscSafe;
    fTransparentBackground = o.fTransparentBackground;
    fUseThreads = o.fUseThreads;
    fVectorFlag = o.fVectorFlag;
    fStrokesExcluded = o.fStrokesExcluded;
    fNestedEffectRender = o.fNestedEffectRender;
    fStartFrame = o.fStartFrame;
    fEndFrame = o.fEndFrame;
    fFrameStep = o.fFrameStep;
    fCurrentFrame = o.fCurrentFrame;
    fOutputPath = o.fOutputPath;
    fOutputFormat = o.fOutputFormat;
    fMargin = o.fMargin;
    fRenderStyle = o.fRenderStyle;
    // The patch work images are never copied either: a copy makes its own.
    fPsdWriter = o.fPsdWriter;
    fMovieWriter = o.fMovieWriter;
    fSwfMovie = o.fSwfMovie;
    fPngAlpha = o.fPngAlpha;
    fPictureReport = o.fPictureReport;
}

// ---------------------------------------------------------------------------------------------------
// QuroPhysicsOptions
// ---------------------------------------------------------------------------------------------------

QuroPhysicsOptions::QuroPhysicsOptions()
{
    fMotorSpeed.SetValue(0, RV_Math::kPi);
    fForceVector.SetValue(0, RV_Vector2(0.0f, 1.0f));
}
