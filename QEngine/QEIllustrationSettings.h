// QEIllustrationSettings: the sketch (illustration) renderer's settings of one scene: three stroke
// sets (background, foreground, edges) and the block-level switches; read from and written as the
// top-level "illustrationParms" block. The scene owns one; it owns nothing.
#pragma once

#include <cstdint>

class BFile;
class QEParser;

struct QEStrokeParms {
    float density;
    int32_t lineLength;
    float minRadius;
    float maxRadius;
    float lineRandomness;
    float strokeHeadLength;
    float strokeTailLength;
    float colorRandom;
    float crossHatch;
    float opacity;
    int32_t britenessSegCutOff;
    int32_t britenessLoSegCutOff;
    int32_t totalNormCutOff;
    int32_t colorSegCutOff;
    uint8_t coloredLines;
    int32_t brushStyle;
};

class QEIllustrationSettings {
public:
    // The creation values of every field.
    QEIllustrationSettings();

    // The "illustrationParms" block; the result of its last line (the other writes are not checked).
    bool WriteIllustrationParms(BFile* file) const;

    QEStrokeParms mBgStrokeParms;
    QEStrokeParms mFgStrokeParms;
    QEStrokeParms mEdgeStrokeParms;
    int32_t mReserved = 1;  // not carried by the file
    uint8_t combineGradient = 0;
    uint8_t thresholdGradient = 1;
    uint8_t combineColor = 0;
    uint8_t overBlack = 0;
    uint8_t autoDensity = 0;
    uint8_t useUVspace = 0;
    int32_t normalSegCutOff = 255;
    int32_t bgStyle = 8;
    float autoSpacing = 0.0f;
    float colorBlend = 0.0f;
    float liteFactor1 = 1.0f;
    float liteFactor2 = 1.0f;
    float liteFactor3 = 1.0f;
};

// The top-level "illustrationParms" block into the scene's settings; skipped whole while a scene
// is imported. Returns 0.
long tovelDocCmd_illustrationBlock(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long illustrationCmd_getLong(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long illustrationCmd_getReal(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// "fgStrokeParms", "bgStrokeParms" and "edgeStrokeParms": the stroke block into that set.
long illustrationCmd_strokeParms(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long strokeParms_getLong(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
long strokeParms_getReal(BFile* file, QEParser* parser, char* keyword, char* text, void* data);
// Fills the top-level "illustrationParms" handler.
void RegisterIllustrationBlock();
