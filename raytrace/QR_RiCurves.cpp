/*
 * Turns curve requests into curve objects in the world's list. Guide requests are first blended,
 * group by group, into plain point and width arrays, then take the same path as ordinary curves.
 * Inside a motion block the first request makes the objects, later ones reopen them by index, and
 * the last converts them. The world carries the sample number and first object index between
 * requests, so each must describe the same curves in the same order.
 */
#include "raytrace/QR_RiCurves.h"

#include "raytrace/QR_Curves.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiErrors.h"
#include "raytrace/QR_RiSpheres.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_World.h"

#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

// Null means the token is absent, which is how optional parameters are told apart. Neither element
// type nor length is checked here.
const float* Parm(const char* name, int n, char** tokens, void** values)
{
    return static_cast<const float*>(QR_parse_getParmFromToken(name, n, tokens, values));
}

// Counts the caller got wrong are refused before anything is made.
bool CountsAreSound(int ncurves, const int* nvertices)
{
    if (ncurves < 0 || (ncurves > 0 && nvertices == nullptr)) {
        return false;
    }
    // A negative count would move the point cursor backwards, so one bad entry refuses the whole
    // request.
    for (int j = 0; j < ncurves; ++j) {
        if (nvertices[j] < 0) {
            return false;
        }
    }
    return true;
}

// Mirrors next about end, giving the neighbour a Catmull-Rom segment needs beyond its last vertex:
// end 1 and next 3 give 2 * 1 - 3 = -1.
void Extrapolate(float* to, const float* end, const float* next)
{
    for (int c = 0; c < 3; ++c) {
        to[c] = 2 * end[c] - next[c];
    }
}

}  // namespace

int QR_RiCurvesV(QR_World* world, char*, int ncurves, int* nvertices, char*, int n, char** tokens,
                 void** values)
{
    if (world == nullptr || world->objects == nullptr) {
        return 2;
    }
    const float* P = Parm("P", n, tokens, values);
    if (P == nullptr) {
        QR_RiErrorPrint(world, kRiBadRequest, kRiError, "No P specified!");
        return 0;
    }
    if (!CountsAreSound(ncurves, nvertices)) {
        QR_RiErrorPrint(world, kRiRange, kRiError, "Bad parameter in RiCurves");
        return 0;
    }
    const float* width = Parm("width", n, tokens, values);
    const float* rootwidth = Parm("rootwidth", n, tokens, values);
    const float* tipwidth = Parm("tipwidth", n, tokens, values);
    const float* PRef = Parm("PRef", n, tokens, values);
    const float* stref = Parm("stref", n, tokens, values);

    const int32_t k = world->motionObjectSample;
    const long first = world->lastObjectIndex;
    // Counts the curves that got an object. Short curves take no index, so with first 10 and
    // vertex counts 4, 1, 4 the third curve is object 11.
    long made = 0;
    bool completed = false;
    QR_Object* object = nullptr;
    const float* point = P;
    for (int j = 0; j < ncurves; ++j) {
        const int nv = nvertices[j];
        const float* vertices = point;
        // Advanced before the skip below, so a short curve's points are stepped over and later
        // curves stay aligned.
        point += 3L * nv;
        if (nv < 2) {
            continue;
        }
        // Widths are scaled by 0.2, so the default equals a width of 1. A width wins over
        // rootwidth, and tipwidth counts only beside rootwidth.
        float root = 0.2f, tip = 0.2f;
        if (width != nullptr) {
            root = tip = 0.2f * width[j];
        } else if (rootwidth != nullptr) {
            root = 0.2f * rootwidth[j];
            tip = tipwidth != nullptr ? 0.2f * tipwidth[j] : root;
        }
        if (k > 0) {
            object = QR_ri_openObject(world, first + made);
            if (object == nullptr) {
                // More curves than the motion block's first request made objects for.
                QR_RiErrorPrint(world, kRiRange, kRiError, "Bad parameter in RiCurves");
                break;
            }
        } else {
            if (int code = QR_ri_newObject(world, &object); code != 0) {
                return code;
            }
            if (made == 0) {
                world->lastObjectIndex = world->objects->count - 1;
            }
        }
        ++made;
        // 4 given vertices fill slots 1 to 4 of 6, leaving 0 and 5 for the extrapolated ends.
        QR_CV* cv = QR_ri_newGrid(world, object, k, nv + 2, 1);
        if (cv == nullptr) {
            return 2;
        }
        if (stref != nullptr) {
            object->hasStref = 1;
            object->stref[0] = stref[2 * j];
            object->stref[1] = stref[2 * j + 1];
        }
        for (int i = 0; i < nv; ++i) {
            QR_CV& v = cv[i + 1];
            std::memcpy(v.P, vertices + 3 * i, sizeof v.P);
            // PRef has one point a curve, shared by all its vertices; without it each vertex takes
            // its own position.
            std::memcpy(v.Pref, PRef != nullptr ? PRef + 3 * j : v.P, sizeof v.Pref);
            // The objectId field carries the width here. The divisor is at least 1 because nv is
            // at least 2; root 0.2 and tip 0.1 over 3 vertices give 0.2, 0.15 and 0.1.
            v.objectId = static_cast<float>(static_cast<double>(i) / (nv - 1) * (tip - root) + root);
        }
        Extrapolate(cv[0].P, cv[1].P, cv[2].P);
        Extrapolate(cv[0].Pref, cv[1].Pref, cv[2].Pref);
        cv[0].objectId = cv[1].objectId;
        Extrapolate(cv[nv + 1].P, cv[nv].P, cv[nv - 1].P);
        Extrapolate(cv[nv + 1].Pref, cv[nv].Pref, cv[nv - 1].Pref);
        cv[nv + 1].objectId = cv[nv].objectId;
        // With motionSamples 2, the request at k 0 only fills its row; the one at k 1 goes on to
        // the conversion.
        if (k >= object->motionSamples - 1) {
            object->motionSamples = QR_ri_finalSamples(world);
            completed = true;
            if (int code = QR_patchMesh_copySample(world, object); code != 0) {
                QR_RiErrorPrint(world, kRiFault, kRiSevere, "Out of memory");
                return code;
            }
            if (int code = QR_curves_convertBicubicToBezier(world, object); code != 0) {
                QR_RiErrorPrint(world, kRiFault, kRiSevere, "Out of memory");
                return code;
            }
        }
    }
    // A completed request closes the block even where the transform gave more samples than it.
    world->motionObjectSample = completed || made == 0 ? 0 : k + 1;
    return 0;
}

