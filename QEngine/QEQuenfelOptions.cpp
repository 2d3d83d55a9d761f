/*
 * Holds, copies and resets one set of render settings, resolves which values a render uses, and
 * writes the set as text. The preset rows sit in one static table shared by the whole program,
 * which InitAutoDataPresets has to fill before EffectiveValues can give useful automatic values. A
 * set's own fields and the table stay separate: EffectiveValues picks between them by autoMode,
 * while Write stores the set's own fields together with the mode and row number. The path form of
 * WritePreset opens the file and hands it to the stream form, which wraps the block from Write in
 * the outer braces and version block.
 */
#include "QEngine/QEQuenfelOptions.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "QEngine/QESceneParse.h"

#include <cstring>
#include <memory>

// Static storage, so every row is zero until InitAutoDataPresets runs; a set in automatic mode
// would then get zero samples and a zero texture size from EffectiveValues.
QEQuenfelAutoData QEQuenfelOptions::msAutoData[QEQuenfelOptions::kAutoPresetCount];

// Leaves autoMode and autoValue alone, so EffectiveValues returns the copied values only once
// autoMode is 1. Until then it still answers from the row that autoValue names.
void QEQuenfelAutoData::ApplyToQuenfelOptions(QEQuenfelOptions* options) const
{
    if (options == nullptr)
        return;
    options->minShadingRate = minShadingRate;
    options->pixelSamples = pixelSamples;
    options->maxTextureRes = maxTextureRes;
    options->maxRayDepth = maxRayDepth;
    options->doShadows = doShadows;
    options->allowRayTracing = allowRayTracing;
    options->useSumAreaTables = useSumAreaTables;
}

// With notFromFile true, Write uses the general "settings" header whatever the name is. InitValues
// touches neither of the two members set here, so they need their own initialisers.
QEQuenfelOptions::QEQuenfelOptions() : name{}, notFromFile(true)
{
    InitValues();
}

// Delegates to the default constructor first so that every field holds a value before the
// assignment overwrites it.
QEQuenfelOptions::QEQuenfelOptions(const QEQuenfelOptions& other) : QEQuenfelOptions()
{
    *this = other;
}

QEQuenfelOptions::~QEQuenfelOptions() = default;

// Copies member by member, so a new setting has to be added here as well as in InitValues, and in
// Write if it is to be stored. One left out here would keep the target's old value, or the default
// in a copy-constructed set.
QEQuenfelOptions& QEQuenfelOptions::operator=(const QEQuenfelOptions& other)
{
    // Besides saving work, this keeps memcpy from being given the same buffer as source and
    // target, which the language does not allow.
    if (this == &other)
        return *this;
    // Copies the whole 256-byte buffer, so the terminator comes along whatever the length of the
    // name.
    std::memcpy(name, other.name, sizeof name);
    notFromFile = other.notFromFile;
    hairShadingRate = other.hairShadingRate;
    minShadingRate = other.minShadingRate;
    maxTextureRes = other.maxTextureRes;
    filterSize = other.filterSize;
    pixelSamples = other.pixelSamples;
    bucketSize = other.bucketSize;
    doShadows = other.doShadows;
    smoothPolys = other.smoothPolys;
    cropXMin = other.cropXMin;
    cropXMax = other.cropXMax;
    cropYMin = other.cropYMin;
    cropYMax = other.cropYMax;
    maxRayDepth = other.maxRayDepth;
    motionSamples = other.motionSamples;
    shadowRenderShadingRate = other.shadowRenderShadingRate;
    allowRayTracing = other.allowRayTracing;
    allowDisplacement = other.allowDisplacement;
    backfaceCull = other.backfaceCull;
    useK5renderer = other.useK5renderer;
    filterType = other.filterType;
    motionBlur = other.motionBlur;
    useDOF = other.useDOF;
    useSumAreaTables = other.useSumAreaTables;
    minDisplacementBounds = other.minDisplacementBounds;
    shadowOnlyRender = other.shadowOnlyRender;
    giOnlyRender = other.giOnlyRender;
    drawToonOutline = other.drawToonOutline;
    toonOutlineStyle = other.toonOutlineStyle;
    rayAccelerator = other.rayAccelerator;
    useTextureCache = other.useTextureCache;
    zipTextureCache = other.zipTextureCache;
    occlusionCulling = other.occlusionCulling;
    maxError = other.maxError;
    maxICSampleSize = other.maxICSampleSize;
    useGI = other.useGI;
    giIntensity = other.giIntensity;
    giNumSamples = other.giNumSamples;
    giBounces = other.giBounces;
    giMaxError = other.giMaxError;
    hdriOutput = other.hdriOutput;
    gamma = other.gamma;
    useGamma = other.useGamma;
    toneMapper = other.toneMapper;
    toneGain = other.toneGain;
    toneExposure = other.toneExposure;
    passZDepth = other.passZDepth;
    passNormal = other.passNormal;
    passToonID = other.passToonID;
    passPoint = other.passPoint;
    passTextureCoordinates = other.passTextureCoordinates;
    passCustom1 = other.passCustom1;
    passCustom2 = other.passCustom2;
    passCustom3 = other.passCustom3;
    autoMode = other.autoMode;
    autoValue = other.autoValue;
    return *this;
}

