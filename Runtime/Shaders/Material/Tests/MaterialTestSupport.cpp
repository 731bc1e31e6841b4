/*
 * Builds the shaders the material tests draw with, records log messages while a capture object
 * lives, and sets up and takes down a headless OpenGL ES device around each test. A description
 * carries the program text of a plain and a fog variant, and BuildShader turns it into a shader
 * object. SetUp installs layers, names and keywords first, then creates the device, then binds the
 * target; a test clears that target, draws, and reads one pixel back. Without a device SetUp skips
 * the test and TearDown returns at once.
 */
#include "Runtime/Shaders/Material/Tests/MaterialTestSupport.h"

#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace material_tests
{
    namespace
    {
        std::string ColourProgram(const char* rgb)
        {
            // The positions come from gl_VertexID alone, so no vertex buffer is needed: vertices
            // 0, 1 and 2 land on (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole
            // clip square. The version directive has to stay on the first line of the text.
            return std::string("#version 300 es\nuniform lowp vec4 _Color;\n"
                               "#ifdef VERTEX\nvoid main() { gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0); }\n#endif\n"
                               "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(") +
                   rgb + ", 1.0) * _Color; }\n#endif\n";
        }
    }

    contentbuilder::ShaderAssetDescription MaterialShaderDescription(const char* name)
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        contentbuilder::ShaderPropertyDescription color;
        color.name = "_Color";
        color.type = 0;
        color.defaultValue[0] = color.defaultValue[1] = color.defaultValue[2] = color.defaultValue[3] = 1.0f;
        contentbuilder::ShaderPropertyDescription gloss;
        gloss.name = "_Glossiness";
        gloss.type = 3;
        gloss.defaultValue[0] = 0.5f;
        gloss.defaultValue[2] = 1.0f;
        contentbuilder::ShaderPropertyDescription mainTex;
        mainTex.name = "_MainTex";
        mainTex.type = 4;
        mainTex.defaultTexture = "white";
        // Copied from _MainTex after its type and default texture are set, so just the name
        // differs.
        contentbuilder::ShaderPropertyDescription alphaTex = mainTex;
        alphaTex.name = "_AlphaTex";
        description.properties = {color, gloss, mainTex, alphaTex};

        contentbuilder::ShaderSubShaderDescription subShader;
        contentbuilder::ShaderPassDescription pass;
        pass.zTest = 8.0f;
        pass.culling = 0.0f;
        contentbuilder::ShaderVariantDescription plain;
        plain.programText = ColourProgram("1.0, 0.0, 0.0");
        contentbuilder::ShaderVariantDescription fog;
        fog.keywords = {"FOG_LINEAR"};
        fog.programText = ColourProgram("0.0, 1.0, 0.0");
        // The order gives the variants their indices: plain is 0 and fog is 1. The warm-up test
        // fetches the fog program by index 1.
        pass.variants = {plain, fog};
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    Shader* BuildShader(const contentbuilder::ShaderAssetDescription& description)
    {
        return contentbuilder::CreateShaderObject(description);
    }

    MaterialLogCapture::MaterialLogCapture()
    {
        InstallMiscLayer();
        // The object's own address is the callback's user data, so the destructor must unregister
        // with the same pair. A copy would have an address that was never registered, which is why
        // copying is deleted.
        GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry, this);
    }
    MaterialLogCapture::~MaterialLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry, this); }

    void MaterialLogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
    {
        // The callback signature passes a const pointer, but the constructor registered a
        // non-const this, so the cast gives back the access it had.
        const_cast<MaterialLogCapture*>(static_cast<const MaterialLogCapture*>(self))->m_Messages.push_back(entry.message);
    }

    // Counts messages that contain the text, not occurrences: a message with the text twice adds
    // one. An empty text matches every message.
    int MaterialLogCapture::Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& message : m_Messages)
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

}

namespace
{
    class MaterialTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideShaderClassImplementation();
            ProvideScriptMapperClassImplementation();
            ProvideMaterialsClassImplementations();
            ProvideTextureClassImplementations();
            ProvideRenderTextureClassImplementation();
        }
    };
}

