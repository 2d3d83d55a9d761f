/*
 * Reads a scene from a RIB stream line by line and turns each request into calls on the world.
 * QR_parseRIB splits off the first three words of a line, finds the keyword in kRows, applies the
 * row's marks and runs its reader, which either parses the line itself or calls a QR_Ri function.
 * State that must outlast a line, such as the open blocks, the words and the pending attribute
 * mark, lives in the world. Two entries lead here: parseRIBThreadEntry, which reads the file named
 * in gFileName with a world of its own, and QR_platform_SMP_previewRenderFile, which fixes the
 * output settings first so that the file cannot change them.
 */
#include "raytrace/QR_RibReader.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_RiUnsupported.h"
#include "raytrace/QR_RibValues.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

// Path for parseRIBThreadEntry, which takes nothing from its thread argument, so the name has to
// be filled in before the thread starts. It holds 255 characters and the closing zero.
char gFileName[256] = {};

namespace {

// How a keyword's row behaves beside running its reader.
enum Mark : unsigned {
    kUnlockedOnly = 1,       // does nothing while settingsLocked is set
    kPrivateAttributes = 2,  // a pending attribute record is copied first
    kPrimitive = 4,          // the record becomes pending before the reader runs
    kStopsOnFailure = 8,     // a non-zero answer ends the reading
};

using Reader = int (*)(char* line, QR_World* world, FILE* stream);

// A reader gets the writable line buffer and may cut it up. It also gets the stream, so a request
// that spans several lines can read on. Its answer counts only in rows marked kStopsOnFailure and
// is dropped otherwise.
struct Row {
    const char* keyword;
    unsigned marks;
    Reader read;
};

// The three words of the line, as the rows compare them.
char* Second(QR_World* w)
{
    // Words keep the double quotes of the file, which is why the comparisons spell them out. A
    // missing word is an empty string, not null.
    return w->ribWords[1];
}
char* Third(QR_World* w)
{
    return w->ribWords[2];
}

float FloatOf(const char* word, float otherwise)
{
    float v = otherwise;
    // Without a number in the word the scan leaves v alone, so the fallback is returned. "Shutter
    // 0.25" therefore sets the opening and keeps the current closing time.
    std::sscanf(word, "%f", &v);
    return v;
}

int Option(char* line, QR_World* w, FILE*)
{
    if (std::strcmp(Second(w), "\"limits\"") == 0) {
        if (std::strcmp(Third(w), "\"bucketsize\"") == 0) {
            // Only the bucket size is held back by the lock. The row itself carries no mark,
            // because the grid size and the ray depth are still taken from a locked reading.
            if (!w->settingsLocked) {
                QR_parseBucketSize(line, w);
            }
        } else if (std::strcmp(Third(w), "\"gridsize\"") == 0) {
            QR_parseGridSize(line, w);
        } else if (std::strcmp(Third(w), "\"maxraydepth\"") == 0) {
            QR_parseMaxRayDepth(line, w);
        }
    } else if (std::strcmp(Second(w), "\"rayaccelerator\"") == 0) {
        const char* kind = Third(w);
        // A name that is neither of the two, or a missing one, selects 0 and does not keep the
        // earlier choice.
        w->rayAccelerator = std::strcmp(kind, "\"voxel\"") == 0  ? 1
                            : std::strcmp(kind, "\"hbvo\"") == 0 ? 2
                                                                 : 0;
    }
    return 0;
}

int Declare(char* line, QR_World* w, FILE*)
{
    // The name lies between the first two double quotes, the type between the next two.
    char* q[4];
    char* at = line;
    // For Declare "Ka" "float" the four pointers land on the quotes around Ka and then on those
    // around float, each search starting one character behind the last find.
    for (char*& quote : q) {
        quote = std::strchr(at, '"');
        if (quote == nullptr) {
            return 0;  // without its four quotes the line changes nothing
        }
        at = quote + 1;
    }
    *q[1] = 0;
    *q[3] = 0;
    // Both strings point into the line buffer, where zeros have replaced the closing quotes. They
    // last only until the next line is read over them.
    QR_RiDeclare(w, q[0] + 1, q[2] + 1);
    return 0;
}

int ShadingInterpolation(char*, QR_World* w, FILE*)
{
    // A substring search makes the quotes around the word irrelevant. A word with neither name
    // gives 0, and the record is then not even requested, so no private copy is made for nothing.
    const int kind = std::strstr(Second(w), "smooth") != nullptr     ? 2
                     : std::strstr(Second(w), "constant") != nullptr ? 1
                                                                     : 0;
    if (kind != 0) {
        if (QR_Attribute* record = QR_RiAttributeForChange(w)) {
            record->shadingInterpolation = static_cast<uint8_t>(kind);
        }
    }
    return 0;
}

int Attribute(char* line, QR_World* w, FILE*)
{
    if (std::strcmp(Second(w), "\"bound\"") == 0 && std::strcmp(Third(w), "\"displacement\"") == 0) {
        QR_parseDisplacementBounds(line, w);
    }
    return 0;
}

int DepthOfField(char* line, QR_World* w, FILE*)
{
    // Starting from the current values lets a short line change only what it gives: "DepthOfField
    // 5.6" sets the f-stop and keeps both distances.
    float fStop = w->fStop, focalLength = w->focalLength, focalDistance = w->focalDistance;
    std::sscanf(line, "%*s %f %f %f", &fStop, &focalLength, &focalDistance);
    QR_RiDepthOfField(w, fStop, focalLength, focalDistance);
    return 0;
}

// Single-line readers in the row table's form.
template <int (*R)(char*, QR_World*)>
int Line(char* line, QR_World* w, FILE*)
{
    // The stream is dropped here, so a reader wrapped this way sees one line only. One that must
    // read on needs the full Reader signature and stands in the table unwrapped.
    return R(line, w);
}

// The line's first three words as "%63s %63s %63s" splits them (at most 63 characters each),
// without the formatted scanner: this runs once a line.
void SplitWords(const char* line, char (&words)[4][64])
{
    // The C locale's white space, as the formatted scanner skips it.
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char* at = line;
    // All three words are emptied first, since the scan returns early at the end of a short line
    // and words of the previous line would otherwise remain.
    for (int k = 0; k < 3; ++k) {
        words[k][0] = 0;
    }
    for (int k = 0; k < 3; ++k) {
        while (space(*at)) {
            ++at;
        }
        if (*at == 0) {
            return;
        }
        // A longer word is cut after 63 characters and its rest is the next word, as with "%63s".
        int n = 0;
        // 63 characters and the zero fill a word's 64 bytes. A run of 70 characters gives a first
        // word of 63 and a second of 7.
        while (*at != 0 && !space(*at) && n < 63) {
            words[k][n++] = *at++;
        }
        words[k][n] = 0;
    }
}

// A block end the input never began is left out with a message: ending what is not open would
// render or free a frame's parts that later requests still reach.
bool Opened(QR_World* world, bool open, const char* end, const char* begin)
{
    if (!open) {
        char message[96];
        std::snprintf(message, sizeof message, "%s without its %s is ignored", end, begin);
        QR_RiErrorPrint(world, kRiFault, kRiError, message);
    }
    // The answer is handed back so that a row can report and decide in one condition.
    return open;
}

// clang-format off
const Row kRows[] = {
    {"privateGlobals.version", 0, Line<QR_parseVersion>},
    {"FrameBegin", 0, [](char*, QR_World* w, FILE*) {
        int frame = 0;
        std::sscanf(Second(w), "%d", &frame);
        QR_RiFrameBegin(w, frame);
        return 0; }},
    {"Shutter", 0, [](char*, QR_World* w, FILE*) {
        QR_RiShutter(w, FloatOf(Second(w), w->shutterOpen), FloatOf(Third(w), w->shutterClose));
        return 0; }},
    {"Declare", 0, Declare},
    {"FrameEnd", 0, [](char*, QR_World* w, FILE*) {
        if (Opened(w, w->frameOpen, "FrameEnd", "FrameBegin")) { QR_RiFrameEnd(w); }
        return 0; }},
    {"Clipping", 0, [](char*, QR_World* w, FILE*) {
        QR_RiClipping(w, FloatOf(Second(w), w->nearClipping), FloatOf(Third(w), w->farClipping));
        return 0; }},
    {"MotionBegin", 0, [](char*, QR_World* w, FILE*) {
        // The times on the line are not used: each block gets two samples. The literals are
        // doubles, as variadic floating arguments are.
        QR_RiMotionBegin(w, 2, 0.0, 1.0);
        w->ribMotionOpen = true;
        return 0; }},
    {"MotionEnd", 0, [](char*, QR_World* w, FILE*) {
        if (Opened(w, w->ribMotionOpen, "MotionEnd", "MotionBegin")) { QR_RiMotionEnd(w); }
        w->ribMotionOpen = false;
        return 0; }},
    {"Sides", 0, Line<QR_parseSides>},
    {"Projection", 0, Line<QR_parseProjection>},
    {"Format", kUnlockedOnly, Line<QR_parseFormat>},
    {"Display", kUnlockedOnly, Line<QR_parseDisplay>},
    {"Option", 0, Option},
    {"DepthOfField", 0, DepthOfField},
    {"PixelSamples", kUnlockedOnly, Line<QR_parseSamplingRate>},
    {"ShadingRate", kUnlockedOnly, Line<QR_parseShadingRate>},
    {"MotionFactor", 0, [](char*, QR_World* w, FILE*) {
        float f = 0;
        // Without a number the call is left out entirely, so the factor stays as it was.
        if (std::sscanf(Second(w), "%f", &f) == 1) { QR_RiMotionFactor(w, f); }
        return 0; }},
    {"EyeSplit", 0, [](char*, QR_World* w, FILE*) {
        float f = 0;
        if (std::sscanf(Second(w), "%f", &f) == 1) { QR_RiEyeSplit(w, f); }
        return 0; }},
    {"ObjectInstance", 0, [](char*, QR_World* w, FILE*) {
        int handle = 0;
        if (std::sscanf(Second(w), "%d", &handle) == 1) {
            // The number is widened to pointer size before the cast, since an int can be narrower
            // than a pointer.
            QR_RiObjectInstance(w, reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
        }
        return 0; }},
    {"PixelFilter", 0, Line<QR_parsePixelFilter>},
    {"AttributeBegin", 0, [](char*, QR_World* w, FILE*) { QR_RiAttributeBegin(w); ++w->ribBlocksOpen; return 0; }},
    {"TransformBegin", 0, [](char*, QR_World* w, FILE*) { QR_RiTransformBegin(w); ++w->ribBlocksOpen; return 0; }},
    {"AttributeEnd", 0, [](char*, QR_World* w, FILE*) {
        // One count serves attribute and transform blocks together. It goes down before the block
        // is ended, and at 0 the end is refused.
        if (Opened(w, w->ribBlocksOpen > 0, "AttributeEnd", "AttributeBegin")) { --w->ribBlocksOpen; QR_RiAttributeEnd(w); }
        return 0; }},
    {"TransformEnd", 0, [](char*, QR_World* w, FILE*) {
        if (Opened(w, w->ribBlocksOpen > 0, "TransformEnd", "TransformBegin")) { --w->ribBlocksOpen; QR_RiTransformEnd(w); }
        return 0; }},
    {"Attribute", kUnlockedOnly, Attribute},
    {"Color", 0, Line<QR_parseColor>},
    {"Opacity", kPrivateAttributes, Line<QR_parseOpacity>},
    {"Bound", kPrivateAttributes, Line<QR_parseBound>},
    {"Transform", 0, QR_parseTransform},
    {"Rotate", kPrivateAttributes, QR_parseRotate},
    {"Scale", kPrivateAttributes, QR_parseScale},
    {"ConcatTransform", kPrivateAttributes, QR_parseConcatTransform},
    {"Translate", kPrivateAttributes, QR_parseTranslate},
    {"WorldBegin", 0, [](char*, QR_World* w, FILE*) {
        QR_RiWorldBegin(w);
        // Blocks opened before the world no longer count. With two open at WorldBegin, an
        // AttributeEnd that follows directly is refused, so requests inside the world cannot close
        // what was begun outside it.
        w->ribBlocksOpen = 0;
        return 0; }},
    {"WorldEnd", 0, [](char*, QR_World* w, FILE*) {
        if (Opened(w, w->worldOpen, "WorldEnd", "WorldBegin")) { QR_RiWorldEnd(w); }
        return 0; }},
    {"Atmosphere", kUnlockedOnly, Line<QR_parseAtmosphere>},
    {"LightSource", 0, Line<QR_parseLight>},
    {"Surface", kUnlockedOnly, Line<QR_parseSurface>},
    {"Background", kUnlockedOnly, Line<QR_parseBackground>},
    {"Displacement", kUnlockedOnly, Line<QR_parseDisplacement>},
    {"Basis", 0, QR_parseBasis},
    {"PatchMesh", kPrimitive | kStopsOnFailure, QR_parsePatchMesh},
    {"NuPatch", kPrimitive | kStopsOnFailure, QR_parseNuPatch},
    {"Polygon", kPrimitive | kStopsOnFailure, QR_parsePolygon},
    {"SmoothPolygon", kPrimitive | kStopsOnFailure, QR_parseSmoothPolygon},
    {"Points", kPrimitive | kStopsOnFailure, QR_parseParticlePoints},
    {"Sphere", 0, Line<QR_parseSphere>},
    {"ShadingInterpolation", 0, ShadingInterpolation},
};
// clang-format on
static_assert(sizeof kRows / sizeof kRows[0] == 48, "the reader knows 48 request keywords");

// The number of the line that starts at `at`, counted from `start`: a line ends at LF, CR or CR LF.
long LineNumberAt(FILE* stream, long start, long at)
{
    // 0 stands for an unknown line, as when the stream cannot be positioned and start is -1.
    if (start < 0 || at < start || std::fseek(stream, start, SEEK_SET) != 0) {
        return 0;
    }
    long line = 1;
    int previous = 0;
    for (long i = start; i < at; ++i) {
        const int c = std::fgetc(stream);
        if (c == EOF) {
            break;
        }
        // An LF directly after a CR belongs to the same line end. In "a", CR, LF, "b" the offset
        // of b is 3: the CR raises the count to 2, the LF does not, and the answer is 2.
        if (c == '\r' || (c == '\n' && previous != '\r')) {
            ++line;
        }
        previous = c;
    }
    return line;
}

// A request the reader cannot take ends the reading: it says where, and the open frame is torn
// down unrendered, freeing every object read so far.
void StopAtBadRequest(QR_World* world, FILE* stream, long start, long at, const char* keyword)
{
    // Taken before the lines are counted, because the counting moves the stream.
    const long reached = std::ftell(stream);
    const long line = LineNumberAt(stream, start, at);
    if (reached >= 0) {
        std::fseek(stream, reached, SEEK_SET);  // the caller finds the stream where the reading stopped
    }
    char message[160];
    std::snprintf(message, sizeof message, "RIB line %ld: the %s request cannot be read; the frame ends here",
                  line, keyword);
    QR_RiErrorPrint(world, kRiFault, kRiError, message);
    // The flag must be up before QR_RiFrameEnd runs, because it is what makes the frame end
    // without rendering.
    world->fatalError = true;
    QR_RiFrameEnd(world);
}

}  // namespace

int QR_parseRIB(QR_World* world, FILE* stream)
{
    if (world == nullptr || stream == nullptr) {
        return 0;
    }
    // A world can be read into more than once, so what an earlier reading left behind is reset
    // here. settingsLocked is not touched, because the preview sets it before calling.
    world->fatalError = false;
    world->memoryExhausted = false;
    world->currentAttribute = 0;
    world->translationSum = {0, 0, 0};
    world->nextObjectId = 0;
    world->motionSampleCount = 1;

    world->startTime = std::time(nullptr);
    char began[80] = {}, message[128];
    struct tm local {};
    // The time goes into a local buffer, not the one shared by the whole process, since a reading
    // can run on its own thread. If the conversion fails, began stays empty and the message is
    // still printed.
    if (localtime_r(&world->startTime, &local) != nullptr) {
        std::strftime(began, sizeof began, "%c", &local);
    }
    std::snprintf(message, sizeof message, "Rendering began at %s", began);
    QR_RiErrorPrint(world, kRiFileOrStream, kRiInfo, message);

    // The stream need not stand at its beginning. If it cannot be positioned, size stays 0 and no
    // progress is reported.
    const long start = std::ftell(stream);
    long size = 0;
    if (start >= 0 && std::fseek(stream, 0, SEEK_END) == 0) {
        size = std::ftell(stream);
        std::fseek(stream, start, SEEK_SET);
    }
    world->startTime = std::time(nullptr);
    world->attributePending = false;
    world->currentAttribute = 0;

    char line[QR_RIB_LINE_SIZE];
    // The offset is taken before every fetch, so it marks the first byte of the current request
    // even when its reader goes on over further lines. An error message needs that offset for its
    // line number.
    for (long lineStart = std::ftell(stream); QR_platform_fgets(line, sizeof line, stream) != nullptr;
         lineStart = std::ftell(stream)) {
        // An error raised by an earlier request is noticed here, before the line just fetched is
        // acted on. This way out answers 0, unlike a request that cannot be read.
        if (world->fatalError) {
            QR_RiFrameEnd(world);
            return 0;
        }
        if (!world->settingsLocked) {
            QR_platform_multiTask(world);
        }
        if (world->host.ribProgress != nullptr && size > 0) {
            // The position is the one behind the line just fetched: 500 of 2000 bytes gives 0.25
            // and reports 25. The cast cuts off fractions.
            const float share = static_cast<float>(std::ftell(stream)) / static_cast<float>(size);
            world->host.ribProgress(static_cast<int>(share * 100.0f));
        }
        SplitWords(line, world->ribWords);
        const char* keyword = world->ribWords[0];
        for (const Row& row : kRows) {
            // Comparing the first character spares most string comparisons on each line. A blank
            // line has an empty keyword and matches no row, and an unknown keyword is likewise
            // passed over without a message.
            if (row.keyword[0] != keyword[0] || std::strcmp(keyword, row.keyword) != 0) {
                continue;
            }
            // The keyword has been found, so the search ends here even though its reader does not
            // run.
            if ((row.marks & kUnlockedOnly) != 0 && world->settingsLocked) {
                break;
            }
            if ((row.marks & kPrivateAttributes) != 0) {
                // The copy must come before the reader, which then changes a record that earlier
                // primitives do not share. An Opacity line after a Polygon thus leaves the
                // polygon's own opacity alone.
                QR_RiAttributeForChange(world);
            }
            if ((row.marks & kPrimitive) != 0) {
                // Set ahead of the reader, so the record counts as in use once a primitive has
                // been started, and the next change copies it.
                world->attributePending = true;
            }
            const int answer = row.read(line, world, stream);
            if ((row.marks & kStopsOnFailure) != 0 && answer != 0) {
                StopAtBadRequest(world, stream, start, lineStart, row.keyword);
                return answer;
            }
            break;
        }
    }
    return 0;
}

void* parseRIBThreadEntry(void*)
{
    QR_World* world = nullptr;
    // The world made here belongs to this function. Both the opened and the unopened file lead to
    // the QR_RiEnd below, and the answer of the reading is not passed on.
    QR_RiBegin(&world, nullptr);
    if (world == nullptr) {
        QR_RiErrorPrint(nullptr, kRiFault, kRiError, "RiBegin failed");
        return nullptr;
    }
    if (FILE* file = QR_platform_fopen(gFileName, "r")) {
        QR_parseRIB(world, file);
        std::fclose(file);
    } else {
        QR_RiErrorPrint(world, kRiFileOrStream, kRiError, "Unable to open file");
    }
    QR_RiEnd(world);
    return nullptr;
}

int QR_platform_SMP_previewRenderFile(FILE* rib, int, int xResolution, int, int yResolution,
                                      float displacementBound, float pixelSamples, float shadingRate, float,
                                      QR_World* world, QR_shaderTree* shader)
{
    // Kept apart from the parameter so that only a world made here is ended below. One passed in
    // stays with the caller, along with the settings made on it.
    QR_World* own = nullptr;
    if (world == nullptr) {
        QR_RiBegin(&own, nullptr);
        if (own == nullptr) {
            QR_RiErrorPrint(nullptr, kRiFault, kRiError, "RiBegin failed");
            return 1;
        }
        world = own;
    }
    // With the lock set, the Format, Display, PixelSamples and ShadingRate lines of the file are
    // skipped, so the values stored below hold throughout the reading.
    world->settingsLocked = true;
    world->previewFromFile = true;
    world->previewShaderTree = shader;
    // The root of the rate is stored, so a rate of 4 is kept as 2.
    world->previewShadingRate = std::sqrt(shadingRate);
    world->previewDisplacementBound = displacementBound;
    world->rasterResolution = {static_cast<float>(xResolution), static_cast<float>(yResolution)};
    world->pixelAspectRatio = 1.0f;
    world->displayType = 1;
    world->displayMode = 1;
    world->samplingRate = {pixelSamples, pixelSamples};
    // pixelSamples must not be zero. With 2 samples the step is 0.5 and the inset 0.25, half a
    // step.
    world->samplingRateStep = {1 / pixelSamples, 1 / pixelSamples};
    world->samplingRateInset = {0.5f / pixelSamples, 0.5f / pixelSamples};
    const int answer = QR_parseRIB(world, rib);
    if (own != nullptr) {
        QR_RiEnd(own);  // a world made here is not handed back
    }
    // On a failed reading the stream is not closed here and stays with the caller. After a good
    // one it is closed, and the result of closing becomes the answer, 0 for success.
    if (answer != 0) {
        return answer;
    }
    return std::fclose(rib);
}
