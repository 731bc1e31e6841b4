// Custom render textures against a recording device: how zones become batches and wrapped copies,
// what an update draws and copies (passes, faces, slices of the arrays, the second buffer), realtime
// periods, the dependency order, the manager's lists and the device-event re-initialisation.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTexture.h"
#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTextureManager.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

// Both installers are declared by hand here. The image layer is needed by every test's SetUp, the
// custom render texture layer only by the player loop test.
void InstallImageLayer();
void InstallCustomRenderTextureLayer();

namespace custom_render_texture_tests
{
    // A program that remembers its source, so a draw can tell which pass it came from.
    class PassProgram : public GpuProgram
    {
    public:
        // Holds the whole source as received, not just the marker, so PassTag can search it at
        // draw time.
        std::string text;
    };

    // Stands in for the GLSL program service: nothing is compiled, the source is only kept. The
    // vertex channel mask is 0 because the test shaders read no vertex inputs.
    GpuProgram* CreatePassProgram(const void* data, size_t size, GpuProgramCreationParams& params)
    {
        PassProgram* program = VELTO_NEW(PassProgram, kMemGfxDevice);
        // The length is passed explicitly, so the copy does not depend on a terminating zero in
        // the blob.
        program->text.assign(static_cast<const char*>(data), size);
        params.vertexChannelMask = 0;
        return program;
    }

    // Finds the marker that ShaderOfPasses wrote into the source. The result is five characters,
    // "PASS" and one digit, so a tenth pass or later would be cut to its first digit. A null
    // program gives "none", a source without a marker gives "?".
    std::string PassTag(const GpuProgram* program)
    {
        // The unchecked cast relies on SetUp having installed CreatePassProgram: a program of
        // another class would be read as the wrong type here.
        const PassProgram* tagged = static_cast<const PassProgram*>(program);
        if (tagged == nullptr)
            return "none";
        const size_t at = tagged->text.find("PASS");
        return at == std::string::npos ? "?" : tagged->text.substr(at, 5);
    }

    // Records, in order: the targets bound ("target NAME face F slice S"), the copies ("copy A B"),
    // the clears ("clear R") and the zone draws ("draw PASSn VERTICES ids I J ..." with the
    // primitive ids the watched material holds at the draw).
    class ZoneDevice : public TestGfxDevice
    {
    public:
        ZoneDevice() : TestGfxDevice(11) {}
        std::vector<std::string> log;
        // The ids are read from this material whatever material a draw really uses, so a draw made
        // with another material still reports the ids held here.
        Material* watched = nullptr;
        // The vertex program of the latest shader change. DrawNullGeometry takes its pass name
        // from it, so a draw with no change before it repeats the earlier pass.
        const GpuProgram* bound = nullptr;
        // The answer of IsValidState. The player loop test turns it off to play a device that
        // cannot be used.
        bool valid = true;
        RenderSurfaceBase* active = nullptr;

        bool IsValidState() override { return valid; }
        void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const*, const uint8_t* const*) override
        {
            // One stage is enough to name the pass, because the vertex and fragment parts of a
            // test pass come from the same source text and so carry the same marker.
            bound = programs[kShaderVertex];
        }
        void DestroySubProgram(void* subProgram) override
        {
            // The service is an optional function pointer, so it is tested before the call.
            // Without it the sub-program is simply not passed on.
            if (GetGfxDeviceServices().destroySubProgram != nullptr)
                GetGfxDeviceServices().destroySubProgram(subProgram);
        }
        void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
        {
            // The base class still does its own work, so the log is added to the test device's
            // behaviour and does not replace it.
            TestGfxDevice::SetRenderTargetsImpl(setup);
            activeColor = setup.color[0];
            // Only the first colour surface is looked up. A surface that belongs to no render
            // texture, such as the back buffer made in SetUp, is logged as "screen".
            RenderTexture* texture = RenderTexture::FindRenderTextureBySurface(setup.color[0]);
            log.push_back(std::string("target ") + (texture != nullptr ? texture->GetName() : "screen") + " face " + std::to_string(setup.cubemapFace) +
                          " slice " + std::to_string(setup.depthSlice));
        }
        void CopyTexture(TextureID source, TextureID destination) override
        {
            // The source comes first, so "copy B A" means that A receives the content of B.
            log.push_back(std::string("copy ") + NameOf(source) + " " + NameOf(destination));
        }
        void Clear(int flags, const float* color, float depth, uint32_t stencil) override
        {
            TestGfxDevice::Clear(flags, color, depth, stencil);
            // Only the red component is logged, and std::to_string prints six decimals: a red of 1
            // becomes "clear 1.000000", the exact text that the double buffer test counts.
            log.push_back("clear " + std::to_string(color[0]));
        }
        // The vertex count tells how many zones are drawn, at six vertices (two triangles) a zone:
        // 96 vertices are 16 zones and print 16 ids. The ids are read from the start of the
        // material's array, so they show what the update wrote there just before this draw.
        void DrawNullGeometry(GfxPrimitiveType, int count, int) override
        {
            std::string entry = "draw " + PassTag(bound) + " " + std::to_string(count);
            if (watched != nullptr && watched->GetSharedMaterialData() != nullptr)
            {
                const ShaderPropertySheet& sheet = watched->GetSharedMaterialData()->properties;
                // The ids sit in a float property. The index is negative while the material does
                // not have the property yet, and the entry then ends after the vertex count.
                const int index = sheet.FindPropertyIndex(ShaderPropertyNameToID("CustomRenderTexturePrimitiveIDs"), kShaderPropertyFloat);
                if (index >= 0)
                {
                    entry += " ids";
                    for (int i = 0; i < count / 6; ++i)
                    {
                        uint32_t bits = 0;
                        // The float slots hold the bits of unsigned integers, so the bits are
                        // copied and not converted. Read as a float, id 1 would be a tiny number
                        // near 1.4e-45 and would print as 0 after a conversion.
                        std::memcpy(&bits, sheet.GetFloatValue(index) + i, 4);
                        entry += " " + std::to_string(bits);
                    }
                }
            }
            log.push_back(entry);
        }

