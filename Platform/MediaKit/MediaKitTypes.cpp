// Media times, URLs and errors of the media kit.
#include "Platform/MediaKit/MediaKitTypes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

// Does exact arithmetic on rational times, and builds and takes apart URL text and error objects.
// Times are plain values whose flags decide their kind, so the functions sort out invalid,
// infinite and indefinite inputs before they touch value or scale. Sums, integer products and
// scale changes are worked out in 128 bits and then pass through one helper that fits them back
// into a 64-bit value and 32-bit scale. URLs stay as escaped text, and the file path is decoded
// from it on request.
std::string MKFourCharCodeString(FourCharCode code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

CMTime CMTimeMake(int64_t value, int32_t timescale)
{
    if (timescale <= 0)
        return kCMTimeInvalid;
    return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

// NaN gives an invalid time, and an infinite or too large input gives the matching infinity. The
// rounded flag is set only when rounding changed the number: 2.5 s at scale 600 is exactly 1500
// units and stays unflagged, while 2.7 s at scale 1 becomes 3 and is flagged.
CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale)
{
    if (preferredTimescale <= 0 || std::isnan(seconds))
        return kCMTimeInvalid;
    if (std::isinf(seconds))
        return seconds > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    const double units = std::round(seconds * double(preferredTimescale));
    // The limit lies just under the largest int64_t (about 9.223e18), because casting a double
    // outside that range is undefined.
    if (units >= 9.2e18)
        return kCMTimePositiveInfinity;
    if (units <= -9.2e18)
        return kCMTimeNegativeInfinity;
    CMTime time = CMTimeMake(int64_t(units), preferredTimescale);
    if (units != seconds * double(preferredTimescale))
        time.flags |= kCMTimeFlags_HasBeenRounded;
    return time;
}

bool CMTimeIsValid(CMTime time) { return (time.flags & kCMTimeFlags_Valid) != 0; }
bool CMTimeIsIndefinite(CMTime time) { return CMTimeIsValid(time) && (time.flags & kCMTimeFlags_Indefinite) != 0; }
bool CMTimeIsPositiveInfinity(CMTime time) { return CMTimeIsValid(time) && (time.flags & kCMTimeFlags_PositiveInfinity) != 0; }
static bool MKTimeIsNegativeInfinity(CMTime time) { return CMTimeIsValid(time) && (time.flags & kCMTimeFlags_NegativeInfinity) != 0; }
bool CMTimeIsNumeric(CMTime time)
{
    return CMTimeIsValid(time) && (time.flags & (kCMTimeFlags_Indefinite | kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity)) == 0 &&
           time.timescale > 0;
}

double CMTimeGetSeconds(CMTime time)
{
    if (CMTimeIsPositiveInfinity(time))
        return std::numeric_limits<double>::infinity();
    if (MKTimeIsNegativeInfinity(time))
        return -std::numeric_limits<double>::infinity();
    if (!CMTimeIsNumeric(time))
        return std::numeric_limits<double>::quiet_NaN();
    return double(time.value) / double(time.timescale);
}

namespace
{
    // The order of the kinds of time: invalid, −∞, numeric, indefinite, +∞.
    int MKTimeKindRank(CMTime time)
    {
        if (!CMTimeIsValid(time))
            return 0;
        if (MKTimeIsNegativeInfinity(time))
            return 1;
        if (CMTimeIsNumeric(time))
            return 2;
        if (CMTimeIsIndefinite(time))
            return 3;
        return 4;
    }
}

int32_t CMTimeCompare(CMTime a, CMTime b)
{
    const int ra = MKTimeKindRank(a), rb = MKTimeKindRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    // Two times of the same non-numeric kind are equal; their value and scale carry no meaning.
    if (ra != 2)
        return 0;
    // The epoch outranks the value, so a time in a later epoch is greater however small its value.
    if (a.epoch != b.epoch)
        return a.epoch < b.epoch ? -1 : 1;
    // a.value / a.timescale against b.value / b.timescale without overflow.
    const __int128 left = __int128(a.value) * b.timescale;
    // Both scales are positive here, as rank 2 requires, so cross-multiplying keeps the order: 1/2
    // against 2/4 compares 4 with 4 and is equal.
    const __int128 right = __int128(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

namespace
{
    // Halves units and scale together until both fit, which keeps their ratio roughly the same.
    // With 10 units at scale 4294967296 it takes two rounds: 5 at 2147483648, still one too big,
    // then 3 at 1073741824.
    CMTime MKTimeFromUnits(__int128 units, int64_t timescale)
    {
        // Keep the scale within 32 bits and the value within 64, rounding when they must shrink.
        while (timescale > std::numeric_limits<int32_t>::max() || units > std::numeric_limits<int64_t>::max() ||
               units < std::numeric_limits<int64_t>::min())
        {
            // A scale of 1 cannot shrink further, so the value itself is beyond 64 bits and
            // becomes an infinity of its sign.
            if (timescale <= 1)
                return units > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
            // Halves are rounded away from zero, so 5 gives 3 and -5 gives -3.
            units = (units + (units >= 0 ? 1 : -1)) / 2;
            timescale = (timescale + 1) / 2;
        }
        return CMTimeMake(int64_t(units), int32_t(timescale));
    }

    // Sums of the non-numeric kinds: invalid wins, then indefinite, opposite infinities are invalid.
    bool MKTimeSpecialSum(CMTime a, CMTime b, CMTime* result)
    {
        // The comma expression stores the result first and then returns true, which tells the
        // caller the sum is settled.
        if (!CMTimeIsValid(a) || !CMTimeIsValid(b))
            return *result = kCMTimeInvalid, true;
        if (CMTimeIsIndefinite(a) || CMTimeIsIndefinite(b))
            return *result = kCMTimeIndefinite, true;
        const bool pa = CMTimeIsPositiveInfinity(a), pb = CMTimeIsPositiveInfinity(b);
        const bool na = MKTimeIsNegativeInfinity(a), nb = MKTimeIsNegativeInfinity(b);
        if ((pa && nb) || (na && pb))
            return *result = kCMTimeInvalid, true;
        if (pa || pb)
            return *result = kCMTimePositiveInfinity, true;
        if (na || nb)
            return *result = kCMTimeNegativeInfinity, true;
        return false;
    }
}

CMTime CMTimeAdd(CMTime a, CMTime b)
{
    CMTime special;
    if (MKTimeSpecialSum(a, b, &special))
        return special;
    // The least common multiple lets both values be rescaled without a remainder: 1/2 + 1/3 uses
    // scale 6 and gives 3 + 2 = 5 units. Two 32-bit scales cannot push it past 64 bits.
    const int64_t scale = std::lcm(int64_t(a.timescale), int64_t(b.timescale));
    const __int128 units = __int128(a.value) * (scale / a.timescale) + __int128(b.value) * (scale / b.timescale);
    return MKTimeFromUnits(units, scale);
}

CMTime CMTimeSubtract(CMTime a, CMTime b)
{
    // Subtraction is adding the negated time, so infinity minus the same infinity reaches the
    // opposite-infinities case and is invalid. Invalid and indefinite times have no sign and pass
    // through unchanged.
    if (CMTimeIsPositiveInfinity(b))
        b = kCMTimeNegativeInfinity;
    else if (MKTimeIsNegativeInfinity(b))
        b = kCMTimePositiveInfinity;
    else if (CMTimeIsNumeric(b))
        b.value = -b.value;
    return CMTimeAdd(a, b);
}

CMTime CMTimeMultiply(CMTime time, int32_t multiplier)
{
    if (!CMTimeIsNumeric(time))
    {
        if (multiplier < 0 && CMTimeIsPositiveInfinity(time))
            return kCMTimeNegativeInfinity;
        if (multiplier < 0 && MKTimeIsNegativeInfinity(time))
            return kCMTimePositiveInfinity;
        return time;
    }
    return MKTimeFromUnits(__int128(time.value) * multiplier, time.timescale);
}

CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier)
{
    // Only the sign of the multiplier matters to a non-numeric time.
    if (!CMTimeIsNumeric(time))
        return CMTimeMultiply(time, multiplier < 0 ? -1 : 1);
    // A finer scale leaves room for the fraction: 1/1 times 0.5 becomes 500000/1000000, where
    // scale 1 could not hold it.
    const int32_t scale = std::max(time.timescale, int32_t(1000000));
    return CMTimeMakeWithSeconds(CMTimeGetSeconds(time) * multiplier, scale);
}

CMTime CMTimeConvertScale(CMTime time, int32_t newTimescale)
{
    // A bad scale wins over the kind of time: even an infinity becomes invalid, while with a good
    // scale it is returned as it is.
    if (!CMTimeIsNumeric(time) || newTimescale <= 0)
        return newTimescale <= 0 ? kCMTimeInvalid : time;
    const __int128 scaled = __int128(time.value) * newTimescale;
    __int128 units = scaled / time.timescale;
    // Division truncates toward zero and the remainder takes the sign of the dividend, hence the
    // two tests below. Halves go away from zero: 5/2 at scale 1 gives 2 rest 1, then 3, and -5/2
    // gives -3.
    const __int128 rest = scaled % time.timescale;
    if (rest * 2 >= time.timescale)
        ++units;
    else if (rest * 2 <= -time.timescale)
        --units;
    CMTime result = MKTimeFromUnits(units, newTimescale);
    if (rest != 0)
        result.flags |= kCMTimeFlags_HasBeenRounded;
    return result;
}

// On a tie both functions return the first argument. An invalid time ranks lowest, so the minimum
// picks it and the maximum passes over it.
CMTime CMTimeMinimum(CMTime a, CMTime b) { return CMTimeCompare(a, b) <= 0 ? a : b; }
CMTime CMTimeMaximum(CMTime a, CMTime b) { return CMTimeCompare(a, b) >= 0 ? a : b; }
CMTime CMTimeAbsoluteValue(CMTime time)
{
    if (MKTimeIsNegativeInfinity(time))
        return kCMTimePositiveInfinity;
    if (CMTimeIsNumeric(time) && time.value < 0)
        time.value = -time.value;
    return time;
}

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) { return CMTimeRange{start, duration}; }
CMTime CMTimeRangeGetEnd(CMTimeRange range) { return CMTimeAdd(range.start, range.duration); }
// The range is half open: start 0 s with duration 10 s holds 0 but not 10, and a zero duration
// holds nothing. An infinite or indefinite duration holds every numeric time from a numeric start
// on.
bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time)
{
    return CMTimeIsValid(range.start) && CMTimeIsValid(range.duration) && CMTimeCompare(time, range.start) >= 0 &&
           CMTimeCompare(time, CMTimeRangeGetEnd(range)) < 0;
}

