/*
 * Keeps the settings and derived data that a material-drawn render texture needs before its
 * updates can be drawn. Setters store a value and, where it matters, mark the zones dirty or tell
 * the manager; Tick then brings the surfaces, zone arrays, second buffer and material hashes up to
 * date. Textures are linked through sets of instance ids, inputs on the reader's side and
 * dependents on the other, so a link can outlive its texture without dangling. The manager is
 * looked up at each use and may be absent, in which case the texture keeps its state but joins no
 * list.
 */
#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTexture.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTextureManager.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // The class keeps a record of its own: it has no stored form, so it is not entered in the
    // registry. Its objects take the render texture's runtime type index, so that they answer as
    // render textures (and textures) wherever those are asked for; their own type is told apart by
    // the record itself.
    Object* ProduceCustomRenderTextureObject(MemLabelId label, ObjectCreationMode mode)
    {
        return ProduceEngineObject<CustomRenderTexture>(label, mode);
    }
    TypeRecord MakeCustomRenderTextureTypeRecord()
    {
        // The placeholder supplies the fields that are not set below. The runtime type index is
        // one of these until Produce copies it from RenderTexture.
        TypeRecord record = VELTO_PLACEHOLDER_TYPE_RECORD;
        record.className = "CustomRenderTexture";
        record.base = TYPEOF(RenderTexture);
        record.factory = &ProduceCustomRenderTextureObject;
        record.size = int32_t(sizeof(CustomRenderTexture));
        record.descendantCount = 0;
        return record;
    }
    // The address of this single record is the class's identity: IsCustomRenderTexture compares
    // against it.
    TypeRecord s_CustomRenderTextureType = MakeCustomRenderTextureTypeRecord();

    // The custom render textures a material's texture properties name.
    void AddMaterialDependencies(CustomRenderTexture& reader, Material& material)
    {
        // Properties are built on demand when the shared data is absent, invalid or has no shader,
        // and the pointer is fetched again because building may replace the data.
        const SharedMaterialData* data = material.GetSharedMaterialData();
        if (data == nullptr || !data->IsValid() || data->shader == nullptr)
        {
            material.BuildProperties();
            data = material.GetSharedMaterialData();
        }
        if (data == nullptr)
            return;
        const ShaderPropertySheet& sheet = data->properties;
        for (int i = sheet.GetTypeBegin(kShaderPropertyTexture); i < sheet.GetTypeEnd(kShaderPropertyTexture); ++i)
        {
            TextureID id;
            id.id = uint32_t(sheet.GetTextureValue(i)->textureID);
            // Id 0 means that the property names no texture. A lookup that finds nothing is
            // handled by the type test below, which accepts null.
            if (id.id == 0)
                continue;
            Texture* texture = Texture::FindTextureByTextureID(id);
            if (CustomRenderTexture::IsCustomRenderTexture(texture))
                CustomRenderTexture::AddDependency(reader, *static_cast<CustomRenderTexture*>(texture));
        }
    }

    // Any value other than the pixel constant counts as normalized.
    bool CustomZoneSpaceIsPixels(int space) { return space == kCustomRenderTextureZonesInPixels; }
}

CustomRenderTexture::CustomRenderTexture(MemLabelId label, ObjectCreationMode mode) : RenderTexture(label, mode) {}

CustomRenderTexture::~CustomRenderTexture()
{
    // Normally gone already through CleanupBeforeDelete; a texture never cleaned up must not stay
    // on the lists as a dangling pointer.
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->RemoveTexture(*this);
}