        static std::string NameOf(TextureID id)
        {
            // An id that no texture owns gives "?", so a wrong copy shows up in the log and does
            // not crash the test.
            Texture* texture = Texture::FindTextureByTextureID(id);
            return texture != nullptr ? texture->GetName() : "?";
        }
    };

    // Builds a description with one sub-shader and one pass per tag, each with a single variant.
    // The position of a tag is its pass index, so a list that starts with PASS0 and counts up
    // makes "PASSn" mean shader pass n.
    contentbuilder::ShaderAssetDescription ShaderOfPasses(const char* name, std::initializer_list<const char*> tags)
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        contentbuilder::ShaderSubShaderDescription subShader;
        for (const char* tag : tags)
        {
            contentbuilder::ShaderPassDescription pass;
            contentbuilder::ShaderVariantDescription variant;
            // GLSL wants the #version line first, so the tag goes into a comment on the second
            // line, where it changes nothing in the program but stays findable in the text.
            variant.programText = std::string("#version 300 es\n// ") + tag +
                                  "\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
                                  "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
            pass.variants = {variant};
            subShader.passes.push_back(pass);
        }
        description.subShaders.push_back(subShader);
        return description;
    }

    // Makes a live shader without an asset file. The program blob and the parsed form come from
    // the same description and must both be filled before AfterReload and AwakeAfterLoad run. The
    // caller has to delete the shader.
    Shader* BuildShader(const contentbuilder::ShaderAssetDescription& description)
    {
        const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
        Shader* shader = CreateObjectOfType<Shader>();
        shader->SetName(description.name.c_str());
        shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
        contentbuilder::FillSerializedShader(description, *shader->GetParsedForm());
        shader->AfterReload();
        shader->AwakeAfterLoad(kDidLoadFromDisk);
        return shader;
    }

    // The frame clock the time manager reads.
    double s_CustomTestClock = 0.0;
    // The player loop service takes a plain function pointer, which is why the time is a file-wide
    // variable and not a member of the fixture. StartClock sets it back to 0.
    double CustomTestClock() { return s_CustomTestClock; }

    // In normalized space the default depth covers a whole volume: centre 0.5 and size 1 reach
    // from 0 to 1. A pass of -1 stands for the texture's own shader pass.
    CustomRenderTextureUpdateZone Zone(float x, float y, float width, float height, int pass = -1, bool swap = false)
    {
        CustomRenderTextureUpdateZone zone;
        zone.center = Vector3f(x, y, 0.5f);
        zone.size = Vector3f(width, height, 1.0f);
        zone.pass = pass;
        zone.swap = swap;
        return zone;
    }

    // Gives each test a fresh recording device, manager, three-pass shader and material. Much of
    // what SetUp changes is global (caps, services, manager slots), so TearDown has to put it back
    // or later tests would see it.
    class CustomRenderTextureTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InstallImageLayer();
            InstallShaderAssetLayer();
            InstallMaterialsLayer();
            InitializeShaderPropertyNames();
            RegisterBuiltinShaderKeywords();
            RegisterBuiltinShaderTags();
            // This is a copy, so the changed entry takes effect only when the whole table is
            // installed again. It is done after the layers are installed, so the test's program
            // factory is the one that stays.
            GfxDeviceServices services = GetGfxDeviceServices();
            services.createGLSLProgram = &CreatePassProgram;
            InstallGfxDeviceServices(services);
            SetGfxDeviceForTests(&device);
            // GetGraphicsCaps returns the global object by reference. The copy is taken before the
            // first change and written back in TearDown.
            savedCaps = GetGraphicsCaps();
            GraphicsCaps& caps = GetGraphicsCaps();
            // The one supported program type is the type the content builder writes into its
            // blobs, so the device caps and the test shaders agree.
            caps.supportedGLSLProgramTypes[0] = int(contentbuilder::kShaderBlobProgramType);
            caps.supportedGLSLProgramTypeCount = 1;
            caps.maxTextureSize = 4096;
            caps.maxRenderTextureSize = 4096;
            caps.features.maxTextureUnits = 16;
            // Marks every format as renderable, so that creating a texture does not depend on
            // which format it uses.
            for (uint32_t& bits : caps.formatCaps)
                bits |= 1u << kFormatRenderBit;
            // The store may already exist from an earlier test. It is created at most once but
            // emptied for each test, so a message logged once before does not stay silent now.
            if (!LoggedOnceMessagesExist())
                CreateLoggedOnceMessages();
            ClearLoggedOnceMessages();
            RenderTexture::InitializeSurfaceMap();
            // The device needs a back buffer of its own to return to after an update. Those
            // returns are the "target screen" entries at the end of the expected logs.
            backColor = device.AllocRenderSurface(true);
            backDepth = device.AllocRenderSurface(false);
            backColor->isBackBuffer = backDepth->isBackBuffer = 1;
            device.SetBackBufferColorDepthSurface(backColor, backDepth);
            CreateGlobalPassContext();
            // The manager has to exist before the first NewTexture, because a new texture joins
            // the manager's lists and leaves its first requests there.
            CreateCustomRenderTextureManager();
            manager = GetCustomRenderTextureManager();

            shader = BuildShader(ShaderOfPasses("Test/ZonePasses", {"PASS0", "PASS1", "PASS2"}));
            material = Material::CreateMaterial(shader, 0);
            device.watched = material;
        }
        // The order matters. Textures go first, while the manager whose lists they leave still
        // exists. Materials go before the shader they were made from, and the device is taken out
        // of global use last, after everything that may still call it.
        void TearDown() override
        {
            for (CustomRenderTexture* texture : textures)
                DeleteEngineObject(texture);
            DestroyCustomRenderTextureManager();
            DeleteEngineObject(material);
            for (Object* object : objects)
                DeleteEngineObject(object);
            DeleteEngineObject(shader);
            if (mapper != nullptr)
            {
                // The slot is emptied before the object is deleted, so no lookup through the slot
                // can return a deleted manager. The time manager below is handled in the same way.
                SetManagerInSlot(kScriptMapperSlot, nullptr);
                DeleteEngineObject(mapper);
            }
            if (time != nullptr)
            {
                SetManagerInSlot(kTimeManagerSlot, nullptr);
                DeleteEngineObject(time);
                PlayerLoopServices loop = GetPlayerLoopServices();
                // Takes the test clock out again and leaves the other player loop services as they
                // are.
                loop.getTimeSinceStartup = nullptr;
                InstallPlayerLoopServices(loop);
            }
            DestroyGlobalPassContext();
            RenderTexture::CleanupSurfaceMap();
            // The device lets go of the two surfaces before they are freed, so it never points at
            // freed memory.
            device.SetBackBufferColorDepthSurface(nullptr, nullptr);
            device.DeallocRenderSurface(backColor);
            device.DeallocRenderSurface(backDepth);
            GetGraphicsCaps() = savedCaps;
            // The device is a member of the fixture and dies with it, so the global pointer must
            // be cleared before that.
            SetGfxDeviceForTests(nullptr);
            ResetGfxDeviceServices();
            ResetShaderAssetServices();
            ResetTextureServices();
        }

        // The dimension numbers the tests use are 2 for a flat texture, 3 for a volume and 4 for a
        // cube. The fixture owns the result: a test that deletes a texture itself must also take
        // it out of the textures list, or TearDown would delete it twice.
        CustomRenderTexture* NewTexture(const char* name, int width = 8, int height = 8, int dimension = 2)
        {
            CustomRenderTexture* texture = CustomRenderTexture::Produce();
            texture->SetName(name);
            texture->SetWidth(width);
            texture->SetHeight(height);
            texture->SetDimension(dimension);
            texture->SetDepthFormat(0);
            textures.push_back(texture);
            return texture;
        }
        // Runs one forced update and answers the device's log of it.
        std::vector<std::string> UpdateOnce()
        {
            device.log.clear();
            // The update is forced because the tests that use this helper do not move a clock, and
            // an unforced call does nothing the second time in a frame.
            manager->Update(true);
            return device.log;
        }
        // Only the draws of a log.
        static std::vector<std::string> Draws(const std::vector<std::string>& log)
        {
            std::vector<std::string> draws;
            // Searching backwards from position 0 can match only at position 0, so this is a test
            // for the prefix and not for "draw" somewhere in the entry.
            for (const std::string& entry : log)
                if (entry.rfind("draw", 0) == 0)
                    draws.push_back(entry);
            return draws;
        }
        // Puts the time manager under the test's control. The clock function is installed and set
        // to 0 before the manager is made, so the manager never reads another time. The last
        // Update makes the first frame, from which NextFrame counts.
        void StartClock()
        {
            PlayerLoopServices loop = GetPlayerLoopServices();
            loop.getTimeSinceStartup = &CustomTestClock;
            InstallPlayerLoopServices(loop);
            s_CustomTestClock = 0.0;
            time = CreateObjectOfType<TimeManager>();
            time->Reset();
            time->AwakeAfterLoad(kDefaultAwakeFromLoad);
            time->ResetTime(true);
            // The limit on a frame's length is raised far above any step used here, so the
            // manager's time follows the test clock exactly.
            time->SetMaximumDeltaTime(1.0e6f);
            SetManagerInSlot(kTimeManagerSlot, time);
            time->Update();
        }
        // Needs StartClock first, as the time manager is null until then.
        void NextFrame(double seconds)
        {
            s_CustomTestClock += seconds;
            time->Update();
        }

        ZoneDevice device;
        GraphicsCaps savedCaps;
        RenderSurfaceBase* backColor = nullptr;
        RenderSurfaceBase* backDepth = nullptr;
        CustomRenderTextureManager* manager = nullptr;
        Shader* shader = nullptr;
        Material* material = nullptr;
        ScriptMapper* mapper = nullptr;
        TimeManager* time = nullptr;
        std::vector<CustomRenderTexture*> textures;
        // Other objects a test makes, deleted after the manager and the main material but before
        // the shared shader, which some of them use.
        std::vector<Object*> objects;
    };
}
using namespace custom_render_texture_tests;