// Resets the set to automatic mode on row 3, so these values are not all what a render uses. With
// the standard table, EffectiveValues then gives a shading rate of 1.25, textures up to 1280 and
// ray depth 0, not the 0.5, 1024 and 4 set here; those count once autoMode is 1.
void QEQuenfelOptions::InitValues()
{
    hairShadingRate = 8.0f;
    minShadingRate = 0.5f;
    maxTextureRes = 1024;
    filterSize = 1;
    pixelSamples = 3;
    bucketSize = 64;
    doShadows = true;
    smoothPolys = false;
    // The crop window is a fraction of the image, and 0 to 1 on both axes keeps all of it.
    cropXMin = 0;
    cropXMax = 1;
    cropYMin = 0;
    cropYMax = 1;
    maxRayDepth = 4;
    motionSamples = 1;
    shadowRenderShadingRate = 16.0f;
    allowRayTracing = false;
    allowDisplacement = true;
    backfaceCull = false;
    useK5renderer = true;
    filterType = 0;
    motionBlur = false;
    useDOF = false;
    useSumAreaTables = false;
    minDisplacementBounds = 0;
    shadowOnlyRender = false;
    giOnlyRender = false;
    drawToonOutline = false;
    toonOutlineStyle = 3;
    rayAccelerator = 0;
    useTextureCache = true;
    zipTextureCache = false;
    occlusionCulling = true;
    maxError = 0.5f;
    maxICSampleSize = 10.0f;
    useGI = false;
    giIntensity = 1.0f;
    giNumSamples = 200;
    giBounces = 7;
    giMaxError = 0.8f;
    hdriOutput = false;
    gamma = 2.2f;
    useGamma = true;
    toneMapper = 0;
    toneGain = 1.0f;
    toneExposure = 1.6f;
    passZDepth = passNormal = passToonID = passPoint = passTextureCoordinates = false;
    passCustom1 = passCustom2 = passCustom3 = false;
    autoMode = 0;
    autoValue = 3;
}

// The buffer is emptied before text is read, so text must not point into this set's own name.
void QEQuenfelOptions::SetName(const char* text)
{
    name[0] = '\0';
    if (text == nullptr)
        return;
    // strncpy adds no terminator when the text fills the space: of a 300-character text it copies
    // 255, and the next line ends the string at index 255. A shorter text is padded with zeros.
    std::strncpy(name, text, sizeof name - 1);
    name[sizeof name - 1] = '\0';
}

namespace {

// The pass flags by extra-output index (not their order in the block).
bool QEQuenfelOptions::*const kPasses[QEQuenfelOptions::kExtraOutputCount] = {
    &QEQuenfelOptions::passNormal,
    &QEQuenfelOptions::passToonID,
    &QEQuenfelOptions::passZDepth,
    &QEQuenfelOptions::passPoint,
    &QEQuenfelOptions::passTextureCoordinates,
    &QEQuenfelOptions::passCustom1,
    &QEQuenfelOptions::passCustom2,
    &QEQuenfelOptions::passCustom3,
};

}  // namespace

// The range test comes before the table lookup, so a bad index never reaches kPasses. Index 2, for
// example, reads passZDepth, although that flag is declared first in the class.
bool QEQuenfelOptions::ExtraOutput(int index) const
{
    return index >= 0 && index < kExtraOutputCount ? this->*kPasses[index] : false;
}

void QEQuenfelOptions::SetExtraOutput(int index, bool on)
{
    if (index >= 0 && index < kExtraOutputCount)
        this->*kPasses[index] = on;
}

// Hands out the shared row itself, not a copy: a change made through the pointer reaches every set
// that is in automatic mode on that row.
QEQuenfelAutoData* QEQuenfelOptions::AutoData(int index)
{
    return index >= 0 && index < kAutoPresetCount ? &msAutoData[index] : nullptr;
}

