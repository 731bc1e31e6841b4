#include "Testing/Harness/EngineTestEnvironment.h"

#include <vector>

#include "Runtime/Utilities/BootConfig.h"

namespace
{
    std::vector<EngineTestEnvironment*>& AddedEnvironments()
    {
        static std::vector<EngineTestEnvironment*> environments;
        return environments;
    }

    // The engine core's own state between tests: the boot configuration is empty again, as a
    // process starts with it.
    class CoreTestEnvironment : public EngineTestEnvironment
    {
    public:
        void ResetAfterTest() override { GetGlobalBootConfig().Clear(); }
    };

    // Resets every environment after each test.
    class ResetAfterEachTest : public ::testing::EmptyTestEventListener
    {
    public:
        void OnTestEnd(const ::testing::TestInfo&) override
        {
            for (EngineTestEnvironment* environment : AddedEnvironments())
                environment->ResetAfterTest();
        }
    };
}

bool AddEngineTestEnvironment(EngineTestEnvironment* environment)
{
    AddedEnvironments().push_back(environment);
    return true;
}

int RunEngineTests(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    AddedEnvironments().insert(AddedEnvironments().begin(), new CoreTestEnvironment);
    for (EngineTestEnvironment* environment : AddedEnvironments())
        ::testing::AddGlobalTestEnvironment(environment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAfterEachTest);
    return RUN_ALL_TESTS();
}
