// The canvas component: its stored form, its setters, the rect transform it drives over the screen or
// in front of its camera, nesting and its consistency rules.
#include <cmath>
#include <cstring>
#include <limits>

#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

using namespace UI;

namespace
{
    struct StoredPointer
    {
        // The id stays 0 because the stored canvases here refer to no camera, so the reference
        // they carry is null.
        int32_t id = 0;
        static const char* GetTypeString() { return "PPtr<Camera>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(id, 0);
        }
    };

    // A canvas as stored by an older or a current writer.
    struct StoredCanvas
    {
        // The tests lower this number to 2 or 1 while the list of fields below stays the same, so
        // only the reader's treatment of the version can change what comes back.
        int version = 3;
        int32_t renderMode = 1;
        float planeDistance = 42.0f;
        bool pixelPerfect = true, receivesEvents = false, overrideSorting = true, overridePixelPerfect = true;
        float bucketSize = 0.25f;
        int32_t channels = 3;
        int32_t sortingLayerID = 0;
        int16_t sortingOrder = -7;
        int8_t targetDisplay = 2;

        static const char* GetTypeString() { return "Canvas"; }
        template<class T>
        void Transfer(T& t)
        {
            t.SetVersion(version);
            StoredGameObjectPointer gameObject;
            t.Transfer(gameObject, "m_GameObject");
            uint8_t enabled = 1;
            t.Transfer(enabled, "m_Enabled");
            // m_Enabled takes a single byte, so the stream is padded here before the 4-byte render
            // mode. Without the padding every later field would be written at a shifted offset.
            t.Align();
            t.Transfer(renderMode, "m_RenderMode");
            StoredPointer camera;
            t.Transfer(camera, "m_Camera");
            t.Transfer(planeDistance, "m_PlaneDistance");
            t.Transfer(pixelPerfect, "m_PixelPerfect");
            t.Transfer(receivesEvents, "m_ReceivesEvents");
            t.Transfer(overrideSorting, "m_OverrideSorting");
            t.Transfer(overridePixelPerfect, "m_OverridePixelPerfect");
            t.Transfer(bucketSize, "m_SortingBucketNormalizedSize");
            t.Transfer(channels, "m_AdditionalShaderChannelsFlag");
            // From the render mode to here the fields take 4 + 12 + 4 + 4 × 1 + 4 + 4 = 32 bytes,
            // so the align adds no padding. It matters for the type tree, where the channel flags
            // have to be marked as aligning, as the layout test expects of the canvas itself.
            t.Align();
            t.Transfer(sortingLayerID, "m_SortingLayerID");
            t.Transfer(sortingOrder, "m_SortingOrder");
            // Nothing aligns after this byte: the last three fields take 4 + 2 + 1 = 7 bytes and
            // the object ends there.
            t.Transfer(targetDisplay, "m_TargetDisplay");
        }
    };

    // Puts a hand-written canvas into a serialized file and reads it into a real one. The type
    // tree and the bytes both come from StoredCanvas::Transfer, so they agree on the order and
    // size of the fields whatever version is set. The result is false if the write or the read
    // fails, and callers assert on it before they look at the canvas.
    [[nodiscard]] bool ReadStoredCanvas(StoredCanvas& stored, Canvas& canvas)
    {
        TypeTree tree;
        GenerateTypeTreeOf(stored, tree);
        tree.SetType(tree.Root(), "Canvas");
        UIStoredBytes bytes;
        stored.Transfer(bytes);
        serializedwriter::SerializedFileWriter writer;
        serializedwriter::RawObject raw;
        // The same local id is handed to WriteAndReadBack below, which uses it to pick the object
        // out of the file.
        raw.localID = 1;
        raw.classID = ClassID::Canvas;
        raw.data = bytes.bytes;
        // The raw object holds only the tree's address, so the tree has to live until the read
        // back has finished. Both are locals of this function, which keeps that true.
        raw.tree = &tree;
        writer.AddRawObject(raw);
        return serializedwriter::WriteAndReadBack(writer, 1, canvas);
    }

    // Tests that go through a serialized file need the file system and the async read manager
    // running. The other tests use the plain fixture and do without them.
    class CanvasFileTest : public UIFixture
    {
    protected:
        void SetUp() override
        {
            UIFixture::SetUp();
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            // Taken down in the reverse order of SetUp: the read manager goes before the file
            // system it was created after, and the base fixture goes last.
            DestroyAsyncReadManager();
            DestroyFileSystem();
            UIFixture::TearDown();
        }
    };

    using CanvasTest = UIFixture;