namespace
{
    std::string MKPercentDecode(const std::string& text)
    {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
        {
            const auto hex = [](char c) -> int {
                if (c >= '0' && c <= '9')
                    return c - '0';
                if (c >= 'a' && c <= 'f')
                    return c - 'a' + 10;
                if (c >= 'A' && c <= 'F')
                    return c - 'A' + 10;
                return -1;
            };
            // The length test comes first so that the two digits are never read past the end. An
            // incomplete or malformed escape, such as the "%" ending "100%", is kept as it stands.
            if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0)
            {
                out.push_back(char(hex(text[i + 1]) * 16 + hex(text[i + 2])));
                i += 2;
            }
            else
                out.push_back(text[i]);
        }
        return out;
    }
}

NSURL NSURL::URLWithString(const std::string& text)
{
    NSURL url;
    // A plain path is taken literally, so "/a%20b" has its percent sign escaped and path() returns
    // the same "/a%20b". Other text is stored without any check.
    if (!text.empty() && text[0] == '/')
        return fileURLWithPath(text);
    url.m_Text = text;
    return url;
}

NSURL NSURL::fileURLWithPath(const std::string& path)
{
    NSURL url;
    if (path.empty())
        return url;
    url.m_Text = "file://";
    static const char* const kHex = "0123456789ABCDEF";
    for (unsigned char c : path)
    {
        // Escape what would end or change the path part of the URL.
        if (c <= 0x20 || c == '%' || c == '?' || c == '#' || c >= 0x7F)
        {
            url.m_Text.push_back('%');
            url.m_Text.push_back(kHex[c >> 4]);
            url.m_Text.push_back(kHex[c & 15]);
        }
        else
            url.m_Text.push_back(char(c));
    }
    return url;
}

