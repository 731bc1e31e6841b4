// The render manager's camera lists as VeltoEngine.Camera's static members see them: the number of
// enabled cameras, all of them into a caller's array, and the camera being rendered.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace camera_bindings
{
    int32_t GetAllCamerasCount()
    {
        const RenderManager* manager = GetRenderManager();
        return manager != nullptr ? manager->GetCameraCount() : 0;
    }

    // On-screen cameras in list order, then the off-screen ones; the entries after them are cleared.
    int32_t GetAllCameras(ScriptingArrayPtr cameras)
    {
        if (cameras == nullptr)
            RaiseNullReferenceException("(null)");
        const size_t length = ScriptingArrayLength(cameras);
        if (length < size_t(GetAllCamerasCount()))
            RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get "
                                   "the needed size.");
        const RenderManager* manager = GetRenderManager();
        const std::vector<Camera*> all = manager != nullptr ? manager->GetAllCameras() : std::vector<Camera*>();
        size_t index = 0;
        for (; index < all.size() && index < length; ++index)
            ScriptingArraySetRef(cameras, index, GetOrCreateScriptingWrapper(all[index]));
        for (size_t i = index; i < length; ++i)
            ScriptingArraySetRef(cameras, i, nullptr);
        return int32_t(index);
    }

    ScriptingObjectPtr GetCurrent()
    {
        const RenderManager* manager = GetRenderManager();
        return manager != nullptr ? GetOrCreateScriptingWrapper(manager->GetCurrentCamera()) : nullptr;
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Camera::get_allCamerasCount", &GetAllCamerasCount);
        RegisterInternalCallFunction("VeltoEngine.Camera::GetAllCameras", &GetAllCameras);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_current", &GetCurrent);
    }

    const InternalCallRegistration registration(&Register);
}