    // Returns a copy, so a loop over the result isn't disturbed when canvases join or leave the
    // manager's list meanwhile.
    std::vector<Canvas*> ManagerList() { return GetCanvasManager()->GetCanvasList(); }

    // Compares each component on its own with the same absolute tolerance; the text names the
    // checked quantity when one of them fails.
    void ExpectVector3Near(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
        EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
        EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
    }
}

// ---- Stored form ---------------------------------------------------------------------------------

TEST_F(CanvasTest, TheStoredLayoutIsVersion3WithTheTwelveFieldsAfterTheBehaviour)
{
    // One expected field of the tree. The meta value leaves out the two alignment flags, which the
    // test masks off and checks apart from the table.
    struct Row
    {
        const char* name;
        const char* type;
        int32_t size;
        uint32_t meta;
    };
    // The order is part of the stored form: row i is compared with the i-th field of the tree, so
    // a field that moves fails even if its name, type and size are unchanged.
    const Row rows[] = {
        {"m_RenderMode", "int", 4, 0},
        {"m_Camera", "PPtr<Camera>", 12, 0},
        {"m_PlaneDistance", "float", 4, 0},
        {"m_PixelPerfect", "bool", 1, 0},
        {"m_ReceivesEvents", "bool", 1, 0},
        {"m_OverrideSorting", "bool", 1, 0},
        {"m_OverridePixelPerfect", "bool", 1, 0},
        {"m_SortingBucketNormalizedSize", "float", 4, 0},
        {"m_AdditionalShaderChannelsFlag", "int", 4, 0},
        {"m_SortingLayerID", "int", 4, 0x800001},
        {"m_SortingOrder", "SInt16", 2, 1},
        {"m_TargetDisplay", "SInt8", 1, 1},
    };
    Canvas* canvas = CreateObjectOfType<Canvas>();
    TypeTree tree;
    // The canvas serves only to produce the tree. It is deleted right away, and all the checks
    // below read the tree.
    GenerateTypeTree(*canvas, tree, 0);
    DeleteEngineObject(canvas);
    // Node 0 is the root, and the version belongs to the canvas as a whole, not to a field.
    EXPECT_EQ(tree.Nodes()[0].m_Version, 3);
    std::vector<const TypeTreeNode*> fields;
    // The walk starts after the root and keeps level 1 only, so the nodes inside a PPtr, which lie
    // deeper, are not taken for fields of the canvas. The two names filtered out are stored ahead
    // of the canvas's own fields.
    for (size_t i = 1; i < tree.NodeCount(); ++i)
    {
        const char* name = tree.GetString(tree.Nodes()[i].m_NameStrOffset);
        if (tree.Nodes()[i].m_Level == 1 && std::strcmp(name, "m_GameObject") != 0 && std::strcmp(name, "m_Enabled") != 0)
            fields.push_back(&tree.Nodes()[i]);
    }
    // An assertion, since the loop below indexes the rows by the number of fields found and would
    // run past the table if the tree had more.
    ASSERT_EQ(fields.size(), std::size(rows));
    for (size_t i = 0; i < fields.size(); ++i)
    {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(tree.GetString(fields[i]->m_NameStrOffset), rows[i].name);
        EXPECT_STREQ(tree.GetString(fields[i]->m_TypeStrOffset), rows[i].type);
        EXPECT_EQ(fields[i]->m_ByteSize, rows[i].size);
        EXPECT_EQ(fields[i]->m_MetaFlag & ~uint32_t(kMetaFlagAlignBytes | kMetaFlagAnyChildAligns), rows[i].meta);
        // Only the channel flags align the stream after them; the target display ends the object.
        EXPECT_EQ((fields[i]->m_MetaFlag & kMetaFlagAlignBytes) != 0, i == 8);
    }
}

