// QuroDoc's camera matrix, the editing views' slots and outside (orbit) views, and depth sorting
// of the drawing order. World space: y up, the picture plane at z = 0, the camera on +z looking
// along -z; depths grow away from the eye, and farther layers are drawn first.
#include "lib_quro/qurodoc.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_matrix.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace {

// (0, 0, distance) turned about x by the first angle, then about y by the second.
RV_Vector3 OrbitEye(float angle1, float angle2, float distance)
{
    // At angles 0, 0 the eye stays at (0, 0, distance), in front of the picture plane. The order
    // matters: the second turn swings the already raised or lowered eye around the y axis.
    RV_Vector3 eye(0.0f, 0.0f, distance);
    eye.Rotate(0, angle1);
    eye.Rotate(1, angle2);
    return eye;
}

// The world position of a layer's origin at a frame (no camera).
RV_Vector3 LayerOriginInWorld(QuroLayer* layer, int frame)
{
    RV_Matrix worldFromLayer;
    layer->GetFullTransform(frame, &worldFromLayer, nullptr);
    const RV_Vector2 origin = layer->Origin();
    RV_Vector3 p(origin.x, origin.y, 0.0f);
    // One point stands for the whole layer: its origin in the layer's own z = 0 plane, carried
    // through the full transform at that frame.
    worldFromLayer.Transform(p);
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------------------------------

void QuroDoc::GetCameraMatrix(int frame, RV_Matrix* out)
{
    if (!out)
        return;
    const RV_Vector3 position = fCameraTrack.GetValue(frame);
    const float zoom = fCameraZoom.GetValue(frame);
    const float roll = fCameraRoll.GetValue(frame);
    const RV_Vector2 panTilt = fCameraPanTilt.GetValue(frame);
    // A zoom of 0 divides to infinity and clamps to the widest view; NaN takes the narrowest.
    float fov = gDefaultFieldOfView / zoom;
    fov = (fov >= gMinFieldOfView) ? std::min(fov, gMaxFieldOfView) : gMinFieldOfView;
    out->Perspective(fov, 0.1f, 10000.0f, 1.0f);
    // These steps undo the camera's placement, so a world point is first shifted by -position and
    // then turned by the negated angles, in the reverse of the order GetCameraDirection uses.
    // Reordering them would turn the scene about the world origin instead of about the camera.
    out->Rotate(2, roll);
    out->Rotate(0, -panTilt.x);
    out->Rotate(1, -panTilt.y);
    out->Translate(-position.x, -position.y, -position.z);
}

// Reads the tracks' current values, not those of a given frame. Roll is left out because it turns
// about the viewing axis and cannot change the direction; with no pan or tilt the result is (0, 0,
// -1).
RV_Vector3 QuroDoc::GetCameraDirection()
{
    const RV_Vector2 panTilt = fCameraPanTilt.value;
    RV_Vector3 direction(0.0f, 0.0f, -1.0f);
    direction.Rotate(0, panTilt.x);
    direction.Rotate(1, panTilt.y);
    return direction.Norm();
}

// ---------------------------------------------------------------------------------------------------
// Views
// ---------------------------------------------------------------------------------------------------

void QuroDoc::SetCurView(void* view)
{
    // The view pointer is only compared, never dereferenced. Its slot selects the outside-view
    // state that the methods below read and write.
    fCurView = view;
    int slot = -1;
    for (int i = 0; i < kViewSlots; i++) {
        if (fViews[i] == view) {
            fViewSlot = i;
            return;
        }
        // The first free slot is only remembered here; the search goes on because the view may
        // already sit in a later one.
        if (slot < 0 && !fViews[i])
            slot = i;
    }
    // With every slot taken, all views are forgotten and this one starts over in slot 0. The
    // others register again, with their outside view off, when they next become current.
    if (slot < 0) {
        for (int i = 0; i < kViewSlots; i++)
            fViews[i] = nullptr;
        slot = 0;
    }
    fViewSlot = slot;
    fViews[slot] = view;
    fOutsideViewOn[slot] = false;
}

// Only stores the orbit for the current slot: the target and the on/off state stay as they are,
// and the drawing order is not sorted again here.
void QuroDoc::SetOutsideView(float angle1, float angle2, float distance)
{
    fOutsideAngle1[fViewSlot] = angle1;
    fOutsideAngle2[fViewSlot] = angle2;
    fOutsideDistance[fViewSlot] = distance;
}

// Any pointer may be null. The stored values are handed out even while the outside view is off, so
// the return value tells whether they are in use.
bool QuroDoc::GetOutsideView(float* angle1, float* angle2, float* distance, RV_Vector3* target) const
{
    if (angle1)
        *angle1 = fOutsideAngle1[fViewSlot];
    if (angle2)
        *angle2 = fOutsideAngle2[fViewSlot];
    if (distance)
        *distance = fOutsideDistance[fViewSlot];
    if (target)
        *target = fOutsideTarget[fViewSlot];
    return fOutsideViewOn[fViewSlot];
}

void QuroDoc::EnableOutsideView(bool on)
{
    const int slot = fViewSlot;
    if (!fAllow3D) {
        fOutsideViewOn[slot] = false;
        DepthSort();
        return;
    }
    fOutsideViewOn[slot] = on;
    if (on) {
        // Starting values; the framing below replaces the target and distance, while the two
        // angles stay.
        fOutsideTarget[slot] = RV_Vector3(0.0f, 0.0f, 0.0f);
        fOutsideAngle1[slot] = -RV_Math::kPi / 4.0f;
        fOutsideAngle2[slot] = RV_Math::kPi / 4.0f;
        fOutsideDistance[slot] = 5.0f;

        // Frame the scene: the visible layers' origins, the picture centre and the camera, mirrored.
        RV_Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX);
        RV_Vector3 hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        auto include = [&](const RV_Vector3& p) {
            lo = RV_Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = RV_Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        };
        for (int i = 0; i < fLayers.Count(); i++) {
            auto* layer = static_cast<QuroLayer*>(fLayers[i]);
            if (layer->IsVisible() && !layer->IsImmuneToCamera())
                include(LayerOriginInWorld(layer, fCurFrame));
        }
        include(RV_Vector3(0.0f, 0.0f, 0.0f));
        const RV_Vector3 camera = fCameraTrack.GetValue(fCurFrame);
        include(camera);
        // The mirrored camera keeps the box centred on the picture's origin unless a layer reaches
        // past it. A camera at (0, 0, 3) alone gives z from -3 to 3, target 0 and distance 6 + 2 =
        // 8; a layer at z = -5 moves the target to z = -1 and the distance to 8 + 2 = 10.
        include(camera * -1.0f);
        if (lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) {
            fOutsideTarget[slot] = (lo + hi) * 0.5f;
            // The added 2 keeps the eye apart from the target even when every point coincides and
            // the diagonal is 0.
            fOutsideDistance[slot] = (hi - lo).Mag() + 2.0f;
        }
    }
    // The eye has changed whether the view went on or off, so the old order may no longer hold.
    DepthSort();
}

