// The canvas group: its setters and notifications, its stored form, and how groups combine into the
// alpha of canvases and of what is drawn below them.
#include <cstring>

#include "Modules/UI/Tests/UITestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

using namespace UI;

namespace
{
    using CanvasGroupTest = UIFixture;

    class CanvasGroupFileTest : public UIFixture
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
            DestroyAsyncReadManager();
            DestroyFileSystem();
            UIFixture::TearDown();
        }
    };

    Transform& TransformOfObject(GameObject& go) { return *static_cast<Transform*>(go.GetTransformComponent()); }

    // A canvas group as a writer stores it; the ignore flag has no setter and comes only from data.
    struct StoredCanvasGroup
    {
        float alpha = 0.5f;
        bool interactable = false, blocksRaycasts = false, ignoreParentGroups = true;
        bool enabled = true;

        static const char* GetTypeString() { return "CanvasGroup"; }
        template<class T>
        void Transfer(T& t)
        {
            StoredGameObjectPointer gameObject;
            t.Transfer(gameObject, "m_GameObject");
            uint8_t enabledByte = enabled ? 1 : 0;
            t.Transfer(enabledByte, "m_Enabled");
            t.Align();
            t.Transfer(alpha, "m_Alpha");
            t.Transfer(interactable, "m_Interactable");
            t.Transfer(blocksRaycasts, "m_BlocksRaycasts");
            t.Transfer(ignoreParentGroups, "m_IgnoreParentGroups");
            t.Align();
        }
    };

    [[nodiscard]] bool ReadStoredGroup(StoredCanvasGroup& stored, CanvasGroup& group)
    {
        TypeTree tree;
        GenerateTypeTreeOf(stored, tree);
        tree.SetType(tree.Root(), "CanvasGroup");
        UIStoredBytes bytes;
        stored.Transfer(bytes);
        serializedwriter::SerializedFileWriter writer;
        serializedwriter::RawObject raw;
        raw.localID = 1;
        raw.classID = ClassID::CanvasGroup;
        raw.data = bytes.bytes;
        raw.tree = &tree;
        writer.AddRawObject(raw);
        return serializedwriter::WriteAndReadBack(writer, 1, group);
    }
}

TEST_F(CanvasGroupTest, SettersClampAndNotifyTheSubtreeOnlyWhenEnabled)
{
    GameObject* parent = NewUIObject("Parent");
    GameObject* child = NewUIObject("Child", &TransformOfObject(*parent));
    AddMessageRecorder(*child);
    CanvasGroup* group = AddGroup(*parent, 1.0f);
    UITestMessageLog& log = GetUITestMessageLog();
    const std::string notified = "Child:OnCanvasGroupChanged";

    struct Step
    {
        const char* what;
        float alpha;
        float expected;
        int notifications;
    };
    const Step steps[] = {
        {"1.5 at 1 stays 1 but notifies", 1.5f, 1.0f, 1},
        {"an equal value does nothing", 1.0f, 1.0f, 0},
        {"-0.5 gives 0", -0.5f, 0.0f, 1},
        {"0.25 is kept", 0.25f, 0.25f, 1},
    };
    for (const Step& step : steps)
    {
        log.messages.clear();
        group->SetAlpha(step.alpha);
        EXPECT_EQ(group->GetAlpha(), step.expected) << step.what;
        EXPECT_EQ(log.Count(notified), step.notifications) << step.what;
    }

    log.messages.clear();
    group->SetInteractable(false);
    group->SetBlocksRaycasts(false);
    group->SetBlocksRaycasts(false);
    EXPECT_FALSE(group->GetInteractable());
    EXPECT_FALSE(group->GetBlocksRaycasts());
    EXPECT_EQ(log.Count(notified), 2);

    // Disabling notifies once; a disabled group changes its values silently.
    log.messages.clear();
    group->SetEnabled(false);
    EXPECT_EQ(log.Count(notified), 1);
    log.messages.clear();
    group->SetAlpha(0.75f);
    group->SetInteractable(true);
    EXPECT_EQ(group->GetAlpha(), 0.75f);
    EXPECT_EQ(log.Count(notified), 0);

    // An enabled group on an inactive object notifies no one.
    group->SetEnabled(true);
    parent->SetActive(false);
    log.messages.clear();
    group->NotifyChanged();
    EXPECT_EQ(log.Count(notified), 0);
}

TEST_F(CanvasGroupTest, AGroupNotifiesWhenItsObjectChangesParentOrChildren)
{
    GameObject* a = NewUIObject("A");
    GameObject* b = NewUIObject("B");
    AddMessageRecorder(*a);
    AddGroup(*a, 0.5f);
    GetUITestMessageLog().messages.clear();
    ASSERT_TRUE(SetParent(TransformOfObject(*a), &TransformOfObject(*b), kWorldPositionStays));
    EXPECT_GE(GetUITestMessageLog().Count("A:OnCanvasGroupChanged"), 1);
    GetUITestMessageLog().messages.clear();
    (void)NewUIObject("Child", &TransformOfObject(*a));
    EXPECT_GE(GetUITestMessageLog().Count("A:OnCanvasGroupChanged"), 1);
}

