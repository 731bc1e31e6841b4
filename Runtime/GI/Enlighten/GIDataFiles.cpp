/*
 * Turns GI data files into kit objects and engine records, with one public loader per kind of
 * data. Each loader hands a tag, whether the solver name belongs in the file name, and a small
 * read function to one shared template, which builds the path, opens the file, reads it through a
 * stream and reports a failed read. The chart index map and the probe positions are parsed here,
 * and their sizes are checked against the bytes left before memory is allocated. Read functions
 * that build their object here release it when its read fails and return null, so a half-read
 * object never reaches the caller.
 */
#include "Runtime/GI/Enlighten/GIDataFiles.h"

#include "Platform/GIKit/GeoAllocator.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/GI/Enlighten/GIDataFileOpening.h"
#include "Runtime/GI/Enlighten/VeltoGeoStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // Fills the value with the stream's bytes unconverted, so T must be a plain type laid out as
    // in the file. After false the value must not be used.
    template<class T>
    bool GIReadValue(Geo::IGeoInputStream& stream, T& value)
    {
        return stream.Read(&value, sizeof(T), 1) == 1;
    }

    // The steps every loader shares: the tag (with the solver name for the solver-specific kinds),
    // the relative path, the open, the read, the message and the close.
    template<class T, class ReadFunction>
    bool LoadGIDataFile(T*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet, const char* tag,
                        bool solverSpecific, ReadFunction read)
    {
        core::string fullTag(tag);
        if (solverSpecific)
        {
            // With tag iws and solver -1 the result is iws.neo. Kinds without a solver name use
            // the same file whichever solver is passed.
            fullTag.append(".", 1);
            fullTag.append(GetGISolverName(solver));
        }
        const core::string relative = BuildGIDataFileName(hash, fullTag);
        FileAccessor accessor;
        // This path gives false even when quiet and leaves out untouched, whereas a failed read
        // sets out to null.
        if (!OpenGIDataFile(accessor, folder, relative, quiet ? kGIDataFileQuiet : 0))
            return false;
        T* object = nullptr;
        {
            // The inner block ends the stream's life before the accessor it reads from is closed.
            VeltoGeoStream stream(accessor);
            object = read(stream);
        }
        accessor.Close();
        out = object;
        // A quiet caller can get true with a null object, so it must test out as well as the
        // result.
        if (object != nullptr || quiet)
            return true;
        const core::string message = Format("Failed reading from: '%s'.\n", relative.c_str());
        PostLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
}

GIChartIndexMap* GIChartIndexMap::Create(int32_t width, int32_t height)
{
    GIChartIndexMap* map = Geo::NewObject<GIChartIndexMap>();
    if (map == nullptr)
        return nullptr;
    // Multiplied in 64 bits, since 65536 × 65536 would not fit in 32. With a product of 0 the map
    // stays at 0 × 0 without a grid, which is the state the loader starts from.
    const int64_t count = int64_t(width) * height;
    if (count > 0)
    {
        map->grid = static_cast<int32_t*>(Geo::AlignedMalloc(size_t(count) * 4, 16));
        if (map->grid == nullptr)
        {
            map->Release();
            return nullptr;
        }
        map->width = width;
        map->height = height;
    }
    return map;
}

// Expects two 32-bit sizes, then width × height 32-bit values. After false the grid may be partly
// filled, so the caller must release the map, as the loader does.
bool GIChartIndexMap::Read(Geo::IGeoInputStream& stream)
{
    int32_t newWidth = 0, newHeight = 0;
    if (!GIReadValue(stream, newWidth) || !GIReadValue(stream, newHeight))
        return false;
    // Two negative sizes would make a positive count: a damaged file, not a map.
    if (newWidth < 0 && newHeight < 0)
        return false;
    const int64_t count = int64_t(newWidth) * newHeight;
    // An empty map is a valid file: the result is true and the record keeps its state.
    if (count <= 0)
        return true;
    // The values must be in the file before a grid is allocated for them.
    const uint64_t left = Geo::GeoBytesLeft(stream);
    // A 64 × 32 map needs 8192 bytes; with fewer left, the read ends before any allocation. When
    // the length is unknown, only the element count returned by the final read reveals a short
    // file.
    if (left != Geo::IGeoInputStream::kUnknownLength && uint64_t(count) * 4 > left)
        return false;
    Geo::AlignedFree(grid);
    grid = static_cast<int32_t*>(Geo::AlignedMalloc(size_t(count) * 4, 16));
    // The sizes follow the grid, so a failed allocation leaves 0 × 0 and not sizes without memory
    // behind them.
    width = grid != nullptr ? newWidth : 0;
    height = grid != nullptr ? newHeight : 0;
    return grid != nullptr && stream.Read(grid, 4, size_t(count)) == size_t(count);
}

