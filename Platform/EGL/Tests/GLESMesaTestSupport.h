#pragma once
// The OpenGL ES device started on a real Mesa context without a display for the GLSL, draw and
// compute tests, the log lines it printed and posted, and small GL read-backs through its entries.
#include <string>

class ApiGLES;
class GfxDevice;

// Level 2 (ES 3.0, as the player runs) or 3 (ES 3.1 with compute); the device is the real device
// until the test ends.
GfxDevice* StartMesaDevice(int level = 2);
// What the device printed and posted since the start (or since the test cleared it).
std::string& MesaLog();
// Only the posted log entries, one line each.
std::string& MesaPosted();

std::string ShaderSource(ApiGLES& api, uint32_t shader);
int AttribLocation(ApiGLES& api, uint32_t program, const char* name);
void GetUniformFloat(ApiGLES& api, uint32_t program, const char* name, float* out);
