#pragma once
// The texture that stands for a render target's colour surface when the shell copies the engine's
// lower-resolution target onto the system framebuffer: no pixels and no serialized form. The shell
// sets its size and texel size before each copy and points its id at the target's native texture in
// the device's texture-id map. Created once by the screen manager.
#include "Runtime/Graphics/Texture/Texture.h"

class LowerResBlitTexture : public Texture
{
public:
    LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode);
    ~LowerResBlitTexture() override;

    const TypeRecord* GetType() const override { return TYPEOF(LowerResBlitTexture); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(LowerResBlitTexture); }

    // Takes its id out of the device's texture-id map, then the texture clean-up frees the id.
    void CleanupBeforeDelete() override;
    // No sampler state of its own: nothing reaches the device.
    void ApplySettings() override {}
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return 2; }
    void UnloadFromDevice(bool) override {}
    void UploadToDevice() override {}
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }

    // The surface's size; the texel size follows as (1 / width, 1 / height), the vertical part negated
    // for a flipped source.
    void SetSize(int width, int height, bool flipped);
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

void ProvideLowerResBlitTextureClassImplementation();
