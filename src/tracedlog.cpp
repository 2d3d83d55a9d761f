/*
 * Turns an image layer's picture into a vector layer, with a live preview of what will be traced.
 * The constructor fits the picture once into fSourceImage, and UpdateTracingImage derives
 * fWorkImage from it afresh on every change, so settings never pile up. After OK, OnEndDialog
 * hands the work to potrace if a program was found, else to the built-in Morvath tracer; both go
 * through a temporary EPS file that the document imports. Colour mode traces one mask per palette
 * colour, and each mask overwrites fWorkImage, so it has to be rebuilt before the next. Finish
 * then lays the traced points over the original picture.
 */
#include "src/tracedlog.h"

#include "Korvu/Morvath/morvath_fit.h"
#include "Korvu/Morvath/morvath_outline.h"
#include "Korvu/Morvath/morvath_output.h"
#include "lib_quro/imagelayer.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_widgets/rv_alert.h"
#include "rv_widgets/rv_button.h"
#include "rv_widgets/rv_checkbox.h"
#include "rv_widgets/rv_dynamictext.h"
#include "rv_widgets/rv_layoutview.h"
#include "rv_widgets/rv_radiobutton.h"
#include "rv_widgets/rv_slider.h"
#include "rv_widgets/rv_statictext.h"
#include "src/dialog_buttons.h"
#include "src/genericprogress.h"
#include "src/imagepreview.h"
#include "src/quro_messagecodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// TracedColours and MakeColourMask read a pixel as one uint32_t. In this byte order the low byte
// is alpha, so word & 0xFF is the alpha and word & 0xFFFFFF00 the colour.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "32-bit pixels are the bytes A, R, G, B in memory");

// The last accepted choices, shared by all dialogs of this run: UpdateData(true) writes them and
// UpdateData(false) puts them back into the controls. The defaults match what kModeChosen sets for
// black and white.
int TraceDlog::gTraceMode = 0;
bool TraceDlog::gOutlines = true;
int TraceDlog::gThreshold = 128;
int TraceDlog::gNoiseReduction = 0;
int TraceDlog::gMinMax = 0;

namespace {

constexpr unsigned kTracedlogFlags = 3;
constexpr unsigned kTracedlogFarSide = 2;
// A pixel with this alpha or less is empty.
constexpr uint8_t kEmptyAlpha = 11;

// Pixel bytes in memory.
constexpr int kA = 0, kR = 1, kG = 2, kB = 3;

// The private folder of one trace and its two files, removed on every path out.
class TraceFolder {
public:
    // mkdtemp replaces the six X in place, so it needs a writable, zero-terminated copy of the
    // pattern. If it fails, fPath stays empty, Made() is false and the destructor does nothing.
    TraceFolder()
    {
        std::string pattern = static_cast<const char*>(RV_App::TempDir());
        if (pattern.empty() || pattern.back() != '/')
            pattern += '/';
        pattern += "velmora-trace-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()))
            fPath = buffer.data();
    }
    // rmdir removes an empty folder only, so both files go first. Unlinking a file that was not
    // written just fails and is ignored; the built-in tracer, for one, makes no BMP.
    ~TraceFolder()
    {
        if (fPath.empty())
            return;
        unlink(Bmp().c_str());
        unlink(Eps().c_str());
        rmdir(fPath.c_str());
    }
    // A copy would delete the folder when it went out of scope, while the first object still used
    // it.
    TraceFolder(const TraceFolder&) = delete;
    TraceFolder& operator=(const TraceFolder&) = delete;

    bool Made() const { return !fPath.empty(); }
    std::string Bmp() const { return fPath + "/tracing_image.bmp"; }
    std::string Eps() const { return fPath + "/tracing_image.eps"; }

private:
    std::string fPath;
};

// The regular-file test matters because folders usually pass the X_OK check too. stat follows
// links, so a link to a program counts as one.
bool IsExecutableFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Palette entries have the same byte order as pixels, so red sits in bits 8 to 15: 0x302010FF
// gives red 0x10, green 0x20, blue 0x30. The entry's own alpha is dropped and the colour is
// opaque.
rgb_color EntryColour(uint32_t word)
{
    return rgb_color{uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24), 255};
}

// A 3 x 3 kernel from its rows top to bottom, divisor 1.
void SetKernel(RV_filterKernel* kernel, const int (&rows)[3][3])
{
    kernel->radius = 1;
    kernel->total = 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            kernel->weights[i][j] = rows[i][j];
}

