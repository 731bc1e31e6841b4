// The engine's Projector::set_aspectRatio call (the managed Projector's setter reaches it by name) on a real
// projector: the value is stored and the settings made consistent; a destroyed projector is refused.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Lighting/Projector.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    // The looked-up address is cast to this type without a check, so the type must match the
    // signature of the registered function.
    typedef void SetAspectRatioCall(ScriptingObjectPtr self, float value);

    class ProjectorCallTest : public ExportCallTest
    {
    protected:
        // The lookup goes by the full name and gives null for a name that is not registered, which
        // the test asserts before its first call.
        SetAspectRatioCall* Call()
        {
            return reinterpret_cast<SetAspectRatioCall*>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.Projector::set_aspectRatio")));
        }
    };
}

TEST_F(ProjectorCallTest, TheAspectRatioIsStoredAndKeptAwayFromZero)
{
    ASSERT_NE(nullptr, Call());
    GameObject* go = NewGameObject("Blob shadow");
    Projector* projector = static_cast<Projector*>(CreateAndAddComponentUnchecked(*go, TYPEOF(Projector)));
    ScriptingObjectPtr script = GetOrCreateScriptingWrapper(projector);
    const struct
    {
        // Values too close to zero move out to 1e-8 and keep their sign: -1e-9 becomes -1e-8, and
        // 0 counts as positive. Larger ones such as -2 stay as they are.
        float value, stored;
    } cases[] = {{1.5f, 1.5f}, {0.0f, 1e-8f}, {-1e-9f, -1e-8f}, {-2.0f, -2.0f}};
    for (const auto& c : cases)
    {
        Call()(script, c.value);
        EXPECT_EQ(c.stored, projector->GetSettings().aspectRatio) << c.value;
    }

    // The managed wrapper outlives the native projector, so script can still be passed and the
    // call has to detect the loss itself.
    VeltoEngine::Object_DestroyImmediate(reinterpret_cast<VeltoEngine::Object*>(script));
    const RaisedException refused = CatchManaged([&] { Call()(script, 2.0f); });
    EXPECT_EQ("System.NullReferenceException", refused.className);
}
