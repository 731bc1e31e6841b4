// The formats the kit reads: the project's bank of PCM sub-sounds, WAV files and raw PCM. Every size
// read from the data is checked against what the data holds before anything is allocated.
#include <cstring>

#include "Platform/SoundKit/SoundKitInternal.h"
#include "Platform/SoundKit/SoundBankFormat.h"

namespace soundkit
{
    namespace
    {
        // The bytes are combined by shifts, so p needs no alignment and the host's byte order does
        // not matter. The bytes 10 27 00 00 (hex) give 0x2710, which is 10000. The caller must
        // know that four bytes are readable.
        uint32_t Read32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
        uint16_t Read16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

        // A result of 0 marks a format that can't be converted. ValidShape turns it into a
        // refusal, which keeps the divisions by this size from dividing by zero.
        int BytesPerSample(int format)
        {
            switch (format)
            {
                case FMOD_SOUND_FORMAT_PCM8: return 1;
                case FMOD_SOUND_FORMAT_PCM16: return 2;
                case FMOD_SOUND_FORMAT_PCM24: return 3;
                case FMOD_SOUND_FORMAT_PCM32: return 4;
                case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
                default: return 0;
            }
        }

        // Scales one stored sample to a float, nominally from -1 to just under 1. It does no
        // bounds check, so callers work out beforehand how many samples the data holds.
        float SampleAt(const unsigned char* p, int format)
        {
            switch (format)
            {
                // 8-bit samples are unsigned with silence at 128: 0 becomes -1.0, 128 becomes 0.0
                // and 255 becomes about 0.992.
                case FMOD_SOUND_FORMAT_PCM8: return (float(p[0]) - 128.0f) / 128.0f;
                case FMOD_SOUND_FORMAT_PCM16: return float(int16_t(Read16(p))) / 32768.0f;
                case FMOD_SOUND_FORMAT_PCM24:
                {
                    // The three bytes go into the top of the word so that the sign bit lands in
                    // bit 31, and the shift back down by 8 then extends the sign. The bytes 00 00
                    // 80 give 0x80000000, then -8388608, and so -1.0.
                    int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
                    return float(v) / 8388608.0f;
                }
                case FMOD_SOUND_FORMAT_PCM32: return float(double(int32_t(Read32(p))) / 2147483648.0);
                case FMOD_SOUND_FORMAT_PCMFLOAT:
                {
                    float f;
                    // memcpy copes with a p that is not aligned for a float. The value passes
                    // through as stored, so it may lie outside -1 to 1.
                    std::memcpy(&f, p, 4);
                    return f;
                }
                default: return 0.0f;
            }
        }

        // Rates arrive as 32-bit unsigned values cast to int, so one of 0x80000000 or more turns
        // negative and fails here. The limit of 16 channels also keeps the size products of the
        // callers small.
        bool ValidShape(int channels, int rate, int format)
        {
            return channels >= 1 && channels <= 16 && rate >= 1 && rate <= 768000 && BytesPerSample(format) != 0;
        }

        // Converts frames of interleaved PCM into the sound's float samples.
        FMOD_RESULT FillPCM(SoundImpl& sound, const unsigned char* data, size_t available, int channels, int rate, int format, size_t frames)
        {
            // This has to come first, because the division below needs a non-zero sample size and
            // channel count.
            if (!ValidShape(channels, rate, format))
                return FMOD_ERR_FORMAT;
            const size_t bytes = size_t(BytesPerSample(format));
            // Dividing the available bytes avoids a product that could overflow. With 1000 bytes
            // of stereo PCM16, 250 frames pass and 251 do not. The second test keeps the count
            // within the 32-bit range for the cast below.
            if (frames > available / (bytes * size_t(channels)) || frames > 0xffffffffu)
                return FMOD_ERR_FILE_EOF;
            if (!sound.samples.Resize(frames * size_t(channels)))
                return FMOD_ERR_MEMORY;
            float* out = sound.samples.Data();
            for (size_t i = 0; i < frames * size_t(channels); ++i)
                out[i] = SampleAt(data + i * bytes, format);
            // The description is written only once the samples are in place, so an error return
            // above leaves these fields as they were.
            sound.channels = channels;
            sound.rate = rate;
            sound.format = format;
            sound.frames = unsigned(frames);
            sound.loopStart = 0;
            // The loop end is inclusive: 250 frames loop from 0 to 249. An empty sound gets 0
            // rather than a wrapped -1.
            sound.loopEnd = frames > 0 ? unsigned(frames - 1) : 0;
            return FMOD_OK;
        }

