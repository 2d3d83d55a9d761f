// FolderView: the native library browser's grid of folders, documents, images, movies and sounds of
// one folder below the content library folder, with its sound preview. Owns its entries and the
// preview clip; borrows its scrolling parent, the shared icons and the main layer's sound mixer.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_point.h"
#include "rv_platform/rv_view.h"

class RV_ScrollingView;
class RV_SoundExtractor;
class RV_SoundMixer;
struct RV_image;

// One grid entry.
struct FileEntry {
    RV_Path fPath;  // the file or folder, full path
    bool fFolder = false;
    bool fSelected = false;
    const RV_image* fIcon = nullptr;  // borrows: a shared application image, or fOwnImage
    RV_BaseImage fOwnImage;           // the thumbnail or scaled icon, when the entry has one

    // The icon at size pixels: the thumbnail beside the file, else the kind's picture (the image
    // itself, a movie's frame at a quarter of its length, or a shared icon); shrunk with a blur
    // against aliasing when larger than size.
    void BuildIcon(int size);
    // The blur radius before a width x height icon shrinks to size: round(1 / scale) - 1 with
    // scale = size / the longer side; 0 when it is not shrunk.
    static int BlurRadius(int size, int width, int height);
};

// Layout, view coordinates: cells of fCellSize from (8, 8), fColumns a row; in a cell the icon is
// centred across and within its top fIconSize rows, the label one line below it.
//
// Mouse:  down: 1103 to the main window, the preview mixer stopped, the entry under the point
//         selected (a second press on it within 0.5 s makes a double click), a sound previewed
//         up:   after a double click: a folder is listed; a file goes to the main window as 3126 or
//               3111 (document), 3128 or 3111 (movie), 3132 (sound), 3127 (image)
class FolderView : public RV_View {
public:
    static constexpr double kDoubleClickSeconds = 0.5;

    explicit FolderView(RV_ScrollingView* parent);
    ~FolderView() override;

    void HandleMessage(RV_Message* message) override;
    void OnMouseDown(RV_Point where, unsigned int button, unsigned int modifiers,
                     RV_Message* message) override;
    void OnMouseUp(RV_Point where, unsigned int button, unsigned int modifiers, RV_Message* message) override;
    void InitBackground() override;

    // Lists the folder: "LibraryCurrentFolder" stored, entries rebuilt and sorted, kLibraryPathBarMsg sent up.
    void SetCurrentFolder(const char* path);
    // Nothing at the root folder.
    void MoveToParentFolder();
    // 32, 48, 64, 96 or 128 in use; stored as "LibraryIconSize"; the folder is listed again.
    void SetIconSize(int size);
    void SetRootFolder(const char* path) { fRootFolder = path; }
    // The columns and the view's size for the visible width; redrawn when in a layer.
    void AutoResize();
    // The index of the entry under the point (view coordinates), or -1.
    int PointToEntry(RV_Point where) const;
    void DeleteFileList();
    void DrawMe();
    // Ends the sound preview: mixer stopped and cleared, clip deleted.
    void EndPreview();

    // The zoom steps from a size: out kLibraryZoomOutMsg, in kLibraryZoomInMsg.
    static int ZoomOut(int size);
    static int ZoomIn(int size);

    const RV_Path& RootFolder() const { return fRootFolder; }
    const RV_Path& CurrentFolder() const { return fCurrentFolder; }
    int IconSize() const { return fIconSize; }
    RV_Point CellSize() const { return fCellSize; }
    int Columns() const { return fColumns; }
    int CountEntries() const { return fEntries.Count(); }
    FileEntry* EntryAt(int index) const;
    int LastClicked() const { return fLastClicked; }
    RV_SoundExtractor* PreviewClip() const { return fPreviewClip; }
    unsigned PreviewTimer() const { return fPreviewTimer; }

private:
    void StartPreview(const FileEntry* entry);
    RV_SoundMixer* MainMixer() const;

    RV_Path fRootFolder;
    RV_Path fCurrentFolder;
    const RV_image* fFolderIcon;  // borrows: application images
    const RV_image* fDocumentIcon;
    int fIconSize;
    RV_Point fCellSize;
    int fColumns;
    int fLastClicked;       // -1 for none
    double fLastClickTime;  // the backend clock's seconds at the last press; < 0 for none
    bool fDoubleClick;
    RV_SoundExtractor* fPreviewClip;  // owns; null when nothing is previewed
    RV_SoundMixer* fPreviewMixer;     // borrows: the main layer's mixer
    unsigned fPreviewTimer;           // 0 when none runs
    RV_ArrayList fEntries;            // of FileEntry, owned
    RV_ScrollingView* fScroller;      // borrows: the scrolling parent
};
