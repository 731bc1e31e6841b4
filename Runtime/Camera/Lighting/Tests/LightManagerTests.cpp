// The light manager: its list, the main light and transform changes.
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"

namespace
{
    // Walks the manager's links from the first light to the null at the end, so the result shows
    // both membership and order.
    std::vector<Light*> Listed()
    {
        std::vector<Light*> lights;
        for (Light* l = GetLightManager()->First(); l != nullptr; l = GetLightManager()->Next(*l))
            lights.push_back(l);
        return lights;
    }
}

TEST_F(LightingFixture, EnablingALightTwiceListsItOnceAtTheEnd)
{
    Light* a = NewLight(kLightPoint);
    Light* b = NewLight(kLightPoint);
    EXPECT_EQ(Listed(), (std::vector<Light*>{a, b}));
    // Adding a light that is already listed moves it to the end instead of linking it twice.
    GetLightManager()->AddLight(*a);
    EXPECT_EQ(Listed(), (std::vector<Light*>{b, a}));
    a->SetEnabled(false);
    EXPECT_EQ(Listed(), (std::vector<Light*>{b}));
    EXPECT_FALSE(a->IsInList());
    a->SetEnabled(true);
    EXPECT_EQ(Listed(), (std::vector<Light*>{b, a}));
}

// A light destroyed while listed (never deactivated) leaves the list: the next walk must not meet it.
TEST_F(LightingFixture, ALightDestroyedWhileListedLeavesTheList)
{
    Light* kept = NewLight(kLightPoint);
    Light* loose = CreateObjectOfType<Light>();
    // The light is made without NewLight and is put in the list by hand, so its destruction is the
    // only thing that can take it out.
    GetLightManager()->AddLight(*loose);
    ASSERT_EQ(Listed(), (std::vector<Light*>{kept, loose}));
    DeleteEngineObject(loose);
    EXPECT_EQ(Listed(), (std::vector<Light*>{kept}));
}

TEST_F(LightingFixture, TheMainLightIsTheBrightestDirectionalLightShadowsCountingSixteenfold)
{
    Light* first = NewLight(kLightDirectional);
    Light* second = NewLight(kLightDirectional);
    // The brightest light of all, but a point light is no candidate.
    NewLight(kLightPoint)->SetIntensity(8.0f);
    // Both directional lights have the same weight, and the earlier one in the list wins the tie.
    EXPECT_EQ(GetLightManager()->FindMainLight(false), first);
    second->UnshareLightData();
    second->GetSharedLightData()->m_Shadows.m_Type = 1;
    // Shadows raise the second light to 1 x 16 against 1. The first then needs more than 16, hence
    // the 20 below.
    EXPECT_EQ(GetLightManager()->FindMainLight(false), second);
    first->SetIntensity(20.0f);
    EXPECT_EQ(GetLightManager()->FindMainLight(false), first);
    first->GetSharedLightData()->m_RenderMode = kLightRenderModeNotImportant;
    EXPECT_EQ(GetLightManager()->FindMainLight(false), second);
    second->GetSharedLightData()->m_RenderMode = kLightRenderModeNotImportant;
    EXPECT_EQ(GetLightManager()->FindMainLight(false), nullptr);
}

TEST_F(LightingFixture, AnOnlyCandidateOfIntensityZeroIsStillTheMainLight)
{
    Light* only = NewLight(kLightDirectional);
    only->SetIntensity(0.0f);
    // The search must accept a weight of zero for its first candidate; passing true asks for a
    // light that contributes something.
    EXPECT_EQ(GetLightManager()->FindMainLight(false), only);
    EXPECT_EQ(GetLightManager()->FindMainLight(true), nullptr);  // nothing to render
}

TEST_F(LightingFixture, AMovedLightsMatricesAreCurrentAfterSyncTransformInTheSameFrame)
{
    Light* light = NewLight(kLightPoint, Vector3f(1, 2, 3));
    EXPECT_EQ(light->GetLightData().m_LocalToWorld.GetPosition(), Vector3f(1, 2, 3));
    // Moving the transform only makes the light's stored matrices out of date; SyncTransform
    // brings them up to date.
    light->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(4, 5, 6));
    EXPECT_FALSE(GetLightManager()->IsTransformCurrent(*light));
    light->SyncTransform();
    EXPECT_TRUE(GetLightManager()->IsTransformCurrent(*light));
    EXPECT_EQ(light->GetLightData().m_LocalToWorld.GetPosition(), Vector3f(4, 5, 6));
    // For a pure translation the inverse simply negates the position.
    EXPECT_EQ(light->GetLightData().m_WorldToLocal.GetPosition(), Vector3f(-4, -5, -6));
    EXPECT_EQ(light->GetLightData().m_LightVectors.v[0], 4.0f);
}