TEST_F(CanvasGroupFileTest, TheStoredFormHasFourFieldsAndReadsBack)
{
    CanvasGroup* group = CreateObjectOfType<CanvasGroup>();
    group->Reset();
    TypeTree tree;
    GenerateTypeTree(*group, tree, 0);
    EXPECT_EQ(tree.Nodes()[0].m_Version, 1);
    const char* const names[] = {"m_Alpha", "m_Interactable", "m_BlocksRaycasts", "m_IgnoreParentGroups"};
    const char* const types[] = {"float", "bool", "bool", "bool"};
    std::vector<const TypeTreeNode*> fields;
    for (size_t i = 1; i < tree.NodeCount(); ++i)
        if (tree.Nodes()[i].m_Level == 1)
            fields.push_back(&tree.Nodes()[i]);
    ASSERT_EQ(fields.size(), 6u);  // m_GameObject, m_Enabled, then the group's four
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(tree.GetString(fields[i + 2]->m_NameStrOffset), names[i]);
        EXPECT_STREQ(tree.GetString(fields[i + 2]->m_TypeStrOffset), types[i]);
        EXPECT_EQ(fields[i + 2]->m_MetaFlag & ~uint32_t(kMetaFlagAlignBytes | kMetaFlagAnyChildAligns), 0u);
    }
    EXPECT_NE(fields[5]->m_MetaFlag & kMetaFlagAlignBytes, 0u);

    // Streamed with its own layout, then an out-of-range alpha through the stored layout, clamped
    // only by the consistency check.
    StoredCanvasGroup stored;
    ASSERT_TRUE(ReadStoredGroup(stored, *group));
    serializedwriter::SerializedFileWriter writer;
    writer.AddObject(*group, 1);
    CanvasGroup* copy = CreateObjectOfType<CanvasGroup>();
    ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *copy));
    EXPECT_EQ(copy->GetAlpha(), 0.5f);
    EXPECT_FALSE(copy->GetInteractable());
    EXPECT_FALSE(copy->GetBlocksRaycasts());
    EXPECT_TRUE(copy->GetIgnoreParentGroups());
    stored.alpha = 3.0f;
    ASSERT_TRUE(ReadStoredGroup(stored, *copy));
    EXPECT_EQ(copy->GetAlpha(), 3.0f);
    copy->CheckConsistency();
    EXPECT_EQ(copy->GetAlpha(), 1.0f);
}

TEST_F(CanvasGroupFileTest, GroupsCombineUpToTheirCanvas)
{
    // top (0.5) ─ canvas ─ grand (0.5) ─ parent (0.5) ─ leaf
    GameObject* top = NewUIObject("Top");
    AddGroup(*top, 0.5f);
    Canvas* canvas = NewCanvas("Canvas", kRenderModeScreenSpaceOverlay, &TransformOfObject(*top));
    GameObject* grand = NewUIObject("Grand", &TransformOf(*canvas));
    GameObject* parent = NewUIObject("Parent", &TransformOfObject(*grand));
    GameObject* leaf = NewUIObject("Leaf", &TransformOfObject(*parent));
    AddGroup(*grand, 0.5f);
    CanvasGroup* parentGroup = AddGroup(*parent, 0.5f);
    Transform& leafTransform = TransformOfObject(*leaf);
    Transform* stop = &TransformOf(*canvas);

    // The renderer's walk stops at its canvas: the group above dims the canvas colour only.
    EXPECT_FLOAT_EQ(GetCanvasGroupAlpha(leafTransform, stop, 1.0f), 0.25f);
    EXPECT_FLOAT_EQ(canvas->GetInheritedAlpha(), 0.5f);
    // The stop transform's own group is not counted; without a stop the walk goes to the top.
    EXPECT_FLOAT_EQ(GetCanvasGroupAlpha(leafTransform, &TransformOfObject(*parent), 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(GetCanvasGroupAlpha(leafTransform, nullptr, 1.0f), 0.125f);

    // A disabled group is skipped whatever its alpha.
    parentGroup->SetEnabled(false);
    EXPECT_FLOAT_EQ(GetCanvasGroupAlpha(leafTransform, stop, 1.0f), 0.5f);
    parentGroup->SetEnabled(true);

    // Ignoring parent groups ends the walk at that group, parent alpha included; it does not lift
    // the dimming of the groups above the canvas.
    StoredCanvasGroup stored;
    stored.alpha = 0.5f;
    stored.interactable = stored.blocksRaycasts = true;
    ASSERT_TRUE(ReadStoredGroup(stored, *parentGroup));
    ASSERT_TRUE(parentGroup->GetIgnoreParentGroups());
    EXPECT_FLOAT_EQ(GetCanvasGroupAlpha(leafTransform, stop, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(GetCanvasGroupAlpha(leafTransform, stop, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(canvas->GetInheritedAlpha(), 0.5f);
}
