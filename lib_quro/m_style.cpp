/*
 * Keeps a shape style: animated fill and line colours, line width and caps, brush settings, and up
 * to three owned effects, two for the fill and one for the line. Colours and effects carry their
 * own animation, so the style passes frames on to the colours and takes its length from both. Save
 * and Load walk the same fields in the same order, and assignment reuses their effect helpers
 * through a memory stream. The brush is held by name, and UpdateBrush must run before its stamps
 * can be used. Links and styles point at each other, and both sides are kept in step whenever a
 * link moves or a style dies.
 */
#include "lib_quro/m_style.h"

#include "lib_quro/m_brush.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_memstream.h"

#include <algorithm>

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr float kDefaultLineWidth = 0.00823045f;  // 2/243
constexpr float kMStyleFullTurn = 2.0f * RV_Math::kPi;

// Writes the style id and then the effect's own text; an empty slot becomes the single id -1,
// which LoadEffect takes as no effect.
void SaveEffect(RV_IoStream* stream, M_ShapeStyle* effect)
{
    stream->Indent();
    if (!effect) {
        stream->WriteInt(-1);
        stream->Newline();
        return;
    }
    stream->WriteInt(effect->StyleID());
    stream->Newline();
    stream->Indent();
    stream->Tab();
    effect->Save(stream);
    stream->Newline();
}

// A negative id succeeds and leaves the slot as it was, so callers must empty the slot first. An
// id for which CreateShapeStyle gives nothing is a read error. After a failed effect read the slot
// still holds the half-read effect.
bool LoadEffect(RV_IoStream* stream, std::unique_ptr<M_ShapeStyle>& slot)
{
    int id;
    if (!stream->ReadInt(&id))
        return QURO_READ_ERROR(stream);
    if (id < 0)
        return true;
    slot.reset(CreateShapeStyle(id));
    if (!slot)
        return QURO_READ_ERROR(stream);
    return slot->Load(stream) || QURO_READ_ERROR(stream);
}

}  // namespace

M_Style::M_Style(int frame)
    : fDefineFillCol(true),
      fDefineLineWidth(true),
      fLineWidth(kDefaultLineWidth),
      fDefineLineCol(true),
      fLineCaps(1),
      fBrush(nullptr),
      fBrushStamp(nullptr),
      fBrushStampCopy(nullptr),
      fBrushIsColor(false),
      fBrushAlign(false),
      fBrushJitter(kMStyleFullTurn),
      fBrushSpacing(0.25f),
      fBrushRandomize(true),
      fBrushTint(true)
{
    Reset(frame);
    // Reset has just keyed white and black at frame. With frame 0 the delete would remove those
    // very keys, hence the test.
    if (frame != 0) {
        fFillCol.DeleteKey(0);
        fLineCol.DeleteKey(0);
    }
    fFillCol.SetCurFrame(frame);
    fLineCol.SetCurFrame(frame);
}

M_Style::~M_Style()
{
    // The links are not owned and may outlive the style. Clearing their pointer keeps a later Set
    // from erasing itself out of a destroyed set.
    for (M_StyleLink* link : fLinks)
        link->fStyle = nullptr;
}

// Leaves the old style's set before joining the new one, so a link is in the set of the style it
// points at and in no other. Null just detaches it.
void M_StyleLink::Set(M_Style* style)
{
    if (style == fStyle)
        return;
    if (fStyle)
        fStyle->fLinks.erase(this);
    fStyle = style;
    if (fStyle)
        fStyle->fLinks.insert(this);
}

