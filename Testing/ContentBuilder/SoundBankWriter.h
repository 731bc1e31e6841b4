#pragma once
// Writes the project's bank of PCM sub-sounds (the sound kit's type 8) from generated signals: sine,
// ramp and impulse, at any rate and channel count, as 16-bit integers or floats. Tests and the
// content builder use it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/SoundKit/SoundBankFormat.h"

namespace contentbuilder
{
    enum class BankSignal
    {
        kSine,     // 440 Hz at amplitude 0.5
        kRamp,     // from 0 up by 1/frames per frame
        kImpulse,  // 1 at frame 0, else 0
    };

    struct BankSubSound
    {
        BankSignal signal = BankSignal::kSine;
        int rate = 48000;
        int channels = 1;
        bool floatSamples = false;  // else 16-bit integers
        uint32_t frames = 4800;
    };

    inline float BankSample(const BankSubSound& sound, uint32_t frame)
    {
        switch (sound.signal)
        {
            case BankSignal::kSine: return 0.5f * float(std::sin(2.0 * 3.14159265358979 * 440.0 * double(frame) / double(sound.rate)));
            case BankSignal::kRamp: return float(frame) / float(sound.frames);
            case BankSignal::kImpulse: return frame == 0 ? 1.0f : 0.0f;
        }
        return 0.0f;
    }

    inline std::vector<uint8_t> WriteSoundBank(const std::vector<BankSubSound>& sounds)
    {
        std::vector<uint8_t> out(kSoundBankMagic, kSoundBankMagic + 4);
        auto put32 = [&out](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        auto put16 = [&out](uint16_t v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        };
        put32(uint32_t(sounds.size()));
        for (const BankSubSound& s : sounds)
        {
            put32(uint32_t(s.rate));
            put16(uint16_t(s.channels));
            put16(s.floatSamples ? 5 : 2);
            put32(s.frames);
            put32(s.frames * uint32_t(s.channels) * (s.floatSamples ? 4u : 2u));
        }
        for (const BankSubSound& s : sounds)
            for (uint32_t f = 0; f < s.frames; ++f)
                for (int c = 0; c < s.channels; ++c)
                {
                    const float value = BankSample(s, f);
                    if (s.floatSamples)
                    {
                        uint32_t bits;
                        std::memcpy(&bits, &value, 4);
                        put32(bits);
                    }
                    else
                        put16(uint16_t(int16_t(std::lround(std::fmax(-1.0f, std::fmin(value, 32767.0f / 32768.0f)) * 32768.0f))));
                }
        return out;
    }
}
