#pragma once
// What the system calls need from the application shell and the screen manager, which come later:
// opening a URL, stopping the process after an unhandled managed exception, the sensors, the cursor
// lock, the display sizes, the device's facts (system, model, name, vendor identifier, memory) and the local notifications. Each provider fills its members once at
// start-up (copy the current record, set the members, install it); tests install doubles the same way.
#include <cstdint>

class NotificationShell;
class TouchKeyboardShell;

struct ExportSystemServices
{
    // The shell's URL opener, given the UTF-8 text. Null: the URL is only recorded (see
    // GetRecordedOpenURLCount); no text is ever handed to a command shell.
    // Filled by VeltoAppShell.
    void (*openURL)(const char* url) = nullptr;
    // Stops the process after an unhandled managed exception was recorded. Null: a trap instruction.
    // Empty in the player: a trap instruction stops the player.
    void (*trap)() = nullptr;
    // The last accelerometer value the shell recorded (x, y, z). Null: (0, 0, 0).
    // Filled by VeltoEngineEntry.
    void (*getAcceleration)(float* xyz) = nullptr;
    // The device orientation from the shell. Null: 0 (unknown).
    // Filled by VeltoEngineEntry.
    int32_t (*getDeviceOrientation)() = nullptr;
    // The screen manager's requested cursor lock mode, and a new request. Null: the mode is only kept
    // by the calls.
    // Filled by VeltoPlayerStartup.
    int32_t (*getCursorLockState)() = nullptr;
    // Filled by VeltoPlayerStartup.
    void (*setCursorLockState)(int32_t mode) = nullptr;
    // A native display's system and rendering resolutions; false writes nothing. Null: nothing written.
    // Filled by VeltoEngineEntry.
    bool (*getDisplaySystemSize)(void* display, int32_t* width, int32_t* height) = nullptr;
    // Filled by VeltoEngineEntry.
    bool (*getDisplayRenderingSize)(void* display, int32_t* width, int32_t* height) = nullptr;
    // The device's system name and version ("Linux", "6.1.0-13-amd64"), its hardware model text, its
    // user-visible name and this install's vendor identifier (UUID text): C strings the shell owns
    // for the life of the process. Null, or a null answer: the fact is unavailable.
    // Filled by VeltoAppShell.
    const char* (*getSystemName)() = nullptr;
    // Filled by VeltoAppShell.
    const char* (*getSystemVersion)() = nullptr;
    // Filled by VeltoAppShell.
    const char* (*getDeviceModel)() = nullptr;
    // Filled by VeltoAppShell.
    const char* (*getDeviceName)() = nullptr;
    // Filled by VeltoAppShell.
    const char* (*getVendorIdentifier)() = nullptr;
    // The physical memory in megabytes. Null: 0.
    // Filled by VeltoAppShell.
    int32_t (*getPhysicalMemoryMB)() = nullptr;
    // Whether the device has a gyroscope. Null: false.
    // Filled by VeltoAppShell.
    bool (*isGyroAvailable)() = nullptr;
    // The shell's on-screen keyboard. Null: keyboard calls answer their defaults.
    // Filled by VeltoAppShell.
    TouchKeyboardShell* touchKeyboard = nullptr;
    // The shell's local notifications. Null: no holder is made, and the notification calls do
    // nothing (a notification without holder still raises).
    // Filled by VeltoNotifications.
    NotificationShell* notifications = nullptr;
};

const ExportSystemServices& GetExportSystemServices();
// Replaces the whole record.
void InstallExportSystemServices(const ExportSystemServices& services);
// Back to the defaults (all null).
void ResetExportSystemServices();
