#pragma once
// The sprite asset tests' pieces: a device whose buffers are memory and which records buffer names
// and stencil states, a fixture that makes it the engine's device and deletes what a test made, and
// textures filled by the tests.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "Runtime/2D/Sprite.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

class SpriteDataDevice : public BufferTestDevice
{
public:
    // Buffer names by buffer, and the names of buffers still alive.
    std::map<const GfxBuffer*, std::string> names;
    std::vector<GfxStencilState> stencilStates;
    std::vector<int> stencilReferences;

    void SetBufferName(GfxBuffer* buffer, const char* name) override { names[buffer] = name; }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        names.erase(buffer);
        BufferTestDevice::DeleteBuffer(buffer);
    }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        stencilStates.push_back(state);
        return reinterpret_cast<const DeviceStencilState*>(stencilStates.size());
    }
    void SetStencilState(const DeviceStencilState*, int reference) override { stencilReferences.push_back(reference); }
    // The names of the live buffers, sorted.
    std::vector<std::string> LiveNames() const;
};

class SpriteDataTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An RGBA32 texture of the size whose texel (x, y) has the alpha alphaAt(x, y) and colour
    // (x, y, 0); deleted after the test.
    template<class AlphaFunction>
    Texture2D& NewTexture(int width, int height, AlphaFunction alphaAt)
    {
        Texture2D& texture = NewEmptyTexture(width, height);
        uint8_t* pixels = texture.GetImageData()->GetData();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 0;
                p[3] = alphaAt(x, y);
            }
        return texture;
    }
    Texture2D& NewOpaqueTexture(int width, int height)
    {
        return NewTexture(width, height, [](int, int) { return uint8_t(255); });
    }
    // The texture keeps no CPU copy of its pixels.
    Texture2D& NewUnreadableTexture(int width, int height);
    // A new sprite (deleted after the test when the test does not delete it).
    Sprite& NewSprite();

    SpriteDataDevice device;

private:
    Texture2D& NewEmptyTexture(int width, int height);
    std::vector<int32_t> m_Objects;
};

// The mesh block's positions (x, y, z per vertex) and 16-bit indices.
std::vector<float> MeshPositions(const SharedMeshData& mesh);
std::vector<float> MeshUVs(const SharedMeshData& mesh);
std::vector<uint16_t> MeshIndices(const SharedMeshData& mesh);
