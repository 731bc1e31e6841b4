#pragma once
// A mutable composition: an asset made of a time range of another asset placed at a time, whose
// time can be scaled. A player item over it plays composition time; the composition maps it to
// the source's time by the ratio of its scaled duration to the inserted one (a composition scaled
// to half its length plays the source twice as fast for the same item clock).
#include <memory>
#include <mutex>

#include "Platform/MediaKit/AVAsset.h"

class AVMutableComposition : public AVAsset
{
public:
    static std::shared_ptr<AVMutableComposition> composition();

    // Inserts the source asset's range at the time. The kit's compositions hold one range of one
    // asset starting at zero: a second insertion, a range not starting at zero, or an asset whose
    // keys do not load fails (with *error when error is not null).
    [[nodiscard]] bool insertTimeRange(CMTimeRange range, const AVAssetRef& asset, CMTime atTime, NSErrorRef* error);
    // Scales the range (the kit scales the composition's whole range: any range starting at zero
    // with the composition's duration) to the new duration. A non-numeric or non-positive duration
    // changes nothing.
    void scaleTimeRange(CMTimeRange range, CMTime toDuration);

    // Source seconds per composition second (1 before any scaling).
    double sourceSecondsPerSecond() const;
    CMTime sourceTimeForTime(CMTime compositionTime) const;
    CMTime timeForSourceTime(CMTime sourceTime) const;
    AVAssetRef sourceAsset() const;

    explicit AVMutableComposition(NSURL url);

private:
    mutable std::mutex m_CompositionLock;
    AVAssetRef m_Source;
    CMTime m_InsertedDuration = kCMTimeInvalid;
    CMTime m_ScaledDuration = kCMTimeInvalid;
};
using AVMutableCompositionRef = std::shared_ptr<AVMutableComposition>;

// The composition behind an asset, or null when the asset is not one.
AVMutableCompositionRef MKCompositionOf(const AVAssetRef& asset);