TEST_F(CustomRenderTextureTest, ZonesFormBatchesOfAtMostSixteenByPassAndSwap)
{
    struct Batch
    {
        int pass, count;
        bool swap;
        // Lets a whole list of batches be compared at once, so a wrong order or a batch too many
        // fails as well as a wrong field.
        bool operator==(const Batch& other) const { return pass == other.pass && count == other.count && swap == other.swap; }
    };
    struct Case
    {
        const char* name;
        std::vector<CustomRenderTextureUpdateZone> zones;
        std::vector<Batch> batches;
    };
    const std::vector<CustomRenderTextureUpdateZone> twenty(20, Zone(0.5f, 0.5f, 0.1f, 0.1f));
    std::vector<CustomRenderTextureUpdateZone> swapAfterFull(17, Zone(0.5f, 0.5f, 0.1f, 0.1f));
    // Index 16 is the first zone after a full batch, so both the limit and the swap ask for a new
    // batch here. One batch must open, with no empty one between.
    swapAfterFull[16].swap = true;
    // A batch keeps the pass number of its first zone, so zones with -1 and 0 together give -1. A
    // swap matters only for the zone that carries it: in the third case the zone after it joins
    // the swap batch, which gives 1 and then 2 zones.
    const Case cases[] = {
        {"twenty zones", twenty, {{-1, 16, false}, {-1, 4, false}}},
        // The texture's shader pass is 0: -1 and 0 are the same pass, 1 is not.
        {"passes -1, 0, 1", {Zone(0.1f, 0.1f, 0.1f, 0.1f, -1), Zone(0.2f, 0.2f, 0.1f, 0.1f, 0), Zone(0.3f, 0.3f, 0.1f, 0.1f, 1)}, {{-1, 2, false}, {1, 1, false}}},
        {"a swap opens a batch", {Zone(0.1f, 0.1f, 0.1f, 0.1f), Zone(0.2f, 0.2f, 0.1f, 0.1f, -1, true), Zone(0.3f, 0.3f, 0.1f, 0.1f)},
         {{-1, 1, false}, {-1, 2, true}}},
        {"a swap after a full batch", swapAfterFull, {{-1, 16, false}, {-1, 1, true}}},
        {"a swap on the first zone", {Zone(0.1f, 0.1f, 0.1f, 0.1f, -1, true), Zone(0.2f, 0.2f, 0.1f, 0.1f)}, {{-1, 2, true}}},
    };
    // One texture serves all the cases, so each rebuild must replace the arrays of the case before
    // and not add to them.
    CustomRenderTexture* texture = NewTexture("Zones");
    for (const Case& c : cases)
    {
        texture->SetUpdateZones(c.zones.data(), c.zones.size());
        texture->RebuildUpdateZoneArrays();
        std::vector<Batch> batches;
        for (const CustomRenderTextureDrawBatch& b : texture->GetDrawBatches())
            batches.push_back({b.pass, b.zoneCount, b.swap});
        EXPECT_TRUE(batches == c.batches) << c.name;
        EXPECT_EQ(texture->GetZoneCenters().size(), c.zones.size()) << c.name;
        EXPECT_FALSE(texture->AreZonesDirty()) << c.name;
    }
}

