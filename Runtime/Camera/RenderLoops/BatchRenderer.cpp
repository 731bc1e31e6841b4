#include "Runtime/Camera/RenderLoops/BatchRenderer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Memory/MemoryLabels.h"

int ApplyShaderPassForNode(const SharedMaterialData&, ShaderPassContext&, Shader*, Prism::Pass&, int, bool, GrabPassCache*, NodePassPrograms*) { return -1; }

BatchRenderer::BatchRenderer(RenderNodeQueue& queue, bool dynamicBatchingAllowed, bool instancingAllowed)
    : m_PerDraw(kMemShader), m_DynamicBatchingAllowed(dynamicBatchingAllowed), m_InstancingSupported(instancingAllowed), m_Queue(queue)
{
    BindDevice(GetGfxDevice());
    // A failed reservation only means the list grows on the first append.
    (void)m_Items.reserve(128);
}

BatchRenderer::~BatchRenderer() = default;

void BatchRenderer::BindDevice(GfxDevice& device)
{
    m_Device = &device;
    m_Builtins = &device.GetBuiltinParamValues();
}

int BatchRenderer::ApplyShaderPass(ShaderPassContext&, const SharedMaterialData&, Shader*, Prism::Pass&, int, uint32_t, bool, bool, GrabPassCache*) { return -1; }
void BatchRenderer::Add(int, int, bool) {}
void BatchRenderer::Flush() {}
void BatchRenderer::RenderSingle(ShaderPassContext&, const SharedMaterialData&, Shader*, Prism::Pass&, int, int, int, GrabPassCache*, uint32_t) {}
int BatchRenderer::CustomPropertiesFitBatch(const ShaderPropertySheet*, uint32_t) { return 0; }

void SetNegativeScaleSign(BuiltinShaderParamValues&, bool) {}