CustomRenderTexture* CustomRenderTexture::Produce(MemLabelId label)
{
    // Copied at each call rather than in the static initializer, since the order of static
    // initialization across source files is not something to rely on.
    s_CustomRenderTextureType.runtimeTypeIndex = TYPEOF(RenderTexture)->runtimeTypeIndex;
    CustomRenderTexture* texture =
        static_cast<CustomRenderTexture*>(ProduceObjectFromType(nullptr, &s_CustomRenderTextureType, 0, label, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // Materials name textures by texture id: the texture is found by it from the start, before its
    // surfaces exist, so that a texture reading it is ordered after it from the first frame.
    texture->RegisterTextureID(texture->GetTextureID());
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->AddTexture(*texture);
    return texture;
}

bool CustomRenderTexture::IsCustomRenderTexture(const Object* object)
{
    // The exact record is compared because the runtime type index is shared with plain render
    // textures and could not tell the two apart. The static_casts in this code rest on this test.
    return object != nullptr && object->GetType() == &s_CustomRenderTextureType;
}

// Gives null for id 0, for an id that no longer resolves and for an object of another type, so
// stored ids can be passed in without checking them first.
CustomRenderTexture* CustomRenderTexture::FromInstanceID(int32_t instanceID)
{
    Object* object = instanceID != 0 ? ResolveInstanceID(instanceID) : nullptr;
    return IsCustomRenderTexture(object) ? static_cast<CustomRenderTexture*>(object) : nullptr;
}

const TypeRecord* CustomRenderTexture::GetType() const { return &s_CustomRenderTextureType; }
const TypeRecord* CustomRenderTexture::GetClassTypeRecord() { return &s_CustomRenderTextureType; }

// Leaves the manager's lists first, then drops the links and the second buffer while this object
// is still intact, and runs the base cleanup last. Readers of this texture keep its id in m_Inputs
// until their next refresh; by then it resolves to nothing.
void CustomRenderTexture::CleanupBeforeDelete()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->RemoveTexture(*this);
    ClearDependencies();
    ReleaseSecondBuffer();
    RenderTexture::CleanupBeforeDelete();
}

// --- Settings ------------------------------------------------------------------------------------

void CustomRenderTexture::OnUpdateSettingsChanged()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->OnTextureSettingsChanged(*this);
}

void CustomRenderTexture::SetMaterial(Material* material)
{
    m_Material = material;
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
    {
        manager->AddPendingRefresh(*this);
        // The refresh takes the new material's hash: without a request of its own a texture that is
        // not realtime would never draw with it.
        if (m_UpdateMode != kCustomRenderTextureRealtime)
            manager->AddUpdateRequest(*this);
    }
    OnUpdateSettingsChanged();
}

Material* CustomRenderTexture::GetMaterial() const { return m_Material.Resolve(); }

void CustomRenderTexture::SetInitializationMaterial(Material* material)
{
    m_InitMaterial = material;
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->AddPendingRefresh(*this);
    OnUpdateSettingsChanged();
}

Material* CustomRenderTexture::GetInitializationMaterial() const { return m_InitMaterial.Resolve(); }

void CustomRenderTexture::SetInitializationTexture(Texture* texture)
{
    // Only the id is kept, so the texture may be destroyed meanwhile; GetInitializationTexture
    // resolves it anew at each call.
    m_InitTexture = texture != nullptr ? texture->GetInstanceID() : 0;
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->AddPendingRefresh(*this);
    OnUpdateSettingsChanged();
}

Texture* CustomRenderTexture::GetInitializationTexture() const
{
    Object* object = m_InitTexture != 0 ? PPtrResolveInstanceID(m_InitTexture, TYPEOF(Texture)) : nullptr;
    return static_cast<Texture*>(object);
}

void CustomRenderTexture::SetInitializationSource(int source)
{
    m_InitSource = source;
    // The initialization material's hash is stored only while the source is that material, so a
    // change of source needs a refresh to bring the hash up to date.
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->AddPendingRefresh(*this);
}

void CustomRenderTexture::SetInitializationMode(int mode)
{
    m_InitializationMode = mode;
    OnUpdateSettingsChanged();
}

void CustomRenderTexture::SetUpdateMode(int mode)
{
    m_UpdateMode = mode;
    OnUpdateSettingsChanged();
}

void CustomRenderTexture::SetUpdateZoneSpace(int space)
{
    m_UpdateZoneSpace = space;
    // The derived arrays keep their old content until the next Tick rebuilds them.
    m_ZonesDirty = true;
    OnUpdateSettingsChanged();
}

void CustomRenderTexture::SetUpdateZones(const CustomRenderTextureUpdateZone* zones, size_t count)
{
    // The list is emptied before the copy, so zones must not point into this texture's own zone
    // list. A count of 0 leaves it empty, which means one zone over the whole texture.
    m_UpdateZones.clear();
    for (size_t i = 0; i < count; ++i)
        m_UpdateZones.push_back(zones[i]);
    m_ZonesDirty = true;
    OnUpdateSettingsChanged();
}

void CustomRenderTexture::SetWrapUpdateZones(bool wrap)
{
    m_WrapUpdateZones = wrap;
    m_ZonesDirty = true;
    OnUpdateSettingsChanged();
}

RenderTexture* CustomRenderTexture::GetSecondBuffer() const
{
    // The pointer is compared with what its id resolves to and is not dereferenced, so a buffer
    // destroyed elsewhere reads as null instead of being used.
    if (m_SecondBuffer == nullptr || ResolveInstanceID(m_SecondBufferID) != m_SecondBuffer)
        return nullptr;
    return m_SecondBuffer;
}

