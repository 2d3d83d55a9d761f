// The renderer's standard evaluators by component name: what registering a world's node kinds
// binds each kind to. Owns nothing.
#pragma once

#include "raytrace/QR_ShaderTree.h"

// The evaluator of the standard component `name`; null for a name that is not a standard
// component or whose evaluator the renderer does not have yet.
SMP_evaluatorFunction SMP_standardEvaluator(const char* name);
