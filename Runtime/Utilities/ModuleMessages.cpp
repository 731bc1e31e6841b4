/*
 * Holds a constant table of message declarations and hands out a pointer to it with its length.
 * The table is static, so callers may keep the pointer and must not free it.
 */
#include "Runtime/Utilities/ModuleMessages.h"

namespace
{
    // Options add up bits: 13 is 8 + 4 + 1, 9 is 8 + 1, and 12 is 8 + 4 without bit 0.
    const ModuleMessageDeclaration kModuleMessages[] =
    {
        {"OnAnimatorMove", 13, nullptr},
        {"OnAnimatorMoveBuiltin", 0, "RootMotionData"},
        {"OnAnimatorIK", 13, "int"},
        {"OnParticleCollision", 1, "GameObject"},
        {"OnParticleTrigger", 1, nullptr},
        {"OnParticleSystemStopped", 1, nullptr},
        {"OnTriggerEnter", 1, "Collider"},
        {"OnTriggerExit", 1, "Collider"},
        {"OnTriggerStay", 9, "Collider"},
        {"OnCollisionEnter", 9, "Collision"},
        {"OnCollisionExit", 9, "Collision"},
        {"OnCollisionStay", 9, "Collision"},
        {"OnJointBreak", 1, "float"},
        {"OnDidVelocityChange", 12, "Vector3f"},
    };
}

const ModuleMessageDeclaration* GetModuleMessageDeclarations(size_t& count)
{
    count = sizeof(kModuleMessages) / sizeof(kModuleMessages[0]);
    return kModuleMessages;
}
