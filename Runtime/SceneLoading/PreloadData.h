#pragma once
// PreloadData: stored in a scene's shared-assets file under local id 1, it lists the assets the scene
// needs first and the names of the files it depends on.
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/ConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"

class PreloadData : public NamedObject
{
public:
    PreloadData(MemLabelId label, ObjectCreationMode mode);
    ~PreloadData() override;

    const TypeRecord* GetType() const override { return TYPEOF(PreloadData); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(PreloadData); }
    bool AnswersBaseQuery() const override { return true; }

    dynamic_array<PPtr<Object> >& GetAssets() { return m_Assets; }
    const dynamic_array<PPtr<Object> >& GetAssets() const { return m_Assets; }
    dynamic_array<ConstantString>& GetDependencies() { return m_Dependencies; }
    const dynamic_array<ConstantString>& GetDependencies() const { return m_Dependencies; }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    // After "m_Name": "m_Assets" (pointers), then "m_Dependencies" (file names), each aligned after
    // the array. Remapping visits the assets only.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    dynamic_array<PPtr<Object> > m_Assets;
    dynamic_array<ConstantString> m_Dependencies;  // carried, not used by the load
};

// Hands the class's factory to the object model; call before the engine classes are registered.
void ProvidePreloadDataClassImplementation();
