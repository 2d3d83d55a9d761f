// The scalar functions module RV hands to scripts: rounding, clamping and the two interpolations.
// Stateless; arguments arrive as floats, as the bindings narrow them.
#pragma once

// Halves away from zero: 2.5 gives 3, -2.5 gives -3, -0.4 gives 0.
int RV_Round(float x);
// The lower bound is tested first: with lo > hi a value below lo gives lo, any other gives hi.
float RV_Clamp(float v, float lo, float hi);
// a + t (b - a); t is not limited to 0..1.
float RV_Lerp(float t, float a, float b);
// The cubic ease of RV_Math::Slerp (not a spherical interpolation); t is not limited.
float RV_Slerp(float t, float a, float b);
