#include "Modules/VeltoConnect/ConnectValues.h"

#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/JSONSerialize/JSONWrite.h"
#include "Modules/VeltoConnect/VeltoConnectClient.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Logging/LogAssert.h"

namespace VeltoEngine
{
namespace Connect
{
    const char* const kPersistentValuesFileName = "values";
    const char* const kPersistentValuesPreference = "velto.analytics_values";

    void BasePersistentValues::Reset()
    {
        configEtag.clear();
        appInfoHash = 0;
        appInstalled = false;
    }

    void BasePersistentValues::Read(JSONRead& reader)
    {
        reader.Transfer(configEtag, "config_etag");
        reader.Transfer(appInfoHash, "app_info_hash");
        reader.Transfer(appInstalled, "app_installed");
        reader.Transfer(engineVersion, "engine_ver");
        reader.Transfer(appVersion, "app_ver");
    }

    void BasePersistentValues::Write(JSONWrite& writer) const
    {
        writer.Transfer(configEtag, "config_etag");
        writer.Transfer(appInfoHash, "app_info_hash");
        writer.Transfer(appInstalled, "app_installed");
        writer.Transfer(engineVersion, "engine_ver");
        writer.Transfer(appVersion, "app_ver");
    }

    void PersistentValues::Reset()
    {
        BasePersistentValues::Reset();
        customEventTime = 0;
        customEventCount = 0;
    }

    void PersistentValues::Read(JSONRead& reader)
    {
        BasePersistentValues::Read(reader);
        reader.Transfer(customEventTime, "custom_event_time");
        reader.Transfer(customEventCount, "custom_event_count");
    }

    void PersistentValues::Write(JSONWrite& writer) const
    {
        BasePersistentValues::Write(writer);
        writer.Transfer(customEventTime, "custom_event_time");
        writer.Transfer(customEventCount, "custom_event_count");
    }

    core::string PersistentValuesToJson(const BasePersistentValues& values)
    {
        JSONWrite writer;
        values.Write(writer);
        core::string text;
        writer.OutputToString(text);
        return text;
    }

    namespace
    {
        // Reads a non-empty JSON object's members into the values; false with the problem otherwise.
        bool ConnectValuesParse(BasePersistentValues& values, const core::string& text, core::string& problem)
        {
            if (text.empty())
            {
                problem = "the text is empty";
                return false;
            }
            JSONRead reader(text.c_str());
            if (reader.HasParseError())
            {
                problem = reader.GetParseErrorMessage();
                return false;
            }
            if (!reader.IsRootObject())
            {
                problem = "the text is no JSON object";
                return false;
            }
            values.Read(reader);
            return true;
        }
    }

    bool ReadPersistentValuesJson(BasePersistentValues& values, const core::string& text)
    {
        core::string problem;
        return ConnectValuesParse(values, text, problem);
    }

    bool SavePersistentValues(const BasePersistentValues& values, CloudServiceHandler* valuesFileHandler)
    {
        const core::string text = PersistentValuesToJson(values);
        if (valuesFileHandler != nullptr)
            return valuesFileHandler->SaveFile(kPersistentValuesFileName, text.c_str(), text.size());
        return PlayerPrefsSetString(kPersistentValuesPreference, text.c_str());
    }

    bool LoadPersistentValues(BasePersistentValues& values, CloudServiceHandler* valuesFileHandler)
    {
        core::string text;
        if (valuesFileHandler != nullptr)
        {
            if (!valuesFileHandler->ReadFile(kPersistentValuesFileName, text))
                return false;
        }
        else
        {
            text = PlayerPrefsGetString(kPersistentValuesPreference, "");
            if (text.empty())
                return false;
        }
        core::string problem;
        if (ConnectValuesParse(values, text, problem))
            return true;
        if (valuesFileHandler != nullptr)
            WarningStringFormat("Connect: the persistent values in '%s/%s' cannot be read (%s); they are left as they were",
                                valuesFileHandler->GetRootFolder().c_str(), kPersistentValuesFileName, problem.c_str());
        else
            WarningStringFormat("Connect: the persistent values in the preference '%s' cannot be read (%s); they are left as they were",
                                kPersistentValuesPreference, problem.c_str());
        return false;
    }
}
}

void BaseVeltoConnectClient::SavePersistentValues()
{
    if (m_Values == nullptr)
        return;
    // The values file lives in the handler's folder; without a handler there is nowhere to keep it.
    if (m_UseValuesFile && m_Handler == nullptr)
        return;
    (void)VeltoEngine::Connect::SavePersistentValues(*m_Values, m_UseValuesFile ? m_Handler : nullptr);
}

void BaseVeltoConnectClient::LoadPersistentValues()
{
    m_ValuesLoaded = true;
    if (m_Values == nullptr || (m_UseValuesFile && m_Handler == nullptr))
        return;
    (void)VeltoEngine::Connect::LoadPersistentValues(*m_Values, m_UseValuesFile ? m_Handler : nullptr);
}
