/*
 * Sets up the process for the start-up method tests and captures the log for single tests. The
 * environment provides the manager's class before the engine classes register, and starts the
 * scripting runtime after that. A capture swaps two log hooks in the core services and puts the
 * earlier services back when it is destroyed.
 */
#include "Runtime/Misc/RuntimeInitialize/Tests/RuntimeInitializeTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

class RuntimeInitializeTestEnvironment : public ObjectModelTestEnvironment
{
public:
    void TearDown() override { startup_fixtures::StopRuntime(); }

protected:
    void BeforeEngineClasses() override
    {
        RegisterAllConversions();
        ProvideRuntimeInitializeOnLoadManagerClassImplementation();
    }
    void AfterEngineClasses() override { ASSERT_TRUE(startup_fixtures::StartRuntime()); }
};

VELTO_TEST_ENVIRONMENT(RuntimeInitializeTestEnvironment);

namespace
{
    // Kept at file level because the log hook is a plain function with no object passed to it;
    // captures therefore share this record and must not overlap.
    std::vector<std::string> s_StartupLogMessages;
    int s_StartupLogExceptions = 0;
    void CollectStartupLogEntry(const LogEntry& entry, LogType, bool)
    {
        s_StartupLogMessages.push_back(entry.message);
        // Adds 1 when the entry's mode has the exception bit, otherwise 0.
        s_StartupLogExceptions += (entry.mode & kScriptingException) != 0;
    }
    bool SilenceStartupLogPrint(int, const char*, va_list) { return true; }
}

StartupLogCapture::StartupLogCapture() : m_Previous(GetCoreServices())
{
    s_StartupLogMessages.clear();
    s_StartupLogExceptions = 0;
    // Starts from the current services, so that all but the two log hooks keep working during the
    // capture.
    CoreServices services = m_Previous;
    services.logEntryHandlersInvoker = &CollectStartupLogEntry;
    services.logPrintHook = &SilenceStartupLogPrint;
    InstallCoreServices(services);
}

StartupLogCapture::~StartupLogCapture() { InstallCoreServices(m_Previous); }

const std::vector<std::string>& StartupLogCapture::Messages() const { return s_StartupLogMessages; }

int StartupLogCapture::ExceptionCount() const { return s_StartupLogExceptions; }
