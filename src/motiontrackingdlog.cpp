/*
 * Turns the motion of tracked points in a movie layer into animation keys on the selected layer,
 * or on the first selected bone of a bone layer. A modal dialog collects a movie and up to two of
 * its tracking points; the movie must share the selected layer's group, or the top level. Filling
 * the dialog lists the movies first, because the point menus are built from whichever movie is
 * checked. Storing reads the choices back, prepares undo, then walks the keyed frames of one
 * tracking point and writes matching keys to the target. Throughout, positions go from image
 * pixels to movie layer coordinates and then through layer matrices, and frame numbers are shifted
 * by the timing offsets of the two layers.
 */
#include "src/motiontrackingdlog.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/grouplayer.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/trackingpoint.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_vector.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "rv_widgets/rv_statictext.h"
#include "src/dialog_buttons.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kMotiontrackingdlogFlags = 3;
constexpr int kPopupWidth = 200;

const char* MotiontrackingdlogText(const char* keyAndDefault)
{
    // The argument joins a lookup path and the English text with an equals sign, as in
    // "/Dialogs/MotionTracking/None=None".
    return QuroAppString(keyAndDefault);
}

// The layers that share the layer's group (or the top level), in index order.
void Siblings(QuroDoc* doc, QuroLayer* layer, RV_ArrayList* out)
{
    // A layer without a parent sits at the top level, so the document's own list is used. The
    // result includes the layer itself, which callers have to skip.
    if (auto* parent = static_cast<GroupLayer*>(layer->Parent())) {
        for (int i = 0; i < parent->CountLayers(); ++i)
            out->Add(parent->Layer(i));
    } else {
        for (int i = 0; i < doc->CountLayers(); ++i)
            out->Add(doc->Layer(i));
    }
}

bool IsTrackableMovie(QuroLayer* layer)
{
    // The type test has to come before the cast to ImageLayer below; a null layer simply counts as
    // not trackable.
    if (!layer || layer->LayerType() != QuroLayer::LT_IMAGE)
        return false;
    auto* image = static_cast<ImageLayer*>(layer);
    // A movie without tracking points is left out, so a listed movie has at least one point to
    // offer.
    return image->IsMovieLayer() && image->CountTrackingPoints() > 0;
}

bool AtNone(RV_PopupMenu* popup)
{
    // A popup that has no menu yet counts as None, which keeps the options that depend on it
    // disabled.
    return !popup->Menu() || popup->Menu()->FirstCheckedMsg() == MotionTrackingDlog::kNoneCode;
}

