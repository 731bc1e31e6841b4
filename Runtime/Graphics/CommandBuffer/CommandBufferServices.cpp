/*
 * Holds the single shared services record, which callers read by reference and which installing or
 * resetting overwrites as a whole.
 */
#include "Runtime/Graphics/CommandBuffer/CommandBufferServices.h"

namespace
{
    CommandBufferServices s_CommandBufferServices;
}

const CommandBufferServices& GetCommandBufferServices() { return s_CommandBufferServices; }
void InstallCommandBufferServices(const CommandBufferServices& services) { s_CommandBufferServices = services; }
void ResetCommandBufferServices() { s_CommandBufferServices = CommandBufferServices(); }
