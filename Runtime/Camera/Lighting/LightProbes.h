#pragma once
// The scene's baked light probes: probe positions, the baked lighting of every probe as second-order
// spherical harmonics, the baked occlusion of up to four lights per probe, the tetrahedral cells over
// the probes that interpolation walks (inner tetrahedra and the outer cells of the hull faces), and
// the probe sets by which the realtime global illumination finds its probes. The asset is produced
// offline; at run time it is loaded, written back, looked up and given a realtime coefficient array.
// A loaded asset whose indices or array sizes do not fit together is refused: one error names it and
// it holds no probes.
#include <cstdint>
#include <utility>

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

// Twelve floats, e[r][c] for row r = 0..2 and column c = 0..3, stored as "e00" ... "e23".
struct Matrix3x4f
{
    float e[3][4] = {};

    static const char* GetTypeString() { return "Matrix3x4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One cell. An inner tetrahedron has four probes, and its matrix maps (P - probe 3) to the weights of
// probes 0, 1 and 2. An outer hull cell has its hull face in indices 0..2 and a negative indices[3]
// (-1: its extrusion equation is cubic, any other negative value: quadratic); its matrix rows give the
// equation's coefficients. neighbors[k] is the cell across the face opposite vertex k (negative: none);
// a hull cell's neighbors[3] is the inner tetrahedron behind its face.
struct Tetrahedron
{
    int32_t indices[4] = {0, 0, 0, 0};
    int32_t neighbors[4] = {-1, -1, -1, -1};
    Matrix3x4f matrix;

    static const char* GetTypeString() { return "Tetrahedron"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra;  // inner tetrahedra and hull cells, addressed by index
    dynamic_array<Vector3f> m_HullRays;       // by probe index: how a hull vertex moves as its face is pushed out

    ProbeSetTetrahedralization();
    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;  // the set's first probe
    int32_t m_Size = 0;    // its probe count

    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One pair of the probe sets outside the tetrahedralization: hash and index.
struct ProbeSetHashIndexPair
{
    Hash128 first;
    int32_t second = 0;

    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets;
    dynamic_array<Vector3f> m_Positions;
    // Probe sets outside the tetrahedralization, sorted by hash; carried unchanged.
    dynamic_array<ProbeSetHashIndexPair> m_NonTetrahedralizedProbeSetIndexMap;

    LightProbeData();
    static const char* GetTypeString() { return "LightProbeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetProbeCount() const { return int32_t(m_Positions.size()); }
};

// The baked occlusion of one probe: slot j holds a light's occlusion (1: unoccluded) and the
// shadow-mask channel it feeds (negative: none).
struct LightProbeOcclusion
{
    int32_t m_ProbeOcclusionLightIndex[4] = {-1, -1, -1, -1};
    float m_Occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int8_t m_OcclusionMaskChannel[4] = {-1, -1, -1, -1};

    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    // Each list is stored with its count: a read fills the first four slots of what is stored and
    // skips the rest; writing stores four.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The probe sets by hash, sorted; built by whoever needs one.
typedef dynamic_array<std::pair<Hash128, ProbeSetIndex>> ProbeSetIndexMap;
void BuildProbeSetIndexMap(const LightProbeData& data, ProbeSetIndexMap& map);
// The offset of the set with the hash, or -1.
int32_t FindProbeSetOffset(const ProbeSetIndexMap& map, const Hash128& hash);

// Checks what interpolation and the probe lookups rely on: cell vertices below the probe count (a
// hull cell's fourth negative), neighbours naming cells or negative, a hull ray for every hull-face
// vertex, probe sets inside the probes, and one baked coefficient and occlusion record per probe.
// Empty when the data fits together; otherwise what is wrong.
[[nodiscard]] core::string DescribeLightProbeDataFault(const LightProbeData& data, size_t bakedCoefficientCount, size_t occlusionCount);

class LightProbes : public NamedObject
{
public:
    LightProbes(MemLabelId label, ObjectCreationMode mode);
    ~LightProbes() override;

    const TypeRecord* GetType() const override { return TYPEOF(LightProbes); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(LightProbes); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    // A read checks the data and refuses a damaged asset (see the header comment); every pass, the
    // type tree and pointer remapping included, then raises lightProbesChanged once.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetProbeCount() const { return m_Data.GetProbeCount(); }
    const LightProbeData& GetData() const { return m_Data; }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const dynamic_array<LightProbeOcclusion>& GetBakedLightOcclusion() const { return m_BakedLightOcclusion; }
    // The realtime lighting of every probe, owned by the realtime global illumination; null: none.
    const dynamic_array<SphericalHarmonicsL2>* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    // Attaches the realtime array (null detaches it) and raises lightProbesChanged; an array whose
    // size is not the probe count is refused silently. Waits for the device's pending geometry jobs
    // first, since render jobs read the probes.
    void AttachRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients);

private:
    void CheckLoadedData();

    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion;
    const dynamic_array<SphericalHarmonicsL2>* m_RealtimeCoefficients = nullptr;
};

// Hands the class's factory to the object model; call before the engine classes are registered.
void ProvideLightProbesClassImplementation();