// Both images must be 32-bit. Copies the top left area they share, row by row, so the two may
// differ in row length or size.
void CopyPixels(const RV_BaseImage& from, const RV_BaseImage& to)
{
    const int rows = std::min(from.Height(), to.Height());
    const size_t bytes = size_t(std::min(from.Width(), to.Width())) * 4;
    for (int y = 0; y < rows; ++y)
        std::memcpy(to.RowPtr(y), from.RowPtr(y), bytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and controls
// ---------------------------------------------------------------------------------------------

TraceDlog::TraceDlog(QuroDoc* doc, ImageLayer* layer, RV_Wnd* owner)
    : RV_Dialog(QuroAppString("/Dialogs/TraceDlog/Title=Trace Image"), owner, kTracedlogFlags),
      fDoc(doc),
      fImageLayer(layer),
      fPreviewMax(kPreviewMax),
      fNumColors(0),
      fHasPotrace(false)
{
    RestoreLocation("TraceDlog");
    SetPotrace(FindPotrace(static_cast<const char*>(RV_App::AppDir()), getenv("PATH")));

    // Stays null without a layer, or if the layer's image is still not 32-bit after the reload;
    // the dialog then works on a single empty pixel.
    const RV_BaseImage* picture = nullptr;
    if (fImageLayer) {
        if (fImageLayer->Image().PixelBits() != 32)
            fImageLayer->LoadImage(32, fDoc);
        if (fImageLayer->Image().PixelBits() == 32)
            picture = &fImageLayer->Image();
    }
    const int width = picture ? picture->Width() : 1;
    const int height = picture ? picture->Height() : 1;
    int workWidth = width;
    int workHeight = height;
    // Brings the longer side down to fPreviewMax and the other in proportion: with a limit of 400,
    // 1000 x 500 becomes 400 x 200. A 1000 x 1 strip would round to height 0, hence the minimum of
    // 1. Smaller pictures are not enlarged.
    if (width > fPreviewMax || height > fPreviewMax) {
        if (width > height) {
            workWidth = fPreviewMax;
            workHeight = std::max(1, int(std::floor(float(fPreviewMax) * height / width + 0.5f)));
        } else {
            workWidth = std::max(1, int(std::floor(float(fPreviewMax) * width / height + 0.5f)));
            workHeight = fPreviewMax;
        }
    }
    // All three have the same size, and tracing runs at this size too, not at the picture's own.
    // fSourceImage stays as filled here; fWorkImage is redrawn from it, and fIndexImage holds
    // palette indices in colour mode.
    fSourceImage.Initialize(workWidth, workHeight, 32);
    fWorkImage.Initialize(workWidth, workHeight, 32);
    fIndexImage.Initialize(workWidth, workHeight, 8);
    if (!picture) {
        // Nothing to show: one empty pixel, which traces to nothing.
        RV_ImageOps::Clear(fSourceImage.Image(), rgb_color{255, 255, 255, 0});
    } else if (workWidth != width || workHeight != height) {
        RV_ImageOps::Clear(fSourceImage.Image(), rgb_color{255, 255, 255, 0});
        RV_ImageOps::StretchBlit(picture->Image(), fSourceImage.Image(), 0, 0, workWidth, workHeight, true);
    } else {
        CopyPixels(*picture, fSourceImage);
    }
    CopyPixels(fSourceImage, fWorkImage);

    RV_LayoutView* layout = new RV_LayoutView(1, 8, RV_Point(8, 8), kTracedlogFlags);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/TraceDlog/Preview=Preview:"), 0, kTracedlogFlags), 0, 0);
    layout->PushH(0, 8, RV_Point(0, 0), kTracedlogFlags);
    fPreview = new ImagePreview();
    fPreview->SetShape(workWidth, workHeight);
    // The preview gets the address of fWorkImage once; after a change HandleMessage redraws that
    // image and calls Refresh. fWorkImage must therefore not be swapped for another object.
    fPreview->SetImage(&fWorkImage);
    layout->AddChild(fPreview, 0, 0);

    layout->PushV(0, 8, RV_Point(0, 0), kTracedlogFlags);
    layout->PushH(0, 8, RV_Point(0, 0), kTracedlogFlags);
    fBWRadio = new RV_RadioButton(QuroAppString("/Dialogs/TraceDlog/BlackAndWhite=Black and white"),
                                  kModeChosen, kTracedlogFlags);
    fColorRadio =
        new RV_RadioButton(QuroAppString("/Dialogs/TraceDlog/Color=Color"), kModeChosen, kTracedlogFlags);
    fEdgesRadio = new RV_RadioButton(QuroAppString("/Dialogs/TraceDlog/PhotoEdges=Photo edges"), kModeChosen,
                                     kTracedlogFlags);
    layout->AddChild(fBWRadio, 0, 0);
    layout->AddChild(fColorRadio, 0, 0);
    layout->AddChild(fEdgesRadio, 0, 0);
    layout->Pop();
    fLabel = new RV_DynamicText("Here's a big long string longer than I need.", 0, RV_Graphics::kAlignLeft,
                                kTracedlogFlags);
    fLabel->SetValue(QuroAppString("/Dialogs/TraceDlog/Threshold=Threshold:"));
    layout->AddChild(fLabel, 0, 0);
    fThresholdSlider = new RV_Slider(256, false, false, kSliderMoved, kTracedlogFlags);
    // Used directly as the cut-off in black and white and for edges; in colour mode ColourCount
    // turns the same range into a number of colours.
    fThresholdSlider->SetRange(0, 255);
    layout->AddChild(fThresholdSlider, 0, 0);
    layout->AddChild(new RV_StaticText(QuroAppString("/Dialogs/TraceDlog/DetailReduction=Detail reduction:"),
                                       0, kTracedlogFlags),
                     0, 0);
    fDetailSlider = new RV_Slider(256, false, false, kSliderMoved, kTracedlogFlags);
    fDetailSlider->SetRange(0, 8);
    layout->AddChild(fDetailSlider, 0, 0);
    layout->AddChild(
        new RV_StaticText(QuroAppString("/Dialogs/TraceDlog/FattenLines=Fatten Lines:"), 0, kTracedlogFlags),
        0, 0);
    fFattenSlider = new RV_Slider(256, false, true, kSliderMoved, kTracedlogFlags);
    // The value is a radius in work pixels, see UpdateFlat.
    fFattenSlider->SetRange(0, 4);
    layout->AddChild(fFattenSlider, 0, 0);
    fOutlinesCheck =
        new RV_CheckBox(QuroAppString("/Dialogs/TraceDlog/Outlines=Outlines"), 0, kTracedlogFlags);
    layout->AddChild(fOutlinesCheck, 0, 0);
    layout->Pop();
    layout->Pop();

    AddOkCancelRow(this, layout, kTracedlogFarSide);
}

TraceDlog::~TraceDlog() = default;

// The path and the flag are set together; an empty path selects the built-in tracer.
void TraceDlog::SetPotrace(const std::string& program)
{
    fPotracePath = program;
    fHasPotrace = !program.empty();
}

// 0 is black and white, 1 colour, 2 photo edges. With no button pressed the answer is 0.
int TraceDlog::Mode() const
{
    if (fColorRadio->Value())
        return 1;
    return fEdgesRadio->Value() ? 2 : 0;
}

// Maps the slider to 4 to 10 colours: 0 gives 2 + 2 = 4, 128 gives floor(5.7) + 2 = 7, and 255
// gives floor(8.875) + 2 = 10. UpdateFlat takes the last 2 off again when it asks for the palette,
// so both places must change together.
int TraceDlog::ColourCount(int threshold)
{
    return int(std::floor(threshold / 40.0f + 2.5f)) + 2;
}

void TraceDlog::UpdateData(bool store)
{
    if (store) {
        // Brings fWorkImage in line with the controls before they are stored, since the tracers
        // start from it.
        UpdateTracingImage();
        gTraceMode = Mode();
        gOutlines = fOutlinesCheck->Value();
        gThreshold = fThresholdSlider->Value();
        gNoiseReduction = fDetailSlider->Value();
        gMinMax = fFattenSlider->Value();
        return;
    }
    fBWRadio->SetValue(false);
    fColorRadio->SetValue(false);
    fEdgesRadio->SetValue(false);
    (gTraceMode == 1 ? fColorRadio : gTraceMode == 2 ? fEdgesRadio : fBWRadio)->SetValue(true);
    // Has to come before the stored values are set: this message enables the sliders for the mode
    // but also resets detail and threshold to the mode's defaults.
    SendMessage(kModeChosen);
    // The stored values win over the mode's defaults.
    fOutlinesCheck->SetValue(gOutlines);
    fThresholdSlider->SetValue(gThreshold);
    fDetailSlider->SetValue(gNoiseReduction);
    fFattenSlider->SetValue(gMinMax);
    // Redraws the caption and the preview, which the first message built from the defaults.
    SendMessage(kSliderMoved);
}

void TraceDlog::HandleMessage(RV_Message* message)
{
    switch (message->what) {
        case kModeChosen: {
            // A new mode brings its own starting values: detail 2 for colour and 0 otherwise,
            // threshold 216 for edges and 128 otherwise. The fatten slider keeps its value while
            // disabled, which does no harm because UpdateFlat leaves colour mode before reading
            // it.
            const int mode = Mode();
            fFattenSlider->Enable(mode == 0);
            fDetailSlider->SetValue(mode == 1 ? 2 : 0);
            fDetailSlider->Enable(mode != 2);
            fThresholdSlider->SetValue(mode == 2 ? 216 : 128);
            fOutlinesCheck->Enable(mode == 1);
        }
            // Choosing a mode also changes the caption and the picture, so it goes on through the
            // slider case.
            [[fallthrough]];
        case kSliderMoved:
            if (Mode() == 1) {
                RV_String caption = QuroAppString("/Dialogs/TraceDlog/NumberOfColors=Number of colors:");
                caption += " ";
                caption += std::to_string(ColourCount(fThresholdSlider->Value())).c_str();
                fLabel->SetValue(static_cast<const char*>(caption));
            } else {
                fLabel->SetValue(QuroAppString("/Dialogs/TraceDlog/Threshold=Threshold:"));
            }
            // The picture has to be rebuilt before Refresh, or the preview would show the previous
            // settings.
            UpdateTracingImage();
            fPreview->Refresh();
            return;
        default:
            RV_Dialog::HandleMessage(message);
    }
}

// ---------------------------------------------------------------------------------------------
// The working picture
// ---------------------------------------------------------------------------------------------

void TraceDlog::UpdateTracingImage()
{
    if (!fSourceImage.IsValid() || !fWorkImage.IsValid())
        return;
    // Both branches start from fSourceImage, so calling this again gives the same picture and also
    // wipes out a mask left by MakeColourMask.
    const int mode = Mode();
    if (mode == 2)
        UpdateEdges();
    else
        UpdateFlat(mode);
}

// Draws the photo's edges as black lines on white: smooth, add up the gradients in four
// directions, invert to a darkness value and cut at the threshold. A higher threshold lets weaker
// edges through, so it gives more black.
void TraceDlog::UpdateEdges()
{
    // The table is 0 below t, 255 above t + 4 and a ramp between. As the last loop cuts at 128,
    // the real limit is t + 2: for t = 216, entry 217 is 64 and turns black, entry 218 is 128 and
    // turns white. At t = 0 every entry is 255, so the picture is all white.
    const int t = fThresholdSlider->Value();
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        if (t == 0) {
            table[i] = 255;
            continue;
        }
        const int a = t + 4;
        if (i < t)
            table[i] = 0;
        else if (i > a)
            table[i] = 255;
        else
            table[i] =
                uint8_t(std::clamp(int(std::floor(float(i - t) / float(a - t) * 255.0f + 0.5f)), 0, 255));
    }

    const int width = fWorkImage.Width();
    const int height = fWorkImage.Height();
    RV_BaseImage median;
    if (median.Initialize(width, height, 32) != 0)
        return;
    // Smoothing first keeps single noisy pixels from showing up as edges.
    RV_ImageOps::MedianFilter(fSourceImage.Image(), median.Image(), 5);

    // Each kernel of a pair is the other's negation: the sum holds the edge in both directions.
    static constexpr int kKernels[4][3][3] = {{{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}},
                                              {{1, 2, 1}, {0, 0, 0}, {-1, -2, -1}},
                                              {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}},
                                              {{1, 0, -1}, {2, 0, -2}, {1, 0, -1}}};
    auto kernel = std::make_unique<RV_filterKernel>();
    SetKernel(kernel.get(), kKernels[0]);
    // The first kernel overwrites fWorkImage and the other three add to it, so this call has to
    // come first. Each kernel sums to 0, so an even area comes out black here and white after the
    // inversion below.
    RV_ImageOps::FilterImage(median.Image(), fWorkImage.Image(), kernel.get(), true, false);
    for (int k = 1; k < 4; ++k) {
        SetKernel(kernel.get(), kKernels[k]);
        RV_ImageOps::FilterAddImage(median.Image(), fWorkImage.Image(), kernel.get());
    }

    for (int y = 0; y < height; ++y) {
        uint8_t* p = fWorkImage.RowPtr(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // Weighted inverse of the edge strength, 0 to 255: a strong edge is bright, gives a
            // small d and so a black pixel; no edge gives d = 255.
            const int d = (40 * (255 - p[kR]) + 40 * (255 - p[kG]) + 20 * (255 - p[kB])) / 100;
            const uint8_t value = table[d] >= 128 ? 255 : 0;
            p[kR] = p[kG] = p[kB] = value;
        }
    }
}

