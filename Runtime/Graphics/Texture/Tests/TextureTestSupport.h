#pragma once
// The texture tests' pieces: a device that records texture uploads and sampler settings, a fixture
// that makes it the real device and deletes the textures a test made, and a log recorder.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/NamedObject.h"

// Stand-ins registered as RenderTexture and Texture3D: only their class matters.
template<const TypeRecord* (*Type)()>
class TextureClassDouble : public NamedObject
{
public:
    TextureClassDouble(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetType() const override { return Type(); }
    static const TypeRecord* GetClassTypeRecord() { return Type(); }
};
inline const TypeRecord* RenderTextureTypeRecord() { return TYPEOF(RenderTexture); }
inline const TypeRecord* Texture3DTypeRecord() { return TYPEOF(Texture3D); }
using RenderTextureDouble = TextureClassDouble<&RenderTextureTypeRecord>;
using Texture3DDouble = TextureClassDouble<&Texture3DTypeRecord>;

struct RecordedUpload
{
    uint32_t texture;
    int width, height, graphicsFormat, mipCount;
    uint32_t flags;
    int dataSize;
    std::vector<uint8_t> firstBytes;  // up to 16
};

struct RecordedParams
{
    uint32_t texture;
    GfxTextureSamplingParams params;
};

class TextureRecordingDevice : public TestGfxDevice
{
public:
    TextureRecordingDevice() : TestGfxDevice(8) {}
    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int graphicsFormat, int mipCount,
                         uint32_t flags, int) override;
    void SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params) override { samplers.push_back({texture.id, params}); }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture.id); }
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;

    struct Readback
    {
        int left, bottom, width, height, destX, destY;
    };
    std::vector<Readback> readbacks;

    std::vector<RecordedUpload> uploads;
    std::vector<RecordedParams> samplers;
    std::vector<uint32_t> deleted;
};

class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A new run-time texture, deleted after the test.
    Texture2D* NewTexture();

    TextureRecordingDevice device;
    std::vector<Texture2D*> m_Textures;
};
