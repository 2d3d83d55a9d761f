// QEQuenfelOptions: one named set of ray-render settings (shading rates, samples, ray depth,
// indirect light, tone mapping, extra passes), written as a settings block of the scene text and as
// preset files; QEQuenfelAutoData: the nine automatic quality presets a set takes eight of its
// values from unless it is in manual mode.
#pragma once

#include <cstdint>

class BFile;
class QEQuenfelOptions;

struct QEQuenfelAutoData {
    float minShadingRate;
    int32_t pixelSamples;
    int32_t maxTextureRes;
    int32_t maxRayDepth;
    bool doShadows;
    bool allowRayTracing;
    bool useSumAreaTables;
    float maxError;

    // Copies the row into the set's own fields, all but maxError; nothing for a null set.
    void ApplyToQuenfelOptions(QEQuenfelOptions* options) const;
};

class QEQuenfelOptions {
public:
    enum { kAutoPresetCount = 9, kExtraOutputCount = 8, kNameSize = 256 };

    QEQuenfelOptions();
    QEQuenfelOptions(const QEQuenfelOptions& other);
    virtual ~QEQuenfelOptions();
    QEQuenfelOptions& operator=(const QEQuenfelOptions& other);  // every field, name included

    // Every setting to its default; the name and notFromFile stay.
    void InitValues();
    void SetName(const char* name);  // at most 255 characters; null empties it

    // The pass flag of index 0 .. 7 (normal, toon id, depth, point, texture coordinates, the three
    // custom outputs); false for any other index, which SetExtraOutput ignores.
    bool ExtraOutput(int index) const;
    void SetExtraOutput(int index, bool on);

    // The preset row of index 0 .. 8; null for any other index.
    static QEQuenfelAutoData* AutoData(int index);
    static void InitAutoDataPresets();

    // The settings block; the result of the last write.
    bool Write(BFile* file) const;
    // A preset file's body around the settings block: 0, or -1 .. -4 for the opening brace, the
    // version block, the "renderDefaults" header or its brace, the final brace.
    int WritePreset(BFile* file) const;
    // Writes a preset file at the path: 0; -2 when it cannot be opened; -3 when writing failed (the
    // file is closed). A failing close shows an alert and still answers 0.
    int WritePreset(char* path) const;

    // The value a render uses for each of the eight preset columns: the set's own in manual mode
    // (auto 1), else that of preset row autoValue (row 3 for a row outside the table).
    const QEQuenfelAutoData EffectiveValues() const;

    char name[kNameSize];
    bool notFromFile;
    float hairShadingRate;
    float minShadingRate;
    int32_t maxTextureRes;
    int32_t filterSize;
    int32_t pixelSamples;
    int32_t bucketSize;
    bool doShadows;
    bool smoothPolys;
    float cropXMin, cropXMax, cropYMin, cropYMax;
    int32_t maxRayDepth;
    int32_t motionSamples;
    float shadowRenderShadingRate;
    bool allowRayTracing;
    bool allowDisplacement;
    bool backfaceCull;
    bool useK5renderer;
    int32_t filterType;
    bool motionBlur;
    bool useDOF;
    bool useSumAreaTables;
    float minDisplacementBounds;
    bool shadowOnlyRender;
    bool giOnlyRender;
    bool drawToonOutline;
    int32_t toonOutlineStyle;
    int32_t rayAccelerator;
    bool useTextureCache;
    bool zipTextureCache;
    bool occlusionCulling;
    float maxError;
    float maxICSampleSize;
    bool useGI;
    float giIntensity;
    int32_t giNumSamples;
    int32_t giBounces;
    float giMaxError;
    bool hdriOutput;
    float gamma;
    bool useGamma;
    int32_t toneMapper;
    float toneGain;
    float toneExposure;
    bool passZDepth, passNormal, passToonID, passPoint, passTextureCoordinates, passCustom1, passCustom2,
        passCustom3;
    int32_t autoMode;  // the block's "auto": 1 manual, anything else the preset row
    int32_t autoValue;

private:
    static QEQuenfelAutoData msAutoData[kAutoPresetCount];
};
