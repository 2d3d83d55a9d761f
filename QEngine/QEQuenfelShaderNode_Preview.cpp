// The node preview: a node's output drawn pixel by pixel on a synthetic flat swatch or sphere by
// calling its renderer evaluator in a private renderer world; no geometry is rendered.
#include "QEngine/QEQuenfelShaderNode.h"

#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_Offscreen.h"
#include "QEngine/QELight.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "raytrace/QR_Directions.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

bool CheckIsLightingBased(const char* kind);

namespace {
const char* const kQEQuenfelShaderNodePreviewSrc = "QEngine/QEQuenfelShaderNode";

constexpr double kSphereS = 0.5001;  // off the exact centre, so no pixel meets the pole
constexpr double kSphereT = 0.5003;
constexpr float kBGZ = -30.0f;
// Cosine limit for flipping a refined normal: between unit vectors, -0.5 is an angle of 120
// degrees.
constexpr float kDotCut = -0.5f;
const QR_point3 kEye{0, 0, 250};

// A zero vector comes back as zero instead of being divided by its length. The sum is taken in
// double, so large float components don't overflow when squared.
QR_point3 Unit(QR_point3 v)
{
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    return length > 0 ? QR_point3{float(v.x / length), float(v.y / length), float(v.z / length)}
                      : QR_point3{0, 0, 0};
}

QR_point3 Minus(QR_point3 a, QR_point3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

QR_point3 Times(QR_point3 a, float k)
{
    return {a.x * k, a.y * k, a.z * k};
}

// The sphere's normal at (s, t); *reflected when a corner point was mirrored onto the sphere.
QR_point3 SphereNormal(float s, float t, bool mirrorCorners, bool* reflected)
{
    // Maps 0..1 to about -1..1, so s = 1 gives 2 * (1 - 0.5001) = 0.9998.
    double X = 2 * (s - kSphereS), Y = 2 * (t - kSphereT);
    const double r = std::sqrt(X * X + Y * Y);
    bool mirrored = false;
    if (mirrorCorners && r > 1) {
        // Moves a point at radius r to radius 2 - r on the same ray: X = 1.25, Y = 0 becomes X =
        // 0.75. The corners lie at r of about 1.41, so they land near 0.59, well inside the disc.
        X = 2 * X / r - X;
        Y = 2 * Y / r - Y;
        mirrored = true;
    }
    if (reflected != nullptr)
        *reflected = mirrored;
    // Without mirroring, a point outside the disc has a negative z2. Its z is then set to 0 and
    // Unit pulls it back to the rim.
    const double z2 = 1 - X * X - Y * Y;
    return Unit(QR_point3{float(X), float(Y), float(z2 > 0 ? std::sqrt(z2) : 0)});
}

enum class Shape { kSwatch, kSphere, kBackground };

// The normal matters only for the sphere, which gets radius 50 after the final scaling. The swatch
// is tilted: its z runs from -100 at s = 0 to 0 at s = 1. The background is a flat plane at z =
// -300, with y growing with t where the swatch's y falls.
QR_point3 PointAt(Shape shape, float s, float t, QR_point3 normal)
{
    QR_point3 p;
    if (shape == Shape::kBackground)
        p = {10 * s - 5, 10 * t - 5, kBGZ};
    else if (shape == Shape::kSphere)
        p = Times(normal, 5);
    else
        p = {10 * s - 5, 5 - 10 * t, 10 * s - 10};
    return Times(p, 10);
}

// Every light of the scene with its image-based coefficients recomputed from its image as it now is.
void RefreshImageLights(QEScene* scene)
{
    // The list is made for this call and deleted below. NthItem counts from 1.
    if (BDynamicArray<QEActor3D*>* actors = scene->CreateAllActorList()) {
        for (int32_t i = 1; i <= actors->Count(); ++i)
            if (auto* light = dynamic_cast<QELight*>(actors->NthItem(i))) {
                light->mImageCoefficientsStale = 1;
                ComputeIBLCoefficients(light, false);
            }
        delete actors;
    }
}

// The renderer's node of the given internal name in the tree, or null.
SMP_node* FindRendererNode(QR_shaderTree* tree, const char* name)
{
    SMP_node* record = nullptr;
    for (int i = 0; i < tree->numNodes && record == nullptr; ++i)
        if (tree->nodes[i].data != nullptr && std::strcmp(tree->nodes[i].data->name, name ? name : "") == 0)
            record = &tree->nodes[i];
    return record;
}

// The preview's opaque pixel word (0xFF, red, green, blue from the top byte down): each channel
// clamped to 0..1, times its opacity, raised to the gamma exponent.
uint32_t PreviewPixel(const QR_rgbColor& c, const QR_rgbColor& Oi, float exponent)
{
    uint32_t bytes[3];
    for (int k = 0; k < 3; ++k) {
        // Indexing from r relies on r, g and b being adjacent floats. fmax turns a NaN colour into
        // 0.
        const float clamped = std::fmin(1.0f, std::fmax(0.0f, (&c.r)[k])) * (&Oi.r)[k];
        // With opacity 1, a channel of 0.5 gives 127.5 and is stored as 127 at exponent 1; at
        // exponent 1/2.2 it gives about 186.
        const double v = std::pow(double(clamped), double(exponent)) * 255;
        // The test also catches NaN, which must not be converted to an integer.
        bytes[k] = v > 0 ? uint32_t(v) : 0;
    }
    return 0xFF000000u + bytes[0] * 65536u + bytes[1] * 256u + bytes[2];
}

}  // namespace

// Returns 0 when the preview is drawn or there is nothing to draw into, and a negative code for
// each kind of failure. A non-null linearColours must have room for W * H * 3 floats, filled from
// the top row down.
int QEQuenfelShaderNode::RenderPreviewOffscreen(CPB_Offscreen* offscreen, long frame, bool mirrorCorners,
                                                bool flatSwatch, float* linearColours)
{
    const bool lighting = CheckIsLightingBased(GetComponentName());
    QEScene* current = QEScene::msCurrentScene;
    if (current != nullptr && lighting) {
        // A lighting node's preview is lit by the scene's image-based lights as they now are.
        RefreshImageLights(current);
    }
    if (mTree == nullptr)
        return -1;
    if (offscreen == nullptr || !offscreen->mAllocated)
        return 0;
    const long W = long(offscreen->mWidth), H = long(offscreen->mHeight);
    if (W <= 0 || H <= 0)
        return 0;

    // Held by a unique_ptr so that each return below, including the error codes and the catch,
    // releases the bridge.
    std::unique_ptr<QEQuenfelInterface> bridge;
    try {
        // The preview's own bridge for the current scene: its end releases the renderer trees it
        // made for the scene's materials, which the scene's bridge then makes again for its world.
        bridge = std::make_unique<QEQuenfelInterface>(current);
        // A failed start is thrown so that it ends in the catch below and returns -6.
        if (bridge->InitMinimalScene(W, H, current, true) != 0 ||
            bridge->BeginMinimalScene(W, H, current, true, flatSwatch) != 0)
            throw std::bad_alloc();
        // Stays 1, meaning no correction, unless the scene uses a positive gamma; a gamma of 2.2
        // gives about 0.4545.
        float exponent = 1;
        if (current != nullptr && current->mQuenfelInterface != nullptr) {
            const QEQuenfelOptions* from = current->mQuenfelInterface->QuenfelOptionsPtr();
            QEQuenfelOptions* to = bridge->QuenfelOptionsPtr();
            to->gamma = from->gamma;
            to->useGamma = from->useGamma;
            if (from->useGamma && from->gamma > 0)
                exponent = 1 / from->gamma;
        }
        MEMaterial* material = mTree->mMaterial;
        if (material == nullptr) {
            PB_CallAssert_(kQEQuenfelShaderNodePreviewSrc, __LINE__);
            return -2;
        }
        // Comes before the tree lookup, so that the tree and the record found in it are the ones
        // in place after the update.
        bridge->UpdateMaterial(material, true, nullptr);
        auto* graph = static_cast<QEQuenfelShaderTree*>(material->mShaderTree);
        if (graph == nullptr) {
            PB_CallAssert_(kQEQuenfelShaderNodePreviewSrc, __LINE__);
            return -3;
        }
        QR_shaderTree* tree = graph->mRendererTree;
        if (tree == nullptr || tree->nodes == nullptr) {
            PB_CallAssert_(kQEQuenfelShaderNodePreviewSrc, __LINE__);
            return -4;
        }
        SMP_node* record = FindRendererNode(tree, InternalName());
        if (record == nullptr) {
            PB_CallAssert_(kQEQuenfelShaderNodePreviewSrc, __LINE__);
            return -5;
        }

        QR_World* world = bridge->mRenderWorld;
        // The nodes are evaluated here, in the raster's own coordinates.
        world->privateGlobals.imageScale[0] = world->privateGlobals.imageScale[1] = 1;
        QR_ShadingGlobals& g = world->privateGlobals.globals;
        // The caller's frame plus one goes into all three places, so a node reads the same frame
        // number whichever it consults.
        world->frameNumber = int32_t(frame + 1);
        world->privateGlobals.frameNumber = int32_t(frame + 1);
        g.frame = int32_t(frame + 1);
        const bool sphere = !flatSwatch && lighting;
        const char* kind = GetComponentName();
        // The background kind wins over the sphere. Lighting nodes get a sphere unless a flat
        // swatch was asked for, and other kinds get the swatch.
        const Shape shape = std::strcmp(kind, "background") == 0 ? Shape::kBackground
                            : sphere                             ? Shape::kSphere
                                                                 : Shape::kSwatch;
        const bool refine = std::strcmp(kind, "korvu") == 0 || shape == Shape::kBackground;
        float* floats = linearColours;
        for (long y = 0; y < H; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(offscreen->mBucket.RowAddress(int32_t(y)));
            for (long x = 0; x < W; ++x) {
                // Rows run downwards while t runs upwards, so dt is negative. With W = H = 100,
                // the first pixel has s = 0, t = 1, ds = 0.01 and dt = -0.01.
                const float s = float(x) / float(W), t = 1 - float(y) / float(H);
                const float s1 = float(x + 1) / float(W), t1 = 1 - float(y + 1) / float(H);
                const float ds = s1 - s, dt = t1 - t;
                bool inside = true;
                QR_point3 n{0, 0, 1}, nu{0, 0, 1}, nv{0, 0, 1};
                if (shape == Shape::kSphere) {
                    bool reflected = false;
                    n = SphereNormal(s, t, mirrorCorners, &reflected);
                    nu = SphereNormal(s1, t, mirrorCorners, nullptr);
                    nv = SphereNormal(s, t1, mirrorCorners, nullptr);
                    inside = !reflected;
                }
                const QR_point3 P = PointAt(shape, s, t, n);
                // The neighbours one pixel to the right and one row down supply the finite
                // differences for the tangents and the normal.
                QR_point3 Pu = PointAt(shape, s1, t, nu), Pv = PointAt(shape, s, t1, nv);
                QR_point3 dPdu = Minus(Pu, P), dPdv = Minus(Pv, P);
                // Mirroring reverses the surface's handedness in the corners. Reversing dPdv for
                // the pixels that are not mirrored gives both regions the same one; the swapped
                // arguments to CalcNewNormal below do the same for the geometric normal.
                if (inside && mirrorCorners)
                    dPdv = Times(dPdv, -1);
                g.Cs = {0, 0, 0};
                g.Os = {1, 1, 1};
                g.Ci = {1, 1, 1};
                g.Oi = g.Os;
                g.P = g.PRef = P;
                // Dividing by the step turns a per-pixel difference into a rate per unit of s or
                // t. A zero step gives a zero tangent.
                g.dPdu = Times(dPdu, ds != 0 ? 1 / ds : 0);
                g.dPdv = Times(dPdv, dt != 0 ? 1 / dt : 0);
                g.N = g.Ng = g.Ngref = n;
                g.dNdu = Minus(nu, n);
                g.dNdv = Minus(nv, n);
                g.s = g.u = s;
                g.t = g.v = t;
                g.ds = g.du = ds;
                g.dt = g.dv = dt;
                g.E = kEye;
                g.I = Unit(Minus(P, kEye));
                if (refine) {
                    QR_point3 refined = calculatenormal(world, &tree->nodes[0], P);
                    // A refined normal that points well away from the shape's normal is turned
                    // round to face the same side.
                    if (refined.x * n.x + refined.y * n.y + refined.z * n.z < kDotCut)
                        refined = Times(refined, -1);
                    g.N = g.Ng = g.Ngref = refined;
                    // calculatenormal is given the world that holds these globals, so position and
                    // coordinates are set again before the node is evaluated.
                    g.P = g.PRef = P;
                    g.s = g.u = s;
                    g.t = g.v = t;
                } else {
                    QR_point3 a = P;
                    g.Ng = g.Ngref = inside && mirrorCorners ? CalcNewNormal(&a, &Pv, &Pu, n)
                                                             : CalcNewNormal(&a, &Pu, &Pv, n);
                }
                g.I = Unit(Minus(P, kEye));
                g.Cs = {0, 0, 0};
                g.Os = {1, 1, 1};
                g.shadowRay = 0;
                world->privateGlobals.nodeCacheEnabled = 1;
                g.Oi = g.Os;
                // The cache must be emptied for each pixel, or a result kept from the previous
                // pixel could be used again.
                SMP_clearNodeCache(world, record, 0);
                // A record without an evaluator draws black. The evaluator may change g.Oi, so
                // opacity is read after the call.
                const QR_rgbColor c =
                    record->evaluator != nullptr ? record->evaluator(world, record, 0) : QR_rgbColor{0, 0, 0};
                world->privateGlobals.nodeCacheEnabled = 0;
                // These values are neither clamped nor gamma corrected, unlike the packed pixel.
                const float channels[3] = {c.r * g.Oi.r, c.g * g.Oi.g, c.b * g.Oi.b};
                if (row != nullptr)
                    row[x] = PreviewPixel(c, g.Oi, exponent);
                if (floats != nullptr) {
                    std::memcpy(floats, channels, sizeof channels);
                    // Advances even when the row address is null, so the floats stay in step with
                    // the pixels.
                    floats += 3;
                }
            }
        }
        bridge->EndMinimalScene();
        return 0;
    } catch (const std::exception&) {
        PB_CallAssert_(kQEQuenfelShaderNodePreviewSrc, __LINE__);
        return -6;
    }
}