        // Walks the chunks after the 12-byte header until it meets the sample data, which it hands
        // to FillPCM. Chunks of other kinds are skipped, and the format chunk has to come before
        // the data.
        FMOD_RESULT DecodeWav(SoundImpl& sound, const unsigned char* bytes, size_t size)
        {
            if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
                return FMOD_ERR_FORMAT;
            int channels = 0, rate = 0, format = FMOD_SOUND_FORMAT_NONE;
            bool haveFormat = false;
            size_t at = 12;
            // A whole 8-byte chunk header must remain, which also keeps the subtraction for left
            // from wrapping.
            while (at + 8 <= size)
            {
                const uint32_t chunkSize = Read32(bytes + at + 4);
                const unsigned char* body = bytes + at + 8;
                const size_t left = size - at - 8;
                if (std::memcmp(bytes + at, "fmt ", 4) == 0)
                {
                    if (chunkSize < 16 || chunkSize > left)
                        return FMOD_ERR_FORMAT;
                    uint16_t tag = Read16(body);
                    channels = Read16(body + 2);
                    rate = int(Read32(body + 4));
                    const int bits = Read16(body + 14);
                    // The sub-format sits in bytes 24 and 25 of the body, hence the minimum of 26.
                    if (tag == 0xFFFE && chunkSize >= 26)
                        tag = Read16(body + 24);  // the extensible form's sub-format
                    // An odd depth such as 12 bits is not refused here. It leaves the format at
                    // NONE, and ValidShape refuses it when the data chunk is reached.
                    if (tag == 1)
                        format = bits == 8 ? FMOD_SOUND_FORMAT_PCM8 : bits == 16 ? FMOD_SOUND_FORMAT_PCM16 : bits == 24 ? FMOD_SOUND_FORMAT_PCM24
                                                                    : bits == 32                     ? FMOD_SOUND_FORMAT_PCM32
                                                                                                     : FMOD_SOUND_FORMAT_NONE;
                    else if (tag == 3 && bits == 32)
                        format = FMOD_SOUND_FORMAT_PCMFLOAT;
                    else
                        return FMOD_ERR_FORMAT;  // compressed WAV data: no decoder
                    haveFormat = true;
                }
                else if (std::memcmp(bytes + at, "data", 4) == 0)
                {
                    if (!haveFormat)
                        return FMOD_ERR_FORMAT;
                    // A declared size beyond the end is cut to what is there, so a truncated file
                    // still yields its remaining samples.
                    const size_t dataSize = chunkSize < left ? chunkSize : left;
                    if (!ValidShape(channels, rate, format))
                        return FMOD_ERR_FORMAT;
                    // A partial last frame is dropped: 1003 bytes of stereo PCM16 give 250 frames.
                    const size_t frames = dataSize / (size_t(BytesPerSample(format)) * size_t(channels));
                    sound.type = FMOD_SOUND_TYPE_WAV;
                    return FillPCM(sound, body, dataSize, channels, rate, format, frames);
                }
                if (chunkSize > left)
                    break;
                // Chunks are padded to an even length, so a 5-byte body moves on by 8 + 5 + 1 = 14
                // bytes.
                at += 8 + chunkSize + (chunkSize & 1);
            }
            return FMOD_ERR_FORMAT;
        }

