/*
 * Puts a path bar and zoom buttons above a scrolling folder grid and steers the grid by the
 * messages the window passes on. When the grid lists a folder it sends kLibraryPathBarMsg, from
 * which BuildPathBar makes new buttons. A button's code comes back through HandleWindowMessage to
 * GoToLevel, which climbs from the current folder. The two share fLevels, so the path in the
 * message must be that of the folder shown.
 */
#include "src/ContentLibrary/librarylayer.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_scrollbar.h"
#include "rv_widgets/rv_scrollingview.h"
#include "rv_widgets/rv_shortbutton.h"
#include "src/ContentLibrary/folderview.h"
#include "src/ContentLibrary/librarymessages.h"
#include "src/ContentLibrary/librarywnd.h"
#include "src/ContentLibrary/velmoracontentlibrarytext.h"
#include "src/quro_messagecodes.h"

#include <string>

namespace {

// Equals kFirstLevelCode + kMaxLevelButtons - 1 = 9350 + 50 - 1. Change the three together, or
// some buttons send codes that HandleWindowMessage does not take.
constexpr int kMsgLastLevel = 9399;

}  // namespace

LibraryLayer::LibraryLayer(LibraryWnd* window)
    : RV_Layer(15),
      fWindow(window),
      fPathBar(nullptr),
      fZoomBar(nullptr),
      fBrowser(nullptr),
      fScroller(nullptr),
      fLevels(0)
{
    fZoomBar = new RV_LayoutView(0, 2, RV_Point(0, 0), 3);
    const RV_image* zoomOut = RV_App::gApp ? RV_App::gApp->ResourceImage("zoom_out") : nullptr;
    const RV_image* zoomIn = RV_App::gApp ? RV_App::gApp->ResourceImage("zoom_in") : nullptr;
    const std::string outTip = ClText("/Windows/Library/ZoomOut=Zoom Out");
    const std::string inTip = ClText("/Windows/Library/ZoomIn=Zoom In");
    fZoomBar->AddChild(new RV_Button(zoomOut, outTip.c_str(), false, kLibraryZoomOutMsg, false, 3),
                       ALIGN_CENTER, 0);
    fZoomBar->AddChild(new RV_Button(zoomIn, inTip.c_str(), false, kLibraryZoomInMsg, false, 3), ALIGN_CENTER,
                       0);
    fZoomBar->DoLayout();
    AddChild(fZoomBar);
    const int bar = RV_ShortButton::WidgetHeight();
    // The grid gets the height left below the bar, but at least 1, so a layer no taller than the
    // bar never asks for a zero or negative height.
    fScroller = new RV_ScrollingView(Shape().x, std::max(1, Shape().y - bar), 15);
    fScroller->SetLocation(0, bar);
    AddChild(fScroller);
    fBrowser = new FolderView(fScroller);
    fScroller->AddScrollingChild(fBrowser);
    fZoomBar->SetLocation(Shape().x - fZoomBar->Shape().x, 0);
}

LibraryLayer::~LibraryLayer() = default;

void LibraryLayer::Fit(int width, int height)
{
    SetShape(width, height);
    fZoomBar->SetLocation(width - fZoomBar->Shape().x, 0);
    const int bar = RV_ShortButton::WidgetHeight();
    fScroller->SetLocation(0, bar);
    fScroller->SetShape(width, std::max(1, height - bar));
    // Comes after the scroller has its new shape, because the columns follow the visible width.
    fBrowser->AutoResize();
}

RV_Path LibraryLayer::CurrentFolder() const
{
    return fBrowser->CurrentFolder();
}

void LibraryLayer::OnResize(RV_Point oldSize, RV_Point newSize)
{
    RV_Layer::OnResize(oldSize, newSize);
    fZoomBar->SetLocation(newSize.x - fZoomBar->Shape().x, 0);
    fBrowser->AutoResize();
}

void LibraryLayer::InitBackground()
{
    if (LayerImage()->IsValid())
        RV_ImageOps::Clear(LayerImage()->Image(), RV_ColorOps::TabBackground);
    RV_Layer::InitBackground();
}

