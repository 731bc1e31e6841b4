#pragma once
// Writes the project's bank of PCM sub-sounds (the sound kit's type 8) from generated signals: sine,
// ramp, impulse, chord, square, noise burst and sweep, each shaped by an envelope, at any rate and
// channel count, as 16-bit integers or floats. Tests and the content builder use it.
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
        kChord,    // a major triad on frequency (root, major third, fifth), each a third of amplitude
        kSquare,   // a square wave of frequency at amplitude
        kNoise,    // a noise burst: the same pseudo-random values at amplitude for the same seed
        kSweep,    // a sine gliding linearly from frequency to endFrequency over the sound
    };

    // The level over the sound's length: up from 0 to 1 in attack seconds, down to sustain in decay
    // seconds, held, then down to 0 over the last release seconds. The default leaves the signal as
    // it is.
    struct BankEnvelope
    {
        float attack = 0.0f;
        float decay = 0.0f;
        float sustain = 1.0f;
        float release = 0.0f;
    };

    struct BankSubSound
    {
        BankSignal signal = BankSignal::kSine;
        int rate = 48000;
        int channels = 1;
        bool floatSamples = false;  // else 16-bit integers
        uint32_t frames = 4800;
        // The generated signals' pitch and level (the sine's defaults are its 440 Hz at 0.5).
        double frequency = 440.0;
        double endFrequency = 440.0;  // the sweep's last pitch
        float amplitude = 0.5f;
        uint32_t seed = 1;            // the noise's
        BankEnvelope envelope = {};
    };

    inline float BankEnvelopeLevel(const BankSubSound& sound, uint32_t frame)
    {
        const BankEnvelope& e = sound.envelope;
        const double t = double(frame) / double(sound.rate);
        const double left = double(sound.frames - frame) / double(sound.rate);
        double level = double(e.sustain);
        if (e.attack > 0.0f && t < double(e.attack))
            level = t / double(e.attack);
        else if (e.decay > 0.0f && t < double(e.attack) + double(e.decay))
            level = 1.0 + (double(e.sustain) - 1.0) * (t - double(e.attack)) / double(e.decay);
        if (e.release > 0.0f && left < double(e.release))
            level *= left / double(e.release);
        return float(level);
    }

    inline float BankSample(const BankSubSound& sound, uint32_t frame)
    {
        constexpr double kTwoPi = 2.0 * 3.14159265358979;
        const double t = double(frame) / double(sound.rate);
        float value = 0.0f;
        switch (sound.signal)
        {
            case BankSignal::kSine: value = sound.amplitude * float(std::sin(kTwoPi * sound.frequency * t)); break;
            case BankSignal::kRamp: return float(frame) / float(sound.frames);
            case BankSignal::kImpulse: return frame == 0 ? 1.0f : 0.0f;
            case BankSignal::kChord:
                value = sound.amplitude / 3.0f *
                        float(std::sin(kTwoPi * sound.frequency * t) + std::sin(kTwoPi * sound.frequency * 1.25 * t) +
                              std::sin(kTwoPi * sound.frequency * 1.5 * t));
                break;
            case BankSignal::kSquare: value = std::sin(kTwoPi * sound.frequency * t) >= 0.0 ? sound.amplitude : -sound.amplitude; break;
            case BankSignal::kNoise:
            {
                // A hash of the frame and seed: the same burst for the same sound, no state between frames.
                uint32_t x = (frame + 1u) * 0x9e3779b9u ^ sound.seed * 0x85ebca6bu;
                x ^= x >> 16;
                x *= 0x7feb352du;
                x ^= x >> 15;
                x *= 0x846ca68bu;
                x ^= x >> 16;
                value = sound.amplitude * (float(x >> 8) / float(1u << 23) - 1.0f);
                break;
            }
            case BankSignal::kSweep:
            {
                const double length = double(sound.frames) / double(sound.rate);
                const double phase = sound.frequency * t + (sound.endFrequency - sound.frequency) * t * t / (2.0 * length);
                value = sound.amplitude * float(std::sin(kTwoPi * phase));
                break;
            }
        }
        return value * BankEnvelopeLevel(sound, frame);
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
