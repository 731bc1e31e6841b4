/*
 * Stores shader property values as parallel name and descriptor arrays, grouped by type, plus one
 * byte buffer that the descriptors point into. Setters find or add an entry, then write at its
 * byte offset; adding appends bytes, so offsets stay fixed while entry indices and buffer
 * addresses can change. A texture property is a record that refers to companion vectors for scale
 * and offset, texel size and HDR decoding. A hash table speeds up name lookup on larger sheets and
 * is derived from the arrays. Hashes are refreshed on request, not by the setters. The dynamic
 * sheet collects new entries and merges them into the arrays in one pass.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/xxHash32.h"

namespace
{
    const uint32_t kShaderHashSeed = 0x8F37154B;
    // Bytes per element, indexed by property type; an array property takes this size times its
    // count.
    const size_t kElementSizes[kShaderPropertyTypeCount] = {4, 16, 64, 36, 4};
    const char* const kCompanionSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};

    bool IsLinear() { return GetActiveColorSpace() == kLinearColorSpace; }

    // Each pair snaps as a whole: a scale of (1.0000005, 1) becomes exactly (1, 1), but
    // (1.0000005, 2) is kept as given because y is not near 1.
    Vector4f SnapScaleOffset(const Vector2f& scale, const Vector2f& offset)
    {
        Vector4f value(scale.x, scale.y, offset.x, offset.y);
        if (std::fabs(scale.x - 1.0f) <= 1e-6f && std::fabs(scale.y - 1.0f) <= 1e-6f)
            value.x = value.y = 1.0f;
        if (std::fabs(offset.x) <= 1e-6f && std::fabs(offset.y) <= 1e-6f)
            value.z = value.w = 0.0f;
        return value;
    }

    const char* NameText(int32_t name)
    {
        FastPropertyName property;
        property.index = name;
        return property.GetName();
    }
}

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    // Values outside 0 to 6 give an empty text, so the error message can print whatever dimension
    // it is handed.
    return dimension >= 0 && dimension <= 6 ? kNames[dimension] : "";
}

float GammaToLinearSpaceValue(float value)
{
    // Negative values take this linear branch too and keep their sign. Between here and 1 the sRGB
    // curve applies, so 0.5 becomes about 0.214; above 1 a plain 2.2 power takes over, so 2
    // becomes about 4.59.
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

float LinearToGammaSpaceValue(float value)
{
    // Negative input ends at 0 here, although the opposite conversion keeps the sign.
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
    // Returned directly so that 1 stays exactly 1, with no rounding from pow.
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454547f);
}

void WriteTextureBinding(ShaderTextureRecord& record, int32_t textureID, int32_t dimension, int32_t extra, int32_t multisampled, const char* propertyName)
{
    record.textureID = textureID;
    record.dimension = dimension;
    // A mismatch is reported but does not stop the assignment. Unbinding, with both ID and
    // dimension 0, skips the check, as does a property declared as kTexDimAny.
    if ((textureID != 0 || dimension != 0) && record.declaredDimension != kTexDimAny && record.declaredDimension != dimension)
        ErrorStringFormat("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                          GetTextureDimensionName(dimension), GetTextureDimensionName(record.declaredDimension), propertyName);
    record.extra = extra;
    // Only the value 1 counts as multisampled; other values are stored as 0.
    record.multisampled = multisampled == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : ThreadSharedObject<ShaderPropertySheet>(label)
    , m_Names(label)
    , m_Descriptors(label)
    , m_Values(label)
    , m_NameTable(label)
    , m_ValueHash(0)
    , m_LayoutHash(0)
{
    for (int32_t& bound : m_Bounds)
        bound = 0;
}

ShaderPropertySheet::ShaderPropertySheet(const ShaderPropertySheet& other, MemLabelId label)
    : ShaderPropertySheet(label)
{
    // The delegated constructor has already set up empty arrays under the new label, so the copy
    // uses its own label and not that of the source.
    CopyFrom(other);
}

ShaderPropertySheet::~ShaderPropertySheet() {}

size_t ShaderPropertySheet::GetElementSize(int type) { return kElementSizes[type]; }

int ShaderPropertySheet::FindOffset(int32_t name, int type) const
{
    const int index = FindPropertyIndex(name, type);
    // Returns a byte offset into m_Values, not an entry index. The offset survives later
    // additions, whereas the index may not.
    return index < 0 ? -1 : GetOffset(m_Descriptors[index]);
}

bool ShaderPropertySheet::HasProperty(int32_t name) const
{
    // Scans across all types, which a lookup that needs a type cannot do in one step.
    for (int i = 0; i < GetPropertyCount(); ++i)
        if (m_Names[i] == name)
            return true;
    return false;
}

// Takes an index into the whole sheet, not within the float range. A gamma-flagged value is held
// in linear form while the linear colour space is active, so it is converted back here: a stored
// 0.214 reads as about 0.5.
float ShaderPropertySheet::GetFloat(int index) const
{
    float value = *GetFloatValue(index);
    if ((m_Descriptors[index] & kShaderPropertyGammaFlag) && IsLinear())
        value = LinearToGammaSpaceValue(value);
    return value;
}

Vector4f ShaderPropertySheet::GetVector(int index) const
{
    Vector4f value = *GetVectorValue(index);
    if ((m_Descriptors[index] & kShaderPropertyGammaFlag) && IsLinear())
    {
        // w is left alone, matching SetVector, which does not convert it either.
        value.x = LinearToGammaSpaceValue(value.x);
        value.y = LinearToGammaSpaceValue(value.y);
        value.z = LinearToGammaSpaceValue(value.z);
    }
    return value;
}

// Inserts the entry at the end of its type's range. With bounds {0,2,3,3,3,3}, adding to type 0
// returns index 2 and gives {0,3,4,4,4,4}, so the entry that was at 2 is now at 3. Indices held
// for higher types are stale after this call.
int ShaderPropertySheet::AddProperty(int type, int32_t name, int count)
{
    const int index = m_Bounds[type + 1];
    for (int t = type + 1; t <= kShaderPropertyTypeCount; ++t)
        m_Bounds[t]++;
    // The bytes go to the end of the buffer whatever the type, so existing descriptors keep their
    // offsets. Pointers into the buffer may be invalid after the resize.
    const size_t offset = m_Values.size();
    const uint32_t descriptor = uint32_t(offset) | (uint32_t(count) << kShaderPropertyArraySizeShift);
    m_Names.insert(m_Names.begin() + index, name);
    m_Descriptors.insert(m_Descriptors.begin() + index, descriptor);
    m_Values.resize_initialized(offset + size_t(count) * kElementSizes[type], 0, true);
    const int propertyCount = GetPropertyCount();
    // Keeps the table at most half full. An empty table also lands here, and the rebuild then
    // decides whether the sheet is large enough to have one.
    if (size_t(propertyCount) * 2 > m_NameTable.size())
        RebuildNameTable();
    else
        InsertNameTableEntry(name, type, index - m_Bounds[type], descriptor);
    return index;
}

ShaderPropertySheet::Location ShaderPropertySheet::LocatePropertyLinear(int32_t name, int type) const
{
    const int index = FindNameIndex(m_Names.data(), m_Bounds[type], m_Bounds[type + 1], name);
    // Masked in the same way as the table entries, so both ways of looking up return the same
    // layout bits.
    return {index, index >= 0 ? m_Descriptors[size_t(index)] & kNameTableLayoutMask : 0};
}

// Stores the position within the type, not in the sheet. Adding to a lower type shifts the sheet
// index but not this one, and new entries go to the end of their type, so older table entries stay
// right.
void ShaderPropertySheet::InsertNameTableEntry(int32_t name, int type, int indexInType, uint32_t descriptor)
{
    const uint64_t key = NameTableKey(name, type);
    const size_t mask = m_NameTable.size() - 1;
    // Linear probing with wrap-around; the mask works because the size is a power of two. The loop
    // ends because the table keeps free slots.
    for (size_t slot = NameTableSlot(name, type, mask);; slot = (slot + 1) & mask)
    {
        NameTableEntry& entry = m_NameTable[slot];
        if (entry.key == 0)
        {
            entry = {key, indexInType, descriptor & kNameTableLayoutMask};
            return;
        }
        // The same name and type can occur twice when an entry was added without a search; the
        // first one inserted stays the one that is found.
        if (entry.key == key)
            return;
    }
}

void ShaderPropertySheet::RebuildNameTable()
{
    const int count = GetPropertyCount();
    // Small sheets go without a table.
    if (count < kNameTableMinCount)
    {
        m_NameTable.clear_dealloc();
        return;
    }
    size_t size = 16;
    // Leaves at least four slots per property. For 20 properties the size goes 16, 32, 64, 128;
    // that table then serves up to 64 properties, and the 65th causes the next rebuild.
    while (size < size_t(count) * 4)
        size *= 2;
    m_NameTable.resize_uninitialized(size);
    // A key of 0 marks a free slot, so the uninitialised memory must be zeroed before the first
    // insertion.
    std::memset(static_cast<void*>(m_NameTable.data()), 0, size * sizeof(NameTableEntry));
    for (int type = 0; type < kShaderPropertyTypeCount; ++type)
        for (int i = m_Bounds[type]; i < m_Bounds[type + 1]; ++i)
            InsertNameTableEntry(m_Names[size_t(i)], type, i - m_Bounds[type], m_Descriptors[size_t(i)]);
}

// The count matters only for a new entry; an existing one keeps its size, which callers have to
// check. With kShaderPropertyFlagNoSearch the caller vouches that the name is not there yet,
// otherwise a second entry is added.
int ShaderPropertySheet::FindOrAdd(int type, int32_t name, uint32_t flags, int count)
{
    if ((flags & kShaderPropertyFlagNoSearch) == 0)
    {
        const int index = FindPropertyIndex(name, type);
        if (index >= 0)
            return index;
    }
    return AddProperty(type, name, count);
}

void ShaderPropertySheet::SetFloat(int32_t name, uint32_t flags, float value)
{
    const int index = FindOrAdd(kShaderPropertyFloat, name, flags);
    // The flag has to be set before the test below so that this very value is converted. It stays
    // on the property, so later calls without the colour flag convert as well.
    if (flags & kShaderPropertyFlagColor)
        m_Descriptors[index] |= kShaderPropertyGammaFlag;
    if ((m_Descriptors[index] & kShaderPropertyGammaFlag) && IsLinear())
        value = GammaToLinearSpaceValue(value);
    // The buffer address is taken after FindOrAdd, because adding the property can move the
    // buffer.
    std::memcpy(m_Values.data() + GetOffset(m_Descriptors[index]), &value, sizeof(value));
}

void ShaderPropertySheet::SetVector(int32_t name, const Vector4f& value, uint32_t flags)
{
    const int index = FindOrAdd(kShaderPropertyVector, name, flags);
    if (flags & kShaderPropertyFlagColor)
        m_Descriptors[index] |= kShaderPropertyGammaFlag;
    Vector4f stored = value;
    if ((m_Descriptors[index] & kShaderPropertyGammaFlag) && IsLinear())
    {
        stored.x = GammaToLinearSpaceValue(stored.x);
        stored.y = GammaToLinearSpaceValue(stored.y);
        stored.z = GammaToLinearSpaceValue(stored.z);
    }
    std::memcpy(m_Values.data() + GetOffset(m_Descriptors[index]), &stored, sizeof(stored));
}

void ShaderPropertySheet::SetMatrix(int32_t name, const Matrix4x4f& value, uint32_t flags)
{
    const int index = FindOrAdd(kShaderPropertyMatrix, name, flags);
    std::memcpy(m_Values.data() + GetOffset(m_Descriptors[index]), &value, sizeof(value));
}

void ShaderPropertySheet::SetBuffer(int32_t name, int32_t buffer, uint32_t flags)
{
    const int index = FindOrAdd(kShaderPropertyBuffer, name, flags);
    std::memcpy(m_Values.data() + GetOffset(m_Descriptors[index]), &buffer, sizeof(buffer));
}

// Changes one component and keeps the other three. For a new property those come from
// defaultValue, which is stored as given, without gamma conversion.
void ShaderPropertySheet::SetVectorComponent(int32_t name, int component, const Vector4f& defaultValue, uint32_t flags, float value)
{
    int index = (flags & kShaderPropertyFlagNoSearch) ? -1 : FindPropertyIndex(name, kShaderPropertyVector);
    if (index < 0)
    {
        index = AddProperty(kShaderPropertyVector, name, 1);
        std::memcpy(m_Values.data() + GetOffset(m_Descriptors[index]), &defaultValue, sizeof(defaultValue));
    }
    if (flags & kShaderPropertyFlagColor)
        m_Descriptors[index] |= kShaderPropertyGammaFlag;
    // Component 3 is not converted, in line with SetVector.
    if (component != 3 && (m_Descriptors[index] & kShaderPropertyGammaFlag) && IsLinear())
        value = GammaToLinearSpaceValue(value);
    float* components = reinterpret_cast<float*>(m_Values.data() + GetOffset(m_Descriptors[index]));
    components[component & 3] = value;
}

// Returns the entry index, or -1 without adding anything when the count is not positive. Values
// are stored as given, with no gamma conversion.
int ShaderPropertySheet::SetArray(int32_t name, int type, const void* source, int count)
{
    if (count <= 0)
        return -1;
    if (count > kShaderPropertyMaxArraySize)
    {
        WarningStringFormat("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", NameText(name), count, (int)kShaderPropertyMaxArraySize);
        count = kShaderPropertyMaxArraySize;
    }
    const int index = FindOrAdd(type, name, 0, count);
    // The first call fixes the array size, because other values may follow it in the buffer. After
    // a first call with 10 elements, a call with 16 warns and writes 10, while one with 4 writes 4
    // and leaves elements 4 to 9 as they were.
    const int existing = GetArraySize(m_Descriptors[index]);
    if (existing < count)
    {
        WarningStringFormat("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", NameText(name), count, existing);
        count = existing;
    }
    uint8_t* destination = m_Values.data() + GetOffset(m_Descriptors[index]);
    const size_t bytes = size_t(count) * kElementSizes[type];
    // A null source clears the elements instead of copying.
    if (source != nullptr)
        std::memcpy(destination, source, bytes);
    else
        std::memset(destination, 0, bytes);
    return index;
}

// --- Textures ----------------------------------------------------------------------------------

int ShaderPropertySheet::AddTexture(const ShaderTexturePropertyNames& names, const ShaderTextureDefault* defaultTexture)
{
    const int index = AddProperty(kShaderPropertyTexture, names.name, 1);
    const int offset = GetOffset(m_Descriptors[index]);
    ShaderTextureRecord record;
    if (defaultTexture != nullptr)
    {
        record.declaredDimension = defaultTexture->dimension;
        record.defaultNameID = defaultTexture->defaultNameID;
    }
    TextureAt(offset) = record;
    // An identity transform: scale 1, offset 0.
    WriteCompanion(offset, kTextureCompanionST, names, Vector4f(1, 1, 0, 0));
    WriteCompanion(offset, kTextureCompanionTexelSize, names, Vector4f(1, 1, 1, 1));
    WriteCompanion(offset, kTextureCompanionHDR, names, Vector4f(1, 1, 0, 0));
    return offset;
}

int ShaderPropertySheet::FindOrAddTexture(const ShaderTexturePropertyNames& names)
{
    const int offset = FindTextureProperty(names.name);
    return offset >= 0 ? offset : AddTexture(names, nullptr);
}

// Writes a vector that belongs to a texture, creating it and linking it to the record on first
// use. Later calls go through the stored link without a name lookup.
void ShaderPropertySheet::WriteCompanion(int textureOffset, int companion, const ShaderTexturePropertyNames& names, const Vector4f& value)
{
    if (TextureAt(textureOffset).companions[companion] == -1)
    {
        int32_t id = names.companions[companion];
        // Without a ready-made ID the name is built from the texture's: "_MainTex" with the first
        // suffix gives "_MainTex_ST".
        if (id == -1)
        {
            core::string text(NameText(names.name));
            text += kCompanionSuffixes[companion];
            FastPropertyName property;
            property.Init(text.c_str());
            id = property.index;
        }
        const int index = FindOrAdd(kShaderPropertyVector, id, 0);
        // Marks the vector as derived from a texture, so AddMissingSavedProperties does not save
        // it as a colour.
        m_Descriptors[index] |= kShaderPropertyCompanionFlag;
        // The value buffer may have moved: take the record again.
        TextureAt(textureOffset).companions[companion] = index - m_Bounds[kShaderPropertyVector];
    }
    const int index = m_Bounds[kShaderPropertyVector] + TextureAt(textureOffset).companions[companion];
    std::memcpy(m_Values.data() + GetOffset(m_Descriptors[index]), &value, sizeof(value));
}

// Writes the binding, the texel size and the HDR decode values together, so none is left over from
// the previous texture. The scale and offset vector is not written again for an existing property.
void ShaderPropertySheet::BindTexture(const ShaderTexturePropertyNames& names, const ShaderTextureSource* texture, bool forSampling)
{
    const int offset = FindOrAddTexture(names);
    const char* name = NameText(names.name);
    Vector4f texel(1, 1, 1, 1);
    Vector4f hdr(1, 1, 0, 0);
    // A null or unbound texture clears the binding but keeps the property, and the vectors get the
    // neutral values set above.
    if (texture == nullptr || texture->IsTreatedAsUnbound())
        WriteTextureBinding(TextureAt(offset), 0, 0, 0, 0, name);
    else
    {
        // forSampling picks which ID and which width and height are used; the texel size in x and
        // y comes from the same getters either way.
        const int32_t id = forSampling ? texture->GetSamplingTextureID() : texture->GetOwnTextureID();
        WriteTextureBinding(TextureAt(offset), id, texture->GetDimension(), texture->GetExtraValue(), texture->IsMultisampledBinding(), name);
        const int32_t width = forSampling ? texture->GetDataWidth() : texture->GetGPUWidth();
        const int32_t height = forSampling ? texture->GetDataHeight() : texture->GetGPUHeight();
        texel = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(width), float(height));
        // Depends on the colour space active at this moment, so a later switch needs the texture
        // to be bound again.
        hdr = texture->GetHDRDecodeValues(IsLinear());
    }
    WriteCompanion(offset, kTextureCompanionTexelSize, names, texel);
    WriteCompanion(offset, kTextureCompanionHDR, names, hdr);
}

void ShaderPropertySheet::SetTexture(const ShaderTexturePropertyNames& names, const ShaderTextureSource* texture) { BindTexture(names, texture, false); }
void ShaderPropertySheet::SetTextureForSampling(const ShaderTexturePropertyNames& names, const ShaderTextureSource* texture) { BindTexture(names, texture, true); }

void ShaderPropertySheet::SetTextureWithScaleOffset(const ShaderTexturePropertyNames& names, const ShaderTextureSource* texture, const Vector2f& scale, const Vector2f& offset)
{
    BindTexture(names, texture, false);
    SetTextureScaleOffset(names, scale, offset);
}

void ShaderPropertySheet::SetTextureForSamplingWithScaleOffset(const ShaderTexturePropertyNames& names, const ShaderTextureSource* texture, const Vector2f& scale, const Vector2f& offset)
{
    BindTexture(names, texture, true);
    SetTextureScaleOffset(names, scale, offset);
}

void ShaderPropertySheet::SetTextureScaleOffset(const ShaderTexturePropertyNames& names, const Vector2f& scale, const Vector2f& offset)
{
    // Creates the texture property if it is missing, so scale and offset can be set before any
    // texture is bound.
    const int textureOffset = FindOrAddTexture(names);
    WriteCompanion(textureOffset, kTextureCompanionST, names, SnapScaleOffset(scale, offset));
}

// Components 0 and 1 are the scale, 2 and 3 the offset. The current four values are read, one is
// replaced and all are written back: setting component 2 to 0.5 on a new property stores (1, 1,
// 0.5, 0).
void ShaderPropertySheet::SetTextureScaleOffsetComponent(const ShaderTexturePropertyNames& names, int component, float value)
{
    Vector4f current(1, 1, 0, 0);
    const int textureOffset = FindTextureProperty(names.name);
    if (textureOffset >= 0 && TextureAt(textureOffset).companions[kTextureCompanionST] != -1)
        current = *GetVectorValue(m_Bounds[kShaderPropertyVector] + TextureAt(textureOffset).companions[kTextureCompanionST]);
    current[component & 3] = value;
    SetTextureScaleOffset(names, Vector2f(current.x, current.y), Vector2f(current.z, current.w));
}

void ShaderPropertySheet::SetTextureById(const ShaderTexturePropertyNames& names, int32_t textureID, int32_t width, int32_t height, float texelX, float texelY)
{
    const int offset = FindOrAddTexture(names);
    const char* name = NameText(names.name);
    Vector4f texel(1, 1, 1, 1);
    if (textureID != 0)
    {
        // A bare ID carries no dimension, so it is bound as a 2D texture without multisampling.
        WriteTextureBinding(TextureAt(offset), textureID, kTexDim2D, 0, 0, name);
        texel = Vector4f(texelX, texelY, float(width), float(height));
    }
    else
        WriteTextureBinding(TextureAt(offset), 0, 0, 0, 0, name);
    WriteCompanion(offset, kTextureCompanionTexelSize, names, texel);
    WriteCompanion(offset, kTextureCompanionHDR, names, Vector4f(1, 1, 0, 0));
}

void ShaderPropertySheet::SetTextureValues(const ShaderTexturePropertyNames& names, const ShaderTextureValues* values)
{
    const int offset = FindOrAddTexture(names);
    const char* name = NameText(names.name);
    // No values and a zero ID mean the same: unbind and restore the neutral vectors.
    if (values == nullptr || values->textureID == 0)
    {
        WriteTextureBinding(TextureAt(offset), 0, 0, 0, 0, name);
        WriteCompanion(offset, kTextureCompanionTexelSize, names, Vector4f(1, 1, 1, 1));
        WriteCompanion(offset, kTextureCompanionHDR, names, Vector4f(1, 1, 0, 0));
        return;
    }
    WriteTextureBinding(TextureAt(offset), values->textureID, values->dimension, values->extra, values->multisampled, name);
    WriteCompanion(offset, kTextureCompanionTexelSize, names, values->texelSize);
    WriteCompanion(offset, kTextureCompanionHDR, names, values->hdrDecode);
}

void ShaderPropertySheet::SetTextureParams(int32_t name, int32_t textureID, int32_t dimension, int32_t extra)
{
    // Takes just a name and creates no companion vectors, unlike the setters that go through
    // FindOrAddTexture. An existing record keeps its links.
    int offset = FindTextureProperty(name);
    if (offset < 0)
    {
        const int index = AddProperty(kShaderPropertyTexture, name, 1);
        offset = GetOffset(m_Descriptors[index]);
        TextureAt(offset) = ShaderTextureRecord();
    }
    WriteTextureBinding(TextureAt(offset), textureID, dimension, extra, 0, NameText(name));
}

void ShaderPropertySheet::SetTextureRecord(const ShaderTexturePropertyNames& names, const ShaderTextureRecord& record)
{
    const int offset = FindOrAddTexture(names);
    // Replaces the whole record, links included, with no dimension check. The companion indices in
    // it must therefore fit this sheet's vector range.
    TextureAt(offset) = record;
}

void ShaderPropertySheet::CopyTextureFrom(const ShaderTexturePropertyNames& names, const ShaderPropertySheet& source)
{
    const int sourceIndex = source.FindPropertyIndex(names.name, kShaderPropertyTexture);
    if (sourceIndex < 0)
        return;
    const ShaderTextureRecord sourceRecord = *source.GetTextureValue(sourceIndex);
    const int offset = FindOrAddTexture(names);
    ShaderTextureRecord record = sourceRecord;
    // The links are positions in the source sheet's vector range and mean nothing here, so they
    // are not carried over.
    record.companions[0] = record.companions[1] = record.companions[2] = -1;
    TextureAt(offset) = record;
    for (int companion = 0; companion < 3; ++companion)
    {
        if (sourceRecord.companions[companion] == -1)
            continue;
        // Turns the relative link into an index in the source sheet, from which the vector's name
        // and value are read.
        const int sourceVector = source.m_Bounds[kShaderPropertyVector] + sourceRecord.companions[companion];
        const int32_t vectorName = source.m_Names[sourceVector];
        SetVector(vectorName, *source.GetVectorValue(sourceVector), 0);
        // Looked up after SetVector, which may just have inserted the vector.
        const int index = FindPropertyIndex(vectorName, kShaderPropertyVector);
        const uint32_t copied = source.m_Descriptors[sourceVector] & (kShaderPropertyGammaFlag | kShaderPropertyCompanionFlag);
        // Takes the gamma and companion flags from the source and leaves the other bits, because
        // the offset belongs to this sheet's own buffer.
        m_Descriptors[index] = (m_Descriptors[index] & ~(kShaderPropertyGammaFlag | kShaderPropertyCompanionFlag)) | copied;
    }
}

void ShaderPropertySheet::ClearTextureReferences(int32_t textureID)
{
    for (int i = m_Bounds[kShaderPropertyTexture]; i < m_Bounds[kShaderPropertyTexture + 1]; ++i)
    {
        ShaderTextureRecord& record = TextureAt(GetOffset(m_Descriptors[i]));
        // Resets the binding only; the texel size and HDR vectors keep their values. The empty
        // name is not printed, because unbinding skips the dimension check.
        if (record.textureID == textureID)
            WriteTextureBinding(record, 0, 0, 0, 0, "");
    }
}

// --- Whole sheet -------------------------------------------------------------------------------

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    // Copying a sheet onto itself changes nothing and would make memcpy work on overlapping
    // memory.
    if (&other == this)
        return;
    std::memcpy(m_Bounds, other.m_Bounds, sizeof(m_Bounds));
    m_Names = other.m_Names;
    m_Descriptors = other.m_Descriptors;
    m_Values = other.m_Values;
    // The table holds positions and layout bits, not pointers, so a plain copy fits the copied
    // arrays.
    m_NameTable = other.m_NameTable;
    // Copied, not computed: they are as current as the other sheet's last ComputeHash.
    m_ValueHash = other.m_ValueHash;
    m_LayoutHash = other.m_LayoutHash;
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    for (int32_t& bound : m_Bounds)
        bound = 0;
    // Keeping the memory suits a sheet that is filled again soon; the other branch gives the
    // storage back.
    if (keepMemory)
    {
        m_Names.clear();
        m_Descriptors.clear();
        m_Values.clear();
        m_NameTable.clear();
    }
    else
    {
        m_Names.clear_dealloc();
        m_Descriptors.clear_dealloc();
        m_Values.clear_dealloc();
        m_NameTable.clear_dealloc();
    }
    m_ValueHash = 0;
    m_LayoutHash = 0;
}

// Covers the name and descriptor arrays; the value buffer is reserved separately with
// ReserveValueBytes.
void ShaderPropertySheet::Reserve(int count)
{
    (void)m_Names.reserve(size_t(count));
    (void)m_Descriptors.reserve(size_t(count));
}

void ShaderPropertySheet::ReserveValueBytes(size_t bytes) { (void)m_Values.reserve(bytes); }

uint32_t ShaderPropertySheet::ComputeHash()
{
    if (GetPropertyCount() == 0)
    {
        m_ValueHash = m_LayoutHash = 0;
        return 0;
    }
    // Chains three hashes, each seeding the next: names, then descriptors, then values. The middle
    // result is the layout hash, so two sheets that differ in values alone share it.
    const uint32_t names = ComputeXXHash32(m_Names.data(), m_Names.size() * sizeof(int32_t), kShaderHashSeed);
    m_LayoutHash = ComputeXXHash32(m_Descriptors.data(), m_Descriptors.size() * sizeof(uint32_t), names);
    m_ValueHash = ComputeXXHash32(m_Values.data(), m_Values.size(), m_LayoutHash);
    return m_ValueHash;
}

// 32 is the six bounds (24 bytes) plus two hashes (8), and a property adds 8 for its name and
// descriptor. Three properties with 36 value bytes take 36 + 24 + 32 = 92.
size_t ShaderPropertySheet::GetFlatSize() const { return m_Values.size() + 8 * size_t(GetPropertyCount()) + 32; }

// The buffer must hold GetFlatSize() bytes. The order is bounds, names, descriptors, values, value
// hash, layout hash; ReadFlat depends on it. The hashes are written as they stand, so ComputeHash
// has to run first if values changed.
void ShaderPropertySheet::WriteFlat(void* buffer) const
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const size_t n = size_t(GetPropertyCount());
    std::memcpy(out, m_Bounds, sizeof(m_Bounds));
    out += sizeof(m_Bounds);
    std::memcpy(out, m_Names.data(), 4 * n);
    out += 4 * n;
    std::memcpy(out, m_Descriptors.data(), 4 * n);
    out += 4 * n;
    std::memcpy(out, m_Values.data(), m_Values.size());
    out += m_Values.size();
    std::memcpy(out, &m_ValueHash, 4);
    std::memcpy(out + 4, &m_LayoutHash, 4);
}

bool ShaderPropertySheet::ReadFlat(const void* buffer, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    int32_t bounds[kShaderPropertyTypeCount + 1];
    if (size < sizeof(bounds) + 8)
        return false;
    std::memcpy(bounds, in, sizeof(bounds));
    // The bounds must start at 0 and not decrease, which also rules out a negative count below.
    if (bounds[0] != 0)
        return false;
    for (int t = 0; t < kShaderPropertyTypeCount; ++t)
        if (bounds[t + 1] < bounds[t])
            return false;
    const size_t n = size_t(bounds[kShaderPropertyTypeCount]);
    // Dividing the remaining size avoids multiplying a count taken from the data, which could
    // overflow.
    if (n > (size - sizeof(bounds) - 8) / 8)
        return false;
    // The value size is not stored; it is what the other parts leave. For 92 bytes and 3
    // properties: 92 - 24 - 24 - 8 = 36.
    const size_t valueBytes = size - sizeof(bounds) - 8 * n - 8;
    // The sheet is changed only from here on, so a false result leaves it as it was.
    std::memcpy(m_Bounds, bounds, sizeof(bounds));
    in += sizeof(bounds);
    m_Names.assign(reinterpret_cast<const int32_t*>(in), reinterpret_cast<const int32_t*>(in) + n);
    in += 4 * n;
    m_Descriptors.assign(reinterpret_cast<const uint32_t*>(in), reinterpret_cast<const uint32_t*>(in) + n);
    in += 4 * n;
    m_Values.assign(in, in + valueBytes);
    in += valueBytes;
    std::memcpy(&m_ValueHash, in, 4);
    std::memcpy(&m_LayoutHash, in + 4, 4);
    // The table is not part of the flat form and has to be built from the arrays just read.
    RebuildNameTable();
    return true;
}

// --- Saved material values ---------------------------------------------------------------------

void ShaderPropertySheet::ApplySavedProperties(const SavedShaderProperties& saved, SavedTextureResolver resolve)
{
    // Saved values for names the sheet lacks are skipped, so old entries add no properties.
    // Passing no flags leaves the gamma conversion to the flag already on the property.
    for (const auto& entry : saved.floats)
        if (FindPropertyIndex(entry.first, kShaderPropertyFloat) >= 0)
            SetFloat(entry.first, 0, entry.second);
    for (const auto& entry : saved.colors)
        if (FindPropertyIndex(entry.first, kShaderPropertyVector) >= 0)
            SetVector(entry.first, entry.second, 0);
    for (const auto& entry : saved.textures)
        if (FindPropertyIndex(entry.first, kShaderPropertyTexture) >= 0)
        {
            // Without a resolver or with an ID of 0 the texture is null: the property is unbound,
            // but its saved scale and offset still apply.
            const ShaderTextureSource* texture = resolve != nullptr && entry.second.textureInstanceID != 0 ? resolve(entry.second.textureInstanceID) : nullptr;
            SetTextureWithScaleOffset(ShaderTexturePropertyNames(entry.first), texture, entry.second.scale, entry.second.offset);
        }
}

bool ShaderPropertySheet::AddMissingSavedProperties(SavedShaderProperties& saved) const
{
    bool added = false;
    // GetFloat and GetVector undo the gamma conversion, so the saved numbers are in the form the
    // setters take. emplace leaves an entry that is already saved untouched.
    for (int i = m_Bounds[kShaderPropertyFloat]; i < m_Bounds[kShaderPropertyFloat + 1]; ++i)
        if (saved.floats.emplace(m_Names[i], GetFloat(i)).second)
            added = true;
    // Companion vectors are left out; scale and offset are saved with their texture below.
    for (int i = m_Bounds[kShaderPropertyVector]; i < m_Bounds[kShaderPropertyVector + 1]; ++i)
        if ((m_Descriptors[i] & kShaderPropertyCompanionFlag) == 0 && saved.colors.emplace(m_Names[i], GetVector(i)).second)
            added = true;
    for (int i = m_Bounds[kShaderPropertyTexture]; i < m_Bounds[kShaderPropertyTexture + 1]; ++i)
    {
        if (saved.textures.count(m_Names[i]) != 0)
            continue;
        // Records scale and offset but no texture, since a binding holds a texture ID and not the
        // instance ID that saved data uses.
        SavedTextureEnv env;
        const ShaderTextureRecord& record = *GetTextureValue(i);
        if (record.companions[kTextureCompanionST] != -1)
        {
            const Vector4f st = *GetVectorValue(m_Bounds[kShaderPropertyVector] + record.companions[kTextureCompanionST]);
            env.scale = Vector2f(st.x, st.y);
            env.offset = Vector2f(st.z, st.w);
        }
        saved.textures.emplace(m_Names[i], env);
        added = true;
    }
    return added;
}

bool MergeSavedShaderProperties(SavedShaderProperties& into, const SavedShaderProperties& from)
{
    bool added = false;
    // insert does not overwrite, so values already in the target win. The compound assignment runs
    // the insert even when added is already true.
    for (const auto& entry : from.textures)
        added |= into.textures.insert(entry).second;
    for (const auto& entry : from.floats)
        added |= into.floats.insert(entry).second;
    for (const auto& entry : from.colors)
        added |= into.colors.insert(entry).second;
    return added;
}

ShaderPropertySheet* UnshareShaderPropertySheet(ShaderPropertySheet*& sheet, MemLabelId label)
{
    if (sheet == nullptr)
    {
        sheet = VELTO_NEW(ShaderPropertySheet, label, label);
        return sheet;
    }
    // Copy on write: with other holders present, the caller gets its own copy and gives up its
    // share of the old sheet. A sheet with a single reference is returned as it is.
    if (sheet->GetRefCount() > 1)
    {
        ShaderPropertySheet* copy = VELTO_NEW(ShaderPropertySheet, label, *sheet, label);
        // Released after the copy, so the source stays alive while it is being read.
        sheet->Release();
        sheet = copy;
    }
    return sheet;
}

// --- Dynamic sheet -----------------------------------------------------------------------------

DynamicPropertySheet::DynamicPropertySheet(MemLabelId label)
    : ShaderPropertySheet(label)
    , m_Pending(label)
{
}

// Appends the value bytes at once but queues the name and descriptor, which avoids shifting the
// arrays for each addition. The returned offset stays valid after CommitPending. No search is made
// here, and the type must be below 3, because CommitPending counts just three types.
int DynamicPropertySheet::AddPending(int type, int32_t name, bool gamma)
{
    const size_t offset = m_Values.size();
    m_Values.resize_initialized(offset + GetElementSize(type), 0, true);
    uint32_t descriptor = uint32_t(offset) | (1u << kShaderPropertyArraySizeShift);
    if (gamma)
        descriptor |= kShaderPropertyGammaFlag;
    m_Pending.push_back(PendingProperty{uint32_t(type), name, descriptor});
    return int(offset);
}

// Searches the queue alone and returns a position in it, not a sheet index.
int DynamicPropertySheet::FindPending(int32_t name, int type) const
{
    for (size_t i = 0; i < m_Pending.size(); ++i)
        if (m_Pending[i].name == name && m_Pending[i].type == uint32_t(type))
            return int(i);
    return -1;
}

// Merges the queue in one pass. With bounds {0,2,3,3,4,4} and one entry of type 0 and two of type
// 1 waiting, the shifts are {0,1,3,3,3}, new entries go to 2 and to 4 and 5, and the bounds become
// {0,3,6,6,7,7}.
void DynamicPropertySheet::CommitPending()
{
    if (m_Pending.empty())
        return;
    int counts[3] = {0, 0, 0};
    for (const PendingProperty& pending : m_Pending)
        counts[pending.type]++;
    const int added = counts[0] + counts[1] + counts[2];
    const int oldCount = GetPropertyCount();
    m_Names.resize_initialized(size_t(oldCount + added), 0);
    m_Descriptors.resize_initialized(size_t(oldCount + added), 0);

    // How far each type's old entries move: the pending counts of all lower types.
    int shift[kShaderPropertyTypeCount];
    int insertion[3];
    int before = 0;
    for (int t = 0; t < kShaderPropertyTypeCount; ++t)
    {
        shift[t] = before;
        if (t < 3)
        {
            // The slot after the type's old entries, in the new numbering. Old entries thus keep
            // their place within the type, and companion links in texture records stay right.
            insertion[t] = m_Bounds[t + 1] + before;
            before += counts[t];
        }
    }
    // Highest type first, each range from its end, so nothing is overwritten before it moves.
    for (int t = kShaderPropertyTypeCount - 1; t >= 0; --t)
    {
        if (shift[t] == 0)
            continue;
        for (int i = m_Bounds[t + 1] - 1; i >= m_Bounds[t]; --i)
        {
            m_Names[size_t(i + shift[t])] = m_Names[size_t(i)];
            m_Descriptors[size_t(i + shift[t])] = m_Descriptors[size_t(i)];
        }
    }
    // Changed after the move, which still needs the old ranges.
    m_Bounds[1] += counts[0];
    m_Bounds[2] += counts[0] + counts[1];
    for (int t = 3; t <= kShaderPropertyTypeCount; ++t)
        m_Bounds[t] += added;
    for (const PendingProperty& pending : m_Pending)
    {
        // Advances per type, so entries of one type keep the order in which they were queued.
        const int at = insertion[pending.type]++;
        m_Names[size_t(at)] = pending.name;
        m_Descriptors[size_t(at)] = pending.descriptor;
    }
    m_Pending.clear();
    // The merged names are not in the table yet, so it is built anew once the bounds and arrays
    // agree.
    RebuildNameTable();
}
