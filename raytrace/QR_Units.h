// The renderer's unit of length, against the 3D engine's scene unit.
#pragma once

// One scene unit is 1032 renderer units. The bridge hands positions, distances and the focal
// distance over times this (hair widths excepted), the clipping planes (5.16 and 1,032,000) lie at
// 0.005 and 1,000 scene units, and the uber light's distance falloff divides by it, so that a
// light's intensity holds at one scene unit.
constexpr float kRendererUnits = 1032.0f;