TEST_F(CustomRenderTextureTest, WithoutZonesOneZoneCoversTheTextureInItsSpace)
{
    CustomRenderTexture* texture = NewTexture("Whole", 256, 128);
    struct Case
    {
        int space;
        Vector4f center, size;
    };
    // In pixel space the centre is half of 256 x 128, which is 128 and 64. The depth stays at
    // centre 0.5 and size 1 in both spaces. The fourth component of the size is the rotation, here
    // 0.
    const Case cases[] = {
        {kCustomRenderTextureZonesInPixels, Vector4f(128, 64, 0.5f, 0), Vector4f(256, 128, 1, 0)},
        {0, Vector4f(0.5f, 0.5f, 0.5f, 0), Vector4f(1, 1, 1, 0)},
    };
    for (const Case& c : cases)
    {
        texture->SetUpdateZoneSpace(c.space);
        texture->RebuildUpdateZoneArrays();
        ASSERT_EQ(texture->GetZoneCenters().size(), 1u);
        EXPECT_EQ(texture->GetZoneCenters()[0], c.center) << c.space;
        EXPECT_EQ(texture->GetZoneSizesAndRotations()[0], c.size) << c.space;
        EXPECT_EQ(texture->GetZonePrimitiveIDs()[0], 0u);
        ASSERT_EQ(texture->GetDrawBatches().size(), 1u);
        // The default zone has no pass of its own, so it follows the texture's shader pass.
        EXPECT_EQ(texture->GetDrawBatches()[0].pass, -1);
    }
}

