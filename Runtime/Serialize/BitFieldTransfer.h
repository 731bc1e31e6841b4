#pragma once
// A 32-bit layer mask in its stored form: "BitField" (version 2) with one "m_Bits"; data of version 1
// with bit 5 set gains bits 16 to 31.
#include <cstdint>

struct BitFieldTransfer
{
    static constexpr uint32_t kBitsMetaFlags = 0x400001;

    uint32_t& bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", kBitsMetaFlags);
        if (transfer.IsOldVersion(1) && (bits & (1u << 5)) != 0)
            bits |= 0xFFFF0000u;
    }
};
