// TraceDlog: the modal Trace Image dialog. It prepares a working copy of an image layer's picture
// (at most 400 pixels a side) in one of three modes and traces it into a vector layer, with the
// external potrace program when one is found, else with the built-in tracer.
// Owns its working pictures and palette, and its widgets through the dialog's layer; borrows the
// document and the image layer.
//
// OnEndDialog(OK)
//   window hidden
//   VectorizeImageLayer_Potrace            VectorizeImageLayer_Morvath
//     per picture (colour: per mask k):      per picture:
//       BMP written, RunProgram(potrace)       SwizzleForMorvath, outlines, fitting, EPS writer
//       QuroDoc::ImportIllustrator             QuroDoc::ImportIllustrator
//   Finish (name, keys, points, outlines), temporary folder removed
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorvector.h"
#include "rv_base/rv_palette.h"
#include "rv_base/rv_process.h"
#include "rv_platform/rv_platformimage.h"
#include "rv_widgets/rv_dialog.h"

#include <string>
#include <vector>

class ImagePreview;
class ImageLayer;
class QuroDoc;
class RV_CheckBox;
class RV_DynamicText;
class RV_RadioButton;
class RV_Slider;

class TraceDlog : public RV_Dialog {
public:
    static constexpr int kSliderMoved = 5801;
    static constexpr int kModeChosen = 5802;
    // The longest side of the working pictures, in pixels.
    static constexpr int kPreviewMax = 400;
    // The longest wait for the external program, in seconds.
    static constexpr int kProgramSeconds = 60;

    // The settings of the whole run: restored when a dialog opens, stored on OK.
    static int gTraceMode;  // 0 black and white, 1 colour, 2 photo edges
    static bool gOutlines;
    static int gThreshold;       // 0 ... 255
    static int gNoiseReduction;  // detail reduction, 0 ... 8
    static int gMinMax;          // fatten lines, 0 ... 4

    TraceDlog(QuroDoc* doc, ImageLayer* layer, RV_Wnd* owner);
    ~TraceDlog() override;

    void HandleMessage(RV_Message* message) override;
    void UpdateData(bool store) override;
    bool ValidateData() override { return true; }
    // OK hides the window and traces; other codes do nothing.
    void OnEndDialog(int code) override;

    // fWorkImage from fSourceImage for the present mode and controls.
    void UpdateTracingImage();
    // Every pixel's bytes become red, green, blue, 255 (an empty pixel white), as the tracer reads them.
    static void SwizzleForMorvath(const RV_image* picture);
    // Both return false when no picture could be traced (each failure was told to the user).
    bool VectorizeImageLayer_Morvath();
    bool VectorizeImageLayer_Potrace();

    // appDir/Tools/potrace/linux/potrace when it is an executable file, else the first executable
    // "potrace" in the folders of pathVariable (may be null); empty when there is none.
    static std::string FindPotrace(const std::string& appDir, const char* pathVariable);
    // Runs argv[0] (a path) with the arguments through the process helper: no shell, standard input
    // from /dev/null, standard output discarded, standard error kept for the message; at the limit
    // the program and everything it started are ended.
    static RV_ProcessResult RunProgram(const std::vector<std::string>& argv, int seconds);
    // The one line telling the user why a run failed: the program, what happened, and the first line
    // the program wrote to standard error.
    static std::string ProgramTrouble(const RV_ProcessResult& result);

    // 0 black and white, 1 colour, 2 photo edges, from the radio buttons.
    int Mode() const;
    // The colour count of colour mode at a threshold: n + 2 with n = floor(threshold / 40 + 2.5).
    static int ColourCount(int threshold);
    // Mask k of colour mode into fWorkImage (recomputed first); *colour the palette entry k.
    void MakeColourMask(int k, rgb_color* colour);
    // The palette entries colour mode traces: those whose colour the prepared picture holds. A mask
    // of a colour no pixel has is wholly covered by the masks after it; traced, it would only leave
    // a hidden shape of a colour the picture lacks (black, the first entry, under everything).
    std::vector<int> TracedColours();

    const RV_PlatformImage& SourceImage() const { return fSourceImage; }
    const RV_PlatformImage& WorkImage() const { return fWorkImage; }
    int NumColors() const { return fNumColors; }
    bool HasPotrace() const { return fHasPotrace; }
    const std::string& PotracePath() const { return fPotracePath; }
    // Another program in place of the one found (empty: the built-in tracer).
    void SetPotrace(const std::string& program);
    RV_RadioButton* BWRadio() const { return fBWRadio; }
    RV_RadioButton* ColorRadio() const { return fColorRadio; }
    RV_RadioButton* EdgesRadio() const { return fEdgesRadio; }
    RV_CheckBox* OutlinesCheck() const { return fOutlinesCheck; }
    RV_DynamicText* Label() const { return fLabel; }
    RV_Slider* ThresholdSlider() const { return fThresholdSlider; }
    RV_Slider* DetailSlider() const { return fDetailSlider; }
    RV_Slider* FattenSlider() const { return fFattenSlider; }
    ImagePreview* Preview() const { return fPreview; }

private:
    void UpdateEdges();
    void UpdateFlat(int mode);
    // The traced layer made final: name, keys, point placement and outlines of the selected vector
    // layer.
    void Finish(bool builtIn);
    void TellSkipped(const char* why);

    QuroDoc* fDoc;            // borrows
    ImageLayer* fImageLayer;  // borrows
    int fPreviewMax;
    RV_PlatformImage fSourceImage;
    RV_PlatformImage fWorkImage;
    RV_BaseImage fIndexImage;  // 8 bits: palette indices in colour mode
    RV_Palette fPalette;
    int fNumColors;
    bool fHasPotrace;
    std::string fPotracePath;
    ImagePreview* fPreview;  // borrows: in the view tree (so do the widgets below)
    RV_RadioButton* fBWRadio;
    RV_RadioButton* fColorRadio;
    RV_RadioButton* fEdgesRadio;
    RV_CheckBox* fOutlinesCheck;
    RV_DynamicText* fLabel;
    RV_Slider* fThresholdSlider;
    RV_Slider* fDetailSlider;
    RV_Slider* fFattenSlider;
};