int QR_RiCurves(QR_World* world, char* type, int ncurves, int* nvertices, char* wrap, ...)
{
    va_list args;
    va_start(args, wrap);
    int result = 0;
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        result = QR_RiCurvesV(world, type, ncurves, nvertices, wrap, n, tokens, values);
    });
    va_end(args);
    return result;
}

void QR_RiGuideCurvesV(QR_World* world, char* type, int, int nvertices, int ngroups, int nguides,
                       int* guideIndexes, int* curvesPerGroup, char* wrap, int n, char** tokens,
                       void** values)
{
    if (world == nullptr) {
        return;
    }
    // The blend below reads guides 0 and 1 unconditionally and has no form for more than four.
    if (nguides < 2 || nguides > 4 || nvertices < 1 ||
        (ngroups > 0 && (guideIndexes == nullptr || curvesPerGroup == nullptr))) {
        QR_RiErrorPrint(world, kRiRange, kRiWarning, "Bad parameter in RiGuideCurves");
        return;
    }
    QR_platform_srandom(world->random, 1234);
    const float* P = Parm("P", n, tokens, values);
    const float* width = Parm("width", n, tokens, values);
    if (P == nullptr || ngroups <= 0) {
        return;
    }
    char pToken[] = "P", widthToken[] = "width";
    for (int i = 0; i < ngroups; ++i) {
        const int m = curvesPerGroup[i];
        if (m <= 0) {
            continue;
        }
        const int* guides = guideIndexes + static_cast<long>(i) * nguides;
        // Guide 2 with 4 vertices a guide and v 1 is point 9, so its floats start at P + 27.
        auto vertex = [&](int guide, int v) {
            return P + 3 * (static_cast<long>(guides[guide]) * nvertices + v);
        };
        auto guideWidth = [&](int guide) { return width != nullptr ? width[guides[guide]] : 1.0f; };
        std::vector<float> points(static_cast<size_t>(m) * static_cast<size_t>(nvertices) * 3);
        std::vector<float> widths(static_cast<size_t>(m));
        std::vector<int> counts(static_cast<size_t>(m), nvertices);
        const float* g = vertex(0, 0);
        int c = 0;
        float* out = points.data();
        for (int curve = 0; curve < m; ++curve) {
            // The weights are drawn once a curve, so all its vertices keep the same place between
            // the guides. c has counted the vertices of the curves before it: with 4 vertices,
            // curve 2 has c 8, and a first guide point of (1.5, 2) gives lattice points (9, -6)
            // for e and (10, -6) for e1.
            const float e = QR_noise_jitter1D(static_cast<int>(c + g[0]), static_cast<int>(g[1] - c));
            const float e1 = QR_noise_jitter1D(static_cast<int>(c + g[1]), static_cast<int>(g[0] - c));
            const float e2 = e;  // the same lattice point as the two-guide blend
            for (int v = 0; v < nvertices; ++v, ++c, out += 3) {
                for (int a = 0; a < 3; ++a) {
                    const float g0 = vertex(0, v)[a], g1 = vertex(1, v)[a];
                    if (nguides == 2) {
                        out[a] = g0 + (g1 - g0) * e;
                        continue;
                    }
                    const float A = g0 + (g1 - g0) * e1;
                    const float g2 = vertex(2, v)[a];
                    if (nguides == 3) {
                        // The third guide's weight is squared: e2 0.5 gives it 0.25 and leaves
                        // 0.75 to the blend of the first two.
                        out[a] = A + (g2 - A) * e2 * e2;
                    } else {
                        // Bilinear over four guides: e1 0.25 and e2 0.5 weigh them 0.375, 0.125,
                        // 0.375 and 0.125.
                        const float B = g2 + (vertex(3, v)[a] - g2) * e1;
                        out[a] = A + (B - A) * e2;
                    }
                }
            }
            // Only the first two guides set the width, whatever nguides is.
            widths[static_cast<size_t>(curve)] =
                guideWidth(0) + (guideWidth(1) - guideWidth(0)) * (nguides == 2 ? e : e1);
        }
        // The pair list must end in a null of pointer type, since a variadic call does not convert
        // a bare 0.
        QR_RiCurves(world, type, m, counts.data(), wrap, pToken, points.data(), widthToken, widths.data(),
                    static_cast<char*>(nullptr));
    }
}

void QR_RiGuideCurves(QR_World* world, char* type, int unused, int nvertices, int ngroups, int nguides,
                      int* guideIndexes, int* curvesPerGroup, char* wrap, ...)
{
    va_list args;
    va_start(args, wrap);
    QR_RiForwardPairs(world, args, [&](int n, char** tokens, void** values) {
        QR_RiGuideCurvesV(world, type, unused, nvertices, ngroups, nguides, guideIndexes, curvesPerGroup,
                          wrap, n, tokens, values);
    });
    va_end(args);
}