        // The layout is a header, a table of count entries, then the samples of each entry back to
        // back in table order. Entries store no offset, so dataAt has to advance by each entry's
        // size in turn.
        FMOD_RESULT DecodeBank(SoundImpl& sound, const unsigned char* bytes, size_t size)
        {
            if (size < kSoundBankHeaderSize || std::memcmp(bytes, kSoundBankMagic, 4) != 0)
                return FMOD_ERR_FORMAT;
            const uint32_t count = Read32(bytes + 4);
            // Bounds count by the entries that fit, before reserve uses it. It also ensures that
            // dataAt starts no further than size.
            if (count == 0 || count > (size - kSoundBankHeaderSize) / kSoundBankEntrySize)
                return FMOD_ERR_FORMAT;
            size_t dataAt = kSoundBankHeaderSize + size_t(count) * kSoundBankEntrySize;
            sound.type = FMOD_SOUND_TYPE_BANK;
            sound.subSounds.reserve(count);
            for (uint32_t i = 0; i < count; ++i)
            {
                const unsigned char* entry = bytes + kSoundBankHeaderSize + size_t(i) * kSoundBankEntrySize;
                const int rate = int(Read32(entry));
                const int channels = Read16(entry + 4);
                const int format = Read16(entry + 6);
                const uint32_t frames = Read32(entry + 8);
                const uint32_t dataBytes = Read32(entry + 12);
                // The stored byte count must match the shape exactly: 250 stereo PCM16 frames need
                // 1000. The product is taken in 64 bits so that it can't wrap to a matching value.
                // Since dataBytes never exceeds what is left, size - dataAt can't go below zero.
                if (!ValidShape(channels, rate, format) || uint64_t(frames) * uint64_t(channels) * uint64_t(BytesPerSample(format)) != dataBytes ||
                    dataBytes > size - dataAt)
                    return FMOD_ERR_FORMAT;
                SoundImpl* sub = New<SoundImpl>(FMOD_MEMORY_NORMAL);
                if (sub == nullptr)
                    return FMOD_ERR_MEMORY;
                sub->system = sound.system;
                sub->mode = sound.mode;
                sub->parent = &sound;
                sub->type = FMOD_SOUND_TYPE_BANK;
                // The sub-sound joins the list before it is filled, so if FillPCM fails it is
                // still reachable through its parent. An error return leaves the entries made so
                // far in the list.
                sound.subSounds.push_back(sub);
                const FMOD_RESULT result = FillPCM(*sub, bytes + dataAt, dataBytes, channels, rate, format, frames);
                if (result != FMOD_OK)
                    return result;
                sub->openState = FMOD_OPENSTATE_READY;
                dataAt += dataBytes;
            }
            return FMOD_OK;
        }
    }

    int PCMBytesPerSample(int format) { return BytesPerSample(format); }