VELTO_TEST_ENVIRONMENT(MaterialTestEnvironment);

namespace
{
    TextureID MakeTextureID(uint32_t value)
    {
        TextureID id;
        id.id = value;
        return id;
    }
}

// GTEST_SKIP returns from this function alone, so a derived SetUp continues after it and has to
// test device for null itself.
void MaterialDeviceTest::SetUp()
{
    InstallEGLLayer();
    InstallShaderAssetLayer();
    InstallMaterialsLayer();
    InitializeShaderPropertyNames();
    RegisterBuiltinShaderKeywords();
    RegisterBuiltinShaderTags();
    InitializeGraphicsCaps();
    if (const int api = RenderingAPI())
    {
        // The shell answers the API asked for; everything else as the EGL shell does.
        static int64_t (*s_ShellAnswer)(GfxShellQuery) = nullptr;
        // The replacement answer is stored as a plain function pointer, which a lambda with
        // captures cannot become; the values it needs are therefore static.
        static int s_API = 0;
        s_API = api;
        GfxDeviceServices services = GetGfxDeviceServices();
        // Taken before the member is replaced, since the lambda forwards to it. With
        // RenderingAPI() at 4, the SelectedRenderingAPI query yields 4, and other queries go to
        // the saved function, or yield 0 if there was none.
        s_ShellAnswer = services.queryShell;
        services.queryShell = [](GfxShellQuery query) -> int64_t {
            return query == GfxShellQuery::SelectedRenderingAPI ? s_API : s_ShellAnswer != nullptr ? s_ShellAnswer(query) : 0;
        };
        // Has to come before the device is created, so that creation already sees the changed
        // answer.
        InstallGfxDeviceServices(services);
    }
    device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    if (device == nullptr)
        GTEST_SKIP() << "no headless OpenGL ES 3 context";
    TextureIdMap::Create();
    SetGfxDeviceForTests(device);
    CreateGlobalPassContext();
    color = device->CreateRenderColorSurface(MakeTextureID(3001), 8, 8, 1, 1, 2, 0, 0);
    RenderTargetSetup target;
    target.color[0] = color;
    target.colorCount = 1;
    device->SetRenderTargets(target);
    // Same size as the target, so the full-screen triangle reaches all 64 pixels.
    RectInt viewport;
    viewport.width = 8;
    viewport.height = 8;
    device->SetViewport(viewport);
}

void MaterialDeviceTest::TearDown()
{
    // gtest calls TearDown after a skipped SetUp too; in that case no context, surface or texture
    // map was created.
    if (device == nullptr)
        return;
    DestroyGlobalPassContext();
    // The surface is destroyed through the device, so this must precede the deletion of the device
    // below.
    device->DestroyRenderSurface(color);
    SetGfxDeviceForTests(nullptr);
    VELTO_DELETE(device, kMemGfxDevice);
    ShutdownDisplayForGLES();
    TextureIdMap::Destroy();
    ResetGfxDeviceServices();
    ResetShaderAssetServices();
}

void MaterialDeviceTest::ClearTarget()
{
    // A draw that produces nothing leaves red and green at 0, which the tests can tell from the
    // 128 they expect.
    const float black[4] = {0, 0, 0, 1};
    device->Clear(1, black, 1.0f, 0);
}

std::vector<int> MaterialDeviceTest::CentrePixel()
{
    // The filler, 238 in each byte, matches neither 0 nor 128, so a readback that writes nothing
    // cannot pass for a drawn pixel.
    std::vector<uint8_t> pixels(8 * 8 * 4, 0xEE);
    // A row takes 32 bytes: 8 pixels of 4 bytes.
    ImageReference image(8, 8, 32, kTexFormatRGBA32, pixels.data());
    EXPECT_TRUE(device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
    // Row 4, column 4 is byte offset (4 * 8 + 4) * 4 = 144. With an even size there is no exact
    // middle; this is one of the four pixels around it.
    const uint8_t* centre = pixels.data() + (4 * 8 + 4) * 4;
    return {centre[0], centre[1], centre[2], centre[3]};
}