TEST_F(CustomRenderTextureTest, WrappedZonesAreDrawnAgainOnTheOppositeSides)
{
    struct Case
    {
        const char* name;
        int space;
        CustomRenderTextureUpdateZone zone;
        std::vector<Vector4f> centers;
    };
    // The first zone ends at 0.95 + 0.1 = 1.05, past the right edge, so a copy is expected one
    // texture width to the left, at -0.05. The corner zone starts at -0.05 on both axes and needs
    // three copies: shifted in x, in y and in both. In pixels, 120 + 16 = 136 passes the height of
    // 128, so the copy sits at 120 - 128 = -8.
    const Case cases[] = {
        {"normalized, over the right edge", 0, Zone(0.95f, 0.5f, 0.2f, 0.2f), {Vector4f(0.95f, 0.5f, 0.5f, 0), Vector4f(-0.05f, 0.5f, 0.5f, 0)}},
        {"normalized, inside", 0, Zone(0.5f, 0.5f, 0.2f, 0.2f), {Vector4f(0.5f, 0.5f, 0.5f, 0)}},
        {"normalized, over the lower left corner",
         0,
         Zone(0.05f, 0.05f, 0.2f, 0.2f),
         {Vector4f(0.05f, 0.05f, 0.5f, 0), Vector4f(1.05f, 0.05f, 0.5f, 0), Vector4f(0.05f, 1.05f, 0.5f, 0), Vector4f(1.05f, 1.05f, 0.5f, 0)}},
        // Pixel zones measure their radius in pixels against the texture's 256 x 128.
        {"pixels, inside", kCustomRenderTextureZonesInPixels, Zone(128, 64, 32, 32), {Vector4f(128, 64, 0.5f, 0)}},
        {"pixels, over the top edge", kCustomRenderTextureZonesInPixels, Zone(128, 120, 32, 32), {Vector4f(128, 120, 0.5f, 0), Vector4f(128, -8, 0.5f, 0)}},
    };
    CustomRenderTexture* texture = NewTexture("Wrapped", 256, 128);
    texture->SetWrapUpdateZones(true);
    for (const Case& c : cases)
    {
        texture->SetUpdateZoneSpace(c.space);
        texture->SetUpdateZones(&c.zone, 1);
        texture->RebuildUpdateZoneArrays();
        // Stops the test on a wrong count, because the loop below reads one entry for each
        // expected centre.
        ASSERT_EQ(texture->GetZoneCenters().size(), c.centers.size()) << c.name;
        for (size_t i = 0; i < c.centers.size(); ++i)
        {
            // A tolerance is needed because the shifted centres are rounded: 0.95 - 1 in floats is
            // not exactly the literal -0.05.
            EXPECT_NEAR(texture->GetZoneCenters()[i].x, c.centers[i].x, 1e-5f) << c.name << " " << i;
            EXPECT_NEAR(texture->GetZoneCenters()[i].y, c.centers[i].y, 1e-5f) << c.name << " " << i;
            // A copy keeps the id of the zone it came from. The shader therefore treats both as
            // the same zone, and copies do not shift the ids of later zones.
            EXPECT_EQ(texture->GetZonePrimitiveIDs()[i], 0u) << c.name;
            EXPECT_EQ(texture->GetZoneSizesAndRotations()[i], texture->GetZoneSizesAndRotations()[0]) << c.name;
        }
    }
}

TEST_F(CustomRenderTextureTest, AnUpdateDrawsEachBatchWithItsPassAndItsSliceOfTheArrays)
{
    CustomRenderTexture* texture = NewTexture("Batched");
    texture->SetMaterial(material);
    texture->SetShaderPass(2);
    std::vector<CustomRenderTextureUpdateZone> zones(20, Zone(0.5f, 0.5f, 0.1f, 0.1f));
    // A different pass in the middle cuts the last four zones in three: 16 and 17, then 18 alone,
    // then 19 alone. Zone 19 cannot rejoin the earlier batch, since zones are drawn in their
    // order.
    zones[18].pass = 1;
    texture->SetUpdateZones(zones.data(), zones.size());
    UpdateOnce();  // the first frame: initialised and updated
    manager->AddUpdateRequest(*texture);
    const std::vector<std::string> draws = Draws(UpdateOnce());
    // A pass of -1 draws with the texture's shader pass; a batch of 4 after one of 16 is not cut.
    const std::vector<std::string> expected = {"draw PASS2 96 ids 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", "draw PASS2 12 ids 16 17", "draw PASS1 6 ids 18",
                                               "draw PASS2 6 ids 19"};
    // The second batch reports ids 16 and 17 although the device reads from the start of the
    // array. This shows that each batch's own slice is written to the front before its draw.
    EXPECT_EQ(draws, expected);
    EXPECT_EQ(texture->GetUpdateCount(), 2);
}

TEST_F(CustomRenderTextureTest, ASwapBatchFirstTakesTheSecondBuffersLatestResult)
{
    CustomRenderTexture* texture = NewTexture("Swapped");
    texture->SetMaterial(material);
    texture->SetDoubleBuffered(true);
    // Makes two batches: zones 0 and 1 behind the first swap, zone 2 behind the second.
    const CustomRenderTextureUpdateZone zones[] = {Zone(0.2f, 0.2f, 0.1f, 0.1f, -1, true), Zone(0.4f, 0.4f, 0.1f, 0.1f),
                                                   Zone(0.6f, 0.6f, 0.1f, 0.1f, -1, true)};
    texture->SetUpdateZones(zones, 3);
    const std::vector<std::string> first = UpdateOnce();
    // The first frame: the hidden second buffer is made, and both buffers are cleared to the
    // initialisation colour.
    RenderTexture* second = texture->GetSecondBuffer();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "Swapped_2");
    EXPECT_EQ(second->GetHideFlags(), 61);
    // One clear for each of the two buffers. The text holds the red value of the default
    // initialisation colour.
    EXPECT_EQ(std::count(first.begin(), first.end(), "clear 1.000000"), 2);

    manager->AddUpdateRequest(*texture);
    const std::vector<std::string> log = UpdateOnce();
    // The texture takes the latest result, the update draws into the second buffer, and only the
    // swap that opens the second batch copies again; the first batch's swap does not.
    const std::vector<std::string> expected = {"copy Swapped_2 Swapped", "target Swapped_2 face -1 slice 0", "draw PASS0 12 ids 0 1",
                                               "copy Swapped_2 Swapped", "draw PASS0 6 ids 2", "target screen face -1 slice 0"};
    // No copy follows the last draw. The newest result stays in the second buffer until the copy
    // that opens the next update.
    EXPECT_EQ(log, expected);

    // The second buffer follows the texture's description and goes when double buffering stops.
    const int oldID = second->GetInstanceID();
    // Released first, so that the new width is not set on a texture that still has its old
    // surfaces.
    texture->Release();
    texture->SetWidth(16);
    UpdateOnce();
    ASSERT_NE(texture->GetSecondBuffer(), nullptr);
    EXPECT_EQ(texture->GetSecondBuffer()->GetWidth(), 16);
    EXPECT_EQ(ResolveInstanceID(oldID), nullptr);
    texture->SetDoubleBuffered(false);
    // Read after the switch but before the update: turning double buffering off does not delete
    // the second buffer at once, the next update does.
    const int newID = texture->GetSecondBuffer()->GetInstanceID();
    UpdateOnce();
    EXPECT_EQ(texture->GetSecondBuffer(), nullptr);
    EXPECT_EQ(ResolveInstanceID(newID), nullptr);
}

