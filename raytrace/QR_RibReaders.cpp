// The request readers of the RIB reader: each picks its arguments out of the current line (and the
// lines it runs on to) and makes its request or writes the world or the current attribute record.
#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_RiShaders.h"
#include "raytrace/QR_RiSpheres.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_RiUnsupported.h"
#include "raytrace/QR_RibReader.h"
#include "raytrace/QR_RibValues.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// PolygonReader sizes its stack arrays with this and passes it to QR_parsePoints2 as the capacity:
// 32 vertices are accepted, while a list that goes on to a 33rd makes the reader answer null and
// the request 1.
constexpr int kMaxPolygonVertices = 32;
// Sizes the position buffer of QR_parseParticlePoints and bounds the counts and orders of
// QR_parseNuPatch. With both at the limit, a count plus an order is 2000000, which still fits an
// int.
constexpr int kMaxPoints = 1000000;
constexpr long kMaxPatchVertices = 1000000;  // a damaged count is refused before allocating
// HomeShader's snprintf cuts a longer path to this size, terminator included.
constexpr int kShaderPathSize = 1024;

// `word` without its first and last character (its quotes) into out (64 bytes).
void Unquote(const char* word, char* out, size_t size)
{
    // The two end characters are dropped without being looked at, so the word has to arrive with
    // its quotes: "plastic" with them is 9 characters and leaves the 7 between. A word of fewer
    // than two characters gives an empty string.
    const size_t length = std::strlen(word);
    if (length < 2) {
        out[0] = 0;
        return;
    }
    std::snprintf(out, size, "%.*s", static_cast<int>(length - 2), word + 1);
}

// The numbers after the keyword, as "%*s %f %f ..." (or "%*s [%f %f ...]" with `bracket`) reads
// them, through strtof: the hot lines of a scene file (colours, transforms) skip the formatted
// scanner. How many converted.
int KeywordNumbers(const char* line, bool bracket, float* out, int n)
{
    // The C locale's white space, as the formatted scanner skips it.
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // The keyword is whatever stands before the first white space, so the bracket has to be set
    // off from it: in "Color[1 0 0]" the skip swallows "Color[1", no bracket is found next, and
    // the answer is 0.
    const char* at = line;
    while (space(*at)) {
        ++at;
    }
    if (*at == 0) {
        return 0;
    }
    while (*at != 0 && !space(*at)) {
        ++at;
    }
    while (space(*at)) {
        ++at;
    }
    if (bracket) {
        if (*at != '[') {
            return 0;
        }
        ++at;
    }
    // from_chars does not stop at a terminator by itself; it needs the end of the text as a
    // pointer.
    const char* lineEnd = at + std::strlen(at);
    for (int i = 0; i < n; ++i) {
        while (space(*at)) {
            ++at;
        }
        // from_chars rounds as strtof does and reads the C form whatever the locale; what it
        // does not take (a plus sign, hexadecimal, where it stops at the x, a value out of
        // range) goes to strtof.
        float v = 0;
        const std::from_chars_result r = std::from_chars(at, lineEnd, v);
        if (r.ec == std::errc() && *r.ptr != 'x' && *r.ptr != 'X') {
            out[i] = v;
            at = r.ptr;
            continue;
        }
        char* end = nullptr;
        v = std::strtof(at, &end);
        // Nothing converted here, so i values were read and out[i] onwards is untouched. Callers
        // leave their arrays uninitialised and must compare the answer with n before using them.
        if (end == at) {
            return i;
        }
        out[i] = v;
        at = end;
    }
    return n;
}

// The n-th word of the line (0 the keyword), or null.
char* Word(char* line, int n)
{
    // Leading blanks go first, so that word 0 is the keyword on an indented line too. Without this
    // the first skip would move from the blanks to the keyword and the count would be one short.
    char* at = line;
    while (*at == ' ' || *at == '\t') {
        ++at;
    }
    for (int i = 0; i < n && at != nullptr; ++i) {
        at = QR_parse_skipWhiteSpace(at);
    }
    // A line that ends in its last word makes the skip answer null, while one with blanks after it
    // leaves the pointer on the terminator. Both mean that there is no n-th word.
    return at != nullptr && *at != 0 ? at : nullptr;
}

