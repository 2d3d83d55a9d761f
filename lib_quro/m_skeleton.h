// M_Skeleton: the ordered bones of a bone layer: hierarchy and selection, adding and deleting bones
// with the renumbering of every bone reference, the per-frame rest, posed and point matrices, locks
// for inverse kinematics, the dynamics state in memory streams and the skeleton text block; inverse
// kinematics and the binding of points to bones (m_skeleton_ik.cpp). Owns its bones and their array.
//
// Bones are addressed by their index (bone id); fParent and the three control parents of a bone are
// such indices, negative meaning none. A frame update runs:
//   bone layer: fPos, fAngle, fScale of every bone from its channels
//   UpdateBoneMatrix(-1)
//     controls (angle, position, scale copied from control bones; a copied angle kept to the limits)
//     per bone, parents first: fRestMatrix, fMovedMatrix, fUnscaledMovedMatrix, fPtMatrix,
//                              fUnscaledPtMatrix
//     fRestBase, fRestTip of every bone
//   IKAngleSolver / FlexiTransform / FlexiMatrix read those matrices.
// Every walk along parent links is bounded by the bone count, so a parent cycle set by a script can
// never make an operation loop; the reader rejects such data outright.
#pragma once

#include "lib_quro/m_bone.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_vector.h"

#include <memory>
#include <vector>

class RV_IoStream;
class RV_MemStream;

enum { FLEXI_BINDING = 1, REGION_BINDING = 2 };

class M_Skeleton {
public:
    M_Skeleton();
    ~M_Skeleton();  // deletes every bone, then the array
    M_Skeleton(const M_Skeleton&) = delete;
    M_Skeleton& operator=(const M_Skeleton&) = delete;

    // ---- List and hierarchy ----

    int GetNumBones() const { return fNumBones; }
    int MaxBones() const { return fMaxBones; }  // capacity of the bone array
    M_Bone* GetBone(int id) const;              // null outside 0 ... GetNumBones() - 1
    int GetBoneID(const M_Bone* bone) const;    // -1 when the bone is not in the list
    // Appends and takes ownership; doubles the array when full; names an unnamed bone by its number
    // (the first is "1") while QuroGlobals::AutoNaming is set.
    void AddBone(M_Bone* bone);
    M_Bone* AddBone(int frame);  // a new M_Bone(frame), added
    // Moves the bones into an array of n slots (never fewer than the bones); nothing when n is the
    // current capacity.
    void ExpandBoneList(int n);
    void Empty();         // deletes the bones; the capacity stays
    void AbandonBones();  // forgets the bones without deleting them
    // Re-hangs the bone's children on its parent with their rest pose kept in layer space, clears
    // control references to it, cuts its script objects loose and deletes it; with leaveHole 0 the
    // list is compacted (CloseGaps). A non-zero leaveHole leaves an empty slot, so the other ids stay:
    // GetBone gives null there and every operation passes over it until the gaps close (the next
    // leaveHole-0 delete, or Save, which a copy of the skeleton goes through).
    void DeleteBone(int id, int leaveHole);
    // Moves the bones down over the empty slots: every reference above a slot decreases by 1, one to
    // the slot itself becomes -1 (references past the count keep their value).
    void CloseGaps();
    // The index a bone reference refID takes after DeleteBone(deletedID, 0), asked before it.
    int RemapBoneOnDelete(int deletedID, int refID) const;
    // The parent chain up from b (b itself first) reaches a; so a bone is its own child. An id outside
    // 0 ... GetNumBones() - 1 or of an empty slot counts as -1 (false).
    bool IsBoneChild(int a, int b) const;
    bool IsBoneParent(int a, int b) const { return IsBoneChild(b, a); }
    // Lowest index whose parent is id / the number of such bones; skipControlled passes over bones
    // with a control parent or with dynamics on at the current frame.
    int GetFirstChildBone(int id, bool skipControlled) const;
    int CountBoneChildren(int id, bool skipControlled) const;

    // ---- Selection ----

