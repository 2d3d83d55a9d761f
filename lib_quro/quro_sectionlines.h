// The line forms the model's section writers share. Holds no state: every function writes to the
// stream it is given, at that stream's indent level.
#pragma once

#include "rv_base/rv_iostream.h"

class AnimChannel;

// The indent, the keyword and one space; the caller writes the value and the line end.
void QuroKeywordLine(RV_IoStream* s, const char* keyword);
// The indent, the keyword, one space, the value and the line end.
template <typename T>
void QuroValueLine(RV_IoStream* s, const char* keyword, const T& value)
{
    QuroKeywordLine(s, keyword);
    s->Write(value);
    s->Newline();
}
// The indent, the keyword and the line end: the head of a block written on the next lines.
void QuroBlockLine(RV_IoStream* s, const char* keyword);
// A channel's block: its head line, then the channel's text block with its actions.
void QuroChannelBlock(RV_IoStream* s, const char* keyword, AnimChannel& channel);
