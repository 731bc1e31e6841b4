// The camera component: defaults, its stored form read back from serialized files of both byte
// orders (the engine's writer and hand-laid data), consistency checks, setters with side effects and
// the render manager hook.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/ObjectCopy.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    // The 21 fields after the behaviour's, as the stored layout names them, with their meta flags
    // (alignment flags left out).
    struct FieldRow
    {
        const char* name;
        const char* type;
        uint32_t meta;
    };
    // The order of the rows is part of the check: row i is compared with the i-th top-level node
    // after m_Enabled. A new stored field has to go in at its stored position here, and also into
    // StoredCamera, CameraBytes and the two counts of 21 in the layout test.
    const FieldRow kCameraFields[] = {
        {"m_ClearFlags", "unsigned int", 0},       {"m_BackGroundColor", "ColorRGBA", 0}, {"m_NormalizedViewPortRect", "Rectf", 0},
        {"near clip plane", "float", 0},           {"far clip plane", "float", 0},       {"field of view", "float", 0},
        {"orthographic", "bool", 0},               {"orthographic size", "float", 0},    {"m_Depth", "float", 0},
        {"m_CullingMask", "BitField", 0},          {"m_RenderingPath", "int", 0x800000}, {"m_TargetTexture", "PPtr<RenderTexture>", 0},
        {"m_TargetDisplay", "int", 0x800000},      {"m_TargetEye", "int", 0},            {"m_HDR", "bool", 0},
        {"m_AllowMSAA", "bool", 0},                {"m_AllowDynamicResolution", "bool", 0x800000},
        {"m_ForceIntoRT", "bool", 0},              {"m_OcclusionCulling", "bool", 0},    {"m_StereoConvergence", "float", 0},
        {"m_StereoSeparation", "float", 0},
    };

    // The values a file holds.
    struct StoredCamera
    {
        // Each value here differs from the one NewCameraHasTheDefaultSettings expects, so a field
        // the reader skips shows up as a mismatch instead of passing on its default. Keep that
        // when changing a value. The C++ types matter too: CameraBytes lets them decide how many
        // bytes each field takes.
        uint32_t clearFlags = 2;
        float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        float rect[4] = {0.1f, 0.2f, 0.5f, 0.6f};
        float nearClip = 0.5f, farClip = 250.0f, fov = 45.0f;
        uint8_t orthographic = 1;
        float orthoSize = 7.5f, depth = -2.0f;
        // Bits 0 and 5, so 0x21. Bit 5 is the one the version 1 mask conversion depends on; the
        // hand-laid cases overwrite this field with their own masks.
        uint32_t bits = 0x20u | 0x1u;
        int32_t path = 1;
        int32_t display = 3, eye = 2;
        uint8_t hdr = 0, msaa = 0, dynamic = 1, forceRT = 1, occlusion = 0;
        float convergence = 12.0f, separation = 0.05f;
    };

    // Bytes of one camera in the file's byte order, laid out field by field.
    class ByteWriter
    {
    public:
        explicit ByteWriter(bool bigEndian) : m_Big(bigEndian) {}
        template<class T>
        void Put(T value)
        {
            uint8_t raw[sizeof(T)];
            std::memcpy(raw, &value, sizeof(T));
            // The value's own bytes count as little-endian here, and big-endian output reverses
            // them. The 32-bit number 1 becomes 01 00 00 00 in a little-endian file and 00 00 00
            // 01 in a big-endian one. Single bytes come out the same either way.
            for (size_t i = 0; i < sizeof(T); ++i)
                bytes.push_back(m_Big ? raw[sizeof(T) - 1 - i] : raw[i]);
        }
        void Align()
        {
            // Pads with zeros to the next multiple of four, counted from the start of the object's
            // bytes, and adds nothing when already there. After m_Enabled the size is 13, so three
            // bytes follow and the next field starts at 16.
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
        }
        std::vector<uint8_t> bytes;

    private:
        bool m_Big;
    };

    // Writes the fields in the order of kCameraFields, after the game object reference and the
    // enabled flag. Nothing in the bytes names a field, so a wrong size or a missing Align shifts
    // all that follows. With the padding a camera takes 120 bytes: 16 up to m_Enabled, 68 up to
    // the orthographic flag, 112 up to the five flags, then two floats.
    std::vector<uint8_t> CameraBytes(const StoredCamera& c, bool bigEndian)
    {
        ByteWriter w(bigEndian);
        // A reference takes twelve bytes, a 32-bit part and then a 64-bit part, both zero here for
        // none. The explicit template arguments fix those widths, since a plain literal 0 would be
        // written as an int.
        w.Put<int32_t>(0);  // m_GameObject
        w.Put<int64_t>(0);
        w.Put<uint8_t>(1);  // m_Enabled
        w.Align();
        w.Put(c.clearFlags);
        for (float v : c.color)
            w.Put(v);
        for (float v : c.rect)
            w.Put(v);
        w.Put(c.nearClip);
        w.Put(c.farClip);
        w.Put(c.fov);
        w.Put(c.orthographic);
        w.Align();
        w.Put(c.orthoSize);
        w.Put(c.depth);
        w.Put(c.bits);
        w.Put(c.path);
        w.Put<int32_t>(0);  // m_TargetTexture
        w.Put<int64_t>(0);
        w.Put(c.display);
        w.Put(c.eye);
        // The five flags lie next to each other without padding, bytes 104 to 108, and only the
        // Align after the last one brings the size from 109 to 112. Aligning after each flag would
        // move the two stereo floats.
        for (uint8_t v : {c.hdr, c.msaa, c.dynamic, c.forceRT, c.occlusion})
            w.Put(v);
        w.Align();
        w.Put(c.convergence);
        w.Put(c.separation);
        return w.bytes;
    }

    // Returns the index of the first node with this name at any depth, or -1 when there is none.
    // Index 0 is the root, so callers assert a result greater than 0, which rules out both a
    // missing field and the root itself.
    int FindNode(const TypeTree& tree, const char* name)
    {
        for (size_t i = 0; i < tree.NodeCount(); ++i)
            if (std::strcmp(tree.GetString(tree.Nodes()[i].m_NameStrOffset), name) == 0)
                return int(i);
        return -1;
    }

    // Adds the file system and the async read manager to the camera fixture, for tests that write
    // a serialized file and read it back. Tests that only use live cameras stay on CameraFixture.
    class CameraFileTest : public CameraFixture
    {
    protected:
        void SetUp() override
        {
            CameraFixture::SetUp();
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            // Taken down in the reverse order of SetUp, so the read manager goes before the file
            // system and the camera fixture goes last.
            DestroyAsyncReadManager();
            DestroyFileSystem();
            CameraFixture::TearDown();
        }

        // The camera's layout as the engine generates it, to be changed by the test.
        TypeTree GeneratedLayout()
        {
            // The camera only serves as the source of the layout and is deleted before the tree is
            // returned. The tree is returned by value, so each test can rename nodes or change
            // versions in its own copy.
            Camera* camera = CreateObjectOfType<Camera>();
            TypeTree tree;
            GenerateTypeTree(*camera, tree, 0);
            DeleteEngineObject(camera);
            return tree;
        }

        // Reads local id 1 of a file holding the bytes under the layout into a new camera.
        Camera* ReadRaw(const std::vector<uint8_t>& bytes, const TypeTree& tree, bool bigEndian)
        {
            serializedwriter::SerializedFileWriter writer;
            writer.options.bigEndian = bigEndian;
            serializedwriter::RawObject raw;
            raw.localID = 1;
            raw.classID = ClassID::Camera;
            raw.data = bytes;
            // Only the address is handed over, so the caller's tree has to live until the file is
            // written. It describes the bytes as stored, which lets a test pair the same bytes
            // with an older layout.
            raw.tree = &tree;
            writer.AddRawObject(raw);
            Camera* read = CreateObjectOfType<Camera>();
            // An EXPECT, because the ASSERT macros return without a value and so cannot be used in
            // a function that returns one. After a failed read the caller still gets the camera,
            // and has to delete it in either case.
            EXPECT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
            return read;
        }
    };

    // Compares floats exactly, since they are copied bit for bit from the file and nothing is
    // computed on the way. The culling mask comes as its own argument because an old mask version
    // can read back as something other than what was stored.
    void ExpectStored(const Camera& camera, const StoredCamera& c, uint32_t bits)
    {
        EXPECT_EQ(camera.GetClearFlags(), int(c.clearFlags));
        EXPECT_EQ(camera.GetBackgroundColor().g, c.color[1]);
        EXPECT_EQ(camera.GetBackgroundColor().a, c.color[3]);
        EXPECT_EQ(camera.GetNormalizedViewportRect(), Rectf(c.rect[0], c.rect[1], c.rect[2], c.rect[3]));
        EXPECT_EQ(camera.GetNear(), c.nearClip);
        EXPECT_EQ(camera.GetFar(), c.farClip);
        EXPECT_EQ(camera.GetFov(), c.fov);
        EXPECT_EQ(camera.GetOrthographic(), c.orthographic != 0);
        EXPECT_EQ(camera.GetOrthographicSize(), c.orthoSize);
        EXPECT_EQ(camera.GetDepth(), c.depth);
        EXPECT_EQ(camera.GetCullingMask(), bits);
        EXPECT_EQ(camera.GetRenderingPath(), c.path);
        EXPECT_EQ(camera.GetTargetDisplay(), c.display);
        EXPECT_EQ(camera.GetTargetEye(), c.eye);
        EXPECT_EQ(camera.GetAllowHDR(), c.hdr != 0);
        EXPECT_EQ(camera.GetAllowMSAA(), c.msaa != 0);
        EXPECT_EQ(camera.GetAllowDynamicResolution(), c.dynamic != 0);
        EXPECT_EQ(camera.GetForceIntoRT(), c.forceRT != 0);
        EXPECT_EQ(camera.GetOcclusionCulling(), c.occlusion != 0);
        EXPECT_EQ(camera.GetStereoConvergence(), c.convergence);
        EXPECT_EQ(camera.GetStereoSeparation(), c.separation);
    }
}

