#pragma once
// What the OpenGL ES device needs from the application shell above it: the GL contexts and the
// display's surfaces, the shell's current context and two device facts, and the
// look-up of GL entry points. Every member may be null; its comment names the default.
#include <cstdint>

struct GLESServices
{
    // Creates or fetches the context for rendering API 2 (ES 2) or 3 (ES 3) and the main display's
    // resources, and makes the main display's context current. Null: nothing (false).
    // Filled by VeltoEGL.
    bool (*initializeDisplay)(int api) = nullptr;
    // The context current on the calling thread (pointer-sized), 0 when none. Null: 0.
    // Filled by VeltoEGL.
    intptr_t (*getCurrentContext)() = nullptr;
    // Makes the main display's context current on the calling thread. Null: true.
    // Filled by VeltoEGL.
    bool (*ensureMainRenderingSurface)() = nullptr;
    // Clears the calling thread's current context. Null: nothing.
    // Filled by VeltoEGL.
    void (*releaseCurrentContext)() = nullptr;
    // Whether the context is still valid (never lost on this platform). Null: true.
    // Filled by VeltoEGL.
    bool (*isContextValid)() = nullptr;
    // Forgets the display's GL resources when the device goes away. Null: nothing.
    // Filled by VeltoEGL.
    void (*resetDisplayRecord)() = nullptr;
    // Null: 0 MB and generation 0.
    // Filled by VeltoEGL.
    float (*estimateVideoMemoryMB)() = nullptr;
    // Filled by VeltoEGL.
    int (*deviceGeneration)() = nullptr;
    // The address of a GL function by name. Null: GetGLProcAddress (the process's own symbols).
    // Empty in the player: the process's own symbols answer GL names.
    void* (*getProcAddress)(const char* name) = nullptr;
    // Hands the frame's device statistics to the shell when the device presents: the shell shows the
    // frame. Null: nothing.
    // Filled by VeltoAppShell.
    void (*reportGfxDeviceStatsToAppShell)() = nullptr;
    // The address of a function of an extension the current context reports; asked only for such
    // names, after getProcAddress found nothing. Null: none.
    // Filled by VeltoEGL.
    void* (*getExtensionProcAddress)(const char* name) = nullptr;
};

const GLESServices& GetGLESServices();
void InstallGLESServices(const GLESServices& services);
void ResetGLESServices();

// The shell's current context, or the marker kGLESNoContext (0xdeaddeaddeaddead) when there is none.
int64_t GetShellCurrentContextGLES();