// A shader request with its parameters: the list begins at word `listWord` of the line.
template <typename Request>
int ShaderRequest(QR_World* world, char* line, const char* path, int listWord, Request&& request)
{
    // The conversion allocates the tokens and values, at most QR_MAX_PARAMETERS pairs, and they
    // are freed as soon as the request returns, so they are valid for the length of that call. A
    // line without a list gives a null word, which the conversion turns into n = 0, and the
    // request goes out without parameters.
    char* tokens[QR_MAX_PARAMETERS];
    void* values[QR_MAX_PARAMETERS];
    int n = 0;
    // After an undeclared token the request still goes out with the pairs converted before it.
    QR_parse_convertStringToTokenValuePairs(world, Word(line, listWord), &n, tokens, values);
    request(path, n, tokens, values);
    QR_parse_freeTokenValuePairs(world, n, tokens, values);
    return 0;
}

// The shader path of Atmosphere, Surface and Background: the home directory, then the name.
template <typename Request>
int HomeShader(char* line, QR_World* world, const char* form, Request&& request)
{
    // `form` has to limit its word to 63 characters to fit this buffer. A line without a name
    // makes no request and still answers 0.
    char word[64] = {}, name[64];
    if (std::sscanf(line, form, word) != 1) {
        return 0;
    }
    Unquote(word, name, sizeof name);
    char path[kShaderPathSize];
    // Nothing is put between the directory and the name, so any separator has to come from one of
    // the two strings. The parameter list is taken from word 2, after the keyword and the name.
    std::snprintf(path, sizeof path, "%s%s", QR_platform_getHomeDir(), name);
    return ShaderRequest(world, line, path, 2, request);
}

// Per motion sample: read the current line with read(), make the request; unless it is the last
// sample, the next line holds the next one.
template <typename Sample>
int PerSample(char* line, QR_World* world, FILE* stream, Sample&& sample)
{
    // Outside a motion block the count may be 0, and the line is then read once. With 3 samples
    // the callback runs for m = 0, 1 and 2 and two further lines are fetched, the last of them
    // staying in the buffer.
    const int samples = std::max(world->motionSampleCount, 1);
    for (int m = 0; m < samples; ++m) {
        sample(m);
        // The test for the last sample comes first, so the line after the final sample is left in
        // the stream for the next request. A stream that ends early keeps the samples made so far
        // and answers 0.
        if (m + 1 < samples && QR_platform_fgets(line, QR_RIB_LINE_SIZE, stream) == nullptr) {
            return 0;
        }
    }
    return 0;
}

// Shared by Transform and ConcatTransform, which differ in the request they pass. The sixteen
// numbers of a sample must stand on one line, as the scan does not go back to the stream.
template <typename Request>
int MatrixReader(char* line, QR_World* world, FILE* stream, Request&& request)
{
    return PerSample(line, world, stream, [&](int m) {
        float matrix[4][4];
        // Numbers the scan does not reach keep their identity values: a list of 12 leaves the last
        // row at 0 0 0 1. The request is made however many were converted.
        QR_matrix_build4x4IdentityMatrix(&matrix[0][0]);
        float* e = &matrix[0][0];
        std::sscanf(line, "%*s [%f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f]", e, e + 1, e + 2, e + 3,
                    e + 4, e + 5, e + 6, e + 7, e + 8, e + 9, e + 10, e + 11, e + 12, e + 13, e + 14, e + 15);
        // The request is not handed the sample number, so the index has to be in the world before
        // the call.
        world->motionSampleIndex = m;
        request(matrix);
    });
}

// Sets a named basis: kind, matrix and step; false for an unknown name.
bool NamedBasis(const char* name, int32_t* kind, float* matrix, int* step)
{
    struct Basis {
        const char* name;
        int step;
        int32_t kind;
        const float* matrix;
    };
    // Names are stored with their quotes because ribWords holds the words as they stand in the
    // line. An unquoted name therefore matches no row.
    static const Basis kBases[] = {
        {"\"hermite\"", 2, QR_BASIS_HERMITE, QR_BasisMatrix_Hermite},
        {"\"catmull-rom\"", 1, QR_BASIS_CATMULL_ROM, QR_BasisMatrix_CatmullRom},
        {"\"bezier\"", 3, QR_BASIS_BEZIER, QR_BasisMatrix_Bezier},
        {"\"b-spline\"", 1, QR_BASIS_BSPLINE, QR_BasisMatrix_BSpline},
    };
    for (const Basis& b : kBases) {
        if (std::strcmp(name, b.name) == 0) {
            *kind = b.kind;
            *step = b.step;
            std::memcpy(matrix, b.matrix, 16 * sizeof(float));
            return true;
        }
    }
    // Nothing has been written at this point, so an unknown name leaves the caller's kind, matrix
    // and step as they were.
    return false;
}

// After a list: "%d" at the position the list reader answered.
char* StepAfter(char* line, char* at, FILE* stream, int* step)
{
    // A null from the list reader is passed along, so a caller can chain the reads and test once
    // at the end.
    return at != nullptr ? QR_parseInt(line, at, stream, step) : nullptr;
}

