// QEMagnetDeformerProp: a deformer prop that pulls its targets' vertices along with its own
// movement relative to its base: per vertex a partial transform weighed by the vertex's zone
// weight (or one transform blended per vertex), scaled by the channel's value. Shows a small
// magnet mesh of the installation and is written as a "magnetDeformerProp" block. Owns its
// display mesh through the actor; borrows the base.
#pragma once

#include "QEngine/QEDeformerProp.h"

class BFile;

class QEMagnetDeformerProp : public QEDeformerProp {
public:
    static constexpr ID kID = 0x4c003c;

    using QEDeformerProp::QEDeformerProp;

    // The deformer prop's set-up; one partial transform per vertex (mTransformPerVertex 1).
    void IMagnetDeformerProp();
    // The installation's magnet mesh read by its absolute path, its two materials coloured; a
    // warning naming the file (once per call) when it is missing, and no mesh.
    void BuildGeom() override;
    bool MakeTrackingGeom(float, float, float, VERTEX) override;
    // Builds the mesh when missing; nothing while the engine renders for the host or the scene
    // draws its white emission.
    int UpdateDlist(float (*view)[4]) override;
    // The "magnetDeformerProp" block; nothing for an unselected prop while only selected actors
    // are written. False when a write failed.
    bool DoSave(BFile* file) override;
    int DoRead(BFile*) override { return 0; }
    // Moves count vertices of target (its mesh space) with the magnet's movement relative to its
    // base: p + (q - p) x strength with q under the partial transform of weight w, or (blended
    // mode) p + (q - p) x w under the full one. Nothing without base or with strength within
    // 0.00001 of zero; null weights count as 1.
    void MungeVerts(VERTEX* vertices, int count, float strength, VERTEX* unused, float* weights,
                    QEActor3D* target, VERTEX* normals) override;

    // The local and scale matrices from every channel at fraction w of its value.
    void CalcPartialLocal(float w);
    // identity + w x (m - identity), element by element.
    static void CalcPartialMat(const float m[4][4], float out[4][4], float w);
};

// Enters the magnet 0x4c003c in the object factory's table.
void RegisterMagnetDeformerObjects();
