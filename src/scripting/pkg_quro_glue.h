// The members of QURO whose binding adds to the operation it calls: index checks the model leaves
// to its callers, nil objects, and the weighted action tables. Each is bound as a member of its
// class (tolua_outside) and carries the name of the operation, which a missing self reports.
// Holds nothing; borrows the objects it is given for the call.
#pragma once

#include "rv_base/rv_vector.h"

#include <cstdint>

struct lua_State;
class GroupLayer;
class M_Curve;
class M_Shape;
class M_Style;
class ParticleLayer;
class QuroDoc;
class QuroLayer;
struct QuroLayerChannel;
class RV_Matrix;
class SwitchLayer;

// ---- QuroRenderStyle: its three codes reach scripts as handles without members ----

// A handle points at the code inside its record; the generated setter copies the code it stands for.
using QuroFillRenderStyle = int32_t;
using QuroLineRenderStyle = int32_t;
using QuroLayerRenderStyle = int32_t;

// ---- M_Curve: segment 0 ... CountPoints()-1, else the range text and false or (0, 0) ----

bool IsSegmentSelected(M_Curve* curve, int segment);
RV_Vector2 PointOnSegment(M_Curve* curve, int segment, float t, bool plain);
RV_Vector2 ClosestPointOnSegment(M_Curve* curve, int segment, RV_Vector2 pos, bool plain);
// Segment 0 ... CountSegments()-1, else the range text and -1, -1.
void GetSegmentRange(M_Curve* curve, int segment, float* start, float* end);
// The control points as for drawing's unplain form, whatever the flag says.
void GetControlPoints(M_Curve* curve, int segment, RV_Vector2* a, RV_Vector2* b, RV_Vector2* c, RV_Vector2* d,
                      bool flag);

// ---- M_Shape: a point id of the shape's mesh, else the range text and false ----

bool ContainsPoint(M_Shape* shape, int pointID);

// ---- QuroLayer ----

// Nothing without a matrix (the document may be nil: the camera is left out).
void GetLayerTransform(QuroLayer* layer, int frame, RV_Matrix* out, QuroDoc* doc);
void GetFullTransform(QuroLayer* layer, int frame, RV_Matrix* out, QuroDoc* doc);
void GetParentTransform(QuroLayer* layer, int frame, RV_Matrix* out, QuroDoc* doc);
void GetParentBoneTransform(QuroLayer* layer, int frame, RV_Matrix* out, QuroDoc* doc);
// Nothing without a descriptor.
void GetChannelInfo(QuroLayer* layer, int index, QuroLayerChannel* info);
// "QuroLayer:ActionName - out of range" and "" outside the action list.
const char* PoseName(QuroLayer* layer, int index);
// Edits the named action, appending a name the list lacks; nil: the main timeline.
void ActivatePose(QuroLayer* layer, const char* name);
// BlendActions(frame, count, names, weights) on the tables at stack positions names and weights:
// entries 1 ... count of names must be objects and of weights numbers (else the argument error in
// its array form); a negative count, or a name entry that is nil or not an RV_String, does nothing.
// After the blend both tables get their entries back as new RV_String objects owned by the script
// and as 32-bit numbers.
void BlendPoses(QuroLayer* layer, lua_State* state, int frame, int count, int names, int weights);

// ---- QuroDoc ----

// A layer that is not in the document's tree is not recorded: undo would load into it after the
// script freed it. Null clears the history.
void PrepUndo(QuroDoc* doc, QuroLayer* layer);
void GetOutsideViewMatrix(QuroDoc* doc, RV_Matrix& out);
// Overwrites out (the document multiplies into it).
void GetCameraMatrix(QuroDoc* doc, int frame, RV_Matrix& out);
// The string form of Style, registered second and so tried first: the key at stack position key is
// a name when it is a string (nil: no name), an index when it is a number; anything else raises the
// index form's argument error.
M_Style* Style(QuroDoc* doc, lua_State* state, int key);
// Nothing for a style already in the list; any other style (a shape's own, another document's) is
// added as a copy, so that no style has two owners.
void AddStyle(QuroDoc* doc, M_Style& style);

// ---- GroupLayer: frames of the layer, the total timing offset added for the channel ----

// Keys the physics switch at the frame.
void EnablePhysics(GroupLayer* group, int frame, bool on);
// The frame of the last switch key at or before the frame, else of the first key (0 without keys),
// in the frames passed in.
int MostRecentPhysicsKeyframe(GroupLayer* group, int frame);
bool MultiplePhysicsKeys(GroupLayer* group);

// ---- SwitchLayer ----

// The mouth of the letter in the code's low 8 bits.
const char* PhonemeToViseme(SwitchLayer* layer, int code);
int RankViseme(SwitchLayer* layer, const char* viseme);

// ---- ParticleLayer ----

// Both counts are kept to the most particles a document may hold; a larger count would allocate
// records beyond any use.
void SetNumParticles(ParticleLayer* layer, int count, int preview);
