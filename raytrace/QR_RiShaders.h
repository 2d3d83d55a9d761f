// QR_RiShaders: the shader requests. Surface and displacement trees sit in the current attribute
// record, background and atmosphere in the world; a tree comes from a shader file by name (with
// the request's parameters bound onto its inputs by name) or prepared by the host. A slot holds
// its node array as QR_ShaderOwnership.h counts it.
#pragma once

struct QR_World;
struct QR_shaderTree;

// Loads the shader file `name` into the slot and binds the list. A file that cannot be used
// leaves the slot empty (its default shader) with the loader's message and then a warning.
void QR_RiSurfaceV(QR_World* world, const char* name, int n, char** tokens, void** values);
void QR_RiSurface(QR_World* world, const char* name, ...);
void QR_RiDisplacementV(QR_World* world, const char* name, int n, char** tokens, void** values);
void QR_RiDisplacement(QR_World* world, const char* name, ...);
void QR_RiBackgroundV(QR_World* world, const char* name, int n, char** tokens, void** values);
void QR_RiBackground(QR_World* world, const char* name, ...);
void QR_RiAtmosphereV(QR_World* world, const char* name, int n, char** tokens, void** values);
void QR_RiAtmosphere(QR_World* world, const char* name, ...);

// Installs a host-made tree, releasing the slot's tree; the slot then holds the array (disposal
// frees it when the tree says it owns its nodes). Null: surface and atmosphere unchanged, the
// background removed.
void QR_RiSurfaceShader(QR_World* world, QR_shaderTree* tree);
void QR_RiBackgroundShader(QR_World* world, QR_shaderTree* tree);
void QR_RiAtmosphereShader(QR_World* world, QR_shaderTree* tree);

// Binds each node input whose name is a token (the first such token) by the input's type: float
// (one float into all three), colour and vector (three floats), boolean (int16) and long (int32)
// as floats into all three; string, menu and unknown types stay.
void QR_RiShader_getParms(QR_World* world, QR_shaderTree* tree, char* unused, int n, char** tokens,
                          void** values);
