// The scene's lightmap settings: defaults, the shared block's copy-on-write, the lightmap limit,
// merging and unloading additive scenes with the renderers' indices, the stored form with its
// upgrades, and the triangle weights of the probe code.
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Lighting/LightingLayer.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/SceneLightProbes.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersServices.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Testing/Harness/Objects/NullPersistence.h"
#include "Testing/Harness/ScopedServices.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    // ---- Stored forms, as files of each version hold them ----

    // A stored pointer: the pair as it stands in the file. A path id names an object of the same
    // file that the test file does not hold, so it reads as an id that does not resolve.
    template<const char* kTypeName>
    struct StoredPointer
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        // The name comes from the template argument, so one struct serves the three pointer types
        // below while each keeps its own type string.
        static const char* GetTypeString() { return kTypeName; }
        template<class T>
        void Transfer(T& t)
        {
            // StoredBytesTransfer writes no padding between the two, so a pointer takes 12 bytes:
            // 4 for the file id, then 8 for the path id. Its TransferPPtr writes the same shape.
            t.Transfer(fileID, "m_FileID");
            t.Transfer(pathID, "m_PathID");
        }
    };
    // Named arrays, because a string literal cannot be a template argument while an array with
    // static storage can.
    constexpr char kStoredTexturePointer[] = "PPtr<Texture2D>";
    constexpr char kStoredObjectPointer[] = "PPtr<Object>";
    constexpr char kStoredProbesPointer[] = "PPtr<LightProbes>";

    struct StoredLightmapData
    {
        StoredPointer<kStoredTexturePointer> color, direction, mask;
        static const char* GetTypeString() { return "LightmapData"; }
        template<class T>
        void Transfer(T& t)
        {
            // StoredBytesTransfer ignores the version, so the bytes do not carry it. It can reach
            // the reader through the type tree alone, which is generated from this same function.
            t.SetVersion(2);
            t.Transfer(color, "m_Lightmap");
            t.Transfer(direction, "m_DirLightmap");
            t.Transfer(mask, "m_ShadowMask");
        }
    };

    struct StoredVector4
    {
        // Scale 1 and offset 0, a scale and offset that changes nothing.
        float x = 1, y = 1, z = 0, w = 0;
        static const char* GetTypeString() { return "Vector4f"; }
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(x, "x");
            t.Transfer(y, "y");
            t.Transfer(z, "z");
            t.Transfer(w, "w");
        }
    };

    struct StoredMappingHash
    {
        uint8_t bytes[16] = {};
        static const char* GetTypeString() { return "Hash128"; }
        template<class T>
        void Transfer(T& t)
        {
            // One named field per byte, 16 bytes in all. The names are literals in a static table,
            // so the pointers handed to the transfer stay valid after it returns.
            static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                                   "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
            for (int i = 0; i < 16; ++i)
                t.Transfer(bytes[i], kNames[i]);
        }
    };

    struct StoredMappingRenderer
    {
        StoredPointer<kStoredObjectPointer> renderer;
        StoredVector4 st;
        // The tests leave this at 0, so the stored renderers refer to the first system. That is
        // why the reading test expects the input hash of systems[0] for each of its three
        // renderers.
        int32_t systemId = 0;
        StoredMappingHash hash;
        static const char* GetTypeString() { return "EnlightenRendererInformation"; }
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(renderer, "renderer");
            t.Transfer(st, "dynamicLightmapSTInSystem");
            t.Transfer(systemId, "systemId");
            t.Transfer(hash, "instanceHash");
        }
    };

    // Takes 52 bytes when stored: five 4-byte numbers, then two hashes of 16 bytes. Changing the
    // order or width of a field changes the tree and the bytes together, but no longer matches
    // what the reader knows by name and type.
    struct StoredMappingSystem
    {
        uint32_t rendererIndex = 0, rendererSize = 0;
        int32_t atlasIndex = 0, atlasOffsetX = 0, atlasOffsetY = 0;
        StoredMappingHash input, radiosity;
        static const char* GetTypeString() { return "EnlightenSystemInformation"; }
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(rendererIndex, "rendererIndex");
            t.Transfer(rendererSize, "rendererSize");
            t.Transfer(atlasIndex, "atlasIndex");
            t.Transfer(atlasOffsetX, "atlasOffsetX");
            t.Transfer(atlasOffsetY, "atlasOffsetY");
            t.Transfer(input, "inputSystemHash");
            t.Transfer(radiosity, "radiositySystemHash");
        }
    };

    struct StoredMappingAtlas
    {
        int32_t size = 0;
        StoredMappingHash hash;
        int32_t firstSystemId = 0;
        static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(size, "atlasSize");
            t.Transfer(hash, "atlasHash");
            t.Transfer(firstSystemId, "firstSystemId");
        }
    };

    struct StoredMappingTerrain
    {
        int32_t firstSystemId = 0, x = 0, y = 0;
        static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(firstSystemId, "firstSystemId");
            t.Transfer(x, "numChunksInX");
            t.Transfer(y, "numChunksInY");
        }
    };

    struct StoredMapping
    {
        std::vector<StoredMappingRenderer> renderers;
        std::vector<StoredMappingSystem> systems;
        std::vector<StoredMappingHash> probesets;
        std::vector<StoredMappingAtlas> atlases;
        std::vector<StoredMappingTerrain> terrains;
        static const char* GetTypeString() { return "EnlightenSceneMapping"; }
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(renderers, "m_Renderers");
            // The elements of these lists are multiples of four bytes long (48 for a renderer, 52
            // for a system, 16 for a hash), as is the count, so aligning adds no bytes here. The
            // calls still belong to the stored layout that the tree is generated from.
            t.Align();
            t.Transfer(systems, "m_Systems");
            t.Align();
            t.Transfer(probesets, "m_Probesets");
            t.Align();
            t.Transfer(atlases, "m_SystemAtlases");
            t.Align();
            t.Transfer(terrains, "m_TerrainChunks");
            t.Align();
        }
    };

    struct StoredGISettings
    {
        // Version 1 has no m_EnvironmentLightingMode; the upgrade cases expect the mode to follow
        // from m_DynamicEnv instead.
        int version = 2;
        // Four different values, none of them the default of 1, so a field that is skipped or
        // swapped with its neighbour can be told apart after reading.
        float bounce = 2, indirect = 3, albedo = 4, coherence = 5;
        uint32_t environment = 1;
        bool baked = true, realtime = true;
        int dynamicEnvironment = -1;  // -1: not stored, else the stored "m_DynamicEnv"
        static const char* GetTypeString() { return "GISettings"; }
        template<class T>
        void Transfer(T& t)
        {
            t.SetVersion(version);
            t.Transfer(bounce, "m_BounceScale");
            t.Transfer(indirect, "m_IndirectOutputScale");
            t.Transfer(albedo, "m_AlbedoBoost");
            t.Transfer(coherence, "m_TemporalCoherenceThreshold");
            // Leaving the field out has to happen in the tree as well as in the bytes. Both come
            // from this function and the same `version`, so they cannot disagree.
            if (version >= 2)
                t.Transfer(environment, "m_EnvironmentLightingMode");
            t.Transfer(baked, "m_EnableBakedLightmaps");
            t.Transfer(realtime, "m_EnableRealtimeLightmaps");
            if (dynamicEnvironment >= 0)
            {
                // The member has three states and the file two, so the value is narrowed to a bool
                // first: 0 stores false and 1 stores true.
                bool value = dynamicEnvironment != 0;
                t.Transfer(value, "m_DynamicEnv");
            }
            // The bools are one byte each. Two of them get 2 bytes of padding, and three, when
            // m_DynamicEnv is stored, get 1.
            t.Align();
        }
    };

    struct StoredLightmapSettings
    {
        // Selects the layout as well as the number written to the tree, so a test for an older
        // file sets it before the tree and the bytes are generated.
        int version = 11;
        StoredMapping mapping;
        StoredPointer<kStoredProbesPointer> probes;
        std::vector<StoredLightmapData> lightmaps;
        // Unlike the 1 a new manager starts with, so a mode that was never read shows up.
        int32_t mode = 0;
        StoredGISettings gi;
        bool useShadowmask = true;    // version 11
        int shadowMaskMode = -1;      // -1: not stored ("m_ShadowMaskMode", up to version 9)
        int oldUseShadowMask = -1;    // -1: not stored ("m_UseShadowMask", up to version 10)
        static const char* GetTypeString() { return "LightmapSettings"; }
        template<class T>
        void Transfer(T& t)
        {
            t.SetVersion(version);
            t.Transfer(mapping, "m_EnlightenSceneMapping");
            t.Transfer(probes, "m_LightProbes");
            t.Transfer(lightmaps, "m_Lightmaps");
            t.Align();
            t.Transfer(mode, "m_LightmapsMode");
            t.Align();
            t.Transfer(gi, "m_GISettings");
            if (version >= 11)
                t.Transfer(useShadowmask, "m_UseShadowmask");
            // The two older fields depend on their own value and not on the version, so a case has
            // to pair them with a version that goes with them. With -1 the field is missing from
            // the tree too, which is how the tests cover a file that never had it.
            if (shadowMaskMode >= 0)
            {
                int32_t value = shadowMaskMode;
                t.Transfer(value, "m_ShadowMaskMode");
            }
            if (oldUseShadowMask >= 0)
            {
                bool value = oldUseShadowMask != 0;
                t.Transfer(value, "m_UseShadowMask");
            }
            // After a lone bool, as in version 11, this adds 3 bytes. In version 9 with just the
            // 4-byte mask mode it adds none.
            t.Align();
        }
    };

    // The file's pointers name instance ids equal to their path ids; no object loads.
    class LightmapFilePersistence : public NullPersistence
    {
    public:
        // The file id is ignored and the path id cut to 32 bits, which the small path ids of the
        // tests survive. Path id 12 becomes instance id 12, so a test can predict the order of ids
        // after reading.
        int32_t FileAndPathIDToInstanceID(const SerializedObjectIdentifier& identifier) override
        {
            return int32_t(identifier.localIdentifierInFile);
        }
    };

    // Generates the type tree and the bytes from the same `stored` object, writes them as the one
    // object of a file and reads that into `target`. The persistence double is installed for the
    // length of the call, so pointers in the file turn into predictable ids. Returns false when
    // the read failed.
    [[nodiscard]] bool ReadStoredLightmapSettings(StoredLightmapSettings& stored, LightmapSettings& target)
    {
        // Declared ahead of `scope`, so it is destroyed after it: the installed services point at
        // this double for as long as the scope lasts.
        LightmapFilePersistence persistence;
        ObjectServices services = GetObjectServices();
        UsePersistenceDouble(services, &persistence);
        ScopedServices<ObjectServices, GetObjectServices, InstallObjectServices> scope(services);
        TypeTree tree;
        // Optional fields are chosen by the values in `stored`, so it must not change between
        // generating the tree here and writing the bytes below.
        GenerateTypeTreeOf(stored, tree);
        StoredBytesTransfer bytes;
        stored.Transfer(bytes);
        serializedwriter::SerializedFileWriter writer;
        serializedwriter::RawObject raw;
        // The same id is passed to WriteAndReadBack, which has to find this object again.
        raw.localID = 1;
        raw.classID = ClassID::LightmapSettings;
        raw.data = bytes.bytes;
        // A pointer to the local tree, which therefore has to live until the file has been
        // written.
        raw.tree = &tree;
        writer.AddRawObject(raw);
        return serializedwriter::WriteAndReadBack(writer, 1, target);
    }

    // ---- Fixtures ----

    class LightmapSettingsTest : public LightingFixture
    {
    protected:
        void TearDown() override
        {
            // The slot is emptied before the objects are deleted, so the global accessors cannot
            // reach a deleted manager in between.
            SetManagerInSlot(kLightmapSettingsSlot, nullptr);
            for (Object* object : made)
                DeleteEngineObject(object);
            // Comes last, so the objects are deleted while the light manager and the service
            // doubles still exist.
            LightingFixture::TearDown();
        }
        LightmapSettings* NewManager()
        {
            LightmapSettings* settings = CreateObjectOfType<LightmapSettings>();
            made.push_back(settings);
            return settings;
        }
        // A second call replaces the manager in the slot. The earlier one stays in `made` and
        // lives until TearDown, which lets a test start over with an empty manager for each case.
        LightmapSettings* NewActiveManager()
        {
            LightmapSettings* settings = NewManager();
            SetManagerInSlot(kLightmapSettingsSlot, settings);
            return settings;
        }
        int32_t NewTexture()
        {
            TextureDouble* texture = CreateObjectOfType<TextureDouble>();
            // The number grows with `made`, so textures of one test get different ids: created
            // right after one manager, the first gets 101 and the next 102. This relies on the
            // helpers adding each object they create to the list.
            texture->SetTextureIDValue(uint32_t(100 + made.size()));
            made.push_back(texture);
            return texture->GetInstanceID();
        }
        // Takes the two indices as they are, including 0xFFFE and 0xFFFF, which the merging test
        // expects to pass through unchanged.
        LightmapRendererDouble* NewRenderer(uint16_t baked, uint16_t realtime)
        {
            LightmapRendererDouble* renderer = CreateObjectOfType<LightmapRendererDouble>();
            renderer->GetRendererData().lightmapIndex = baked;
            renderer->GetRendererData().realtimeLightmapIndex = realtime;
            made.push_back(renderer);
            return renderer;
        }
        // Default records, enough for tests that look at counts, ranges and indices and not at the
        // textures.
        static dynamic_array<LightmapData> Lightmaps(size_t count)
        {
            dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
            lightmaps.resize_initialized(count, LightmapData());
            return lightmaps;
        }
        // The fixture owns these objects and TearDown deletes them, so a test must not delete one
        // itself. An object that has to disappear during a test stays off the list.
        std::vector<Object*> made;
    };

    class LightmapSettingsFileTest : public LightmapSettingsTest
    {
    protected:
        // The file system exists before the read manager and goes after it. Both are gone before
        // the base TearDown deletes the test's objects.
        void SetUp() override
        {
            LightmapSettingsTest::SetUp();
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            DestroyAsyncReadManager();
            DestroyFileSystem();
            LightmapSettingsTest::TearDown();
        }
    };
}

