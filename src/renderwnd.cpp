/*
 * Renders one frame on a thread of its own, shows it in a modal window and then lets the user save
 * or copy it. RenderView holds the picture and runs the thread, RenderLayer lays out the view and
 * the pop-up, and RenderWnd follows progress with a timer. The first draw or a poll starts the
 * thread; its end arrives as kRenderDone, and the next poll joins it, ends the modal run and
 * enables saving. The thread writes into the view's image and reads its kill lock, so KillRender
 * must have joined it before either goes away.
 */
#include "src/renderwnd.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/qurorendermgr.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_thread.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_screen.h"
#include "rv_scripting/rv_luaconsole.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_menu.h"
#include "rv_widgets/rv_popupmenu.h"
#include "src/animdlog.h"
#include "src/animwnd.h"
#include "src/quro.h"
#include "src/qurownd.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kEndLockWait = 5000;  // ms: the thread's wait for the window at the end
constexpr int kEndLockStep = 10;    // ms: between its looks at whether the main thread is stopping it
constexpr int kKeyEscape = -2;

// Along one axis: 0 where the image fits, else clamped into [view - image, 0].
int ClampOffset(int offset, int viewSize, int imageSize)
{
    // Tested first because std::clamp needs its bounds in order: a view of 200 and an image of 100
    // would give 100 and 0.
    if (imageSize <= viewSize)
        return 0;
    // A view of 200 and an image of 500 allow -300 to 0, so -350 becomes -300 and 20 becomes 0.
    return std::clamp(offset, viewSize - imageSize, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RenderView
// ---------------------------------------------------------------------------------------------

RenderView::RenderView(RV_Rect frame, QuroDoc* doc, bool fullRender)
    : DragImageView(15),
      // The thread renders its own copy: the open document stays the window's to draw and edit.
      fRenderDoc(AnimWnd::CopyForRender(doc)),
      fDoc(doc),
      fFrame(doc ? doc->CurFrame() : 0),
      fFullRender(fullRender)
{
    SetLocation(frame.left, frame.top);
    SetShape(frame.Width(), frame.Height());
    int width = 0;
    int height = 0;
    if (doc)
        doc->GetShape(&width, &height);
    // With no document, an empty size or a failed allocation the image stays invalid; StartRender
    // then starts nothing and DrawMe shows only the background.
    if (width > 0 && height > 0 && fFrameImage.Initialize(width, height, 32) == 0) {
        RV_ImageOps::Clear(fFrameImage.Image(), doc->BackCol());
        // A frame 200 wide over a document 500 wide starts at -150, with 150 pixels hidden on each
        // side.
        if (frame.Width() < width)
            fOffset.x = (frame.Width() - width) / 2;
        if (frame.Height() < height)
            fOffset.y = (frame.Height() - height) / 2;
    }
    fKillLock = RV_CreateMutex("Kill Render");
}

RenderView::~RenderView()
{
    // The join comes first, since a running thread still uses the document copy and the lock
    // released below.
    KillRender();
    // Frees the copy when no render ever ran; after a render Run has already put null here.
    delete fRenderDoc.exchange(nullptr);
    RV_DestroyMutex(fKillLock);
}

void RenderView::KillRender()
{
    if (!fThread)
        return;
    // Marks only a render cut short: the join after a normal end leaves fKilled false.
    if (!fDone)
        fKilled = true;
    // Set before the wait below, because Run gives up on the window lock when it sees this;
    // otherwise it could go on trying for up to 5 seconds while the caller holds that lock.
    fStopping = true;
    StopRenderThread(fKillLock, &fThread);
}

void RenderView::DetachedFromWindow()
{
    // Joined before the base class handles the detaching, as Run still asks for Window() at its
    // end.
    KillRender();
    RV_View::DetachedFromWindow();
}

unsigned RenderView::RenderLoop(void* view)
{
    static_cast<RenderView*>(view)->Run();
    return 0;
}

void RenderView::Run()
{
    QuroDoc* doc = fRenderDoc;
    RV_BaseImage scratch;
    QuroRenderOptions options;
    QuroRenderMgr::InitRenderOptions(&options);
    // Keeps the frame's alpha, which a PNG saves as it is; Blended puts the background under it
    // for other formats and the clipboard.
    options.fTransparentBackground = true;
    options.fDoc = doc;
    options.fTarget = &fFrameImage;
    options.fScratchImage = &scratch;
    // Start and end are the same frame, so one picture is rendered.
    options.fStartFrame = fFrame;
    options.fEndFrame = fFrame;
    // A preview turns effects and extra smoothing off; a full render keeps what InitRenderOptions
    // set.
    if (!fFullRender) {
        options.fAntialias = true;
        options.fShapeEffects = false;
        options.fLayerEffects = false;
        options.fExtraSmooth = false;
        options.fScratchImage = nullptr;
    }
    {
        // The manager works with the address of options, so its scope closes before those pointers
        // are cleared and the copy is deleted.
        QuroRenderMgr manager;
        manager.SetOptions(&options);
        for (;;) {
            // A try without waiting: it fails once the stopping side holds the lock. A kill
            // therefore takes effect between two Ticks and does not interrupt one.
            if (!RV_LockMutex(fKillLock, 0))
                break;
            // Released at once, so that the stopping side can take the lock during the Tick.
            RV_UnlockMutex(fKillLock);
            if (!manager.Tick())
                break;
        }
        manager.EndRendering();
    }
    options.fScratchImage = nullptr;
    options.fTarget = nullptr;
    options.fDoc = nullptr;
    delete fRenderDoc.exchange(nullptr);
    // Also set after a kill: it says that the loop has ended, and fKilled tells whether the
    // picture was cut short.
    fDone = true;
    // A stopping main thread may hold the window lock while it waits for this thread.
    if (fStopping)
        return;
    RV_Wnd* wnd = Window();
    if (!wnd)
        return;
    // The close box can come as the frame ends: its handler holds the window lock while it waits
    // for this thread, so the wait gives way as soon as that starts.
    bool locked = false;
    // At most 500 tries of 10 ms, with fStopping looked at before each.
    for (int waited = 0; !locked && waited < kEndLockWait && !fStopping; waited += kEndLockStep)
        locked = wnd->Lock(kEndLockStep);
    if (!locked)
        return;
    // Stopping can begin between the loop's last look and getting the lock, so it is checked again
    // before the window is touched.
    if (fStopping) {
        wnd->Unlock();
        return;
    }
    Refresh();
    wnd->SendMessage(RenderWnd::kRenderDone);
    wnd->Unlock();
}

void RenderView::DrawMe()
{
    RV_image* view = ViewImage();
    if (!view || !view->pixels || view->width <= 0 || view->height <= 0)
        return;
    // Without a document the last colour stays, at first the grey from the declaration.
    if (fDoc)
        fBackColor = fDoc->BackCol();
    RV_ImageOps::Clear(view, fBackColor);
    if (!fFrameImage.IsValid())
        return;
    const RV_Rect b = Bounds();
    // One oversized axis is enough to use the offsets, since ClampOffset gives 0 for an axis that
    // fits. The clamped values are stored back, so an offset past the edge does not build up.
    if (fFrameImage.Width() > b.Width() || fFrameImage.Height() > b.Height()) {
        fOffset.x = ClampOffset(fOffset.x, b.Width(), fFrameImage.Width());
        fOffset.y = ClampOffset(fOffset.y, b.Height(), fFrameImage.Height());
        RV_ImageOps::BlitAlpha(fFrameImage.Image(), view, b.left + fOffset.x, b.top + fOffset.y, false);
    } else {
        RV_ImageOps::BlitAlpha(fFrameImage.Image(), view, b.left, b.top, false);
    }
}

void RenderView::InitBackground()
{
    DrawMe();
}

void RenderView::Refresh()
{
    DrawMe();
    RV_View::Refresh();
}

void RenderView::StartRender()
{
    // Once a joined thread's handle is cleared, fDone is what keeps a later draw or poll from
    // starting a second render.
    if (!fThread && !fDone && fFrameImage.IsValid() && fRenderDoc.load())
        fThread = RV_SpawnThread(&RenderView::RenderLoop, this, 0, "Render Loop");
}

void RenderView::OnDraw()
{
    StartRender();
    DrawMe();
    // The base version is called directly, because the view's own Refresh would run DrawMe again.
    RV_View::Refresh();
}

// ---------------------------------------------------------------------------------------------
// RenderLayer
// ---------------------------------------------------------------------------------------------

RV_Rect RenderLayer::ViewRect(RV_Rect layerBounds, int docWidth, int docHeight)
{
    RV_Rect r = layerBounds;
    r.InsetBy(8, 8);
    // Room for the pop-up. A layer of 516 by 348 leaves 8..507 by 8..307, exactly the 500 by 300
    // document for which WindowSize chose it.
    r.bottom -= 32;
    if (docWidth < r.Width()) {
        r.InsetBy((r.Width() - docWidth) / 2, 0);
        // Corrects an odd remainder: a document 101 wide in a space of 184 is inset by 41 to
        // 49..150, one pixel too wide, and the right edge moves to 149.
        r.right = r.left + docWidth - 1;
    }
    if (docHeight < r.Height()) {
        r.InsetBy(0, (r.Height() - docHeight) / 2);
        r.bottom = r.top + docHeight - 1;
    }
    return r;
}

RenderLayer::RenderLayer(int width, int height, QuroDoc* doc, bool fullRender) : RV_Layer(15)
{
    SetShape(width, height);
    int docWidth = 0;
    int docHeight = 0;
    if (doc)
        doc->GetShape(&docWidth, &docHeight);
    fView = new RenderView(ViewRect(Bounds(), docWidth, docHeight), doc, fullRender);
    AddChild(fView);

    auto* menu = new RV_Menu(QuroAppString("/Windows/Render/SaveAs...=Save As..."));
    // The limit keeps the codes within kSaveBase to kSaveBase + kMaxFormats - 1, the range
    // HandleMessage takes as a save.
    const int formats = std::min(RV_ImageIo::CountWriteFormats(), RenderWnd::kMaxFormats);
    for (int f = 0; f < formats; ++f)
        menu->AddItem(RV_ImageIo::GetWriteFormatName(f), 0, RenderWnd::kSaveBase + f, 0);
    menu->AddItem(nullptr, 0, 0, 0);
    menu->AddItem(QuroAppString("/Windows/Render/CopyToClipboard=Copy To Clipboard"), 0, RenderWnd::kCopy, 0);
    fSaveMenu = new RV_PopupMenu(128, false, 9);
    fSaveMenu->SetMenu(menu);
    fSaveMenu->SetLocation(7, Bounds().bottom - 27);
    AddChild(fSaveMenu);
    // Stays off until the poll has joined the thread, as the picture is unfinished before that.
    fSaveMenu->Enable(false);
}

RenderLayer::~RenderLayer() = default;

void RenderLayer::OnKeyDown(int key, unsigned int modifiers)
{
    if (key == kKeyEscape && Window()) {
        Window()->CloseWindow();
        return;
    }
    RV_Layer::OnKeyDown(key, modifiers);
}

void RenderLayer::InitBackground()
{
    const RV_image* image = LayerImage()->Image();
    if (image && image->pixels) {
        RV_ImageOps::Clear(image, RV_ColorOps::WindowBackground);
        RV_Rect f = fView->Frame();
        // Grown by one pixel, so the outline lies around the view and covers none of its picture.
        f.InsetBy(-1, -1);
        const rgb_color c = RV_ColorOps::WidgetOutline;
        RV_ImageOps::FillRect(image, RV_Rect(f.left, f.top, f.right, f.top), c);
        RV_ImageOps::FillRect(image, RV_Rect(f.left, f.bottom, f.right, f.bottom), c);
        RV_ImageOps::FillRect(image, RV_Rect(f.left, f.top, f.left, f.bottom), c);
        RV_ImageOps::FillRect(image, RV_Rect(f.right, f.top, f.right, f.bottom), c);
    }
    RV_Layer::InitBackground();
}

// ---------------------------------------------------------------------------------------------
// RenderWnd
// ---------------------------------------------------------------------------------------------

RV_Point RenderWnd::WindowSize(int docWidth, int docHeight, RV_Rect screen)
{
    int width = std::min(docWidth + 16, screen.Width() - 32);
    int height = std::min(docHeight + 48, screen.Height() - 64);
    // The minimum is applied last and so wins over the screen limit: a document of 100 by 50 gives
    // 116 by 98, raised to 200 by 128.
    width = std::max(width, 200);
    height = std::max(height, 128);
    return RV_Point(width, height);
}

RenderWnd::RenderWnd(QuroDoc* doc, bool fullRender, RV_Wnd* owner)
    : RV_Wnd(QuroAppString("/Windows/Render/Render=Render..."), RV_Rect(32, 32, 287, 159), false, 5, owner),
      fRenderDoc(doc),
      fFullRender(fullRender)
{
    if (!fullRender)
        SetTitle(QuroAppString("/Windows/Render/Preview=Preview..."));
    int width = 0;
    int height = 0;
    if (doc)
        doc->GetShape(&width, &height);
    const RV_Point size = WindowSize(width, height, RV_Screen::MainScreenBounds());
    SetShape(size.x, size.y);
    // Read after SetShape, so the layer is built to the final size.
    const RV_Rect content = Bounds();
    fLayer = new RenderLayer(content.Width(), content.Height(), doc, fullRender);
    AddLayer(fLayer);
    fPollTimer = SetTimer(0.5f, this, kPoll);
    CenterOnScreen();
}

RenderWnd::~RenderWnd()
{
    KillTimer(fPollTimer);
    KillTimer(fCloseTimer);
}

// Returns either out or the view's own image, or null when there is no view, so the caller must
// keep out alive while using the result and must not delete it.
RV_PlatformImage* RenderWnd::Blended(RV_PlatformImage* out)
{
    RV_PlatformImage* frame = View() ? View()->FrameImage() : nullptr;
    if (!frame || !frame->IsValid())
        return frame;
    if (out->Initialize(frame->Width(), frame->Height(), frame->PixelBits()) != 0)
        return frame;
    // This fRenderDoc is the open document, which outlasts the render, and not the view's copy of
    // the same name.
    RV_ImageOps::Clear(out->Image(), fRenderDoc ? fRenderDoc->BackCol() : View()->BackColor());
    RV_ImageOps::BlitAlpha(frame->Image(), out->Image(), 0, 0, true);
    return out;
}

int RenderWnd::SaveTo(int format, const char* path)
{
    RV_PlatformImage* frame = View() ? View()->FrameImage() : nullptr;
    // A missing picture or an empty path gives -1 before the writer is called.
    if (!frame || !frame->IsValid() || !path || !*path)
        return -1;
    RV_PlatformImage blended;
    RV_PlatformImage* image = format == RV_ImageIo::Format_PNG ? frame : Blended(&blended);
    return RV_ImageIo::SaveImage(path, image, format, 95);
}

void RenderWnd::HandleMessage(RV_Message* message)
{
    const int code = message->what;
    if (code == kRenderDone) {
        // The thread sends this before it has left Run, so the join and the changes to the window
        // are left to the next poll.
        fDone = true;
        return;
    }
    if (code == kPoll) {
        if (!fDone) {
            // A window the toolkit has not drawn yet starts its render here.
            if (View()) {
                View()->StartRender();
                // Each poll before the end redraws the view.
                View()->Refresh();
            }
            return;
        }
        // Stopped first, so the steps for the end of the render run once.
        KillTimer(fPollTimer);
        fPollTimer = 0;
        if (View())
            View()->KillRender();  // the thread has reported its end: only the join is left
        fLayer->InitBackground();
        fLayer->Refresh();
        RV_Beep(0);
        EndModal(-1006, false);
        fLayer->SaveMenu()->Enable(true);
        SetTitle(fFullRender ? QuroAppString("/Windows/Render/RenderDone=Render...done!")
                             : QuroAppString("/Windows/Render/PreviewDone=Preview...done!"));
        fCloseTimer = SetTimer(0.1f, this, kEndTick);
        return;
    }
    if (code == kEndTick) {
        // A single shot: the timer goes at its first tick, and the modal run is ended with the
        // same code as in the poll.
        KillTimer(fCloseTimer);
        fCloseTimer = 0;
        EndModal(-1006, false);
        return;
    }
    if (code == kCopy) {
        RV_PlatformImage blended;
        if (RV_PlatformImage* image = Blended(&blended))
            CopyToOS(image);
        return;
    }
    if (code >= kSaveBase && code < kSaveBase + kMaxFormats) {
        const int format = code - kSaveBase;
        RV_String path;
        // A menu choice brings no path and falls through to the dialog, which is given the same
        // code; the chosen path then comes back through this branch. Code 4853 means format 3 both
        // times.
        if (message->Get("path", &path) && !path.IsEmpty()) {
            if (SaveTo(format, path) != 0) {
                bool scripted = false;
                message->Get("script", &scripted);
                // A scripted save reports its failure in the Lua console instead of opening an
                // alert.
                if (scripted) {
                    const std::string line =
                        std::string(
                            QuroAppString("/Windows/Render/SaveFailed=The picture could not be saved.")) +
                        " " + static_cast<const char*>(path);
                    RV_LuaConsole::AddMessage(line.c_str(), rgb_color{255, 0, 0, 255});
                    return;
                }
                RV_Alert(this, 1, QuroAppString("/Windows/Render/SaveFailed=The picture could not be saved."),
                         path, nullptr, QuroAppString("/Strings/OK=OK"), nullptr, nullptr);
            }
            return;
        }
        // The document's name with the format's extension, as Export Animation suggests it.
        const char* docName = fRenderDoc ? fRenderDoc->Name() : nullptr;
        // Held in a local string so that the pointer passed to the dialog stays valid during the
        // call.
        const std::string name =
            ExportFileName(docName && *docName ? docName : QuroAppString("/Windows/Render/Untitled=Untitled"),
                           RV_ImageIo::GetWriteFormatExtension(format));
        if (RV_App::gApp)
            RV_App::gApp->SaveFileDialog(this, QuroAppString("/Windows/Render/SaveAs=Save As"), this, code,
                                         name.c_str(),
                                         Quro::DialogFolderFor(fRenderDoc ? fRenderDoc->Path() : nullptr));
        return;
    }
    RV_Wnd::HandleMessage(message);
}

bool RenderWnd::CloseOK()
{
    // KillRender waits for the Tick in progress, so the window is hidden before that wait. A
    // stopped thread sends no kRenderDone, which leaves ending the modal run to the code below.
    if (!fDone) {
        Hide();
        if (View())
            View()->KillRender();
    }
    // Closed at once, the window would leave its own modal run waiting for ever: it closes as the
    // run ends, also when the render has ended and the run has not yet.
    if (!IsRunningModal())
        return true;
    // True here, where the poll and the end tick pass false and leave the window open for saving.
    EndModal(-1006, true);
    return false;
}

void RenderWnd::OnClose()
{
    // The cast gives null for no owner or one of another type, and then nobody is told.
    if (auto* main = dynamic_cast<QuroWnd*>(Owner()))
        main->FloaterClosed(this);
}

void RenderWnd::OnKeyDown(int key, unsigned int modifiers)
{
    // Both tests are needed: fDone is set when the thread reports, but the modal run lasts at
    // least until the next poll. Until then keys are swallowed, Escape included.
    if (IsRunningModal() || !fDone)
        return;
    RV_Wnd::OnKeyDown(key, modifiers);
}
