#pragma once
// The table of names behind the 32-bit ids of an animation blob, stored as a "map" of "pair"s of the
// id and its text, in ascending id order.
#include <cstdint>
#include <map>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace jorvane
{
    struct NameTableEntry
    {
        uint32_t first = 0;
        core::string second;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };

    // A read empties the table before inserting what it finds (a repeated id keeps its first text); a
    // safe read that finds no table leaves it as it is.
    template<class TransferFunction>
    void TransferNameTable(TransferFunction& transfer, std::map<uint32_t, core::string>& table, const char* name)
    {
        dynamic_array<NameTableEntry> entries(kMemTempAlloc);
        if (!transfer.IsReading() && !transfer.IsGeneratingTypeTree())
            for (const auto& entry : table)
                entries.push_back(NameTableEntry{entry.first, entry.second});
        transfer.TransferWithTypeString(entries, name, "map");
        if (transfer.IsReading() && transfer.DidReadLastProperty())
        {
            table.clear();
            for (const NameTableEntry& entry : entries)
                table.emplace(entry.first, entry.second);
        }
    }
}