TEST_F(LightmapSettingsTest, ANewManagerHasTheDefaults)
{
    LightmapSettings* settings = NewManager();
    // Mode 1 is the directional one, as the message in the additive loading test shows.
    EXPECT_EQ(settings->GetLightmapsMode(), 1);
    EXPECT_TRUE(settings->GetLightmaps().empty());
    EXPECT_TRUE(settings->GetUseShadowmask());
    const GISettings& gi = settings->GetGISettings();
    EXPECT_EQ(gi.m_BounceScale, 1.0f);
    EXPECT_EQ(gi.m_IndirectOutputScale, 1.0f);
    EXPECT_EQ(gi.m_AlbedoBoost, 1.0f);
    EXPECT_EQ(gi.m_TemporalCoherenceThreshold, 1.0f);
    EXPECT_EQ(gi.m_EnvironmentLightingMode, 0u);
    EXPECT_TRUE(gi.m_EnableBakedLightmaps);
    EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
    // Expected values come from the decode function itself, so the test checks which decoding is
    // used and does not repeat its numbers.
    const TextureDecodeValues plain = GetTextureDecodeValues(0, false);
    EXPECT_EQ(settings->GetLightmapDecodeValues(), Vector4f(plain.x, plain.y, plain.z, plain.w));
    const LightmapSettingsData* data = settings->GetSharedData();
    ASSERT_NE(data, nullptr);
    // The manager is the only holder. The copy-on-write tests build on this count: a capture
    // raises it to 2.
    EXPECT_EQ(data->m_RefCount.load(), 1);
    EXPECT_EQ(data->m_WorkflowMode, 1);
    EXPECT_EQ(data->m_LightmapTextures, nullptr);
    // NewManager leaves the slot empty, so there is no active manager to take probes from.
    EXPECT_EQ(GetSceneLightProbes(), nullptr);
}

