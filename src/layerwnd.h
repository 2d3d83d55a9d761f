// LayerWnd: the Layers palette: the layer tree of the current document with the New, Duplicate,
// Delete and Settings buttons, the "New Layer" menu, conversions of groups, the switch and particle
// commands of the list's context menu, and the image and audio imports. Owns the "New Layer" menu;
// the buttons, the scrolling view and the list are owned through the view tree; borrows the
// document and the owner window.
#pragma once

#include "rv_platform/rv_dockingview.h"

#include <string>

class LayerView;
class QuroDoc;
class QuroLayer;
class QuroWnd;
class RV_Button;
class RV_Menu;
class RV_ScrollingView;

// Codes: 5001 New menu, 5002 Duplicate, 5003 Delete, 5004 Settings, 5006 / 5007 convert a group to
// a bone / switch layer, 5010 .. 5019 new layer kinds (5016 a 3D layer, no menu item), 5030 toggle
// particles, 5100 + i switch child i. 1006 refreshes the palette itself; what the palette announces
// (1000, 1001, 1005, 1006, 1008, 1103, timeline keys) goes straight to the owner window.
class LayerWnd : public RV_DockingView {
public:
    static constexpr int kButtonCount = 4;

    LayerWnd(RV_Wnd* owner, QuroDoc* doc);
    ~LayerWnd() override;
    // The view's own refreshes stay callable beside the palette's message one below.
    using RV_DockingView::Refresh;

    void SetDoc(QuroDoc* doc);
    QuroDoc* Doc() const { return fDoc; }

    void HandleMessage(RV_Message* message) override;
    void OnClose() override;
    void InitBackground() override;

    // Creates a layer of the kind the code names beside the selected layer; path: the image, movie,
    // switch data or audio file. Returns the new layer, or null when none was made.
    QuroLayer* LayerNew(int code, const char* path);
    void LayerDuplicate();
    void LayerDelete();
    void LayerInfo();
    // A Photoshop file asks whether to import its layers one by one (ImportPsdLayers) or as one
    // composite image; any other file becomes one image layer.
    void NewImageLayer(const char* path);
    // The one alert for a file that cannot become an image layer, shown over the window.
    static void RefuseImage(RV_Wnd* over, const char* path);
    // The file's layers as image layers in a bone layer named after the file, its groups as group
    // or switch layers; false (nothing made) when the file cannot be read.
    bool ImportPsdLayers(const char* path);
    // Puts a new layer where the camera looks, facing it, keyed at frame 0; the layer's space is
    // that of reference's parent group (the document's space for none).
    static void FaceCamera(QuroDoc* doc, QuroLayer* reference, QuroLayer* layer);
    void NewAudioLayer(const char* path);

    // The duplicate's name for a layer's name: the number after the last space plus one, else " 2"
    // appended.
    static std::string DuplicateName(const char* name);
    // The main window a view of this palette (docked or floating) belongs to, or null.
    static QuroWnd* MainWindowOf(RV_View* view);

    RV_Button* Button(int i) const { return i >= 0 && i < kButtonCount ? fButtons[i] : nullptr; }
    RV_Menu* NewMenu() const { return fNewMenu; }
    LayerView* List() const { return fList; }
    RV_ScrollingView* Scroller() const { return fScroller; }
    bool Orient() const { return fOrient; }
    void SetOrient(bool on) { fOrient = on; }
    bool Announce() const { return fAnnounce; }
    void SetAnnounce(bool on) { fAnnounce = on; }

private:
    // A greyed New Layer item under the pointer: the status bar says why it is greyed.
    void ExplainGreyedItem(int code);
    // To the owner window, past this palette's own handling.
    void Tell(int code);
    void Refresh(RV_Message* message);
    void PopNewMenu();
    void Convert(int code);
    void ToggleParticles();
    void SwitchChild(int index);
    // The image or audio file dialog, answering with the same code and "path".
    void AskForFile(int code);

    QuroDoc* fDoc;                      // borrows; may be null
    RV_Wnd* fOwnerWnd;                  // borrows
    RV_Menu* fNewMenu;                  // owns
    RV_Button* fButtons[kButtonCount];  // borrows: children
    RV_ScrollingView* fScroller;        // borrows: a child
    LayerView* fList;                   // borrows: the scrolling child
    bool fOrient;
    bool fAnnounce;
};
