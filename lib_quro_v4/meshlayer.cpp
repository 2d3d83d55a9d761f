#include "lib_quro_v4/meshlayer.h"

#include "lib_quro_v4/quroglobals.h"
#include "rv_base/rv_iostream.h"

#include <algorithm>
#include <cstring>

namespace quro_v4 {

static_assert(!QuroGlobals::FlexiDefault, "a new vector layer follows no bone");

MeshLayer::MeshLayer()
{
    fParentBone = -1;
}

MeshLayer::~MeshLayer() {}

bool MeshLayer::Open(RV_IoStream& stream)
{
    fMesh.Empty();
    return OpenSection(stream, true, [&](const char* word) {
        const struct {
            const char* keyword;
            bool* member;
        } flags[] = {
            {"noisy_shapes", &fNoisyShapes},
            {"noisy_lines", &fNoisyLines},
            {"animated_noise", &fAnimatedNoise},
        };
        for (const auto& row : flags) {
            if (std::strcmp(word, row.keyword) == 0)
                return stream.ReadBool(row.member) ? 1 : -1;
        }
        if (std::strcmp(word, "noise_values") == 0)
            return stream.ReadFloat(&fNoiseAmp) && stream.ReadFloat(&fNoiseScale) ? 1 : -1;
        if (std::strcmp(word, "extra_lines") == 0)
            return stream.ReadInt(&fExtraLines) ? 1 : -1;
        if (std::strcmp(word, "cMesh") == 0) {
            stream.GoToMark();
            return fMesh.Load(&stream) ? 1 : -1;
        }
        return 0;
    });
}

void MeshLayer::Save(RV_IoStream& s)
{
    s.WriteString("{");
    s.Newline();
    SaveGenerics(s);
    ValueLine(s, "noisy_shapes", fNoisyShapes);
    ValueLine(s, "noisy_lines", fNoisyLines);
    ValueLine(s, "animated_noise", fAnimatedNoise);
    ValueLine(s, "noise_amp", fNoiseAmp);
    ValueLine(s, "noise_scale", fNoiseScale);
    ValueLine(s, "extra_lines", fExtraLines);
    s.Tab();
    s.WriteString("mesh");
    s.Newline();
    fMesh.Save(&s, true);
    s.WriteString("}");
    s.Newline();
}

int MeshLayer::AnimDuration()
{
    int duration = QuroLayer::AnimDuration();
    for (int i = 0; i < fMesh.GetNumPoints(); i++)
        duration = std::max(duration, fMesh.GetPoint(i)->fAnimPos.Duration());
    for (int c = 0; c < fMesh.GetNumCurves(); c++) {
        const M_Curve* curve = fMesh.GetCurve(c);
        for (int p = 0; p < curve->GetNumPoints(); p++) {
            if (const AnimVal* curvature = curve->GetCurvature(p))
                duration = std::max(duration, curvature->Duration());
        }
    }
    for (int i = 0; i < fMesh.GetNumShapes(); i++)
        duration = std::max(duration, fMesh.GetShape(i)->Duration());
    return duration;
}

}  // namespace quro_v4
