#pragma once
// The input tests' environment (the object model with the input manager's and the time manager's
// classes) and fixture: a fresh input manager in slot 1, touch doubles behind the input services and
// an empty event queue.
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputServices.h"
#include "Runtime/Input/Touch.h"

class InputFixture : public testing::Test
{
public:
    // The touches the doubles publish (ended, cancelled and indirect ones included).
    static std::vector<Touch>& Touches();
    static Touch MakeTouch(int32_t finger, float x, float y, int32_t phase, int32_t tapCount = 1);
    static inline int32_t s_ScreenHeight = 0;

protected:
    void SetUp() override;
    void TearDown() override;

    InputManager* input = nullptr;

private:
    InputServices m_SavedServices;
};