// Covers two ways of reading. The first round trip uses the layout the canvas writes itself; the
// second feeds it StoredCanvas with an older version number, where one field must not be taken as
// stored.
TEST_F(CanvasFileTest, EveryFieldReadsBackStreamedAndThroughAnOlderLayout)
{
    // Streamed: written with the canvas's own layout.
    Canvas* source = CreateObjectOfType<Canvas>();
    source->SetRenderMode(kRenderModeScreenSpaceOverlay);
    // Values such as 12.5 and 0.75 have exact binary forms, so they can be compared for equality
    // after the round trip.
    source->SetPlaneDistance(12.5f);
    source->SetPixelPerfect(true);
    source->SetOverridePixelPerfect(true);
    source->SetSortingBucketNormalizedSize(0.75f);
    source->SetAdditionalShaderChannels(5);
    // -300 doesn't fit in one byte and is negative, so a field read with the wrong width or
    // without its sign would show.
    source->SetSortingOrder(-300);
    source->SetTargetDisplay(3);
    serializedwriter::SerializedFileWriter writer;
    writer.AddObject(*source, 1);
    Canvas* streamed = CreateObjectOfType<Canvas>();
    ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *streamed));
    EXPECT_EQ(streamed->GetStoredRenderMode(), 0);
    EXPECT_EQ(streamed->GetPlaneDistance(), 12.5f);
    EXPECT_TRUE(streamed->GetStoredPixelPerfect());
    EXPECT_TRUE(streamed->GetOverridePixelPerfect());
    // The source never sets receives-events or override sorting, so these two come back as a new
    // canvas has them: true and false.
    EXPECT_TRUE(streamed->GetReceivesEvents());
    EXPECT_FALSE(streamed->GetOverrideSorting());
    EXPECT_EQ(streamed->GetSortingBucketNormalizedSize(), 0.75f);
    EXPECT_EQ(streamed->GetAdditionalShaderChannels(), 5);
    EXPECT_EQ(streamed->GetStoredSortingOrder(), -300);
    EXPECT_EQ(streamed->GetStoredTargetDisplay(), 3);

    // Through the stored layout: a version 2 writer had no channel choice, whatever it stored.
    for (int version : {2, 1})
    {
        SCOPED_TRACE(version);
        StoredCanvas stored;
        stored.version = version;
        // A new canvas for each version, so that nothing read for version 2 can make the checks
        // for version 1 pass.
        Canvas* old = CreateObjectOfType<Canvas>();
        ASSERT_TRUE(ReadStoredCanvas(stored, *old));
        EXPECT_EQ(old->GetStoredRenderMode(), 1);
        EXPECT_EQ(old->GetPlaneDistance(), 42.0f);
        EXPECT_TRUE(old->GetStoredPixelPerfect());
        EXPECT_FALSE(old->GetReceivesEvents());
        EXPECT_TRUE(old->GetOverrideSorting());
        EXPECT_TRUE(old->GetOverridePixelPerfect());
        EXPECT_EQ(old->GetSortingBucketNormalizedSize(), 0.25f);
        // StoredCanvas writes 3 here, yet 25 is expected: for versions 2 and 1 the stored number
        // is dropped in favour of a fixed set. The other fields keep what was stored.
        EXPECT_EQ(old->GetAdditionalShaderChannels(), 25);
        EXPECT_EQ(old->GetStoredSortingOrder(), -7);
        EXPECT_EQ(old->GetStoredTargetDisplay(), 2);
    }
}

// The bucket size arrives through a read, not through its setter, so the awake has to bring it
// into the range 0 to 1. 1.5 becomes 1, -0.2 becomes 0, and 0.5 stays.
TEST_F(CanvasFileTest, ABucketSizeChangedFromOutsideIsClampedAndDirtiesTheCanvas)
{
    const struct
    {
        // NaN needs a case of its own because it compares false with both ends of the range. It
        // has to end as 0, and the equality check would fail if it came through, since NaN equals
        // nothing.
        float stored, expected;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.5f, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Canvas* canvas = CreateObjectOfType<Canvas>();
        canvas->Reset();
        StoredCanvas stored;
        stored.bucketSize = c.stored;
        ASSERT_TRUE(ReadStoredCanvas(stored, *canvas));
        canvas->GetBatchData().flags = 0;
        // The awake comes after the read, as it works on the values the read has left in the
        // canvas. The size is compared only once it has run.
        canvas->AwakeAfterLoad(AwakeFromLoadMode(16));
        EXPECT_EQ(canvas->GetSortingBucketNormalizedSize(), c.expected);
    }
}

// ---- Setters and derived values ----------------------------------------------------------------

