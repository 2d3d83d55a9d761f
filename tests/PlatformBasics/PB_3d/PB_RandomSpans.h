// PB_RandomSpans: one textured, environment or filtered edge-scanner member against the span
// reference on random spans: random fixtures, clip, planes, textures, map and edges, at the
// opacities that matter and each run-length threshold of the perspective members.
#pragma once

#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"

#include <random>
#include <string>

// Runs `row`'s member and the reference on trialsPerOpacity random spans at each of the opacities
// 0, 8, 9, 128, 249, 254, 255, 256; false with *where naming the first difference.
bool PB_RandomMemberSpansMatch(const SPB_EdgeScannerRow& row, std::mt19937& gen, int trialsPerOpacity,
                               std::string* where);