// Builds the picture for black and white (mode 0) or colour (mode 1). Colour mode reduces it to
// palette colours and returns early; the threshold and fattening steps below it belong to black
// and white.
void TraceDlog::UpdateFlat(int mode)
{
    const int width = fWorkImage.Width();
    const int height = fWorkImage.Height();
    const int detail = fDetailSlider->Value();
    if (detail > 0)
        RV_ImageOps::MedianFilter(fSourceImage.Image(), fWorkImage.Image(), detail);
    else
        CopyPixels(fSourceImage, fWorkImage);

    if (mode == 1) {
        const int n = ColourCount(fThresholdSlider->Value()) - 2;
        // Cleared first, so that if no palette can be made TracedColours finds no colours and
        // nothing is traced with an old count.
        fNumColors = 0;
        if (fPalette.InitializeAdaptive(fWorkImage.Image(), n, true) != 0)
            return;
        fNumColors = fPalette.Palette()->count;
        // The trip through 8-bit indices leaves each pixel with the exact colour of a palette
        // entry. MakeColourMask and TracedColours depend on that, since they compare colours for
        // equality.
        RV_ImageOps::Dither32To8(fWorkImage.Image(), fIndexImage.Image(), false, fPalette.Palette());
        RV_ImageOps::Dither8To32(fIndexImage.Image(), fWorkImage.Image(), fPalette.Palette());
        // Palette indices carry no alpha, so it is taken from the source again; without it the
        // empty parts of the picture would be traced as a colour.
        for (int y = 0; y < height; ++y) {
            const uint8_t* from = fSourceImage.RowPtr(y);
            uint8_t* to = fWorkImage.RowPtr(y);
            for (int x = 0; x < width; ++x)
                to[x * 4 + kA] = from[x * 4 + kA];
        }
        return;
    }

    // Empty pixels become opaque white before the threshold. Otherwise a transparent pixel stored
    // as black would come out as a black shape.
    for (int y = 0; y < height; ++y) {
        uint8_t* p = fWorkImage.RowPtr(y);
        for (int x = 0; x < width; ++x, p += 4) {
            if (p[kA] <= kEmptyAlpha)
                p[kA] = p[kR] = p[kG] = p[kB] = 255;
        }
    }
    RV_ImageOps::Threshold(fWorkImage.Image(), fThresholdSlider->Value());
    const int f = fFattenSlider->Value();
    if (f <= 0)
        return;
    // Only red is written, so the blue values read are all from before.
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(0, y - f), y1 = std::min(height - 1, y + f);
        uint8_t* out = fWorkImage.RowPtr(y);
        for (int x = 0; x < width; ++x) {
            const int x0 = std::max(0, x - f), x1 = std::min(width - 1, x + f);
            uint8_t smallest = 255;
            for (int yy = y0; yy <= y1; ++yy) {
                const uint8_t* row = fWorkImage.RowPtr(yy);
                for (int xx = x0; xx <= x1; ++xx)
                    smallest = std::min(smallest, row[xx * 4 + kB]);
            }
            out[x * 4 + kR] = smallest;
        }
    }
    // Red now holds the result; copying it to green and blue makes the pixels grey again. This
    // must wait until every row is done, as the loop above still reads blue from rows below.
    for (int y = 0; y < height; ++y) {
        uint8_t* p = fWorkImage.RowPtr(y);
        for (int x = 0; x < width; ++x, p += 4)
            p[kG] = p[kB] = p[kR];
    }
}