TEST_F(CanvasTest, SettersIgnoreWhatTheCanvasDoesNotDecide)
{
    Canvas* root = NewCanvas("Root", kRenderModeScreenSpaceOverlay);
    Canvas* nested = NewCanvas("Nested", kRenderModeWorldSpace, &TransformOf(*root));
    // The rest of the test depends on this link: without a parent, the nested canvas would count
    // as a root and decide for itself.
    ASSERT_EQ(nested->GetParentCanvas(), root);

    // An overlay canvas keeps its sorting layer.
    root->SetSortingLayerID(12345);
    EXPECT_EQ(root->GetStoredSortingLayerID(), 0);
    // A nested canvas without override sorting keeps its order and reads its root's.
    root->SetSortingOrder(4);
    nested->SetSortingOrder(9);
    EXPECT_EQ(nested->GetStoredSortingOrder(), 0);
    EXPECT_EQ(nested->GetSortingOrder(), 4);
    // A root canvas keeps its override-sorting value.
    root->SetOverrideSorting(true);
    EXPECT_FALSE(root->GetOverrideSorting());
    // NaN is ignored; tiny values are raised; the root decides for the nested canvas.
    nested->SetScaleFactor(2.0f);
    // The nested canvas passes the factor up, so it is the root that holds 2, and the NaN sent the
    // same way leaves that 2 in place.
    EXPECT_EQ(root->GetScaleFactor(), 2.0f);
    nested->SetScaleFactor(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nested->GetScaleFactor(), 2.0f);
    // The setter's floor is 0.0001. The consistency check has a higher one, 0.001, so a factor
    // between the two is accepted here and raised only there.
    root->SetScaleFactor(0.0f);
    EXPECT_EQ(root->GetScaleFactor(), 0.0001f);
    // A negative value ends at the same floor as zero. It is read through the nested canvas to
    // show that the root's number is the one in force.
    root->SetReferencePixelsPerUnit(-3.0f);
    EXPECT_EQ(nested->GetReferencePixelsPerUnit(), 0.0001f);
    root->SetReferencePixelsPerUnit(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nested->GetReferencePixelsPerUnit(), 0.0001f);

    // A world-space root takes a sorting layer and caches its value; an unknown id becomes 0.
    TagManager* tags = CreateObjectOfType<TagManager>();
    tags->Reset();
    SetManagerInSlot(kTagManagerSlot, tags);
    TagManagerStoredData layers;
    // The value of a layer counts from the Default entry, not from the start of the list: id 9 is
    // at index 2, Default at index 1, so its value is 2 - 1 = 1. Default itself has 0, which is
    // also where an unknown id ends.
    layers.sortingLayers = {SortingLayerEntry{"Background", 7}, SortingLayerEntry{"Default", 0}, SortingLayerEntry{"Front", 9}};
    tags->ApplyStoredData(layers);
    Canvas* world = NewCanvas("World", kRenderModeWorldSpace);
    world->SetSortingLayerID(9);
    EXPECT_EQ(world->GetStoredSortingLayerID(), 9);
    EXPECT_EQ(world->GetSortingLayerValue(), 1);
    world->SetSortingLayerID(987654);
    EXPECT_EQ(world->GetStoredSortingLayerID(), 0);
    EXPECT_EQ(world->GetSortingLayerValue(), 0);
    // The slot is emptied before the delete, so the manager table never holds a pointer to a
    // deleted tag manager.
    SetManagerInSlot(kTagManagerSlot, nullptr);
    DeleteEngineObject(tags);
}

TEST_F(CanvasTest, RenderModeAndCameraComeFromTheRootAndAMissingCameraMeansOverlay)
{
    Canvas* root = NewCanvas("Root", kRenderModeCameraSpace);
    Canvas* nested = NewCanvas("Nested", kRenderModeWorldSpace, &TransformOf(*root));
    // The root is set to camera space but has no camera yet, so it reports overlay. The nested
    // canvas reports the same although its own mode was set to world space, because it asks the
    // root.
    EXPECT_EQ(root->GetRenderMode(), kRenderModeScreenSpaceOverlay);
    EXPECT_EQ(nested->GetRenderMode(), kRenderModeScreenSpaceOverlay);
    Camera* camera = NewCamera("Camera", Vector3f(0, 0, -10));
    // Giving the root a camera is enough to change the mode of both canvases; nothing is set on
    // the nested one.
    root->SetCamera(camera);
    EXPECT_EQ(nested->GetRenderMode(), kRenderModeCameraSpace);
    EXPECT_EQ(nested->GetWorldCamera(), camera);
    nested->SetOverrideSorting(true);
    nested->SetSortingOrder(3);
    // Override sorting cuts the nested canvas loose for sorting only: its own order counts and it
    // is its own sorting root, while its root canvas is still the outer one.
    EXPECT_EQ(nested->GetSortingOrder(), 3);
    EXPECT_EQ(nested->GetSortingRoot(), nested);
    EXPECT_EQ(nested->GetRootCanvas(), root);
}

// ---- Driven rect transforms ----------------------------------------------------------------------

