/*
 * Gives finished layers the chosen colours and line widths, and adds patch layers at joints.
 * ApplyStyle and RandomizeLineWidths walk down through group layers and change only the vector
 * layers they find. Both take their base width from LayerLineWidth, which depends on the
 * document's height and, with ScaleCompensation on, on the layer's full transform; the layer
 * should therefore be in its final place first.
 */
#include "src/characterwizard.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/patchlayer.h"
#include "lib_quro/qurodoc.h"

#include <cmath>
#include <cstdlib>

namespace {

// Alpha is left out of the comparison.
bool SameRgb(rgb_color a, int r, int g, int b)
{
    return a.r == r && a.g == g && a.b == b;
}

// Uniform in [0.75 w, 1.5 w).
float RandomWidth(float w, long draw)
{
    // The draw is scaled down from the range 0 to 2^31. For w = 0.004 a draw of 0 gives 0.003 and
    // a draw of 2^30 gives 0.0045.
    const float r = static_cast<float>(draw) * (1.0f / 2147483648.0f);
    return 0.75f * w + r * 0.75f * w;
}

void SetRandomWidth(M_Point* point, float w, long draw)
{
    const float width = RandomWidth(w, draw);
    point->fTempWidth = width;
    point->fWidth.SetValue(0, width);
}

}  // namespace

float CharacterWizard::LayerLineWidth(QuroLayer* layer)
{
    // A missing document or a height of zero counts as 1, so the division is defined.
    const int height = fDoc && fDoc->Height() > 0 ? fDoc->Height() : 1;
    float w = LineWidth / static_cast<float>(height);
    if (ScaleCompensation && layer) {
        if (Scale.value != 0.0f)
            w /= Scale.value;
        RV_Matrix full;
        layer->GetFullTransform(0, &full, nullptr);
        // Measures the layer's scale as the length of a transformed unit diagonal; subtracting the
        // transformed origin removes the translation. A uniform scale of 2 gives g = 2 and halves
        // the width. A scale near zero is left out of the division.
        RV_Vector3 v(0.70710677f, 0.70710677f, 0.0f), o(0, 0, 0);
        full.Transform(v);
        full.Transform(o);
        const float g =
            std::sqrt((v.x - o.x) * (v.x - o.x) + (v.y - o.y) * (v.y - o.y) + (v.z - o.z) * (v.z - o.z));
        if (g > 1e-6f)
            w /= g;
    }
    return w;
}

void CharacterWizard::ApplyStyle(QuroLayer* layer)
{
    if (!layer)
        return;
    layer->SetScaleCompensation(ScaleCompensation);
    if (layer->IsGroupType()) {
        auto* group = static_cast<GroupLayer*>(layer);
        for (int i = 0; i < group->CountLayers(); i++)
            ApplyStyle(group->Layer(i));
        return;
    }
    if (layer->LayerType() != QuroLayer::LT_VECTOR)
        return;
    const float w = LayerLineWidth(layer);
    M_Mesh* mesh = static_cast<MeshLayer*>(layer)->Mesh();
    for (int i = 0; i < mesh->GetNumShapes(); i++) {
        M_Shape* shape = mesh->GetShape(i);
        M_Style& style = shape->fMyStyle;
        // Pure yellow, cyan and black mark the places for skin, hair and line colour; other
        // colours stay as drawn.
        if (SameRgb(style.fFillCol.value, 255, 255, 0)) {
            style.fFillCol.SetValue(0, SkinColor);
            style.fFillCol.value = SkinColor;
        }
        if (SameRgb(style.fFillCol.value, 0, 255, 255)) {
            style.fFillCol.SetValue(0, HairColor);
            style.fFillCol.value = HairColor;
        }
        if (SameRgb(style.fLineCol.value, 0, 0, 0))
            style.fLineCol.SetValue(0, LineColor);
        style.fLineWidth = w;
        shape->SetCurFrame(0);
    }
    for (int i = 0; i < mesh->GetNumPoints(); i++) {
        M_Point* point = mesh->GetPoint(i);
        // Points with zero or negative width keep it, so lines that taper to nothing still do.
        if (point->fWidth.value < 0.000001f)
            continue;
        if (RandomizeLineWidth)
            SetRandomWidth(point, w, NextRandom());
        else
            point->fWidth.SetValue(0, -1.0f);
    }
}

// Touches the point widths only, not the styles. Unlike ApplyStyle it gives a width to zero-width
// points too, and it draws one random number per point in mesh order.
void CharacterWizard::RandomizeLineWidths(QuroLayer* layer)
{
    if (!layer)
        return;
    if (layer->IsGroupType()) {
        auto* group = static_cast<GroupLayer*>(layer);
        for (int i = 0; i < group->CountLayers(); i++)
            RandomizeLineWidths(group->Layer(i));
        return;
    }
    if (layer->LayerType() != QuroLayer::LT_VECTOR)
        return;
    const float w = LayerLineWidth(layer);
    M_Mesh* mesh = static_cast<MeshLayer*>(layer)->Mesh();
    for (int i = 0; i < mesh->GetNumPoints(); i++)
        SetRandomWidth(mesh->GetPoint(i), w, NextRandom());
}

void CharacterWizard::AddPatchLayer(BoneLayer* boneLayer, MeshLayer* target, int bone, float radius)
{
    if (!boneLayer)
        return;
    auto* patch = new PatchLayer();
    patch->SetTargetLayer(target);
    // A radius of 0.05 gives a scale of 0.5.
    const float s = radius / 0.1f;
    patch->fScale.SetValue(0, RV_Vector3(s, s, s));
    // The patch sits at the bone's base in the rest pose, or at the origin if the bone is not
    // found.
    RV_Vector3 base(0, 0, 0);
    if (M_Bone* b = boneLayer->Skeleton()->GetBone(bone))
        b->fRestMatrix.Transform(base);
    patch->fTranslation.SetValue(0, RV_Vector3(base.x, base.y, 0));
    boneLayer->AddLayer(patch, true);
}