TEST_F(CameraFixture, NewCameraHasTheDefaultSettings)
{
    Camera* camera = CreateObjectOfType<Camera>();
    camera->Reset();
    EXPECT_EQ(camera->GetClearFlags(), 1);
    // The default colour is given in 255ths, so the red, green and blue checks allow for rounding
    // in the division. Alpha is 0, which is exact.
    EXPECT_FLOAT_EQ(camera->GetBackgroundColor().r, 49.0f / 255.0f);
    EXPECT_FLOAT_EQ(camera->GetBackgroundColor().g, 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(camera->GetBackgroundColor().b, 121.0f / 255.0f);
    EXPECT_EQ(camera->GetBackgroundColor().a, 0.0f);
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0, 0, 1, 1));
    EXPECT_EQ(camera->GetNear(), 0.3f);
    EXPECT_EQ(camera->GetFar(), 1000.0f);
    EXPECT_EQ(camera->GetFov(), 60.0f);
    EXPECT_FALSE(camera->GetOrthographic());
    EXPECT_EQ(camera->GetOrthographicSize(), 5.0f);
    EXPECT_EQ(camera->GetDepth(), 0.0f);
    EXPECT_EQ(camera->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(camera->GetEventMask(), 0xFFFFFFFFu);
    EXPECT_EQ(camera->GetRenderingPath(), -1);
    EXPECT_EQ(camera->GetTargetTextureID(), 0);
    EXPECT_EQ(camera->GetTargetDisplay(), 0);
    EXPECT_EQ(camera->GetTargetEye(), 3);
    EXPECT_TRUE(camera->GetAllowHDR());
    EXPECT_TRUE(camera->GetAllowMSAA());
    EXPECT_FALSE(camera->GetAllowDynamicResolution());
    EXPECT_FALSE(camera->GetForceIntoRT());
    EXPECT_TRUE(camera->GetOcclusionCulling());
    EXPECT_EQ(camera->GetStereoConvergence(), 10.0f);
    EXPECT_EQ(camera->GetStereoSeparation(), 0.022f);
    EXPECT_EQ(camera->GetAspect(), 1.0f);
    EXPECT_EQ(camera->GetCameraKind(), 1);
    EXPECT_EQ(camera->GetDepthTextureMode(), 0);
    // The camera is listed although it has no game object and was not enabled here, so this list
    // follows the life of the object, unlike the render manager's list. After the delete the
    // pointer is only compared, not followed.
    EXPECT_EQ(std::count(Camera::GetAllCameras().begin(), Camera::GetAllCameras().end(), camera), 1);
    DeleteEngineObject(camera);
    EXPECT_EQ(std::count(Camera::GetAllCameras().begin(), Camera::GetAllCameras().end(), camera), 0);
}

