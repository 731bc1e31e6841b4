#pragma once
// The player started headless on a bundle with the threaded device client in front of its OpenGL ES
// device, for the tests and benchmarks that draw the player's frames through the client on Mesa. The
// player itself never puts a client in front of OpenGL ES; here the device creation's OpenGL ES
// factory (a member of the device layer's service record) is wrapped so that the device the engine
// draws through is a client over the real device (installed as graphics start, from the
// device-initialisation callbacks). Until the first frame has drawn, the main thread
// owns the real device (the client forwards every call, so the scene's resources are made and
// uploaded on the main thread as the shell expects); afterwards, in the threaded mode, the worker
// owns it and every frame goes through the command stream. The engine starts once per process, so
// each stack runs in a child process of its own (RunInChildProcess).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppShell/VeltoAppController.h"
#include "AppShell/VeltoShellInit.h"
#include "GameScripts/Sample/SampleScript.h"
#include "Platform/Shell/ShellApplication.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

// Which device the player draws through.
enum ThreadedClientPlayerStack
{
    kPlayerStackDirect = 0,            // the OpenGL ES device, as the player runs
    kPlayerStackNonThreadedClient = 1, // a mode-1 client in front of it
    kPlayerStackThreadedClient = 2,    // a mode-2 client and its worker thread
};

namespace threadedplayer
{
    struct ClientInstall
    {
        int mode = 0;
        GfxDevice* (*createGLESDevice)(int renderer) = nullptr;
        int64_t (*queryShell)(GfxShellQuery query) = nullptr;
        GfxDeviceClient* client = nullptr;
        GfxDevice* real = nullptr;
    };
    inline ClientInstall s_Install;

    // The real device from the shell's factory, and the client in front of it, built as the client
    // factory builds it; the main thread keeps the device until HandDeviceToWorker.
    inline GfxDevice* CreateClientOverGLES(int renderer)
    {
        GfxDevice* real = s_Install.createGLESDevice != nullptr ? s_Install.createGLESDevice(renderer) : nullptr;
        if (real == nullptr)
            return nullptr;
        GfxDeviceClient* client = VELTO_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, 0, kGfxMainQueueSize, s_Install.mode);
        client->SetRealGfxDevice(real);
        SetRealGfxDevice(real);
        if (s_Install.mode == kGfxThreadingModeThreaded)
            client->GetWorker()->StartThread();
        client->AcquireThreadOwnership();
        if (real->IsThreadable())
            static_cast<GfxThreadableDevice*>(real)->OnDeviceCreated();
        s_Install.client = client;
        s_Install.real = real;
        return client;
    }

    // The direct-mode start makes the device it got the real device too; once graphics are up the
    // real device is the OpenGL ES one again (the shell's surfaces and blits reach it by its type).
    inline int64_t QueryShellWithClient(GfxShellQuery query)
    {
        if (query == GfxShellQuery::NotifyGfxInited && s_Install.real != nullptr)
            SetRealGfxDevice(s_Install.real);
        return s_Install.queryShell != nullptr ? s_Install.queryShell(query) : MachineGfxShellAnswer(query);
    }

    // Wraps the device layer's OpenGL ES factory and shell answer; runs as graphics start, after
    // the layers filled them.
    inline void InstallClientOverGLES()
    {
        GfxDeviceServices services = GetGfxDeviceServices();
        if (services.createGLESDevice == &CreateClientOverGLES)
            return;
        s_Install.createGLESDevice = services.createGLESDevice;
        s_Install.queryShell = services.queryShell;
        services.createGLESDevice = &CreateClientOverGLES;
        services.queryShell = &QueryShellWithClient;
        InstallGfxDeviceServices(services);
    }
}

class ThreadedClientPlayer
{
public:
    ThreadedClientPlayer(const char* bundle, ThreadedClientPlayerStack stack)
        : m_Controller(Prepared(bundle, stack), 0), m_Application(m_Controller, ShellWindowOptions())
    {
        m_Controller.SetApplication(&m_Application);
        m_Controller.DidFinishLaunching();
        m_Application.PostEvent(kShellEventBecomeActive);
        m_Started = m_Application.ProcessPending() && m_Controller.Flags().appReady && m_Controller.DisplayLink() != nullptr;
        if (m_Started)
            m_Controller.DisplayLink()->Fire();  // the first frame, the scene's resources made
        if (m_Started && stack != kPlayerStackDirect)
            m_Started = Client() != nullptr && &GetGfxDevice() == Client() && &GetRealGfxDevice() == threadedplayer::s_Install.real;
        if (m_Started && stack != kPlayerStackDirect)
        {
            // The shell set the back buffer it made on the real device (it reaches the OpenGL ES
            // device by its type): the client's back-buffer records follow it.
            Client()->SetRealGfxDevice(threadedplayer::s_Install.real);
            if (stack == kPlayerStackThreadedClient)
                Client()->ReleaseThreadOwnership();  // from here on the worker owns the device
        }
    }
    ThreadedClientPlayer(const ThreadedClientPlayer&) = delete;
    ThreadedClientPlayer& operator=(const ThreadedClientPlayer&) = delete;

