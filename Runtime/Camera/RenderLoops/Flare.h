#pragma once
// Flare: the lens-flare asset a light references. It holds what the flare draw reads: the sprites
// along the flare line, the texture they are cut from, how that texture is divided into images, and
// whether fog dims the flare.
#include <cstdint>

#include "Runtime/Camera/RenderLoops/LensFlares.h"
#include "Runtime/Objects/NamedObject.h"

class Flare : public NamedObject
{
public:
    Flare(MemLabelId label, ObjectCreationMode mode);
    ~Flare() override;

    const TypeRecord* GetType() const override { return TYPEOF(Flare); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Flare); }

    const FlareAsset& GetAsset() const { return m_Asset; }
    FlareAsset& GetAsset() { return m_Asset; }

    void Reset() override;

    VELTO_DECLARE_OBJECT_TRANSFERS()
    // After "m_Name": "m_FlareTexture" (PPtr<Texture>), "m_TextureLayout" (int), "m_Elements" (an
    // array of "FlareElement", aligned), "m_UseFog" (bool), aligned.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    FlareAsset m_Asset;
};

// Hands the class's factory to the object model; call before the engine classes are registered.
void ProvideFlareClassImplementation();