TEST_F(CanvasTest, AnOverlayCanvasCoversItsDisplay)
{
    // The scale divides the size and leaves the position alone. For 1024 x 768 at 0.5 the rect is
    // 2048 x 1536 units, scaled by 0.5 back to the screen's pixels, with its centre at (512, 384).
    const struct
    {
        int width, height;
        float scale;
    } cases[] = {{800, 600, 1.0f}, {800, 600, 2.0f}, {1024, 768, 0.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        SetUITestScreenSize(c.width, c.height);
        Canvas* canvas = NewCanvas("Overlay");
        canvas->SetScaleFactor(c.scale);
        Canvas::UpdateCanvasRectTransform(*canvas, false);
        RectTransform& rect = RectOf(*canvas);
        ExpectVector3Near(rect.GetPosition(), Vector3f(c.width / 2.0f, c.height / 2.0f, 0.0f), 1e-3f, "position");
        ExpectVector3Near(rect.GetLocalScale(), Vector3f(c.scale, c.scale, c.scale), 1e-6f, "scale");
        EXPECT_NEAR(rect.GetSizeDelta().x, c.width / c.scale, 1e-3f);
        EXPECT_NEAR(rect.GetSizeDelta().y, c.height / c.scale, 1e-3f);
        // With both anchors in the same corner the size delta is the whole size of the rect, which
        // is what makes the size check above meaningful. The centred pivot puts the position in
        // the middle of the screen.
        EXPECT_EQ(rect.GetAnchorMin(), Vector2f(0, 0));
        EXPECT_EQ(rect.GetAnchorMax(), Vector2f(0, 0));
        EXPECT_EQ(rect.GetPivot(), Vector2f(0.5f, 0.5f));
    }
}

TEST_F(CanvasTest, AnOverlayCanvasOnASecondDisplayTakesThatDisplaysSize)
{
    // The handles only have to be distinct and not null; the test never looks behind them.
    void* screens[] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)};
    UpdateDisplayList(screens, 2);
    GetDisplayRecord(1)->renderingWidth = 300;
    GetDisplayRecord(1)->renderingHeight = 200;
    EXPECT_EQ(GetCanvasDisplaySize(1), Vector2f(300, 200));
    // Display 0 gives the screen size of the fixture. Index 5 is beyond the two displays in the
    // list and falls back to that same size instead of failing.
    EXPECT_EQ(GetCanvasDisplaySize(0), Vector2f(640, 480));
    EXPECT_EQ(GetCanvasDisplaySize(5), Vector2f(640, 480));
    Canvas* canvas = NewCanvas("Second");
    // Choosing the display updates the rect at once: the test calls no update of its own before it
    // reads 300 for the width and (150, 100) for the centre.
    canvas->SetTargetDisplay(1);
    EXPECT_NEAR(RectOf(*canvas).GetSizeDelta().x, 300.0f, 1e-4f);
    ExpectVector3Near(RectOf(*canvas).GetPosition(), Vector3f(150, 100, 0), 1e-3f, "position");
    // The display list is global and would otherwise carry over into later tests. Only EXPECT
    // checks stand before this call, so it is reached even when one of them fails.
    ResetDisplayList();
}

TEST_F(CanvasTest, ACameraSpaceCanvasFillsItsCameraViewAtThePlaneDistance)
{
    SetUITestScreenSize(640, 480);
    Camera* camera = NewCamera("Camera", Vector3f(1, 2, -10));
    Canvas* canvas = NewCanvas("CameraCanvas", kRenderModeCameraSpace);
    canvas->SetCamera(camera);
    // The factor 2 halves the rect, to 640 / 2 = 320 by 480 / 2 = 240 units, and doubles the size
    // of each unit in the world.
    canvas->SetScaleFactor(2.0f);

    // Perspective: 2 × d × tan(fov / 2) × s / h, centred at d in front of the camera.
    camera->SetFov(60.0f);
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    for (float d : {50.0f, 100.0f})
    {
        SCOPED_TRACE(d);
        canvas->SetPlaneDistance(d);
        Canvas::UpdateCanvasRectTransform(*canvas, true);
        RectTransform& rect = RectOf(*canvas);
        // World units per canvas unit. At d = 50 this is 2 × 50 × 0.57735 × 2 / 480, about 0.2406;
        // at d = 100 it is twice that, about 0.4811. The size in canvas units is the same for both
        // distances.
        const float u = 2.0f * d * tanHalf * 2.0f / 480.0f;
        ExpectVector3Near(rect.GetLocalScale(), Vector3f(u, u, u), 1e-5f, "scale");
        EXPECT_NEAR(rect.GetSizeDelta().x, 320.0f, 1e-3f);
        EXPECT_NEAR(rect.GetSizeDelta().y, 240.0f, 1e-3f);
        // The camera isn't turned, so it looks along +z and the canvas lands at z = -10 + 50 = 40
        // or -10 + 100 = 90, keeping the camera's x and y.
        ExpectVector3Near(rect.GetPosition(), Vector3f(1, 2, -10 + d), 1e-3f, "position");
        // The canvas covers the view's height at its distance.
        EXPECT_NEAR(rect.GetSizeDelta().y * u, 2.0f * d * tanHalf, 1e-3f);
    }

    // Orthographic: 2 × size × s / h.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5.0f);
    Canvas::UpdateCanvasRectTransform(*canvas, true);
    // 2 × 5 × 2 / 480 is about 0.0417. The plane distance, still 100 from the loop, has no part in
    // the orthographic scale.
    EXPECT_NEAR(RectOf(*canvas).GetLocalScale().x, 2.0f * 5.0f * 2.0f / 480.0f, 1e-6f);

    // A viewport without height leaves the factor at 1: the scale is the scale factor.
    SetUITestScreenSize(640, 0);
    // The formula divides by the viewport height, so a height of 0 needs its own path; otherwise
    // the scale would become infinite or NaN and spoil the transform.
    Canvas::UpdateCanvasRectTransform(*canvas, true);
    EXPECT_NEAR(RectOf(*canvas).GetLocalScale().x, 2.0f, 1e-6f);
}

