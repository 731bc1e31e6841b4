// The tree renderer's start-up declarations: its shader property names, the shared 64-byte pool,
// an engine thread that is never started and an empty list head.
#include <iterator>

#include "Modules/Terrain/TerrainStatics.h"

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    const char* const kTreeRenderingPropertyNames[] = {
        "_Wind",         "_WindQuality",       "_WindEnabled", "_WindQuality", "_TerrainTreeLightDirections", "_TerrainTreeLightColors",
        "_TreeBillboardCameraRight", "_TreeBillboardCameraUp", "_TreeBillboardCameraFront", "_TreeBillboardCameraPos",
        "_TreeBillboardDistances"};
    FastPropertyName s_TreeRenderingPropertyIds[std::size(kTreeRenderingPropertyNames)];

    void TreeRenderingPropertyNamesInitialize(void*)
    {
        for (size_t i = 0; i < std::size(kTreeRenderingPropertyNames); ++i)
            s_TreeRenderingPropertyIds[i].Init(kTreeRenderingPropertyNames[i]);
    }
    RegisterRuntimeInitializeAndCleanup s_TreeRenderingPropertyNamesRegistration(&TreeRenderingPropertyNamesInitialize, nullptr,
                                                                                 kRuntimeInitOrderDefault + 1);

    PoolAllocPoolDeclaration s_TreePoolAlloc64(64);

    // Constructed at start-up and destroyed at exit; the renderer that would run it is absent.
    Thread s_TreeIdleThread;

    // An empty circular list: the head points to itself, and is cleared at exit.
    struct TreeListHeadHolder
    {
        TreeListHead head;
        TreeListHeadHolder() : head{&head, &head} {}
        ~TreeListHeadHolder() { head = TreeListHead{nullptr, nullptr}; }
    };
    TreeListHeadHolder s_TreeListHead;
}

TerrainPropertyNameSet GetTreeRenderingPropertyNames()
{
    return {kTreeRenderingPropertyNames, s_TreeRenderingPropertyIds, std::size(kTreeRenderingPropertyNames)};
}

const Thread& GetTreeIdleThread() { return s_TreeIdleThread; }
const TreeListHead& GetTreeListHead() { return s_TreeListHead.head; }