void LibraryLayer::ScrollToTop()
{
    // The bar's value is set before the scroller gets its vertical code. Without a vertical bar
    // nothing is done.
    if (RV_ScrollBar* bar = fScroller->GetVScroll()) {
        bar->SetValue(0);
        fScroller->SendMessage(RV_ScrollingView::kVerticalCode);
    }
}

// True means the message is used up here, even if nothing changed, as with a path message that has
// no path.
bool LibraryLayer::HandleWindowMessage(RV_Message* message)
{
    const int code = message->what;
    if (code == kRedrawPalettesMsg)
        return true;
    if (code == kStopPlaybackMsg) {
        fBrowser->SendMessage(kStopPlaybackMsg);
        return true;
    }
    if (code == kLibraryPathBarMsg) {
        const char* path = nullptr;
        if (message->Get("path", &path))
            BuildPathBar(path);
        return true;
    }
    if (code == kLibraryParentMsg) {
        ScrollToTop();
        fBrowser->MoveToParentFolder();
        return true;
    }
    if (code == kLibraryZoomOutMsg || code == kLibraryZoomInMsg) {
        const int size = fBrowser->IconSize();
        const int next = code == kLibraryZoomOutMsg ? FolderView::ZoomOut(size) : FolderView::ZoomIn(size);
        // SetIconSize lists the folder again, so a step that leaves the size unchanged is dropped.
        if (next != size)
            fBrowser->SetIconSize(next);
        return true;
    }
    if (code >= kFirstLevelCode && code <= kMsgLastLevel) {
        GoToLevel(code - kFirstLevelCode);
        return true;
    }
    return false;
}

void LibraryLayer::GoToLevel(int level)
{
    // The last level is the folder shown.
    if (level >= fLevels - 1)
        return;
    RV_Path folder = fBrowser->CurrentFolder();
    // Climbs on a copy of the path. With fLevels 4 and level 1 it takes 4 - 1 - 1 = 2 parents,
    // from Lib/A/B/C to Lib/A.
    for (int i = 0; i < fLevels - 1 - level; ++i)
        folder = folder.Parent();
    fBrowser->SetCurrentFolder(folder.Buffer());
}

void LibraryLayer::BuildPathBar(const char* path)
{
    ScrollToTop();
    // The path from the library folder's own name on.
    const std::string rootParent = fBrowser->RootFolder().Parent().Buffer();
    // With the root /data/Lib, /data/Lib/A/B becomes Lib/A/B. The slash in the comparison keeps a
    // folder such as /database from matching /data.
    std::string relative = path ? path : "";
    if (!rootParent.empty() && relative.compare(0, rootParent.size() + 1, rootParent + "/") == 0)
        relative.erase(0, rootParent.size() + 1);
    if (fPathBar) {
        // Taken out of the layer before it is deleted, so the layer holds no pointer to a freed
        // child.
        RemoveChild(fPathBar);
        delete fPathBar;
        fPathBar = nullptr;
    }
    fPathBar = new RV_LayoutView(0, 2, RV_Point(0, 0), 3);
    int buttons = 0;
    fLevels = 0;
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t slash = relative.find('/', start);
        const std::string part =
            relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // An empty part ends the walk: "Lib/A/" gives two levels, an empty path none.
        if (part.empty())
            break;
        // Levels past the fiftieth would send codes the window does not take: they get no button.
        if (buttons < kMaxLevelButtons) {
            fPathBar->AddChild(new RV_ShortButton(part.c_str(), kFirstLevelCode + buttons, 0, 3),
                               ALIGN_CENTER, 0);
            ++buttons;
        }
        // Also counts levels without a button, since GoToLevel needs the full depth: at 52 levels,
        // button 0 climbs 51 parents.
        ++fLevels;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // The window gets the number of buttons, at most 50, not the depth in fLevels.
    if (fWindow)
        fWindow->fBreadcrumbCount = buttons;
    fPathBar->DoLayout();
    fPathBar->SetLocation(0, 0);
    AddChild(fPathBar);
    InitBackground();
    Refresh();
}
