// RegisterShapeStyles: installs the constructors of the effect classes of this library into the
// factory of lib_quro. Start-up, the command-line render and the test mains that render call it.
#pragma once

// Idempotent and thread-safe: the table is installed once.
void RegisterShapeStyles();
