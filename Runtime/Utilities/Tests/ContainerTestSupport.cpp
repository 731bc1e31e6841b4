#include "Runtime/Utilities/Tests/ContainerTestSupport.h"
#include "Runtime/Utilities/CommonString.h"

// The out-of-memory tests ask for impossible sizes; the sanitizer's allocator must answer them
// with null as the system heap does.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

void CommonStringTableFixture::SetUp() { CreateCommonStringTable(); }
void CommonStringTableFixture::TearDown() { DestroyCommonStringTable(); }