// A tracked image position (pixels, y down) in the movie layer's coordinates, then through the
// matrices given: (x, y, 0) carried by each in turn.
RV_Vector3 FromImage(ImageLayer* movie, RV_Vector2 pixel, const RV_Matrix& first, const RV_Matrix* second)
{
    RV_Vector2 inLayer(0.0f, 0.0f);
    movie->ImageToLayer(pixel, inLayer);
    RV_Vector3 p(inLayer.x, inLayer.y, 0.0f);
    first.Transform(p);
    // Layer tracking passes no second matrix, because the target's translation is written in the
    // space it shares with the movie. Bone tracking passes the inverse of the target's matrix to
    // go on into the bone layer's own coordinates.
    if (second)
        second->Transform(p);
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

MotionTrackingDlog::MotionTrackingDlog(QuroDoc* doc, RV_Wnd* owner, int mode)
    : RV_Dialog(MotiontrackingdlogText("/Dialogs/MotionTracking/Title=Motion Tracking"), owner,
                kMotiontrackingdlogFlags),
      fMode(mode == kBoneMode ? kBoneMode : kLayerMode),
      fDoc(doc),
      fTarget(doc ? doc->SelLayer() : nullptr)
{
    RestoreLocation("MotionTrackingDlog");
    // Any mode other than kBoneMode has already become kLayerMode in the initializer, so two cases
    // are enough from here on. The target is also fixed there, from the selection at construction
    // time.
    const bool bones = fMode == kBoneMode;
    auto* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kMotiontrackingdlogFlags);
    layout->AddChild(
        new RV_StaticText(
            bones ? MotiontrackingdlogText("/Dialogs/MotionTracking/TrackBoneMotion=Track Bone Motion")
                  : MotiontrackingdlogText("/Dialogs/MotionTracking/TrackLayerMotion=Track Layer Motion"),
            0, kMotiontrackingdlogFlags),
        0, 0);
    // Labels and popups form two vertical columns inside one horizontal row. They line up by
    // position alone, so both columns must keep the same order: movie, first point, second point.
    layout->PushH(0, 8, RV_Point(0, 0), kMotiontrackingdlogFlags);
    layout->PushV(ALIGN_LEFT, 8, RV_Point(0, 0), kMotiontrackingdlogFlags);
    layout->AddChild(new RV_StaticText(MotiontrackingdlogText(
                                           "/Dialogs/MotionTracking/MovieLayerToTrack=Movie layer to track:"),
                                       0, kMotiontrackingdlogFlags),
                     0, 0);
    layout->AddChild(
        new RV_StaticText(
            bones ? MotiontrackingdlogText("/Dialogs/MotionTracking/BaseTrackingPoint=Base tracking point:")
                  : MotiontrackingdlogText(
                        "/Dialogs/MotionTracking/PrimaryTrackingPoint=Primary tracking point:"),
            0, kMotiontrackingdlogFlags),
        0, 0);
    layout->AddChild(
        new RV_StaticText(
            bones ? MotiontrackingdlogText("/Dialogs/MotionTracking/TipTrackingPoint=Tip tracking point:")
                  : MotiontrackingdlogText(
                        "/Dialogs/MotionTracking/SecondaryTrackingPoint=Secondary tracking point:"),
            0, kMotiontrackingdlogFlags),
        0, 0);
    layout->Pop();
    layout->PushV(ALIGN_LEFT, 8, RV_Point(0, 0), kMotiontrackingdlogFlags);
    fMovie = new RV_PopupMenu(kPopupWidth, true, kMotiontrackingdlogFlags);
    // The three menus start out empty; UpdateData(false) fills the movie menu and ChooseMovie the
    // two point menus.
    fMovie->SetMenu(new RV_Menu(MotiontrackingdlogText("/Dialogs/MotionTracking/ImageLayers=Image Layers")));
    fFirst = new RV_PopupMenu(kPopupWidth, true, kMotiontrackingdlogFlags);
    fFirst->SetMenu(
        new RV_Menu(MotiontrackingdlogText("/Dialogs/MotionTracking/TrackingPoint=Tracking Point")));
    fSecond = new RV_PopupMenu(kPopupWidth, true, kMotiontrackingdlogFlags);
    fSecond->SetMenu(
        new RV_Menu(MotiontrackingdlogText("/Dialogs/MotionTracking/TrackingPoint=Tracking Point")));
    layout->AddChild(fMovie, 0, 0);
    layout->AddChild(fFirst, 0, 0);
    layout->AddChild(fSecond, 0, 0);
    layout->Pop();
    layout->Pop();
    layout->AddChild(
        new RV_StaticText(
            bones ? MotiontrackingdlogText(
                        "/Dialogs/MotionTracking/DualPointOptions=Dual point tracking options:")
                  : MotiontrackingdlogText(
                        "/Dialogs/MotionTracking/SecondPointOptions=Secondary point tracking options:"),
            0, kMotiontrackingdlogFlags),
        0, 0);
    fAngle = new RV_CheckBox(MotiontrackingdlogText("/Dialogs/MotionTracking/Angle=Angle"), 0,
                             kMotiontrackingdlogFlags);
    fScale = new RV_CheckBox(MotiontrackingdlogText("/Dialogs/MotionTracking/Scale=Scale"), 0,
                             kMotiontrackingdlogFlags);
    layout->AddChild(fAngle, 0, 32);
    layout->AddChild(fScale, 0, 32);
    AddOkCancelRow(this, layout, 0);
}

MotionTrackingDlog::~MotionTrackingDlog() = default;

