// QR_ShaderOwnership: how many shader slots hold each installed node array. Attribute records
// are copied with their trees, so one array may sit in several records; it is disposed of when
// its last holder lets go. The counts live in the world's attribute list (shared by render-thread
// clones) under the attribute array's lock; the arrays belong to their trees.
//
//   install (request) -> count 1       copy of a record (QR_objects_newAttribute) -> +1 a tree
//   replace, by-name overwrite, frame teardown -> QR_shaders_release -> -1, disposed at 0
#pragma once

struct QR_World;
struct QR_shaderTree;
struct QR_Attribute;

// The tree's array has one holder: the slot it was just installed in.
void QR_shaders_install(QR_World* world, const QR_shaderTree& tree);
// One more slot holds the tree's array. An array nobody installed counts its first slot too.
void QR_shaders_addHolder(QR_World* world, const QR_shaderTree& tree);
// The slot lets go of its tree and is emptied; the array is disposed of (SMP_disposeShader2) when
// no slot holds it any longer. A tree without nodes only empties.
void QR_shaders_release(QR_World* world, QR_shaderTree& tree);
// A copied record's surface and displacement trees gain a holder each.
void QR_shaders_holdRecord(QR_World* world, const QR_Attribute& record);
