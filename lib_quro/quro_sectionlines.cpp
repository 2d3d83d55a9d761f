/*
 * Writes the keyword lines and channel blocks of the model's text sections, each line starting at
 * the stream's current indent.
 */
#include "lib_quro/quro_sectionlines.h"

#include "lib_quro/animchannel.h"
#include "rv_base/rv_iostream.h"

void QuroKeywordLine(RV_IoStream* s, const char* keyword)
{
    s->Indent();
    s->WriteString(keyword);
    s->Space();
}

void QuroBlockLine(RV_IoStream* s, const char* keyword)
{
    s->Indent();
    s->WriteString(keyword);
    s->Newline();
}

void QuroChannelBlock(RV_IoStream* s, const char* keyword, AnimChannel& channel)
{
    QuroBlockLine(s, keyword);
    channel.Save(s, true);
}
