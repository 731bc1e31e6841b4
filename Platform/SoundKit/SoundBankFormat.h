#pragma once
// The project's bank of PCM sub-sounds (sound type 8), all numbers little-endian:
//   "VSB1", uint32 sub-sound count,
//   per sub-sound 16 bytes: uint32 rate, uint16 channels, uint16 sample format (1 8-bit, 2 16-bit,
//   3 24-bit, 4 32-bit integer, 5 32-bit float), uint32 frames, uint32 data bytes
//   (frames x channels x bytes per sample),
//   then each sub-sound's interleaved samples in order.
#include <cstddef>

inline constexpr char kSoundBankMagic[4] = {'V', 'S', 'B', '1'};
inline constexpr size_t kSoundBankHeaderSize = 8;
inline constexpr size_t kSoundBankEntrySize = 16;
