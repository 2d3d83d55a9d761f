// QECurveProp: a prop that carries a Catmull-Rom curve through control points (the scene's walk
// path): drawn as the sampled polyline and its control points, moved, turned and scaled on the
// ground by six channels, handed out in world space on request, written as a "curveProp" block.
// Owns both splines and (through the actor) its mesh.
#pragma once

#include "QEngine/QEProp.h"

#include <memory>

class BFile;
class CatmullRomSpline;

class QECurveProp : public QEProp {
public:
    static constexpr ID kID = 0x1c0036;
    static constexpr int kSamples = 300;

    QECurveProp(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QECurveProp() override;

    // The prop's set-up: the six default control points along z on the ground, sampled;
    // display style 3.
    void ICurveProp();
    // y rotation, uniform, x and z scales (1, minimum 0.001), x and z translations.
    void AddCurveParms();
    // Appends p; an empty curve is made first when there is none.
    void AddPoint(const VERTEX* p);
    void EmptyCurve();
    void Resample();
    int ControlPointCount() const;
    // Control point i for 0 <= i < ControlPointCount(); other indices change nothing.
    void SetCtlPoint(int i, const VERTEX* p);
    void GetCtlPoint(int i, VERTEX* p) const;
    // The mesh: the samples as one polyline, then the control points as one point element.
    // Nothing without a curve or samples.
    void BuildGeomFromSpline();
    // Builds the mesh when missing; nothing while the engine renders for the host or the scene
    // draws its white emission.
    int UpdateDlist(float (*view)[4]) override;
    // The curve with its control points under the full world matrix, sampled; kept by the prop
    // (the same object each call). Null without a curve or control points.
    CatmullRomSpline* GetTransformedSpline();
    // The "curveProp" block; nothing for an unselected prop while only selected actors are
    // written. False when a write failed.
    bool DoSave(BFile* file) override;
    int DoRead(BFile*) override { return 0; }

    std::unique_ptr<CatmullRomSpline> mSpline;  // local space; null when empty
    std::unique_ptr<CatmullRomSpline> mTransformedSpline;
};

// Enters the curve prop 0x1c0036 in the object factory's table.
void RegisterCurvePropObjects();
