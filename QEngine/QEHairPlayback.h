// QEHairPlayback: what the hair dynamics channel's playback asks of the hair prop that owns it:
// dropping the populated hairs, aligning the guides to the base actor, reshaping the hairs from
// the working positions and the guide vertex count. The hair prop implements it; owns nothing.
#pragma once

struct VERTEX;

class QEHairPlayback {
public:
    virtual ~QEHairPlayback() = default;
    // Drops the populated hairs, keeping the guide hairs.
    virtual void DropPopulated() = 0;
    virtual void AlignToBaseActor() = 0;
    // Lets the growth group reshape its hairs from the working positions.
    virtual void ReshapeHairs(const VERTEX* positions) = 0;
    virtual int GuideVertCount() const = 0;
};