TEST_F(CameraFileTest, TheStoredLayoutListsTheTwentyOneFieldsAfterTheBehaviours)
{
    const TypeTree tree = GeneratedLayout();
    EXPECT_EQ(tree.Nodes()[0].m_Version, 2);
    const int first = FindNode(tree, "m_Enabled");
    ASSERT_GT(first, 0);
    std::vector<const TypeTreeNode*> fields;
    // Level 1 holds the direct children of the root. Deeper nodes, such as m_Bits inside the mask,
    // are skipped, so each stored field counts once however many parts it has.
    for (size_t i = size_t(first) + 1; i < tree.NodeCount(); ++i)
        if (tree.Nodes()[i].m_Level == 1)
            fields.push_back(&tree.Nodes()[i]);
    // Has to be an ASSERT, because the loop below indexes fields up to 20 and would run past the
    // end of a shorter list.
    ASSERT_EQ(fields.size(), 21u);
    for (size_t i = 0; i < 21; ++i)
    {
        SCOPED_TRACE(kCameraFields[i].name);
        EXPECT_STREQ(tree.GetString(fields[i]->m_NameStrOffset), kCameraFields[i].name);
        EXPECT_STREQ(tree.GetString(fields[i]->m_TypeStrOffset), kCameraFields[i].type);
        // The alignment flags are masked out before the comparison, so the table lists only the
        // remaining bits. The m_Bits check further down compares the whole value instead, with
        // nothing masked.
        EXPECT_EQ(fields[i]->m_MetaFlag & ~uint32_t(kMetaFlagAlignBytes | kMetaFlagAnyChildAligns), kCameraFields[i].meta);
    }
    const int bits = FindNode(tree, "m_Bits");
    ASSERT_GT(bits, 0);
    EXPECT_EQ(tree.Nodes()[size_t(bits)].m_MetaFlag, 0x400001u);
    // Nodes are stored parent first, and m_Bits is the first child of its BitField, so the parent
    // is the node just before it. The hand-laid test relies on the same step back to reach the
    // version it changes.
    EXPECT_EQ(tree.Nodes()[size_t(bits) - 1].m_Version, 2);  // the BitField
}