// Reorders pixels in place from A, R, G, B to opaque R, G, B, A: bytes FF 10 20 30 become 10 20 30
// FF. Each byte is read before it is overwritten, so the order of the four assignments matters.
// Empty pixels become white. Run it once per buffer, and on a copy, because the rest of the code
// expects alpha first.
void TraceDlog::SwizzleForMorvath(const RV_image* picture)
{
    if (!picture || !picture->pixels || picture->depth != 32)
        return;
    for (int32_t y = 0; y < picture->height; ++y) {
        uint8_t* p = picture->pixels + ptrdiff_t(y) * picture->rowBytes;
        for (int32_t x = 0; x < picture->width; ++x, p += 4) {
            if (p[kA] <= kEmptyAlpha) {
                p[0] = p[1] = p[2] = p[3] = 255;
                continue;
            }
            p[0] = p[kR];
            p[1] = p[kG];
            p[2] = p[kB];
            p[3] = 255;
        }
    }
}

// Turns fWorkImage into the black and white mask for palette entry k. The mask also covers all
// later entries, so the masks nest: with entries 0, 1, 2, mask 0 holds all three, mask 1 holds 1
// and 2, mask 2 just 2. Neighbouring shapes thus overlap instead of meeting at a seam.
void TraceDlog::MakeColourMask(int k, rgb_color* colour)
{
    // The previous call left a mask in fWorkImage; the palette colours must be back before they
    // can be compared.
    UpdateTracingImage();
    const RV_palette* palette = fPalette.Palette();
    if (colour)
        *colour = k < palette->count ? EntryColour(palette->entries[k]) : RV_ColorOps::Black;
    // The colours of entry k and every later one, as pixel words without alpha.
    std::vector<uint32_t> covered;
    // Alpha is masked off on both sides of the comparison, so a half-transparent pixel still
    // matches its entry.
    for (int j = k; j < palette->count; ++j)
        covered.push_back(palette->entries[j] & 0xFFFFFF00u);
    const int width = fWorkImage.Width();
    const int height = fWorkImage.Height();
    for (int y = 0; y < height; ++y) {
        uint32_t* p = reinterpret_cast<uint32_t*>(fWorkImage.RowPtr(y));
        for (int x = 0; x < width; ++x) {
            const uint32_t word = p[x];
            const bool empty = (word & 0xFFu) <= kEmptyAlpha;
            const bool black =
                !empty && std::find(covered.begin(), covered.end(), word & 0xFFFFFF00u) != covered.end();
            // As words these are opaque black and opaque white, alpha being the low byte.
            p[x] = black ? 0x000000FFu : 0xFFFFFFFFu;
        }
    }
}

