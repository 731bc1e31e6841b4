// VeltoEngine.LightmapSettings' lightmaps for scripts: the scene's list as new managed LightmapData
// records (each texture's managed object, null where it is missing), and a managed array put in its
// place (null: no lightmaps; a null element is refused and the list stays).
#include <cstring>
#include <vector>

#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace lightmap_bindings
{
    // The three texture fields of the managed record, in the native entry's order; null while the
    // managed class is absent.
    struct LightmapDataFields
    {
        ScriptingClassPtr klass = nullptr;
        ScriptingFieldPtr fields[3] = {};
        bool Valid() const { return klass != nullptr && fields[0] != nullptr && fields[1] != nullptr && fields[2] != nullptr; }
    };

    LightmapDataFields GetLightmapDataFields()
    {
        LightmapDataFields result;
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        result.klass = classes != nullptr ? classes->lightmapData : nullptr;
        if (result.klass == nullptr)
            return result;
        const char* const names[3] = {"m_Light", "directionalTexture", "shadowMaskTexture"};
        for (int i = 0; i < 3; ++i)
            result.fields[i] = ScriptingClassGetFieldFromName(result.klass, names[i]);
        return result;
    }

    ScriptingObjectPtr GetTextureField(ScriptingObjectPtr record, ScriptingFieldPtr field)
    {
        ScriptingObjectPtr value = nullptr;
        std::memcpy(&value, reinterpret_cast<const char*>(record) + ScriptingFieldGetOffset(field), sizeof(value));
        return value;
    }

    void SetTextureField(ScriptingObjectPtr record, ScriptingFieldPtr field, ScriptingObjectPtr value)
    {
        std::memcpy(reinterpret_cast<char*>(record) + ScriptingFieldGetOffset(field), &value, sizeof(value));
    }

    ScriptingObjectPtr TextureWrapper(int32_t instanceID)
    {
        return GetOrCreateScriptingWrapper(instanceID != 0 ? PPtrResolveInstanceID(instanceID, TYPEOF(Texture2D)) : nullptr);
    }

    ScriptingArrayPtr GetLightmaps()
    {
        const LightmapDataFields data = GetLightmapDataFields();
        if (!data.Valid())
            return nullptr;
        const LightmapSettings* settings = GetLightmapSettings();
        const size_t count = settings != nullptr ? settings->GetLightmaps().size() : 0;
        ScriptingArrayPtr result = ScriptingArrayNew(data.klass, sizeof(ScriptingObjectPtr), count);
        for (size_t i = 0; i < count; ++i)
        {
            const LightmapData& lightmap = settings->GetLightmaps()[i];
            // The records are made without their constructor; every field is set here.
            ScriptingObjectPtr record = ScriptingObjectNew(data.klass);
            SetTextureField(record, data.fields[0], TextureWrapper(lightmap.m_Lightmap));
            SetTextureField(record, data.fields[1], TextureWrapper(lightmap.m_DirLightmap));
            SetTextureField(record, data.fields[2], TextureWrapper(lightmap.m_ShadowMask));
            ScriptingArraySetRef(result, i, record);
        }
        return result;
    }

    void SetLightmaps(ScriptingArrayPtr value)
    {
        const size_t count = ScriptingArrayLengthOrZero(value);
        // The elements are checked before anything is built, so that a refusal leaves nothing behind.
        for (size_t i = 0; i < count; ++i)
            if (ScriptingArrayGetRef(value, i) == nullptr)
                RaiseNullReferenceException("Element %d is null", int(i));
        const LightmapDataFields data = GetLightmapDataFields();
        LightmapSettings* settings = GetLightmapSettings();
        if (settings == nullptr || (count != 0 && !data.Valid()))
            return;
        std::vector<LightmapData> lightmaps(count);
        for (size_t i = 0; i < count; ++i)
        {
            ScriptingObjectPtr record = ScriptingArrayGetRef(value, i);
            lightmaps[i].m_Lightmap = ScriptingObjectGetInstanceID(GetTextureField(record, data.fields[0]));
            lightmaps[i].m_DirLightmap = ScriptingObjectGetInstanceID(GetTextureField(record, data.fields[1]));
            lightmaps[i].m_ShadowMask = ScriptingObjectGetInstanceID(GetTextureField(record, data.fields[2]));
        }
        settings->SetLightmaps(lightmaps.data(), lightmaps.size());
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.LightmapSettings::get_lightmaps", &GetLightmaps);
        RegisterInternalCallFunction("VeltoEngine.LightmapSettings::set_lightmaps", &SetLightmaps);
    }

    const InternalCallRegistration registration(&Register);
}
