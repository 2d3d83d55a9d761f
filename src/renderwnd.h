// RenderWnd: the modal window that renders the open document's current frame once (a full render
// or a preview without effects) and then saves the picture in an image format or copies it. Borrows
// the document (never copied: the modal run keeps it still) and its owner; owns its layer, which
// owns the view, which owns the frame image, the kill lock and the render thread.
#pragma once

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_platformimage.h"
#include "rv_platform/rv_view.h"
#include "rv_platform/rv_wnd.h"
#include "src/animwnd.h"

#include <atomic>

class QuroDoc;
class RV_PopupMenu;

// The picture and the render thread. The image is centred (offset negative) along an axis where the
// view is smaller than the document and can be dragged, its offset kept in [view - image, 0].
//
// Life:
//   OnDraw (first)  -> RenderLoop on "Render Loop": single-threaded QuroRenderMgr at the current
//                      frame, the kill lock tried before each Tick
//   end of loop     -> fDone; unless killed: window lock (5 s at most), refresh, 4801 to the window
//   KillRender      -> fKilled, kill lock held until the thread is joined
class RenderView : public DragImageView {
public:
    RenderView(RV_Rect frame, QuroDoc* doc, bool fullRender);
    ~RenderView() override;

    void Refresh() override;
    void DetachedFromWindow() override;
    void OnDraw() override;
    void InitBackground() override;

    // Starts the render thread unless one was started, the render ended or there is no image.
    void StartRender();
    // Stops the render thread (when one was started) and waits for it.
    void KillRender();
    static unsigned RenderLoop(void* view);

    // 32 bits at the document's size; invalid when it could not be allocated.
    RV_PlatformImage* FrameImage() { return &fFrameImage; }
    bool IsDone() const { return fDone; }
    bool WasKilled() const { return fKilled; }
    bool HasThread() const { return fThread != nullptr; }
    rgb_color BackColor() const { return fBackColor; }

private:
    void Run();
    void DrawMe();

    RV_PlatformImage fFrameImage;
    rgb_color fBackColor = {192, 192, 192, 255};
    std::atomic<QuroDoc*> fRenderDoc;  // owns the render's copy; null once the render has ended
    QuroDoc* fDoc;                     // borrows: the document, for saving after the render
    int fFrame;                        // the document's current frame when the view was made
    bool fFullRender;
    std::atomic<bool> fKilled{false};
    std::atomic<bool> fStopping{false};  // the main thread waits for the thread: it must not wait back
    std::atomic<bool> fDone{false};
    void* fKillLock = nullptr;  // owns: "Kill Render", recursive
    void* fThread = nullptr;    // owns the handle until joined (on the main thread only)
};

// The window's only layer: the view framed in the widget outline colour, and the Save As pop-up.
class RenderLayer : public RV_Layer {
public:
    RenderLayer(int width, int height, QuroDoc* doc, bool fullRender);
    ~RenderLayer() override;

    // Escape closes the window; the window passes keys on only after the render.
    void OnKeyDown(int key, unsigned int modifiers) override;
    void InitBackground() override;

    RenderView* View() const { return fView; }
    RV_PopupMenu* SaveMenu() const { return fSaveMenu; }
    // The view rectangle for a layer of that size and a document of that size (layer coordinates,
    // right and bottom inclusive).
    static RV_Rect ViewRect(RV_Rect layerBounds, int docWidth, int docHeight);

private:
    RenderView* fView;        // borrows: a child
    RV_PopupMenu* fSaveMenu;  // borrows: a child
};

// Messages: 4801 render finished, 4802 copy to the clipboard, 4850 + f save in image write format f
// (with "path"; without it the save dialog asks), -1004 the 0.5 s poll, -1005 the 0.1 s end tick.
class RenderWnd : public RV_Wnd {
public:
    static constexpr int kRenderDone = 4801;
    static constexpr int kCopy = 4802;
    static constexpr int kSaveBase = 4850;
    static constexpr int kMaxFormats = 50;
    static constexpr int kPoll = -1004;
    static constexpr int kEndTick = -1005;

    // The caller runs DoModal(false), which returns -1006 when the render ended or the window closed.
    RenderWnd(QuroDoc* doc, bool fullRender, RV_Wnd* owner);
    ~RenderWnd() override;

    void HandleMessage(RV_Message* message) override;
    bool CloseOK() override;
    void OnClose() override;
    void OnKeyDown(int key, unsigned int modifiers) override;

    // The content size for a document inside the main screen: (w + 16, h + 48), at most the screen
    // less 32 by 64, at least 200 by 128.
    static RV_Point WindowSize(int docWidth, int docHeight, RV_Rect screen);
    // 0, or the image writer's negative code; PNG keeps alpha, the rest lie on the background.
    int SaveTo(int format, const char* path);

    RenderLayer* Layer() const { return fLayer; }
    RenderView* View() const { return fLayer ? fLayer->View() : nullptr; }
    bool IsDone() const { return fDone; }
    bool IsFullRender() const { return fFullRender; }

private:
    // The frame image over the document's background in a new image (the frame image itself when
    // that cannot be allocated); returns the image to use.
    RV_PlatformImage* Blended(RV_PlatformImage* out);

    QuroDoc* fRenderDoc;  // borrows
    bool fDone = false;
    bool fFullRender;
    RenderLayer* fLayer = nullptr;  // borrows: owned by the window
    unsigned int fPollTimer = 0;
    unsigned int fCloseTimer = 0;
};
