// StubMovie: a movie layer without a movie file, holding tracking points, for the motion tracking
// dialog's tests.
#pragma once

#include "lib_quro/imagelayer.h"
#include "lib_quro/trackingpoint.h"

#include <memory>
#include <utility>
#include <vector>

// A movie layer without a movie file: 200 x 100 pixels shown 4 x 2 layer units wide, so pixel
// (px, py) is layer point ((px - 100) / 50, (50 - py) / 50).
class StubMovie : public ImageLayer {
public:
    StubMovie()
    {
        fSource = "footage.mp4";
        fImage.Initialize(200, 100, 32);
        fShapeWidth = 4.0f;
        fShapeHeight = 2.0f;
    }
    // A point named name whose channel holds the given keys (frame, pixel position).
    TrackingPoint* AddPoint(const char* name, int start, const std::vector<std::pair<int, RV_Vector2>>& keys)
    {
        auto point = std::make_unique<TrackingPoint>(start);
        point->SetName(name);
        for (const auto& key : keys)
            point->fAnimPos.SetValue(key.first, key.second);
        fTrackingPoints.push_back(std::move(point));
        return fTrackingPoints.back().get();
    }
};
