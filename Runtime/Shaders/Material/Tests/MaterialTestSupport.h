#pragma once
// The material tests' world: the object model with the shader, material and texture classes, and a
// headless OpenGL ES device with an 8 x 8 target, the global pass context and the materials layer.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

class GfxDevice;
class Shader;
struct RenderSurfaceBase;

namespace material_tests
{
    // "Test/Material": _Color (white), _Glossiness (0.5), _MainTex and _AlphaTex (registered in this
    // order); one pass drawing a full-screen triangle in red times _Color, green with FOG_LINEAR.
    contentbuilder::ShaderAssetDescription MaterialShaderDescription(const char* name = "Test/Material");
    // A shader built from the description (its runtime shader made).
    Shader* BuildShader(const contentbuilder::ShaderAssetDescription& description);

    class MaterialLogCapture
    {
    public:
        MaterialLogCapture();
        ~MaterialLogCapture();
        MaterialLogCapture(const MaterialLogCapture&) = delete;
        MaterialLogCapture& operator=(const MaterialLogCapture&) = delete;
        const std::vector<std::string>& Messages() const { return m_Messages; }
        int Count(const std::string& text) const;

    private:
        static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool isMainThread);
        std::vector<std::string> m_Messages;
    };
}

class MaterialDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The rendering API the shell answers (0: as it is); 4 gives an ES 3.1 level device.
    virtual int RenderingAPI() const { return 0; }
    // Clears the target to black and reads the centre pixel after the draw.
    void ClearTarget();
    std::vector<int> CentrePixel();

    GfxDevice* device = nullptr;
    RenderSurfaceBase* color = nullptr;
};
