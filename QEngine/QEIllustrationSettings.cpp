/*
 * Reads and writes the illustration settings of a scene as nested text blocks. The top-level
 * handler builds a sub-parser whose commands store single values, and a stroke keyword opens a
 * second sub-parser that carries a pointer to the chosen stroke set. The value handlers are shared
 * by many keywords and tell them apart by comparing the keyword text. The block-level handlers
 * reach their target through the parser's scene, the stroke handlers through the parser's data
 * pointer. The writer uses the same keywords, so a new field needs its name in the writer, in a
 * command list and in a handler.
 */
#include "QEngine/QEIllustrationSettings.h"

#include "Base/BFile.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"

#include <cstring>

namespace {

// An exact, case-sensitive comparison; a null keyword matches nothing, so handlers need no check
// of their own.
bool QEIllustrationSettingsIs(const char* keyword, const char* text)
{
    return keyword != nullptr && std::strcmp(keyword, text) == 0;
}

// The parameters are what differs between the three default sets; the remaining fields start equal
// in each of them. The head length is used for the tail as well.
QEStrokeParms MakeStroke(float density, int32_t lineLength, float randomness, float head, int32_t brush)
{
    QEStrokeParms p;
    p.density = density;
    p.lineLength = lineLength;
    p.minRadius = 0.01f;
    p.maxRadius = 0.4f;
    p.lineRandomness = randomness;
    p.strokeHeadLength = head;
    p.strokeTailLength = head;
    p.colorRandom = 0.0f;
    p.crossHatch = 0.0f;
    p.opacity = 1.0f;
    p.britenessSegCutOff = 170;
    p.britenessLoSegCutOff = 0;
    p.totalNormCutOff = 70;
    p.colorSegCutOff = 60;
    p.coloredLines = 0;
    p.brushStyle = brush;
    return p;
}

// Gives null when the parser, its scene or the scene's settings are absent. The callers test for
// that before they read a value.
QEIllustrationSettings* SettingsOf(QEParser* parser)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    return scene != nullptr ? scene->mIllustrationSettings : nullptr;
}

// Writes one set under its keyword. The field names must stay the ones that
// illustrationCmd_strokeParms registers, or the values will not be read back. The caller has
// checked the file pointer.
bool WriteStroke(BFile* file, const char* keyword, const QEStrokeParms& p)
{
    auto d = [](float v) { return static_cast<double>(v); };
    file->printf("\t%s\n\t\t{\n", keyword);
    file->printf("\t\tlineLength %d\n", p.lineLength);
    file->printf("\t\tdensity %f\n", d(p.density));
    file->printf("\t\tminRadius %f\n", d(p.minRadius));
    file->printf("\t\tmaxRadius %f\n", d(p.maxRadius));
    file->printf("\t\tlineRandomness %f\n", d(p.lineRandomness));
    file->printf("\t\tstrokeHeadLength %f\n", d(p.strokeHeadLength));
    file->printf("\t\tstrokeTailLength %f\n", d(p.strokeTailLength));
    file->printf("\t\tcolorRandom %f\n", d(p.colorRandom));
    file->printf("\t\tcrossHatch %f\n", d(p.crossHatch));
    file->printf("\t\topacity %f\n", d(p.opacity));
    file->printf("\t\ttotalNormCutOff %d\n", p.totalNormCutOff);
    file->printf("\t\tcolorSegCutOff %d\n", p.colorSegCutOff);
    file->printf("\t\tbritenessSegCutOff %d\n", p.britenessSegCutOff);
    file->printf("\t\tbritenessLoSegCutOff %d\n", p.britenessLoSegCutOff);
    file->printf("\t\tcoloredLines %d\n", p.coloredLines);
    file->printf("\t\tbrushStyle %d\n", p.brushStyle);
    return file->printf("\t\t}\n");
}

}  // namespace

// Only the stroke sets are filled here; the other fields take their initialisers from the class.
// The background differs most, with brush style 1 and a line randomness of 0.3, where the other
// two have 0 for both.
QEIllustrationSettings::QEIllustrationSettings()
    : mBgStrokeParms(MakeStroke(0.2f, 20, 0.3f, 0.2f, 1)),
      mFgStrokeParms(MakeStroke(0.12f, 12, 0.0f, 0.3f, 0)),
      mEdgeStrokeParms(MakeStroke(0.15f, 20, 0.0f, 0.25f, 0))
{}