TEST_F(LightmapSettingsTest, AppendingStopsAtTheLightmapLimit)
{
    struct Case
    {
        size_t present, appended;
        bool accepted;
    };
    // The limit is inclusive: 65531 + 2 = 65533 is accepted and 65531 + 3 = 65534 is refused. The
    // highest index is then 65532, which stays below 0xFFFE and 0xFFFF. Appending nothing is also
    // turned down, but without a message.
    const Case cases[] = {{65531, 2, true}, {65531, 3, false}, {4, 0, false}};
    for (const Case& c : cases)
    {
        LightmapSettings* settings = NewManager();
        settings->AppendLightmaps(1, Lightmaps(c.present));
        // Starts after the first append, so the count below covers the second one alone.
        LightingLogCapture log;
        settings->AppendLightmaps(2, Lightmaps(c.appended));
        EXPECT_EQ(settings->GetLightmaps().size(), c.accepted ? c.present + c.appended : c.present) << c.appended;
        EXPECT_EQ(settings->GetLightmapSceneRanges().size(), c.accepted ? 2u : 1u) << c.appended;
        // Accepted or refused, the texture records have to stay as many as the lightmaps, since
        // the two are indexed alike.
        EXPECT_EQ(settings->GetSharedData()->m_LightmapTextureCount, int32_t(settings->GetLightmaps().size()));
        const bool refused = !c.accepted && c.appended != 0;
        // Count compares whole messages, so the trailing space is part of the expected text.
        EXPECT_EQ(log.Count("Can't append 3 lightmaps, since that would exceed the 65533 lightmaps limit. "), refused ? 1 : 0) << c.appended;
    }
}

