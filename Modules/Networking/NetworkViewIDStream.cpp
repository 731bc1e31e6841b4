/*
 * Packs a view id into 16 or 32 bits and reads it back. The leading bit tells the length, 0 for
 * short and 1 for long, and the bits after it tell scene ids from allocated ones. ViewIDFormOf
 * picks the shortest form that holds the numbers, and the writer and reader must agree on every
 * field width and on the order, prefix before id.
 */
#include "Modules/Networking/NetworkViewIDStream.h"

#include "Modules/Networking/NetworkLog.h"

namespace
{
    enum ViewIDForm
    {
        kViewIDSceneShort,
        kViewIDSceneLong,
        kViewIDAllocatedShort,
        kViewIDAllocatedLong,
        kViewIDUnsendable,
    };

    ViewIDForm ViewIDFormOf(const NetworkViewID& viewID)
    {
        if (viewID.IsScene())
        {
            // Ten bits of id and four of prefix: id 1023 with prefix 15 is still short, while id
            // 1023 with prefix 16 needs the long form.
            if (viewID.id < 1024 && viewID.levelPrefix <= 15)
                return kViewIDSceneShort;
            if (viewID.id <= kMaxCompressedSceneViewID && viewID.levelPrefix <= kMaxCompressedLevelPrefix)
                return kViewIDSceneLong;
            return kViewIDUnsendable;
        }
        if (viewID.id <= kMaxCompressedSceneViewID)
            return kViewIDAllocatedShort;
        if (viewID.id <= kMaxCompressedAllocatedViewID)
            return kViewIDAllocatedLong;
        return kViewIDUnsendable;
    }

    void ViewIDWriteLow(peernet::BitStream& stream, uint32_t value, unsigned bits)
    {
        // Split by shifts, lowest byte first, so the wire order does not depend on the machine's
        // byte order. The value 300 becomes 44, 1, 0, 0, and ViewIDReadLow puts it together the
        // same way.
        const unsigned char bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        stream.WriteBits(bytes, bits, true);
    }

    uint32_t ViewIDReadLow(peernet::BitStream& stream, unsigned bits)
    {
        unsigned char bytes[4] = {0, 0, 0, 0};
        (void)stream.ReadBits(bytes, bits, true);  // the caller checked the unread bits
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }

    bool ViewIDReadBit(peernet::BitStream& stream)
    {
        bool bit = false;
        (void)stream.Read(bit);
        return bit;
    }
}

void WriteCompressedViewID(peernet::BitStream& stream, const NetworkViewID& viewID)
{
    switch (ViewIDFormOf(viewID))
    {
        // Two form bits, 4 of prefix and 10 of id make 16.
        case kViewIDSceneShort:
            stream.Write0();
            stream.Write0();
            ViewIDWriteLow(stream, viewID.levelPrefix, 4);
            ViewIDWriteLow(stream, viewID.id, 10);
            break;
        // Three form bits, 15 of prefix and 14 of id make 32.
        case kViewIDSceneLong:
            stream.Write1();
            stream.Write0();
            stream.Write0();
            ViewIDWriteLow(stream, viewID.levelPrefix, 15);
            ViewIDWriteLow(stream, viewID.id, 14);
            break;
        case kViewIDAllocatedShort:
            stream.Write0();
            stream.Write1();
            ViewIDWriteLow(stream, viewID.id, 14);
            break;
        // Three form bits and 29 of id make 32.
        case kViewIDAllocatedLong:
            stream.Write1();
            stream.Write0();
            stream.Write1();
            ViewIDWriteLow(stream, viewID.id, 29);
            break;
        case kViewIDUnsendable:
            NetworkError(nullptr, "View ID %s does not fit the network's view id forms; the zero view ID was sent instead.", viewID.ToString().c_str());
            // The zero id takes the short allocated form, so this recursion ends after one step
            // and the reader still finds a well-formed id in its place.
            WriteCompressedViewID(stream, NetworkViewID());
            break;
    }
}

bool ReadCompressedViewID(peernet::BitStream& stream, NetworkViewID& viewID)
{
    viewID = NetworkViewID();
    // Every short form is exactly 16 bits, so this one check covers all reads of the short branch.
    // On failure the caller is left with the zero id.
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    if (!ViewIDReadBit(stream))
    {
        const bool allocated = ViewIDReadBit(stream);
        if (allocated)
            viewID = NetworkViewID::Allocated(ViewIDReadLow(stream, 14));
        else
        {
            const uint32_t prefix = ViewIDReadLow(stream, 4);
            viewID = NetworkViewID::Scene(prefix, ViewIDReadLow(stream, 10));
        }
        return true;
    }
    const bool reserved = ViewIDReadBit(stream);
    // Both long forms are written with a 0 as second bit. Two of their 32 bits are consumed by
    // now, so 30 must remain.
    if (stream.GetNumberOfUnreadBits() < (reserved ? 62u : 30u))
        return false;
    const bool allocated = ViewIDReadBit(stream);
    if (reserved)
    {
        viewID = allocated ? NetworkViewID::Allocated(0) : NetworkViewID::Scene(0, 0);
        return true;
    }
    if (allocated)
        viewID = NetworkViewID::Allocated(ViewIDReadLow(stream, 29));
    else
    {
        // Read into a local first because the prefix precedes the id in the stream; two reads
        // inside one argument list would have no fixed order.
        const uint32_t prefix = ViewIDReadLow(stream, 15);
        viewID = NetworkViewID::Scene(prefix, ViewIDReadLow(stream, 14));
    }
    return true;
}
