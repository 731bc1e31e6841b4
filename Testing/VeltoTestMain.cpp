#include <gtest/gtest.h>
#include "Runtime/Threads/CurrentThread.h"

int main(int argc, char** argv)
{
    SetMainThreadID(CurrentThreadID());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