TEST_F(LightmapSettingsTest, AMissingTextureStandsAsTheBlackTexture)
{
    LightmapSettings* settings = NewManager();
    const int32_t color = NewTexture();
    const int32_t mask = NewTexture();
    // Created and deleted at once to get an id that is not zero and yet resolves to nothing. It
    // stays out of `made`, or TearDown would delete it a second time.
    Object* gone = CreateObjectOfType<TextureDouble>();
    const int32_t goneID = gone->GetInstanceID();
    DeleteEngineObject(gone);
    // Each record holds color, direction and mask in that order. Together the rows cover an id of
    // zero, the id of a deleted texture and a live texture.
    const LightmapData lightmaps[3] = {{color, 0, goneID}, {0, color, mask}, {goneID, goneID, 0}};
    settings->SetLightmaps(lightmaps, 3);
    const LightmapSettingsData* data = settings->GetSharedData();
    ASSERT_EQ(data->m_LightmapTextureCount, 3);
    const int32_t colorID = GetLightmapTextureID(static_cast<Texture*>(PPtrResolveInstanceID(color, TYPEOF(Texture2D))));
    const int32_t maskID = GetLightmapTextureID(static_cast<Texture*>(PPtrResolveInstanceID(mask, TYPEOF(Texture2D))));
    const int32_t black = GetLightmapTextureID(nullptr);
    // NewTexture gives the two different ids. If they were equal, the table below could not tell a
    // color from a mask.
    EXPECT_NE(colorID, maskID);
    // Zero and the deleted texture's id both become the id given for a null texture. The first
    // row, for example, keeps its color and is black in the other two places.
    const int32_t expected[3][3] = {{colorID, black, black}, {black, colorID, maskID}, {black, black, black}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(data->m_LightmapTextures[i].colorTextureID, expected[i][0]) << i;
        EXPECT_EQ(data->m_LightmapTextures[i].directionTextureID, expected[i][1]) << i;
        EXPECT_EQ(data->m_LightmapTextures[i].shadowMaskTextureID, expected[i][2]) << i;
    }
    // Only a mask that resolves counts.
    EXPECT_TRUE(data->m_HasShadowMask);
    // Leaves just the first record, whose mask id is not zero but belongs to the deleted texture.
    // Testing the id alone would wrongly report a mask.
    settings->SetLightmaps(lightmaps, 1);
    EXPECT_FALSE(settings->GetSharedData()->m_HasShadowMask);
}

TEST_F(LightmapSettingsTest, AHeldBlockKeepsItsValuesWhileTheManagerChanges)
{
    LightmapSettings* settings = NewActiveManager();
    const int32_t first = NewTexture();
    const LightmapData before[1] = {{first, 0, 0}};
    settings->SetLightmaps(before, 1);
    // A plain pointer that keeps nothing alive. It stays readable through the change below only
    // because `captured` and `copy` hold the block.
    const LightmapSettingsData* old = settings->GetSharedData();
    SceneRenderSettings captured;
    CaptureSceneLightmaps(captured);
    ASSERT_EQ(captured.lightmaps.lightmapCount, 1);
    EXPECT_EQ(captured.lightmaps.lightmapsMode, 1);
    EXPECT_TRUE(captured.hasBakedLightmaps);
    const int32_t heldID = captured.lightmaps.lightmaps[0].colorTextureID;
    EXPECT_EQ(old->m_RefCount.load(), 2);
    SceneRenderSettings copy = captured;  // a render loop's copy holds the block as well

    // Differs from `before` in count and in texture, so a write into the held block would show in
    // either.
    const LightmapData after[2] = {{NewTexture(), 0, 0}, {0, 0, 0}};
    settings->SetLightmaps(after, 2);
    // The source records lie in the old block, which the manager has just let go of. They are
    // still valid because `captured` holds that block.
    settings->SetRealtimeLightmaps(captured.lightmaps.lightmaps, 1);
    EXPECT_NE(settings->GetSharedData(), old);
    EXPECT_EQ(settings->GetSharedData()->m_LightmapTextureCount, 2);
    EXPECT_EQ(settings->GetSharedData()->m_RealtimeLightmapTextureCount, 1);
    // The count was 2, for the manager and the capture, and falls to 1 even though `captured` and
    // `copy` are both alive. Copying the settings therefore adds nothing to it: the two share one
    // reference to the block.
    EXPECT_EQ(old->m_RefCount.load(), 1) << "the manager let go of the old block";
    // The same address and not merely equal contents: the capture still reads the original array.
    EXPECT_EQ(captured.lightmaps.lightmaps, old->m_LightmapTextures);
    EXPECT_EQ(copy.lightmaps.lightmaps[0].colorTextureID, heldID);
    EXPECT_EQ(old->m_LightmapTextureCount, 1);
    // The last holder frees the old block (the sanitizer build sees to the rest).
    captured = SceneRenderSettings();
    // From here on `old` may not be read, as nothing holds its block any more.
    copy = SceneRenderSettings();

    // The GI settings reach the mesh renderers' layer through the private block.
    SceneRenderSettings held;
    // Holds the manager's block again, so the write that follows has to move to a private copy
    // first.
    CaptureSceneLightmaps(held);
    // The access for writing separates the blocks: the manager now has 3 while `held` still sees
    // the default of 1.
    settings->GetGISettings().m_IndirectOutputScale = 3.0f;
    EXPECT_EQ(static_cast<const LightmapSettingsData*>(held.lightmapsHolder.get())->m_GISettings.m_IndirectOutputScale, 1.0f);
}

