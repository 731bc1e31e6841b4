#pragma once
// The media clips of the tests, written with FFmpeg's encoders: the tool VeltoMediaWriterTool
// writes them into the build tree at build time, and MediaClipPath names them there.
#include <cstdint>
#include <string>
#include <vector>

// The clips in the build tree:
//   "rgb.mp4"       1280 x 720 H.264 at 30 fps, 3 s: solid red, green, then blue for one second
//                   each (a keyframe at every second, the description before the media data); two AAC stereo 48 kHz tracks, a 440 Hz tone
//                   on track 0 (language "eng") and 880 Hz on track 1 ("fra").
//   "no-video.m4a"  one AAC stereo 48 kHz track, 440 Hz, 2 s, no video.
//   "damaged.mp4"   rgb.mp4 with its media description box overwritten: it does not open.
//   "text-only.mp4" one timed-text track and nothing playable.
//   "split-alpha.mp4" 1920 x 1080 H.264 at 30 fps, 1 s: colour in the left half (red), alpha in the
//                   right half (grey 128), no audio.
//   "alpha.mov"     64 x 64 uncompressed BGRA pictures at 30 fps, 1 s: red with alpha 128.
//   "rgb-embedded.bin" 10 MiB of filler bytes with rgb.mp4 stored at offset 4 MiB.
inline constexpr const char* kMediaClipRgb = "rgb.mp4";
inline constexpr const char* kMediaClipSplitAlpha = "split-alpha.mp4";
inline constexpr const char* kMediaClipAlphaMov = "alpha.mov";
inline constexpr const char* kMediaClipEmbedded = "rgb-embedded.bin";
inline constexpr uint64_t kMediaClipEmbeddedOffset = 4u << 20;
inline constexpr uint64_t kMediaClipEmbeddedFileSize = 10u << 20;
inline constexpr const char* kMediaClipNoVideo = "no-video.m4a";
inline constexpr const char* kMediaClipDamaged = "damaged.mp4";
inline constexpr const char* kMediaClipTextOnly = "text-only.mp4";

// The build tree's folder of the clips, and a clip's path in it.
std::string MediaClipFolder();
std::string MediaClipPath(const char* name);

// The writers (false with *error naming the file and the problem).
struct MediaWriterVideo
{
    int width = 1280;
    int height = 720;
    int framesPerSecond = 30;
    // One solid colour (0xRRGGBB) per second.
    std::vector<uint32_t> colours{0xFF0000, 0x00FF00, 0x0000FF};
    // When not empty, the right half of each second's picture has this colour instead.
    std::vector<uint32_t> rightColours;
    // When not empty, the bottom half of each second's picture has this colour (over the right's).
    std::vector<uint32_t> bottomColours;
    // Uncompressed BGRA pictures in a MOV with this alpha (0 for H.264 in MP4).
    bool rawBGRA = false;
    uint8_t alpha = 255;
};
struct MediaWriterAudioTrack
{
    double frequency = 440.0;
    std::string language;  // "" for none
};
[[nodiscard]] bool WriteMediaClip(const std::string& path, const MediaWriterVideo* video, const std::vector<MediaWriterAudioTrack>& audio,
                                  double audioSeconds, std::string* error);
[[nodiscard]] bool WriteRgbClip(const std::string& path, std::string* error);
[[nodiscard]] bool WriteNoVideoClip(const std::string& path, std::string* error);
// A copy of source (an MP4) with its description box overwritten.
[[nodiscard]] bool WriteDamagedClip(const std::string& source, const std::string& path, std::string* error);
[[nodiscard]] bool WriteTextOnlyClip(const std::string& path, std::string* error);
[[nodiscard]] bool WriteSplitAlphaClip(const std::string& path, std::string* error);
[[nodiscard]] bool WriteAlphaMovClip(const std::string& path, std::string* error);
// The clip source stored at offset inside a file of fileSize filler bytes.
[[nodiscard]] bool WriteEmbeddedClip(const std::string& source, uint64_t offset, uint64_t fileSize, const std::string& path, std::string* error);
// All of them into folder.
[[nodiscard]] bool WriteMediaClips(const std::string& folder, std::string* error);
