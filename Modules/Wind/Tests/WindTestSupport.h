#pragma once
// What the wind tests share: the object model with the real transform classes and the time
// manager (the runtime initialisation has made the zone list and the tree wind service), and a
// fixture that makes zones on game objects and links them into the list.
#include <deque>

#include <gtest/gtest.h>

#include "Modules/Wind/WindZone.h"
#include "Runtime/Math/Quaternion.h"

class GameObject;

class WindFixture : public ::testing::Test
{
protected:
    void TearDown() override;

    // A zone on a new game object at the position, turned by the rotation, linked at the end of the
    // list. The fixture keeps it (and unlinks it at the end of the test).
    WindZone& AddZone(int32_t mode, const Vector3f& position, float strength, float radius = 0.0f,
                      const Quaternionf& rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    GameObject* NewGameObject(const Vector3f& position, const Quaternionf& rotation);

private:
    std::deque<WindZone> m_Zones;
};