TEST_F(LightmapSettingsTest, AnAdditiveSceneOffsetsItsRenderersAndAppendsItsLightmaps)
{
    LightmapSettings* active = NewActiveManager();
    // Four lightmaps in place make the offset for baked indices 4, so 3 becomes 7 and 0 becomes 4.
    active->AppendLightmaps(1, Lightmaps(4));
    // Realtime indices are offset by the atlases in place and not by the lightmaps: with two of
    // them, 0 becomes 2 and 1 becomes 3.
    active->GetEnlightenSceneMapping().m_SystemAtlases.resize_initialized(2, EnlightenSystemAtlasInformation());
    LightmapSettings* loaded = NewManager();
    // Differs from the active manager's mode 1 to bring out the message about modes. The active
    // manager's mode wins.
    loaded->SetLightmapsMode(0);
    const dynamic_array<LightmapData> brought = Lightmaps(2);
    loaded->SetLightmaps(brought.data(), brought.size());
    loaded->GetEnlightenSceneMapping().m_Systems.push_back(EnlightenSystemInformation());
    loaded->GetEnlightenSceneMapping().m_SystemAtlases.push_back(EnlightenSystemAtlasInformation());

    struct Case
    {
        uint16_t baked, realtime;
        uint16_t wantBaked, wantRealtime;
    };
    // 0xFFFE and 0xFFFF are no positions in a list and must not be offset. In 16 bits, 0xFFFE + 4
    // would wrap to 2 and point at a real lightmap.
    const Case cases[] = {{3, 0, 7, 2}, {0xFFFE, 0xFFFF, 0xFFFE, 0xFFFF}, {0xFFFF, 0xFFFE, 0xFFFF, 0xFFFE}, {0, 1, 4, 3}};
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // The merge gets the loaded manager and the new renderers through this queue, so what is not
    // added here is not seen as part of the scene.
    queue.Add(*loaded);
    std::vector<LightmapRendererDouble*> renderers;
    for (const Case& c : cases)
    {
        renderers.push_back(NewRenderer(c.baked, c.realtime));
        queue.Add(*renderers.back());
    }
    LightingLogCapture log;
    LightmapSettings::OnSceneLoaded(7, queue, kLoadSceneAdditive);
    EXPECT_EQ(log.Count("The loaded level has a different lightmaps mode than the current one. Current: Directional. Loaded: Non-Directional. "
                        "Will use: Directional."),
              1);
    EXPECT_EQ(active->GetLightmapsMode(), 1);
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        EXPECT_EQ(renderers[i]->GetRendererData().lightmapIndex, cases[i].wantBaked) << i;
        EXPECT_EQ(renderers[i]->GetRendererData().realtimeLightmapIndex, cases[i].wantRealtime) << i;
    }
    ASSERT_EQ(active->GetLightmaps().size(), 6u);
    ASSERT_EQ(active->GetLightmapSceneRanges().size(), 2u);
    EXPECT_EQ(active->GetLightmapSceneRanges()[1].sceneHandle, 7);
    EXPECT_EQ(active->GetLightmapSceneRanges()[1].firstA, 4);
    EXPECT_EQ(active->GetLightmapSceneRanges()[1].countA, 2);
    // The two atlases put in by hand above made no scene block, so scene 7 gets the first one.
    EXPECT_EQ(active->GetEnlightenSceneMapping().FindSceneBlock(7), 0);
    EXPECT_EQ(active->GetEnlightenSceneMapping().m_SystemAtlases.size(), 3u);
    queue.Clear();
}

TEST_F(LightmapSettingsTest, UnloadingASceneShiftsOnlyTheIndicesAfterItsRange)
{
    struct Case
    {
        int unloaded;
        uint16_t before[4];
        uint16_t after[4];
        size_t lightmapsLeft;
    };
    // Ranges (0..4), (5..7) and (8..9) of scenes 1, 2 and 3.
    const Case cases[] = {
        {2, {8, 6, 4, 0xFFFE}, {5, 6, 4, 0xFFFE}, 7},
        {3, {8, 6, 4, 9}, {8, 6, 4, 9}, 8},
        {5, {8, 6, 4, 9}, {8, 6, 4, 9}, 10},
    };
    // Unloading scene 2 removes 5 to 7: index 8 moves down by 3 to 5, 4 lies before the range and
    // stays, and 6, inside it, is left as it was. Scene 3 is the last range, so nothing lies after
    // it to shift. Scene 5 has no range, and all ten lightmaps remain.
    for (const Case& c : cases)
    {
        LightmapSettings* active = NewActiveManager();
        active->AppendLightmaps(1, Lightmaps(5));
        active->AppendLightmaps(2, Lightmaps(3));
        active->AppendLightmaps(3, Lightmaps(2));
        std::vector<LightmapRendererDouble*> renderers;
        for (uint16_t index : c.before)
            renderers.push_back(NewRenderer(index, 0xFFFF));
        LightmapSettings::OnSceneUnloading(c.unloaded);
        EXPECT_EQ(active->GetLightmaps().size(), c.lightmapsLeft) << c.unloaded;
        for (size_t i = 0; i < renderers.size(); ++i)
            EXPECT_EQ(renderers[i]->GetRendererData().lightmapIndex, c.after[i]) << c.unloaded << " " << i;
        if (c.unloaded == 2)
        {
            ASSERT_EQ(active->GetLightmapSceneRanges().size(), 2u);
            // The range of scene 3 has to move with its lightmaps, from 8 to 5; otherwise a later
            // unload would remove the wrong ones.
            EXPECT_EQ(active->GetLightmapSceneRanges()[1].firstA, 5);
        }
        // These renderers live until TearDown, and unloading is given a scene handle rather than a
        // list of renderers. Setting 0xFFFF keeps the next case from shifting leftovers of this
        // one.
        for (LightmapRendererDouble* renderer : renderers)
            renderer->GetRendererData().lightmapIndex = 0xFFFF;
    }
}

