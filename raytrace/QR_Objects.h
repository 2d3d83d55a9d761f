// QR_Objects: handing out the world's attribute records (the object list's operations join it).
// Records live in the world's shared attribute array; nothing here owns them.
#pragma once

struct QR_World;
struct QR_Object;

// The next attribute record: a copy of record `parent` (which it names as its parent) when parent
// >= 0, else zeroed; `object`, when given, is switched to it. The new index, or -1 with
// "newAttribute failed!" (code 1, severity 3) and both stop flags set when the array cannot grow.
int QR_objects_newAttribute(QR_World* world, int parent, QR_Object* object);