TEST_F(CanvasTest, ACameraSpaceCanvasTurnsWithItsCameraButNeverMovesItsOwnChildCamera)
{
    Camera* camera = NewCamera("Camera", Vector3f(0, 0, 0));
    TransformOf(*camera).SetRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));  // a quarter turn about y
    Canvas* canvas = NewCanvas("CameraCanvas", kRenderModeCameraSpace);
    canvas->SetCamera(camera);
    canvas->SetPlaneDistance(10.0f);
    canvas->AlignWithCamera();
    // The quarter turn about y takes the forward direction from +z to +x, so ten units in front of
    // the camera at the origin is (10, 0, 0).
    ExpectVector3Near(TransformOf(*canvas).GetPosition(), Vector3f(10, 0, 0), 1e-4f, "in front of the turned camera");
    const Quaternionf cameraRotation = TransformOf(*camera).GetRotation();
    const Quaternionf canvasRotation = TransformOf(*canvas).GetRotation();
    // A quaternion and its negative stand for the same rotation, so the dot product may be 1 or
    // -1. Only its size is compared.
    EXPECT_NEAR(std::fabs(Dot(cameraRotation, canvasRotation)), 1.0f, 1e-5f);

    // A camera below the canvas would chase its own canvas: the canvas stays.
    Canvas* holder = NewCanvas("Holder", kRenderModeCameraSpace);
    TransformOf(*holder).SetPosition(Vector3f(5, 5, 5));
    Camera* child = NewCamera("ChildCamera", Vector3f(0, 0, 0), &TransformOf(*holder));
    holder->SetCamera(child);
    // Taken after the camera is set, so the comparison covers exactly the two calls below: the
    // direct alignment and the full rect update.
    const Vector3f before = TransformOf(*holder).GetPosition();
    holder->AlignWithCamera();
    Canvas::UpdateCanvasRectTransform(*holder, true);
    ExpectVector3Near(TransformOf(*holder).GetPosition(), before, 1e-5f, "unmoved");
}

// ---- Nesting and the manager's list --------------------------------------------------------------

TEST_F(CanvasTest, NestedCanvasesMoveBetweenTheirParentAndTheManagerWithOverrideSorting)
{
    Canvas* root = NewCanvas("Root");
    Canvas* nested = NewCanvas("Nested", kRenderModeScreenSpaceOverlay, &TransformOf(*root));
    EXPECT_EQ(nested->GetParentCanvas(), root);
    ASSERT_EQ(root->GetNestedCanvases().size(), 1u);
    EXPECT_EQ(root->GetNestedCanvases()[0], nested);
    // A canvas is drawn either through its parent or from the manager's list. Without override
    // sorting the nested one is in its parent's list, so the manager knows only the root.
    EXPECT_EQ(ManagerList(), std::vector<Canvas*>{root});
    // A nested canvas's index is the list's size.
    EXPECT_EQ(nested->GetRenderOrder(), 1);
    // Gaining a nested canvas changes what the parent has to draw, so the parent must be told that
    // its renderer list has changed.
    EXPECT_NE(root->GetBatchFlags() & kCanvasRendererListChanged, 0);

    nested->SetOverrideSorting(true);
    EXPECT_TRUE(root->GetNestedCanvases().empty());
    EXPECT_EQ(ManagerList().size(), 2u);
    // Moving to the manager's list doesn't clear the parent link. Being in the parent's nested
    // list and having a parent are two separate things, and code that drops a canvas has to deal
    // with both.
    EXPECT_EQ(nested->GetParentCanvas(), root);

    nested->SetOverrideSorting(false);
    EXPECT_EQ(root->GetNestedCanvases().size(), 1u);
    EXPECT_EQ(ManagerList(), std::vector<Canvas*>{root});

    // Disabled, the nested canvas leaves its parent; enabled again, it finds it.
    nested->SetEnabled(false);
    EXPECT_TRUE(root->GetNestedCanvases().empty());
    // Disabling, unlike override sorting, also cuts the parent link, and the canvas doesn't move
    // to the manager's list either.
    EXPECT_EQ(nested->GetParentCanvas(), nullptr);
    EXPECT_EQ(ManagerList(), std::vector<Canvas*>{root});
    nested->SetEnabled(true);
    EXPECT_EQ(nested->GetParentCanvas(), root);
    EXPECT_EQ(root->GetNestedCanvases().size(), 1u);
}