// --- Per-frame steps -----------------------------------------------------------------------------

void CustomRenderTexture::Tick(float deltaTime)
{
    // Grows until ResetTimeSinceUpdate is called.
    m_TimeSinceUpdate += deltaTime;
    (void)RenderTexture::EnsureCreated(this);
    if (m_ZonesDirty)
        RebuildUpdateZoneArrays();
    // Runs at every tick because SetDoubleBuffered only stores its flag, and a change of size or
    // format is noticed only by comparing the two buffers.
    UpdateDoubleBuffer();
    if (HaveMaterialsChanged())
    {
        // Storing the new hashes keeps the same edit from being reported again at the next tick.
        RefreshMaterialsAndDependencies();
        if (m_UpdateMode != kCustomRenderTextureRealtime)
            if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
                manager->AddUpdateRequest(*this);
    }
}

// Compares content hashes, so editing a property of an assigned material counts as a change. A
// missing material never does. The initialization material is looked at only while it is the
// source, the same condition under which its hash is stored.
bool CustomRenderTexture::HaveMaterialsChanged() const
{
    if (Material* material = GetMaterial(); material != nullptr && material->ComputeCRC() != m_MaterialHash)
        return true;
    if (m_InitSource == kCustomRenderTextureInitFromMaterial)
        if (Material* material = GetInitializationMaterial(); material != nullptr && material->ComputeCRC() != m_InitMaterialHash)
            return true;
    return false;
}

void CustomRenderTexture::RefreshMaterialsAndDependencies()
{
    Material* material = GetMaterial();
    Material* initMaterial = GetInitializationMaterial();
    m_MaterialHash = material != nullptr ? material->ComputeCRC() : 0;
    if (m_InitSource == kCustomRenderTextureInitFromMaterial)
        m_InitMaterialHash = initMaterial != nullptr ? initMaterial->ComputeCRC() : 0;

    // A copy is needed because ClearDependencies empties m_Inputs, and the old set is compared
    // with the new one at the end.
    const std::set<int32_t> previousInputs = m_Inputs;
    // The old links must go before the new ones are collected, or textures no longer read would
    // still list this one as a dependent.
    ClearDependencies();
    if (CustomRenderTexture* initTexture = FromInstanceID(m_InitTexture))
        AddDependency(*this, *initTexture);
    if (material != nullptr)
        AddMaterialDependencies(*this, *material);
    if (initMaterial != nullptr)
        AddMaterialDependencies(*this, *initMaterial);
    // What this texture reads decides where it goes in the realtime order.
    if (previousInputs != m_Inputs)
        if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
            manager->SetRealtimeOrderDirty();
}

// Both sides of the link are set together, and ClearDependencies removes both. A texture that
// reads itself gets no link, since it cannot be ordered after itself. The sets absorb duplicates,
// such as one texture named by both materials.
void CustomRenderTexture::AddDependency(CustomRenderTexture& reader, CustomRenderTexture& read)
{
    if (&read == &reader)
        return;
    reader.m_Inputs.insert(read.GetInstanceID());
    read.m_Dependents.insert(reader.GetInstanceID());
}

void CustomRenderTexture::ClearDependencies()
{
    // Inputs that have been destroyed no longer resolve and are skipped. m_Dependents is left
    // alone, because those entries belong to the textures that read this one.
    for (int32_t id : m_Inputs)
        if (CustomRenderTexture* input = FromInstanceID(id))
            input->m_Dependents.erase(GetInstanceID());
    m_Inputs.clear();
}

void CustomRenderTexture::RebuildUpdateZoneArrays()
{
    if (!m_ZonesDirty)
        return;
    // The three zone arrays run in parallel, one entry per drawn zone, and the batches divide them
    // into consecutive runs by zoneCount. They have to be cleared and refilled together.
    m_ZoneCenters.clear();
    m_ZoneSizesAndRotations.clear();
    m_ZonePrimitiveIDs.clear();
    m_DrawBatches.clear();
    if (!m_UpdateZones.empty())
    {
        for (size_t i = 0; i < m_UpdateZones.size(); ++i)
        {
            const CustomRenderTextureUpdateZone& zone = m_UpdateZones[i];
            AddUpdateZone(zone.center, Vector4f(zone.size.x, zone.size.y, zone.size.z, zone.rotation), uint32_t(i), zone.pass, zone.swap);
            if (m_WrapUpdateZones)
                AddWrappedZoneCopies(int(i));
        }
    }
    else if (CustomZoneSpaceIsPixels(m_UpdateZoneSpace))
    {
        // With no zones set, one zone covers everything. In pixels, a 256 x 128 texture of depth 1
        // gives the centre (128, 64, 0.5) and the size (256, 128, 1).
        const float width = float(GetWidth()), height = float(GetHeight()), depth = float(GetVolumeDepth());
        AddUpdateZone(Vector3f(width / 2.0f, height / 2.0f, depth / 2.0f), Vector4f(width, height, depth, 0.0f), 0, -1, false);
    }
    else
        AddUpdateZone(Vector3f(0.5f, 0.5f, 0.5f), Vector4f(1.0f, 1.0f, 1.0f, 0.0f), 0, -1, false);
    m_ZonesDirty = false;
}