// Lists, in rising order, the palette entries that some non-empty pixel really has. An unused
// entry k is left out because its mask would be the same as that of k + 1, or blank if k is the
// last, and would add a needless shape.
std::vector<int> TraceDlog::TracedColours()
{
    UpdateTracingImage();
    std::vector<uint32_t> held;
    for (int y = 0; y < fWorkImage.Height(); ++y) {
        const uint32_t* p = reinterpret_cast<const uint32_t*>(fWorkImage.RowPtr(y));
        for (int x = 0; x < fWorkImage.Width(); ++x) {
            const uint32_t word = p[x] & 0xFFFFFF00u;
            if ((p[x] & 0xFFu) > kEmptyAlpha && std::find(held.begin(), held.end(), word) == held.end())
                held.push_back(word);
        }
    }
    std::vector<int> traced;
    const RV_palette* palette = fPalette.Palette();
    // fNumColors is tested first, so the palette is not touched when it is 0.
    for (int k = 0; k < fNumColors && k < palette->count; ++k) {
        if (std::find(held.begin(), held.end(), palette->entries[k] & 0xFFFFFF00u) != held.end())
            traced.push_back(k);
    }
    return traced;
}

// ---------------------------------------------------------------------------------------------
// Tracing
// ---------------------------------------------------------------------------------------------

void TraceDlog::OnEndDialog(int code)
{
    // Any other code, such as Cancel, leaves the document as it was.
    if (code != MSG_OK)
        return;
    // Tracing runs to its end inside this call, so the dialog is taken off the screen first.
    if (RV_Wnd* wnd = Window())
        wnd->Hide();
    if (fHasPotrace)
        VectorizeImageLayer_Potrace();
    else
        VectorizeImageLayer_Morvath();
}