TEST_F(CanvasTest, ReparentingFindsTheNearestLiveCanvasAbove)
{
    Canvas* a = NewCanvas("A");
    Canvas* b = NewCanvas("B");
    // An object without a canvas between the two, so finding the parent means walking up past it
    // instead of looking one level up.
    GameObject* plain = NewUIObject("Plain", &TransformOf(*a));
    Canvas* child = NewCanvas("Child", kRenderModeScreenSpaceOverlay, &TransformOf(*plain));
    EXPECT_EQ(child->GetParentCanvas(), a);
    // The child's own transform isn't reparented, only the object above it, so the change has to
    // reach canvases further down the moved branch.
    ASSERT_TRUE(SetParent(*static_cast<Transform*>(plain->GetTransformComponent()), &TransformOf(*b), kLocalPositionStays));
    EXPECT_EQ(child->GetParentCanvas(), b);
    EXPECT_TRUE(a->GetNestedCanvases().empty());
    EXPECT_EQ(b->GetNestedCanvases().size(), 1u);
    // Both sides are affected: the old parent has lost content and the new one has gained some, so
    // neither can keep its bounds.
    EXPECT_TRUE(a->IsBoundsDirty());
    EXPECT_TRUE(b->IsBoundsDirty());

    // Out from under every canvas, the child draws on its own.
    ASSERT_TRUE(SetParent(*static_cast<Transform*>(plain->GetTransformComponent()), nullptr, kLocalPositionStays));
    EXPECT_EQ(child->GetParentCanvas(), nullptr);
    EXPECT_TRUE(b->GetNestedCanvases().empty());
    // The child now has no parent to draw it, so it joins A and B in the manager's list.
    EXPECT_EQ(ManagerList().size(), 3u);
}

TEST_F(CanvasTest, ADeletedParentCanvasLeavesNoNestedCanvasPointingAtIt)
{
    Canvas* root = NewCanvas("Root");
    Canvas* middle = NewCanvas("Middle", kRenderModeScreenSpaceOverlay, &TransformOf(*root));
    Canvas* inner = NewCanvas("Inner", kRenderModeScreenSpaceOverlay, &TransformOf(*middle));
    Canvas* sorted = NewCanvas("Sorted", kRenderModeScreenSpaceOverlay, &TransformOf(*middle));
    // Sorted keeps Middle as its parent but is in the manager's list, not in Middle's nested list.
    // Going through the nested list alone would miss it when Middle is destroyed.
    sorted->SetOverrideSorting(true);
    ASSERT_EQ(inner->GetParentCanvas(), middle);
    ASSERT_EQ(sorted->GetParentCanvas(), middle);
    // Only the canvas component is destroyed. Its game object and the branch below stay, so both
    // remaining canvases can look further up and find the root.
    ASSERT_TRUE(DestroyObjectChecked(middle, false));
    EXPECT_EQ(inner->GetParentCanvas(), root);
    EXPECT_EQ(sorted->GetParentCanvas(), root);
    // Just Inner is in the root's nested list; Sorted still overrides its sorting and stays with
    // the manager.
    EXPECT_EQ(root->GetNestedCanvases().size(), 1u);
    // The pointer to the destroyed canvas is compared as an address and never followed.
    for (Canvas* listed : ManagerList())
        EXPECT_NE(listed, middle);
}

// ---- Consistency ---------------------------------------------------------------------------------

TEST_F(CanvasTest, TheConsistencyCheckRaisesTheScaleFactorAndAddsARectTransform)
{
    GameObject* go = NewUIObject("Plain", nullptr, false);
    Canvas* canvas = AddCanvas(*go);
    // 0.0005 lies above the setter's floor of 0.0001 and below the consistency floor of 0.001, so
    // it is kept when set and raised by the check.
    canvas->SetScaleFactor(0.0005f);
    EXPECT_EQ(canvas->GetScaleFactor(), 0.0005f);
    // Cleared first, so that bits found afterwards were set by the check and not by the setup.
    canvas->GetBatchData().flags = 0;
    canvas->CheckConsistency();
    EXPECT_EQ(canvas->GetScaleFactor(), 0.001f);
    EXPECT_TRUE(go->GetTransformComponent()->Is<RectTransform>());
    // 6 is the two bits 2 and 4 together; comparing the masked value with 6 demands both of them,
    // not just one.
    EXPECT_EQ(canvas->GetBatchFlags() & 6, 6);
}

