#include "Testing/Harness/EngineTestEnvironment.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Utilities/BootConfig.h"

namespace
{
    struct AddedEnvironment
    {
        EngineTestEnvironment* environment;
        const char* file;
    };

    std::vector<AddedEnvironment>& AddedEnvironments()
    {
        static std::vector<AddedEnvironment> environments;
        return environments;
    }

    // The environments that run in this process: all, or those the files of --velto_test_files add.
    std::vector<EngineTestEnvironment*>& RunningEnvironments()
    {
        static std::vector<EngineTestEnvironment*> environments;
        return environments;
    }

    // Whether a compiler's name of a source file (absolute, or relative to a build folder) is the file
    // at that path from the source root.
    bool HarnessFileIs(const char* compiled, const std::string& fromRoot)
    {
        const size_t length = std::strlen(compiled);
        if (fromRoot.empty() || length < fromRoot.size())
            return false;
        const char* tail = compiled + length - fromRoot.size();
        return fromRoot == tail && (tail == compiled || tail[-1] == '/');
    }

    // Takes --velto_test_files=<a>:<b>:... out of the arguments: the files whose environments start.
    // Answers false when the option is absent.
    bool TakeHarnessTestFiles(int& argc, char** argv, std::vector<std::string>& files)
    {
        static const char kOption[] = "--velto_test_files=";
        bool found = false;
        int kept = 0;
        for (int index = 0; index < argc; ++index)
        {
            if (index > 0 && std::strncmp(argv[index], kOption, sizeof(kOption) - 1) == 0)
            {
                found = true;
                std::string list = argv[index] + sizeof(kOption) - 1;
                size_t start = 0;
                while (start <= list.size())
                {
                    const size_t end = std::min(list.find(':', start), list.size());
                    if (end > start)
                        files.push_back(list.substr(start, end - start));
                    start = end + 1;
                }
                continue;
            }
            argv[kept++] = argv[index];
        }
        argc = kept;
        argv[kept] = nullptr;
        return found;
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
            for (EngineTestEnvironment* environment : RunningEnvironments())
                environment->ResetAfterTest();
        }
    };
}

bool AddEngineTestEnvironment(EngineTestEnvironment* environment, const char* file)
{
    AddedEnvironments().push_back({environment, file});
    return true;
}

int RunEngineTests(int argc, char** argv)
{
    std::vector<std::string> files;
    const bool someFiles = TakeHarnessTestFiles(argc, argv, files);
    ::testing::InitGoogleTest(&argc, argv);
    RunningEnvironments().push_back(new CoreTestEnvironment);
    for (const AddedEnvironment& added : AddedEnvironments())
    {
        bool runs = !someFiles;
        for (size_t index = 0; !runs && added.file != nullptr && index < files.size(); ++index)
            runs = HarnessFileIs(added.file, files[index]);
        if (runs)
            RunningEnvironments().push_back(added.environment);
        else
            delete added.environment;
    }
    for (EngineTestEnvironment* environment : RunningEnvironments())
        ::testing::AddGlobalTestEnvironment(environment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAfterEachTest);
    return RUN_ALL_TESTS();
}
