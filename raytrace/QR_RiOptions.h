// QR_RiOptions: the option request and the reset that gives every option of the world its
// default. The option record itself lives in QR_World; these functions only write it.
#pragma once

struct QR_World;

// Applies option group `name` ("settings", "limits", "rayaccelerator", "irradiance",
// "tonemapper", "outlines") from the parameter list; unknown groups and options are ignored.
// "settings", "limits" and "irradiance" set only the option named by tokens[0].
void QR_RiOptionV(QR_World* world, const char* name, int n, char** tokens, void** values);
// Token/value pairs ended by a null pointer.
void QR_RiOption(QR_World* world, const char* name, ...);
// Resets the options and the render state to their defaults; while settingsLocked is set the
// resolution, sampling, bucket grid, display type and mode and preview shader survive.
void QR_RiInitOptions(QR_World* world, int frame);