TEST_F(CameraFileTest, AllFieldsReadBackInBothByteOrders)
{
    // Goes through the engine's own writer, so reading and writing are checked against each other.
    // The target eye, dynamic resolution, force-into-RT, occlusion and stereo fields are not set
    // here; ExpectStored checks them in the hand-laid test.
    Camera* source = NewCamera("Source");
    source->SetClearFlags(3);
    source->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    source->SetNormalizedViewportRect(Rectf(0.25f, 0, 0.5f, 1));
    source->SetNear(2);
    source->SetFar(300);
    source->SetFov(75);
    source->SetOrthographic(true);
    source->SetOrthographicSize(3);
    source->SetDepth(4);
    source->SetCullingMask(0x1234);
    source->SetRenderingPath(3);
    source->SetTargetDisplay(1);
    source->SetAllowHDR(false);
    source->SetAllowMSAA(false);
    for (bool bigEndian : {false, true})
    {
        // Without a stored layout the reader has only the engine's current one to go by, so both
        // ways of reading have to give the same values. With the byte orders this makes four
        // files.
        for (bool typeTrees : {true, false})
        {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (typeTrees ? " with layout" : " without layout"));
            serializedwriter::SerializedFileWriter writer;
            writer.options.bigEndian = bigEndian;
            writer.options.typeTrees = typeTrees;
            writer.AddObject(*source, 1);
            // A new camera for each file, so values from an earlier read cannot make a later one
            // pass.
            Camera* read = CreateObjectOfType<Camera>();
            ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
            EXPECT_EQ(read->GetClearFlags(), 3);
            EXPECT_EQ(read->GetBackgroundColor().b, 0.3f);
            EXPECT_EQ(read->GetNormalizedViewportRect(), Rectf(0.25f, 0, 0.5f, 1));
            EXPECT_EQ(read->GetNear(), 2.0f);
            EXPECT_EQ(read->GetFar(), 300.0f);
            EXPECT_EQ(read->GetFov(), 75.0f);
            EXPECT_TRUE(read->GetOrthographic());
            EXPECT_EQ(read->GetOrthographicSize(), 3.0f);
            EXPECT_EQ(read->GetDepth(), 4.0f);
            EXPECT_EQ(read->GetCullingMask(), 0x1234u);
            EXPECT_EQ(read->GetRenderingPath(), 3);
            EXPECT_EQ(read->GetTargetDisplay(), 1);
            EXPECT_FALSE(read->GetAllowHDR());
            EXPECT_FALSE(read->GetAllowMSAA());
            DeleteEngineObject(read);
        }
    }
}

