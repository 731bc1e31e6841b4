// PlayerTests.ThrowScript: its first Update raises InvalidOperationException, which the player logs
// with the exception's stack text.
#include "Testing/PlayerScripts/ThrowScript.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        class ThrowScript : public VeltoEngine::MonoBehaviour
        {
        public:
            // No Awake sets this, so the throw relies on the count starting at zero.
            int32_t m_Updates;
        };

        void ThrowUpdate(ThrowScript* self)
        {
            // The count goes up before the raise leaves the method, so the next update makes it 2
            // and returns: one throw per instance.
            if (++self->m_Updates != 1)
                return;
            managed::RaiseByName("System", "InvalidOperationException", "ThrowScript: the first update fails");
        }
    }

    void DeclareThrowScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<ThrowScript>(image, "PlayerTests", "ThrowScript", ClassOf<VeltoEngine::MonoBehaviour>());
        // Kept out of serialization, so no saved count can make the first update miss the throw.
        script.Field("m_Updates", &ThrowScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&ThrowUpdate>("Update", kMethodPrivate);
    }
}
