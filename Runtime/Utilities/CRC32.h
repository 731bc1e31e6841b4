#pragma once
// CRC-32 with the reflected IEEE 802.3 polynomial 0xEDB88320.
//   uint32_t crc = CRCBegin(); crc = CRCFeed(crc, data, size); ...; uint32_t result = CRCDone(crc);
#include <cstddef>
#include <cstdint>

inline uint32_t CRCBegin() { return 0xFFFFFFFFu; }
uint32_t CRCFeed(uint32_t crc, const void* bytes, size_t length);
inline uint32_t CRCDone(uint32_t crc) { return ~crc; }

// CRC-32 of a managed string's text, given its UTF-16 units: the low bytes when every unit is below
// 128, else the bytes of the text in UTF-8.
uint32_t ComputeCRC32OfManagedString(const uint16_t* chars, int length);
