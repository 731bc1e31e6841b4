/*
 * Builds, checks and reads back transform trees for the tests, and records log output.
 * MakeHierarchy writes parents, counts and tags straight into a tree; CheckHierarchy walks the
 * same arrays and reports the first broken rule as text, with an empty string meaning that none
 * was found. DescribeTree and ReferenceLocalToWorld give simple results to compare against, while
 * LogCapture collects printed lines for as long as it lives.
 */
#include "Runtime/Transform/Tests/TransformTestSupport.h"

#include <cstdarg>
#include <cstdio>
#include <set>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformMath.h"
#include "Runtime/Transform/TransformServices.h"

void TransformDispatchFixture::SetUp()
{
    CreateTransformChangeDispatch();
    CreateTransformHierarchyChangeDispatch();
}

void TransformDispatchFixture::TearDown()
{
    DestroyTransformHierarchyChangeDispatch();
    DestroyTransformChangeDispatch();
    // Clears just the job bridge, so one set by a test does not last into the next; the other
    // services are read and installed again unchanged.
    TransformServices services = GetTransformServices();
    services.jobBridge = nullptr;
    InstallTransformServices(services);
}

// Parents come in depth-first order with -1 first, so at least one entry is needed and a parent's
// index is lower than its children's. A capacity below the node count is raised to it. The caller
// destroys the tree.
TransformHierarchy* MakeHierarchy(const std::vector<int>& parents, uint32_t capacity, uint32_t tagBase)
{
    const uint32_t count = static_cast<uint32_t>(parents.size());
    TransformHierarchy* h = CreateTransformHierarchy(capacity > count ? capacity : count, kMemTransform);
    TakeFirstNodes(*h, count - 1);
    for (uint32_t k = 0; k < count; ++k)
    {
        h->parentIndices[k] = parents[k];
        h->deepChildCount[k] = 1;
        h->transforms[k] = Tag(tagBase + k);
        SetNodeTRS(*h, k, Vector3f::zero, Quaternionf::identity, Vector3f::one);
    }
    // Runs backwards so that a node's total is complete before it is added to its parent. Parents
    // {-1, 0, 1, 0} give counts 4, 2, 1, 1.
    for (uint32_t k = count; k-- > 1;)
        h->deepChildCount[parents[k]] += h->deepChildCount[k];
    return h;
}