    // Whether the player started on the stack and drew its first frame.
    [[nodiscard]] bool Started() const { return m_Started; }
    // The client, null on the direct stack.
    static GfxDeviceClient* Client() { return threadedplayer::s_Install.client; }

private:
    static const char* Prepared(const char* bundle, ThreadedClientPlayerStack stack)
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        static const char* const arguments[] = {"velto-player"};
        VeltoInitShell("velto-player");
        VeltoInitRuntime(bundle, 1, arguments);
        RegisterSampleScripts();
        if (stack != kPlayerStackDirect)
        {
            threadedplayer::s_Install.mode = stack;
            GetGlobalCallbacks().onGfxDeviceInitialize.Register(&threadedplayer::InstallClientOverGLES);
        }
        return bundle;
    }

    VeltoAppController m_Controller;
    ShellApplication m_Application;
    bool m_Started = false;
};

// The loaded game object of that name, or null.
inline GameObject* FindThreadedPlayerObject(const char* name)
{
    std::vector<Object*> objects;
    Object::CollectObjectsOfType(TYPEOF(GameObject), objects, false);
    for (Object* object : objects)
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<GameObject*>(object);
    return nullptr;
}

// The first-frame benchmark's grid: the sample's "Quad" and 999 copies in 40 x 25 cells over the main
// camera's view, five units before the camera, each at 80 % of the smaller cell side. False when the
// quad or the camera is missing.
inline bool BuildThreadedPlayerQuadGrid()
{
    GameObject* prototype = FindThreadedPlayerObject("Quad");
    GameObject* cameraObject = FindThreadedPlayerObject("Main Camera");
    Camera* camera = cameraObject != nullptr ? cameraObject->QueryComponent<Camera>() : nullptr;
    if (prototype == nullptr || camera == nullptr)
        return false;
    const int columns = 40, rows = 25;
    const Vector3f low = camera->ViewportToWorldPoint(Vector3f(0, 0, 5.0f));
    const Vector3f high = camera->ViewportToWorldPoint(Vector3f(1, 1, 5.0f));
    const float cellWidth = (high.x - low.x) / columns, cellHeight = (high.y - low.y) / rows;
    const float scale = 0.4f * std::min(cellWidth, cellHeight);
    for (int i = 0; i < columns * rows; ++i)
    {
        GameObject* copy = prototype;
        if (i > 0)
        {
            Object* clone = InstantiateObject(*prototype, Vector3f::zero, Quaternionf::identity);
            if (clone == nullptr)
                return false;
            copy = static_cast<GameObject*>(clone);
        }
        Transform& transform = *copy->QueryComponent<Transform>();
        transform.SetPosition(Vector3f(low.x + (float(i % columns) + 0.5f) * cellWidth, low.y + (float(i / columns) + 0.5f) * cellHeight, 0));
        transform.SetLocalScale(Vector3f(scale, scale, scale));
    }
    return true;
}

// The on-screen cameras rendered as the player's frame renders them, then the back buffer read back
// whole through the engine's device (8-bit RGBA, rows from the bottom up); empty when the read fails.
inline std::vector<uint8_t> RenderAndReadThreadedPlayerFrame()
{
    GetRenderManager()->RenderDisplayCameras(0);
    GfxDevice& device = GetGfxDevice();
    RenderTargetSetup setup;
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    const int width = device.GetBackBufferColorSurface()->width, height = device.GetBackBufferColorSurface()->height;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4 + 8, 0xEE);
    std::memcpy(pixels.data(), &width, 4);
    std::memcpy(pixels.data() + 4, &height, 4);
    ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data() + 8);
    if (!device.ReadbackImage(image, 0, 0, width, height, 0, 0))
        return {};
    return pixels;
}

// Runs the work in a child process and answers the bytes it produced (empty when the child failed
// or produced none). The child leaves with _exit: its engine, threads and device end with it.
inline std::vector<uint8_t> RunInChildProcess(const std::function<std::vector<uint8_t>()>& work)
{
    std::fflush(stdout);
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0)
    {
        close(channel[0]);
        const std::vector<uint8_t> bytes = work();
        size_t written = 0;
        while (written < bytes.size())
        {
            const ssize_t n = write(channel[1], bytes.data() + written, bytes.size() - written);
            if (n <= 0)
                break;
            written += size_t(n);
        }
        close(channel[1]);
        std::fflush(stdout);
        _exit(written == bytes.size() ? 0 : 1);
    }
    close(channel[1]);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;)
    {
        const ssize_t n = read(channel[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(channel[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return bytes;
}
