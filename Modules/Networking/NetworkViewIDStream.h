#pragma once
// The compressed wire form of view ids: 16 bits for small ids, 32 for the rest.
//
//   scene, id < 1024, level prefix <= 15       16 bits: 0, 0, prefix (4), id (10)
//   scene, id <= 16383, level prefix <= 32767  32 bits: 1, 0, 0, prefix (15), id (14)
//   allocated, id <= 16383                     16 bits: 0, 1, id (14)
//   allocated, id <= 536870911                 32 bits: 1, 0, 1, id (29)
//
// Each number goes out as the bit writer writes the low bits of a little-endian 32-bit value. The
// prefix 1, 1 is a reserved 64-bit form: a reader takes its type bit and answers a zero number.
#include "Modules/Networking/NetworkViewID.h"
#include "Platform/PeerTransport/BitStream.h"

// An id that fits no form is refused with an error and written as the zero id.
void WriteCompressedViewID(peernet::BitStream& stream, const NetworkViewID& viewID);
// False, with the zero id, when the stream holds fewer bits than the form needs (16 at least).
[[nodiscard]] bool ReadCompressedViewID(peernet::BitStream& stream, NetworkViewID& viewID);
