#pragma once
// SharedMaterialData: what drawing needs of a material, in one reference-counted object that render
// nodes, render jobs and the render worker hold while the material keeps changing on the main thread.
// The material holds one reference, every render node built from it another. A snapshot somebody
// else holds is never written: the material first switches to a private copy (it unshares).
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;
class GfxDevice;
struct ShaderPassContext;
namespace Prism
{
    class Pass;
    class SubProgram;
}

struct SharedMaterialData : public ThreadSharedObject<SharedMaterialData>
{
    enum Flags : uint8_t
    {
        kValid = 1,       // the sheet was built for `shader`
        kInstancing = 2,  // instancing variants wanted
        kStateDirty = 4,  // the two keys must be recomputed before use
    };
    typedef std::pair<int32_t, int32_t> TagOverride;  // (tag id, value id)

    explicit SharedMaterialData(MemLabelId label);
    // A copy with its own reference count of 1 under the same label.
    SharedMaterialData(const SharedMaterialData& other);
    virtual ~SharedMaterialData() {}

    bool IsValid() const { return (flags & kValid) != 0; }
    bool IsStateDirty() const { return (flags & kStateDirty) != 0; }
    void SetFlag(uint8_t flag, bool on) { flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag); }

    // The override value of a tag, 0 when none.
    int32_t GetTagOverride(int32_t tag) const;
    // A value above 0 sets or replaces the override; 0 or less removes it.
    void SetTagOverride(int32_t tag, int32_t value);

    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    int32_t shadowCasterKey = 0;
    int32_t stateKey = 0;
    uint8_t flags = 0;
    int32_t ownerMaterial = 0;
    dynamic_array<int32_t> disabledPasses;
    std::vector<TagOverride> tagOverrides;  // sorted by tag id, unique
};

// Snapshots are created under the "Material" label.
SharedMaterialData* CreateSharedMaterialData();
SharedMaterialData* CopySharedMaterialData(const SharedMaterialData& source);

// Applies a pass of the shader with a local sheet (may be null) and a state key in the context, without
// a grab cache (Prism::Pass::ApplyPass). The vertex sub-program's required channels, or -1.
int ApplyPassWithSheet(const ShaderPropertySheet* local, uint32_t stateKey, ShaderPassContext& context, Shader* shader, Prism::Pass& pass,
                       Prism::SubProgram** outPrograms);
// Applies a pass of the shader with the snapshot's sheet and state key; the caller has merged the
// snapshot's keywords into the context already. The six chosen sub-programs are copied to
// outPrograms when given. The vertex sub-program's required channels, or -1 when nothing was bound.
int ApplyPassWithMaterialData(const SharedMaterialData& data, ShaderPassContext& context, Shader* shader, Prism::Pass& pass, int passIndex,
                              Prism::SubProgram** outPrograms);
// The same with the snapshot's keywords added to the context's for the call only; the context's
// keywords are restored on every way out. The program list is cleared first.
int ApplyPassWithMaterialKeywords(const SharedMaterialData& data, ShaderPassContext& context, Shader* shader, Prism::Pass& pass, int passIndex,
                                  Prism::SubProgram** outPrograms);