// Appends one drawn zone and either extends the last batch or opens a new one. A swap zone always
// opens a batch, because the refresh comes before a batch's first zone; later zones without swap
// may still join it. Twenty matching zones give batches of 16 and 4.
void CustomRenderTexture::AddUpdateZone(const Vector3f& center, const Vector4f& sizeAndRotation, uint32_t primitiveID, int32_t pass, bool swap)
{
    m_ZoneCenters.push_back(Vector4f(center.x, center.y, center.z, 0.0f));
    m_ZoneSizesAndRotations.push_back(sizeAndRotation);
    m_ZonePrimitiveIDs.push_back(primitiveID);
    if (!m_DrawBatches.empty() && !swap)
    {
        CustomRenderTextureDrawBatch& last = m_DrawBatches.back();
        // Pass -1 stands for m_ShaderPass, so the two may share a batch. With m_ShaderPass 0,
        // zones of passes -1, 0 and 1 give a batch of two zones followed by a batch of one.
        const auto isShaderPass = [this](int32_t p) { return p == -1 || p == m_ShaderPass; };
        const bool passesMatch = last.pass == pass || (isShaderPass(last.pass) && isShaderPass(pass));
        if (last.zoneCount < kCustomRenderTextureMaxBatchZones && passesMatch)
        {
            ++last.zoneCount;
            return;
        }
    }
    CustomRenderTextureDrawBatch batch;
    batch.pass = pass;
    batch.zoneCount = 1;
    batch.swap = swap;
    m_DrawBatches.push_back(batch);
}

// Repeats a zone that may cross an edge on the opposite side, shifted by the texture's full width
// or height; depth is not wrapped. Copies keep the zone's index as primitive id and its swap flag,
// so each copy of a swap zone opens its own batch.
void CustomRenderTexture::AddWrappedZoneCopies(int zoneIndex)
{
    const CustomRenderTextureUpdateZone& zone = m_UpdateZones[size_t(zoneIndex)];
    // Both the centre and the radius are in the zone space's own unit: pixels against the texture's
    // size, or normalized against 1.
    float limitX = 1.0f, limitY = 1.0f;
    if (CustomZoneSpaceIsPixels(m_UpdateZoneSpace))
    {
        limitX = float(GetWidth());
        limitY = float(GetHeight());
    }
    const float x = zone.center.x, y = zone.center.y;
    // Half the diagonal reaches every corner at any rotation, so the test may add a copy that is
    // not visible but misses none. Centre (0.9, 0.5) with size (0.4, 0.2) gives r of about 0.224:
    // only the right edge is crossed, and one copy goes to (-0.1, 0.5).
    const float r = std::sqrt((zone.size.x / 2.0f) * (zone.size.x / 2.0f) + (zone.size.y / 2.0f) * (zone.size.y / 2.0f));
    const bool right = x + r > limitX, left = x - r < 0.0f, top = y + r > limitY, bottom = y - r < 0.0f;
    const Vector4f sizeAndRotation(zone.size.x, zone.size.y, zone.size.z, zone.rotation);
    const auto copy = [&](float dx, float dy) {
        AddUpdateZone(Vector3f(zone.center.x + dx, zone.center.y + dy, zone.center.z), sizeAndRotation, uint32_t(zoneIndex), zone.pass, zone.swap);
    };
    if (right)
        copy(-limitX, 0.0f);
    if (left)
        copy(limitX, 0.0f);
    if (top)
        copy(0.0f, -limitY);
    if (bottom)
        copy(0.0f, limitY);
    // A zone over a corner needs a diagonal copy besides the two side copies. A full-size
    // normalized zone crosses all four edges and gets eight copies.
    if (right && top)
        copy(-limitX, -limitY);
    if (right && bottom)
        copy(-limitX, limitY);
    if (left && top)
        copy(limitX, -limitY);
    if (left && bottom)
        copy(limitX, limitY);
}