std::string NSURL::scheme() const
{
    const size_t colon = m_Text.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::string();
    std::string scheme = m_Text.substr(0, colon);
    for (char& c : scheme)
    {
        // One character outside this set means the text before the colon is no scheme. The cast is
        // needed because isalnum and tolower are undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::string();
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

bool NSURL::isFileURL() const { return scheme() == "file"; }

std::string NSURL::path() const
{
    if (!isFileURL())
        return std::string();
    std::string rest = m_Text.substr(5);
    if (rest.rfind("//", 0) == 0)
    {
        // file://host/path: only the local host.
        const size_t slash = rest.find('/', 2);
        if (slash == std::string::npos)
            return std::string();
        const std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && host != "localhost")
            return std::string();
        rest = rest.substr(slash);
    }
    // The query and fragment are cut before decoding, so an escaped "%3F" in a file name still
    // comes out as a question mark instead of ending the path.
    const size_t end = rest.find_first_of("?#");
    if (end != std::string::npos)
        rest.resize(end);
    return MKPercentDecode(rest);
}

NSErrorRef MKMakeError(int code, const std::string& description, const std::string& reason)
{
    // The error is filled in while still mutable and handed out as a shared pointer to const, so
    // holders share one object they cannot change through it.
    auto error = std::make_shared<NSError>();
    error->domain = AVFoundationErrorDomain;
    error->code = code;
    error->localizedDescription = description;
    error->localizedFailureReason = reason;
    return error;
}
