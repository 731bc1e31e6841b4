// Clears of the Metal device. With no pass open the clear becomes the load actions of the pass opened
// for the current targets; inside an open pass a full-screen quad is drawn with the built-in clear
// programs, and the state the engine had bound is put back afterwards.
#include <cstring>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    // Position from attribute 0 and colour from attribute 3, transformed by the object-to-world then
    // the view-projection matrix; the fragment writes the interpolated colour.
    const char* const kClearShaderSource =
        "#include <metal_stdlib>\n"
        "#include <metal_texture>\n"
        "using namespace metal;\n"
        "struct VGlobals_Type\n"
        "{\n"
        "    float4 hlslcc_mtx4x4velto_ObjectToWorld[4];\n"
        "    float4 hlslcc_mtx4x4velto_MatrixVP[4];\n"
        "};\n"
        "struct Mtl_VertexIn\n"
        "{\n"
        "    float4 POSITION0 [[ attribute(0) ]];\n"
        "    half4 COLOR0 [[ attribute(3) ]];\n"
        "};\n"
        "struct Mtl_VertexOut\n"
        "{\n"
        "    float4 mtl_Position [[ position ]];\n"
        "    half4 COLOR0 [[ user(COLOR0) ]];\n"
        "};\n"
        "vertex Mtl_VertexOut mtlClearVertexShader(\n"
        "    constant VGlobals_Type& VGlobals [[ buffer(0) ]],\n"
        "    Mtl_VertexIn input [[ stage_in ]])\n"
        "{\n"
        "    Mtl_VertexOut output;\n"
        "    float4 u_xlat0;\n"
        "    float4 u_xlat1;\n"
        "    u_xlat0 = input.POSITION0.yyyy * VGlobals.hlslcc_mtx4x4velto_ObjectToWorld[1];\n"
        "    u_xlat0 = VGlobals.hlslcc_mtx4x4velto_ObjectToWorld[0] * input.POSITION0.xxxx + u_xlat0;\n"
        "    u_xlat0 = VGlobals.hlslcc_mtx4x4velto_ObjectToWorld[2] * input.POSITION0.zzzz + u_xlat0;\n"
        "    u_xlat0 = u_xlat0 + VGlobals.hlslcc_mtx4x4velto_ObjectToWorld[3];\n"
        "    u_xlat1 = u_xlat0.yyyy * VGlobals.hlslcc_mtx4x4velto_MatrixVP[1];\n"
        "    u_xlat1 = VGlobals.hlslcc_mtx4x4velto_MatrixVP[0] * u_xlat0.xxxx + u_xlat1;\n"
        "    u_xlat1 = VGlobals.hlslcc_mtx4x4velto_MatrixVP[2] * u_xlat0.zzzz + u_xlat1;\n"
        "    output.mtl_Position = VGlobals.hlslcc_mtx4x4velto_MatrixVP[3] * u_xlat0.wwww + u_xlat1;\n"
        "    output.COLOR0 = input.COLOR0;\n"
        "    return output;\n"
        "}\n"
        "struct Mtl_FragmentIn\n"
        "{\n"
        "    half4 COLOR0 [[ user(COLOR0) ]];\n"
        "};\n"
        "struct Mtl_FragmentOut\n"
        "{\n"
        "    half4 SV_Target0 [[ color(0) ]];\n"
        "};\n"
        "fragment Mtl_FragmentOut mtlClearFragmentShader(\n"
        "    Mtl_FragmentIn input [[ stage_in ]])\n"
        "{\n"
        "    Mtl_FragmentOut output;\n"
        "    output.SV_Target0 = input.COLOR0;\n"
        "    return output;\n"
        "}\n";

    const char* const kClearShaderName = "Hidden/InternalClearMetal";
}

const char* GetMetalClearShaderSource() { return kClearShaderSource; }

// Load actions take effect only at the start of a pass, which is why a clear inside an open one
// has to be drawn. The flag bits are 1 for colour, 2 for depth and 4 for stencil, as DrawClearQuad
// tests them.
void GfxDeviceMetalBase::ClearRenderTargets(int clearFlags, const float color[4], int stencil, float depth)
{
    if (!m_RenderPassOpen)
    {
        OpenRenderPass(clearFlags, color, stencil, depth);
        return;
    }
    (void)EnsureClearShader();
    DrawClearQuad(clearFlags, color);
}