// Writes the block-level values first, then the three stroke blocks. The order is free for the
// reader, which goes by keyword. coloredLines is written inside each stroke block and not at this
// level.
bool QEIllustrationSettings::WriteIllustrationParms(BFile* file) const
{
    if (file == nullptr)
        return false;
    auto d = [](float v) { return static_cast<double>(v); };
    file->printf("\nillustrationParms \n\t{\n");
    file->printf("\tcombineGradient %d\n", combineGradient);
    file->printf("\tthresholdGradient %d\n", thresholdGradient);
    file->printf("\tcombineColor %d\n", combineColor);
    file->printf("\toverBlack %d\n", overBlack);
    file->printf("\tautoDensity %d\n", autoDensity);
    file->printf("\tnormalSegCutOff %d\n", normalSegCutOff);
    file->printf("\tbgStyle %d\n", bgStyle);
    file->printf("\tuseUVspace %d\n", useUVspace);
    file->printf("\tautoSpacing %f\n", d(autoSpacing));
    file->printf("\tcolorBlend %f\n", d(colorBlend));
    file->printf("\tliteFactor1 %f\n", d(liteFactor1));
    file->printf("\tliteFactor2 %f\n", d(liteFactor2));
    file->printf("\tliteFactor3 %f\n", d(liteFactor3));
    WriteStroke(file, "fgStrokeParms", mFgStrokeParms);
    WriteStroke(file, "bgStrokeParms", mBgStrokeParms);
    WriteStroke(file, "edgeStrokeParms", mEdgeStrokeParms);
    return file->printf("\t}\n");
}

long tovelDocCmd_illustrationBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (file == nullptr || parser == nullptr)
        return 0;
    // The sub-parser lives only for this block. It needs the scene, because the value handlers
    // find the settings through their own parser.
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    // Each name here must also have a branch in illustrationCmd_getLong; a name without one would
    // have its number read and dropped.
    static const char* const kLongs[] = {"combineGradient", "thresholdGradient", "combineColor",
                                         "coloredLines",    "overBlack",         "autoDensity",
                                         "normalSegCutOff", "bgStyle",           "useUVspace"};
    static const char* const kReals[] = {"autoSpacing", "colorBlend", "liteFactor1", "liteFactor2",
                                         "liteFactor3"};
    for (const char* k : kLongs)
        sub.AddCommand(k, illustrationCmd_getLong, 0);
    for (const char* k : kReals)
        sub.AddCommand(k, illustrationCmd_getReal, 0);
    for (const char* k : {"fgStrokeParms", "bgStrokeParms", "edgeStrokeParms"})
        sub.AddCommand(k, illustrationCmd_strokeParms, 0);
    // During an import the block is still consumed, so that the outer parser goes on after it, but
    // the settings of the scene stay as they are.
    if (gImportingFile != 0)
        parser->IgnoreNextBlock(file);
    else
        sub.ParseAsciiStream(file);
    return 0;
}

long illustrationCmd_getLong(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEIllustrationSettings* s = SettingsOf(parser);
    long v = 0;
    if (file == nullptr || s == nullptr || !file->getlong(&v))
        return 0;
    // The byte fields keep the low eight bits of the number: 1 stays 1, 257 also gives 1 and 256
    // gives 0.
    const auto low = static_cast<uint8_t>(v & 0xFF);
    // At this level coloredLines goes to all three stroke sets at once. A stroke block later in
    // the file can override it for its own set, and one earlier in the file is overwritten. The
    // number given for thresholdGradient is read but not used.
    if (QEIllustrationSettingsIs(keyword, "combineGradient"))
        s->combineGradient = low;
    else if (QEIllustrationSettingsIs(keyword, "thresholdGradient"))
        s->thresholdGradient = 1;  // always on
    else if (QEIllustrationSettingsIs(keyword, "combineColor"))
        s->combineColor = low;
    else if (QEIllustrationSettingsIs(keyword, "coloredLines"))
        s->mBgStrokeParms.coloredLines = s->mFgStrokeParms.coloredLines = s->mEdgeStrokeParms.coloredLines =
            low;
    else if (QEIllustrationSettingsIs(keyword, "overBlack"))
        s->overBlack = low;
    else if (QEIllustrationSettingsIs(keyword, "autoDensity"))
        s->autoDensity = low;
    else if (QEIllustrationSettingsIs(keyword, "normalSegCutOff"))
        s->normalSegCutOff = static_cast<int32_t>(v);
    else if (QEIllustrationSettingsIs(keyword, "bgStyle"))
        s->bgStyle = static_cast<int32_t>(v);
    else if (QEIllustrationSettingsIs(keyword, "useUVspace"))
        s->useUVspace = low;
    return 0;
}

long illustrationCmd_getReal(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEIllustrationSettings* s = SettingsOf(parser);
    float v = 0.0f;
    if (file == nullptr || s == nullptr || !file->getfloat(&v))
        return 0;
    // Picks the target by keyword, so that one read and one store serve the five fields. An
    // unknown keyword leaves null, and the number read is dropped.
    float* field = QEIllustrationSettingsIs(keyword, "autoSpacing")   ? &s->autoSpacing
                   : QEIllustrationSettingsIs(keyword, "colorBlend")  ? &s->colorBlend
                   : QEIllustrationSettingsIs(keyword, "liteFactor1") ? &s->liteFactor1
                   : QEIllustrationSettingsIs(keyword, "liteFactor2") ? &s->liteFactor2
                   : QEIllustrationSettingsIs(keyword, "liteFactor3") ? &s->liteFactor3
                                                                      : nullptr;
    if (field != nullptr)
        *field = v;
    return 0;
}

