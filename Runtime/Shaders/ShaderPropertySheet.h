#pragma once
// ShaderPropertySheet: the container of shader property values (floats, vectors, matrices, textures
// and compute buffers) addressed by property name id. Everything lives in three flat arrays, grouped
// by type in the order float, vector, matrix, texture, buffer, so that a sheet can be hashed, copied
// and flattened in one piece. A value block is appended when its property is added and never moves:
// a value offset stays valid until Clear or CopyFrom. Colour properties keep their values in the
// active colour space. A sheet has no lock; shared sheets are read-only (UnshareShaderPropertySheet).
#include <bit>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <map>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

enum ShaderPropertyType
{
    kShaderPropertyFloat = 0,
    kShaderPropertyVector = 1,
    kShaderPropertyMatrix = 2,
    kShaderPropertyTexture = 3,
    kShaderPropertyBuffer = 4,
    kShaderPropertyTypeCount = 5,
};

// Descriptor word of a property.
enum
{
    kShaderPropertyOffsetMask = 0xFFFFF,
    kShaderPropertyArraySizeShift = 20,
    kShaderPropertyArraySizeMask = 0x3FF,
    kShaderPropertyGammaFlag = 1u << 30,
    kShaderPropertyCompanionFlag = 1u << 31,
};
enum { kShaderPropertyMaxArraySize = 1023 };

// Writer flags.
enum
{
    kShaderPropertyFlagColor = 1,    // the property is a colour (gamma flag, kept for good)
    kShaderPropertyFlagNoSearch = 2, // always add (the caller fills an empty sheet)
};

enum TextureDimension
{
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};
// "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"; "" outside 0 to 6.
const char* GetTextureDimensionName(int dimension);

// The value of a texture property: nine 32-bit words.
struct ShaderTextureRecord
{
    int32_t textureID = 0;          // the bound texture (0: none)
    int32_t dimension = 0;          // of the bound texture
    int32_t declaredDimension = 1;  // of the property (1: any)
    int32_t extra = 0;              // texture-specific value taken from the texture
    int32_t multisampled = 0;       // multisampled binding (0 or 1)
    int32_t defaultNameID = -1;     // name id of the property's default texture
    int32_t companions[3] = {-1, -1, -1};  // "_ST", "_TexelSize", "_HDR" vector index minus the first vector's
};
static_assert(sizeof(ShaderTextureRecord) == 36, "the texture record is nine words");

enum TextureCompanion
{
    kTextureCompanionST = 0,
    kTextureCompanionTexelSize = 1,
    kTextureCompanionHDR = 2,
};

// The name ids of a texture property and its companions; -1 where the caller does not know them (the
// sheet then derives the companion's name from the property's).
struct ShaderTexturePropertyNames
{
    int32_t name = -1;
    int32_t companions[3] = {-1, -1, -1};

    ShaderTexturePropertyNames() = default;
    explicit ShaderTexturePropertyNames(int32_t id) : name(id) {}
};

// What the sheet reads of a texture object; textures implement it.
class ShaderTextureSource
{
public:
    virtual ~ShaderTextureSource() {}
    virtual int32_t GetOwnTextureID() const = 0;       // its own texture id
    virtual int32_t GetSamplingTextureID() const = 0;  // the id used for sampling
    virtual int32_t GetDimension() const = 0;
    virtual int32_t GetGPUWidth() const = 0;
    virtual int32_t GetGPUHeight() const = 0;
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual float GetTexelSizeX() const = 0;
    virtual float GetTexelSizeY() const = 0;
    // The decode vector of its HDR mode, with its colour-space flag when activeSpaceLinear, else 0.
    virtual Vector4f GetHDRDecodeValues(bool activeSpaceLinear) const = 0;
    virtual bool IsTreatedAsUnbound() const { return false; }
    virtual int32_t IsMultisampledBinding() const { return 0; }
    virtual int32_t GetExtraValue() const { return 0; }
};

// A texture binding given by value.
struct ShaderTextureValues
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    int32_t extra = 0;
    int32_t multisampled = 0;
    Vector4f texelSize = Vector4f(1, 1, 1, 1);
    Vector4f hdrDecode = Vector4f(1, 1, 0, 0);
};

