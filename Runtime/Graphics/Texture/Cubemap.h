#pragma once
// Cubemap: a 2D texture whose pixel block holds exactly six square images, the faces, each with the
// same mip chain. It keeps the 2D texture's storage, pixel access and serialized form, and changes
// what makes a cube different: its creation checks, the upload as one cube texture (crunched data
// decoded on the way), the mip rebuild face by face, dimension 4 and clamped sampling on every axis.
// It also remembers the 2D textures its faces were made from.
#include <vector>

#include "Runtime/Graphics/Texture/AsyncUploadCommand.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/PPtr.h"

class Cubemap : public Texture2D
{
public:
    Cubemap(MemLabelId label, ObjectCreationMode mode);
    ~Cubemap() override;

    const TypeRecord* GetType() const override { return TYPEOF(Cubemap); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Cubemap); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetDimension() const override { return 4; }
    int GetSliceCount() const { return 6; }

    // The image count is ignored: a cube always has six. Refused, with the error logged, for faces
    // that are not square and for non-power-of-two sizes the device cannot take.
    [[nodiscard]] bool InitTexture(int width, int height, int format, uint32_t flags, int imageCount = 1, int mipCount = -1,
                                   intptr_t nativeTexture = 0, int nativeDimension = 2) override;
    // Uploads the six faces as one cube texture; afterwards the texture samples clamped on every axis
    // and keeps its pixels only while readable.
    void UploadTexture(bool ignored = false) override;
    // Recomputes the mip levels of all six faces from their top levels.
    void RebuildMipMap() override;

    // The cube upload: crunched data (upload flag bit 2) is decoded first, its faces then a sixth of
    // the decoded bytes each. False when the decode fails; nothing reaches the device then.
    [[nodiscard]] static bool UploadCubeFaces(TextureID texture, int textureFormat, const uint8_t* data, uint64_t dataSize, uint64_t faceSize,
                                              int width, int height, int mipCount, int graphicsFormat, uint32_t uploadFlags, GfxDevice& device);

    // Fills the cube's part of the upload command for streamed faces (after the common part) and
    // marks the texture uploaded; the cube then samples clamped on every axis.
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int ignored) override;

    std::vector<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }
    const std::vector<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};

void ProvideCubemapClassImplementation();
// The built-in cube of one texel a face, every face the colour (RGBA32, sRGB data, hidden); null
// when it cannot be made.
Texture* MakeBuiltinCubemap(const char* name, const uint8_t colour[4], bool clamp);