TEST_F(CameraFileTest, HandLaidDataOfBothByteOrdersWithOldNamesAndVersions)
{
    const TypeTree current = GeneratedLayout();
    TypeTree renamed = current;
    const int ortho = FindNode(renamed, "orthographic");
    ASSERT_GT(ortho, 0);
    // Only the name in the layout changes; the bytes and their order stay as they are. The
    // orthographic flag is stored as 1, so it reads back true only if the reader maps the old name
    // to the field.
    renamed.SetName(TypeTreeIterator(&renamed, size_t(ortho)), "is ortho graphic");
    TypeTree oldMask = current;
    const int bits = FindNode(oldMask, "m_Bits");
    ASSERT_GT(bits, 0);
    // Marks the mask as version 1 while its bytes keep the same form, so any difference in the
    // result comes from the reader's conversion of old masks.
    oldMask.GetNodeMutable(TypeTreeIterator(&oldMask, size_t(bits) - 1)).m_Version = 1;

    struct Case
    {
        const char* what;
        const TypeTree* tree;
        uint32_t storedBits;
        uint32_t expectedBits;
    };
    // In a version 1 mask, bit 5 also stands for bits 16 to 31: 0x21 has it set and becomes 0x21 |
    // 0xFFFF0000 = 0xFFFF0021. 0x11 has bits 0 and 4 but not 5 and stays 0x11. Under the current
    // version, 0x21 is kept as it is.
    const Case cases[] = {
        {"current layout", &current, 0x21u, 0x21u},
        {"\"is ortho graphic\" reads into \"orthographic\"", &renamed, 0x21u, 0x21u},
        {"a version 1 mask with bit 5 gains bits 16 to 31", &oldMask, 0x21u, 0xFFFF0021u},
        {"a version 1 mask without bit 5 stays", &oldMask, 0x11u, 0x11u},
    };
    for (bool bigEndian : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? ", big endian" : ", little endian"));
            StoredCamera stored;
            stored.bits = c.storedBits;
            Camera* read = ReadRaw(CameraBytes(stored, bigEndian), *c.tree, bigEndian);
            ExpectStored(*read, stored, c.expectedBits);
            DeleteEngineObject(read);
        }
    }
}

TEST_F(CameraFileTest, StoredRenderingPathsAreClampedByTheConsistencyCheck)
{
    const TypeTree tree = GeneratedLayout();
    // The allowed range is -1 to 3: 7 comes down to 3, -3 goes up to -1, and 2 lies inside and
    // stays.
    const struct
    {
        int32_t stored;
        int expected;
    } cases[] = {{7, 3}, {-3, -1}, {2, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        StoredCamera stored;
        stored.path = c.stored;
        Camera* read = ReadRaw(CameraBytes(stored, false), tree, false);
        EXPECT_EQ(read->GetRenderingPath(), c.stored);  // read as stored
        // Reading alone does not clamp, as the check above shows, so the consistency check has to
        // be called after the read before the path can be relied on to be in range.
        read->CheckConsistency();
        EXPECT_EQ(read->GetRenderingPath(), c.expected);
        DeleteEngineObject(read);
    }
}

TEST_F(CameraFixture, ConsistencyKeepsClipPlanesUsable)
{
    // A perspective near plane is raised to at least 0.01, while an orthographic one may be
    // negative. The far plane is then kept at least 0.01 beyond the near one. The third row shows
    // the order: near goes from 0 to 0.01 first, and far is measured from that, giving 0.02 and
    // not 0.01.
    const struct
    {
        bool orthographic;
        float nearClip, farClip;
        float expectedNear, expectedFar;
    } cases[] = {
        {false, 0.0f, 1000.0f, 0.01f, 1000.0f},
        {false, 0.3f, 0.005f, 0.3f, 0.31f},
        {false, 0.0f, 0.005f, 0.01f, 0.02f},
        {true, -5.0f, 10.0f, -5.0f, 10.0f},
        {true, -5.0f, -6.0f, -5.0f, -4.99f},
    };
    for (const auto& c : cases)
    {
        Camera* camera = CreateObjectOfType<Camera>();
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearClip);
        camera->SetFar(c.farClip);
        camera->CheckConsistency();
        EXPECT_FLOAT_EQ(camera->GetNear(), c.expectedNear);
        EXPECT_FLOAT_EQ(camera->GetFar(), c.expectedFar);
        DeleteEngineObject(camera);
    }
}