// Overwrites the whole table, so edits made through AutoData are lost when it runs again.
void QEQuenfelOptions::InitAutoDataPresets()
{
    // The columns follow the member order of QEQuenfelAutoData; reordering the struct would
    // silently shift them. Quality rises with the index: row 0 has a shading rate of 4 and 512
    // textures, row 8 has 0.1 and 4096. Shadows start at row 3, ray tracing at row 4 and sum-area
    // tables at row 7.
    static const QEQuenfelAutoData kRows[kAutoPresetCount] = {
        {4.0f, 1, 512, 0, false, false, false, 1.0f},  {2.0f, 2, 768, 0, false, false, false, 1.0f},
        {1.5f, 2, 1024, 0, false, false, false, 1.0f}, {1.25f, 3, 1280, 0, true, false, false, 1.0f},
        {1.0f, 3, 1536, 1, true, true, false, 0.4f},   {0.75f, 3, 2048, 2, true, true, false, 0.3f},
        {0.6f, 3, 2560, 3, true, true, false, 0.2f},   {0.5f, 3, 3584, 4, true, true, true, 0.1f},
        {0.1f, 6, 4096, 6, true, true, true, 0.0f},
    };
    for (int i = 0; i < kAutoPresetCount; ++i)
        msAutoData[i] = kRows[i];
}

// Returns a copy, so later edits to the set or the table do not reach a caller that keeps the
// result.
const QEQuenfelAutoData QEQuenfelOptions::EffectiveValues() const
{
    // The values are listed in the struct's member order, which differs from the order of the same
    // fields in this class.
    if (autoMode == 1)
        return {minShadingRate, pixelSamples,    maxTextureRes,    maxRayDepth,
                doShadows,      allowRayTracing, useSumAreaTables, maxError};
    // autoMode 0 with autoValue 7 gives row 7; with autoValue 12, AutoData answers null and row 3
    // stands in, which is always inside the table.
    const QEQuenfelAutoData* row = AutoData(autoValue);
    return *(row != nullptr ? row : AutoData(3));
}

