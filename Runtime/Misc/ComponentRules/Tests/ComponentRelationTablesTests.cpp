/*
 * Checks the relation tables through their query functions: what a component type requires, what
 * it conflicts with and whether a game object may hold several of it. Expected lists are written
 * by hand and put in pointer order, while the lists from the tables are compared just as they
 * come. The last test drops the tables and asks again, so a rebuild must give the same answer.
 */
#include <gtest/gtest.h>

#include "Runtime/Misc/ComponentRules/ComponentRelationTables.h"
#include "Runtime/Misc/ComponentRules/Tests/ComponentRulesTestSupport.h"

namespace
{
    // Orders by record address, not by name. Only the expected side goes through here, so the
    // tables themselves must deliver their lists in this order and without duplicates.
    std::vector<const TypeRecord*> Sorted(std::vector<const TypeRecord*> types)
    {
        std::sort(types.begin(), types.end());
        return types;
    }

    std::vector<const TypeRecord*> AsVector(const ComponentTypeList& list) { return std::vector<const TypeRecord*>(list.begin(), list.end()); }
}

TEST(ComponentRelationTablesTest, RequiredTypesMergeThePairsOfTheTypeAndItsBases)
{
    struct Case
    {
        const TypeRecord* type;
        std::vector<const TypeRecord*> required;
    };
    const Case cases[] = {
        {TYPEOF(SkinnedMeshRenderer), {TYPEOF(Transform)}},  // its own pair and the Renderer pair: once
        {TYPEOF(SpringJoint), {TYPEOF(Rigidbody)}},          // its own pair and the Joint pair
        {TYPEOF(TextMesh), {TYPEOF(Transform), TYPEOF(MeshRenderer)}},
        {TYPEOF(Canvas), {TYPEOF(RectTransform)}},
        {TYPEOF(GUIText), {TYPEOF(Transform)}},
        {TYPEOF(Renderer), {TYPEOF(Transform)}},  // abstract, still gets its own entry
        {TYPEOF(Transform), {}},                  // no pair: an empty list
    };
    for (const Case& c : cases)
        EXPECT_EQ(AsVector(GetRequiredComponents(c.type)), Sorted(c.required)) << c.type->className;
}

TEST(ComponentRelationTablesTest, ConflictsComeFromTheFixedList)
{
    EXPECT_EQ(AsVector(GetConflictingComponents(TYPEOF(MeshRenderer))), (std::vector<const TypeRecord*>{TYPEOF(SpriteRenderer)}));
    // The relation is written from both sides: MeshFilter names SpriteRenderer here, and
    // SpriteRenderer names MeshFilter below.
    EXPECT_EQ(AsVector(GetConflictingComponents(TYPEOF(MeshFilter))), Sorted({TYPEOF(TextMesh), TYPEOF(SpriteRenderer)}));
    EXPECT_EQ(AsVector(GetConflictingComponents(TYPEOF(SpriteRenderer))), Sorted({TYPEOF(MeshFilter), TYPEOF(MeshRenderer)}));
    EXPECT_TRUE(GetConflictingComponents(TYPEOF(Rigidbody)).empty());
}

TEST(ComponentRelationTablesTest, MultipleInclusionIsForExactlyTheListedTypes)
{
    EXPECT_TRUE(IsMultipleInclusionAllowed(TYPEOF(BoxCollider)));
    EXPECT_TRUE(IsMultipleInclusionAllowed(TYPEOF(MonoBehaviour)));
    // The permission belongs to the exact type: BoxCollider may repeat although its base Collider
    // answers false.
    EXPECT_FALSE(IsMultipleInclusionAllowed(TYPEOF(Collider)));
    EXPECT_FALSE(IsMultipleInclusionAllowed(TYPEOF(Transform)));
}

TEST(ComponentRelationTablesTest, RebuiltTablesAnswerTheSame)
{
    // Copied out before the invalidation, so the comparison does not depend on a list that the
    // tables may have dropped.
    const std::vector<const TypeRecord*> before = AsVector(GetRequiredComponents(TYPEOF(TextMesh)));
    InvalidateComponentRelationTables();
    EXPECT_EQ(AsVector(GetRequiredComponents(TYPEOF(TextMesh))), before);
}
