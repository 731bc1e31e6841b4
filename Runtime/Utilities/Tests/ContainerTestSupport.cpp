/*
 * Gives each fixture test its own common-string table, destroyed even after failed assertions.
 */
#include "Runtime/Utilities/Tests/ContainerTestSupport.h"
#include "Runtime/Utilities/CommonString.h"

void CommonStringTableFixture::SetUp() { CreateCommonStringTable(); }
void CommonStringTableFixture::TearDown() { DestroyCommonStringTable(); }