long illustrationCmd_strokeParms(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEIllustrationSettings* s = SettingsOf(parser);
    if (file == nullptr || s == nullptr)
        return 0;
    // Anything but the foreground and background keywords falls through to the edge set. That
    // holds while tovelDocCmd_illustrationBlock registers just three keywords for this handler; a
    // fourth set would need its own test here.
    QEStrokeParms* set = QEIllustrationSettingsIs(keyword, "fgStrokeParms")   ? &s->mFgStrokeParms
                         : QEIllustrationSettingsIs(keyword, "bgStrokeParms") ? &s->mBgStrokeParms
                                                                              : &s->mEdgeStrokeParms;
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    // Hands the stroke handlers a pointer into the scene's settings, which spares them from
    // knowing which set is being read. Values are stored directly, so a field that the block does
    // not mention keeps its earlier value.
    sub.SetData(set);
    for (const char* k : {"lineLength", "totalNormCutOff", "colorSegCutOff", "britenessSegCutOff",
                          "britenessLoSegCutOff", "brushStyle", "coloredLines"})
        sub.AddCommand(k, strokeParms_getLong, 0);
    for (const char* k : {"density", "minRadius", "maxRadius", "lineRandomness", "strokeHeadLength",
                          "strokeTailLength", "colorRandom", "crossHatch", "opacity"})
        sub.AddCommand(k, strokeParms_getReal, 0);
    // Runs while the sub-parser and its data pointer are still in place; both are used for this
    // one block.
    sub.ParseAsciiStream(file);
    return 0;
}

long strokeParms_getLong(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    // The data pointer is untyped, so this handler may be registered only on a parser whose data
    // is a QEStrokeParms.
    auto* p = parser != nullptr ? static_cast<QEStrokeParms*>(parser->GetData()) : nullptr;
    long v = 0;
    if (file == nullptr || p == nullptr || !file->getlong(&v))
        return 0;
    // Narrowed to 32 bits, the width of the integer fields; coloredLines is a byte and takes the
    // low eight bits instead.
    const auto value = static_cast<int32_t>(v);
    if (QEIllustrationSettingsIs(keyword, "coloredLines"))
        p->coloredLines = static_cast<uint8_t>(v & 0xFF);
    else if (QEIllustrationSettingsIs(keyword, "lineLength"))
        p->lineLength = value;
    else if (QEIllustrationSettingsIs(keyword, "totalNormCutOff"))
        p->totalNormCutOff = value;
    else if (QEIllustrationSettingsIs(keyword, "colorSegCutOff"))
        p->colorSegCutOff = value;
    else if (QEIllustrationSettingsIs(keyword, "britenessSegCutOff"))
        p->britenessSegCutOff = value;
    else if (QEIllustrationSettingsIs(keyword, "britenessLoSegCutOff"))
        p->britenessLoSegCutOff = value;
    else if (QEIllustrationSettingsIs(keyword, "brushStyle"))
        p->brushStyle = value;
    return 0;
}

long strokeParms_getReal(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    auto* p = parser != nullptr ? static_cast<QEStrokeParms*>(parser->GetData()) : nullptr;
    float v = 0.0f;
    if (file == nullptr || p == nullptr || !file->getfloat(&v))
        return 0;
    // The same selection as in illustrationCmd_getReal, but within one stroke set. Values are
    // stored as read, with no range check.
    float* field = QEIllustrationSettingsIs(keyword, "density")            ? &p->density
                   : QEIllustrationSettingsIs(keyword, "minRadius")        ? &p->minRadius
                   : QEIllustrationSettingsIs(keyword, "maxRadius")        ? &p->maxRadius
                   : QEIllustrationSettingsIs(keyword, "lineRandomness")   ? &p->lineRandomness
                   : QEIllustrationSettingsIs(keyword, "strokeHeadLength") ? &p->strokeHeadLength
                   : QEIllustrationSettingsIs(keyword, "strokeTailLength") ? &p->strokeTailLength
                   : QEIllustrationSettingsIs(keyword, "colorRandom")      ? &p->colorRandom
                   : QEIllustrationSettingsIs(keyword, "crossHatch")       ? &p->crossHatch
                   : QEIllustrationSettingsIs(keyword, "opacity")          ? &p->opacity
                                                                           : nullptr;
    if (field != nullptr)
        *field = v;
    return 0;
}

// Has to run before a document is parsed, since the block is reached through this handler.
void RegisterIllustrationBlock()
{
    QESetTopLevelHandler("illustrationParms", tovelDocCmd_illustrationBlock);
}
