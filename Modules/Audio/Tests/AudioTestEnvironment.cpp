// The audio tests' environment (this executable's own): the object model with the transform classes,
// a rigid body stand-in and the audio classes.
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class AudioTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            RegisterAllConversions();
            ProvideTransformClassImplementations();
            ProvideEngineClassImplementation(ClassID::Rigidbody, ConcreteClassImplementation<FakeRigidbody>());
            ProvideAudioManagerClassImplementation();
        }
    };
}

VELTO_TEST_ENVIRONMENT(AudioTestEnvironment);
