#pragma once
// The media kit's value types: rational media times and ranges, sizes, URLs, errors and four-character
// codes. Times follow the platform's rules: a time is a value over a time scale with flags; only a
// valid time compares and converts, and an invalid time compares below every valid one.
#include <cstdint>
#include <memory>
#include <string>

using FourCharCode = uint32_t;

constexpr FourCharCode MKFourCharCode(char a, char b, char c, char d)
{
    return (FourCharCode(uint8_t(a)) << 24) | (FourCharCode(uint8_t(b)) << 16) | (FourCharCode(uint8_t(c)) << 8) | FourCharCode(uint8_t(d));
}
// The four characters of a code as text ("avc1").
std::string MKFourCharCodeString(FourCharCode code);

inline constexpr FourCharCode kCVPixelFormatType_32BGRA = MKFourCharCode('B', 'G', 'R', 'A');

enum CMTimeFlags : uint32_t
{
    kCMTimeFlags_Valid = 1u << 0,
    kCMTimeFlags_HasBeenRounded = 1u << 1,
    kCMTimeFlags_PositiveInfinity = 1u << 2,
    kCMTimeFlags_NegativeInfinity = 1u << 3,
    kCMTimeFlags_Indefinite = 1u << 4,
};

struct CMTime
{
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;
};

inline constexpr CMTime kCMTimeInvalid{0, 0, 0, 0};
inline constexpr CMTime kCMTimeZero{0, 1, kCMTimeFlags_Valid, 0};
inline constexpr CMTime kCMTimePositiveInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
inline constexpr CMTime kCMTimeNegativeInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};
inline constexpr CMTime kCMTimeIndefinite{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};

// A time scale of 0 or less makes an invalid time.
CMTime CMTimeMake(int64_t value, int32_t timescale);
// Seconds rounded to the nearest unit of the time scale (2.7 s at scale 1 is 3 s).
CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale);
// NaN for an invalid or indefinite time, ±infinity for the infinities.
double CMTimeGetSeconds(CMTime time);
bool CMTimeIsValid(CMTime time);
bool CMTimeIsNumeric(CMTime time);  // valid and neither infinite nor indefinite
bool CMTimeIsIndefinite(CMTime time);
bool CMTimeIsPositiveInfinity(CMTime time);
// -1, 0 or 1; invalid times compare equal to each other and below everything else, then negative
// infinity, numeric times by value, indefinite, positive infinity.
int32_t CMTimeCompare(CMTime a, CMTime b);
inline bool operator==(CMTime a, CMTime b) { return CMTimeCompare(a, b) == 0; }
inline bool operator<(CMTime a, CMTime b) { return CMTimeCompare(a, b) < 0; }
inline bool operator<=(CMTime a, CMTime b) { return CMTimeCompare(a, b) <= 0; }
inline bool operator>(CMTime a, CMTime b) { return CMTimeCompare(a, b) > 0; }
inline bool operator>=(CMTime a, CMTime b) { return CMTimeCompare(a, b) >= 0; }
CMTime CMTimeAdd(CMTime a, CMTime b);
CMTime CMTimeSubtract(CMTime a, CMTime b);
CMTime CMTimeMultiply(CMTime time, int32_t multiplier);
CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier);
// The same time at another scale, rounded to the nearest unit.
CMTime CMTimeConvertScale(CMTime time, int32_t newTimescale);
CMTime CMTimeMinimum(CMTime a, CMTime b);
CMTime CMTimeMaximum(CMTime a, CMTime b);
CMTime CMTimeAbsoluteValue(CMTime time);

struct CMTimeRange
{
    CMTime start = kCMTimeInvalid;
    CMTime duration = kCMTimeInvalid;
};
inline constexpr CMTimeRange kCMTimeRangeInvalid{};
CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration);
CMTime CMTimeRangeGetEnd(CMTimeRange range);
bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time);

struct CGSize
{
    double width = 0;
    double height = 0;
};
inline bool operator==(CGSize a, CGSize b) { return a.width == b.width && a.height == b.height; }

// A URL as text: "file:///path" (or a plain absolute path, taken as a file URL), "http://…" or
// "https://…". Other schemes make no asset.
class NSURL
{
public:
    NSURL() = default;
    static NSURL URLWithString(const std::string& text);
    static NSURL fileURLWithPath(const std::string& path);

    const std::string& absoluteString() const { return m_Text; }
    bool isFileURL() const;
    // The file path of a file URL (percent escapes decoded); "" otherwise.
    std::string path() const;
    std::string scheme() const;
    bool empty() const { return m_Text.empty(); }

private:
    std::string m_Text;
};

// Error domains and codes the kit reports.
inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";
enum AVError : int
{
    AVErrorUnknown = -11800,
    AVErrorOperationNotSupportedForAsset = -11838,
    AVErrorDecoderNotFound = -11833,
    AVErrorFileFormatNotRecognized = -11828,
    AVErrorNoDataCaptured = -11805,
    AVErrorContentIsUnavailable = -11863,
    AVErrorFailedToLoadMediaData = -11849,
    AVErrorOperationCancelled = -11819,
};

struct NSError
{
    std::string domain;
    int code = 0;
    std::string localizedDescription;
    std::string localizedFailureReason;  // "" when none
};
using NSErrorRef = std::shared_ptr<const NSError>;
NSErrorRef MKMakeError(int code, const std::string& description, const std::string& reason);