// Polygon and SmoothPolygon: positions, normals and texture pairs, then the request.
template <typename Request>
int PolygonReader(char* line, FILE* stream, Request&& request)
{
    // Zeroed because a value that does not convert is skipped rather than stored, and its
    // component then stays 0.
    QR_point3 P[kMaxPolygonVertices] = {};
    QR_point3 N[kMaxPolygonVertices] = {};
    QR_texture2 st[kMaxPolygonVertices] = {};
    int n = 0;
    // Reading starts at the keyword, and the list reader jumps to just after the first opening
    // bracket. The n found here fixes the length of the two lists that follow: 4 vertices need 12
    // position, 12 normal and 8 texture numbers, and a list that closes sooner fails the request.
    char* at = QR_parsePoints2(line, line, stream, P, &n, kMaxPolygonVertices);
    if (at == nullptr || n <= 0) {
        return 1;
    }
    if ((at = QR_parseNormals2(line, at, stream, N, n)) == nullptr) {
        return 1;
    }
    if (QR_parseParams2(line, at, stream, st, n) == nullptr) {
        return 1;
    }
    // The request takes char**, which string literals cannot supply, hence the writable arrays.
    // Names and values all live on this stack frame and end with the call.
    char P_[] = "P", N_[] = "N", st_[] = "st";
    char* tokens[] = {P_, N_, st_};
    void* values[] = {P, N, st};
    request(n, 3, tokens, values);
    return 0;
}

}  // namespace

// ---- Single-line readers ----

int QR_parseVersion(char* line, QR_World* world)
{
    std::sscanf(line, "%*s %f", &world->ribVersion);
    // Text and constant are both rounded to float, so a line that says 3.03 compares equal and is
    // accepted. A line without a number is judged by the version already in the world.
    return world->ribVersion > 3.03f ? 1 : 0;
}

int QR_parseSides(char* line, QR_World* world)
{
    int sides = 0;
    if (std::sscanf(line, "%*s %d", &sides) == 1) {
        QR_RiSides(world, sides);
    }
    return 0;
}

int QR_parseProjection(char* line, QR_World* world)
{
    // The word is looked for anywhere in the line, so quotes around it do not matter.
    if (std::strstr(line, "perspective") != nullptr) {
        float fov = 0;
        // Without its field of view the line changes nothing.
        if (std::sscanf(line, "%*s %*s %*s [%f]", &fov) == 1) {
            char fovToken[] = "fov";
            char* tokens[] = {fovToken};
            void* values[] = {&fov};
            QR_RiProjectionV(world, "perspective", 1, tokens, values);
        }
        return 0;
    }
    // A line that does not mention perspective ends up here, whatever projection it names.
    QR_RiProjectionV(world, "orthographic", 0, nullptr, nullptr);
    return 0;
}

int QR_parseFormat(char* line, QR_World* world)
{
    // With settingsLocked set the stream cannot change the resolution, and the line still counts
    // as done.
    if (!world->settingsLocked) {
        // Scanned straight into the world: a line with one number changes x and leaves y, and
        // anything after the second number is ignored.
        std::sscanf(line, "%*s %f %f", &world->rasterResolution.x, &world->rasterResolution.y);
    }
    return 0;
}