std::string CheckHierarchy(const TransformHierarchy& h)
{
    char buf[256];
    // Shared by both chains, so a node that is linked twice or sits in both is found, and a loop
    // ends at its first repeat.
    std::vector<int> seen(h.capacity, 0);
    if (h.deepChildCount[0] == 0 || h.deepChildCount[0] > h.capacity)
        return "bad root deep count";
    const uint32_t used = h.deepChildCount[0];
    if (h.parentIndices[0] != -1 || h.prevIndices[0] != -1)
        return "root has a parent or a predecessor";

    // The depth-first chain.
    std::vector<int32_t> order;
    int32_t prev = -1;
    for (int32_t n = 0; n != -1; n = h.nextIndices[n])
    {
        if (n < 0 || static_cast<uint32_t>(n) >= h.capacity)
            return "chain leaves the block";
        if (seen[n]++)
            return "used chain visits a node twice";
        if (h.prevIndices[n] != prev)
        {
            snprintf(buf, sizeof(buf), "prev of %d is %d, expected %d", n, h.prevIndices[n], prev);
            return buf;
        }
        order.push_back(n);
        prev = n;
        if (order.size() > h.capacity)
            return "used chain does not end";
    }
    if (order.size() != used)
    {
        snprintf(buf, sizeof(buf), "used chain has %zu nodes, root deep count %u", order.size(), used);
        return buf;
    }

    // The free chain.
    prev = -1;
    uint32_t freeCount = 0;
    for (int32_t n = h.firstFree; n != -1; n = h.nextIndices[n])
    {
        if (n < 0 || static_cast<uint32_t>(n) >= h.capacity)
            return "free chain leaves the block";
        if (seen[n]++)
            return "free chain visits a used or free node twice";
        if (h.prevIndices[n] != prev)
            return "free chain prev link broken";
        prev = n;
        ++freeCount;
    }
    // As no node was seen twice, a matching sum proves that each one is in exactly one chain.
    if (used + freeCount != h.capacity)
    {
        snprintf(buf, sizeof(buf), "%u used + %u free != capacity %u", used, freeCount, h.capacity);
        return buf;
    }

    // Pre-order: every node's subtree is the run that follows it, and its parent precedes it.
    std::vector<int32_t> position(h.capacity, -1);
    for (size_t i = 0; i < order.size(); ++i)
        position[order[i]] = static_cast<int32_t>(i);
    std::vector<uint32_t> childSum(h.capacity, 0);
    for (size_t i = 1; i < order.size(); ++i)
    {
        const int32_t n = order[i];
        const int32_t p = h.parentIndices[n];
        if (p < 0 || position[p] < 0 || position[p] >= static_cast<int32_t>(i))
            return "parent missing or after child";
        // A subtree fills deepChildCount places from its top node: with that node at place 2 and a
        // count of 2, places 2 and 3 belong to it and 4 does not.
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(position[p]) + h.deepChildCount[p])
            return "node lies outside its parent's run";
        childSum[p] += h.deepChildCount[n];
    }
    for (int32_t n : order)
    {
        if (h.deepChildCount[n] != 1 + childSum[n])
        {
            snprintf(buf, sizeof(buf), "deep count of %d is %u, children give %u", n, h.deepChildCount[n], 1 + childSum[n]);
            return buf;
        }
        if ((h.systemChanged[n] & ~h.combinedSystemChanged) != 0)
            return "change bit missing from the combined mask";
        if ((h.systemInterested[n] & ~h.combinedSystemInterest) != 0)
            return "interest bit missing from the combined mask";
    }
    return "";
}

// Pairs each tag with its parent's tag in chain order, with 0 as the root's parent, so two trees
// can be compared without regard to node indices.
std::vector<std::pair<uintptr_t, uintptr_t> > DescribeTree(const TransformHierarchy& h)
{
    std::vector<std::pair<uintptr_t, uintptr_t> > out;
    int32_t n = 0;
    for (uint32_t i = 0; i < h.deepChildCount[0]; ++i)
    {
        const int32_t p = h.parentIndices[n];
        out.emplace_back(TagOf(h.transforms[n]), p == -1 ? 0 : TagOf(h.transforms[p]));
        n = h.nextIndices[n];
    }
    return out;
}

Matrix4x4f ReferenceLocalToWorld(const TransformHierarchy& h, uint32_t node)
{
    const TransformTRS& t = h.localTransforms[node];
    Matrix4x4f local;
    local.SetTRS(t.position, t.rotation, t.scale);
    if (h.parentIndices[node] == -1)
        return local;
    // A parent at x = 10 with scale 2 and no rotation puts a child at x = 1 on 12.
    return ReferenceLocalToWorld(h, static_cast<uint32_t>(h.parentIndices[node])) * local;
}

namespace
{
    // The hook receives no user pointer, so the lines live in a global that the current LogCapture
    // owns; one capture may exist at a time.
    std::vector<std::string>* gCapturedLines = nullptr;

    bool CapturePrintHook(int, const char* format, va_list args)
    {
        char buf[1024];
        vsnprintf(buf, sizeof(buf), format, args);
        if (gCapturedLines != nullptr)
            gCapturedLines->push_back(buf);
        return false;
    }
}

LogCapture::LogCapture()
{
    gCapturedLines = new std::vector<std::string>();
    SetLogPrintHook(CapturePrintHook);
}

LogCapture::~LogCapture()
{
    // The hook goes first, so that no line can be pushed into the deleted vector.
    SetLogPrintHook(nullptr);
    delete gCapturedLines;
    gCapturedLines = nullptr;
}

int LogCapture::CountContaining(const char* text) const
{
    // Counts lines, not hits: a line holding the text twice adds 1.
    int n = 0;
    for (const std::string& line : *gCapturedLines)
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}

const std::vector<std::string>& LogCapture::Lines() const { return *gCapturedLines; }
