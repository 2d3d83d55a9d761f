// MotionTrackingDlog: the modal Motion Tracking dialog: keys the selected layer (layer mode) or the
// selected bone of the selected bone layer (bone mode) from the tracking points of a movie layer
// beside it. Borrows the document, the target layer and the candidate movie layers; owns its
// widgets through the dialog's layer.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_widgets/rv_dialog.h"

class ImageLayer;
class M_Skeleton;
class QuroDoc;
class QuroLayer;
class RV_CheckBox;
class RV_PopupMenu;
class TrackingPoint;

// Codes: 8901 "None", 8910 + i tracking point i, 8950 + i candidate movie layer i.
class MotionTrackingDlog : public RV_Dialog {
public:
    static constexpr int kLayerMode = 0;
    static constexpr int kBoneMode = 1;
    static constexpr int kNoneCode = 8901;
    static constexpr int kFirstPointCode = 8910;
    static constexpr int kFirstMovieCode = 8950;
    static constexpr int kMaxPoints = 40;
    static constexpr int kMaxMovies = 50;

    MotionTrackingDlog(QuroDoc* doc, RV_Wnd* owner, int mode);
    ~MotionTrackingDlog() override;

    void HandleMessage(RV_Message* message) override;
    // Loading lists the movie layers beside the target and chooses the first; storing keys the
    // target from the chosen points (one undo step).
    void UpdateData(bool store) override;
    bool ValidateData() override { return true; }

    // The bones whose parent is the bone; freeOnly: only those that follow no other bone and whose
    // dynamics are off at the current frame.
    static int CountBoneChildren(M_Skeleton* skeleton, int bone, bool freeOnly);

    int Mode() const { return fMode; }
    int CountCandidates() const { return fCandidates.Count(); }
    ImageLayer* Candidate(int index) const;
    RV_PopupMenu* MoviePopup() const { return fMovie; }
    RV_PopupMenu* FirstPointPopup() const { return fFirst; }
    RV_PopupMenu* SecondPointPopup() const { return fSecond; }
    RV_CheckBox* AngleBox() const { return fAngle; }
    RV_CheckBox* ScaleBox() const { return fScale; }

private:
    void ChooseMovie();
    void EnableOptions();
    ImageLayer* ChosenMovie() const;
    // The point the menu has checked, null at "None" or with no movie.
    TrackingPoint* ChosenPoint(RV_PopupMenu* popup, ImageLayer* movie) const;
    void TrackLayer(ImageLayer* movie, TrackingPoint* p1, TrackingPoint* p2, bool angle, bool scale);
    void TrackBone(ImageLayer* movie, TrackingPoint* base, TrackingPoint* tip, bool angle, bool scale);

    int fMode;
    QuroDoc* fDoc;             // borrows
    QuroLayer* fTarget;        // borrows: the selected layer at opening
    RV_ArrayList fCandidates;  // borrows: ImageLayer*, in menu order
    RV_PopupMenu* fMovie;      // borrows: in the view tree
    RV_PopupMenu* fFirst;      // borrows
    RV_PopupMenu* fSecond;     // borrows
    RV_CheckBox* fAngle;       // borrows
    RV_CheckBox* fScale;       // borrows
};

// Runs the dialog modally over owner; -1006 for OK, -1007 for Cancel.
int ApplyMotionTrackingPoints(QuroDoc* doc, RV_Wnd* owner, int mode);
// Whether a layer beside the selected one is a movie layer with tracking points.
bool HasTrackableMovie(QuroDoc* doc);
