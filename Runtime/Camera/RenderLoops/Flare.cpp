/*
 * Implements the flare asset object: its reset, its serialized layout and the lookup from an
 * instance ID to the flare data. ResolveFlareAsset hands out a pointer into the object itself, so
 * the pointer is valid only as long as that object lives.
 */
#include "Runtime/Camera/RenderLoops/Flare.h"

#include <vector>

#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"

Flare::Flare(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Flare::~Flare() = default;

void Flare::Reset()
{
    NamedObject::Reset();
    m_Asset = FlareAsset();
}

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // The asset keeps only an instance ID, so the reference goes through a temporary PPtr and the
    // ID is copied back for transfers that read.
    PPtr<Texture> texture(m_Asset.texture);
    transfer.Transfer(texture, "m_FlareTexture");
    m_Asset.texture = texture.GetInstanceID();
    transfer.Transfer(m_Asset.textureLayout, "m_TextureLayout");
    transfer.Transfer(m_Asset.elements, "m_Elements");
    transfer.Align();
    transfer.Transfer(m_Asset.useFog, "m_UseFog");
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(Flare)

const FlareAsset* ResolveFlareAsset(int32_t flareInstanceID)
{
    // ID 0, or an ID that resolves to no object, gives null.
    Flare* flare = flareInstanceID != 0 ? PPtr<Flare>(flareInstanceID).Resolve() : nullptr;
    return flare != nullptr ? &flare->GetAsset() : nullptr;
}

void ProvideFlareClassImplementation()
{
    EngineClassImplementation implementation;
    implementation.factory = &ProduceEngineObject<Flare>;
    implementation.size = int32_t(sizeof(Flare));
    ProvideEngineClassImplementation(ClassID::Flare, implementation);
}