TEST_F(LightmapSettingsTest, ASingleLoadGivesTheSceneOneRangeOfEverything)
{
    LightmapSettings* active = NewActiveManager();
    const dynamic_array<LightmapData> lightmaps = Lightmaps(3);
    active->SetLightmaps(lightmaps.data(), lightmaps.size());
    active->GetEnlightenSceneMapping().m_Systems.resize_initialized(2, EnlightenSystemInformation());
    // Left empty: on a single load the ranges come from what the active manager already holds.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    LoadingServices loading;
    // Goes through the filled service table, the way the loading code reaches the function, so the
    // test also covers that the entry is set.
    FillLightmapLoadingServices(loading);
    ASSERT_NE(loading.applySceneLightmaps, nullptr);
    loading.applySceneLightmaps(queue, kLoadSceneSingle);
    ASSERT_EQ(active->GetLightmapSceneRanges().size(), 1u);
    EXPECT_EQ(active->GetLightmapSceneRanges()[0].countA, 3);
    ASSERT_EQ(active->GetEnlightenSceneMapping().m_SceneRanges.size(), 1u);
    EXPECT_EQ(active->GetEnlightenSceneMapping().m_SceneRanges[0].systemCount, 2);
    MeshRenderersServices renderers;
    FillLightmapMeshRenderersServices(renderers);
    ASSERT_NE(renderers.getLightmapGISettings, nullptr);
    // Compares addresses, so the service has to hand out the manager's own settings and not a
    // copy. Nothing else holds the block here, so asking for write access does not move it.
    EXPECT_EQ(renderers.getLightmapGISettings(), &active->GetGISettings());
}

TEST_F(LightmapSettingsFileTest, TheCurrentVersionReadsItsLightmapsAndMapping)
{
    StoredLightmapSettings stored;
    stored.mode = 0;
    stored.useShadowmask = false;
    stored.lightmaps.resize(3);
    stored.lightmaps[0].color.pathID = 5;
    stored.lightmaps[1].color.pathID = 6;
    stored.lightmaps[1].mask.pathID = 7;  // the third has no texture at all
    // Out of order on purpose. The renderers keep the order 40, 12, 25 of the file, while the
    // index built over them has to be sorted by id.
    for (int64_t id : {40, 12, 25})
    {
        StoredMappingRenderer renderer;
        renderer.renderer.pathID = id;
        stored.mapping.renderers.push_back(renderer);
    }
    stored.mapping.systems.resize(1);
    stored.mapping.systems[0].rendererSize = 3;
    // The first byte is the lowest one of the hash's first half, so the expected value further
    // down is Hash128(9, 0).
    stored.mapping.systems[0].input.bytes[0] = 9;
    LightmapSettings* read = NewManager();
    ASSERT_TRUE(ReadStoredLightmapSettings(stored, *read));
    EXPECT_EQ(read->GetLightmapsMode(), 0);
    EXPECT_FALSE(read->GetUseShadowmask());
    EXPECT_EQ(read->GetGISettings().m_BounceScale, 2.0f);
    EXPECT_EQ(read->GetGISettings().m_EnvironmentLightingMode, 1u);
    ASSERT_EQ(read->GetLightmaps().size(), 3u);
    EXPECT_NE(read->GetLightmaps()[0].m_Lightmap, 0);
    EXPECT_NE(read->GetLightmaps()[1].m_ShadowMask, 0);
    EXPECT_EQ(read->GetLightmaps()[2].m_Lightmap, 0);
    const EnlightenSceneMapping& mapping = read->GetEnlightenSceneMapping();
    // The stored mapping has no scene ranges; they are made when a scene is loaded, not when its
    // settings are read.
    EXPECT_TRUE(mapping.m_SceneRanges.empty());
    ASSERT_EQ(mapping.m_Renderers.size(), 3u);
    ASSERT_EQ(mapping.m_RendererIndexMap.size(), 3u);
    // Pairs of instance id and position in m_Renderers: 12 was stored second, so it stands first
    // with index 1, and 40, stored first, comes last with index 0.
    const int32_t pairs[3][2] = {{12, 1}, {25, 2}, {40, 0}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mapping.m_RendererIndexMap[size_t(i)].instanceID, pairs[i][0]);
        EXPECT_EQ(mapping.m_RendererIndexMap[size_t(i)].index, pairs[i][1]);
    }
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NE(mapping.m_Renderers[i].renderer, 0) << i;
        // Comparing addresses shows that the lookup returns the record in the list itself, at the
        // right position.
        EXPECT_EQ(mapping.FindRendererInformation(mapping.m_Renderers[i].renderer), &mapping.m_Renderers[i]) << i;
        EXPECT_EQ(mapping.GetSystemInputHashOfRenderer(mapping.m_Renderers[i].renderer), Hash128(9, 0)) << i;
    }
    // The textures of another file's objects are not there: every slot takes the black texture.
    read->RebuildLightmapTextures();
    // Lightmap 1 has a mask id that came from path id 7 but resolves to nothing, so it reads as
    // black and does not count as a shadow mask.
    EXPECT_EQ(read->GetSharedData()->m_LightmapTextures[1].shadowMaskTextureID, GetLightmapTextureID(nullptr));
    EXPECT_FALSE(read->GetSharedData()->m_HasShadowMask);
}

