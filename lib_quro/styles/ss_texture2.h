// SS_Texture2 (effect id 10): fills a shape with an image, or with the frame of a movie that matches
// the document's time, placed, scaled and turned by the shape's two effect handles, tiled or shown
// once with its edges smeared outwards, through a grid that bends with a parent skeleton;
// SS_Texture2Dlog edits it. The effect owns its path, its share of the cached image (or the movie
// frame) and its movie reader and borrows every image it processes; the dialog owns its private copy
// and borrows the document's effect.
#pragma once

#include "lib_quro/m_shapestyles.h"
#include "lib_quro/styles/styledlog.h"
#include "rv_base/rv_path.h"
#include "rv_imageio/rv_cachedimage.h"
#include "rv_movieio/rv_moviereader.h"

class SS_Texture2 : public M_ShapeStyle {
public:
    SS_Texture2() {}
    ~SS_Texture2() override;

    int StyleID() const override { return 10; }
    bool Load(RV_IoStream* stream) override;
    void Save(RV_IoStream* stream) override;
    void Process2(XGraphics* g, const RV_image* image, RV_Rect bounds, RV_BBox box, const RV_image* scratch,
                  QuroDoc* doc, MeshLayer* layer, float scale, M_Shape* shape, bool rendering) override;
    void Edit(rgb_color shapeColor, rgb_color backColor, float lineWidth, RV_Wnd* owner,
              QuroDoc* doc) override;
    bool IsPositionDependent() const override { return true; }
    bool CanDisplayOnCanvas() const override { return true; }
    // Copies the file into the folder's "Images" or "Movies" and points the path at the copy.
    void GatherMediaFiles(QuroDoc* doc, const char* folder) override;

    // The image freed and the movie closed, so the next render loads the path again.
    void ResetCache();
    // Opens the movie or loads the still unless loaded; false when there is nothing to show.
    bool NeedTexture();
    // The movie frame for the document's frame (plus a layer's timing offset): the movie's frame
    // rate over the document's times the time, rounded, within the movie; 0 for a document frame
    // rate of 0 or less.
    static int MovieFrame(float movieFps, int movieFrames, float docFps, int time);

    RV_Path fPath;      // image or movie; empty: no texture
    int fFillMode = 0;  // 0 tile, 1 don't repeat (edge texels extend outwards)
    bool fUnused = false;
    RV_CachedImage fImage;  // the still, or the current movie frame
    bool fMovie = false;    // the path named a movie that opened
    int fMovieFrame = -1;   // the frame read into fImage; -1 none
    RV_MovieReader fReader;
};

// The texture file (a button that opens the file dialog, then shows the file's name) and the fill
// mode (Tile or Don't Repeat).
class SS_Texture2Dlog : public TextureStyleDlog<SS_Texture2> {
public:
    static constexpr int kDontRepeatCode = kOtherModeCode;

    SS_Texture2Dlog(RV_Wnd* owner, QuroDoc* doc, rgb_color shapeColor, rgb_color backColor, float lineWidth,
                    SS_Texture2* docStyle);

    RV_RadioButton*& fDontRepeat = fOtherMode;  // the Don't Repeat button

protected:
    // Image and movie files.
    std::string FilePatterns() const override;
};