// The effects have no copy of their own: each travels through its text form.
M_Style& M_Style::operator=(const M_Style& other)
{
    // Without this test the reset in the loop below would destroy the source effect before it is
    // written. fLinks is not copied: links stay with the style they were set to.
    if (&other == this)
        return *this;
    fName = other.fName;
    fDefineFillCol = other.fDefineFillCol;
    fFillCol = other.fFillCol;
    fDefineLineWidth = other.fDefineLineWidth;
    fLineWidth = other.fLineWidth;
    fDefineLineCol = other.fDefineLineCol;
    fLineCol = other.fLineCol;
    fLineCaps = other.fLineCaps;
    fBrushName = other.fBrushName;
    fBrush = other.fBrush;
    fBrushStamp = other.fBrushStamp;
    fBrushStampCopy = other.fBrushStampCopy;
    fBrushIsColor = other.fBrushIsColor;
    fBrushAlign = other.fBrushAlign;
    fBrushJitter = other.fBrushJitter;
    fBrushSpacing = other.fBrushSpacing;
    fBrushRandomize = other.fBrushRandomize;
    fBrushTint = other.fBrushTint;
    const std::unique_ptr<M_ShapeStyle>* sources[3] = {&other.fFillEffect1, &other.fFillEffect2,
                                                       &other.fLineEffect};
    std::unique_ptr<M_ShapeStyle>* targets[3] = {&fFillEffect1, &fFillEffect2, &fLineEffect};
    for (int i = 0; i < 3; i++) {
        targets[i]->reset();
        if (!*sources[i])
            continue;
        RV_MemStream stream;
        // When the stream can't be opened, the target slot stays empty and the remaining effects
        // are still copied.
        if (stream.OpenWrite(128) != 0)
            continue;
        // Set before writing, so the effect is written and read back under the same version
        // number.
        stream.SetVersion(gProjFileVersion);
        SaveEffect(&stream, sources[i]->get());
        stream.Rewind();
        if (!LoadEffect(&stream, *targets[i]))
            targets[i]->reset();
    }
    return *this;
}

void M_Style::Reset(int frame)
{
    fDefineFillCol = true;
    fDefineLineWidth = true;
    fDefineLineCol = true;
    fFillCol.Clear(0);
    fFillCol.SetValue(frame, kWhite);
    fLineWidth = kDefaultLineWidth;
    fLineCol.Clear(0);
    fLineCol.SetValue(frame, kBlack);
    fLineCaps = 1;
    fBrushName = "";
    fBrushStamp = nullptr;
    fBrushStampCopy = nullptr;
    fBrushAlign = false;
    fBrushJitter = kMStyleFullTurn;
    fBrushSpacing = 0.25f;
    fBrushRandomize = true;
    fBrushTint = true;
    fFillEffect1.reset();
    fFillEffect2.reset();
    fLineEffect.reset();
}

// Takes ownership in every case: the first free slot gets the effect, and with both slots filled
// it is deleted on return. After a shadow and a shading, for instance, a soft edge is dropped.
void M_Style::AddFillEffect(M_ShapeStyle* effect)
{
    std::unique_ptr<M_ShapeStyle> owned(effect);
    if (!fFillEffect1)
        fFillEffect1 = std::move(owned);
    else if (!fFillEffect2)
        fFillEffect2 = std::move(owned);
}

void M_Style::SetShadow(float angle, float offset, float blur, rgb_color color)
{
    // Tested first so that no effect is created only to be thrown away.
    if (!fFillEffect1 || !fFillEffect2)
        AddFillEffect(CreateShadowStyle(angle, offset, blur, color));
}

void M_Style::SetShading(float angle, float offset, float blur, rgb_color color)
{
    if (!fFillEffect1 || !fFillEffect2)
        AddFillEffect(CreateShadedStyle(angle, offset, blur, color));
}

void M_Style::SetSoftEdge(float radius)
{
    if (!fFillEffect1 || !fFillEffect2)
        AddFillEffect(CreateSoftStyle(radius));
}

// A set fBrushStamp marks the name as resolved, so repeated calls cost nothing. A name that finds
// no brush leaves the stamp null and is looked up again on the next call. The stamps point into
// the brush, which must outlive their use here.
void M_Style::UpdateBrush()
{
    if (fBrushName.IsEmpty() || fBrushStamp)
        return;
    fBrush = M_Brush::FindBrush(fBrushName);
    if (fBrush) {
        fBrushStamp = &fBrush->fStamp;
        fBrushStampCopy = &fBrush->fStampCopy;
        fBrushIsColor = fBrush->fIsColor;
    }
}

void M_Style::SetCurFrame(int frame)
{
    fFillCol.SetCurFrame(frame);
    fLineCol.SetCurFrame(frame);
}

// The longest of both colours and the effects present, never below 0: colours of 24 and 40 frames
// with an effect of 60 give 60.
int M_Style::Duration()
{
    int duration = std::max(0, std::max(fFillCol.Duration(), fLineCol.Duration()));
    for (M_ShapeStyle* effect : {fFillEffect1.get(), fFillEffect2.get(), fLineEffect.get()}) {
        if (effect)
            duration = std::max(duration, effect->Duration());
    }
    return duration;
}

