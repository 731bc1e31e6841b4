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

    // The environments that run in this process (all but those of another group's files).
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

    // Takes <option><a>:<b>:... out of the arguments, its files into files.
    void TakeHarnessFileList(int& argc, char** argv, const char* option, std::vector<std::string>& files)
    {
        const size_t optionLength = std::strlen(option);
        int kept = 0;
        for (int index = 0; index < argc; ++index)
        {
            if (index > 0 && std::strncmp(argv[index], option, optionLength) == 0)
            {
                const std::string list = argv[index] + optionLength;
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
    }

    bool HarnessFileIsOneOf(const char* compiled, const std::vector<std::string>& files)
    {
        for (const std::string& file : files)
            if (HarnessFileIs(compiled, file))
                return true;
        return false;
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
    // A group's process: the environments of the other groups' files stay out.
    std::vector<std::string> ownFiles;
    std::vector<std::string> groupFiles;
    TakeHarnessFileList(argc, argv, "--velto_test_files=", ownFiles);
    TakeHarnessFileList(argc, argv, "--velto_group_files=", groupFiles);
    ::testing::InitGoogleTest(&argc, argv);
    RunningEnvironments().push_back(new CoreTestEnvironment);
    for (const AddedEnvironment& added : AddedEnvironments())
    {
        const bool othersOnly = added.file != nullptr && HarnessFileIsOneOf(added.file, groupFiles) &&
                                !HarnessFileIsOneOf(added.file, ownFiles);
        if (!othersOnly)
            RunningEnvironments().push_back(added.environment);
        else
            delete added.environment;
    }
    for (EngineTestEnvironment* environment : RunningEnvironments())
        ::testing::AddGlobalTestEnvironment(environment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAfterEachTest);
    return RUN_ALL_TESTS();
}
