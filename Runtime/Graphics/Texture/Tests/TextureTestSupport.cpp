/*
 * Stores the arguments of device calls in lists that tests can compare, and surrounds each fixture
 * test with known global state. SetUp makes the fixture's recorder the current device and sets the
 * caps; TearDown deletes the textures NewTexture collected, unsets the device and resets the
 * texture globals. The environment registers class implementations, with doubles for RenderTexture
 * and Texture3D.
 */
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

void TextureRecordingDevice::UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height,
                                             int graphicsFormat, int mipCount, uint32_t flags, int)
{
    RecordedUpload upload{texture.id, width, height, graphicsFormat, mipCount, flags, dataSize, {}};
    // Null data leaves firstBytes empty; 64 bytes keep the first 16 while dataSize still says 64.
    if (data != nullptr)
        upload.firstBytes.assign(data, data + std::min(dataSize, 16));
    uploads.push_back(upload);
}

bool TextureRecordingDevice::ReadbackImage(ImageReference&, int left, int bottom, int width, int height, int destX, int destY)
{
    readbacks.push_back({left, bottom, width, height, destX, destY});
    // Reports success without writing to the image.
    return true;
}

void TextureTest::SetUp()
{
    SetRealGfxDevice(&device);
    // Tests overwrite these global caps, so they are set again before each one.
    GetGraphicsCaps().maxTextureSize = 4096;
    GetGraphicsCaps().features.npotSupport = 2;
}

void TextureTest::TearDown()
{
    // Textures go while the recorder is still installed, so their cleanup has a device to call.
    for (Texture2D* texture : m_Textures)
        DeleteEngineObject(texture);
    m_Textures.clear();
    SetRealGfxDevice(nullptr);
    Texture::ResetGlobalTextureSettings();
    ResetTextureServices();
}

Texture2D* TextureTest::NewTexture()
{
    Texture2D* texture = CreateObjectOfType<Texture2D>();
    texture->Reset();
    m_Textures.push_back(texture);
    return texture;
}

namespace
{
    class TextureTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideTextureClassImplementations();
            ProvideEngineClassImplementation(ClassID::RenderTexture, ConcreteClassImplementation<RenderTextureDouble>());
            ProvideEngineClassImplementation(ClassID::Texture3D, ConcreteClassImplementation<Texture3DDouble>());
        }
    };
}

VELTO_TEST_ENVIRONMENT(TextureTestEnvironment);
