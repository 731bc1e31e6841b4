#pragma once
// What the system calls' tests share: the class of managed objects that own a native record.
namespace managed
{
    struct Class;
}

namespace exportsystemtests
{
    extern managed::Class* g_NativeOwnerClass;
}