// A declared texture property's default: the default texture's name and the expected dimension.
struct ShaderTextureDefault
{
    int32_t defaultNameID = -1;
    int32_t dimension = kTexDimAny;
};

// A material's saved values by property name id.
struct SavedTextureEnv
{
    Vector2f scale = Vector2f(1, 1);
    Vector2f offset = Vector2f(0, 0);
    int32_t textureInstanceID = 0;
};
struct SavedShaderProperties
{
    std::map<int32_t, SavedTextureEnv> textures;
    std::map<int32_t, float> floats;
    std::map<int32_t, Vector4f> colors;
};
// Copies the entries of another material's saved values whose names are missing here; existing ones
// stay. True when anything was copied.
bool MergeSavedShaderProperties(SavedShaderProperties& into, const SavedShaderProperties& from);
// The texture object of a saved texture reference, or null.
typedef const ShaderTextureSource* (*SavedTextureResolver)(int32_t instanceID);

// The colour conversions of gamma-flagged values.
float GammaToLinearSpaceValue(float value);
float LinearToGammaSpaceValue(float value);

// Writes words 0 and 1 of a texture record; a non-empty binding whose dimension is not the declared
// one (unless that is "any") posts an error and is written anyway; then words 3 and 4.
void WriteTextureBinding(ShaderTextureRecord& record, int32_t textureID, int32_t dimension, int32_t extra, int32_t multisampled, const char* propertyName);

