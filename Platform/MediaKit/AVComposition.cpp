// Compositions of one asset's range with a scaled time.
#include "Platform/MediaKit/AVComposition.h"

#include "Platform/MediaKit/MediaKitInternal.h"

// Presents one range of a source asset as an asset with a time of its own and converts between the
// two times. insertTimeRange stores the source with equal inserted and scaled durations, and
// scaleTimeRange then changes only the scaled one, so it has no effect before an insertion. The
// ratio of the two drives both conversions: 10 s scaled to 5 s gives a factor of 2, and
// composition second 3 is source second 6. One lock guards the source and both durations.
AVMutableComposition::AVMutableComposition(NSURL url) : AVAsset(std::move(url)) {}

std::shared_ptr<AVMutableComposition> AVMutableComposition::composition() { return std::make_shared<AVMutableComposition>(NSURL()); }

bool AVMutableComposition::insertTimeRange(CMTimeRange range, const AVAssetRef& asset, CMTime atTime, NSErrorRef* error)
{
    auto fail = [error](const std::string& reason) {
        if (error)
            *error = MKMakeError(AVErrorOperationNotSupportedForAsset, "Cannot Edit", reason);
        return false;
    };
    if (!asset)
        return fail("no asset to insert");
    std::lock_guard<std::mutex> guard(m_CompositionLock);
    if (m_Source)
        return fail("the composition already holds a range");
    // An infinite or invalid duration is refused here too, because the ratio of durations needs a
    // number.
    if (CMTimeCompare(range.start, kCMTimeZero) != 0 || CMTimeCompare(atTime, kCMTimeZero) != 0 || !CMTimeIsNumeric(range.duration))
        return fail(MKDisplayURL(asset->URL()) + ": only a range from zero placed at zero is supported");
    if (!asset->loadedState())
        return fail(MKDisplayURL(asset->URL()) + ": the asset does not open");
    m_Source = asset;
    m_InsertedDuration = range.duration;
    m_ScaledDuration = range.duration;
    AdoptSource(asset);
    return true;
}

void AVMutableComposition::scaleTimeRange(CMTimeRange, CMTime toDuration)
{
    // Refusing zero and negative durations keeps the ratio finite and positive.
    if (!CMTimeIsNumeric(toDuration) || CMTimeCompare(toDuration, kCMTimeZero) <= 0)
        return;
    std::lock_guard<std::mutex> guard(m_CompositionLock);
    if (m_Source)
        m_ScaledDuration = toDuration;
}

double AVMutableComposition::sourceSecondsPerSecond() const
{
    std::lock_guard<std::mutex> guard(m_CompositionLock);
    if (!m_Source)
        return 1.0;
    const double scaled = CMTimeGetSeconds(m_ScaledDuration);
    // An inserted range of zero length leaves a scaled duration of zero, and the factor then falls
    // back to 1 instead of dividing by it.
    return scaled > 0 ? CMTimeGetSeconds(m_InsertedDuration) / scaled : 1.0;
}

CMTime AVMutableComposition::sourceTimeForTime(CMTime compositionTime) const
{
    const double factor = sourceSecondsPerSecond();
    // An unscaled time goes back untouched, with its exact value and timescale and no rounding
    // through floating point.
    return factor == 1.0 ? compositionTime : CMTimeMultiplyByFloat64(compositionTime, factor);
}

CMTime AVMutableComposition::timeForSourceTime(CMTime sourceTime) const
{
    const double factor = sourceSecondsPerSecond();
    return factor == 1.0 ? sourceTime : CMTimeMultiplyByFloat64(sourceTime, 1.0 / factor);
}

AVAssetRef AVMutableComposition::sourceAsset() const
{
    std::lock_guard<std::mutex> guard(m_CompositionLock);
    return m_Source;
}

AVMutableCompositionRef MKCompositionOf(const AVAssetRef& asset) { return std::dynamic_pointer_cast<AVMutableComposition>(asset); }