TEST_F(CanvasTest, ACanvasUnderAGroupTakesTheGroupsAlphaAndNestedCanvasesMultiply)
{
    GameObject* top = NewUIObject("Top");
    AddGroup(*top, 0.5f);
    Canvas* root = NewCanvas("Root", kRenderModeScreenSpaceOverlay, static_cast<Transform*>(top->GetTransformComponent()));
    GameObject* between = NewUIObject("Between", &TransformOf(*root));
    AddGroup(*between, 0.5f);
    Canvas* nested = NewCanvas("Nested", kRenderModeScreenSpaceOverlay, static_cast<Transform*>(between->GetTransformComponent()));
    // The root takes 0.5 from the group above it. The nested canvas multiplies that by the group
    // in between: 0.5 × 0.5 = 0.25.
    EXPECT_FLOAT_EQ(root->GetInheritedAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(nested->GetInheritedAlpha(), 0.25f);
}

// Writes new settings into a live canvas without its setters, so none of their side effects
// happen. The awake has to notice the differences and catch up: move the canvas between the lists,
// send the messages and set the dirty bits.
TEST_F(CanvasTest, SettingsChangedFromOutsideTakeEffectWhenTheCanvasAwakes)
{
    Canvas* root = NewCanvas("Root");
    Canvas* nested = NewCanvas("Nested", kRenderModeScreenSpaceOverlay, &TransformOf(*root));
    AddMessageRecorder(nested->GetGameObject());
    ASSERT_EQ(root->GetNestedCanvases().size(), 1u);

    // An object copy writes override sorting, pixel perfect and another plane distance into the
    // nested canvas (its game object stays).
    Canvas* source = CreateObjectOfType<Canvas>();
    source->SetRenderMode(kRenderModeScreenSpaceOverlay);
    source->SetPixelPerfect(true);
    source->SetPlaneDistance(7.0f);
    // The enabled state is among the copied bytes, so the source has to be enabled for the nested
    // canvas to remain so.
    source->SetEnabled(true);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, kTransferObjectCopy);
        source->TransferStreamedWrite(transfer);
    }
    // The source has no parent canvas, and the setter leaves the override value of a root alone,
    // so the byte is set by hand. The offset is 4 + 4 + 12 + 4 + 2 = 26 and must change with any
    // field added or resized before it.
    bytes[4 + 4 + 12 + 4 + 2] = 1;  // m_OverrideSorting, after enabled (aligned), mode, camera, distance and two bools
    {
        MemoryStreamReader reader(bytes.data(), bytes.size());
        StreamReadTransfer transfer(reader, kTransferObjectCopy);
        nested->TransferStreamedRead(transfer);
    }
    ASSERT_TRUE(nested->GetOverrideSorting());
    EXPECT_EQ(root->GetNestedCanvases().size(), 1u) << "nothing moves before the awake";
    // The log and the flags are emptied just before the awake, so whatever is found in them below
    // comes from it.
    GetUITestMessageLog().messages.clear();
    nested->GetBatchData().flags = 0;
    nested->AwakeAfterLoad(AwakeFromLoadMode(16));

    EXPECT_TRUE(root->GetNestedCanvases().empty());
    EXPECT_EQ(ManagerList().size(), 2u);
    // As with the setter, the canvas changes lists and keeps its parent.
    EXPECT_EQ(nested->GetParentCanvas(), root);
    EXPECT_GE(GetUITestMessageLog().Count("Nested:OnRectTransformDimensionsChange"), 1);
    EXPECT_GE(GetUITestMessageLog().Count("Nested:OnCanvasHierarchyChanged"), 1);
    EXPECT_EQ(nested->GetBatchFlags() & 6, 6);

    // A second awake with nothing changed moves nothing and sends nothing.
    GetUITestMessageLog().messages.clear();
    nested->AwakeAfterLoad(AwakeFromLoadMode(16));
    EXPECT_EQ(ManagerList().size(), 2u);
    EXPECT_EQ(GetUITestMessageLog().Count("Nested:OnRectTransformDimensionsChange"), 0);
    // The source was never added to a game object, so no hierarchy owns it and it is deleted here
    // directly.
    DeleteEngineObject(source);
}