// Reports one picture that failed. The tracing loops go on with the next picture afterwards, so
// one bad colour does not cost the others.
void TraceDlog::TellSkipped(const char* why)
{
    RV_Alert(fOwner, 1, QuroAppString("/Dialogs/TraceDlog/NotTraced=A picture could not be traced."), why,
             nullptr, QuroAppString("/Strings/OK=OK"), nullptr, nullptr);
}

// Prefers the program shipped in the application folder, then takes the first match in the order
// of the PATH folders. Returns an empty string if there is none; a null pathVariable counts as
// empty.
std::string TraceDlog::FindPotrace(const std::string& appDir, const char* pathVariable)
{
    if (!appDir.empty()) {
        const std::string bundled = appDir + "/Tools/potrace/linux/potrace";
        if (IsExecutableFile(bundled))
            return bundled;
    }
    const std::string folders = pathVariable ? pathVariable : "";
    size_t start = 0;
    // For "/usr/bin::/opt" this yields "/usr/bin", an empty entry that is skipped, and "/opt";
    // start then becomes 15, past the length of 14, and the loop ends. Stepping over the colon is
    // what guarantees progress on empty entries.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        // An empty entry is the working folder, which is not searched for a program started for us.
        if (!folder.empty() && IsExecutableFile(folder + "/potrace"))
            return folder + "/potrace";
        start = end + 1;
    }
    return std::string();
}

RV_ProcessResult TraceDlog::RunProgram(const std::vector<std::string>& argv, int seconds)
{
    RV_ProcessOptions options;
    options.errors.kind = RV_ProcessOutput::kCapture;
    return RV_Process::Run(argv, seconds, options);
}

// Makes one sentence for the alert: the description of the result and, after a failure, the first
// line of what the program said. Without a line break, find returns npos and substr takes the
// whole text.
std::string TraceDlog::ProgramTrouble(const RV_ProcessResult& result)
{
    std::string line = result.Describe("potrace");
    const std::string said = result.output.substr(0, result.output.find('\n'));
    if (!result.Succeeded() && !said.empty())
        line += ": " + said;
    return line + ".";
}

namespace {

// A traced outline keeps its straight edges straight: a smooth point where the outline turns at
// all (by half a degree) between a long segment and one under a third of it, or by more than 60
// degrees anywhere, becomes a corner. Drawn smooth, such a point tilts the long segment's handles
// by the short one's direction and bends it out past the picture's edge (a frame's side 400
// pixels long bowed by the 2-pixel steps of its rounded corner). A circle's evenly spaced points
// keep their curve.
void SharpenTracedTurns(M_Mesh* mesh)
{
    // The limits are cosines because turn below is one: a larger angle gives a smaller value, so
    // "turns by more than" is written with <. 60 degrees is 0.5.
    const float bent = std::cos(0.5f * 3.14159265f / 180.0f), corner = std::cos(60.0f * 3.14159265f / 180.0f);
    for (int c = 0; c < mesh->GetNumCurves(); ++c) {
        M_Curve* curve = mesh->GetCurve(c);
        const int n = curve ? curve->GetNumPoints() : 0;
        if (n < 3)
            continue;
        for (int i = 0; i < n; ++i) {
            // The ends of an open curve have a neighbour on one side only, so there is no turn to
            // measure; on a closed curve the indices wrap around.
            if (!curve->fClosed && (i == 0 || i == n - 1))
                continue;
            const RV_Vector2 a = curve->GetPoint((i + n - 1) % n)->fAnimPos.GetValue(0);
            const RV_Vector2 p = curve->GetPoint(i)->fAnimPos.GetValue(0);
            const RV_Vector2 b = curve->GetPoint((i + 1) % n)->fAnimPos.GetValue(0);
            const RV_Vector2 u = p - a, v = b - p;
            const float lu = u.Mag(), lv = v.Mag();
            // Points that coincide have no direction, and their zero length would divide by zero
            // below.
            if (lu <= 0.0f || lv <= 0.0f)
                continue;
            // The dot product over both lengths is the cosine of the turn. At 45 degrees it is
            // 0.71: two equal segments stay smooth, but a side of 400 meeting a step of 2 is
            // uneven and becomes a corner.
            const float turn = (u.x * v.x + u.y * v.y) / (lu * lv);
            const bool uneven = std::max(lu, lv) > 3.0f * std::min(lu, lv);
            if (turn < corner || (uneven && turn < bent))
                curve->SetCurvature(i, 0.001f, 0);
        }
    }
}

// Progress title for picture k of a trace.
RV_String TracingTitle(bool colourMode, int k, int numColors)
{
    // k is the palette index, not the position in the list being traced, so the numbers can skip:
    // if entry 1 is unused, "1/7" is followed by "3/7".
    RV_String title;
    if (colourMode) {
        title = QuroAppString("/Dialogs/TraceDlog/TracingColor=Tracing Color ");
        title += (std::to_string(k + 1) + "/" + std::to_string(numColors)).c_str();
    } else {
        title = QuroAppString("/Dialogs/TraceDlog/TracingBWImage=Tracing B&W Image");
    }
    return title;
}

}  // namespace