// The record deletes itself, so the pointer is dead after this call.
void GIChartIndexMap::Release()
{
    Geo::AlignedFree(grid);
    Geo::DeleteObject(this);
}

ProbeSetPositions* ProbeSetPositions::Create() { return Geo::NewObject<ProbeSetPositions>(); }

bool ProbeSetPositions::Read(Geo::IGeoInputStream& stream)
{
    uint32_t count = 0;
    if (!GIReadValue(stream, count))
        return false;
    if (count == 0)
        return true;
    const uint64_t left = Geo::GeoBytesLeft(stream);
    // 100 probes need 1600 bytes. The product is taken in 64 bits because a 32-bit count times 16
    // can exceed 32 bits.
    if (left != Geo::IGeoInputStream::kUnknownLength && uint64_t(count) * sizeof(ProbeSetPosition) > left)
        return false;
    // The new array is allocated before the old one is freed, so running out of memory leaves the
    // record as it was. Old positions are not copied, since the read below overwrites them.
    if (count > capacity)
    {
        ProbeSetPosition* grown = static_cast<ProbeSetPosition*>(Geo::AlignedMalloc(size_t(count) * sizeof(ProbeSetPosition), 16));
        if (grown == nullptr)
            return false;
        Geo::AlignedFree(entries);
        entries = grown;
        capacity = count;
    }
    // The size can be relied on only when the read then succeeds; on false the loader releases the
    // whole record.
    size = count;
    return stream.Read(entries, sizeof(ProbeSetPosition), count) == count;
}

void ProbeSetPositions::Release()
{
    Geo::AlignedFree(entries);
    Geo::DeleteObject(this);
}

bool LoadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet)
{
    return LoadGIDataFile(out, folder, hash, solver, quiet, "iws", true, [](Geo::IGeoInputStream& stream) {
        return Enlighten::ReadInputWorkspace(stream, Enlighten::kAllOptionalBlocks);
    });
}

bool LoadVisibilityDataFile(Enlighten::VisibilityData*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet)
{
    return LoadGIDataFile(out, folder, hash, solver, quiet, "vis", false,
                          [](Geo::IGeoInputStream& stream) { return Enlighten::ReadVisibilityData(stream); });
}

bool LoadMaterialDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet)
{
    return LoadGIDataFile(out, folder, hash, solver, quiet, "caw", false, [](Geo::IGeoInputStream& stream) {
        return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream);
    });
}

bool LoadSystemCoreFile(Enlighten::RadSystemCore*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet)
{
    // Only the middle optional block is used at run time; the others are passed over.
    return LoadGIDataFile(out, folder, hash, solver, quiet, "rsc", true,
                          [](Geo::IGeoInputStream& stream) { return Enlighten::ReadRadSystemCore(stream, 4); });
}

bool LoadRGBXTextureFile(Geo::GeoRGBXTexture*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet)
{
    return LoadGIDataFile(out, folder, hash, solver, quiet, "rgb", false, [](Geo::IGeoInputStream& stream) {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        if (texture != nullptr && !texture->ReadFromStream(stream))
        {
            texture->Release();
            texture = nullptr;
        }
        return texture;
    });
}

bool LoadChartIndexMapFile(GIChartIndexMap*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet)
{
    return LoadGIDataFile(out, folder, hash, solver, quiet, "ecm", false, [](Geo::IGeoInputStream& stream) {
        // Starts without a grid because the sizes are known only once the file is read.
        GIChartIndexMap* map = GIChartIndexMap::Create(0, 0);
        if (map != nullptr && !map->Read(stream))
        {
            map->Release();
            map = nullptr;
        }
        return map;
    });
}

bool LoadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet)
{
    return LoadGIDataFile(out, folder, hash, solver, quiet, "rpc", true, [](Geo::IGeoInputStream& stream) {
        return Enlighten::ReadRadProbeSetCore(stream, Enlighten::kAllOptionalBlocks);
    });
}

bool LoadProbeSetPositionsFile(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet)
{
    return LoadGIDataFile(out, folder, hash, solver, quiet, "pos", false, [](Geo::IGeoInputStream& stream) {
        ProbeSetPositions* positions = ProbeSetPositions::Create();
        if (positions != nullptr && !positions->Read(stream))
        {
            positions->Release();
            positions = nullptr;
        }
        return positions;
    });
}