int QR_parseDisplay(char* line, QR_World* world)
{
    // Scratch space in the world that QR_parsePixelFilter and QR_parseBasis also write, so the
    // words last no longer than the current request.
    char(&w)[4][64] = world->ribWords;
    // Cleared because sscanf leaves the words it does not reach alone; a missing type or mode
    // would otherwise be taken from an earlier line.
    w[0][0] = w[1][0] = w[2][0] = w[3][0] = 0;
    // The name is read whole between its quotes: an output path is often longer than a word, and
    // may hold blanks. The type and mode follow it as words.
    const char* open = std::strchr(line, '"');
    const char* close = open ? std::strchr(open + 1, '"') : nullptr;
    // Without a pair of quotes the line is split at white space and the name is the second word,
    // which loses its first and last characters in Unquote.
    if (close == nullptr) {
        std::sscanf(line, "%63s %63s %63s %63s", w[0], w[1], w[2], w[3]);
        Unquote(w[1], world->displayName, sizeof world->displayName);
    } else if (static_cast<size_t>(close - open - 1) >= sizeof world->displayName) {
        // A name as long as the buffer leaves no room for the terminator and is refused too. The
        // return comes before the type, mode and format are worked out, so those keep their
        // earlier values.
        world->displayName[0] = 0;
        QR_RiErrorPrint(world, kRiRange, kRiError,
                        "The display's name is longer than a path may be; nothing is written");
        return 0;
    } else {
        std::snprintf(world->displayName, sizeof world->displayName, "%.*s",
                      static_cast<int>(close - open - 1), open + 1);
        std::sscanf(line, "%63s", w[0]);
        // Scanning resumes after the closing quote, so blanks in the name do not shift the other
        // words: Display "my out.tif" "TIFF" "rgb" still puts the type in w[2] and the mode in
        // w[3]. w[1] stays empty on this path.
        std::sscanf(close + 1, "%63s %63s", w[2], w[3]);
    }
    world->displayType = std::strstr(w[2], "framebuffer") != nullptr ? 1 : 2;
    static const struct {
        const char* word;
        int32_t mode;
    } kModes[] = {{"\"rgb\"", 1},   {"\"argb\"", 1},  {"\"rgba\"", 1},  {"\"z\"", 2},
                  {"\"argbz\"", 4}, {"\"zrgba\"", 4}, {"\"rgbza\"", 4}, {"\"rgbaz\"", 4}};
    // The whole word is compared, quotes included. A mode that is missing or not in the table
    // leaves displayMode unchanged.
    for (const auto& m : kModes) {
        if (std::strcmp(w[3], m.word) == 0) {
            world->displayMode = m.mode;
        }
    }
    // The format is 2 unless the type names OpenEXR without also naming TIFF, so a framebuffer or
    // a missing type gets 2 as well.
    world->displayFormat = 2;
    if (std::strstr(w[2], "TIFF") == nullptr && std::strstr(w[2], "OpenEXR") != nullptr) {
        world->displayFormat = 1;
    }
    char type[64];
    std::snprintf(type, sizeof type, "%s", w[2]);
    const size_t length = std::strlen(type);
    // The quotes are removed only as a pair. A bare type, or one cut at 63 characters and so
    // without its closing quote, is passed on as it is.
    const bool quoted = length >= 2 && type[0] == '"' && type[length - 1] == '"';
    if (quoted) {
        type[length - 1] = '\0';
    }
    QR_WarnUnwrittenDisplay(world, quoted ? type + 1 : type);
    return 0;
}

int QR_parseBucketSize(char* line, QR_World* world)
{
    float x = 0, y = 0;
    // Written as !(x >= 1) rather than x < 1 so that a NaN, which %f can read, is refused as well.
    if (std::sscanf(line, "%*s %*s %*s [%f %f]", &x, &y) != 2 || !(x >= 1) || !(y >= 1)) {
        return 0;  // a size below one pixel would divide the image into nothing
    }
    world->bucketSize = {x, y};
    // A partly filled bucket at the edge counts as a whole one: 100 pixels in buckets of 32 give
    // 3.125 and so 4, while 64 pixels give exactly 2 and stay 2.
    auto roundUp = [](float q) {
        const int whole = static_cast<int>(q);
        return q > 0 && q != static_cast<float>(whole) ? whole + 1 : whole;
    };
    // The counts use the resolution as it stands when this line is read; QR_parseFormat does not
    // work them out again.
    world->bucketsAcross = roundUp(world->rasterResolution.x / x);
    world->bucketsDown = roundUp(world->rasterResolution.y / y);
    world->bucketsTotal = world->bucketsAcross * world->bucketsDown;
    return 0;
}

int QR_parseGridSize(char* line, QR_World* world)
{
    // The limit is applied when this line supplied a number: 20000 is stored, brought down to
    // 16384 and reported. Without a number the earlier size stays and no warning is given.
    if (std::sscanf(line, "%*s %*s %*s [%d]", &world->gridSize) == 1 && world->gridSize > 16384) {
        world->gridSize = 16384;
        QR_RiErrorPrint(world, kRiRange, kRiWarning, "Maximum gridsize exceeded. Clamping value.");
    }
    return 0;
}

int QR_parseMaxRayDepth(char* line, QR_World* world)
{
    // A depth of 0 or less is raised to 1 with a warning; a line without a number changes nothing.
    if (std::sscanf(line, "%*s %*s %*s [%d]", &world->maxRayDepth) == 1 && world->maxRayDepth < 1) {
        world->maxRayDepth = 1;
        QR_RiErrorPrint(world, kRiRange, kRiWarning, "Maximum ray depth must be at least one.");
    }
    return 0;
}

int QR_parseSamplingRate(char* line, QR_World* world)
{
    std::sscanf(line, "%*s %f %f", &world->samplingRate.x, &world->samplingRate.y);
    return 0;
}