class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    explicit ShaderPropertySheet(MemLabelId label);
    ShaderPropertySheet(const ShaderPropertySheet& other, MemLabelId label);
    virtual ~ShaderPropertySheet();

    virtual bool HasDynamicProperties() const { return false; }

    // --- Look-ups (-1 when absent) ------------------------------------------------------------
    int FindPropertyIndex(int32_t name, int type) const { return LocateProperty(name, type).index; }
    // FindPropertyIndex with the property's offset and array size (its descriptor without the flags;
    // 0 when absent), given by value so that callers keep both in registers.
    struct Location
    {
        int index;
        uint32_t layout;
    };
    [[gnu::always_inline]] Location LocateProperty(int32_t name, int type) const
    {
        if (m_NameTable.empty())
            return LocatePropertyLinear(name, type);
        const uint64_t key = NameTableKey(name, type);
        const size_t mask = m_NameTable.size() - 1;
        for (size_t slot = NameTableSlot(name, type, mask);; slot = (slot + 1) & mask)
        {
            const NameTableEntry& entry = m_NameTable[slot];
            if (entry.key == 0)
                return {-1, 0};
            if (entry.key == key)
                return {m_Bounds[type] + entry.indexInType, entry.layout};
        }
    }
    int FindFloatProperty(int32_t name) const { return FindOffset(name, kShaderPropertyFloat); }
    int FindVectorProperty(int32_t name) const { return FindOffset(name, kShaderPropertyVector); }
    int FindMatrixProperty(int32_t name) const { return FindOffset(name, kShaderPropertyMatrix); }
    int FindTextureProperty(int32_t name) const { return FindOffset(name, kShaderPropertyTexture); }
    int FindBufferProperty(int32_t name) const { return FindOffset(name, kShaderPropertyBuffer); }
    bool HasProperty(int32_t name) const;
    // The value at a property index, converted back from linear for gamma-flagged properties.
    float GetFloat(int index) const;
    Vector4f GetVector(int index) const;

    // --- Writers --------------------------------------------------------------------------------
    void SetFloat(int32_t name, uint32_t flags, float value);
    void SetVector(int32_t name, const Vector4f& value, uint32_t flags);
    void SetMatrix(int32_t name, const Matrix4x4f& value, uint32_t flags);
    void SetBuffer(int32_t name, int32_t buffer, uint32_t flags);
    void SetVectorComponent(int32_t name, int component, const Vector4f& defaultValue, uint32_t flags, float value);
    // Count elements from source (zeroes when null); 0 does nothing (-1), 1024 or more is capped to
    // 1023 with a warning, and an existing smaller array keeps its size with a warning. The index.
    int SetArray(int32_t name, int type, const void* source, int count);

    void SetTexture(const ShaderTexturePropertyNames& names, const ShaderTextureSource* texture);
    void SetTextureForSampling(const ShaderTexturePropertyNames& names, const ShaderTextureSource* texture);
    void SetTextureWithScaleOffset(const ShaderTexturePropertyNames& names, const ShaderTextureSource* texture, const Vector2f& scale, const Vector2f& offset);
    void SetTextureForSamplingWithScaleOffset(const ShaderTexturePropertyNames& names, const ShaderTextureSource* texture, const Vector2f& scale, const Vector2f& offset);
    // Scale and offset within 1e-6 of (1, 1) and (0, 0) are stored exactly so.
    void SetTextureScaleOffset(const ShaderTexturePropertyNames& names, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(const ShaderTexturePropertyNames& names, int component, float value);
    void SetTextureById(const ShaderTexturePropertyNames& names, int32_t textureID, int32_t width, int32_t height, float texelX, float texelY);
    void SetTextureValues(const ShaderTexturePropertyNames& names, const ShaderTextureValues* values);
    void SetTextureParams(int32_t name, int32_t textureID, int32_t dimension, int32_t extra);
    void SetTextureRecord(const ShaderTexturePropertyNames& names, const ShaderTextureRecord& record);
    // Adds a texture property (no search) with its three companions; the value offset.
    int AddTexture(const ShaderTexturePropertyNames& names, const ShaderTextureDefault* defaultTexture);
    void CopyTextureFrom(const ShaderTexturePropertyNames& names, const ShaderPropertySheet& source);
    void ClearTextureReferences(int32_t textureID);

    // --- Whole sheet ----------------------------------------------------------------------------
    void CopyFrom(const ShaderPropertySheet& other);
    void Clear(bool keepMemory);
    void Reserve(int count);
    void ReserveValueBytes(size_t bytes);
    uint32_t ComputeHash();
    uint32_t GetValueHash() const { return m_ValueHash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    size_t GetFlatSize() const;
    void WriteFlat(void* buffer) const;
    // Replaces the sheet by a flat form of size bytes; false (sheet unchanged) when the form is not
    // consistent.
    [[nodiscard]] bool ReadFlat(const void* buffer, size_t size);

    // --- Saved material values ------------------------------------------------------------------
    void ApplySavedProperties(const SavedShaderProperties& saved, SavedTextureResolver resolve);
    // Adds the values the saved maps lack; true when anything was added.
    bool AddMissingSavedProperties(SavedShaderProperties& saved) const;

    // --- Raw access -----------------------------------------------------------------------------
    int GetPropertyCount() const { return m_Bounds[kShaderPropertyTypeCount]; }
    int GetTypeBegin(int type) const { return m_Bounds[type]; }
    int GetTypeEnd(int type) const { return m_Bounds[type + 1]; }
    const int32_t* GetBounds() const { return m_Bounds; }
    int32_t GetName(int index) const { return m_Names[index]; }
    uint32_t GetDescriptor(int index) const { return m_Descriptors[index]; }
    static int GetOffset(uint32_t descriptor) { return int(descriptor & kShaderPropertyOffsetMask); }
    static int GetArraySize(uint32_t descriptor) { return int((descriptor >> kShaderPropertyArraySizeShift) & kShaderPropertyArraySizeMask); }
    const uint8_t* GetValueBytes() const { return m_Values.data(); }
    size_t GetValueByteCount() const { return m_Values.size(); }
    const float* GetFloatValue(int index) const { return reinterpret_cast<const float*>(m_Values.data() + GetOffset(m_Descriptors[index])); }
    const Vector4f* GetVectorValue(int index) const { return reinterpret_cast<const Vector4f*>(m_Values.data() + GetOffset(m_Descriptors[index])); }
    const Matrix4x4f* GetMatrixValue(int index) const { return reinterpret_cast<const Matrix4x4f*>(m_Values.data() + GetOffset(m_Descriptors[index])); }
    const ShaderTextureRecord* GetTextureValue(int index) const { return reinterpret_cast<const ShaderTextureRecord*>(m_Values.data() + GetOffset(m_Descriptors[index])); }
    const int32_t* GetBufferValue(int index) const { return reinterpret_cast<const int32_t*>(m_Values.data() + GetOffset(m_Descriptors[index])); }

    static size_t GetElementSize(int type);
    // The first index in [begin, end) whose name is the given one, or -1; eight names per step.
    static int FindNameIndex(const int32_t* names, int begin, int end, int32_t name)
    {
        int i = begin;
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi32(name);
        for (; i + 8 <= end; i += 8)
        {
            const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i)), wanted);
            const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i + 4)), wanted);
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_packs_epi32(low, high)));
            if (mask != 0)
                return i + std::countr_zero(mask) / 2;
        }
