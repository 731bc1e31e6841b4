/*
 * Sets up and clears the engine state that the sprite asset tests run in, and reads mesh blocks
 * back as plain vectors. SetUp installs the recording device and fixed graphics capabilities, both
 * global. The helpers then make textures and sprites and note their instance IDs. TearDown deletes
 * whatever is left on that list while the device is still installed, since the buffers have to be
 * deleted through it, and only then restores the globals.
 */
#include "Runtime/2D/Tests/SpriteDataTestSupport.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class SpriteDataTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideTextureClassImplementations();
            ProvideSpriteClassImplementation();
        }
    };
}

VELTO_TEST_ENVIRONMENT(SpriteDataTestEnvironment);

std::vector<std::string> SpriteDataDevice::LiveNames() const
{
    std::vector<std::string> live;
    for (const auto& entry : names)
        live.push_back(entry.second);
    // The map is ordered by buffer address, which can differ between runs; sorting gives the tests
    // a fixed order to compare with.
    std::sort(live.begin(), live.end());
    return live;
}

void SpriteDataTest::SetUp()
{
    SetGfxDeviceForTests(&device);
    GetGraphicsCaps().maxTextureSize = 4096;
    GetGraphicsCaps().features.npotSupport = 2;
}

void SpriteDataTest::TearDown()
{
    // Sprites first: they may hold the textures' ids.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if (Object* object = FindRegisteredObject(*it))
            DeleteEngineObject(object);
    m_Objects.clear();
    // Compared after the objects are gone and before the device is detached, so a buffer that
    // outlives its sprite or texture shows up here.
    EXPECT_EQ(int(device.created.size()), device.deleted) << "every device buffer is deleted";
    SetGfxDeviceForTests(nullptr);
    GetGraphicsCaps() = GraphicsCaps();
    Texture::ResetGlobalTextureSettings();
    ResetTextureServices();
}

Texture2D& SpriteDataTest::NewEmptyTexture(int width, int height)
{
    Texture2D* texture = CreateObjectOfType<Texture2D>();
    texture->Reset();
    // The ID is kept, not the pointer: if a test deletes the object itself, the lookup in TearDown
    // finds nothing and skips it.
    m_Objects.push_back(texture->GetInstanceID());
    EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
    return *texture;
}

Texture2D& SpriteDataTest::NewUnreadableTexture(int width, int height)
{
    Texture2D& texture = NewOpaqueTexture(width, height);
    texture.Apply(false, true);
    EXPECT_EQ(nullptr, texture.GetImageData()) << "an applied unreadable texture drops its pixels";
    return texture;
}

Sprite& SpriteDataTest::NewSprite()
{
    Sprite* sprite = Sprite::Create(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    m_Objects.push_back(sprite->GetInstanceID());
    return *sprite;
}

namespace
{
    std::vector<float> ChannelValues(const SharedMeshData& mesh, int channel, int dimension)
    {
        std::vector<float> values;
        const VertexData& data = mesh.m_VertexData;
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        {
            const uint8_t* p = data.GetChannelPointer(channel, v);
            if (p == nullptr)
                return {};
            // Room for three floats, so dimension must not exceed 3. A missing channel gives an
            // empty result, not a partial one.
            float value[3];
            std::memcpy(value, p, sizeof(float) * size_t(dimension));
            values.insert(values.end(), value, value + dimension);
        }
        return values;
    }
}

std::vector<float> MeshPositions(const SharedMeshData& mesh)
{
    return ChannelValues(mesh, kShaderChannelVertex, 3);
}

std::vector<float> MeshUVs(const SharedMeshData& mesh)
{
    return ChannelValues(mesh, kShaderChannelTexCoord0, 2);
}

std::vector<uint16_t> MeshIndices(const SharedMeshData& mesh)
{
    // The index buffer is counted in bytes: 12 bytes give 6 indices.
    std::vector<uint16_t> indices(mesh.m_IndexBuffer.size() / 2);
    if (!indices.empty())
        std::memcpy(indices.data(), mesh.m_IndexBuffer.data(), indices.size() * 2);
    return indices;
}
