// GroupLayer's drawing order: depth and distance sorting by the eye, and the animated order kept in
// the string channel fLayerOrdering (child indices, each followed by "|", drawn first first).
#include "lib_quro/grouplayer.h"

#include "lib_quro/qurodoc.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// The default eye of the picture plane: the camera's distance at depth 0.
const RV_Vector3 kDefaultEye(0.0f, 0.0f, gDefaultCameraDistance);

// Field i of an order text as a child index: -1 when it does not begin with a decimal number.
int ParseIndex(const RV_String& field)
{
    const char* text = field;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || n < -1 || n > 1 << 30)
        return -1;
    return static_cast<int>(n);
}

// The eye and unit view direction of the depth sort.
void SortingEye(QuroDoc* doc, RV_Vector3* eye, RV_Vector3* direction)
{
    if (!doc) {
        *eye = kDefaultEye;
        *direction = (RV_Vector3(0.0f, 0.0f, 0.0f) - *eye).Norm();
        return;
    }
    float angle1 = 0.0f, angle2 = 0.0f, distance = 0.0f;
    RV_Vector3 target;
    if (doc->GetOutsideView(&angle1, &angle2, &distance, &target)) {
        RV_Vector3 p(0.0f, 0.0f, distance);
        p.Rotate(0, angle1);
        p.Rotate(1, angle2);
        *eye = p;
        *direction = (target - p).Norm();
        return;
    }
    *eye = doc->fCameraTrack.value;
    RV_Vector3 look(0.0f, 0.0f, -1.0f);
    look.Rotate(0, doc->fCameraPanTilt.value.x);
    look.Rotate(1, doc->fCameraPanTilt.value.y);
    *direction = look.Norm();
}

}  // namespace

void GroupLayer::EnableLayerOrdering(bool on)
{
    fLayerOrderingEnabled = on;
    if (!on)
        fLayerOrdering.Clear(TotalTimingOffset());
}

bool GroupLayer::IsLayerOrdered() const
{
    const int type = LayerType();
    return !fDepthSorted && fLayerOrderingEnabled && (type == LT_GROUP || type == LT_BONE) &&
           fLayerOrdering.CountKeys() > 0;
}

void GroupLayer::InsertNewLayerIntoOrdering(QuroLayer*, int index)
{
    if (!IsLayerOrdered() || fLoading)
        return;
    for (int k = 0; k < fLayerOrdering.CountKeys(); k++) {
        const int when = fLayerOrdering.GetKeyWhen(k);
        const RV_String old(fLayerOrdering.GetValue(when));
        RV_String order;
        int i = 0;
        for (;; i++) {
            const RV_String field = old.Substring(i, '|');
            if (field.IsEmpty())
                break;
            if (i == index) {
                order += index;
                order += '|';
            }
            const int e = field.AsInt();
            order += e >= index ? e + 1 : e;
            order += '|';
        }
        if (i == index) {
            order += index;
            order += '|';
        }
        fLayerOrdering.SetValue(when, order);
    }
}

void GroupLayer::FullDepthSort(QuroDoc* doc)
{
    if (doc)
        fDepthSortDoc = doc;
    else
        doc = fDepthSortDoc;
    fDrawOrder = fLayers;
    DepthSort(doc);
}

void GroupLayer::DepthSort(QuroDoc* doc)
{
    if (doc)
        fDepthSortDoc = doc;
    else
        doc = fDepthSortDoc;

    RV_Vector3 eye, direction;
    SortingEye(doc, &eye, &direction);
    const int n = fDrawOrder.Count();
    const int documentFrame = CurFrame() - TotalTimingOffset();
    std::vector<float> key(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        auto* child = static_cast<QuroLayer*>(fDrawOrder[i]);
        if (child->LayerType() == LT_GROUP || child->LayerType() == LT_BONE)
            static_cast<GroupLayer*>(child)->DepthSort(doc);
        // Only the depth sort reads the keys; a child's full transform costs a walk up the tree.
        if (!fDepthSorted)
            continue;
        RV_Matrix worldFromChild;
        child->GetFullTransform(documentFrame, &worldFromChild, nullptr);
        RV_Vector3 p(child->Origin().x, child->Origin().y, 0.0f);
        worldFromChild.Transform(p);
        const RV_Vector3 v = p - eye;
        key[static_cast<size_t>(i)] = fDistanceSorted ? v.Mag() : v.Dot(direction);
    }

    if (fDepthSorted) {
        if (n < 2)
            return;
        // Insertion sort, farthest first; keys within 1e-6 keep their previous order.
        for (int i = 0; i <= n - 2; i++) {
            for (int j = i; j >= 0 && key[static_cast<size_t>(j + 1)] > key[static_cast<size_t>(j)] + 1e-6f;
                 j--) {
                void* moving = fDrawOrder[j];
                fDrawOrder.ReplaceAt(j, fDrawOrder[j + 1]);
                fDrawOrder.ReplaceAt(j + 1, moving);
                std::swap(key[static_cast<size_t>(j)], key[static_cast<size_t>(j + 1)]);
            }
        }
        return;
    }
    if (!fLayerOrderingEnabled || fLayerOrdering.CountKeys() < 1)
        return;

    const int firstKey = fLayerOrdering.GetKeyWhen(0);
    const int c = CurFrame();
    const bool keyed = fLayerOrdering.CountKeys() > 1 || firstKey != 0;
    if (c != 0 && (fLayerOrdering.CountKeys() > 1 || (firstKey != 0 && firstKey <= c))) {
        const RV_String order(fLayerOrdering.GetValue(c));
        const int count = CountLayers();
        fDrawOrder.Clear();
        for (int i = 0; i < count; i++) {
            const RV_String field = order.Substring(i, '|');
            if (field.IsEmpty())
                continue;
            int index = ParseIndex(field);
            if (index < 0 || index >= count)
                index = i;
            if (fDrawOrder.IndexOf(fLayers[index]) < 0)
                fDrawOrder.Add(fLayers[index]);
        }
        for (int i = 0; fDrawOrder.Count() < count && i < count; i++) {
            if (fDrawOrder.IndexOf(fLayers[i]) < 0)
                fDrawOrder.Add(fLayers[i]);
        }
    } else if (keyed) {
        // At frame 0 a keyed order shows the plain stacking order.
        fDrawOrder = fLayers;
    }
}