TEST_F(CameraFixture, MotionVectorsWithoutDepthAddDepthWithOneWarning)
{
    Camera* camera = NewCamera("Eye");
    {
        GfxLogCapture log;
        camera->SetDepthTextureMode(kDepthTextureModeMotionVectors);
        // 5 is the motion vector bit, 4, with the depth bit, 1, added by the setter.
        EXPECT_EQ(camera->GetDepthTextureMode(), 5);
        EXPECT_EQ(log.Text(), "Motion vectors require depth texture for camera with name 'Eye'. Adding this flag to depthTextureMode.\n");
    }
    {
        GfxLogCapture log;
        // 6 asks for motion vectors (4) and bit 2 without depth, so depth is added, giving 7, with
        // a warning. The next two calls stay silent: 5 already has depth, and 2 has no motion
        // vectors. That leaves one line in this log, which starts empty in its own scope.
        camera->SetDepthTextureMode(6);
        EXPECT_EQ(camera->GetDepthTextureMode(), 7);
        camera->SetDepthTextureMode(5);
        camera->SetDepthTextureMode(2);
        EXPECT_EQ(camera->GetDepthTextureMode(), 2);
        EXPECT_EQ(std::count(log.Text().begin(), log.Text().end(), '\n'), 1);
    }
}

TEST_F(CameraFixture, TheRenderManagerListsCamerasAsTheyComeAndGo)
{
    Camera* first = NewCamera("First");
    NewCamera("Second");
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on First", "on Second"}));
    first->SetEnabled(false);
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on Second"}));
    // Both cameras have the same depth, so one that is enabled again goes behind those already
    // listed instead of back to its old place.
    first->SetEnabled(true);
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on Second", "on First"}));
    // Loading again puts a camera back in its place by depth; a load from disk does not.
    first->SetDepth(-1);
    first->AwakeAfterLoad(kDidLoadFromDisk);
    // Setting the depth does not reorder the list by itself, and neither does a load from disk.
    // First has depth -1 by now but stays behind Second until the next load below adds it again.
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on Second", "on First"}));
    first->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on First", "on Second"}));
}

TEST_F(CameraFixture, TargetTexturesReAddOnceAndTheirReleaseIsReported)
{
    Camera* first = NewCamera("First");
    Camera* second = NewCamera("Second");
    Camera* disabled = NewCamera("Off");
    RenderTextureDouble* texture = CreateObjectOfType<RenderTextureDouble>();

    first->SetTargetTexture(texture->GetInstanceID());
    // A camera with a target texture moves from the on-screen group to the end of the off-screen
    // one, which is listed after it.
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on Second", "on Off", "off First"}));
    EXPECT_EQ(texture->createCalls, 1);
    EXPECT_EQ(first->GetTargetColorBuffer(0), &texture->color);
    EXPECT_EQ(first->GetTargetDepthBuffer(), &texture->depth);
    second->SetTargetTexture(texture->GetInstanceID());
    // Were First added again here, it would end up behind Second in the off-screen group. The
    // order expected below therefore shows that setting the same texture is left without effect.
    first->SetTargetTexture(texture->GetInstanceID());
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on Off", "off First", "off Second"}))
        << "the same texture again does not re-add the camera";

    disabled->SetTargetTexture(texture->GetInstanceID());
    // Disabled after it got the texture, so it still refers to it while no longer being listed.
    // The release has to clear this camera as well, but the log has only two lines for the three
    // cameras, one for each enabled one.
    disabled->SetEnabled(false);
    {
        GfxLogCapture log;
        Camera::OnRenderTextureReleased(texture->GetInstanceID());
        EXPECT_EQ(log.Text(), "Releasing render texture that is set as Camera.targetTexture!\n"
                              "Releasing render texture that is set as Camera.targetTexture!\n");
    }
    for (Camera* camera : {first, second, disabled})
    {
        EXPECT_EQ(camera->GetTargetTextureID(), 0);
        EXPECT_EQ(camera->GetTargetColorBuffer(0), nullptr);
    }
    // Losing the texture turns the two enabled cameras back into on-screen ones. The disabled one
    // lost its target too but does not come back into the list.
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on First", "on Second"}));
}

TEST_F(CameraFixture, ATargetChangeWhileRenderingGoesToTheCurrentRenderState)
{
    Camera* camera = NewCamera("Busy");
    RenderTextureDouble* a = CreateObjectOfType<RenderTextureDouble>();
    RenderTextureDouble* b = CreateObjectOfType<RenderTextureDouble>();
    camera->SetTargetTexture(a->GetInstanceID());
    GetRenderManager()->SetCurrentCamera(camera, nullptr);
    camera->SetIsRendering(true);
    // While the camera is rendering, the new target goes to the render manager's current target,
    // which is why the camera has to be made the current one first.
    camera->SetTargetTexture(b->GetInstanceID());
    EXPECT_EQ(GetRenderManager()->GetCurrentRenderTarget(), b->GetInstanceID());
    // Has to come before the target is cleared, so that the change goes through the normal path
    // again and the camera returns to the on-screen list.
    camera->SetIsRendering(false);
    camera->SetTargetTexture(0);
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on Busy"}));
}

