#pragma once
// Helpers shared by the transform tests: building hierarchies straight from parent lists, checking
// every invariant of the storage, and a plain reference computation of world matrices.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/TransformHierarchy.h"

// Creates and destroys the two global dispatches around each test.
class TransformDispatchFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// A hierarchy of parents.size() nodes whose parents are given in depth-first pre-order (parents[0]
// is -1, every subtree a run of consecutive entries); node k is tagged with transform pointer tag k+1.
// Poses are identity.
TransformHierarchy* MakeHierarchy(const std::vector<int>& parents, uint32_t capacity = 0, uint32_t tagBase = 1);

// A fake transform pointer used only as a tag (never dereferenced by the storage primitives).
inline Transform* Tag(uintptr_t id) { return reinterpret_cast<Transform*>(id * 16); }
inline uintptr_t TagOf(const Transform* t) { return reinterpret_cast<uintptr_t>(t) / 16; }

// Every storage invariant; answers a description of the first violation, or "".
std::string CheckHierarchy(const TransformHierarchy& h);

// The tags of the used nodes in depth-first order, each with its parent's tag (0 for the root).
std::vector<std::pair<uintptr_t, uintptr_t> > DescribeTree(const TransformHierarchy& h);

// The world matrix by plain recursive 4x4 products from the root.
Matrix4x4f ReferenceLocalToWorld(const TransformHierarchy& h, uint32_t node);

// Collects the log lines posted while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    int CountContaining(const char* text) const;
    const std::vector<std::string>& Lines() const;
};