// ---------------------------------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------------------------------

void M_Style::Save(RV_IoStream* stream)
{
    // The order of the writes below is the file format; a field added or moved here needs the same
    // change in Load, with a version test for older files.
    if (!stream)
        return;
    stream->Indent();
    stream->WriteQuoteString(fName);
    stream->Newline();
    stream->PushIndent();

    stream->Indent();
    stream->WriteBool(fDefineFillCol);
    stream->Newline();
    fFillCol.Save(stream, true);
    stream->Indent();
    stream->WriteBool(fDefineLineWidth);
    stream->Space();
    stream->WriteFloat(fLineWidth);
    stream->Newline();
    stream->Indent();
    stream->WriteBool(fDefineLineCol);
    stream->Newline();
    fLineCol.Save(stream, true);
    stream->Indent();
    stream->WriteInt(fLineCaps);
    stream->Newline();

    stream->Indent();
    stream->WriteQuoteString(fBrushName);
    stream->Newline();
    stream->Indent();
    stream->WriteBool(fBrushAlign);
    stream->Newline();
    stream->Indent();
    stream->WriteFloat(fBrushJitter);
    stream->Newline();
    stream->Indent();
    stream->WriteFloat(fBrushSpacing);
    stream->Newline();
    stream->Indent();
    stream->WriteBool(fBrushRandomize);
    stream->Newline();
    stream->Indent();
    stream->WriteBool(fBrushTint);
    stream->Newline();

    SaveEffect(stream, fFillEffect1.get());
    SaveEffect(stream, fFillEffect2.get());
    SaveEffect(stream, fLineEffect.get());
    stream->PopIndent();
}

bool M_Style::Load(RV_IoStream* stream)
{
    // Clearing the stamps makes the next UpdateBrush look up the name read below. The effect slots
    // are emptied because LoadEffect leaves a slot alone on a negative id. Both happen even when
    // stream is null.
    fBrushStamp = nullptr;
    fBrushStampCopy = nullptr;
    fFillEffect1.reset();
    fFillEffect2.reset();
    fLineEffect.reset();
    if (!stream)
        return false;
    const int version = stream->Version();

    // Read into a local so that a failed read leaves fName alone. Fields already read keep their
    // new values when a later one fails, so a false return leaves the style partly changed.
    RV_String name;
    if (!stream->ReadQuoteString(&name))
        return QURO_READ_ERROR(stream);
    fName = name;
    if (!stream->ReadBool(&fDefineFillCol))
        return QURO_READ_ERROR(stream);
    if (!fFillCol.Load(stream, false))
        return QURO_READ_ERROR(stream);
    if (!stream->ReadBool(&fDefineLineWidth) || !stream->ReadFloat(&fLineWidth))
        return QURO_READ_ERROR(stream);
    if (!stream->ReadBool(&fDefineLineCol))
        return QURO_READ_ERROR(stream);
    if (!fLineCol.Load(stream, false))
        return QURO_READ_ERROR(stream);

    // Caps are in the text from version 27 on. Version 26 gets 1 and anything older 0, so a
    // version 20 file ends with 0 while its tint is still read below.
    if (version >= 27) {
        int caps;
        if (!stream->ReadInt(&caps))
            return QURO_READ_ERROR(stream);
        fLineCaps = caps;
    } else {
        fLineCaps = version == 26 ? 1 : 0;
    }

    RV_String brushName;
    if (!stream->ReadQuoteString(&brushName))
        return QURO_READ_ERROR(stream);
    fBrushName = brushName;
    if (!stream->ReadBool(&fBrushAlign) || !stream->ReadFloat(&fBrushJitter) ||
        !stream->ReadFloat(&fBrushSpacing) || !stream->ReadBool(&fBrushRandomize))
        return QURO_READ_ERROR(stream);
    if (version >= 17) {
        if (!stream->ReadBool(&fBrushTint))
            return QURO_READ_ERROR(stream);
    } else {
        fBrushTint = true;
    }

    // Stops at the first effect that fails, as the stream position is then no longer at the start
    // of the next one.
    return LoadEffect(stream, fFillEffect1) && LoadEffect(stream, fFillEffect2) &&
           LoadEffect(stream, fLineEffect);
}
