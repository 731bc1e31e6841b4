// The test clips, encoded with FFmpeg.
#include "Testing/MediaWriter/MediaWriter.h"

std::string MediaClipFolder() { return VELTO_MEDIA_CLIP_FOLDER; }
std::string MediaClipPath(const char* name) { return MediaClipFolder() + "/" + name; }

bool WriteMediaClip(const std::string&, const MediaWriterVideo*, const std::vector<MediaWriterAudioTrack>&, double, std::string* error)
{
    if (error)
        *error = "not written yet";
    return false;
}
bool WriteRgbClip(const std::string& path, std::string* error) { return WriteMediaClip(path, nullptr, {}, 0, error); }
bool WriteNoVideoClip(const std::string& path, std::string* error) { return WriteMediaClip(path, nullptr, {}, 0, error); }
bool WriteDamagedClip(const std::string&, const std::string& path, std::string* error) { return WriteMediaClip(path, nullptr, {}, 0, error); }
bool WriteTextOnlyClip(const std::string& path, std::string* error) { return WriteMediaClip(path, nullptr, {}, 0, error); }
bool WriteMediaClips(const std::string&, std::string*) { return true; }