// Traces with the built-in library and returns true if at least one picture was imported. The
// steps per picture are mask, packed copy, outlines, splines, EPS file, import.
bool TraceDlog::VectorizeImageLayer_Morvath()
{
    if (!fWorkImage.IsValid())
        return false;
    // Lives until the function returns, so the EPS file is still there during each import and is
    // removed on the early return as well.
    TraceFolder folder;
    if (!folder.Made()) {
        TellSkipped(QuroAppString("/Dialogs/TraceDlog/NoTempFolder=No temporary folder could be made."));
        return false;
    }
    const std::string eps = folder.Eps();
    output_write writer = output_get_handler("eps");
    fitting_opts_type options = new_fitting_opts();
    options.corner_always_threshold = 5.0f;
    options.corner_surround = 1;
    options.corner_threshold = 60.0f;
    options.error_threshold = 0.5f;
    options.line_threshold = 0.1f;

    const int width = fWorkImage.Width();
    const int height = fWorkImage.Height();
    const bool colourMode = Mode() == 1;
    const std::vector<int> pictures = colourMode ? TracedColours() : std::vector<int>{0};
    // The tracer gets a width and height but no row length, so the rows must be packed. The copy
    // also keeps the byte swap out of fWorkImage.
    std::vector<uint8_t> buffer(size_t(width) * height * 4);
    bool traced = false;
    for (int k : pictures) {
        rgb_color colour = RV_ColorOps::Black;
        // Must come before the copy, as it is this call that puts the mask into fWorkImage. The
        // other modes trace fWorkImage as UpdateTracingImage last left it.
        if (colourMode)
            MakeColourMask(k, &colour);
        RV_image view;
        view.pixels = buffer.data();
        view.width = width;
        view.height = height;
        view.depth = 32;
        view.pixelBytes = 4;
        view.rowBytes = width * 4;
        for (int y = 0; y < height; ++y)
            std::memcpy(buffer.data() + size_t(y) * width * 4, fWorkImage.RowPtr(y), size_t(width) * 4);
        SwizzleForMorvath(&view);
        bitmap_type bitmap{uint32_t(height), uint32_t(width), buffer.data(), 4};

        // 0 means no error so far, and each stage runs only if the one before succeeded. splines
        // starts as an empty array so that it can be freed even when fitting was skipped.
        int status = 0;
        pixel_outline_list_type outlines = find_outline_pixels(bitmap, true, &status);
        spline_list_array_type splines = new_spline_list_array();
        if (status == 0)
            splines = fitted_splines(outlines, &options, &status);
        FILE* file = status == 0 && writer ? fopen(eps.c_str(), "w") : nullptr;
        if (file) {
            status = writer(file, "trace.eps", 0, 0, int16_t(width), int16_t(height), splines);
            // Buffered data may not reach the disk until the file is closed, so a full disk can
            // show up here first.
            if (fclose(file) != 0)
                status = 1;
        } else if (status == 0) {
            status = 1;
        }
        // Freed before the status is checked, so the continue below leaks nothing.
        free_spline_list_array(&splines);
        free_pixel_outline_list(&outlines);
        if (status != 0) {
            TellSkipped(QuroAppString("/Dialogs/TraceDlog/TracerFailed=The built-in tracer failed."));
            continue;
        }

        if (fOwner)
            fOwner->AddLayer(new GenericProgress(
                static_cast<const char*>(TracingTitle(colourMode, k, fNumColors)), fOwner));
        fDoc->ImportIllustrator(eps.c_str(), false, &colour, true, false, GenericProgressProc, true);
        traced = true;
    }
    Finish(true);
    return traced;
}

// The same path as the built-in tracer, but through an external program: each picture is saved as
// a BMP, potrace writes the EPS, and the document imports it. Returns true if at least one picture
// was imported.
bool TraceDlog::VectorizeImageLayer_Potrace()
{
    if (fImageLayer)
        fImageLayer->SetVisible(false);
    if (!fWorkImage.IsValid())
        return false;
    TraceFolder folder;
    if (!folder.Made()) {
        TellSkipped(QuroAppString("/Dialogs/TraceDlog/NoTempFolder=No temporary folder could be made."));
        return false;
    }
    const std::string bmp = folder.Bmp();
    const std::string eps = folder.Eps();
    // -e selects EPS output, -c keeps it as uncompressed text, and -k sets the black level. No -u
    // is given, so potrace uses its default unit of 10, which Finish divides out; the two must
    // change together.
    const std::vector<std::string> argv = {fPotracePath, "-e", "-c", "-q", "-k", "0.5", "-o", eps, bmp};

    const bool colourMode = Mode() == 1;
    const std::vector<int> pictures = colourMode ? TracedColours() : std::vector<int>{0};
    bool traced = false;
    for (int k : pictures) {
        rgb_color colour = RV_ColorOps::Black;
        if (colourMode)
            MakeColourMask(k, &colour);
        // Removes the previous colour's outline, so that it cannot be imported again if this run
        // writes no file.
        unlink(eps.c_str());
        if (RV_ImageIo::SaveImage(bmp.c_str(), &fWorkImage, RV_ImageIo::Format_BMP, 100) != 0) {
            TellSkipped(QuroAppString("/Dialogs/TraceDlog/NoBitmap=The picture could not be written."));
            continue;
        }
        // Waits for the program for at most kProgramSeconds; a failed run is reported and the loop
        // moves on to the next colour.
        const RV_ProcessResult run = RunProgram(argv, kProgramSeconds);
        if (!run.Succeeded()) {
            TellSkipped(ProgramTrouble(run).c_str());
            continue;
        }
        if (fOwner)
            fOwner->AddLayer(new GenericProgress(
                static_cast<const char*>(TracingTitle(colourMode, k, fNumColors)), fOwner));
        // Not fitted to the frame: Finish places the points over the picture, as for our tracer.
        fDoc->ImportIllustrator(eps.c_str(), false, colourMode ? &colour : nullptr, true, false,
                                GenericProgressProc, true);
        traced = true;
    }
    Finish(false);
    return traced;
}

