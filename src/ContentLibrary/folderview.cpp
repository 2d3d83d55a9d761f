/*
 * Shows one library folder as a grid of icon cells and turns clicks into sound previews, folder
 * changes and open or import messages. SetCurrentFolder is the hub: it stores the path, frees the
 * old entries, lists and sorts the new ones, lays them out and reports the path in a message.
 * Icons are scaled while the list is built, so a new icon size goes through the same listing
 * again. AutoResize sets the column count that drawing and hit testing share, so it has to follow
 * each change of the list or the cell size. A mouse press selects and may arm a double click,
 * which the release then carries out. A repeating timer watches the preview and ends it once the
 * mixer stops playing.
 */
#include "src/ContentLibrary/folderview.h"

#include "lib_quro/qurodoc.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/rv_moviereader.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_filelister.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_basewidget.h"
#include "rv_widgets/rv_scrollingview.h"
#include "src/ContentLibrary/librarymessages.h"
#include "src/ContentLibrary/soundpreview.h"
#include "src/mainlayer.h"
#include "src/quro.h"
#include "src/quro_messagecodes.h"
#include "src/qurownd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kMargin = 8;  // pixels before the first cell, left and top

const RV_image* AppImage(const char* name)
{
    // The image stays the application's: callers here draw it or copy it, and never free or alter
    // it.
    return RV_App::gApp ? RV_App::gApp->ResourceImage(name) : nullptr;
}

