// QR_RiTokens: the world's table of declared parameter names, the 119 predeclared names with
// their process-wide token globals, and token/value parameter lists. The globals point into the
// declaration table of the world initialised last (or at static copies once it has ended); the
// renderer writes them under a lock of its own, so worlds may begin and end on any thread.
#pragma once

#include <cstdarg>

struct QR_World;

// Token/value pairs a variadic request collects at most; its arrays hold this many entries.
enum { QR_MAX_PARAMETERS = 1024 };

// The predeclared names in declaration order: X(global, name, declared type).
// One entry to a line; clang-format would run them together.
// clang-format off
#define QR_PREDECLARED_TOKENS(X)                                         \
    X(QR_RIFRAMEBUFFER, "framebuffer", "uniform string")                 \
    X(QR_RIFILE, "file", "uniform string")                               \
    X(QR_RIRGB, "rgb", "uniform string")                                 \
    X(QR_RIRGBA, "rgba", "uniform string")                               \
    X(QR_RIRGBZ, "rgbz", "uniform string")                               \
    X(QR_RIRGBAZ, "rgbaz", "uniform string")                             \
    X(QR_RIA, "a", "uniform string")                                     \
    X(QR_RIZ, "z", "uniform string")                                     \
    X(QR_RIAZ, "az", "uniform string")                                   \
    X(QR_RIPERSPECTIVE, "perspective", "uniform string")                 \
    X(QR_RIORTHOGRAPHIC, "orthographic", "uniform string")               \
    X(QR_RIHIDDEN, "hidden", "uniform string")                           \
    X(QR_RIPAINT, "paint", "uniform string")                             \
    X(QR_RICONSTANT, "constant", "uniform string")                       \
    X(QR_RISMOOTH, "smooth", "uniform string")                           \
    X(QR_RIORIGIN, "origin", "uniform string")                           \
    X(QR_RIFLATNESS, "flatness", "uniform float")                        \
    X(QR_RIMOTIONFACTOR, "motionfactor", "uniform float")                \
    X(QR_RITRIMDEVIATION, "trimdeviation", "uniform float")              \
    X(QR_RIFOV, "fov", "uniform float")                                  \
    X(QR_RIAMBIENTLIGHT, "ambientlight", "uniform string")               \
    X(QR_RIPOINTLIGHT, "pointlight", "uniform string")                   \
    X(QR_RIDISTANTLIGHT, "distantlight", "uniform string")               \
    X(QR_RISPOTLIGHT, "spotlight", "uniform string")                     \
    X(QR_RIINTENSITY, "intensity", "uniform float")                      \
    X(QR_RILIGHTCOLOR, "lightcolor", "uniform color")                    \
    X(QR_RIFROM, "from", "uniform point")                                \
    X(QR_RITO, "to", "uniform point")                                    \
    X(QR_RICONEANGLE, "coneangle", "uniform float")                      \
    X(QR_RICONEDELTAANGLE, "conedeltaangle", "uniform float")            \
    X(QR_RIBEAMDISTRIBUTION, "beamdistribution", "uniform float")        \
    X(QR_RIMATTE, "matte", "uniform string")                             \
    X(QR_RIMETAL, "metal", "uniform string")                             \
    X(QR_RISHINYMETAL, "shinymetal", "uniform string")                   \
    X(QR_RIPLASTIC, "plastic", "uniform string")                         \
    X(QR_RIPAINTEDPLASTIC, "paintedplastic", "uniform string")           \
    X(QR_RIKA, "ka", "varying float")                                    \
    X(QR_RIKD, "kd", "varying float")                                    \
    X(QR_RIKS, "ks", "varying float")                                    \
    X(QR_RIROUGHNESS, "roughness", "varying float")                      \
    X(QR_RISPECULARCOLOR, "specularcolor", "varying color")              \
    X(QR_RIKR, "kr", "varying float")                                    \
    X(QR_RITEXTURENAME, "texturename", "uniform string")                 \
    X(QR_RIDEPTHCUE, "depthcue", "uniform string")                       \
    X(QR_RIFOG, "fog", "uniform string")                                 \
    X(QR_RIBUMPY, "bumpy", "uniform string")                             \
    X(QR_RIMINDISTANCE, "mindistance", "uniform float")                  \
    X(QR_RIMAXDISTANCE, "maxdistance", "uniform float")                  \
    X(QR_RIBACKGROUND, "background", "uniform color")                    \
    X(QR_RIDISTANCE, "distance", "uniform float")                        \
    X(QR_RIAMPLITUDE, "amplitude", "uniform float")                      \
    X(QR_RIRASTER, "raster", "uniform string")                           \
    X(QR_RISCREEN, "screen", "uniform string")                           \
    X(QR_RICAMERA, "camera", "uniform string")                           \
    X(QR_RIWORLD, "world", "uniform string")                             \
    X(QR_RIOBJECT, "object", "uniform string")                           \
    X(QR_RIINSIDE, "inside", "uniform string")                           \
    X(QR_RIOUTSIDE, "outside", "uniform string")                         \
    X(QR_RILH, "lh", "uniform float")                                    \
    X(QR_RIRH, "rh", "uniform float")                                    \
    X(QR_RIP, "P", "varying point")                                      \
    X(QR_RIPZ, "Pz", "varying float")                                    \
    X(QR_RIPW, "Pw", "varying float")                                    \
    X(QR_RIN, "N", "varying point")                                      \
    X(QR_RINP, "Np", "uniform point")                                    \
    X(QR_RICS, "Cs", "varying color")                                    \
    X(QR_RIOS, "Os", "varying color")                                    \
    X(QR_RIS, "s", "varying float")                                      \
    X(QR_RIT, "t", "varying float")                                      \
    X(QR_RIST, "st", "varying float")                                    \
    X(QR_RIPREF, "PRef", "varying point")                                \
    X(QR_RIBILINEAR, "bilinear", "uniform string")                       \
    X(QR_RIBICUBIC, "cubic", "uniform string")                           \
    X(QR_RIPRIMITIVE, "primitive", "uniform string")                     \
    X(QR_RIINTERSECTION, "intersection", "uniform string")               \
    X(QR_RIUNION, "union", "uniform string")                             \
    X(QR_RIDIFFERENCE, "difference", "uniform string")                   \
    X(QR_RIPERIODIC, "periodic", "uniform string")                       \
    X(QR_RINONPERIODIC, "nonperiodic", "uniform string")                 \
    X(QR_RICLAMP, "clamp", "uniform string")                             \
    X(QR_RIBLACK, "black", "uniform string")                             \
    X(QR_RIIGNORE, "ignore", "uniform string")                           \
    X(QR_RIPRINT, "print", "uniform string")                             \
    X(QR_RIABORT, "abort", "uniform string")                             \
    X(QR_RIHANDLER, "handler", "uniform string")                         \
    X(QR_RICOMMENT, "comment", "uniform string")                         \
    X(QR_RISTRUCTURE, "structure", "uniform string")                     \
    X(QR_RIIDENTIFIER, "identifier", "uniform string")                   \
    X(QR_RINAME, "name", "uniform string")                               \
    X(QR_RISHADINGGROUP, "shadinggroup", "uniform string")               \
    X(QR_RILIMITS, "limits", "uniform string")                           \
    X(QR_RIBUCKETSIZE, "bucketsize", "uniform float")                    \
    X(QR_RIGRIDSIZE, "gridsize", "uniform float")                        \
    X(QR_RIRAYACCELERATOR, "rayaccelerator", "uniform string")           \
    X(QR_RINONE, "none", "uniform string")                               \
    X(QR_RIVOXEL, "voxel", "uniform string")                             \
    X(QR_RIHBVO, "hbvo", "uniform string")                               \
    X(QR_RIKDTREE, "kdtree", "uniform string")                           \
    X(QR_RIATMOSPHERE, "atmosphere", "uniform float")                    \
    X(QR_RIIRRADIANCE, "irradiance", "uniform string")                   \
    X(QR_RIMAXERROR, "maxError", "uniform float")                        \
    X(QR_RIMAXAOERROR, "maxAOError", "uniform float")                    \
    X(QR_RIMINSIZE, "minSize", "uniform float")                          \
    X(QR_RIMAXSIZE, "maxSize", "uniform float")                          \
    X(QR_RIGISTRENGTH, "strength", "uniform float")                      \
    X(QR_RIGISAMPLES, "nSamples", "uniform float")                       \
    X(QR_RIGIDEPTH, "depth", "uniform float")                            \
    X(QR_RIMAXRAYDEPTH, "maxraydepth", "uniform float")                  \
    X(QR_RISETTINGS, "settings", "uniform string")                       \
    X(QR_RIALLOWDISPLACEMENT, "allowDisplacement", "uniform string")     \
    X(QR_RIADDOUTLINES, "addOutlines", "uniform string")                 \
    X(QR_RISHADOWONLYRENDER, "shadowOnlyRender", "uniform string")       \
    X(QR_RIGIONLYRENDER, "giOnlyRender", "uniform string")               \
    X(QR_RIALLOWAUTOSIZEBUCKET, "allowAutoSizeBucket", "uniform string") \
    X(QR_RIMEMAVAILMINIMUM, "memAvailMinimum", "uniform float")          \
    X(QR_RIBUCKETRESIZEPCT, "bucketSizePct", "uniform float")            \
    X(QR_RISUPERSAMPLERAYS, "superSampleRays", "uniform float")          \
    X(QR_RIOCCLUSIONCULLING, "occlusionCulling", "uniform string")       \
    X(QR_RINUMTHREADS, "numThreads", "uniform float")