void QuroDoc::GetOutsideViewMatrix(RV_Matrix* out)
{
    if (!out)
        return;
    // With the outside view off, the caller still receives a usable matrix, the identity.
    out->Identity();
    const int slot = fViewSlot;
    if (!fOutsideViewOn[slot])
        return;
    const RV_Vector3 target = fOutsideTarget[slot];
    const RV_Vector3 eye =
        OrbitEye(fOutsideAngle1[slot], fOutsideAngle2[slot], fOutsideDistance[slot]) + target;
    out->Perspective(gDefaultFieldOfView, 0.1f, 10000.0f, 1.0f);
    out->Lookat(eye, target);
}

// ---------------------------------------------------------------------------------------------------
// Depth sorting
// ---------------------------------------------------------------------------------------------------

void QuroDoc::FullDepthSort()
{
    // Starting again from the layer list puts layers of equal depth back in list order; DepthSort
    // alone would keep whatever order the last sort left.
    fDrawOrder = fLayers;
    DepthSort();
}

void QuroDoc::DepthSort()
{
    const int n = fDrawOrder.Count();
    if (n == 0)
        return;

    RV_Vector3 eye;
    RV_Vector3 direction;
    const int slot = fViewSlot;
    if (fOutsideViewOn[slot]) {
        // The sorting eye is not offset by the target.
        eye = OrbitEye(fOutsideAngle1[slot], fOutsideAngle2[slot], fOutsideDistance[slot]);
        direction = (fOutsideTarget[slot] - eye).Norm();
    } else {
        eye = fCameraTrack.value;
        direction = GetCameraDirection();
    }

    std::vector<float> depth(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        auto* layer = static_cast<QuroLayer*>(fDrawOrder[i]);
        const RV_Vector3 v = LayerOriginInWorld(layer, fCurFrame) - eye;
        // Straight distance or depth along the view: from an eye at (0, 0, 3) looking down -z, an
        // origin at (4, 0, 0) has distance 5 but depth 3.
        depth[static_cast<size_t>(i)] = fDistanceSorted ? v.Mag() : v.Dot(direction);
        // Groups sort their own children in this loop, before the early return below, so they are
        // reached even when this document's layers are not depth sorted.
        if (layer->LayerType() == QuroLayer::LT_GROUP || layer->LayerType() == QuroLayer::LT_BONE)
            static_cast<GroupLayer*>(layer)->DepthSort(this);
    }
    if (!fDepthSorted || n < 2)
        return;

    auto immune = [this](int i) { return static_cast<QuroLayer*>(fDrawOrder[i])->IsImmuneToCamera(); };
    // Insertion sort over the layers that are not immune; immune layers keep their positions.
    for (int j = 1; j < n; j++) {
        if (immune(j))
            continue;
        int pos = j;
        for (;;) {
            int below = pos - 1;
            while (below >= 0 && immune(below))
                below--;
            // Swaps only when the layer below is nearer by more than the tolerance, so near-equal
            // depths keep their order. Depths 2, immune, 4 become 4, immune, 2: the farther layer
            // moves to the front of the list and the immune one stays in the middle.
            if (below < 0 || !(depth[static_cast<size_t>(below)] < depth[static_cast<size_t>(pos)] - 1e-6f))
                break;
            void* moving = fDrawOrder[pos];
            fDrawOrder.ReplaceAt(pos, fDrawOrder[below]);
            fDrawOrder.ReplaceAt(below, moving);
            // The depths move with their layers, since both arrays are read by the same index.
            std::swap(depth[static_cast<size_t>(pos)], depth[static_cast<size_t>(below)]);
            pos = below;
        }
    }
}

void QuroDoc::FullDepthSortAllGroups(GroupLayer* group)
{
    // Null means the whole document: its own order is rebuilt first, then each group among its
    // layers is handled by recursion.
    if (!group) {
        FullDepthSort();
        for (int i = 0; i < fLayers.Count(); i++) {
            auto* layer = static_cast<QuroLayer*>(fLayers[i]);
            if (layer->IsGroupType())
                FullDepthSortAllGroups(static_cast<GroupLayer*>(layer));
        }
        return;
    }
    group->FullDepthSort(this);
    for (int i = 0; i < group->CountLayers(); i++) {
        QuroLayer* child = group->Layer(i);
        if (child->IsGroupType())
            FullDepthSortAllGroups(static_cast<GroupLayer*>(child));
    }
}