    // Does the same chunk walk on the leading bytes of a file, without converting samples.
    // FMOD_ERR_FILE_EOF means that more bytes could settle the matter, FMOD_ERR_FORMAT that they
    // would not help. The outputs count only on FMOD_OK, as channels, rate and format may be
    // written before a failure.
    FMOD_RESULT ParseWavHeader(const unsigned char* bytes, size_t size, int& channels, int& rate, int& format, size_t& dataOffset, size_t& dataSize)
    {
        if (size < 12)
            return FMOD_ERR_FILE_EOF;
        if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
            return FMOD_ERR_FORMAT;
        bool haveFormat = false;
        size_t at = 12;
        while (at + 8 <= size)
        {
            const uint32_t chunkSize = Read32(bytes + at + 4);
            const unsigned char* body = bytes + at + 8;
            const size_t left = size - at - 8;
            if (std::memcmp(bytes + at, "fmt ", 4) == 0)
            {
                if (chunkSize < 16)
                    return FMOD_ERR_FORMAT;
                if (chunkSize > left)
                    return FMOD_ERR_FILE_EOF;
                uint16_t tag = Read16(body);
                channels = Read16(body + 2);
                rate = int(Read32(body + 4));
                const int bits = Read16(body + 14);
                if (tag == 0xFFFE && chunkSize >= 26)
                    tag = Read16(body + 24);
                // Compressed tags and unsupported depths both end as NONE, so the single check
                // below refuses them.
                format = tag == 1 ? (bits == 8 ? FMOD_SOUND_FORMAT_PCM8 : bits == 16 ? FMOD_SOUND_FORMAT_PCM16 : bits == 24 ? FMOD_SOUND_FORMAT_PCM24
                                                                              : bits == 32 ? FMOD_SOUND_FORMAT_PCM32 : FMOD_SOUND_FORMAT_NONE)
                                   : tag == 3 && bits == 32 ? FMOD_SOUND_FORMAT_PCMFLOAT : FMOD_SOUND_FORMAT_NONE;
                if (!ValidShape(channels, rate, format))
                    return FMOD_ERR_FORMAT;
                haveFormat = true;
            }
            else if (std::memcmp(bytes + at, "data", 4) == 0)
            {
                if (!haveFormat)
                    return FMOD_ERR_FORMAT;
                dataOffset = at + 8;
                // This is the declared size, not limited to the bytes at hand, because the samples
                // usually run on past the header. The caller has to hold it against the real
                // length.
                dataSize = chunkSize;
                return FMOD_OK;
            }
            // A chunk may reach past the buffer: at 36 with a 500-byte body, the walk moves to
            // 544, and with 100 bytes read the loop ends in the end-of-file result.
            at += 8 + size_t(chunkSize) + (chunkSize & 1);
        }
        return FMOD_ERR_FILE_EOF;  // the header goes on past what was read
    }

    // Here samples counts single values, not frames, so 250 stereo frames are 500. The caller
    // guarantees that data holds them and that out has room. An unknown format writes silence
    // without reading data.
    void ConvertPCM(const unsigned char* data, int format, size_t samples, float* out)
    {
        const size_t bytes = size_t(BytesPerSample(format));
        for (size_t i = 0; i < samples; ++i)
            out[i] = bytes != 0 ? SampleAt(data + i * bytes, format) : 0.0f;
    }

    FMOD_RESULT DecodeSound(SoundImpl& sound, const unsigned char* bytes, size_t size, int suggestedType, const FMOD_CREATESOUNDEXINFO* exinfo)
    {
        // Raw data has no signature to recognise, so this is settled before any bytes are
        // examined, and the mode flag overrides the suggested type.
        if ((sound.mode & FMOD_OPENRAW) != 0 || suggestedType == FMOD_SOUND_TYPE_RAW)
        {
            if (exinfo == nullptr)
                return FMOD_ERR_INVALID_PARAM;
            const int format = exinfo->format != 0 ? exinfo->format : FMOD_SOUND_FORMAT_PCM16;
            const int bytesPer = BytesPerSample(format);
            // Guards the division below. The upper channel limit and the rate are left to FillPCM.
            if (bytesPer == 0 || exinfo->numchannels < 1)
                return FMOD_ERR_FORMAT;
            sound.type = FMOD_SOUND_TYPE_RAW;
            return FillPCM(sound, bytes, size, exinfo->numchannels, exinfo->defaultfrequency, format, size / (size_t(bytesPer) * size_t(exinfo->numchannels)));
        }
        switch (suggestedType)
        {
            // Only an unknown type is detected from the first four bytes. A named type goes
            // straight to its decoder, which checks the signature itself, so a wrong suggestion
            // ends in FMOD_ERR_FORMAT.
            case FMOD_SOUND_TYPE_UNKNOWN:
                if (size >= 4 && std::memcmp(bytes, kSoundBankMagic, 4) == 0)
                    return DecodeBank(sound, bytes, size);
                if (size >= 4 && std::memcmp(bytes, "RIFF", 4) == 0)
                    return DecodeWav(sound, bytes, size);
                return FMOD_ERR_FORMAT;
            case FMOD_SOUND_TYPE_BANK: return DecodeBank(sound, bytes, size);
            case FMOD_SOUND_TYPE_WAV: return DecodeWav(sound, bytes, size);
            default: return FMOD_ERR_FORMAT;  // compressed data and trackers: the kit has no decoder
        }
    }
}
