/*
 * Reads and writes the section of a switch layer and fills the string channel that names a child
 * by frame. Open hands the section's words to a callback, which takes the channel either from a
 * data file, loaded as soon as its name is read, or from keys in the section itself. Child layers
 * are read by the same callback.
 */
#include "lib_quro_v4/switchlayer.h"

#include "rv_base/rv_filestream.h"
#include "rv_base/rv_iostream.h"

#include <algorithm>
#include <cstring>

namespace quro_v4 {

SwitchLayer::~SwitchLayer() {}

// The group's mask and sorting words are no switch words: LoadGeneric skips their lines.
bool SwitchLayer::Open(RV_IoStream& stream)
{
    // Old children and the old file name go first, so a second Open on the same layer does not add
    // to what the first one read.
    DeleteChildren();
    fSwitchFile = "";
    return OpenSection(stream, false, [&](const char* word) {
        const KeywordRow<bool> flags[] = {
            {"expanded", &fExpanded},
            {"switch_interpolation", &fInterpolate},
        };
        // The compare takes the whole word, so "switch" does not catch "switch_keys" or
        // "switch_interpolation". The callback returns -1 when a read fails and 1 when the word
        // has been dealt with.
        if (std::strcmp(word, "switch") == 0) {
            if (!ReadLegacyPath(stream, &fSwitchFile, true))
                return -1;
            LoadSwitchData();
            return 1;
        }
        if (std::strcmp(word, "switch_keys") == 0) {
            if (!fSwitchValues.Load(&stream))
                return -1;
            // Old files could hold the frame-0 key twice.
            if (fSwitchValues.CountKeys() >= 2 && fSwitchValues.GetKeyWhen(0) == 0 &&
                fSwitchValues.GetKeyWhen(1) == 0)
                fSwitchValues.DeleteKey(0);
            return 1;
        }
        if (std::strcmp(word, "layer") == 0)
            return ReadChild(stream) ? 1 : -1;
        return ReadKeywordRow(stream, word, flags);
    });
}

void SwitchLayer::LoadSwitchData()
{
    if (fSwitchFile.IsEmpty())
        return;
    fSwitchValues.Clear();
    RV_FileStream file;
    if (file.Open(fSwitchFile, true) != 0)
        return;
    char line[128];
    if (!file.ReadLine(sizeof line, line) || std::strcmp(line, "QuroSwitch1") != 0)
        return;
    // Every step consumes input or ends the loop: a line without a frame is skipped whole.
    while (!file.AtEOF()) {
        int frame;
        if (!file.ReadInt(&frame)) {
            if (!file.SkipLine())
                break;
            continue;
        }
        // For the line "5 Left Arm" the frame is 5 and the rest, trimmed at both ends, is "Left
        // Arm"; blanks inside a name stay. A frame with no name after it sets no key.
        if (!file.ReadLine(sizeof line, line))
            continue;
        RV_String name(line);
        name.TrimLeft();
        name.TrimRight();
        if (!name.IsEmpty())
            fSwitchValues.Set(frame, name);
    }
    file.Close();
    SetCurFrame(fCurFrame);
}

void SwitchLayer::Save(RV_IoStream& s)
{
    SaveBlockStart(s, true);
    ValueLine(s, "expanded", fExpanded);
    Head(s, "switch_data");
    s.WriteQuoteString(fSwitchFile);
    s.Newline();
    ValueLine(s, "switch_interpolation", fInterpolate);
    BlockLine(s, "switch_keys", fSwitchValues);
    SaveChildren(s);
    SaveBlockEnd(s, true);
}

int SwitchLayer::AnimDuration()
{
    // A switch duration of 40 and a base duration of 25 give 40.
    return std::max(fSwitchValues.Duration(), QuroLayer::AnimDuration());
}

}  // namespace quro_v4
