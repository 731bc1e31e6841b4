#pragma once
// The asset life cycle's tests: the script manager's environment with two test asset classes
// (registered as Material, with a reference, and Texture2D, without), a renderer double holding a
// reference and the resource manager, a managed script class with an engine-object field, and a fixture that saves and
// restores the service records the tests fill and records what the log prints.
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Assets/AssetsServices.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// An asset with one reference (registered as Material).
class ReferencingAsset : public Object
{
public:
    ReferencingAsset(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Material); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Material); }
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(reference, "m_Reference");
    }
    PPtr<Object> reference;
};

// An asset without references (registered as Texture2D).
class PlainAsset : public Object
{
public:
    PlainAsset(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Texture2D); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Texture2D); }
};

// A scene component holding one asset (registered as MeshRenderer).
class RendererDouble : public Component
{
public:
    RendererDouble(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshRenderer); }
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(material, "m_Material");
    }
    PPtr<Object> material;
};

// "Game.AssetHolder": a behaviour class with the engine-object field "target".
ScriptingClassPtr AssetHolderClass();
// "VeltoEngine.AsyncOperation" of the core module, whose "InvokeCompletionEvent" counts its calls.
ScriptingClassPtr AsyncOperationClass();
int& CompletionEventCount();
// Stores the managed object into the holder instance's "target" field.
void SetHolderTarget(ScriptingObjectPtr holder, ScriptingObjectPtr target);

class AssetsTest : public MonoTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // What the plain print printed while the test ran.
    const std::string& Printed() const;
    bool IsAlive(int32_t instanceID) const { return FindRegisteredObject(instanceID) != nullptr; }

    AssetsServices assetsServices;

private:
    AssetsServices m_SavedAssets;
    LoadingServices m_SavedLoading;
    PlayerLoopServices m_SavedLoop;
    ObjectServices m_SavedObjects;
    LogPrintHook m_SavedPrintHook = nullptr;
};
