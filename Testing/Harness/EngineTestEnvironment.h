#pragma once
// The engine as a test process starts it: once, before the first test, and put back after every
// test. The harness main starts the engine with the core profile of StartEngine (the main thread,
// the allocators and the main thread's temporary stack) and empties the boot configuration after every test; an area whose
// tests need more adds an environment of its own with VELTO_TEST_ENVIRONMENT, which GoogleTest sets
// up before the first test and the harness resets after every test.
#include <gtest/gtest.h>

class EngineTestEnvironment : public ::testing::Environment
{
public:
    // Runs after every test, in the order the environments were added: puts back what a test may
    // leave changed.
    virtual void ResetAfterTest() {}
};

// Adds the environment to the process (the harness owns it). Called before main, from
// VELTO_TEST_ENVIRONMENT, with the source file that adds it.
bool AddEngineTestEnvironment(EngineTestEnvironment* environment, const char* file = nullptr);

// Runs the tests the command line selects: the added environments start before the first and are
// reset after each. The harness main calls it once the engine core is started.
// An executable that holds the tests of several test groups (velto_add_test ... IN <executable>) runs
// one group per process: each group's test names its own files with --velto_test_files=<a>:<b>:... and
// the files of all the executable's groups with --velto_group_files (paths from the source root). An
// environment added by a file of another group does not start, as in an executable of the group's own;
// those of the group's files and of the libraries linked in start as always. Without the options every
// added environment starts.
int RunEngineTests(int argc, char** argv);

// Adds an environment to a test executable; written once, in one of the executable's own sources
// (not in a library of test support, which other executables link too).
#define VELTO_TEST_ENVIRONMENT(Type) \
    static const bool gVeltoTestEnvironmentAdded_##Type = AddEngineTestEnvironment(new Type, __FILE__)
