#pragma once
// The OpenGL ES device's capability detection: negotiates the context level, reads the driver's
// strings and limits, probes extensions, classifies the vendor and fills the capability record.
class ApiGLES;
struct GraphicsCaps;

// Runs once at start-up with the device's context current; writes the final level back.
void DetectGLESCapsAndVendor(ApiGLES& api, GraphicsCaps& caps, int& level);

[[nodiscard]] bool HasMultisampledRenderToTextureGLES(const ApiGLES& api, bool noExtensions);
[[nodiscard]] bool HasTextureStorageGLES(const ApiGLES& api, const GraphicsCaps& caps, int level, bool noExtensions);
[[nodiscard]] bool HasDrawBuffersGLES(const ApiGLES& api, int level);
[[nodiscard]] bool HasDisjointTimerQueryGLES(const ApiGLES& api, const GraphicsCaps& caps, bool noExtensions);

// The device-name suffix of a level (" <OpenGL ES 3.0>"; "(no extensions)" with "force-clamped").
const char* GetGLESDeviceNameSuffix(int level);
