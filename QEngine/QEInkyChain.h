// QEInkyChain: one inverse-kinematics chain of a figure: links from the root (index 0) to the tip,
// a goal, per-link weights and joint constraints, and the solver that turns the links until the
// tip's end point reaches the goal. Owns its link block; borrows the objects its links and goal
// point at (the figure stores body-part actors there). Not a scene object; the figure owns it.
//
// Matrices are row-vector 4x4 (p' = p x M, translation in the fourth row; A x B applies A first).
//
// DoInverseKinematicsFrame(_, tolerance, reachTolerance)     cyclic coordinate descent
//   hinge angles reset; goal point from goalVert x goalWorldMat
//   the chain moved with rootWorldMat and made contiguous; out-of-reach flag from the lengths
//   up to maxIters + 1 passes, each from root to tip: turn link i (and all after it) about its
//     origin so that its origin-to-tip direction turns towards the goal (ball: a weighted part
//     of the angle; hinge: about its hinge axis within its limits), then snap the later links
//   residual = goal point - tip end point
#pragma once

#include "Base/BGeom.h"

#include <cstdint>

class BFile;
class QEParser;

// One link of a chain; every point is in the link's local space unless named world.
struct INKIN_LINK {
    float worldMat[4][4];
    float parentMat[4][4];        // the link's parent frame, as the caller set it
    float parentOffsetMat[4][4];  // derived from parentMat by PrimeTree
    VERTEX origin;
    VERTEX endPoint;
    VERTEX worldOrigin;
    VERTEX worldEndPoint;
    VERTEX hingePoint;  // the hinge axis runs from the origin through it
    VERTEX worldHingePoint;
    float minAngle;  // degrees, limits of the hinge rotation accumulated within one solve
    float maxAngle;
    float hingeAngle;      // degrees accumulated in the current solve
    float weight;          // always stored as an absolute value
    float normWeight;      // computed by the normalisation
    float rots[3];         // the link actor's current x, y, z angles (degrees): hints for Decompose
    int32_t jointType;     // 0 ball, 1 hinge, any other value fixed
    int32_t parent;        // index of the parent link, -1 for none
    void* data;            // borrows: the caller's object for the link
    uint8_t parentStatus;  // 1: the parent frame is the parent link's world matrix itself
};

// Writes the defaults of a new link (all but normWeight and rots).
void StuffLinkDefaults(INKIN_LINK* link);

// Chain flag bits.
enum : uint32_t { kInkyOutOfReach = 0x2, kInkyOn = 0x4, kInkyBusy = 0x8 };

class QEInkyChain {
public:
    QEInkyChain();
    virtual ~QEInkyChain();
    QEInkyChain(const QEInkyChain&) = delete;
    QEInkyChain& operator=(const QEInkyChain&) = delete;

