#pragma once
// CGProgram (class 109): shader program source text kept as a text asset. Data that holds such
// objects loads them with their name and text; nothing else reads them.
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Utilities/CoreString.h"

class CGProgram : public TextAsset
{
public:
    CGProgram(MemLabelId label, ObjectCreationMode mode) : TextAsset(label, mode) {}

    const TypeRecord* GetType() const override { return TYPEOF(CGProgram); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(CGProgram); }

    // Not stored; empty unless set by the code that made the object.
    const core::string& GetProcessedSource() const { return m_ProcessedSource; }

private:
    core::string m_SourcePath;
    core::string m_ProcessedSource;
};

void ProvideCGProgramClassImplementation();