TEST_F(LightmapSettingsFileTest, OlderVersionsAreUpgraded)
{
    struct Case
    {
        const char* what;
        int version;
        int32_t mode;
        // Both hold -1 where the file lacks the field. A new manager starts with the shadow mask
        // on, so the cases that expect it off show that reading an old file turns it off.
        int shadowMaskMode, oldUseShadowMask;
        // With GI settings of version 1, a dynamic switch that is off gives environment mode 1;
        // one that is on, or missing, gives 0.
        int giVersion, dynamicEnvironment;
        // The mode depends on the version: 2 becomes 1 in version 8 but stays 2 in version 9, and
        // 0 becomes 1 in version 3.
        int32_t wantMode;
        bool wantShadowmask, wantRealtime;
        uint32_t wantEnvironment;
    };
    const Case cases[] = {
        {"version 9, shadow mask mode 0", 9, 1, 0, -1, 2, -1, 1, false, true, 1},
        {"version 9, shadow mask mode 2", 9, 1, 2, -1, 2, -1, 1, true, true, 1},
        {"version 9 without a shadow mask mode", 9, 1, -1, -1, 2, -1, 1, false, true, 1},
        {"version 10 with the old switch name", 10, 1, -1, 1, 2, -1, 1, true, true, 1},
        {"version 8 with mode 2", 8, 2, -1, -1, 2, -1, 1, false, true, 1},
        {"version 9 with mode 2", 9, 2, -1, -1, 2, -1, 2, false, true, 1},
        {"version 3 with mode 0", 3, 0, -1, -1, 2, -1, 1, false, true, 1},
        {"version 1", 1, 1, -1, -1, 2, -1, 1, false, false, 1},
        {"GI settings of version 1 without the dynamic switch", 11, 1, -1, -1, 1, -1, 1, true, true, 0},
        {"GI settings of version 1, dynamic off", 11, 1, -1, -1, 1, 0, 1, true, true, 1},
        {"GI settings of version 1, dynamic on", 11, 1, -1, -1, 1, 1, 1, true, true, 0},
    };
    for (const Case& c : cases)
    {
        StoredLightmapSettings stored;
        stored.version = c.version;
        stored.mode = c.mode;
        stored.shadowMaskMode = c.shadowMaskMode;
        stored.oldUseShadowMask = c.oldUseShadowMask;
        stored.gi.version = c.giVersion;
        stored.gi.dynamicEnvironment = c.dynamicEnvironment;
        // A new manager for each case, so no value can carry over from the one before.
        LightmapSettings* read = NewManager();
        ASSERT_TRUE(ReadStoredLightmapSettings(stored, *read)) << c.what;
        EXPECT_EQ(read->GetLightmapsMode(), c.wantMode) << c.what;
        EXPECT_EQ(read->GetUseShadowmask(), c.wantShadowmask) << c.what;
        // Expected on in all the cases, including version 1, where the realtime switch comes out
        // off.
        EXPECT_TRUE(read->GetGISettings().m_EnableBakedLightmaps) << c.what;
        EXPECT_EQ(read->GetGISettings().m_EnableRealtimeLightmaps, c.wantRealtime) << c.what;
        EXPECT_EQ(read->GetGISettings().m_EnvironmentLightingMode, c.wantEnvironment) << c.what;
        // The stored form has no field for this, so the value has to be 1 whatever the version.
        EXPECT_EQ(read->GetSharedData()->m_WorkflowMode, 1) << c.what;
    }
}

TEST(LightmapGeometryTest, TriangleWeightsFollowThePointInEveryProjection)
{
    struct Case
    {
        const char* what;
        // The three corners, each as x, y and z.
        float p[3][3];
    };
    // Triangles facing each axis, and one whose normal ties x and y.
    const Case cases[] = {
        {"facing z", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}},
        {"facing x", {{1, 0, 0}, {1, 3, 0}, {1, 0, 3}}},
        {"facing y", {{0, -1, 0}, {0, -1, 2}, {2, -1, 0}}},
        {"x and y tie", {{0, 0, 0}, {1, -1, 0}, {0, 0, 1}}},
    };
    // The first three triangles each have one constant coordinate, so dropping either of the other
    // two axes would flatten them to a line. The last has the normal (-1, -1, 0): x and y are
    // equally large, and a choice between them must still leave a triangle with an area.
    for (const Case& c : cases)
    {
        float w[3] = {};
        // The point is the second corner itself, so its weight is 1 and the others are 0. Swapped
        // weights would show here, but not at the centroid.
        CalculateTriangleBarycentric(c.p[0], c.p[1], c.p[2], c.p[1], w);
        EXPECT_NEAR(w[0], 0.0f, 1e-6f) << c.what;
        EXPECT_NEAR(w[1], 1.0f, 1e-6f) << c.what;
        EXPECT_NEAR(w[2], 0.0f, 1e-6f) << c.what;
        // The mean of the corners weighs them equally. For the triangle facing z it is (2/3, 2/3,
        // 0), with a weight of 1/3 each.
        float centroid[3];
        for (int k = 0; k < 3; ++k)
            centroid[k] = (c.p[0][k] + c.p[1][k] + c.p[2][k]) / 3.0f;
        CalculateTriangleBarycentric(c.p[0], c.p[1], c.p[2], centroid, w);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(w[k], 1.0f / 3.0f, 1e-6f) << c.what << " " << k;
    }
}

