// QENameUtils: name comparison and renaming of scene objects, and per-actor callbacks for the
// engine's pointer lists (actor arguments are QEActor3D* handed over as void*). Owns nothing.
//
// A ":n" suffix after the last ':' marks a figure's copy of an object ("hip:2"); the matches
// ignore it.
#pragma once

// True when the actor's internal name and name, each cut at its last ':', are equal.
unsigned char actorInternalNameMatch(void* actor, void* name);
// The same on display names.
unsigned char actorNameMatch(void* actor, void* name);
bool strInternalNameMatch(const char* a, const char* b);
// The right-hand counterpart of a left-hand part name: the name (at most 255 characters) cut at
// its first ':', its leading "l" made "r" ("lHand:1" -> "rHand") into out (256 bytes). False, out
// untouched, for a name that does not begin with "l".
bool MakeRightHandName(const char* name, char* out);
// The mirror image: a leading "r" made "l" ("rThumb2:1" -> "lThumb2").
bool MakeLeftHandName(const char* name, char* out);

// Rewrites name (a buffer of size bytes) to its next numbered variant, again while it equals
// other: a ":digits" suffix is kept aside and put back; a trailing number after '_' or ' ' is
// increased ("Box_3" -> "Box_4"); a name ending in a separator and other text gets that separator
// and 1, one ending in a bare separator gets 1, one without separator " 1" ("Box" -> "Box 1").
// The result is cut to size - 1 characters, the text before the number where the number would be
// cut ("Abcde" in 6 bytes -> "Abc 1", "Abc 9" -> "Ab 10").
void FixSameName(char* name, const char* other, int size);

// The actor's AddKey(false), and its Interpolate().
void actorAddKey(void* actor);
void interpActor(void* actor);