// At 60 frames a second, half a second is 30 frames. The time is a sum of rounded steps, so an
// update may fall one frame late, and 31 is accepted too.
TEST_F(CustomRenderTextureTest, ARealtimeTextureWithAHalfSecondPeriodUpdatesEveryThirtiethOrThirtyFirstFrame)
{
    StartClock();
    CustomRenderTexture* texture = NewTexture("Periodic");
    texture->SetMaterial(material);
    texture->SetUpdateMode(kCustomRenderTextureRealtime);
    texture->SetUpdatePeriod(0.5f);
    std::vector<int> updateFrames;
    // 200 frames are about 3.3 seconds, enough for at least five updates even when every gap is 31
    // frames.
    for (int frame = 1; frame <= 200; ++frame)
    {
        NextFrame(1.0 / 60.0);
        const int before = texture->GetUpdateCount();
        manager->Update(false);
        manager->Update(false);  // a second call in the same frame does nothing
        if (texture->GetUpdateCount() != before)
            updateFrames.push_back(frame);
        // Holds for both calls together, so it also proves that the second call in the frame added
        // nothing.
        EXPECT_LE(texture->GetUpdateCount() - before, 1);
    }
    // Without this check the loop over the gaps would pass on an empty list. The frame of the
    // first update is not checked, only the distances between updates.
    ASSERT_GE(updateFrames.size(), 5u);
    for (size_t i = 1; i < updateFrames.size(); ++i)
    {
        const int gap = updateFrames[i] - updateFrames[i - 1];
        EXPECT_TRUE(gap == 30 || gap == 31) << gap;
    }
}

