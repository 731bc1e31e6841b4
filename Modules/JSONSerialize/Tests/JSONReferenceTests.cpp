// Engine object references in JSON: by instance id, or (option 0x1) by the file and path ids of the
// object's persistent location.
#include <gtest/gtest.h>
#include <string>

#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/JSONSerialize/JSONWrite.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"

// Replaces the object services' persistence with a fake for one test. SetUp saves the installed
// services, adapts a copy and installs it, then gives the fake a single entry; TearDown puts the
// saved services back, so the change does not reach other tests.
class JSONReferenceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousServices = GetObjectServices();
        // The copy is what gets altered; m_PreviousServices has to stay as it was for TearDown to
        // restore it.
        ObjectServices services = m_PreviousServices;
        UsePersistenceDouble(services, &persistence);
        InstallObjectServices(services);
        persistence.entries.push_back({300, "sharedassets0.assets", 9, nullptr});
    }
    void TearDown() override { InstallObjectServices(m_PreviousServices); }

    static std::string Print(const JSONWrite& writer)
    {
        core::string text;
        writer.OutputToString(text);
        return std::string(text.c_str(), text.size());
    }

    FakePersistence persistence;
    ObjectServices m_PreviousServices;
};

TEST_F(JSONReferenceTest, ReferencesAreWrittenAsInstanceIDsOrAsTheirFileLocation)
{
    struct Row
    {
        uint32_t options;
        int32_t instanceID;
        const char* text;
    };
    // With the option, 300 is found in the fake and becomes file id 1 with path id 9, while -14
    // has no entry and both ids become 0. Without it the instance id goes straight into m_FileID.
    const Row rows[] = {
        {0, 300, "{\"r\":{\"m_FileID\":300,\"m_PathID\":0}}"},
        {0, 0, "{\"r\":{\"m_FileID\":0,\"m_PathID\":0}}"},
        {kJSONReferencesAsFileAndPathIDs, 300, "{\"r\":{\"m_FileID\":1,\"m_PathID\":9}}"},
        {kJSONReferencesAsFileAndPathIDs, -14, "{\"r\":{\"m_FileID\":0,\"m_PathID\":0}}"},
    };
    for (const Row& row : rows)
    {
        JSONWrite writer(row.options);
        writer.Transfer(JSONObjectReference{row.instanceID}, "r");
        EXPECT_EQ(Print(writer), row.text) << row.instanceID;
    }
}

TEST_F(JSONReferenceTest, FileLocationsReadBackAsInstanceIDs)
{
    struct Row
    {
        const char* text;
        int32_t instanceID;
    };
    const Row rows[] = {
        {"{\"r\":{\"m_FileID\":1,\"m_PathID\":9}}", 300},
        {"{\"r\":{\"m_FileID\":1,\"m_PathID\":0}}", 0},
        {"{\"r\":{\"m_FileID\":7,\"m_PathID\":9}}", 0},
        {"{\"r\":{}}", 0},
    };
    for (const Row& row : rows)
    {
        JSONRead reader(row.text, kJSONReferencesAsFileAndPathIDs);
        // Starts at 55, which no row expects, so a result of 0 proves that the reader stored it
        // and did not just leave the reference alone.
        JSONObjectReference reference{55};
        reader.Transfer(reference, "r");
        EXPECT_EQ(reference.instanceID, row.instanceID) << row.text;
    }

    // Without the option the stored id is the instance id itself.
    JSONRead reader("{\"r\":{\"m_FileID\":1,\"m_PathID\":9}}");
    JSONObjectReference reference{55};
    reader.Transfer(reference, "r");
    EXPECT_EQ(reference.instanceID, 1);
}