TEST_F(CameraFixture, CommandBuffersAreHeldByReferenceAndReleasedWithTheCamera)
{
    // Static so that the lambdas below can reach it without capturing anything. It outlives the
    // test body, so it is emptied first in case the test runs more than once in a process.
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    CameraServices services = GetCameraServices();
    services.retainCommandBuffer = [](RenderingCommandBuffer& b) { s_Calls.push_back("retain " + std::to_string(reinterpret_cast<uintptr_t>(&b) & 0xF)); };
    services.releaseCommandBuffer = [](RenderingCommandBuffer& b) { s_Calls.push_back("release " + std::to_string(reinterpret_cast<uintptr_t>(&b) & 0xF)); };
    services.setCommandBufferExecutionFlags = [](RenderingCommandBuffer&, int flags) { s_Calls.push_back("flags " + std::to_string(flags)); };
    services.releaseCommandBufferResources = [](RenderingCommandBuffer&) { s_Calls.push_back("resources"); };
    InstallCameraServices(services);
    // The hooks name a buffer by the low four bits of its address. With the storage aligned to 16,
    // a is 0 and b, one byte further, is 1. The pointers only serve as identities; no command
    // buffer is ever built here.
    alignas(16) char storage[32];
    RenderingCommandBuffer* a = reinterpret_cast<RenderingCommandBuffer*>(storage);
    RenderingCommandBuffer* b = reinterpret_cast<RenderingCommandBuffer*>(storage + 1);
    Camera* camera = NewCamera("Buffers");
    camera->AddCommandBuffer(10, a);
    camera->AddCommandBuffer(10, b);
    camera->AddCommandBuffer(10, a);
    camera->AddCommandBuffer(25, a);  // no such event
    // The same buffer may be added twice and counts twice, while the call with event 25 adds
    // nothing, so four calls leave three entries.
    EXPECT_EQ(camera->GetCommandBufferCount(), 3);
    EXPECT_EQ(camera->GetCommandBuffers(10)[0].mask, -1);
    // Removes both entries of a at once, taking the count from 3 to 1, and gives back one
    // reference for each, hence the two releases at the end of the expected calls. The flags are
    // set before each retain.
    camera->RemoveCommandBuffer(10, a);
    EXPECT_EQ(camera->GetCommandBufferCount(), 1);
    EXPECT_EQ(s_Calls, std::vector<std::string>({"flags 3", "retain 0", "flags 3", "retain 1", "flags 3", "retain 0", "release 0", "release 0"}));
    s_Calls.clear();
    camera->SetEnabled(false);
    GameObject& go = camera->GetGameObject();
    // The game object outlives the camera here, so the component is taken off it before being
    // deleted on its own.
    go.RemoveComponentAtIndex(size_t(go.GetComponentIndex(camera)));
    DeleteEngineObject(camera);
    // Only b was still held, so deleting the camera gives one release, after the buffer's
    // resources are freed. Nothing is released again for a, which was already removed.
    EXPECT_EQ(s_Calls, std::vector<std::string>({"resources", "release 1"}));
}