std::string Lower(const char* text)
{
    std::string lower = text ? text : "";
    // The cast matters: std::tolower is undefined for negative values, and a signed char holding a
    // byte of a UTF-8 name is negative.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The text after the name's last "." in lower case; empty without a ".".
std::string ExtensionOf(const std::string& name)
{
    // "Clip.MOV" gives "mov", "a.b.png" gives "png". A name that ends in a dot gives an empty text
    // too, so empty alone does not prove that there is no dot.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Lower(name.c_str() + dot + 1);
}

// The name up to its last "."; the whole name without one.
std::string StemOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool IsFolder(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as one. A missing or unreachable
    // path gives false.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDocumentName(const std::string& extension)
{
    // Compares exactly, so the extension must already be in lower case, as ExtensionOf returns it.
    return extension == "vlmr" || extension == "quro";
}

// The whole of src (32-bit) into a new 32-bit image of width x height, smoothed.
bool StretchInto(const RV_image* src, int width, int height, RV_BaseImage* out)
{
    if (!src || !src->pixels || src->depth != 32 || width < 1 || height < 1)
        return false;
    // The stretch goes to a temporary image, so out keeps its old content if the source is refused
    // or this allocation fails.
    RV_BaseImage scaled;
    if (scaled.Initialize(width, height, 32) != 0)
        return false;
    RV_ImageOps::Clear(scaled.Image(), RV_ColorOps::RgbColor(0, 0, 0, 0));
    RV_ImageOps::StretchBlit(src, scaled.Image(), 0, 0, width, height, true);
    if (out->Initialize(width, height, 32) != 0)
        return false;
    // Copied row by row through RowPtr, so nothing is assumed about padding between rows; a 32-bit
    // pixel takes 4 bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(out->RowPtr(y), scaled.RowPtr(y), size_t(width) * 4);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FileEntry
// ---------------------------------------------------------------------------------------------

int FileEntry::BlurRadius(int size, int width, int height)
{
    // Grows with the reduction, so that fine detail is softened before pixels are dropped. For 256
    // x 128 at size 64 the scale is 0.25, and floor(4 + 0.5) - 1 gives 3. For 80 x 60 it is
    // floor(1.25 + 0.5) - 1 = 0, no blur. The early return also keeps the division away from zero.
    const int longer = std::max(width, height);
    if (size <= 0 || longer <= size)
        return 0;
    const double scale = double(size) / double(longer);
    return int(std::floor(1.0 / scale + 0.5)) - 1;
}

void FileEntry::BuildIcon(int size)
{
    // fIcon points either to a shared application image or into fOwnImage, so it is cleared
    // together with the pixels it may refer to.
    fOwnImage.Free();
    fIcon = nullptr;
    const RV_String type = fPath.Type();
    bool own = false;
    // A picture with the same stem wins over the file's own content: "tune.mov" takes "tune.png"
    // if that loads. PNG files skip this step, since they would find themselves. If loading fails,
    // own stays false and the choice by type below applies.
    if (!(type == "image/png")) {
        const std::string name = static_cast<const char*>(fPath.Name());
        RV_Path thumbnail = fPath.Parent();
        thumbnail.Append((StemOf(name) + ".png").c_str());
        own = IsFile(thumbnail.Buffer()) && RV_ImageIo::LoadImage(thumbnail, &fOwnImage, 0, false) == 0 &&
              fOwnImage.IsValid();
    }
    if (!own) {
        // The fallback for unknown types, and for pictures and movies that fail to load below.
        fIcon = AppImage("missing_img");
        const RV_String supertype = fPath.Supertype();
        if (fFolder) {
            fIcon = AppImage("FolderIcon");
        } else if (type == gProjMimeType) {
            fIcon = AppImage("DocumentIcon");
        } else if (supertype == "image") {
            own = RV_ImageIo::LoadImage(fPath, &fOwnImage, size, false) == 0 && fOwnImage.IsValid();
        } else if (supertype == "video") {
            // The icon is a frame a quarter of the way in, such as frame 50 of 200, read into
            // fOwnImage at the movie's full size and reduced further down.
            RV_MovieReader reader;
            if (reader.Open(fPath) && fOwnImage.Initialize(reader.GetWidth(), reader.GetHeight(), 32) == 0) {
                RV_image frame;
                fOwnImage.FillImage(&frame);
                reader.ReadFrame(reader.GetNumFrames() / 4, &frame);
                own = true;
            }
        } else if (supertype == "audio") {
            fIcon = AppImage("AudioIcon");
        }
    }
    if (own)
        fIcon = fOwnImage.Image();
    // fIcon may stay null when the application has no such image, so whoever draws an entry has to
    // test it.
    if (!fIcon || !fIcon->pixels)
        return;
    const int width = fIcon->width;
    const int height = fIcon->height;
    // Pictures are never enlarged: 40 x 30 at size 64 stays as it is, and DrawMe centres it.
    if (width <= size && height <= size)
        return;
    const double scale = double(size) / double(std::max(width, height));
    const int radius = BlurRadius(size, width, height);
    const RV_image* source = fIcon;
    // Declared out here because source may point into it until the stretch below is done.
    RV_BaseImage blurred;
    if (radius > 0) {
        // An own picture can be blurred in place. A shared one is blurred only for sizes up to 63,
        // so of the zoom steps only at 32 and 48; from 64 up it is stretched unblurred.
        if (own) {
            RV_ImageOps::BlurQuick(fOwnImage.Image(), radius);
        } else if (size <= 63 && fIcon->depth == 32 && blurred.Initialize(width, height, 32) == 0) {
            // Shared images are not ours to change: blur a copy.
            for (int y = 0; y < height; ++y)
                std::memcpy(blurred.RowPtr(y), fIcon->pixels + ptrdiff_t(y) * fIcon->rowBytes,
                            size_t(width) * 4);
            RV_ImageOps::BlurQuick(blurred.Image(), radius);
            source = blurred.Image();
        }
    }
    // Halves away from zero; at least one pixel.
    const int newWidth = std::max(1, int(std::lround(width * scale)));
    // For 1000 x 5 at size 64 the scale is 0.064: the width becomes 64, and the height 0.32 rounds
    // to 0 and is raised to 1, since StretchInto refuses an empty size.
    const int newHeight = std::max(1, int(std::lround(height * scale)));
    RV_BaseImage scaled;
    // source may be fOwnImage itself, so the reduced picture is finished in scaled before
    // fOwnImage is initialized anew; the other order would lose the pixels still to be read.
    if (StretchInto(source, newWidth, newHeight, &scaled)) {
        if (fOwnImage.Initialize(newWidth, newHeight, 32) == 0) {
            for (int y = 0; y < newHeight; ++y)
                std::memcpy(fOwnImage.RowPtr(y), scaled.RowPtr(y), size_t(newWidth) * 4);
            fIcon = fOwnImage.Image();
            return;
        }
    }
    // Out of memory: the large picture rather than none.
    if (!own)
        fOwnImage.Free();
}

// ---------------------------------------------------------------------------------------------
// FolderView: life and listing
// ---------------------------------------------------------------------------------------------

FolderView::FolderView(RV_ScrollingView* parent)
    : RV_View(3),
      fFolderIcon(AppImage("FolderIcon")),
      fDocumentIcon(AppImage("DocumentIcon")),
      fIconSize(64),
      fColumns(1),
      fLastClicked(-1),
      fLastClickTime(-1.0),
      fDoubleClick(false),
      fPreviewClip(nullptr),
      fPreviewMixer(nullptr),
      fPreviewTimer(0),
      fScroller(parent)
{
    int size = 64;
    if (RV_App::gApp)
        RV_App::gApp->Prefs()->Get("LibraryIconSize", &size);
    // Must come before the first listing, which needs the icon and cell sizes. fCurrentFolder is
    // still empty here, so this call lists nothing.
    SetIconSize(size);
    if (Quro* app = Quro::QuroApp())
        fRootFolder = app->LibraryFolder();
    RV_Path start = fRootFolder;
    RV_String stored;
    if (RV_App::gApp && RV_App::gApp->Prefs()->Get("LibraryCurrentFolder", &stored))
        start = stored;
    // A stored folder outside the library starts the browser at the root.
    if (std::strncmp(start.Buffer(), fRootFolder.Buffer(), std::strlen(fRootFolder.Buffer())) != 0)
        start = fRootFolder;
    SetCurrentFolder(start.Buffer());
}

FolderView::~FolderView()
{
    // The timer was set with this view as its target, so it has to end before the view does.
    if (fPreviewTimer && Window())
        Window()->KillTimer(fPreviewTimer);
    fPreviewTimer = 0;
    EndSoundPreview(fPreviewMixer, &fPreviewClip);
    DeleteFileList();
}

FileEntry* FolderView::EntryAt(int index) const
{
    // No range check: the index must lie between 0 and Count() - 1.
    return static_cast<FileEntry*>(fEntries[index]);
}

void FolderView::DeleteFileList()
{
    // fEntries holds plain pointers and the view owns what they point to, so each entry is deleted
    // before the list is cleared.
    for (int i = 0; i < fEntries.Count(); ++i)
        delete EntryAt(i);
    fEntries.Clear();
}

void FolderView::SetCurrentFolder(const char* path)
{
    fCurrentFolder = path ? path : "";
    if (RV_App::gApp)
        RV_App::gApp->Prefs()->Set("LibraryCurrentFolder", fCurrentFolder.Buffer());
    DeleteFileList();
    std::vector<FileEntry*> listed;
    const std::string folder = fCurrentFolder.Buffer();
    RV_FileLister lister(folder.c_str());
    while (const char* entryName = lister.GetNextFile()) {
        const std::string name = entryName;
        RV_Path full(fCurrentFolder);
        full.Append(name.c_str());
        const std::string extension = ExtensionOf(name);
        const RV_String supertype = full.Supertype();
        bool folderEntry = false;
        if (IsDocumentName(extension) || supertype == "video" || supertype == "audio" ||
            supertype == "image") {
            if (full.Type() == "image/png") {
                // A picture beside a document, a movie or a JPEG is that file's thumbnail.
                bool companion = false;
                // With "tune.mov" in the folder, "tune.png" gets no cell of its own, as BuildIcon
                // already shows it as the movie's icon. A lone "photo.png" is listed.
                for (const char* other : {".vlmr", ".quro", ".mov", ".jpg"}) {
                    RV_Path sibling(fCurrentFolder);
                    sibling.Append((StemOf(name) + other).c_str());
                    // The sibling may be a file or a folder; either one makes the picture a
                    // companion.
                    if (IsFile(sibling.Buffer()) || IsFolder(sibling.Buffer())) {
                        companion = true;
                        break;
                    }
                }
                if (companion)
                    continue;
            }
        } else if (extension.empty() && name.find('.') == std::string::npos && name != "textures" &&
                   IsFolder(full.Buffer())) {
            // Only a name without any dot gets here: "clips." has an empty extension as well,
            // hence the separate search for a dot. A folder named "textures" is left out.
            folderEntry = true;
        } else {
            continue;
        }
        auto* entry = new FileEntry;
        entry->fPath = full;
        entry->fFolder = folderEntry;
        entry->fIcon = folderEntry ? fFolderIcon : fDocumentIcon;
        // Needs fPath and fFolder set first, since both decide which picture is chosen.
        entry->BuildIcon(fIconSize);
        listed.push_back(entry);
    }
    // Case-blind byte order; equal names keep the listed order (an entry moves up only while it is
    // strictly smaller).
    std::vector<std::string> keys;
    keys.reserve(listed.size());
    for (FileEntry* entry : listed)
        keys.push_back(Lower(entry->fPath.Name().Buffer()));
    // Insertion sort; keys and listed are swapped in step so that keys[j] always belongs to
    // listed[j]. The names "b", "A", "a" have the keys b, a, a and end as "A", "a", "b".
    for (size_t i = 1; i < listed.size(); ++i) {
        size_t j = i;
        while (j > 0 && keys[j] < keys[j - 1]) {
            std::swap(keys[j], keys[j - 1]);
            std::swap(listed[j], listed[j - 1]);
            --j;
        }
    }
    // From here the entries belong to fEntries, and DeleteFileList frees them.
    for (FileEntry* entry : listed)
        fEntries.Add(entry);
    // The old index meant an entry that is now deleted. Left in place, it could make a release or
    // a second click act on an unrelated new entry.
    fLastClicked = -1;
    AutoResize();
    RV_Message message(kLibraryPathBarMsg);
    message.Set("path", fCurrentFolder.Buffer());
    SendMessage(&message);
}

void FolderView::MoveToParentFolder()
{
    // The library's root is the top: going up stops there.
    if (fCurrentFolder == fRootFolder)
        return;
    const RV_Path parent = fCurrentFolder.Parent();
    SetCurrentFolder(parent.Buffer());
}

void FolderView::SetIconSize(int size)
{
    fIconSize = size;
    if (RV_App::gApp)
        RV_App::gApp->Prefs()->Set("LibraryIconSize", size);
    const int fontHeight = RV_App::gRegularFont ? RV_App::gRegularFont->LineToLineHeight() : 0;
    // The cell holds the icon, one text line and 8 spare pixels, and is at least 96 wide to leave
    // room for names. With a 16-pixel line, size 64 gives 96 x 88 and size 128 gives 136 x 152.
    fCellSize = RV_Point(std::max(size + 8, 96), size + fontHeight + 8);
    fColumns = 1;
    // Entries keep pictures already reduced to the old size, so the folder is listed again to
    // rebuild them from their files.
    if (!fCurrentFolder.IsEmpty())
        SetCurrentFolder(fCurrentFolder.Buffer());
}

int FolderView::ZoomOut(int size)
{
    // One step down through 128, 96, 64, 48, 32, stopping at 32. A size that is not a step, such
    // as 80, returns to 64.
    switch (size) {
        case 32:
            return 32;
        case 48:
            return 32;
        case 64:
            return 48;
        case 96:
            return 64;
        case 128:
            return 96;
        default:
            return 64;
    }
}

int FolderView::ZoomIn(int size)
{
    // The same steps upwards, stopping at 128; a size outside them also becomes 64.
    switch (size) {
        case 32:
            return 48;
        case 48:
            return 64;
        case 64:
            return 96;
        case 96:
            return 128;
        case 128:
            return 128;
        default:
            return 64;
    }
}

// ---------------------------------------------------------------------------------------------
// Layout and drawing
// ---------------------------------------------------------------------------------------------

void FolderView::AutoResize()
{
    const int visible = fScroller ? fScroller->ScrollingBounds().Width() : Shape().x;
    // At least one column, because the count is a divisor here and in DrawMe. A visible width of
    // 500 with cells 96 wide gives 5.
    fColumns = std::max(1, fCellSize.x > 0 ? visible / fCellSize.x : 1);
    // 12 entries in 5 columns take 12 / 5 + 1 = 3 rows; 10 entries also get 3, the last one empty.
    // The 16 pixels leave a margin of 8 above and 8 below.
    const int height = (fEntries.Count() / fColumns + 1) * fCellSize.y + 16;
    SetShape(std::max(1, visible), height);
    if (fScroller)
        fScroller->UpdateScrollbars();
    // Without a layer there is nothing to draw on yet; InitBackground draws the grid itself.
    if (Layer()) {
        DrawMe();
        if (fScroller)
            fScroller->Refresh();
        else
            Refresh();
    }
}

int FolderView::PointToEntry(RV_Point where) const
{
    const int x = where.x - kMargin;
    const int y = where.y - kMargin;
    // Tested before dividing, because integer division rounds towards zero: -3 / 96 is 0 and would
    // hit the first column.
    if (x < 0 || y < 0 || fCellSize.x <= 0 || fCellSize.y <= 0)
        return -1;
    const int column = x / fCellSize.x;
    const int row = y / fCellSize.y;
    // Space to the right of the last column must not count as the first cell of the next row.
    if (column >= fColumns)
        return -1;
    // With 96 x 88 cells and 5 columns, the point (210, 100) less the margin is (202, 92): column
    // 2, row 1, index 7.
    const int index = row * fColumns + column;
    return index < fEntries.Count() ? index : -1;
}

void FolderView::InitBackground()
{
    DrawMe();
    RV_View::InitBackground();
}

void FolderView::DrawMe()
{
    RV_Graphics* g = ViewGraphics();
    if (!g)
        return;
    g->Clear(RV_ColorOps::WindowBackground);
    g->SetSmoothing(true);
    g->SetColor(RV_ColorOps::Text);
    RV_Font* font = RV_App::gRegularFont;
    g->SetFont(font);
    const int fontHeight = font ? font->LineToLineHeight() : 0;
    int x = kMargin;
    int y = kMargin;
    for (int i = 0; i < fEntries.Count(); ++i) {
        const FileEntry* entry = EntryAt(i);
        const RV_Rect cell(x, y, x + fCellSize.x - 1, y + fCellSize.y - 1);
        if (entry->fSelected) {
            g->SetColor(RV_ColorOps::Selection);
            g->FillRoundedRect(cell, RV_BaseWidget::SmallCornerRadius());
            g->SetColor(RV_ColorOps::WidgetOutline);
            g->FrameRoundedRect(cell, RV_BaseWidget::SmallCornerRadius());
            g->SetColor(RV_ColorOps::Text);
        }
        // Smaller icons are centred in the icon square: 40 x 30 at size 64 in a cell 96 wide
        // starts 28 pixels in and 17 down.
        if (const RV_image* icon = entry->fIcon) {
            if (icon->pixels)
                g->BlitAlpha(icon, float(x + (fCellSize.x - icon->width) / 2),
                             float(y + (fIconSize - icon->height) / 2), false);
        }
        const std::string name = entry->fPath.Name().Buffer();
        // Folders show their whole name, files their name without the extension.
        const std::string label = entry->fFolder ? name : StemOf(name);
        const RV_Rect box(x + 4, y + fIconSize, x + fCellSize.x - 1 - 4, y + fIconSize + fontHeight - 1);
        if (font && g->StringWidth(label.c_str()) <= box.Width()) {
            // A label that fits is centred. A longer one is aligned left and clipped to its box,
            // so its beginning stays readable and it does not run into the next cell.
            g->DrawString(label.c_str(), box, RV_Graphics::kAlignCenter, RV_Graphics::kAlignTop);
        } else if (font) {
            // The surface's whole target is the visible part of the view: clearing restores it.
            g->SetClipRect(box);
            g->DrawString(label.c_str(), box, RV_Graphics::kAlignLeft, RV_Graphics::kAlignTop);
            g->ClearClipRect();
        }
        x += fCellSize.x;
        // With 5 columns the row ends after i = 4. This has to match the row and column arithmetic
        // in PointToEntry, or clicks would select the wrong cell.
        if ((i + 1) % fColumns == 0) {
            x = kMargin;
            y += fCellSize.y;
        }
    }
    g->EndDraw();
}

// ---------------------------------------------------------------------------------------------
// Mouse and preview
// ---------------------------------------------------------------------------------------------

RV_SoundMixer* FolderView::MainMixer() const
{
    RV_Wnd* wnd = Window();
    // The cast gives null when the owner is missing or is another kind of window, and each later
    // step passes the null on, so callers must expect no mixer.
    QuroWnd* main = wnd ? dynamic_cast<QuroWnd*>(wnd->Owner()) : nullptr;
    MainLayer* layer = main ? main->GetMainLayer() : nullptr;
    return layer ? layer->SoundMixer() : nullptr;
}

void FolderView::OnMouseDown(RV_Point where, unsigned int, unsigned int, RV_Message*)
{
    RV_Wnd* wnd = Window();
    if (wnd && wnd->Owner())
        wnd->Owner()->SendMessage(kStopPlaybackMsg);
    // fPreviewMixer keeps the last mixer found, because the timer and EndPreview need it after
    // this call.
    if (RV_SoundMixer* mixer = MainMixer()) {
        fPreviewMixer = mixer;
        fPreviewMixer->Stop();
    }
    fDoubleClick = false;
    for (int i = 0; i < fEntries.Count(); ++i)
        EntryAt(i)->fSelected = false;
    const int index = PointToEntry(where);
    const double now = RVi_GetBackend() ? RVi_GetBackend()->Now() : 0.0;
    if (index >= 0) {
        // Compared with the previous press, which is why both fields are updated only afterwards.
        // fLastClickTime starts at -1, so the very first press cannot count as the second of a
        // pair.
        if (index == fLastClicked && fLastClickTime >= 0 && now - fLastClickTime < kDoubleClickSeconds)
            fDoubleClick = true;
        EntryAt(index)->fSelected = true;
    }
    // A press on empty space stores -1, so it breaks a pair and the release does nothing.
    fLastClicked = index;
    fLastClickTime = now;
    DrawMe();
    if (fScroller)
        fScroller->Refresh();
    else
        Refresh();
    // Any press on a sound starts its preview, including the first press of a double click.
    if (index >= 0 && EntryAt(index)->fPath.Supertype() == "audio" && fPreviewMixer)
        StartPreview(EntryAt(index));
}

void FolderView::OnMouseUp(RV_Point, unsigned int, unsigned int, RV_Message*)
{
    const bool doubleClick = fDoubleClick;
    // Cleared before acting, so one armed double click is carried out at most once.
    fDoubleClick = false;
    if (!doubleClick || fLastClicked < 0)
        return;
    FileEntry* entry = EntryAt(fLastClicked);
    if (!entry)
        return;
    if (entry->fFolder) {
        // A copy, because SetCurrentFolder deletes all entries, this one included, before it
        // returns.
        const RV_Path folder = entry->fPath;
        SetCurrentFolder(folder.Buffer());
        return;
    }
    RV_Wnd* wnd = Window();
    QuroWnd* main = wnd ? dynamic_cast<QuroWnd*>(wnd->Owner()) : nullptr;
    const bool hasDocument = main && main->Doc();
    const RV_String supertype = entry->fPath.Supertype();
    // Documents are tested first. With a document open, documents and movies are imported into it,
    // otherwise they are opened; sounds and images use their import messages either way. 0 means
    // nothing to send.
    int code = 0;
    if (entry->fPath.Type() == gProjMimeType || IsDocumentName(ExtensionOf(entry->fPath.Name().Buffer())))
        code = hasDocument ? kImportDocumentMsg : kFileOpenMsg;
    else if (supertype == "video")
        code = hasDocument ? kImportMovieMsg : kFileOpenMsg;
    else if (supertype == "audio")
        code = kImportSoundMsg;
    else if (supertype == "image")
        code = kImportImageMsg;
    if (code == 0)
        return;
    RV_Message message(code);
    message.Set("path", entry->fPath.Buffer());
    SendMessage(&message);
}

void FolderView::StartPreview(const FileEntry* entry)
{
    if (!StartSoundPreview(fPreviewMixer, &fPreviewClip, entry->fPath.Buffer()))
        return;
    // One timer serves successive previews: while its id is set, a new sound reuses it, since a
    // second timer would overwrite the only id by which the first can be stopped.
    if (fPreviewTimer == 0 && Window())
        fPreviewTimer = Window()->SetTimer(0.1f, this, kMsgPreviewTick);
}

void FolderView::EndPreview()
{
    // Leaves the timer running; the next tick finds no clip and stops it.
    EndSoundPreview(fPreviewMixer, &fPreviewClip);
}

void FolderView::HandleMessage(RV_Message* message)
{
    if (!message)
        return;
    if (message->what == kStopPlaybackMsg) {
        EndPreview();
        return;
    }
    if (message->what == kMsgPreviewTick) {
        // Keep ticking as long as the clip is playing. Past this point the sound has ended, or
        // EndPreview has already cleared the way.
        if (fPreviewClip && fPreviewMixer && fPreviewMixer->IsPlaying())
            return;
        if (fPreviewClip)
            EndPreview();
        if (Window())
            Window()->KillTimer(fPreviewTimer);
        // The zero lets StartPreview set a new timer, and tells the destructor that none is left
        // to stop.
        fPreviewTimer = 0;
        return;
    }
    RV_View::HandleMessage(message);
}