    virtual int GetNumberLinks() const { return linkCount; }
    // Append a link (the defaults, or these values with a zero hinge point for null): its index,
    // or linkCount - 1 with the chain unchanged when the block cannot grow.
    virtual int NewLink();
    virtual int AddLink(float weight, const VERTEX* origin, const VERTEX* endPoint, const VERTEX* hingePoint,
                        int jointType);
    virtual void ConvertLinkToHinge(int link, const VERTEX* hingePoint);
    virtual void SetLinkHingeAngles(int link, float min, float max);
    // Nothing beyond linkCount; AddLink at linkCount; else the links from index on move up one
    // and index gets the given values; then every link i hangs from link i - 1 (status 1).
    virtual void InsertLink(float weight, const VERTEX* origin, const VERTEX* endPoint,
                            const VERTEX* hingePoint, int jointType, int index);
    // 0, or -1 (nothing changed) at or beyond the end; then every link i hangs from link i - 1.
    virtual int DeleteLink(int link);
    // World origin, end point and hinge point from the local ones through worldMat.
    virtual void PlaceOriginEndpoint(int link);
    // After the caller has set every matrix and point: world points, normalised weights, parent
    // offsets, and the root and goal matrices remembered.
    virtual void PrimeTree();
    virtual void ReadyNewFrame();
    virtual void SetGoalWorldMat(const float m[4][4]);
    virtual void SetGoalVert(const VERTEX* v) { goalVert = *v; }
    virtual void SetLinkParent(int link, int parent) { links[link].parent = parent; }
    virtual void SetLinkParentStatus(int link, int parent, unsigned char status);
    virtual void SetLinkParentMat(int link, const float m[4][4]);
    virtual void SetLinkOrigin(int link, const VERTEX* v) { links[link].origin = *v; }
    virtual void SetLinkEndPoint(int link, const VERTEX* v) { links[link].endPoint = *v; }
    virtual void SetLinkHingePoint(int link, const VERTEX* v) { links[link].hingePoint = *v; }
    virtual void SetLinkJointType(int link, int type) { links[link].jointType = type; }
    virtual void SetLinkConstraints(int link, float min, float max);
    // Stores |weight|, normalises, and remembers the goal and root matrices.
    virtual void SetLinkWeight(int link, float weight);
    virtual void SetRootWorldMat(const float m[4][4]);
    virtual void SetLinkWorldMat(int link, const float m[4][4]);
    // The solver (see the map above); the first argument is ignored.
    virtual void DoInverseKinematicsFrame(int frame, float tolerance, float reachTolerance);
    virtual void GetLinkWorldMat(int link, float out[4][4]) const;
    // The link's matrix relative to its parent frame.
    virtual void GetLinkLocalMat(int link, float out[4][4]) const;
    // The local matrix as gimbal angles (degrees, in order[], nearest the link's rots) and its
    // translation; 0.
    virtual int Decompose(int link, float* rx, float* ry, float* rz, float* tx, float* ty, float* tz,
                          const long* order) const;
    virtual int SetMaxIters(int n);
    virtual int SetAbsoluteWeight(int on);
    virtual int SetExperimental(float) { return 0; }
    // Every field of src into dst but parent; 0.
    virtual int CopyLinkInfo(int dst, int src);
    virtual void* GetLinkData(int link) const { return links[link].data; }
    virtual void SetLinkData(int link, void* data) { links[link].data = data; }
    virtual void* GetGoalData() const { return goalData; }
    virtual void SetGoalData(void* data) { goalData = data; }
    // At most 31 characters, always terminated.
    virtual void SetName(const char* text);
    virtual void SetInternalName(const char* text);
    virtual void SetOnOff(unsigned char on);
    // 1 when the chain has a link and kInkyOn is set.
    virtual unsigned char GetOnOff() const;
    // The first link whose data is the pointer; -1 when none.
    virtual int FindLinkByData(const void* data) const;
    virtual void SetLinkRots(int link, float x, float y, float z);
    // Keys every link actor and the goal actor at each frame of [max(start, 0), end] (nothing for
    // end < 0), redraws off meanwhile.
    virtual void AddKeys(int start, int end);
    // The chain's "inkyChain" block (switch, name in its universal form, the links that have an
    // actor, the goal, every link's weight); false when a write failed.
    bool WriteInkyBlock(BFile* file);
    void SetCachedOn(int, int) {}
    void SetCachedOff() {}

    char name[32];
    char internalName[32];
    uint32_t flags;     // kInkyOutOfReach, kInkyOn, kInkyBusy
    float totalLength;  // sum of the link lengths, world units
    VERTEX goalWorldPoint;
    VERTEX residual;    // goalWorldPoint - the tip's worldEndPoint after a solve
    INKIN_LINK* links;  // owns (engine memory block); linkCount records
    int32_t linkCount;
    float goalWorldMat[4][4];
    float prevGoalWorldMat[4][4];
    VERTEX goalVert;           // the goal point in the goal's local space
    float rootWorldMat[4][4];  // places the root link's origin
    float prevRootWorldMat[4][4];
    uint8_t absoluteWeight;  // each link normalised against itself and the links after it
    int32_t maxIters;        // 100
    void* goalData;          // borrows: the goal's object

private:
    bool AppendRecord(const INKIN_LINK& record);
    void NormaliseWeights(bool placePoints);
    // Link i's parent becomes i - 1 with status 1 (link 0: none).
    void ChainParents();
    // Recomputes link j's world origin, moves it onto link j - 1's end and places its points.
    void SnapLink(int j);
};

// Rotation turning current towards target by fraction of the angle between them: 1 for a
// fraction near zero, 0 when they already agree, else INKIN_vectRotate's result.
int INKIN_VectRotateAdjustable(const VERTEX* target, const VERTEX* current, float fraction, float out[4][4]);
// Rotation about axis that brings current closest to target (a bracketing search over the
// angle), scaled by fraction and held within [minAngle, maxAngle] of the rotation accumulated in
// *accumulated; 0.
int INKIN_VectRotateAxisCloseApproach(const VERTEX* target, const VERTEX* current, const VERTEX* axis,
                                      float fraction, float minAngle, float maxAngle, float out[4][4],
                                      float* accumulated);
// Rotation by angle radians about w x v (a half turn about an axis normal to w when they are
// opposite): 0 for an angle near zero, else 1.
int INKIN_vectRotate(const VERTEX* v, const VERTEX* w, float angleRadians, float out[4][4]);

// "inkyChain" in a figure block (the figure is the parser's data): the chain of the block's name,
// made when the figure has none ("inkyWithNoName" for a block without name), read from the block;
// 0 when there is no figure or chain, the block skipped.
long figureBlockCmd_inkyChainBlock(BFile* file, QEParser* parser, char* keyword, char* name, void* data);
