/*
 * Opens a fixture scope before each test body and closes it afterwards, even when an ASSERT ends
 * the body early; the static helpers let a test swap the core image between a domain's tear-down
 * and its next set-up.
 */
#pragma once
// The class-table tests' fixture: each test runs in a fixture scope (see ClassTableFixtureState.h).
#include <gtest/gtest.h>

#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ClassTables/Tests/ClassTableFixtures.h"
#include "Runtime/Scripting/ScriptingServices.h"

class ClassTableTest : public ::testing::Test
{
protected:
    void SetUp() override { class_table_fixtures::BeginFixtureScope(); }
    void TearDown() override { class_table_fixtures::EndFixtureScope(); }

    static void SetUpDomain() { class_table_fixtures::SetUpDomain(); }
    static void TearDownDomain() { class_table_fixtures::TearDownDomain(); }
    static void UseCoreImage(const char* imageName) { class_table_fixtures::UseCoreImage(imageName); }
};