// Makes the second buffer match the current settings: creates a missing one, replaces one that
// differs and releases one no longer wanted. The last case also clears a stale pointer whose
// buffer was destroyed elsewhere.
void CustomRenderTexture::UpdateDoubleBuffer()
{
    RenderTexture* second = GetSecondBuffer();
    if (m_DoubleBuffered)
    {
        if (second != nullptr)
        {
            // Only these flags are compared, as they are the ones CreateSecondBuffer carries over.
            // A property compared here but not copied there would rebuild the buffer at every
            // tick.
            const uint32_t kept = kRTMipMap | kRTGenerateMips | kRTSRGB;
            const bool same = second->GetWidth() == GetWidth() && second->GetHeight() == GetHeight() && second->GetVolumeDepth() == GetVolumeDepth() &&
                              second->GetColorFormat() == GetColorFormat() && second->GetDimension() == GetDimension() &&
                              (second->GetFlags() & kept) == (GetFlags() & kept) && second->GetDepthFormat() == GetDepthFormat();
            if (!same)
            {
                ReleaseSecondBuffer();
                second = nullptr;
            }
        }
        if (second == nullptr)
            CreateSecondBuffer();
    }
    else if (second != nullptr || m_SecondBuffer != nullptr)
        ReleaseSecondBuffer();
}

void CustomRenderTexture::ReleaseSecondBuffer()
{
    // The buffer is the texture's own hidden object: it goes with its surfaces rather than being
    // left behind in the object table.
    if (RenderTexture* second = GetSecondBuffer())
    {
        if (second->IsCreated())
            second->Release();
        DeleteEngineObject(second);
    }
    // Cleared even when the buffer had already gone, so that pointer and id never disagree after a
    // release.
    m_SecondBuffer = nullptr;
    m_SecondBufferID = 0;
}

void CustomRenderTexture::CreateSecondBuffer()
{
    RenderTexture* second = CreateObjectOfType<RenderTexture>(kMemBaseObject);
    // Without an object GetSecondBuffer keeps returning null, so the next tick tries again.
    if (second == nullptr)
        return;
    second->Reset();
    second->AwakeAfterLoad(AwakeFromLoadMode(4));
    second->SetHideFlags(61);
    second->SetName(Format("%s_2", GetName()).c_str());
    // Everything that shapes the surfaces is set before Create at the end, which makes them from
    // these values.
    second->SetColorFormat(GetColorFormat());
    second->SetWidth(GetWidth());
    second->SetHeight(GetHeight());
    second->SetVolumeDepth(GetVolumeDepth());
    second->SetSRGBReadWrite((GetFlags() & kRTSRGB) != 0);
    second->SetMipMap(GetMipMap());
    second->SetAutoGenerateMips((GetFlags() & kRTGenerateMips) != 0);
    second->SetDepthFormat(GetDepthFormat());
    second->SetDimension(GetDimension());
    // Pointer and id are stored as a pair, because GetSecondBuffer accepts the one only if the
    // other resolves to it.
    m_SecondBuffer = second;
    m_SecondBufferID = second->GetInstanceID();
    (void)second->Create();
}

void CustomRenderTexture::GetUpdatedSliceRange(int& begin, int& end) const
{
    const int depth = GetVolumeDepth();
    begin = 0;
    end = depth;
    if (m_UpdateZones.empty())
        return;
    // The zones' slices, from the lowest start to the highest end; slices outside the volume are
    // never passes of their own.
    const bool normalized = !CustomZoneSpaceIsPixels(m_UpdateZoneSpace);
    // Starting from an inverted range lets the first zone set both ends. The result is a single
    // span, so slices between two separate zones are included.
    int lowest = depth, highest = 0;
    for (const CustomRenderTextureUpdateZone& zone : m_UpdateZones)
    {
        const float first = zone.center.z - zone.size.z / 2.0f;
        // In a volume of depth 8, a normalized zone with centre z 0.5 and size z 0.5 starts at
        // slice 2 and is 4 long, giving [2, 6). The casts truncate toward zero.
        const int start = normalized ? int(float(depth) * first) : int(first);
        const int length = normalized ? int(float(depth) * zone.size.z) : int(zone.size.z);
        lowest = std::min(lowest, start);
        highest = std::max(highest, start + length);
    }
    begin = std::clamp(lowest, 0, depth);
    // Using begin as the lower bound keeps end from falling below it. A zone wholly above a volume
    // of 8 slices ends up as the empty range [8, 8).
    end = std::clamp(highest, begin, depth);
}
