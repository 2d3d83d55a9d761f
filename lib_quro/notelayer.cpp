#include "lib_quro/notelayer.h"

#include "lib_quro/quro_readerror.h"
#include "rv_base/rv_iostream.h"

namespace {

const char kCodeFile[] = "lib_quro/notelayer";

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
    return LoadSection(stream, kCodeFile, 27, [&](RV_String& word) {
        if (word != "note_text")
            return 0;
        RV_String text;
        if (!stream->ReadQuoteString(&text))
            return QuroReadError(stream, kCodeFile, 41) ? 1 : -1;
        fNoteText = text;
        return 1;
    });
}