// Builds the clear programs and their parameter records on first use and keeps them until
// ReleaseClearShader. The vertex program is the mark that the set is built. When it failed to
// compile, the next call tries it again but keeps the fragment program and the parameters it
// already has; the result is false until a vertex program exists.
bool GfxDeviceMetalBase::EnsureClearShader()
{
    if (m_ClearShader.vertex != nullptr)
        return true;
    const size_t length = std::strlen(kClearShaderSource);
    // The stage's program of the clear source (1 vertex, 2 fragment); null when it does not compile.
    auto makeProgram = [length](int stage, const char* entry) -> GpuProgramMetal* {
        GpuProgramMetal* program = VELTO_NEW(GpuProgramMetal, kMemGfxDevice);
        if (program->CreateFromSource(stage, kClearShaderSource, length, entry))
        {
            program->label = kClearShaderName;
            return program;
        }
        // The failed object is freed here, so the caller gets either a compiled, labelled program
        // or null and has nothing to clean up.
        VELTO_DELETE(program, kMemGfxDevice);
        return nullptr;
    };
    m_ClearShader.vertex = makeProgram(1, "mtlClearVertexShader");
    if (m_ClearShader.fragment == nullptr)
        m_ClearShader.fragment = makeProgram(2, "mtlClearFragmentShader");
    if (m_ClearShader.vertexParameters == nullptr)
    {
        // Mirrors VGlobals in the shader source: two matrices of 16 floats, 64 bytes each, make
        // 128 bytes at buffer index 0. A change to that struct needs the same change here, or the
        // matrices land in the wrong place.
        GpuProgramParameters* parameters = VELTO_NEW(GpuProgramParameters, kMemGfxDevice);
        GpuProgramParameters::ConstantBuffer globals;
        globals.nameID = ShaderPropertyNameToID("VGlobals");
        globals.size = 128;
        globals.bindIndex = 0;
        globals.kind = GpuProgramParameters::kConstantBufferBuiltin;
        globals.counts[0] = globals.counts[1] = globals.counts[2] = 0;
        parameters->m_ConstantBuffers.push_back(globals);
        parameters->AddMatrixParameter("velto_ObjectToWorld", 0, 0, 0, 4, 4, 0, (1 << 16) | 0xFFFF, nullptr);
        parameters->AddMatrixParameter("velto_MatrixVP", 64, 0, 0, 4, 4, 0, (1 << 16) | 0xFFFF, nullptr);
        parameters->FinishParameters();
        m_ClearShader.vertexParameters = parameters;
        m_ClearShader.fragmentParameters = VELTO_NEW(GpuProgramParameters, kMemGfxDevice);
    }
    if (m_ClearShader.vertex == nullptr)
        return false;
    // Position and colour; position from attribute 0, colour from attribute 3.
    m_ClearShader.vertex->m_VertexChannelMask = 9;
    // The mask 9 is bit 0 plus bit 3, and the bindings below must name the same two channels. All
    // get -1 first, so no other channel stays tied to an attribute.
    for (int32_t& binding : m_ClearShader.vertex->m_ChannelBindings)
        binding = -1;
    m_ClearShader.vertex->m_ChannelBindings[0] = 0;
    m_ClearShader.vertex->m_ChannelBindings[3] = 3;
    return true;
}