int QR_parseShadingRate(char* line, QR_World* world)
{
    // Unlike the readers that drop an incomplete line, this one makes its request regardless, with
    // a rate of 1 when no number is found.
    float rate = 1.0f;
    std::sscanf(line, "%*s %f", &rate);
    QR_RiShadingRate(world, rate);
    return 0;
}

int QR_parsePixelFilter(char* line, QR_World* world)
{
    char(&w)[4][64] = world->ribWords;
    std::sscanf(line, "%63s %63s %f %f", w[0], w[1], &world->filterWidth.x, &world->filterWidth.y);
    static const char* const kFilters[] = {"box", "triangle", "catmull-rom", "gaussian", "sinc"};
    // The stored filter is the position in the list plus one, so "catmull-rom" gives 3, and the
    // order of the names must not change. A substring test lets the name match with or without
    // quotes.
    for (int i = 0; i < 5; ++i) {
        if (std::strstr(w[1], kFilters[i]) != nullptr) {
            world->filter = i + 1;
            break;
        }
    }
    return 0;
}

int QR_parseDisplacementBounds(char* line, QR_World* world)
{
    float bound = 0;
    // The record is asked for after the number has converted, so a malformed line does not touch
    // the attributes.
    if (std::sscanf(line, "%*s %*s %*s [%f]", &bound) == 1) {
        if (QR_Attribute* record = QR_RiAttributeForChange(world)) {
            record->displacementBounds = bound;
        }
    }
    return 0;
}

int QR_parseColor(char* line, QR_World* world)
{
    float rgb[3];
    // All three components or no request: a shorter list leaves part of rgb uninitialised.
    if (KeywordNumbers(line, true, rgb, 3) == 3) {
        QR_RiColor(world, rgb);
    }
    return 0;
}

int QR_parseOpacity(char* line, QR_World* world)
{
    float rgb[3];
    if (KeywordNumbers(line, true, rgb, 3) == 3) {
        QR_RiOpacity(world, rgb);
    }
    return 0;
}

