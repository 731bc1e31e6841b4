/*
 * Reads and writes the preload list and registers the class's factory and size with the object
 * model. One Transfer serves reading, writing and pointer remapping, and its order of calls is the
 * order of the fields in the data.
 */
#include "Runtime/SceneLoading/PreloadData.h"
#include <vector>
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/ObjectTransfer.h"

PreloadData::PreloadData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Assets(label)
    , m_Dependencies(label)
{
}

PreloadData::~PreloadData() {}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Align();
    // File names hold no object pointers, so a remap ends once m_Assets has been visited.
    if (transfer.IsRemapPPtrTransfer())
        return;

    // The names are shared strings in memory and engine strings in the data.
    std::vector<core::string> dependencies;
    // When reading, the temporary list starts empty and is filled by the transfer below.
    if (!transfer.IsReading())
        for (const ConstantString& name : m_Dependencies)
            dependencies.push_back(core::string(name.c_str()));
    transfer.Transfer(dependencies, "m_Dependencies");
    transfer.Align();
    // Data without this property leaves the names already in memory as they were.
    if (transfer.IsReading() && transfer.DidReadLastProperty())
    {
        m_Dependencies.clear();
        m_Dependencies.resize(dependencies.size());
        for (size_t i = 0; i < dependencies.size(); ++i)
            m_Dependencies[i].assign(dependencies[i].c_str(), GetMemoryLabel());
    }
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(PreloadData)

void ProvidePreloadDataClassImplementation()
{
    EngineClassImplementation implementation;
    implementation.factory = &ProduceEngineObject<PreloadData>;
    implementation.size = int32_t(sizeof(PreloadData));
    ProvideEngineClassImplementation(ClassID::PreloadData, implementation);
}