TEST_F(CustomRenderTextureTest, ACubeUpdatesTheFacesOfItsMaskAndCountsOneUpdate)
{
    CustomRenderTexture* texture = NewTexture("Cube", 8, 8, 4);
    texture->SetMaterial(material);
    // Bits 0 and 2 are set, so faces 0 and 2 are drawn. Each bit stands for the face of the same
    // number.
    texture->SetCubemapFaceMask(0b000101);
    // Uses up the requests made when the texture joined, so the log below holds nothing but the
    // requested update.
    UpdateOnce();
    const int before = texture->GetUpdateCount();
    texture->SetUpdateZones(nullptr, 0);  // a zone change asks for nothing by itself
    manager->AddUpdateRequest(*texture);
    const std::vector<std::string> log = UpdateOnce();
    // Each chosen face is bound and then gets the full set of batches again, here a single zone.
    // The two faces still count as one update.
    const std::vector<std::string> expected = {"target Cube face 0 slice 0", "draw PASS0 6 ids 0", "target Cube face 2 slice 0", "draw PASS0 6 ids 0",
                                               "target screen face -1 slice 0"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(texture->GetUpdateCount(), before + 1);
}

TEST_F(CustomRenderTextureTest, AVolumeUpdatesTheSlicesItsZonesCover)
{
    CustomRenderTexture* texture = NewTexture("Volume", 4, 4, 3);
    texture->Release();
    texture->SetVolumeDepth(8);
    struct Case
    {
        const char* name;
        int space;
        std::vector<CustomRenderTextureUpdateZone> zones;
        int begin, end;
    };
    CustomRenderTextureUpdateZone low = Zone(0.5f, 0.5f, 1.0f, 1.0f);
    // The zone reaches from 0.25 - 0.125 = 0.125 to 0.375. Times 8 slices that is 1 to 3, with the
    // end not included.
    low.center.z = 0.25f;
    low.size.z = 0.25f;  // slices 1 to 2 of 8
    CustomRenderTextureUpdateZone pixels = Zone(2, 2, 4, 4);
    // In pixels the zone reaches from 6 - 3 = 3 to 6 + 3 = 9, and the end is cut to the 8 slices
    // there are.
    pixels.center.z = 6.0f;
    pixels.size.z = 6.0f;  // from 3, 6 long: past the last slice
    const Case cases[] = {
        {"no zones", 0, {}, 0, 8},
        {"normalized", 0, {low}, 1, 3},
        {"pixels, clamped to the volume", kCustomRenderTextureZonesInPixels, {pixels}, 3, 8},
    };
    for (const Case& c : cases)
    {
        texture->SetUpdateZoneSpace(c.space);
        texture->SetUpdateZones(c.zones.data(), c.zones.size());
        // Neither value is a valid answer, so a range that was never written would fail the test.
        int begin = -1, end = -1;
        texture->GetUpdatedSliceRange(begin, end);
        EXPECT_EQ(begin, c.begin) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
    }
}

TEST_F(CustomRenderTextureTest, TexturesAreUpdatedAfterTheTexturesTheyRead)
{
    CustomRenderTexture* a = NewTexture("A");
    CustomRenderTexture* b = NewTexture("B");
    CustomRenderTexture* c = NewTexture("C");
    CustomRenderTexture* d = NewTexture("D");
    // A reads B as its initialisation texture; C reads A through its material; D reads nothing.
    a->SetInitializationTexture(b);
    Material* readsA = Material::CreateMaterial(shader, 0);
    objects.push_back(readsA);
    readsA->SetTextureFromScript(ShaderPropertyNameToID("_Input"), a);
    c->SetMaterial(readsA);
    for (CustomRenderTexture* texture : {a, b, c, d})
    {
        texture->SetUpdateMode(kCustomRenderTextureRealtime);
        texture->SetInitializationMode(kCustomRenderTextureRealtime);
    }
    // Inputs and dependents are worked out by the pending refreshes, so they are checked only
    // after these have run.
    manager->ProcessPendingRefreshes();
    EXPECT_EQ(a->GetInputs(), std::set<int32_t>{b->GetInstanceID()});
    // Only direct readers are listed. C needs B as well, but through A, so it does not appear
    // here.
    EXPECT_EQ(b->GetDependents(), std::set<int32_t>{a->GetInstanceID()});

    dynamic_array<CustomRenderTexture*> list;
    // The starting order is wrong on purpose: C comes before A, and A before B. The result moves B
    // and A in front of their readers, while D and B, which read nothing, keep their order.
    for (CustomRenderTexture* texture : {c, a, d, b})
        list.push_back(texture);
    CustomRenderTextureManager::SortByDependency(list);
    const std::vector<CustomRenderTexture*> sorted(list.begin(), list.end());
    EXPECT_EQ(sorted, (std::vector<CustomRenderTexture*>{d, b, a, c}));

    // The manager's realtime list is put in that order by the update itself.
    c->SetMaterial(material);
    c->SetMaterial(readsA);
    std::vector<std::string> targets;
    for (const std::string& entry : UpdateOnce())
        if (entry.rfind("target", 0) == 0 && entry.find("screen") == std::string::npos)
            targets.push_back(entry);
    EXPECT_FALSE(manager->IsRealtimeOrderDirty());
    // Also guards the step of two entries back from the end, which would be invalid on a shorter
    // list.
    ASSERT_GE(targets.size(), 4u);
    // Only the last two targets are compared: A must be drawn just before C, which reads it.
    const std::vector<std::string> updates(targets.end() - 2, targets.end());
    EXPECT_EQ(updates, (std::vector<std::string>{"target A face -1 slice 0", "target C face -1 slice 0"}));

    // A destroyed input no longer counts.
    DeleteEngineObject(b);
    // B is already deleted, so it is taken out of the list that TearDown deletes from.
    textures.erase(std::find(textures.begin(), textures.end(), b));
    a->RefreshMaterialsAndDependencies();
    EXPECT_TRUE(a->GetInputs().empty());
}

TEST_F(CustomRenderTextureTest, TexturesJoinTheListsOfTheirModesAndLeaveThemWhenDestroyed)
{
    // A new texture with default modes enters the full list and leaves one initialisation request
    // and one update request.
    CustomRenderTexture* once = NewTexture("Once");
    EXPECT_EQ(manager->GetAllTextures().size(), 1u);
    EXPECT_EQ(manager->GetInitializationRequests().size(), 1u);
    EXPECT_EQ(manager->GetUpdateRequests().size(), 1u);
    CustomRenderTexture* realtime = NewTexture("Realtime");
    realtime->SetUpdateMode(kCustomRenderTextureRealtime);
    realtime->SetInitializationMode(kCustomRenderTextureRealtime);
    EXPECT_TRUE(manager->IsRealtimeOrderDirty());
    EXPECT_EQ(manager->GetRealtimeUpdates().size(), 1u);
    EXPECT_EQ(manager->GetRealtimeInitializations().size(), 1u);
    // Only the update mode changes. The texture stays in the realtime initialisation list until it
    // is destroyed, which the end of this test relies on.
    realtime->SetUpdateMode(0);
    EXPECT_TRUE(manager->GetRealtimeUpdates().empty());

    // The requests are used up by the update they are taken in.
    UpdateOnce();
    EXPECT_TRUE(manager->GetInitializationRequests().empty());
    EXPECT_TRUE(manager->GetUpdateRequests().empty());
    EXPECT_FALSE(manager->IsRealtimeOrderDirty());

    // A material change is noticed by its hash and asks for one update.
    once->SetMaterial(material);
    UpdateOnce();
    EXPECT_EQ(once->GetUpdateCount(), 2);
    EXPECT_FALSE(once->HaveMaterialsChanged());
    // The keyword is set on the material and the texture is not told, so the change can be found
    // only by comparing the material's hash with the stored one.
    material->EnableKeyword("CUSTOM_KEYWORD");
    EXPECT_TRUE(once->HaveMaterialsChanged());
    UpdateOnce();
    EXPECT_EQ(once->GetUpdateCount(), 3);
    EXPECT_FALSE(once->HaveMaterialsChanged());

    for (CustomRenderTexture* texture : {once, realtime})
    {
        DeleteEngineObject(texture);
        textures.erase(std::find(textures.begin(), textures.end(), texture));
    }
    EXPECT_TRUE(manager->GetAllTextures().empty());
    EXPECT_TRUE(manager->GetRealtimeInitializations().empty());
    // Runs an update after both textures are gone: a pointer left in some list would be used here.
    UpdateOnce();
}

TEST_F(CustomRenderTextureTest, ADeviceEventReinitialisesEveryTextureWithFreshSharedResources)
{
    // The manager's blit shader is found by name through the script mapper, so mapper and shader
    // must be in place before the first update creates the blit material.
    mapper = CreateObjectOfType<ScriptMapper>();
    SetManagerInSlot(kScriptMapperSlot, mapper);
    Shader* blitCopy = BuildShader(contentbuilder::MakeBlitCopyShaderDescription());
    objects.push_back(blitCopy);
    mapper->AddShader(blitCopy, "Hidden/BlitCopy");

    CustomRenderTexture* once = NewTexture("Once");
    once->SetMaterial(material);
    CustomRenderTexture* realtime = NewTexture("Realtime");
    realtime->SetUpdateMode(kCustomRenderTextureRealtime);
    UpdateOnce();
    Material* blit = manager->GetBlitMaterial();
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->GetHideFlags(), 61);
    const int blitID = blit->GetInstanceID();

    // Calls the registered callbacks directly, in place of a real device event.
    GetGfxDeviceResourceCallbacks().second.Invoke();
    EXPECT_EQ(ResolveInstanceID(blitID), nullptr);  // the replaced material is gone
    ASSERT_NE(manager->GetBlitMaterial(), nullptr);
    // Both textures must be initialised again, but only Once needs an update request. Realtime is
    // updated through its own list anyway.
    EXPECT_EQ(manager->GetInitializationRequests().size(), 2u);
    EXPECT_EQ(manager->GetUpdateRequests().size(), 1u);
    const ShaderPropertySheet& sheet = material->GetSharedMaterialData()->properties;
    const int centers = sheet.FindPropertyIndex(ShaderPropertyNameToID("CustomRenderTextureCenters"), kShaderPropertyVector);
    ASSERT_GE(centers, 0);
    // Each texture has a single zone, yet the array has room for 16, the size of the largest
    // batch.
    EXPECT_EQ(ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(centers)), 16);

    // An initialisation texture is drawn with the blit material in the initialisation colour.
    Texture2D* source = CreateObjectOfType<Texture2D>();
    objects.push_back(source);
    ASSERT_TRUE(source->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, 0, 2));
    // No new request is made: the initialisation requests left by the device event are still
    // waiting, and the next update takes them.
    once->SetInitializationTexture(source);
    once->SetInitializationColor(Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    const std::vector<std::string> log = UpdateOnce();
    // Once is drawn from its source texture instead of being cleared.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("clear", 0) == 0; }), 1);  // only Realtime clears
    const ShaderPropertySheet& blitSheet = manager->GetBlitMaterial()->GetSharedMaterialData()->properties;
    const int color = blitSheet.FindPropertyIndex(ShaderPropertyNameToID("_Color"), kShaderPropertyVector);
    ASSERT_GE(color, 0);
    EXPECT_EQ(*blitSheet.GetVectorValue(color), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));

    DestroyCustomRenderTextureManager();
    GetGfxDeviceResourceCallbacks().second.Invoke();  // no longer registered: nothing happens
    // TearDown deletes the textures and destroys a manager, so a new one is made and the fixture's
    // pointer, which still names the destroyed one, is replaced.
    CreateCustomRenderTextureManager();
    manager = GetCustomRenderTextureManager();
}