// Draws the quad as an ordinary immediate-mode draw through the device's own state setters. What
// those setters replace is therefore copied first and set again at the end; a further state
// changed in here needs both a save and a restore, or the engine's next draw in this pass would
// run with the clear's value.
void GfxDeviceMetalBase::DrawClearQuad(int clearFlags, const float color[4])
{
    GfxDeviceMetal& self = Self();
    // The engine's state, put back after the quad.
    const DeviceBlendState* blend = reinterpret_cast<const DeviceBlendState*>(m_BlendState);
    const DeviceRasterState* raster = reinterpret_cast<const DeviceRasterState*>(m_RasterState);
    const DeviceDepthState* depthState = reinterpret_cast<const DeviceDepthState*>(m_DepthState);
    const DeviceStencilState* stencilState = reinterpret_cast<const DeviceStencilState*>(m_StencilState);
    const int stencilRef = m_StencilRef;
    const metal::ConstantBufferManager::SavedData constants = m_ConstantBuffers.Save();
    GpuProgram* programs[kShaderStageCount];
    const GpuProgramParameters* parameters[kShaderStageCount];
    // Stages count from 1 in the active tables and from 0 in the arrays passed to
    // SetShadersThreadable, hence stage - 1. The slots are emptied so that none of the engine's
    // programs is still active when the clear programs are selected.
    for (int stage = 1; stage <= kShaderStageCount; ++stage)
    {
        programs[stage - 1] = m_ActivePrograms[stage];
        parameters[stage - 1] = static_cast<const GpuProgramParameters*>(m_ActiveProgramParams[stage]);
        m_ActivePrograms[stage] = nullptr;
        m_ActiveProgramParams[stage] = nullptr;
    }

    // The clear programs; their two matrices are written at the draw.
    GpuProgram* clearPrograms[kShaderStageCount] = {m_ClearShader.vertex, m_ClearShader.fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* clearParameters[kShaderStageCount] = {m_ClearShader.vertexParameters, m_ClearShader.fragmentParameters, nullptr, nullptr,
                                                                       nullptr};
    SetShadersThreadable(clearPrograms, clearParameters, nullptr);

    GfxBlendState blendState;
    for (GfxRenderTargetBlendState& target : blendState.renderTargets)
        target = GfxRenderTargetBlendState();
    // Each flag opens one kind of write and leaves the others shut. With clearFlags 5, colour and
    // stencil, the colour mask is 0xF, depthWrite is 0 and stencilEnable is 1, so depth keeps its
    // contents.
    blendState.renderTargets[0].writeMask = (clearFlags & 1) != 0 ? 0xF : 0;
    blendState.alphaToMask = 0;
    GfxDepthState depthWrite;
    depthWrite.depthWrite = (clearFlags & 2) != 0 ? 1 : 0;
    depthWrite.depthFunc = 8;
    GfxStencilState stencil;
    stencil.stencilEnable = (clearFlags & 4) != 0 ? 1 : 0;
    stencil.readMask = 0xFF;
    stencil.writeMask = 0xFF;
    stencil.front.compare = stencil.back.compare = 8;
    stencil.front.pass = stencil.back.pass = (uint8_t)((clearFlags & 4) != 0 ? 1 : 0);
    GfxRasterState noCull;
    noCull.cullMode = 0;
    noCull.depthBias = 0;
    noCull.slopeScaledDepthBias = 0.0f;
    noCull.flags = 0;
    SetBlendState(self.CreateBlendState(blendState));
    SetDepthState(self.CreateDepthState(depthWrite));
    SetStencilState(self.CreateStencilState(stencil), 0);
    SetRasterState(self.CreateRasterState(noCull));
    // Drawn as lines, the quad would leave the pixels inside it uncleared, so wireframe is off
    // until the draw is done.
    const bool wireframe = m_Wireframe != 0;
    SetWireframe(false);

    // Read before any setter runs: setting the view below also changes the world matrix, so a
    // later read would return the wrong one.
    const Matrix4x4f world = GetWorldMatrix();
    const Matrix4x4f view = GetViewMatrix();
    const Matrix4x4f projection = GetProjectionMatrix();
    // The projection maps 0 to 1 in x and y to the whole viewport, so with identity view and world
    // the four corners below cover it; their z of -100 lies at the far distance of 100.
    Matrix4x4f ortho;
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    // The view matrix resets the world matrix: projection, view, then world.
    SetProjectionMatrix(ortho);
    SetViewMatrix(Matrix4x4f::identity);
    SetWorldMatrix(Matrix4x4f::identity);

    const uint32_t mask = m_ClearShader.vertex != nullptr ? m_ClearShader.vertex->m_VertexChannelMask : 9u;
    ImmediateBegin(kPrimitiveQuads, mask);
    // The colour is set before the first vertex, since immediate mode gives each vertex the colour
    // current at that time.
    ImmediateColor(color[0], color[1], color[2], color[3]);
    ImmediateVertex(0, 0, -100);
    ImmediateVertex(0, 1, -100);
    ImmediateVertex(1, 1, -100);
    ImmediateVertex(1, 0, -100);
    ImmediateEnd();

    SetWireframe(wireframe);
    SetShadersThreadable(programs, parameters, nullptr);
    m_ConstantBuffers.Restore(constants);
    SetBlendState(blend);
    SetDepthState(depthState);
    SetStencilState(stencilState, stencilRef);
    SetRasterState(raster);
    // Same order as for the quad: the world matrix comes last, because restoring the view would
    // overwrite it.
    SetProjectionMatrix(projection);
    SetViewMatrix(view);
    SetWorldMatrix(world);
}

// Frees the programs and records and leaves null pointers, so a second call does nothing and a
// later clear builds the set anew.
void GfxDeviceMetalBase::ReleaseClearShader()
{
    for (GpuProgramMetal** program : {&m_ClearShader.vertex, &m_ClearShader.fragment})
    {
        if (*program == nullptr)
            continue;
        for (int stage = 0; stage < 6; ++stage)
        {
            // A deleted program must not stay selected; the parameter pointer in the same slot
            // goes with it, since the clear records are freed below.
            if (m_ActivePrograms[stage] == *program)
            {
                m_ActivePrograms[stage] = nullptr;
                m_ActiveProgramParams[stage] = nullptr;
            }
        }
        VELTO_DELETE(*program, kMemGfxDevice);
        *program = nullptr;
    }
    for (GpuProgramParameters** parameters : {&m_ClearShader.vertexParameters, &m_ClearShader.fragmentParameters})
    {
        if (*parameters != nullptr)
            VELTO_DELETE(*parameters, kMemGfxDevice);
        *parameters = nullptr;
    }
}
