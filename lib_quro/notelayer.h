// NoteLayer: a short text note shown as a box at the layer's origin in the editing view, and in
// renders when the layer is not edit-only. Owns its text; created edit-only; borrows the
// application's bold large font while drawing.
#pragma once

#include "lib_quro/qurolayer.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"

class NoteLayer : public QuroLayer {
public:
    NoteLayer();  // "Empty note.", edit-only
    ~NoteLayer() override;

    int LayerType() const override { return LT_NOTE; }
    // "{", the generic block, "### note layer values", "note_text" and the quoted text, "}".
    void Save(RV_IoStream* stream) override;
    // Keeps the default text when the section has no "note_text".
    bool Load(RV_IoStream* stream) override;
    // The base, then the layer script.
    void SetCurFrame(int frame) override;
    // The note box (tooltip background at half opacity, text-coloured outline and text, in screen
    // pixels at the origin); draw mode 2 only draws the origin axis of the active layer.
    void DrawMe(QuroDoc* doc, XGraphics* g, const RV_image* scratch, QuroLayerDrawMode* mode,
                QuroLayer* active, QuroDrawStatus* status, QuroRenderOptions* options) override;
    int CountRenderPasses() override { return 1; }
    // The same box blended into the target: the half-transparent background, then outline and text.
    void RenderMe(QuroDoc* doc, XGraphics* g, const RV_image* target, const RV_image* scratch, int pass,
                  QuroRenderOptions* options) override;

    // Every double quote is removed, so the quoted form in the file always reads back.
    void SetNoteText(const char* text);
    const char* NoteText() const { return fNoteText; }

protected:
    // Applies the layer transform, then leaves the surface in screen pixels (identity pushed on top,
    // which the caller pops) with the font set; returns the box (pixels, inclusive).
    RV_Rect BeginNoteBox(QuroDoc* doc, XGraphics* g);
    // Outline and text in the text colour.
    void DrawNoteText(XGraphics* g, const RV_Rect& box);

    RV_String fNoteText;
};