// Called once after all pictures, whether or not any could be traced. builtIn tells which
// coordinates the points are in. The placement is done only if the selected layer is a vector
// layer other than the picture's own.
void TraceDlog::Finish(bool builtIn)
{
    QuroLayer* sel = fDoc ? fDoc->SelLayer() : nullptr;
    if (sel && sel != fImageLayer && sel->LayerType() == QuroLayer::LT_VECTOR && fImageLayer) {
        auto* vector = static_cast<MeshLayer*>(sel);
        ImageLayer* image = fImageLayer;
        const int frame = fDoc->CurFrame();
        RV_String name = image->Name();
        name += QuroAppString("/Dialogs/TraceDlog/Traced= (Traced)");
        vector->SetName(static_cast<const char*>(name));
        image->SetVisible(false);
        // The traced layer moves as the picture does at every frame: the image layer's placement
        // channels are copied whole, keys and all, with its pivot and blending.
        vector->fTranslation = image->fTranslation;
        vector->fScale = image->fScale;
        vector->fRotationX = image->fRotationX;
        vector->fRotationY = image->fRotationY;
        vector->fRotationZ = image->fRotationZ;
        vector->fFlipH = image->fFlipH;
        vector->fFlipV = image->fFlipV;
        vector->fShear = image->fShear;
        vector->fVisibility = image->fVisibility;
        vector->fBlur = image->fBlur;
        vector->fAlpha = image->fAlpha;
        vector->SetOrigin(image->Origin());
        vector->SetBlendingMode(image->BlendingMode());
        // Comes after the channels are replaced, so that the layer is set to the current frame
        // with its new keys.
        vector->SetCurFrame(frame);
        // Work pixels (y up from the bottom edge) onto the image layer's shape, centred on its
        // origin. Potrace writes tenths of a pixel: its EPS unit is 10 at the arguments we pass.
        // Our tracer's corners count y from 1 (the bottom edge) to height + 1 (the top one).
        M_Mesh* mesh = vector->Mesh();
        float shapeWidth = 1.0f;
        float shapeHeight = 1.0f;
        image->GetShape(&shapeWidth, &shapeHeight);
        const float unit = builtIn ? 1.0f : 10.0f;
        const float bottom = builtIn ? 1.0f : 0.0f;
        const float workWidth = float(fWorkImage.Width()) * unit;
        const float workHeight = float(fWorkImage.Height()) * unit;
        for (int i = 0; i < mesh->GetNumPoints(); ++i) {
            M_Point* point = mesh->GetPoint(i);
            const RV_Vector2 p = point->fAnimPos.GetValue(0);
            // Example for a work picture of 400 x 200 on a shape of 2 x 1: potrace's point (3000,
            // 1000) is divided by 4000 x 2000 and lands at (0.5, 0). The built-in tracer's (300,
            // 101) loses the 1 at the bottom and lands at the same place.
            const RV_Vector2 placed((p.x / workWidth - 0.5f) * shapeWidth,
                                    ((p.y - bottom) / workHeight - 0.5f) * shapeHeight);
            // The animated position at frame 0 and the point's present position are both set, so
            // that they agree.
            point->SetPos(placed, 0);
            point->fPos = placed;
        }
        // Works on lengths and angles, so it runs after the points have reached their final
        // proportions.
        SharpenTracedTurns(mesh);
        // The mode is tested as well because the check box can stay ticked while it is disabled in
        // the other modes.
        if (Mode() == 1 && fOutlinesCheck->Value()) {
            // One over the document height, for example 1/720; a height of 0 counts as 1 to avoid
            // dividing by zero.
            const float width = 1.0f / float(fDoc->Height() > 0 ? fDoc->Height() : 1);
            for (int i = 0; i < mesh->GetNumShapes(); ++i) {
                M_Shape* shape = mesh->GetShape(i);
                if (!shape)
                    continue;
                shape->fHasOutline = true;
                shape->fMyStyle.fDefineLineCol = true;
                shape->fMyStyle.fLineCol.SetValue(0, RV_ColorOps::Black);
                shape->fMyStyle.fDefineLineWidth = true;
                shape->fMyStyle.fLineWidth = width;
            }
        }
    }
    if (fDoc) {
        fDoc->Refresh();
        fDoc->SetDirty(true);
    }
    if (fOwner) {
        // The import may have added and selected a layer, so the owner is told to redraw its
        // palettes and to take up the new selection.
        fOwner->SendMessage(kRedrawPalettesMsg);
        fOwner->SendMessage(kSelectedLayerChangedMsg);
    }
}
