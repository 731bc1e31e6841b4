/*
 * Collects layer records from static LayerRegistration objects and hands them out in layer-table
 * order. Registering only appends and marks the list unsorted; the next indexed read or install
 * run sorts it, so a record's index can change after a further registration.
 */
#include "Runtime/Utilities/LayerRegistry.h"

#include <algorithm>
#include <cstring>
#include <vector>

// kVeltoLayerTable: the libraries of Layers.txt in table order, written by the build.
#include "VeltoLayerTable.h"

namespace
{
    // Built on first use, so static constructors of other units can register whatever order the
    // units are initialised in.
    std::vector<LayerRecord>& Records()
    {
        static std::vector<LayerRecord> records;
        return records;
    }

    bool g_Sorted = false;

    void SortRecords()
    {
        if (g_Sorted)
            return;
        std::stable_sort(Records().begin(), Records().end(), [](const LayerRecord& a, const LayerRecord& b) {
            const int left = GetLayerTableIndex(a.library);
            const int right = GetLayerTableIndex(b.library);
            // An unlisted library has index -1 but must sort last, so a plain left < right would
            // misplace it.
            if (left != right)
                return left >= 0 && (right < 0 || left < right);
            return std::strcmp(a.library, b.library) < 0;
        });
        g_Sorted = true;
    }
}

LayerRegistration::LayerRegistration(const LayerRecord& record)
{
    Records().push_back(record);
    g_Sorted = false;
}

int GetLayerTableIndex(const char* library)
{
    for (size_t i = 0; i < std::size(kVeltoLayerTable); ++i)
        if (std::strcmp(kVeltoLayerTable[i], library) == 0)
            return int(i);
    return -1;
}

size_t GetRegisteredLayerCount() { return Records().size(); }

const LayerRecord& GetRegisteredLayer(size_t index)
{
    SortRecords();
    return Records()[index];
}

void InstallRegisteredLayers()
{
    SortRecords();
    for (const LayerRecord& record : Records())
        if (record.install != nullptr)
            record.install();
}
