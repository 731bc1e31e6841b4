#pragma once
// The start-up method tests' environment (the object model with the manager's class, then the
// scripting runtime with the fixture assemblies of StartupFixtures.h) and a capture of the log.
#include <string>
#include <vector>

#include "Runtime/Misc/RuntimeInitialize/Tests/StartupFixtures.h"
#include "Runtime/Utilities/CoreServices.h"

// Records the messages posted to the log while it lives (and keeps them off the console).
class StartupLogCapture
{
public:
    StartupLogCapture();
    ~StartupLogCapture();
    const std::vector<std::string>& Messages() const;
    // The entries that report a managed exception.
    int ExceptionCount() const;

private:
    CoreServices m_Previous;
};