TEST_F(LightmapSettingsTest, TheNewActiveSceneTakesThePreviousScenesLightmapState)
{
    // Neither manager is put into the slot: the scenes below name them by id, and that is how the
    // change of scene finds them.
    LightmapSettings* previous = NewManager();
    LightmapSettings* next = NewManager();
    const int32_t texture = NewTexture();
    previous->AppendLightmaps(4, Lightmaps(2));
    previous->AppendLightmaps(5, dynamic_array<LightmapData>(1, LightmapData{texture, 0, 0}, kMemTempAlloc));
    // A default record, which the lookup of renderer id 0 has to find in the new manager further
    // down.
    previous->GetEnlightenSceneMapping().m_Renderers.push_back(EnlightenRendererInformation());
    previous->GetEnlightenSceneMapping().m_Systems.push_back(EnlightenSystemInformation());
    previous->GetEnlightenSceneMapping().ResetSceneBlocks(4);
    // The renderer was pushed into the list directly, so the index has to be built before a lookup
    // by id can find it.
    previous->GetEnlightenSceneMapping().BuildRendererIndex();
    // Six different numbers, so that a field copied to the wrong place shows; the last mask is 6.
    const LightmapTextureIDs realtime[2] = {{1, 2, 3}, {4, 5, 6}};
    previous->SetRealtimeLightmaps(realtime, 2);
    // No object needs to have this id, since the test checks just that the number is carried over.
    previous->SetLightProbesID(77);
    // The mode and the boost differ from those of `previous`, to show that they are not taken over
    // with the rest.
    next->SetLightmapsMode(0);
    next->GetGISettings().m_AlbedoBoost = 2.0f;

    RuntimeScene* from = RuntimeScene::Create(kMemTempAlloc, "Assets/From.velto", "", 0);
    RuntimeScene* to = RuntimeScene::Create(kMemTempAlloc, "Assets/To.velto", "", 1);
    // Scenes count their managers from the first level manager slot, so the global slot number is
    // made relative to it.
    from->SetLevelManagerID(int(kLightmapSettingsSlot) - int(kFirstLevelManagerSlot), previous->GetInstanceID());
    to->SetLevelManagerID(int(kLightmapSettingsSlot) - int(kFirstLevelManagerSlot), next->GetInstanceID());
    LightmapSettings::OnActiveSceneChanged(from, to);
    // The checks come after this call, so they also show that it left the state from the first
    // change alone.
    LightmapSettings::OnActiveSceneChanged(from, nullptr);  // no new scene: nothing

    ASSERT_EQ(next->GetLightmaps().size(), 3u);
    EXPECT_EQ(next->GetLightmaps()[2].m_Lightmap, texture);
    ASSERT_EQ(next->GetLightmapSceneRanges().size(), 2u);
    EXPECT_EQ(next->GetLightmapSceneRanges()[1].sceneHandle, 5);
    EXPECT_EQ(next->GetEnlightenSceneMapping().FindSceneBlock(4), 0);
    EXPECT_NE(next->GetEnlightenSceneMapping().FindRendererInformation(0), nullptr);
    EXPECT_EQ(next->GetLightProbesID(), 77);
    const LightmapSettingsData* data = next->GetSharedData();
    ASSERT_EQ(data->m_LightmapTextureCount, 3);
    EXPECT_EQ(data->m_LightmapTextures[2].colorTextureID, previous->GetSharedData()->m_LightmapTextures[2].colorTextureID);
    ASSERT_EQ(data->m_RealtimeLightmapTextureCount, 2);
    EXPECT_EQ(data->m_RealtimeLightmapTextures[1].shadowMaskTextureID, 6);
    // With a shared array, the new manager would point at records that belong to the other one's
    // block.
    EXPECT_NE(data->m_RealtimeLightmapTextures, previous->GetSharedData()->m_RealtimeLightmapTextures) << "a copy of the records";
    // The new scene keeps its own mode and GI settings.
    EXPECT_EQ(next->GetLightmapsMode(), 0);
    EXPECT_EQ(next->GetGISettings().m_AlbedoBoost, 2.0f);
    // Scenes are not in `made`, so TearDown does not take care of them.
    from->Release();
    to->Release();
}

TEST_F(LightmapSettingsTest, AStaticallyBatchedRendererUndoesItsOwnRealtimeScaleOffset)
{
    EnlightenRendererInformation entry;
    entry.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    LightmapRendererDouble* renderer = NewRenderer(0xFFFF, 0);
    renderer->GetRendererData().realtimeLightmapScaleOffset = Vector4f(2.0f, 4.0f, 0.5f, 0.25f);
    EXPECT_EQ(EnlightenSceneMapping::ComputeDynamicLightmapST(renderer, entry), entry.dynamicLightmapSTInSystem) << "not batched";
    // Any count above zero would do as the sign of a batched renderer; until now it was zero, and
    // the stored value came back as it was.
    renderer->GetRendererData().staticBatchSubMeshCount = 1;
    // The renderer's own transform is undone before the stored one applies. For x, (v - 0.5) / 2 *
    // 0.5 + 0.1 gives the scale 0.25 and the offset 0.1 - 0.125 = -0.025. For y, the scale is 0.25
    // / 4 = 0.0625 and the offset 0.2 - 0.015625 = 0.184375.
    const Vector4f st = EnlightenSceneMapping::ComputeDynamicLightmapST(renderer, entry);
    EXPECT_FLOAT_EQ(st.x, 0.25f);
    EXPECT_FLOAT_EQ(st.y, 0.0625f);
    EXPECT_FLOAT_EQ(st.z, 0.1f - 0.5f * 0.5f / 2.0f);
    EXPECT_FLOAT_EQ(st.w, 0.2f - 0.25f * 0.25f / 4.0f);
    // A zero scale cannot be undone: the stored value stands instead of infinities.
    renderer->GetRendererData().realtimeLightmapScaleOffset = Vector4f(0.0f, 4.0f, 0.5f, 0.25f);
    // Only the x scale is zero, yet the whole stored vector is expected back, so y is not
    // converted on its own.
    EXPECT_EQ(EnlightenSceneMapping::ComputeDynamicLightmapST(renderer, entry), entry.dynamicLightmapSTInSystem);
}

TEST_F(LightmapSettingsTest, TheScenesLightProbesAreOnlyAProbeSet)
{
    LightmapSettings* active = NewActiveManager();
    // No id at all, an id that resolves to an object of another type, and an arbitrary number:
    // none of them may come back as a probe set.
    for (int32_t id : {0, NewTexture(), 12345})
    {
        active->SetLightProbesID(id);
        EXPECT_EQ(GetSceneLightProbes(), nullptr) << id;
        EXPECT_EQ(active->GetLightProbes(), nullptr) << id;
    }
    // A probe set without probes resolves but counts as no probe data.
    LightProbes* empty = CreateObjectOfType<LightProbes>();
    made.push_back(empty);
    active->SetLightProbesID(empty->GetInstanceID());
    EXPECT_EQ(GetSceneLightProbes(), empty);
    EXPECT_FALSE(active->HasLightProbeData());
    EXPECT_FALSE(active->HasLightProbeTetrahedra());
    // The manager itself is alive until TearDown, so the null result comes from the empty slot and
    // not from a missing object.
    SetManagerInSlot(kLightmapSettingsSlot, nullptr);
    EXPECT_EQ(GetSceneLightProbes(), nullptr);
}
