// NoteLayer: a short text note shown as a box at the layer's origin in the editing view. Owns its
// text; created edit-only. Its drawing builds on this core (type code, text, file section).
#pragma once

#include "lib_quro/qurolayer.h"
#include "rv_base/rv_string.h"

class NoteLayer : public QuroLayer {
public:
    NoteLayer();                                // "Empty note.", edit-only
    ~NoteLayer() override;

    int LayerType() const override { return LT_NOTE; }
    // "{", the generic block, "### note layer values", "note_text" and the quoted text, "}".
    void Save(RV_IoStream* stream) override;
    // Keeps the default text when the section has no "note_text".
    bool Load(RV_IoStream* stream) override;
    // The base, then the layer script.
    void SetCurFrame(int frame) override;
    int CountRenderPasses() override { return 1; }

    // Every double quote is removed, so the quoted form in the file always reads back.
    void SetNoteText(const char* text);
    const char* NoteText() const { return fNoteText; }

protected:
    RV_String fNoteText;
};
