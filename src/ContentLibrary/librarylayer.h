// LibraryLayer: the native library browser's layer: the path bar of folder buttons, the zoom
// buttons and the scrolling folder grid. Owns its views through the layer; borrows the window.
#pragma once

#include "rv_base/rv_path.h"
#include "rv_platform/rv_layer.h"

class FolderView;
class LibraryWnd;
class RV_LayoutView;
class RV_Message;
class RV_ScrollingView;

class LibraryLayer : public RV_Layer {
public:
    // Path-bar buttons send kFirstLevelCode + their level (0 the library folder itself).
    static constexpr int kFirstLevelCode = 9350;
    static constexpr int kMaxLevelButtons = 50;

    explicit LibraryLayer(LibraryWnd* window);
    ~LibraryLayer() override;

    void OnResize(RV_Point oldSize, RV_Point newSize) override;
    void InitBackground() override;

    // Sizes the layer for a window of width x height: the zoom buttons at the top right, the grid
    // below the path bar, the browser refitted.
    void Fit(int width, int height);
    // The window's messages in this mode (1006, 1103, kLibraryPathBarMsg to kLibraryZoomInMsg, 9350 to 9399); false for others.
    bool HandleWindowMessage(RV_Message* message);
    RV_Path CurrentFolder() const;

    FolderView* Browser() const { return fBrowser; }
    RV_LayoutView* PathBar() const { return fPathBar; }
    RV_LayoutView* ZoomBar() const { return fZoomBar; }
    RV_ScrollingView* Scroller() const { return fScroller; }
    // Folder levels of the path shown; the buttons stop at kMaxLevelButtons.
    int Levels() const { return fLevels; }

private:
    void BuildPathBar(const char* path);
    void ScrollToTop();
    void GoToLevel(int level);

    LibraryWnd* fWindow;          // borrows
    RV_LayoutView* fPathBar;      // borrows: a child view; null until the first folder is shown
    RV_LayoutView* fZoomBar;      // borrows: a child view
    FolderView* fBrowser;         // borrows: inside the scrolling view
    RV_ScrollingView* fScroller;  // borrows: a child view
    int fLevels;
};
