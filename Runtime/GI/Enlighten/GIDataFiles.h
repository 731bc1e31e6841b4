#pragma once
// The loaders of the GI data files: one file per data kind and per GI system or probe set, each
// turned into one kit object or engine record. A loader answers false when the file is missing
// (the opener has reported, unless quiet) or unreadable (reported with "Failed reading from", unless
// quiet: then true with a null object). Nothing partly read survives a failed read.
#include "Platform/GIKit/GeoRGBXTexture.h"
#include "Platform/GIKit/KitObjects.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash128.h"

// Per albedo texel, the chart it belongs to. Empty (no grid, 0 × 0) when new.
struct GIChartIndexMap
{
    int32_t* grid = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    // A map with its grid allocated when width × height is above 0; null when out of memory.
    static GIChartIndexMap* Create(int32_t width, int32_t height);
    [[nodiscard]] bool Read(Geo::IGeoInputStream& stream);
    // Frees the grid and the record.
    void Release();
};

// One position per probe of a probe set, four floats each.
struct alignas(16) ProbeSetPosition
{
    float x, y, z, w;
};

struct ProbeSetPositions
{
    ProbeSetPosition* entries = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;

    static ProbeSetPositions* Create();
    [[nodiscard]] bool Read(Geo::IGeoInputStream& stream);
    // Frees the array and the record.
    void Release();
};

// The solver index the loaders are called with: the platform's own solver ("neo").
enum { kGIPlatformSolver = -1 };

[[nodiscard]] bool LoadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet);
[[nodiscard]] bool LoadVisibilityDataFile(Enlighten::VisibilityData*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet);
[[nodiscard]] bool LoadMaterialDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet);
[[nodiscard]] bool LoadSystemCoreFile(Enlighten::RadSystemCore*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet);
[[nodiscard]] bool LoadRGBXTextureFile(Geo::GeoRGBXTexture*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet);
[[nodiscard]] bool LoadChartIndexMapFile(GIChartIndexMap*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet);
[[nodiscard]] bool LoadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet);
[[nodiscard]] bool LoadProbeSetPositionsFile(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash, int solver, bool quiet);