#endif
        for (; i < end; ++i)
            if (names[i] == name)
                return i;
        return -1;
    }

protected:
    // Sheets of this many properties or more also keep their names in an open-addressed table of
    // (name, type) to the index within the type's range, which AddProperty never shifts (it appends at
    // the end of a range), and to the offset and array size, which never change. An entry's key is
    // the name in the high word and the type plus one below (0: an empty slot); the table is at most
    // half full and holds the first index of a name, as the linear search finds it.
    enum { kNameTableMinCount = 8 };
    static constexpr uint32_t kNameTableLayoutMask = kShaderPropertyOffsetMask | (uint32_t(kShaderPropertyArraySizeMask) << kShaderPropertyArraySizeShift);
    struct NameTableEntry
    {
        uint64_t key;
        int32_t indexInType;
        uint32_t layout;
    };
    static uint64_t NameTableKey(int32_t name, int type) { return (uint64_t(uint32_t(name)) << 32) | uint64_t(uint32_t(type) + 1); }
    static size_t NameTableSlot(int32_t name, int type, size_t mask) { return size_t((uint32_t(name) * 0x9E3779B1u) ^ (uint32_t(type) * 0x85EBCA77u)) & mask; }
    // LocateProperty in a sheet without the table.
    Location LocatePropertyLinear(int32_t name, int type) const;
    // Adds the entry unless the table holds the name and type already (an earlier index).
    void InsertNameTableEntry(int32_t name, int type, int indexInType, uint32_t descriptor);
    // Rebuilds the table from the names (drops it below kNameTableMinCount properties).
    void RebuildNameTable();

    // Appends a property of the type (array size count) at the end of its type range; the index.
    int AddProperty(int type, int32_t name, int count);
    int FindOrAdd(int type, int32_t name, uint32_t flags, int count = 1);
    int FindOffset(int32_t name, int type) const;
    ShaderTextureRecord& TextureAt(int offset) { return *reinterpret_cast<ShaderTextureRecord*>(m_Values.data() + offset); }
    int FindOrAddTexture(const ShaderTexturePropertyNames& names);
    void WriteCompanion(int textureOffset, int companion, const ShaderTexturePropertyNames& names, const Vector4f& value);
    void BindTexture(const ShaderTexturePropertyNames& names, const ShaderTextureSource* texture, bool forSampling);

    int32_t m_Bounds[kShaderPropertyTypeCount + 1];
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
    dynamic_array<NameTableEntry> m_NameTable;
    uint32_t m_ValueHash;
    uint32_t m_LayoutHash;
};

// Copy on write: a sheet shared with another holder (reference count above 1) is replaced by a
// private copy under the label, and the shared one loses this holder's reference; an empty slot gets
// a new empty sheet under the label. The private sheet.
ShaderPropertySheet* UnshareShaderPropertySheet(ShaderPropertySheet*& sheet, MemLabelId label);

// The per-draw sheet of the render loops: new floats, vectors and matrices wait in a pending list
// (their value space already reserved at the end of the values) and are inserted in one pass by
// CommitPending before the sheet goes to the device.
class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    struct PendingProperty
    {
        uint32_t type;
        int32_t name;
        uint32_t descriptor;
    };

    explicit DynamicPropertySheet(MemLabelId label);

    bool HasDynamicProperties() const override { return !m_Pending.empty(); }

    // Reserves the value (one element of a float, vector or matrix, zeroed) and appends a pending
    // record; the value offset.
    int AddPending(int type, int32_t name, bool gamma);
    // The index of the first pending record of that name and type, or -1.
    int FindPending(int32_t name, int type) const;
    const PendingProperty& GetPending(int index) const { return m_Pending[index]; }
    int GetPendingCount() const { return int(m_Pending.size()); }
    uint8_t* GetValueBytesForWrite() { return m_Values.data(); }
    void CommitPending();

private:
    dynamic_array<PendingProperty> m_Pending;
};