TEST_F(CameraFixture, VelocityReplacementAndBuiltinTargets)
{
    Camera* camera = NewCamera("Moving", Vector3f(1, 0, 0));
    // Moves the camera by two units, so the zero velocity below comes from the inverse frame time
    // of 0 and not from standing still.
    static_cast<Transform*>(camera->GetGameObject().GetTransformComponent())->SetPosition(Vector3f(3, 0, 0));
    camera->UpdateVelocity();
    // Without a time manager the inverse frame time is 0.
    EXPECT_EQ(camera->GetVelocity(), Vector3f(0, 0, 0));
    camera->UpdateVelocity();
    EXPECT_EQ(camera->GetVelocity(), Vector3f(0, 0, 0));

    camera->SetReplacementShader(42, "RenderType");
    EXPECT_EQ(camera->GetReplacementShader(), 42);
    EXPECT_STREQ(camera->GetReplacementTag().c_str(), "RenderType");
    camera->ResetReplacementShader();
    EXPECT_EQ(camera->GetReplacementShader(), 0);
    EXPECT_TRUE(camera->GetReplacementTag().empty());

    RenderTextureDouble* texture = CreateObjectOfType<RenderTextureDouble>();
    camera->SetTargetTexture(texture->GetInstanceID());
    // Type 2 answers with the camera's own target texture, and type 1 with 0. Type 7 is a stack
    // temporary, and is 0 here because no stack is being rendered yet.
    EXPECT_EQ(camera->GetBuiltinRenderTexture(2), texture->GetInstanceID());
    EXPECT_EQ(camera->GetBuiltinRenderTexture(1), 0);
    EXPECT_EQ(camera->GetBuiltinRenderTexture(7), 0);
    // Other types are the temporaries of the stack being rendered; command buffers may hand in any
    // type, and one past the stack's slots answers none with an error.
    CameraStackRenderingState state;
    state.builtinTemporaries[7] = 700;
    // 19 is the last slot, so 20 is the first type out of range; it is checked below together with
    // a negative one.
    state.builtinTemporaries[19] = 1900;
    GetRenderManager()->SetCurrentCamera(camera, &state);
    EXPECT_EQ(camera->GetBuiltinRenderTexture(7), 700);
    EXPECT_EQ(camera->GetBuiltinRenderTexture(19), 1900);
    {
        GfxLogCapture log;
        EXPECT_EQ(camera->GetBuiltinRenderTexture(20), 0);
        EXPECT_EQ(camera->GetBuiltinRenderTexture(-3), 0);
        EXPECT_TRUE(log.Contains("Invalid built-in render texture type 20")) << log.Text();
        EXPECT_TRUE(log.Contains("Invalid built-in render texture type -3")) << log.Text();
    }
    // The render manager refers to the local state, so it is made to let go of it before the test
    // ends. Types 3 and 4 below then come from the camera itself, without a stack.
    GetRenderManager()->SetCurrentCamera(nullptr, nullptr);
    camera->SetDepthTexture(31);
    camera->SetDepthNormalsTexture(32);
    EXPECT_EQ(camera->GetBuiltinRenderTexture(3), 31);
    EXPECT_EQ(camera->GetBuiltinRenderTexture(4), 32);

    // Render callbacks leave by function and user data; a reset forgets the scene.
    void (*callback)(Camera&, void*) = [](Camera&, void*) {};
    // The same function is registered twice, told apart only by the address of its user data.
    // Removing it with &a must leave the entry with &b, which is recognised by its kind, 2.
    int a = 0, b = 0;
    camera->AddRenderCallback({callback, &a, 0});
    camera->AddRenderCallback({callback, &b, 2});
    camera->RemoveRenderCallback(callback, &a);
    ASSERT_EQ(camera->GetRenderCallbacks().size(), 1u);
    EXPECT_EQ(camera->GetRenderCallbacks()[0].kind, 2);
    camera->SetSceneHandle(4);
    camera->Reset();
    EXPECT_EQ(camera->GetSceneHandle(), -1);
}

TEST_F(CameraFixture, ReleasingATargetSurfaceClearsTheBuffersThatUseIt)
{
    Camera* camera = NewCamera("Surfaces");
    RenderSurfaceBase color, depth;
    RenderSurfaceBase* colors[1] = {&color};
    const int32_t textures[1] = {0};
    camera->SetTargetBuffers(0, 1, colors, &depth, textures);
    GfxLogCapture log;
    // Only the colour surface is released, yet the depth buffer set along with it is cleared too,
    // so the camera is not left with half a target.
    Camera::OnRenderSurfaceReleased(&color, 0);
    EXPECT_EQ(camera->GetTargetColorBuffer(0), nullptr);
    EXPECT_EQ(camera->GetTargetDepthBuffer(), nullptr);
    EXPECT_EQ(log.Text(), "Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) for camera with name "
                          "'Surfaces'.\n");
}

TEST_F(CameraFixture, TheRendererFrameAdvancesOnlyWhileAnEnabledCameraAsksForMotionVectors)
{
    // The frame number is shared by the whole process and may already have been advanced, so the
    // checks are relative to its value at the start.
    const int before = GetRendererUpdateManager().GetFrameNumber();
    Camera* camera = NewCamera("Motion");
    RendererUpdateManagerTimeStep();
    EXPECT_EQ(GetRendererUpdateManager().GetFrameNumber(), before);
    // Asks for depth as well, so the setter has nothing to add and gives no warning.
    camera->SetDepthTextureMode(kDepthTextureModeMotionVectors | kDepthTextureModeDepth);
    RendererUpdateManagerTimeStep();
    EXPECT_EQ(GetRendererUpdateManager().GetFrameNumber(), before + 1);
    // The camera keeps its depth texture mode when disabled, so the number standing still at
    // before + 1 shows that only enabled cameras count.
    camera->SetEnabled(false);
    RendererUpdateManagerTimeStep();
    EXPECT_EQ(GetRendererUpdateManager().GetFrameNumber(), before + 1);
    DeleteEngineObject(camera);
}