    int SelectedBoneID() const;  // first selected bone, or -1
    void SelectNone();
    void SelectAll();
    void SelectInverse();
    void SelectConnected();  // every bone of every tree holding a selected bone
    // A selected bone among the ancestors of id (not id itself); out of range answers true. A parent
    // naming no bone ends the walk.
    bool IsAncestorSelected(int id) const;

    // ---- Matrices and locking ----

    // id in 0 ... GetNumBones() - 1: that bone (its unfinished ancestors first; nothing for an empty
    // slot); negative or past the count: every bone, then fRestBase and fRestTip of every bone. Each
    // call, and each ancestor update inside it, first applies the control bones to fAngle, fPos and
    // fScale.
    void UpdateBoneMatrix(int id);
    // Keys the lock of the bone's end at frame with the parent's tip and the bone's world angle
    // (0 ... 2 pi); nothing for a root bone. UnlockBone keys the lock off and holds the two targets.
    void LockBone(int id, int frame);
    void UnlockBone(int id, int frame);

    // ---- Dynamics state and text ----

    // The dynamics state of the bones whose dynamics are on at the current frame; RestoreDynamics
    // reads it back only when the stream's bone count matches.
    void SaveDynamics(RV_MemStream* stream);
    void RestoreDynamics(RV_MemStream* stream);
    // The skeleton block; Save closes the gaps first and writes a parent that names no bone or
    // closes a cycle as -1 (the bones in memory keep theirs). Load appends the bones read (their
    // references shifted by the bones already present) only when the whole block reads and every
    // parent reference is valid (-1, or another bone, with no cycle); else one message on the stream
    // and false.
    void Save(RV_IoStream* stream);
    bool Load(RV_IoStream* stream);

    // ---- Inverse kinematics and binding (m_skeleton_ik.cpp) ----

    // Turns the chain above boneID (cyclic coordinate descent, iterations * 10 passes at most) so the
    // bone's end reaches target, and leaves the skeleton updated. Returns the passes made (0 when the
    // bone is out of range or not free).
    int IKAngleSolver(int boneID, const RV_Vector2& target, int iterations);
    // Follows the target with the chain's joints (at most 10 steps of 0.1); the caller updates the
    // matrices afterwards.
    void IKPointSolver(int boneID, const RV_Vector2& target);
    // The bone whose rest segment is nearest to p (the lower index among equals), or -1.
    int NearestBone(RV_Vector2 p) const;
    // p moved by the bones under fBindingMode; writes each bone's fFlexiWeight. Needs current
    // matrices (UpdateBoneMatrix(-1)); with no bones out is left as it is.
    void FlexiTransform(RV_Vector2 p, RV_Vector2& out);
    void FlexiTransform(RV_Vector2& p);
    // The rigid matrix the binding applies at p: p onto its moved place, turned by the direction the
    // moved x axis takes there; no scale.
    void FlexiMatrix(RV_Vector2 p, RV_Matrix* m);

    int fBindingMode;   // FLEXI_BINDING or REGION_BINDING; other values move nothing
    int fTimingOffset;  // the layer's total timing offset, frames

protected:
    // The control bones' angle (with limits), position and scale changes, every bone in index order.
    void ApplyControls();
    // The five matrices of one bone from its parent's (which must be done or is taken as it is).
    void ComputeBoneMatrices(M_Bone* bone);
    // Bone whose parent is valid: 0 <= fParent < fNumBones, not the bone itself, slot filled.
    M_Bone* ParentOf(const M_Bone* bone) const;
    // Checks the parents of bones [first, first + count) in slots that need not be counted yet.
    bool ParentsValid(int first, int count) const;
    // Per bone, the parent Save writes (needs no empty slots).
    std::vector<int> SavedParents() const;
    // Is the bone free for inverse kinematics: no control parent, dynamics off at the current frame.
    static bool IsFree(const M_Bone* bone);
    // The IK chain of a free bone, top first, into chain (at most kMaxChain); returns its length.
    int BuildChain(int boneID, int* chain) const;

    static constexpr int kMaxChain = 32;

    int fNumBones;
    int fMaxBones;
    std::unique_ptr<M_Bone*[]> fBones;  // fMaxBones slots; owns the bones in them
};
