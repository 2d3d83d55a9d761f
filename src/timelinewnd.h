// The timeline's state that the main layer and the editing views share: the play range and the
// onion-skin settings. The Timeline palette itself joins these files later.
#pragma once

// Number of onion-skin slots.
inline constexpr int kOnionSlots = 8;
// A slot value below this is free.
inline constexpr int kFreeOnionSlot = -99999;

extern int gPlayStart;              // first frame of the play range; -1 unset
extern int gPlayEnd;                // last frame of the play range; -1 unset
extern bool gOnionsEnabled;
extern bool gOnionRelative;         // onion frames move with the current frame
extern bool gOnionSelLayer;         // onion skins of the selected layer only
extern int gOnionFrame[kOnionSlots];   // onion frames; -100000 marks a free slot
extern int gMaxOnions;              // slots in use by the drawing (8)