// clang-format on

#define QR_DECLARE_TOKEN_GLOBAL(global, name, type) extern char* global;
QR_PREDECLARED_TOKENS(QR_DECLARE_TOKEN_GLOBAL)
#undef QR_DECLARE_TOKEN_GLOBAL

// Empties the declaration table and declares the predeclared names in order, pointing each
// token global at its stored name.
void QR_RiInitTokens(QR_World* world);
// Appends a declaration and returns the stored name (cut to 31 bytes). The type code comes from
// the first of "float", "point", "color", "uniform string" found in `type`; none is a severe
// "Unknown declaration type" (code 3) leaving QR_TYPE_UNKNOWN. A full table is a severe
// "Too many declarations" (code 3) and gives null.
char* QR_RiDeclare(QR_World* world, const char* name, const char* type);
// Collects alternating token and value arguments up to the first null token or null value;
// *n counts the complete pairs, at most QR_MAX_PARAMETERS. The world is not used.
void QR_RiGetTokensAndParms(QR_World* world, int* n, char** tokens, void** values, va_list args);
// Collects the pairs of `args` as QR_RiGetTokensAndParms does and hands them to
// request(n, tokens, values): the body of every variadic request over its list form.
template <typename Request>
void QR_RiForwardPairs(QR_World* world, va_list args, Request&& request)
{
    char* tokens[QR_MAX_PARAMETERS];
    void* values[QR_MAX_PARAMETERS];
    int n = 0;
    QR_RiGetTokensAndParms(world, &n, tokens, values, args);
    request(n, tokens, values);
}
// The value of the first token equal to `name`; null when none matches or n <= 0.
void* QR_parse_getParmFromToken(const char* name, int n, char** tokens, void** values);
// Points the token globals that point into this world's table at static copies of their names.
void QR_RiForgetTokens(QR_World* world);
