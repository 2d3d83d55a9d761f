/*
 * Stores a short text in the layer's document section and draws it as a box at the layer's origin.
 * The editing view and the renderer both bring the layer to the document's frame, then share the
 * code that places the box and the code that draws its outline and text. Placing the box leaves a
 * graphics state pushed, so each path pops that one and then its own. The view paints straight
 * onto its surface, while a render uses the surface as scratch and blends into a target image.
 */
#include "lib_quro/notelayer.h"

#include "lib_quro/quro_readerror.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_iostream.h"
#include "rv_platform/rv_app.h"

#include <algorithm>

namespace {

const char kNotelayerCodeFile[] = "lib_quro/notelayer";

}  // namespace

NoteLayer::NoteLayer() : fNoteText("Empty note.")
{
    fEditOnly = true;
}

NoteLayer::~NoteLayer() {}

void NoteLayer::SetNoteText(const char* text)
{
    fNoteText = text ? text : "";
    fNoteText.Trim('"');
}

void NoteLayer::SetCurFrame(int frame)
{
    QuroLayer::SetCurFrame(frame);
    RunLayerScript();
}

void NoteLayer::Save(RV_IoStream* stream)
{
    SaveSection(stream, "### note layer values", [&] {
        stream->Indent();
        stream->WriteString("note_text ");
        stream->WriteQuoteString(fNoteText);
        stream->Newline();
    });
}

bool NoteLayer::Load(RV_IoStream* stream)
{
    return LoadSection(stream, kNotelayerCodeFile, 27, [&](RV_String& word) {
        if (word != "note_text")
            return 0;
        // Read into a local so that a failed read leaves the earlier text in place.
        RV_String text;
        if (!stream->ReadQuoteString(&text))
            return QuroReadError(stream, kNotelayerCodeFile, 41) ? 1 : -1;
        fNoteText = text;
        return 1;
    });
}

// ---------------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------------

RV_Rect NoteLayer::BeginNoteBox(QuroDoc* doc, XGraphics* g)
{
    RV_Matrix parentFromLayer;
    GetLayerTransform(fCurFrame - TotalTimingOffset(), &parentFromLayer, doc);
    g->ApplyMatrix(parentFromLayer);
    RV_Font* font = RV_App::gBoldLargeFont;
    g->SetFont(font);
    RV_Point origin;
    // The origin must be mapped while the layer's matrix is in force; under the identity set
    // below, the box keeps its size and stays upright however the layer is scaled or turned.
    g->WorldToScreen(RV_Vector2(0.0f, 0.0f), origin);
    const int w = g->StringWidth(fNoteText);
    const int h = font ? font->LineToLineHeight() : 0;
    g->Push();
    g->SetIdentityMatrix();
    // With w = 100 and h = 20 the right edge is origin.x + 121 and the bottom origin.y + 30.
    return RV_Rect(origin.x, origin.y, origin.x + w + (h + 1), origin.y + h + (h + 1) / 2);
}

void NoteLayer::DrawNoteText(XGraphics* g, const RV_Rect& box)
{
    g->SetColor(RV_ColorOps::Text);
    g->FrameRect(box);
    g->DrawString(fNoteText, box, RV_Graphics::kAlignCenter, RV_Graphics::kAlignCenter);
}

void NoteLayer::DrawMe(QuroDoc* doc, XGraphics* g, const RV_image*, QuroLayerDrawMode* mode,
                       QuroLayer* active, QuroDrawStatus*, QuroRenderOptions*)
{
    if (!g)
        return;
    SetCurFrameFromDoc(doc);
    // Without a mode the box is drawn, as in an ordinary pass.
    const QuroDrawType type = mode ? mode->fType : kDrawBeforeCurrent;
    if (type == kDrawOnionSkin || type == kDrawOnionSkinSelected)
        return;
    RunLayerScript();
    g->Push();
    if (type == kDrawOverlay) {
        if (active == this && ConstructionCurvesOn()) {
            RV_Matrix parentFromLayer;
            GetLayerTransform(fCurFrame - TotalTimingOffset(), &parentFromLayer, doc);
            g->ApplyMatrix(parentFromLayer);
            const bool smoothing = g->Smoothing();
            g->SetSmoothing(true);
            g->SetColor(QuroGlobals::InacCol);
            g->DrawAxis(0.0f, 0.0f);
            g->SetSmoothing(smoothing);
        }
    } else {
        const RV_Rect box = BeginNoteBox(doc, g);
        rgb_color back = RV_ColorOps::ToolTipBackground;
        back.a = 128;
        g->SetColor(back);
        g->FillRect(box);
        DrawNoteText(g, box);
        g->Pop();
    }
    g->Pop();
}

void NoteLayer::RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image*, int,
                         QuroRenderOptions* options)
{
    if (!g || !target || !g->Image()->pixels)
        return;
    SetCurFrameFromDoc(doc);
    const bool smoothing = g->Smoothing();
    g->SetSmoothing(false);
    g->Push();
    const RV_Rect box = BeginNoteBox(doc, g);
    // The part of the box on the surface, which is where the blits start.
    const RV_Rect onSurface(std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, g->Width() - 1),
                            std::min(box.bottom, g->Height() - 1));
    RV_image part;
    // A box wholly off the surface ends up inverted: on a width of 100, left 120 stays while right
    // becomes 99, so nothing is blended.
    if (onSurface.left <= onSurface.right && onSurface.top <= onSurface.bottom &&
        g->FillImage(&part, onSurface) == 0) {
        // If the sizes differ, the surface is taken to carry a margin: with fMargin 8, a box at x
        // = 20 lands at 12 in the target.
        const int offset =
            (g->Width() == target->width && g->Height() == target->height) || !options ? 0 : options->fMargin;
        g->Clear(0, 0, 0, 0);
        g->SetColor(RV_ColorOps::ToolTipBackground);
        g->FillRect(box);
        RV_ImageOps::RescaleAlpha(&part, 0, 255, 128);
        RV_ImageOps::BlitAlpha(&part, target, onSurface.left - offset, onSurface.top - offset, true);
        // Wiping the background keeps it from being blended twice, and the text, drawn after the
        // alpha rescale, keeps its full strength.
        g->Clear(0, 0, 0, 0);
        DrawNoteText(g, box);
        RV_ImageOps::BlitAlpha(&part, target, onSurface.left - offset, onSurface.top - offset, true);
    }
    // Both pops stay outside the condition because the pushes happened even when nothing was
    // blended.
    g->Pop();
    g->Pop();
    g->SetSmoothing(smoothing);
}