TEST_F(CustomRenderTextureTest, ThePlayerLoopStepUpdatesOnlyWhileTheLoopRendersOnAUsableDevice)
{
    InstallCustomRenderTextureLayer();
    const PlayerLoopServiceEntry step = GetPlayerLoopServices().steps[int(PlayerLoopService::UpdateCustomRenderTextures)];
    EXPECT_STREQ(step.owner, "VeltoCustomRenderTexture");
    ASSERT_NE(step.run, nullptr);
    // The step makes unforced updates, at most one a frame, so this test needs frames that really
    // advance.
    StartClock();
    CustomRenderTexture* texture = NewTexture("Stepped");
    texture->SetMaterial(material);
    texture->SetUpdateMode(kCustomRenderTextureRealtime);
    manager->Update(true);  // the requests made on joining are used up
    struct Case
    {
        bool rendering, valid;
        int updates;
    };
    // The rendering flag is global to the player loop, so its value is kept and put back after the
    // cases.
    const bool wasRendering = IsPlayerLoopRendering();
    // The first two cases each take away one condition and expect no update. The last has both and
    // expects one update from two calls.
    for (const Case& c : {Case{false, true, 0}, Case{true, false, 0}, Case{true, true, 1}})
    {
        NextFrame(1.0 / 60.0);
        SetPlayerLoopRendering(c.rendering);
        device.valid = c.valid;
        const int before = texture->GetUpdateCount();
        step.run();
        step.run();  // once per frame
        EXPECT_EQ(texture->GetUpdateCount() - before, c.updates) << c.rendering << c.valid;
    }
    SetPlayerLoopRendering(wasRendering);
    device.valid = true;
    PlayerLoopServices loop = GetPlayerLoopServices();
    // TearDown removes only the clock from these services, so the test clears its own step, or it
    // would stay for later tests.
    loop.steps[int(PlayerLoopService::UpdateCustomRenderTextures)] = {};
    InstallPlayerLoopServices(loop);
}

namespace
{
    class CustomRenderTextureTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        // The class implementations are provided before the engine classes are set up, since the
        // fixtures create objects of these types.
        void BeforeEngineClasses() override
        {
            ProvideTextureClassImplementations();
            ProvideRenderTextureClassImplementation();
            ProvideShaderAssetClassImplementations();
            ProvideMaterialsClassImplementations();
            ProvideTimeManagerClassImplementation();
        }
    };
}

VELTO_TEST_ENVIRONMENT(CustomRenderTextureTestEnvironment);