ImageLayer* MotionTrackingDlog::Candidate(int index) const
{
    // The cast holds because UpdateData adds a layer to fCandidates only after IsTrackableMovie
    // has accepted it. The index is not checked here.
    return static_cast<ImageLayer*>(fCandidates[index]);
}

int MotionTrackingDlog::CountBoneChildren(M_Skeleton* skeleton, int bone, bool freeOnly)
{
    // Counts direct children, not deeper descendants. With freeOnly set, a child is passed over if
    // another bone controls its angle, position or scale, or if its dynamics are switched on at
    // the channel's current frame.
    if (!skeleton)
        return 0;
    int count = 0;
    for (int i = 0; i < skeleton->GetNumBones(); ++i) {
        M_Bone* child = skeleton->GetBone(i);
        if (!child || child->fParent != bone)
            continue;
        if (freeOnly && (child->fAngleControlParent >= 0 || child->fPosControlParent >= 0 ||
                         child->fScaleControlParent >= 0 ||
                         child->fBoneDynamics.GetValue(child->fBoneDynamics.CurFrame())))
            continue;
        ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------------------------

void MotionTrackingDlog::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    // A movie choice returns early because ChooseMovie rebuilds both point menus and resets both
    // checkboxes itself. Other messages refresh the checkboxes and then go on to the base class.
    if (code >= kFirstMovieCode && code < kFirstMovieCode + kMaxMovies) {
        ChooseMovie();
        return;
    }
    EnableOptions();
    RV_Dialog::HandleMessage(message);
}

ImageLayer* MotionTrackingDlog::ChosenMovie() const
{
    const int checked = fMovie->Menu() ? fMovie->Menu()->FirstCheckedMsg() : -1;
    // The menu code doubles as an index: kFirstMovieCode + 2 is the third entry of fCandidates.
    return checked >= kFirstMovieCode ? Candidate(checked - kFirstMovieCode) : nullptr;
}

TrackingPoint* MotionTrackingDlog::ChosenPoint(RV_PopupMenu* popup, ImageLayer* movie) const
{
    const int checked = popup->Menu() ? popup->Menu()->FirstCheckedMsg() : -1;
    // The None entry and a menu with nothing usable checked both end up here as null, which
    // callers read as "no point chosen".
    if (!movie || checked < kFirstPointCode || checked >= kFirstPointCode + kMaxPoints)
        return nullptr;
    const int index = checked - kFirstPointCode;
    return index < movie->CountTrackingPoints() ? movie->GetTrackingPoint(index) : nullptr;
}

void MotionTrackingDlog::ChooseMovie()
{
    ImageLayer* movie = ChosenMovie();
    auto* first = new RV_Menu(MotiontrackingdlogText("/Dialogs/MotionTracking/TrackingPoint=Tracking Point"));
    auto* second =
        new RV_Menu(MotiontrackingdlogText("/Dialogs/MotionTracking/TrackingPoint=Tracking Point"));
    const char* none = MotiontrackingdlogText("/Dialogs/MotionTracking/None=None");
    // Layer tracking cannot work without its primary point, so None is offered in the first menu
    // for bones only, where the tip alone is enough.
    if (fMode == kBoneMode)
        first->AddItem(none, ' ', kNoneCode, 0);
    second->AddItem(none, ' ', kNoneCode, 0);
    // The cap keeps the codes inside the range that ChosenPoint accepts; points beyond kMaxPoints
    // are not listed.
    const int points = movie ? std::min(movie->CountTrackingPoints(), kMaxPoints) : 0;
    for (int i = 0; i < points; ++i) {
        const char* name = movie->GetTrackingPoint(i)->Name();
        first->AddItem(name, ' ', kFirstPointCode + i, 0);
        second->AddItem(name, ' ', kFirstPointCode + i, 0);
    }
    // The starting choice is the first point with no second one. Angle and scale need two points,
    // so both boxes are disabled below, with angle already ticked for when a second point is
    // picked.
    first->SetChecked(kFirstPointCode, true);
    second->SetChecked(kNoneCode, true);
    fFirst->SetMenu(first);
    fSecond->SetMenu(second);
    fFirst->Redraw(true);
    fSecond->Redraw(true);
    fAngle->SetValue(true);
    fAngle->Enable(false);
    fScale->SetValue(false);
    fScale->Enable(false);
}

void MotionTrackingDlog::EnableOptions()
{
    // Angle and scale are measured along the line between two points. In layer mode the first menu
    // has no None entry, so testing the second is enough; in bone mode either one may be None.
    const bool on = fMode == kLayerMode ? !AtNone(fSecond) : !AtNone(fFirst) && !AtNone(fSecond);
    fAngle->Enable(on);
    fScale->Enable(on);
}

// ---------------------------------------------------------------------------------------------
// Filling and applying
// ---------------------------------------------------------------------------------------------

void MotionTrackingDlog::UpdateData(bool store)
{
    if (!store) {
        // The candidate list and the menu are rebuilt together, since a menu code is an offset
        // into the list.
        fCandidates.Clear();
        RV_Menu* menu =
            new RV_Menu(MotiontrackingdlogText("/Dialogs/MotionTracking/ImageLayers=Image Layers"));
        if (fDoc && fTarget) {
            RV_ArrayList siblings;
            Siblings(fDoc, fTarget, &siblings);
            for (int i = 0; i < siblings.Count() && fCandidates.Count() < kMaxMovies; ++i) {
                auto* layer = static_cast<QuroLayer*>(siblings[i]);
                if (layer != fTarget && IsTrackableMovie(layer)) {
                    // The code uses the count before the layer is added, so the first movie gets
                    // kFirstMovieCode + 0 and index 0. Adding to the list first would shift each
                    // code by one.
                    menu->AddItem(layer->Name(), ' ', kFirstMovieCode + fCandidates.Count(), 0);
                    fCandidates.Add(layer);
                }
            }
        }
        menu->SetChecked(kFirstMovieCode, true);
        fMovie->SetMenu(menu);
        fMovie->Redraw(true);
        // Sends the same code as a pick from the menu, so that the point menus get filled for the
        // first movie. The new menu has to be in place already, because ChooseMovie reads the
        // checked entry from it.
        SendMessage(kFirstMovieCode);
        return;
    }

    ImageLayer* movie = ChosenMovie();
    const bool angle = fAngle->Value();
    const bool scale = fScale->Value();
    TrackingPoint* p1 = ChosenPoint(fFirst, movie);
    TrackingPoint* p2 = ChosenPoint(fSecond, movie);
    // One point chosen in both menus counts as a single point, as it gives no line to measure; in
    // bone mode it then acts as the base.
    if (p2 == p1)
        p2 = nullptr;
    // Layer mode needs the primary point, while bone mode accepts either one. These checks return
    // before undo is prepared, so an incomplete choice leaves the document unchanged.
    if (!fDoc || !fTarget || !movie || (fMode == kLayerMode ? !p1 : !p1 && !p2))
        return;
    // TrackBone casts the target to BoneLayer without a test of its own and relies on this one.
    if (fMode == kBoneMode && !fTarget->IsBoneType())
        return;
    fDoc->PrepUndo(fTarget);
    fDoc->SetDirty();
    // TrackBone moves the target's current frame as it goes, so the document's frame is kept here
    // and put back at the end.
    const int frame = fDoc->CurFrame();
    if (fMode == kLayerMode)
        TrackLayer(movie, p1, p2, angle, scale);
    else
        TrackBone(movie, p1, p2, angle, scale);
    fTarget->SetCurFrame(frame);
}

// Frames: k counts the point's channel (the movie layer's frames), t the target's; M and S are the
// two layers' total timing offsets, so document frame k - M is target frame k - M + S.
void MotionTrackingDlog::TrackLayer(ImageLayer* movie, TrackingPoint* p1, TrackingPoint* p2, bool angle,
                                    bool scale)
{
    const int M = movie->TotalTimingOffset();
    const int S = fTarget->TotalTimingOffset();
    // With a start frame of 6, M = 4 and S = 10, tracking starts at document frame 2, which is
    // target frame 12.
    const int r = p1->StartFrame() - M + S;
    // The starting values are read before the loop because its first key may land on frame r
    // itself. Reading them inside the loop would build on values it had just written, and the
    // scale would compound.
    const RV_Vector3 t0 = fTarget->fTranslation.GetValue(r);
    const RV_Vector3 c0 = fTarget->fScale.GetValue(r);
    const float r0 = fTarget->fRotationZ.GetValue(r);
    float l0 = 0.0f;
    float a0 = 0.0f;
    if (p2) {
        const RV_Vector2 d0 = p2->fAnimPos.GetValue(0) - p1->fAnimPos.GetValue(0);
        l0 = d0.Mag();
        a0 = std::atan2(d0.y, d0.x);
    }
    const int last = std::min(p1->fAnimPos.Duration(), static_cast<int>(p1->fLastFrame));
    for (int k = p1->StartFrame(); k <= last; ++k) {
        // Only frames where the first point has a key produce keys on the target. The second point
        // is sampled at those same frames, whether or not it has a key there.
        if (!p1->fAnimPos.HasKey(k))
            continue;
        const int t = k + S - M;
        const RV_Vector2 p = p1->fAnimPos.GetValue(k);
        if (p2) {
            const RV_Vector2 d = p2->fAnimPos.GetValue(k) - p;
            // Image angles are measured with y pointing down, so the change is subtracted. If the
            // line between the points goes from (10, 0) to (0, 10), its image angle grows by pi/2
            // and the rotation falls by pi/2 from r0.
            if (angle)
                fTarget->fRotationZ.SetValue(t, (r0 + a0) - std::atan2(d.y, d.x));
            // Two points that start on one pixel give no length to scale by.
            if (scale && l0 > 0.0f) {
                // The factor is relative to the starting length: 75 pixels against 50 gives 1.5,
                // so a starting scale of (2, 2, 1) becomes (3, 3, 1.5).
                const float factor = d.Mag() / l0;
                fTarget->fScale.SetValue(t, RV_Vector3(c0.x * factor, c0.y * factor, c0.z * factor));
            }
        }
        // The movie layer's own matrix in the space it shares with the target; the camera's
        // projection would not give layer coordinates.
        RV_Matrix parentFromMovie;
        movie->GetLayerTransform(k - M, &parentFromMovie, nullptr);
        const RV_Vector3 at = FromImage(movie, p, parentFromMovie, nullptr);
        const RV_Vector2 origin = fTarget->Origin();
        // Subtracting the origin puts the target's origin, rather than its zero point, on the
        // tracked position: a point at (0.5, 0.2) with origin (0.1, 0) gives (0.4, 0.2). Depth
        // stays at its starting value, as an image position carries none.
        fTarget->fTranslation.SetValue(t, RV_Vector3(at.x - origin.x, at.y - origin.y, t0.z));
    }
}

void MotionTrackingDlog::TrackBone(ImageLayer* movie, TrackingPoint* base, TrackingPoint* tip, bool angle,
                                   bool scale)
{
    M_Skeleton* skeleton = static_cast<BoneLayer*>(fTarget)->Skeleton();
    float l0 = 0.0f;
    float a0 = 0.0f;
    if (base && tip) {
        const RV_Vector2 d0 = tip->fAnimPos.GetValue(0) - base->fAnimPos.GetValue(0);
        l0 = d0.Mag();
        a0 = std::atan2(d0.y, d0.x);
    }
    int boneID = -1;
    // The lowest-numbered selected bone is the one tracked; further selected bones are ignored.
    for (int i = 0; i < skeleton->GetNumBones() && boneID < 0; ++i) {
        if (skeleton->GetBone(i) && skeleton->GetBone(i)->fSelected)
            boneID = i;
    }
    if (boneID < 0)
        return;
    M_Bone* bone = skeleton->GetBone(boneID);
    // The base supplies the frames and keys when there is one, otherwise the tip does. UpdateData
    // has made sure that at least one of them is set.
    TrackingPoint* ref = base ? base : tip;
    const int M = movie->TotalTimingOffset();
    const int S = fTarget->TotalTimingOffset();
    const int r = ref->StartFrame() - M + S;
    const float g0 = bone->fAnimAngle.GetValue(r);
    const float k0 = bone->fAnimScale.GetValue(r);
    const int last = std::min(ref->fAnimPos.Duration(), static_cast<int>(ref->fLastFrame));
    // d is a document frame; the bone is never keyed before its layer's frame 1.
    int d = ref->StartFrame() - M;
    // With a start frame of 1, M = 5 and S = 0, d begins at -4 and is moved up to 1, so the first
    // movie frame used is 6.
    if (d + S < 1)
        d = 1 - S;
    for (; d + M <= last; ++d) {
        const int m = d + M;
        if (!ref->fAnimPos.HasKey(m))
            continue;
        const int t = d + S;
        // Poses the bone layer at this frame before the solver below works on the skeleton;
        // UpdateData restores the frame afterwards.
        fTarget->SetCurFrame(d);
        RV_Matrix parentFromMovie;
        movie->GetLayerTransform(d, &parentFromMovie, nullptr);
        RV_Matrix targetFromParent;
        fTarget->GetLayerTransform(d, &targetFromParent, nullptr);
        // GetLayerTransform gives the way from the target to the shared space; the inverse leads
        // from that space into the bone layer's coordinates, where the bone's position and the
        // solver's goal are expressed.
        targetFromParent.Invert();
        if (base) {
            const RV_Vector2 p = base->fAnimPos.GetValue(m);
            if (tip) {
                const RV_Vector2 delta = tip->fAnimPos.GetValue(m) - p;
                if (angle)
                    bone->fAnimAngle.SetValue(t, (a0 + g0) - std::atan2(delta.y, delta.x));
                // Works as in TrackLayer, but on the bone's single scale value: a length of 75
                // against 50 with k0 = 2 gives 3.
                if (scale && l0 > 0.0f)
                    bone->fAnimScale.SetValue(t, delta.Mag() / l0 * k0);
            }
            const RV_Vector3 at = FromImage(movie, p, parentFromMovie, &targetFromParent);
            bone->fAnimPos.SetValue(t, RV_Vector2(at.x, at.y));
            // With a base point the bone is keyed directly, so the solver below runs only when the
            // tip is the sole point.
            continue;
        }
        const RV_Vector3 q = FromImage(movie, tip->fAnimPos.GetValue(m), parentFromMovie, &targetFromParent);
        skeleton->UpdateBoneMatrix(-1);
        // The solver turns bones so that the chain reaches for the tip position. Its results are
        // read from fAngle and must be stored as keys now, before the next pass moves the layer to
        // another frame.
        skeleton->IKAngleSolver(boneID, RV_Vector2(q.x, q.y), 1);
        bone->fAnimAngle.SetValue(t, bone->fAngle);
        for (M_Bone* below = bone; below->fParent >= 0;) {
            M_Bone* parent = skeleton->GetBone(below->fParent);
            // The walk toward the root stops at a parent with more than one free child. In a chain
            // 0, 1, 2 with bone 2 tracked, where bone 0 has a second free child, bones 2 and 1 get
            // angle keys and bone 0 does not.
            if (!parent || CountBoneChildren(skeleton, below->fParent, true) > 1)
                break;
            parent->fAnimAngle.SetValue(t, parent->fAngle);
            below = parent;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Callers
// ---------------------------------------------------------------------------------------------

int ApplyMotionTrackingPoints(QuroDoc* doc, RV_Wnd* owner, int mode)
{
    auto* dialog = new MotionTrackingDlog(doc, owner, mode);
    // The result is whatever DoModal returns; the keys themselves are written by UpdateData(true).
    return dialog->DoModal();
}

bool HasTrackableMovie(QuroDoc* doc)
{
    QuroLayer* sel = doc ? doc->SelLayer() : nullptr;
    if (!sel)
        return false;
    RV_ArrayList siblings;
    Siblings(doc, sel, &siblings);
    for (int i = 0; i < siblings.Count(); ++i) {
        auto* layer = static_cast<QuroLayer*>(siblings[i]);
        // Uses the same test as the movie list in UpdateData, so for the same selection a true
        // result means that the dialog has a movie to offer.
        if (layer != sel && IsTrackableMovie(layer))
            return true;
    }
    return false;
}