// Opens the block with a header chosen by origin and name, then writes one "key value" line per
// setting. The two special headers carry no name, so they are used only for a set with notFromFile
// false whose name matches exactly, case included.
bool QEQuenfelOptions::Write(BFile* file) const
{
    if (file == nullptr)
        return false;
    bool ok;
    if (notFromFile)
        ok = file->printf("\tsettings %s\n\t\t{\n", name);
    else if (std::strcmp(name, "Draft") == 0)
        ok = file->printf("\tdraftSettings\n\t\t{\n");
    else if (std::strcmp(name, "Production") == 0)
        ok = file->printf("\tproductionSettings\n\t\t{\n");
    else
        ok = file->printf("\tsettings %s\n\t\t{\n", name);
    // Every line is written even after a failure; any failure fails the block. Floats widen to
    // double through the variadic call, as the formats expect.
    ok = file->printf("\t\tauto %d\n", autoMode) && ok;
    // The printf stands before "&& ok" on purpose: the other way round, the first failure would
    // short-circuit every later write.
    ok = file->printf("\t\tautoValue %d\n", autoValue) && ok;
    // %g drops trailing zeros, so the default is written as 16, while the %f lines give six
    // decimals, such as 0.500000.
    ok = file->printf("\t\tshadowRenderShadingRate %g\n", shadowRenderShadingRate) && ok;
    ok = file->printf("\t\tmaxRayDepth %d\n", maxRayDepth) && ok;
    ok = file->printf("\t\tfilterSize %d\n", filterSize) && ok;
    ok = file->printf("\t\tfilterType %d\n", filterType) && ok;
    ok = file->printf("\t\tpixelSamples %d\n", pixelSamples) && ok;
    ok = file->printf("\t\tbucketSize %d\n", bucketSize) && ok;
    ok = file->printf("\t\tmotionSamples %d\n", motionSamples) && ok;
    // A bool is promoted to int in the variadic call, so %d prints 0 or 1.
    ok = file->printf("\t\tallowRayTracing %d\n", allowRayTracing) && ok;
    ok = file->printf("\t\tminShadingRate %f\n", minShadingRate) && ok;
    ok = file->printf("\t\tmaxTextureRes %d\n", maxTextureRes) && ok;
    ok = file->printf("\t\thairShadingRate %f\n", hairShadingRate) && ok;
    ok = file->printf("\t\tdoShadows %d\n", doShadows) && ok;
    ok = file->printf("\t\tsmoothPolys %d\n", smoothPolys) && ok;
    ok = file->printf("\t\tbackfaceCull %d\n", backfaceCull) && ok;
    ok = file->printf("\t\tallowDisplacement %d\n", allowDisplacement) && ok;
    ok = file->printf("\t\tdrawToonOutline %d\n", drawToonOutline) && ok;
    ok = file->printf("\t\ttoonOutlineStyle %d\n", toonOutlineStyle) && ok;
    ok = file->printf("\t\tshadowOnlyRender %d\n", shadowOnlyRender) && ok;
    ok = file->printf("\t\tgiOnlyRender %d\n", giOnlyRender) && ok;
    ok = file->printf("\t\tuseK5renderer %d\n", useK5renderer) && ok;
    ok = file->printf("\t\tmotionBlur %d\n", motionBlur) && ok;
    ok = file->printf("\t\tuseDOF %d\n", useDOF) && ok;
    ok = file->printf("\t\tuseSumAreaTables %d\n", useSumAreaTables) && ok;
    ok = file->printf("\t\tminDisplacementBounds %f\n", minDisplacementBounds) && ok;
    ok = file->printf("\t\tuseTextureCache %d\n", useTextureCache) && ok;
    ok = file->printf("\t\tzipTextureCache %d\n", zipTextureCache) && ok;
    ok = file->printf("\t\trayAccelerator %d\n", rayAccelerator) && ok;
    ok = file->printf("\t\tocclusionCulling %d\n", occlusionCulling) && ok;
    ok = file->printf("\t\tmaxError %f\n", maxError) && ok;
    ok = file->printf("\t\tmaxICSampleSize %f\n", maxICSampleSize) && ok;
    ok = file->printf("\t\tgiIntensity %f\n", giIntensity) && ok;
    ok = file->printf("\t\tgiNumSamples %d\n", giNumSamples) && ok;
    ok = file->printf("\t\tgiBounces %d\n", giBounces) && ok;
    ok = file->printf("\t\tgiMaxError %f\n", giMaxError) && ok;
    ok = file->printf("\t\tuseGI %d\n", useGI) && ok;
    ok = file->printf("\t\thdriOutput %d\n", hdriOutput) && ok;
    ok = file->printf("\t\tgamma %f\n", gamma) && ok;
    ok = file->printf("\t\tuseGamma %d\n", useGamma) && ok;
    ok = file->printf("\t\ttoneMapper %d\n", toneMapper) && ok;
    ok = file->printf("\t\ttoneGain %f\n", toneGain) && ok;
    ok = file->printf("\t\ttoneExposure %f\n", toneExposure) && ok;
    // The passes are written in extra-output index order, the same as kPasses.
    ok = file->printf("\t\tpassNormal %d\n", passNormal) && ok;
    ok = file->printf("\t\tpassToonID %d\n", passToonID) && ok;
    ok = file->printf("\t\tpassZDepth %d\n", passZDepth) && ok;
    ok = file->printf("\t\tpassPoint %d\n", passPoint) && ok;
    ok = file->printf("\t\tpassTextureCoordinates %d\n", passTextureCoordinates) && ok;
    ok = file->printf("\t\tpassCustom1 %d\n", passCustom1) && ok;
    ok = file->printf("\t\tpassCustom2 %d\n", passCustom2) && ok;
    ok = file->printf("\t\tpassCustom3 %d\n", passCustom3) && ok;
    ok = file->printf("\t\t}\n") && ok;
    return ok;
}

// Each stage returns at once with its own code, so nothing further is written after a failure. A
// null file shares -1 with a failed opening brace.
int QEQuenfelOptions::WritePreset(BFile* file) const
{
    if (file == nullptr || !file->printf("{\n\n"))
        return -1;
    // The version block helper reports success as 0, unlike printf here, whose result is tested as
    // true for success.
    if (tovelDocCmd_writeVersionBlock(file) != 0)
        return -2;
    if (!file->printf("\trenderDefaults\n\t\t{\n"))
        return -3;
    // A block cut short is a failed preset, not a written one.
    if (!Write(file) || !file->printf("\t\t}\n"))
        return -3;
    if (!file->printf("}\n"))
        return -4;
    return 0;
}

// Folds all the codes of the stream form into -3; a null path answers -2, like a file that cannot
// be opened.
int QEQuenfelOptions::WritePreset(char* path) const
{
    if (path == nullptr)
        return -2;
    // The unique_ptr owns the file, so each early return below also destroys it.
    std::unique_ptr<BFile> file(
        BFile::OpenFile(path, BFile::kBFileWrite | BFile::kBFileCreate, BFile::CompressOutputFiles()));
    if (!file || !file->IsOpen())
        return -2;
    if (WritePreset(file.get()) != 0)
        return -3;
    // Closed explicitly because a failure at this point could not be reported from the destructor.
    if (!file->Close())
        BError::Show(BError::kError, 156, 148, 0);
    return 0;
}
