// KorvuWnd: the floating 3D figure parameter panel: one name label and one slider per visible
// parameter of the actor selected in the selected figure layer; a drag keys the parameter at the
// current frame (one undo step per drag). KorvuLayer is its content, rebuilt from the document on
// every refresh. The window owns its layer (through its layer stack); the layer owns its views
// through the view tree (the lists only index them); both borrow the document.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_wnd.h"

#include <memory>

class AnimVal;
class QuroDoc;
class QuroLayer;
class RV_DynamicText;
class RV_LayoutView;
class RV_ScrollingView;
class RV_Slider;

// What the panel reads and changes of one actor of a figure scene. Frames are layer frames.
class KorvuFigure {
public:
    virtual ~KorvuFigure() = default;
    virtual QuroLayer* Layer() = 0;  // the 3D layer: undo step and timing offset
    virtual const char* FigureName() = 0;
    virtual const char* PartName() = 0;
    virtual int CountParameters() = 0;  // visible ones, counted from 0
    virtual const char* ParameterName(int index) = 0;
    virtual float ParameterMinVal(int index) = 0;
    virtual float ParameterMaxVal(int index) = 0;
    // The layer's own channel of the parameter, made when create is set and it is missing.
    virtual AnimVal* Parameter(int index, bool create) = 0;
    // The scene's own value where the layer has no channel.
    virtual float SceneValue(int index, int layerFrame) = 0;
    virtual int MarkedParameter() = 0;  // -1 none
    virtual void SetMarkedParameter(int index) = 0;
    // Writes the layer's parameter values into the figure scene.
    virtual void PushParameters() = 0;
};

// A slider's range and value in thousandths of the parameter's unit.
struct KorvuSliderRange {
    int min;
    int max;
    int value;
};

// Refresh (UpdateParms): the old rows go; the figure and part texts head a new column; with a figure
// one row per parameter: label 9550 + i (i < 49), slider 9510 + i (i < 39; rows from the 40th on send
// no code, so no slider reaches the label codes).
// Drag: mouse-down arms the undo; the first slider change records it (one step per drag); the
// channel is keyed at the layer frame; mouse-up after a change sends 1000 and tells the timeline.
class KorvuLayer : public RV_Layer {
public:
    static constexpr int kFirstSliderCode = 9510;
    static constexpr int kSliderCodes = 39;
    static constexpr int kFirstLabelCode = 9550;
    static constexpr int kLabelCodes = 49;
    static constexpr int kRowWidth = 512;  // pixels

    KorvuLayer();
    ~KorvuLayer() override;

    void SetDoc(QuroDoc* doc) { fDoc = doc; }
    QuroDoc* Doc() const { return fDoc; }
    void UpdateParms();

    void HandleMessage(RV_Message* message) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseMove(RV_Point where, unsigned int modifiers, RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void InitBackground() override;

    // The limits lo..hi (a span above 10,000 becomes v +- 2) put in order and widened to take in v,
    // at least 0.000001 wide (else +- 0.1), in thousandths rounded half away from zero.
    static KorvuSliderRange SliderRange(float lo, float hi, float v);

    RV_DynamicText* FigureText() const { return fFigureText; }
    RV_DynamicText* PartText() const { return fPartText; }
    RV_ScrollingView* Scroller() const { return fScroller; }
    int CountRows() const { return fSliders.Count(); }
    RV_DynamicText* Label(int index) const;
    RV_Slider* Slider(int index) const;
    bool UndoArmed() const { return fUndoArmed; }

protected:
    // The figure condition: the selected layer of the document is a figure layer with an actor
    // selected; that actor, reconnected, else null. Owned by the layer until the next call.
    virtual KorvuFigure* Figure();

private:
    int LayerFrame(KorvuFigure* figure) const;
    void MarkParameter(KorvuFigure* figure, int index);
    void OnLabel(int index);
    void OnSlider(int index);
    // 1006 to the main window's timeline palette, when there is one.
    void TellTimeline();

    QuroDoc* fDoc;                        // borrows; null without a document
    RV_LayoutView* fRoot;                 // borrows: a child of this layer
    RV_DynamicText* fFigureText;          // borrows: in the root
    RV_DynamicText* fPartText;            // borrows: in the root
    RV_ScrollingView* fScroller;          // borrows: in the root; null without rows
    RV_ArrayList fLabels;                 // borrows the RV_DynamicText labels, in parameter order
    RV_ArrayList fSliders;                // borrows the RV_Slider sliders, same order
    bool fUndoArmed;                      // true at construction and at every mouse-down
    bool fKeyedInPress;                   // the undo was used since the last mouse-down
    std::unique_ptr<KorvuFigure> fActor;  // owns what Figure() last returned
};

class KorvuWnd : public RV_Wnd {
public:
    KorvuWnd(RV_Wnd* owner, QuroDoc* doc);
    ~KorvuWnd() override;

    void HandleMessage(RV_Message* message) override;
    void OnCreate() override;
    void OnClose() override;
    void GetMinMaxSize(RV_Point* minSize, RV_Point* maxSize) override;

    void SetDoc(QuroDoc* doc);
    KorvuLayer* GetLayer() const { return fLayer; }

private:
    void ArrangeMe();

    QuroDoc* fDoc;       // borrows
    KorvuLayer* fLayer;  // borrows: owned by the layer stack
};
