#pragma once
// Doubles of the memory-stream and object-copy tests, registered by the serialization tests'
// environment: an asset with every kind of field and a script-like object whose fields depend on the
// instance.
#include <string>
#include <vector>

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

// Registered as Mesh: a named asset with every kind of field, recording consistency checks and
// wake-ups.
class AssetDouble : public NamedObject
{
public:
    AssetDouble(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Mesh); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Mesh); }
    void CheckConsistency() override { calls.push_back("CheckConsistency"); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override { calls.push_back("AwakeAfterLoad:" + std::to_string(int(mode))); }
    VELTO_DECLARE_OBJECT_TRANSFERS()

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        core::string name(GetName());
        transfer.Transfer(name, "m_Name");
        if (transfer.IsReading())
            SetName(name.c_str());
        transfer.Transfer(sample, "m_Sample");
        transfer.Transfer(reference, "m_Reference");
        uint32_t size = uint32_t(payload.size());
        transfer.TransferTypelessDataHeader("m_Payload", size);
        if (transfer.IsReading())
            payload.resize(size);
        transfer.TransferTypelessData(size, payload.data());
    }

    Sample sample;
    PPtr<Object> reference;
    std::vector<uint8_t> payload;
    std::vector<std::string> calls;
};

// Registered as TextAsset: its serialized fields depend on the instance, as a script's do.
class ScriptAssetDouble : public NamedObject
{
public:
    ScriptAssetDouble(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(TextAsset); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(TextAsset); }
    bool HasVariableSerializedLayout() const override { return true; }
    VELTO_DECLARE_OBJECT_TRANSFERS()

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(speed, "speed");
        if (hasExtraField)
            transfer.Transfer(extra, "extra");
    }

    float speed = 0;
    int32_t extra = 0;
    bool hasExtraField = false;
};
