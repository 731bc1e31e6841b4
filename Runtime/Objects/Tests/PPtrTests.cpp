#include <gtest/gtest.h>

#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"

namespace
{
    class PPtrTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_PreviousServices = GetObjectServices();
            ObjectServices services = m_PreviousServices;
            UsePersistenceDouble(services, &persistence);
            InstallObjectServices(services);
        }
        void TearDown() override { InstallObjectServices(m_PreviousServices); }
        FakePersistence persistence;
        ObjectServices m_PreviousServices;
    };
}

TEST_F(PPtrTest, ResolvesOnUseAndIsNullOnceTheTargetIsDeleted)
{
    GameObject* target = CreateObjectOfType<GameObject>();
    PPtr<GameObject> pointer(target);
    PPtr<Object> asObject(target);
    EXPECT_EQ(pointer.GetInstanceID(), target->GetInstanceID());
    EXPECT_EQ(static_cast<GameObject*>(pointer), target);
    EXPECT_EQ(static_cast<Object*>(asObject), target);
    EXPECT_FALSE(pointer.IsNull());

    // A pointer of another class resolves to null.
    PPtr<Component> wrongClass(target->GetInstanceID());
    EXPECT_EQ(static_cast<Component*>(wrongClass), nullptr);

    DeleteEngineObject(target);
    EXPECT_TRUE(pointer.IsNull());
    EXPECT_EQ(static_cast<GameObject*>(pointer), nullptr);

    PPtr<GameObject> empty;
    EXPECT_EQ(empty.GetInstanceID(), 0);
    EXPECT_TRUE(empty.IsNull());
    empty = static_cast<const GameObject*>(nullptr);
    EXPECT_EQ(empty.GetInstanceID(), 0);
    EXPECT_TRUE(persistence.readCalls.empty());
}

TEST_F(PPtrTest, PositiveIdsLoadTheTargetOnDemand)
{
    persistence.entries.push_back({200, "level0", 3, TYPEOF(GameObject)});
    PPtr<GameObject> pointer(200);
    GameObject* loaded = pointer;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 200);
    EXPECT_EQ(persistence.readCalls.size(), 1u);

    // Loading-thread resolution goes through the threaded load and checks the class.
    EXPECT_EQ(PPtrResolve(200, true, TYPEOF(GameObject)), loaded);
    EXPECT_EQ(PPtrResolve(200, false, TYPEOF(Component)), nullptr);
    DeleteEngineObject(loaded);
}

TEST_F(PPtrTest, FileFormOfPointers)
{
    persistence.entries.push_back({300, "sharedassets0.assets", 9, nullptr});
    struct Row
    {
        int32_t instanceID;
        bool persistentFile;
        int32_t fileID;
        int64_t pathID;
    };
    const Row rows[] = {
        {0, true, 0, 0},        // null in persistent-file mode
        {0, false, 0, 0},       // null in memory-only mode
        {300, true, 1, 9},      // a file object: (file index, local id)
        {-14, false, -14, 0},   // memory-only: the instance id itself
        {-14, true, 0, 0},      // a run-time object has no file address
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.instanceID) + (row.persistentFile ? " persistent" : " memory"));
        PPtrFileForm form = PPtrToFileForm(row.instanceID, row.persistentFile);
        EXPECT_EQ(form.fileID, row.fileID);
        EXPECT_EQ(form.pathID, row.pathID);
    }

    EXPECT_EQ(PPtrFromFileForm({1, 9}, true), 300);
    EXPECT_EQ(PPtrFromFileForm({1, 0}, true), 0);     // path id 0 is null whatever the file id
    EXPECT_EQ(PPtrFromFileForm({7, 9}, true), 0);     // an unknown file entry gives null
    EXPECT_EQ(PPtrFromFileForm({-22, 0}, false), -22); // memory-only: the path id is ignored
    EXPECT_EQ(PPtrFromFileForm({-22, 5}, false), -22);
}