int QR_parseBound(char* line, QR_World* world)
{
    float b[6];
    // Read into locals first, so a list of fewer than six numbers leaves the record's bounds as
    // they were.
    if (std::sscanf(line, "%*s [%f %f %f %f %f %f]", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6) {
        if (QR_Attribute* record = QR_RiAttributeForChange(world)) {
            record->bound0 = {b[0], b[1], b[2]};
            record->bound1 = {b[3], b[4], b[5]};
        }
    }
    return 0;
}

int QR_parseSphere(char* line, QR_World* world)
{
    float radius = 0, zmin = 0, zmax = 0, sweep = 0;
    // The literal keyword in the format does not skip white space, so the line must begin with
    // "Sphere" itself. All four numbers are required, and parameters after them are not passed on.
    if (std::sscanf(line, "Sphere %f %f %f %f", &radius, &zmin, &zmax, &sweep) == 4) {
        QR_RiSphereV(world, radius, zmin, zmax, sweep, 0, nullptr, nullptr);
    }
    return 0;
}

int QR_parseAtmosphere(char* line, QR_World* world)
{
    // The lock is tested before anything is read, so a locked world keeps its atmosphere and the
    // line still answers 0.
    if (world->settingsLocked) {
        return 0;
    }
    return HomeShader(line, world, "Atmosphere %63s", [&](const char* path, int n, char** t, void** v) {
        QR_RiAtmosphereV(world, path, n, t, v);
    });
}

int QR_parseSurface(char* line, QR_World* world)
{
    // Format, Atmosphere, Surface and Background observe this lock; lights, attributes and
    // displacements from the stream still go through.
    if (world->settingsLocked) {
        return 0;
    }
    return HomeShader(line, world, "Surface %63s", [&](const char* path, int n, char** t, void** v) {
        QR_RiSurfaceV(world, path, n, t, v);
    });
}

int QR_parseBackground(char* line, QR_World* world)
{
    if (world->settingsLocked) {
        return 0;
    }
    return HomeShader(line, world, "Background %63s", [&](const char* path, int n, char** t, void** v) {
        QR_RiBackgroundV(world, path, n, t, v);
    });
}

int QR_parseLight(char* line, QR_World* world)
{
    char word[64] = {}, name[64];
    int number = 0;
    if (std::sscanf(line, "LightSource %63s %d", word, &number) < 1) {
        return 0;
    }
    Unquote(word, name, sizeof name);
    // The list begins at word 3 because the light's number is word 2, as in: LightSource
    // "distantlight" 1 "intensity" [0.5]. The name goes out without the home directory in front.
    return ShaderRequest(world, line, name, 3, [&](const char* path, int n, char** t, void** v) {
        QR_RiLightSourceV(world, path, n, t, v);
    });
}

int QR_parseAttribute(char* line, QR_World* world)
{
    char word[64] = {}, name[64];
    if (std::sscanf(line, "Attribute %63s", word) != 1) {
        return 0;
    }
    Unquote(word, name, sizeof name);
    return ShaderRequest(world, line, name, 2, [&](const char* path, int n, char** t, void** v) {
        QR_RiAttributeV(world, path, n, t, v);
    });
}

int QR_parseDisplacement(char* line, QR_World* world)
{
    char word[64] = {}, name[64];
    // A missing name answers 1 here, where the other shader readers answer 0.
    if (std::sscanf(line, "%*s %63s", word) != 1) {
        return 1;
    }
    Unquote(word, name, sizeof name);
    // The record is taken before the request so that its displacement slot can be examined
    // afterwards; this is how a failed load is noticed.
    QR_Attribute* record = QR_RiAttributeForChange(world);
    if (record == nullptr) {
        return 1;
    }
    QR_RiDisplacementV(world, name, 0, nullptr, nullptr);
    // The request empties the slot when the file is not found.
    return record->displacement.numNodes > 0 ? 0 : 1;
}

// ---- Running-on readers ----

int QR_parseTransform(char* line, QR_World* world, FILE* stream)
{
    return MatrixReader(line, world, stream, [&](float m[4][4]) { QR_RiTransform(world, m); });
}

int QR_parseConcatTransform(char* line, QR_World* world, FILE* stream)
{
    return MatrixReader(line, world, stream, [&](float m[4][4]) { QR_RiConcatTransform(world, m); });
}

int QR_parseRotate(char* line, QR_World* world, FILE* stream)
{
    return PerSample(line, world, stream, [&](int m) {
        // The index is set before the numbers are checked. A sample with fewer than four makes no
        // request, but the samples after it keep their own places.
        world->motionSampleIndex = m;
        float v[4];
        if (KeywordNumbers(line, false, v, 4) == 4) {
            QR_RiRotate(world, v[0], v[1], v[2], v[3]);
        }
    });
}

int QR_parseScale(char* line, QR_World* world, FILE* stream)
{
    return PerSample(line, world, stream, [&](int m) {
        world->motionSampleIndex = m;
        float v[3];
        // As in Rotate, an incomplete sample is passed over and the next line is still read for
        // the sample after it.
        if (KeywordNumbers(line, false, v, 3) == 3) {
            QR_RiScale(world, v[0], v[1], v[2]);
        }
    });
}

int QR_parseTranslate(char* line, QR_World* world, FILE* stream)
{
    return PerSample(line, world, stream, [&](int m) {
        world->motionSampleIndex = m;
        float v[3];
        if (KeywordNumbers(line, false, v, 3) == 3) {
            QR_RiTranslate(world, v[0], v[1], v[2]);
        }
    });
}

int QR_parseBasis(char* line, QR_World* world, FILE* stream)
{
    QR_Attribute* record = QR_RiAttributeForChange(world);
    if (record == nullptr) {
        return 1;
    }
    // A bracket means the matrices are written out: u matrix, u step, v matrix, v step, possibly
    // over several lines. Otherwise the line names its bases.
    if (std::strchr(line, '[') != nullptr) {
        // Read into locals first: a list that ends early leaves both matrices as they were.
        float u[16], v[16];
        std::memcpy(u, record->cbMat_u, sizeof u);
        std::memcpy(v, record->cbMat_v, sizeof v);
        int uStep = record->uStep, vStep = record->vStep;
        char* at = QR_parseFloats(line, line, stream, u, 16);
        at = StepAfter(line, at, stream, &uStep);
        at = at != nullptr ? QR_parseFloats(line, at, stream, v, 16) : nullptr;
        if (at == nullptr) {
            return 1;
        }
        // The last step is optional: if no number follows the second matrix, vStep keeps the
        // record's value.
        std::sscanf(at, "%d", &vStep);
        std::memcpy(record->cbMat_u, u, sizeof u);
        std::memcpy(record->cbMat_v, v, sizeof v);
        record->uStep = uStep;
        record->vStep = vStep;
        return 0;
    }
    char(&w)[4][64] = world->ribWords;
    int uStep = record->uStep, vStep = record->vStep;
    // An empty word matches no named basis, so a line that stops early leaves the remaining
    // direction alone.
    w[0][0] = w[1][0] = 0;
    std::sscanf(line, "Basis %63s %d %63s %d", w[0], &uStep, w[1], &vStep);
    // Runs after the scan on purpose: the step of a known name replaces the number in the line, so
    // "bezier" gives 3 even where the line says 1. With an unknown name the scanned step is used
    // with the matrix already in the record.
    NamedBasis(w[0], &record->uBasis, record->cbMat_u, &uStep);
    NamedBasis(w[1], &record->vBasis, record->cbMat_v, &vStep);
    record->uStep = uStep;
    record->vStep = vStep;
    return 0;
}

int QR_parsePatchMesh(char* line, QR_World* world, FILE* stream)
{
    QR_Object* object = nullptr;
    if (int code = QR_objects_add(world, &object); code != 0) {
        return code;
    }
    object->objectId = world->nextObjectId++;
    // A negative index would turn into a huge unsigned number, so it becomes 0 first.
    object->attribute = static_cast<uint32_t>(std::max(world->currentAttribute, 0));
    const QR_Attribute* record = QR_currentAttribute(world);
    // A moving transform needs a grid for each of its samples even when the mesh is given once:
    // with 3 transform samples and no motion block, 3 grids are allocated and 1 is read below.
    const int32_t samples =
        std::max({record != nullptr ? record->objectToWorld.samples : 1, world->motionSampleCount, 1});
    // The object is already in the world, so once it has been added a failure has to leave through
    // here to take it out again.
    auto fail = [&](int code) {
        QR_objects_remove(world, object);  // never handed on
        return code;
    };
    object->grids = static_cast<QR_patchSample*>(
        QR_platform_calloc(world, static_cast<unsigned long>(samples), sizeof(QR_patchSample)));
    if (object->grids == nullptr) {
        return fail(2);
    }
    // Set after the allocation succeeded, so the count does not describe an array that is missing.
    object->motionSamples = samples;
    bool bilinear = false;
    const int given = std::max(world->motionSampleCount, 1);
    for (int m = 0; m < given && m < samples; ++m) {
        char type[64] = {}, skipped[64];
        int nu = 0, nv = 0;
        char* at = Word(line, 1);
        if (at == nullptr) {
            return fail(1);  // the type must be on the keyword's line
        }
        // The order is type, nu, wrap, nv, wrap and the name of the list; the wrap words and that
        // name are read and dropped. A null from one reader passes through the rest, so a single
        // test after them is enough.
        at = QR_parseToken(line, at, stream, type);
        at = QR_parseInt(line, at, stream, &nu);
        at = QR_parseToken(line, at, stream, skipped);
        at = QR_parseInt(line, at, stream, &nv);
        at = QR_parseToken(line, at, stream, skipped);
        at = QR_parseToken(line, at, stream, skipped);
        if (at == nullptr) {
            return fail(1);
        }
        bilinear = std::strstr(type, "bilinear") != nullptr;
        // The smallest mesh is one patch: 2 by 2 corners when bilinear, 4 by 4 control points when
        // bicubic.
        const int minimum = bilinear ? 2 : 4;
        if (nu < minimum || nv < minimum || static_cast<long>(nu) * nv > kMaxPatchVertices) {
            return fail(1);
        }
        const long count = static_cast<long>(nu) * nv;
        auto* cv =
            static_cast<QR_CV*>(QR_platform_calloc(world, static_cast<unsigned long>(count), sizeof(QR_CV)));
        if (cv == nullptr) {
            return fail(2);
        }
        // Stored before the points are read, so that a failure in the list finds the vertices
        // attached to the object being removed.
        object->grids[m] = {nu, nv, cv};
        at = QR_parsePoints(line, at, stream, cv, static_cast<int>(count));
        if (at == nullptr) {
            return fail(1);
        }
        // The next sample starts on a new line with the whole request again, type and counts
        // included. Here a stream that ends too soon fails the request, where PerSample would
        // answer 0.
        if (m + 1 < given && QR_platform_fgets(line, QR_RIB_LINE_SIZE, stream) == nullptr) {
            return fail(1);
        }
    }
    // Must come before the conversion, since fewer meshes may have been read than there are grids.
    if (int code = QR_patchMesh_copySample(world, object); code != 0) {
        return fail(code);
    }
    // `bilinear` holds the type of the last sample read, and that decides the conversion for the
    // whole object.
    const int code = bilinear ? QR_patchMesh_convertBilinearToBezier(world, object)
                              : QR_patchMesh_convertBicubicToBezier(world, object);
    return code != 0 ? fail(code) : 0;
}

int QR_parseNuPatch(char* line, QR_World* world, FILE* stream)
{
    int nu = 0, uorder = 0, nv = 0, vorder = 0;
    float umin = 0, umax = 0, vmin = 0, vmax = 0;
    char* at = Word(line, 1);
    at = QR_parseInt(line, at, stream, &nu);
    at = QR_parseInt(line, at, stream, &uorder);
    // Checked before the knot vector is sized. A direction has as many knots as points plus order:
    // 4 points of order 4 take 8.
    if (at == nullptr || nu <= 0 || uorder <= 0 || nu > kMaxPoints || uorder > kMaxPoints) {
        return 1;
    }
    std::vector<float> uknot(static_cast<size_t>(nu + uorder));
    at = QR_parseFloats(line, at, stream, uknot.data(), nu + uorder);
    at = QR_parseFloat(line, at, stream, &umin);
    at = QR_parseFloat(line, at, stream, &umax);
    at = QR_parseInt(line, at, stream, &nv);
    at = QR_parseInt(line, at, stream, &vorder);
    // The limit on the product also keeps nu * nv within an int where the points are read below.
    if (at == nullptr || nv <= 0 || vorder <= 0 || nv > kMaxPoints || vorder > kMaxPoints ||
        static_cast<long>(nu) * nv > kMaxPatchVertices) {
        return 1;
    }
    std::vector<float> vknot(static_cast<size_t>(nv + vorder));
    at = QR_parseFloats(line, at, stream, vknot.data(), nv + vorder);
    at = QR_parseFloat(line, at, stream, &vmin);
    at = QR_parseFloat(line, at, stream, &vmax);
    // Skips the name of the point list. The bracket has to be on the line where reading now
    // stands, as no further line is fetched to find it.
    if (at == nullptr || (at = std::strchr(at, '[')) == nullptr) {
        return 1;
    }
    std::vector<QR_point4> points(static_cast<size_t>(nu) * static_cast<size_t>(nv));
    // Points have four components, so a patch of 4 by 4 takes 64 numbers; a list that closes
    // sooner fails the request.
    if (QR_parseNuPoints(line, at, stream, points.data(), nu * nv) == nullptr) {
        return 1;
    }
    // The cast matters in a variable argument list: a plain 0 would be passed as an int, not as
    // the null pointer that ends the parameters. The vectors are released when this function
    // returns.
    QR_RiNuPatch(world, nu, uorder, uknot.data(), umin, umax, nv, vorder, vknot.data(), vmin, vmax, "Pw",
                 points.data(), static_cast<char*>(nullptr));
    return 0;
}

int QR_parsePolygon(char* line, QR_World* world, FILE* stream)
{
    return PolygonReader(line, stream, [&](int nverts, int n, char** tokens, void** values) {
        QR_RiPolygonV(world, nverts, n, tokens, values);
    });
}

int QR_parseSmoothPolygon(char* line, QR_World* world, FILE* stream)
{
    return PolygonReader(line, stream, [&](int nverts, int n, char** tokens, void** values) {
        QR_RiSmoothPolygonV(world, nverts, n, tokens, values);
    });
}

int QR_parseParticlePoints(char* line, QR_World* world, FILE* stream)
{
    const int samples = std::max(world->motionSampleCount, 1);
    for (int m = 0; m < samples; ++m) {
        // The number of points is known only when the list closes, so room for the largest list is
        // taken first; the widths can then be sized to the n that was read.
        auto* P = static_cast<QR_point3*>(QR_platform_malloc(world, kMaxPoints * sizeof(QR_point3)));
        if (P == nullptr) {
            return 2;
        }
        int n = 0;
        char* at = QR_parsePoints2(line, line, stream, P, &n, kMaxPoints);
        if (at == nullptr || n <= 0) {
            QR_platform_free(world, P);
            return 1;
        }
        auto* width =
            static_cast<float*>(QR_platform_malloc(world, static_cast<unsigned long>(n) * sizeof(float)));
        if (width == nullptr) {
            QR_platform_free(world, P);
            return 2;
        }
        // One width per point is required. The request is made if they could all be read, and both
        // buffers are released before the result is looked at, so neither outcome leaks them.
        const bool read = QR_parseFloats(line, at, stream, width, n) != nullptr;
        if (read) {
            char P_[] = "P", width_[] = "width";
            char* tokens[] = {P_, width_};
            void* values[] = {P, width};
            QR_RiPointsV(world, n, 2, tokens, values);
        }
        QR_platform_free(world, P);
        QR_platform_free(world, width);
        if (!read) {
            return 1;
        }
        // Points of earlier samples have already been requested when the stream ends here, and
        // they stay; the answer is still 1.
        if (m + 1 < samples && QR_platform_fgets(line, QR_RIB_LINE_SIZE, stream) == nullptr) {
            return 1;
        }
    }
    return 0;
}
