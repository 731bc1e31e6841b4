/*
 * Builds descriptions of GPU programs as source text plus the tables that bind their inputs. One
 * half returns the luminance histogram's compute kernel twice, in GLSL ES and in Metal. The other
 * half fills a small StackShader record for each screen effect, and BuildStackShader expands the
 * record into one program per pass and keyword set. Each effect keeps its passes in a single
 * fragment text, split by the PASS macro, so a pass's index in the list and the number tested in
 * the text must stay in step. The eye adaptation shader reads the histogram with the inverse of
 * the kernel's bin formula, so those two have to change together.
 */
#include "Testing/ContentBuilder/PostDepthShaderWriter.h"

#include <string>
#include <utility>

namespace contentbuilder
{
    // Returns the GLSL variant first and the Metal one second. Both kernels count a group's pixels
    // into 64 local bins and then merge those into the shared buffer, which costs at most 64
    // additions to shared memory per group instead of one for each of its 256 pixels.
    std::vector<ComputeVariantDescription> MakeEyeHistogramComputeVariants()
    {
        ComputeKernelDescription kernel;
        kernel.name = kEyeHistogramKernel;
        // The first barrier holds the counting back until the local bins are cleared, the second
        // holds the merge back until the group has counted. Pixels at or beyond _ScaleOffsetRes.zw
        // are skipped, since a whole 16x16 group can reach over the image's edge. The floor of
        // 1e-5 keeps log2 finite for black. The bin is the truncated t * 63: t = 0.5 gives bin 31
        // and t = 1 gives 63, so the index stays inside the array. The merge adds to what the
        // buffer already holds, so the buffer has to be zeroed before a new count.
        kernel.source = "#version 310 es\n"
                        "layout(local_size_x = 16, local_size_y = 16) in;\n"
                        "layout(binding = 0) uniform highp sampler2D _Source;\n"
                        "uniform highp vec4 _ScaleOffsetRes;\n"
                        "layout(std430, binding = 0) buffer _Histogram { uint bins[]; } histogram;\n"
                        "shared uint localBins[64];\n"
                        "void main() {\n"
                        "    uint index = gl_LocalInvocationIndex;\n"
                        "    if (index < 64u) localBins[index] = 0u;\n"
                        "    barrier();\n"
                        "    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);\n"
                        "    if (pixel.x < int(_ScaleOffsetRes.z) && pixel.y < int(_ScaleOffsetRes.w)) {\n"
                        "        highp vec3 color = texelFetch(_Source, pixel, 0).rgb;\n"
                        "        highp float luminance = max(dot(color, vec3(0.2125, 0.7154, 0.0721)), 1e-5);\n"
                        "        highp float t = clamp(log2(luminance) * _ScaleOffsetRes.x + _ScaleOffsetRes.y, 0.0, 1.0);\n"
                        "        atomicAdd(localBins[uint(t * 63.0)], 1u);\n"
                        "    }\n"
                        "    barrier();\n"
                        "    if (index < 64u) atomicAdd(histogram.bins[index], localBins[index]);\n"
                        "}\n";
        // The binding numbers repeat those in the source: the buffer and the sampler both say
        // binding = 0, which do not clash because GLSL ES numbers storage blocks and texture units
        // separately.
        kernel.outBuffers = {{kEyeHistogramBuffer, 0}};
        kernel.textures = {{kEyeHistogramSource, 0}};
        // Must equal local_size_x and local_size_y in the source. The group also needs at least 64
        // invocations, because invocation i clears and merges bin i; with an 8x4 group, bins 32 to
        // 63 would be neither cleared nor merged.
        kernel.threadGroupSize[0] = 16;
        kernel.threadGroupSize[1] = 16;
        ComputeVariantDescription variant;
        variant.renderer = 11;
        variant.level = 3;
        variant.kernels = {kernel};

        // The same count in Metal: the histogram's words follow the buffer's counter word, and the
        // scale-offset-resolution vector comes in the kernel's constant buffer.
        ComputeKernelDescription metalKernel;
        metalKernel.name = kEyeHistogramKernel;
        // Differs from the GLSL text in where the bins lie: bin i goes to word 1 + i, so bin 0 is
        // word 1 and bin 63 is word 64, and word 0 is left alone. A reader of the raw buffer has
        // to apply the same shift. The local bins are atomics here because Metal's atomic
        // functions take atomic types, hence the explicit store and load around the merge.
        metalKernel.source = "#include <metal_stdlib>\n"
                             "using namespace metal;\n"
                             "struct Globals { float4 _ScaleOffsetRes; };\n"
                             "kernel void computeMain(texture2d<float> _Source [[texture(0)]],\n"
                             "                        device atomic_uint* _Histogram [[buffer(0)]],\n"
                             "                        constant Globals& globals [[buffer(1)]],\n"
                             "                        uint2 pixel [[thread_position_in_grid]],\n"
                             "                        uint index [[thread_index_in_threadgroup]])\n"
                             "{\n"
                             "    threadgroup atomic_uint localBins[64];\n"
                             "    if (index < 64u) atomic_store_explicit(&localBins[index], 0u, memory_order_relaxed);\n"
                             "    threadgroup_barrier(mem_flags::mem_threadgroup);\n"
                             "    if (pixel.x < uint(globals._ScaleOffsetRes.z) && pixel.y < uint(globals._ScaleOffsetRes.w)) {\n"
                             "        float3 color = _Source.read(pixel).rgb;\n"
                             "        float luminance = max(dot(color, float3(0.2125, 0.7154, 0.0721)), 1e-5);\n"
                             "        float t = clamp(log2(luminance) * globals._ScaleOffsetRes.x + globals._ScaleOffsetRes.y, 0.0, 1.0);\n"
                             "        atomic_fetch_add_explicit(&localBins[uint(t * 63.0)], 1u, memory_order_relaxed);\n"
                             "    }\n"
                             "    threadgroup_barrier(mem_flags::mem_threadgroup);\n"
                             "    if (index < 64u)\n"
                             "        atomic_fetch_add_explicit(&_Histogram[1u + index], atomic_load_explicit(&localBins[index], memory_order_relaxed),\n"
                             "                                  memory_order_relaxed);\n"
                             "}\n";
        // These indexes have to match the [[buffer(0)]], [[texture(0)]] and [[buffer(1)]]
        // attributes written as literals in the source above; changing a constant without the text
        // would bind the resource to the wrong argument.
        metalKernel.outBuffers = {{kEyeHistogramBuffer, kEyeHistogramMetalBufferIndex}};
        metalKernel.textures = {{kEyeHistogramSource, kEyeHistogramMetalTextureSlot}};
        // The Metal source names no group size, as Metal takes it at dispatch, so these two
        // numbers are its one statement here. The limit of at least 64 threads holds as for the
        // GLSL kernel.
        metalKernel.threadGroupSize[0] = 16;
        metalKernel.threadGroupSize[1] = 16;
        metalKernel.constantBuffer = "Globals";
        metalKernel.constantBufferIndex = kEyeHistogramMetalConstantIndex;
        // The vector sits at byte 0 of Globals because it is that struct's sole member; a field
        // put in front of it would move this offset.
        metalKernel.vectors = {{kEyeHistogramScaleOffsetRes, 0}};
        ComputeVariantDescription metal;
        metal.renderer = kComputeMetalRenderer;
        metal.level = 0;
        metal.kernels = {metalKernel};
        return {variant, metal};
    }
}

namespace contentbuilder
{
    namespace
    {
        // How one pass differs from the plain blit pass. With both flags false the vertex position
        // goes through the object and view-projection matrices and the pass starts from a default
        // ShaderPassDescription.
        struct StackPass
        {
            bool quadVertex = false;  // drawn as the shared quad mesh with the identity matrix: clip space as given
            // Starts the pass from AlphaBlendedPass(); the depth and culling values are still
            // overwritten afterwards, so blended and opaque passes share them.
            bool alphaBlend = false;
        };
        // The compact form of one effect, from which BuildStackShader derives the full
        // description. The names are plain pointers, filled with string literals here; a pointer
        // into a temporary string would dangle before the expansion reads it.
        struct StackShader
        {
            const char* name = "";
            // Goes into the #version line as it stands. "300 es" has no storage buffers, so a
            // fragment text that declares a buffer block has to raise it to "310 es".
            const char* version = "300 es";
            std::vector<std::pair<const char*, char>> uniforms;  // 'f' float, 'v' vec4, 'm' mat4
            std::vector<const char*> samplers;
            // One entry per pass, in order; entry p is compiled with PASS defined as p.
            std::vector<StackPass> passes;
            // One program per set is built for each pass. The default holds a single empty set,
            // which gives one variant without keywords; an outer list with no sets at all would
            // leave the passes without programs.
            std::vector<std::vector<std::string>> keywordSets = {{}};
            std::string vertexExtra;  // declarations and a function "vec4 CustomPosition()" for passes that define CUSTOM_VERTEX
            // Indexes of the passes that get vertexExtra and whose vertex main calls
            // CustomPosition(). This list alone decides it, and it takes precedence over
            // quadVertex. An index with no matching pass has no effect.
            std::vector<int> customVertexPasses;
            // _MainTex as a property (white by default), so that the blits bind their source to it; off
            // for a shader whose command buffers bind every source as a global themselves.
            bool mainTexProperty = true;
            // The whole fragment stage after the shared declarations, the v_UV input and the
            // out_Color output, which are added for it and must not be declared again. It has to
            // end in a newline, because an #endif is appended directly and a directive needs a
            // line of its own.
            std::string fragment;
        };

        // Turns the compact form into a description with one subshader. The uniform and sampler
        // declarations and their binding tables are built once and then copied into each variant,
        // so a shader's passes agree on slots and offsets even where a pass reads just a few of
        // them. The number of programs is passes times keyword sets: 9 passes with 4 fog sets make
        // 36.
        ShaderAssetDescription BuildStackShader(const StackShader& shader)
        {
            ShaderAssetDescription description;
            description.name = shader.name;
            description.platforms = {9, 5};
            // Only _MainTex is a property, so that the blits bind their source to it; the other textures
            // come from the material's own values or from the command buffers' globals, which a
            // property's default would hide.
            for (const char* sampler : shader.samplers)
                if (shader.mainTexProperty && std::string(sampler) == "_MainTex")
                {
                    ShaderPropertyDescription property;
                    property.name = sampler;
                    property.type = 4;
                    property.defaultTexture = "white";
                    description.properties.push_back(property);
                }
            // The two matrices come first in the text and take bytes 0 to 127 of the parameter
            // table, so the shader's own uniforms start at 128. They are declared for the fragment
            // stage as well, as this text is placed ahead of both stage blocks.
            std::string declarations = "uniform highp mat4 velto_ObjectToWorld;\nuniform highp mat4 velto_MatrixVP;\n";
            std::vector<ShaderParameterDescription> parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
            int32_t offset = 128;
            // Offsets follow the order of the list, and a float takes a full 16 bytes like a vec4,
            // while a mat4 takes 64. Example with the reflection shader: its 12 floats fill 128 to
            // 319, so _ScreenSize lands at 320, _ProjInfo at 336, _Axis at 352, _ZBufferParams at
            // 368 and the two matrices at 384 and 448.
            for (const auto& [name, kind] : shader.uniforms)
            {
                // A letter other than 'm' or 'v' is declared as float, while the table below gives
                // a width of 1 to 'f' alone, so a kind outside the three listed letters would make
                // the text and the table disagree.
                const char* type = kind == 'm' ? "mat4" : kind == 'v' ? "vec4" : "float";
                declarations += std::string("uniform highp ") + type + " " + name + ";\n";
                parameters.push_back({name, offset, kind == 'f' ? 1 : 4, kind == 'm' ? 4 : 0});
                offset += kind == 'm' ? 64 : 16;
            }
            std::vector<ShaderTextureDescription> textures;
            int32_t slot = 0;
            // The slot is the sampler's place in the list: in the ambient occlusion shader
            // _MainTex gets 0 and _OcclusionTexture gets 4. The text carries no binding, so the
            // name is what ties a declaration to its slot.
            for (const char* sampler : shader.samplers)
            {
                declarations += std::string("uniform highp sampler2D ") + sampler + ";\n";
                textures.push_back({sampler, slot++, 2});
            }
            ShaderSubShaderDescription subShader;
            for (size_t p = 0; p < shader.passes.size(); ++p)
            {
                const StackPass& stackPass = shader.passes[p];
                // Settled per pass before the variants are made, so a pass uses the same vertex
                // stage under each of its keyword sets.
                bool custom = false;
                for (int index : shader.customVertexPasses)
                    custom = custom || index == int(p);
                ShaderPassDescription pass = stackPass.alphaBlend ? AlphaBlendedPass() : ShaderPassDescription();
                // Set after the base pass is chosen, so that these values also replace the ones
                // AlphaBlendedPass() brings.
                pass.zWrite = 0.0f;
                pass.zTest = 8.0f;
                pass.culling = 0.0f;
                for (const std::vector<std::string>& keywords : shader.keywordSets)
                {
                    ShaderVariantDescription variant;
                    // The same list names the variant and produces its #define lines, which keeps
                    // the variant that is selected and the code it contains in agreement.
                    variant.keywords = keywords;
                    // The #version line has to be the first thing in a GLSL ES program, so nothing
                    // may be put before it. PASS follows at once, ahead of any text that tests it;
                    // pass 3 gets "#define PASS 3".
                    std::string text = std::string("#version ") + shader.version + "\nprecision highp float;\n#define PASS " + std::to_string(p) + "\n";
                    for (const std::string& keyword : keywords)
                        text += "#define " + keyword + " 1\n";
                    // Placed before both stage blocks so that the vertex stage can read the
                    // effect's uniforms and samplers too; the motion arrows depend on this. The
                    // explicit highp gives a uniform the same precision in both stages, which GLSL
                    // ES demands of a uniform they share.
                    text += declarations;
                    // Both stages live in one text, and whoever compiles it defines VERTEX or
                    // FRAGMENT to pick one. The output v_UV here and the input v_UV in the
                    // fragment block have to keep the same type and name in order to link.
                    text += "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin highp vec4 in_TEXCOORD0;\nout highp vec2 v_UV;\n";
                    if (custom)
                        text += shader.vertexExtra + "void main() { v_UV = in_TEXCOORD0.xy; gl_Position = CustomPosition(); }\n";
                    else if (stackPass.quadVertex)
                        text += "void main() { v_UV = in_TEXCOORD0.xy; gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }\n";
                    else
                        text += "void main() { v_UV = in_TEXCOORD0.xy; gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n";
                    // The color output is fixed at location 0, so a pass that writes two targets
                    // declares its second output at location 1 in its own fragment text.
                    text += "#endif\n#ifdef FRAGMENT\nin highp vec2 v_UV;\nlayout(location = 0) out highp vec4 out_Color;\n" + shader.fragment + "#endif\n";
                    variant.programText = text;
                    variant.channels = {{0, 0}, {4, 4}};
                    variant.parameters = parameters;
                    variant.textures = textures;
                    pass.variants.push_back(variant);
                }
                subShader.passes.push_back(pass);
            }
            description.subShaders.push_back(subShader);
            return description;
        }

        // Plain blit passes; the caller then sets flags on single entries. The count must cover
        // each PASS value the fragment text handles, as a pass beyond it is never built, and it
        // must not be negative, since the cast would turn it into a huge size.
        std::vector<StackPass> Passes(int count) { return std::vector<StackPass>(size_t(count)); }

        // Linear eye depth and 0..1 depth of a raw depth sample.
        const char* kDepthFunctions = "highp float LinearEye(highp float d) { return 1.0 / (_ZBufferParams.z * d + _ZBufferParams.w); }\n"
                                      "highp float Linear01(highp float d) { return 1.0 / (_ZBufferParams.x * d + _ZBufferParams.y); }\n"
                                      "highp float Luma(highp vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }\n";

        // One pass that hands the source through unchanged, alpha included.
        StackShader CopyShader()
        {
            StackShader s;
            s.name = "Hidden/Velto/PostFx/Copy";
            s.samplers = {"_MainTex"};
            s.passes = Passes(1);
            s.fragment = "void main() { out_Color = texture(_MainTex, v_UV); }\n";
            return s;
        }

        // Passes 0 to 3 show depth, normals, the dimmed source and a motion overlay, and pass 4
        // draws the arrows. In the overlay, motion of (0.5, 0) after _Amplitude gives (1, 0.5, 0)
        // times its length 0.5, so (0.5, 0.25, 0); still areas give black, which _Opacity mixes
        // over the source.
        StackShader DebugViewsShader()
        {
            StackShader s;
            s.name = "Hidden/Velto/PostFx/BuiltinDebugViews";
            s.uniforms = {{"_DepthScale", 'f'}, {"_Opacity", 'f'}, {"_Amplitude", 'f'}, {"_Scale", 'v'}, {"_ZBufferParams", 'v'}};
            s.samplers = {"_MainTex", "_CameraDepthTexture", "_CameraDepthNormalsTexture", "_CameraGBufferTexture2", "_CameraMotionVectorsTexture"};
            s.passes = Passes(5);
            // The arrows are white with _Opacity as their alpha, so they need blending to let the
            // image below show through.
            s.passes[4].alphaBlend = true;
            // The keyword changes pass 1 alone, where it picks the source of the normals; the
            // other passes get the same code under both sets.
            s.keywordSets = {{}, {"SOURCE_GBUFFER"}};
            // The arrows: each line vertex turned and stretched along the motion at its cell's centre.
            s.customVertexPasses = {4};
            // The mesh's y axis is turned onto the motion: with motion (0.5, 0) the vertex (0, 1)
            // becomes (0, 0.5) and is turned to (0.5, 0). The length is capped at 1, so fast
            // motion does not stretch an arrow without limit. Motion near zero takes a fixed
            // direction to avoid dividing by zero, and its arrow shrinks to almost a point. The
            // texture is read with textureLod because a vertex stage has no derivatives to choose
            // a mip level by.
            s.vertexExtra = "vec4 CustomPosition() {\n"
                            "    highp vec2 motion = textureLod(_CameraMotionVectorsTexture, in_TEXCOORD0.xy, 0.0).rg * _Amplitude;\n"
                            "    highp float len = length(motion);\n"
                            "    highp vec2 dir = len > 1e-6 ? motion / len : vec2(0.0, 1.0);\n"
                            "    highp vec2 local = in_POSITION0.xy * vec2(0.3 * min(len, 1.0), min(len, 1.0));\n"
                            "    highp vec2 turned = vec2(dir.y * local.x + dir.x * local.y, -dir.x * local.x + dir.y * local.y);\n"
                            "    return vec4(in_TEXCOORD0.xy * 2.0 - 1.0 + turned * _Scale.xy * 2.0, 0.0, 1.0);\n"
                            "}\n";
            // The shared depth functions read _ZBufferParams, so a shader that puts them in front
            // must list that uniform or it does not compile. In pass 1 the stored pair is unpacked
            // to a unit normal and then moved to 0..1 for display: a stored (0.5, 0.5) gives e =
            // 0, g = 2 and the normal (0, 0, 1), shown as (0.5, 0.5, 1).
            s.fragment = std::string(kDepthFunctions) +
                         "void main() {\n"
                         "#if PASS == 0\n"
                         "    out_Color = vec4(vec3(clamp(Linear01(texture(_CameraDepthTexture, v_UV).r) * _DepthScale, 0.0, 1.0)), 1.0);\n"
                         "#elif PASS == 1\n"
                         "#ifdef SOURCE_GBUFFER\n"
                         "    highp vec3 n = texture(_CameraGBufferTexture2, v_UV).xyz;\n"
                         "#else\n"
                         "    highp vec2 e = texture(_CameraDepthNormalsTexture, v_UV).xy * 3.5554 - 1.7777;\n"
                         "    highp float g = 2.0 / (dot(e, e) + 1.0);\n"
                         "    highp vec3 n = vec3(g * e, g - 1.0) * 0.5 + 0.5;\n"
                         "#endif\n"
                         "    out_Color = vec4(n, 1.0);\n"
                         "#elif PASS == 2\n"
                         "    out_Color = vec4(texture(_MainTex, v_UV).rgb * _Opacity, 1.0);\n"
                         "#elif PASS == 3\n"
                         "    highp vec2 m = texture(_CameraMotionVectorsTexture, v_UV).rg * _Amplitude;\n"
                         "    highp vec3 c = clamp(vec3(0.5 + m.x, 0.5 + m.y, 0.5 - m.x), 0.0, 1.0) * clamp(length(m), 0.0, 1.0);\n"
                         "    out_Color = vec4(mix(texture(_MainTex, v_UV).rgb, c, _Opacity), 1.0);\n"
                         "#else\n"
                         "    out_Color = vec4(1.0, 1.0, 1.0, _Opacity);\n"
                         "#endif\n"
                         "}\n";
            return s;
        }

        // Passes 0 to 2 estimate occlusion, 3 to 5 blur it over 3x3 texels, 6 darkens the image, 7
        // writes the occlusion as the alpha of black into two targets, and 8 shows it. The value
        // passed along is the amount of occlusion, 0 for open surfaces, which is why passes 6 and
        // 8 take one minus it.
        StackShader AmbientOcclusionShader()
        {
            StackShader s;
            s.name = "Hidden/Velto/PostFx/AmbientOcclusion";
            s.uniforms = {{"_Intensity", 'f'}, {"_Radius", 'f'}, {"_Downsample", 'f'}, {"_SampleCount", 'f'}, {"_FogParams", 'v'},
                          {"_ZBufferParams", 'v'}, {"_ProjectionParams", 'v'}};
            s.samplers = {"_MainTex", "_CameraDepthTexture", "_CameraDepthNormalsTexture", "_CameraGBufferTexture2", "_OcclusionTexture"};
            s.passes = Passes(9);
            // Pass 7 fills two targets at once and is drawn as a mesh whose vertices are already
            // in clip space, so the matrices must not touch it.
            s.passes[7].quadVertex = true;
            // There is no empty set here: FOG_OFF stands for "no fog". The text never tests it, so
            // that variant simply leaves the occlusion unfaded.
            s.keywordSets = {{"FOG_OFF"}, {"FOG_LINEAR"}, {"FOG_EXP"}, {"FOG_EXP2"}};
            // Taps spread around the point at growing distance and are flipped to the normal's
            // side. A tap counts when the scene there is over 1% nearer than the tap but by less
            // than four radii. With radius 0.5 and a tap at depth 10, a surface at 9.5 occludes,
            // while one at 7 is 3 away, beyond the limit of 2, and does not, which keeps distant
            // foreground from casting dark halos. Points from 0.999 of _ProjectionParams.z on
            // return 0. Linear fog from 10 to 30 halves the result at depth 20.
            s.fragment = std::string(kDepthFunctions) +
                         "#if PASS == 7\nlayout(location = 1) out highp vec4 out_Color1;\n#endif\n"
                         // Eye depth of a point on screen, by the pass's source.
                         "highp float EyeDepth(highp vec2 uv) {\n"
                         "#if PASS == 1\n"
                         "    highp vec2 zw = texture(_CameraDepthNormalsTexture, uv).zw;\n"
                         "    return dot(zw, vec2(1.0, 1.0 / 255.0)) * _ProjectionParams.z;\n"
                         "#else\n"
                         "    return LinearEye(texture(_CameraDepthTexture, uv).r);\n"
                         "#endif\n"
                         "}\n"
                         // View positions up to a fixed scale of x and y (planes stay planes).
                         "highp vec3 ViewPos(highp vec2 uv) { highp float z = EyeDepth(uv); return vec3((uv * 2.0 - 1.0) * z, z); }\n"
                         "highp float Occlusion() {\n"
                         "    highp vec3 p = ViewPos(v_UV);\n"
                         "    if (p.z >= _ProjectionParams.z * 0.999) return 0.0;\n"
                         "    highp vec3 n = normalize(cross(dFdx(p), dFdy(p)));\n"
                         "    if (n.z > 0.0) n = -n;\n"
                         "    int count = int(clamp(_SampleCount, 1.0, 16.0));\n"
                         "    highp float occluded = 0.0;\n"
                         "    for (int i = 0; i < count; ++i) {\n"
                         "        highp float a = float(i) * 2.39996 + 0.5;\n"
                         "        highp float r = sqrt((float(i) + 0.5) / float(count));\n"
                         "        highp vec3 d = normalize(vec3(cos(a) * r, sin(a) * r, sqrt(max(1.0 - r * r, 0.0)) - 0.5));\n"
                         "        if (dot(d, n) < 0.0) d = -d;\n"
                         "        highp vec3 q = p + d * _Radius * (float(i) + 1.0) / float(count);\n"
                         "        highp vec2 uv = (q.xy / q.z) * 0.5 + 0.5;\n"
                         "        highp float z = EyeDepth(uv);\n"
                         "        if (z < q.z - 0.01 * q.z && q.z - z < _Radius * 4.0) occluded += 1.0;\n"
                         "    }\n"
                         "    highp float ao = occluded / float(count) * _Intensity;\n"
                         "#if defined(FOG_LINEAR)\n"
                         "    ao *= clamp((_FogParams.z - p.z) / max(_FogParams.z - _FogParams.y, 1e-4), 0.0, 1.0);\n"
                         "#elif defined(FOG_EXP)\n"
                         "    ao *= exp(-_FogParams.x * p.z);\n"
                         "#elif defined(FOG_EXP2)\n"
                         "    ao *= exp(-(_FogParams.x * p.z) * (_FogParams.x * p.z));\n"
                         "#endif\n"
                         "    return clamp(ao, 0.0, 1.0);\n"
                         "}\n"
                         "highp float Blurred() {\n"
                         "    highp vec2 t = 1.0 / vec2(textureSize(_MainTex, 0));\n"
                         "    highp float sum = 0.0;\n"
                         "    for (int y = -1; y <= 1; ++y) for (int x = -1; x <= 1; ++x) sum += texture(_MainTex, v_UV + vec2(x, y) * t).r;\n"
                         "    return sum / 9.0;\n"
                         "}\n"
                         "void main() {\n"
                         "#if PASS <= 2\n"
                         "    out_Color = vec4(Occlusion());\n"
                         "#elif PASS <= 5\n"
                         "    out_Color = vec4(Blurred());\n"
                         "#elif PASS == 6\n"
                         "    out_Color = vec4(texture(_MainTex, v_UV).rgb * (1.0 - texture(_OcclusionTexture, v_UV).r), 1.0);\n"
                         "#elif PASS == 7\n"
                         "    highp float ao = texture(_OcclusionTexture, v_UV).r;\n"
                         "    out_Color = vec4(0.0, 0.0, 0.0, ao);\n"
                         "    out_Color1 = vec4(0.0, 0.0, 0.0, ao);\n"
                         "#else\n"
                         "    out_Color = vec4(vec3(1.0 - texture(_MainTex, v_UV).r), 1.0);\n"
                         "#endif\n"
                         "}\n";
            return s;
        }

        // Pass 6 packs normals and one minus the alpha of _CameraGBufferTexture1, pass 0 reads
        // that normal and marches the ray, pass 5 fetches the color at the hit, pass 2 blurs along
        // _Axis, and pass 1 joins the reflection with the image. Passes 3, 4, 7 and 8 copy their
        // source.
        StackShader ScreenSpaceReflectionShader()
        {
            StackShader s;
            s.name = "Hidden/Velto/PostFx/ScreenSpaceReflection";
            s.uniforms = {{"_RayStepSize", 'f'}, {"_AdditiveReflection", 'f'}, {"_MaxSteps", 'f'}, {"_ScreenEdgeFading", 'f'}, {"_ReflectionBlur", 'f'},
                          {"_MaxRayTraceDistance", 'f'}, {"_FadeDistance", 'f'}, {"_LayerThickness", 'f'}, {"_SSRMultiplier", 'f'},
                          {"_FresnelFade", 'f'}, {"_FresnelFadePower", 'f'}, {"_CurrentMipLevel", 'f'}, {"_ScreenSize", 'v'}, {"_ProjInfo", 'v'},
                          {"_Axis", 'v'}, {"_ZBufferParams", 'v'}, {"_ProjectToPixelMatrix", 'm'}, {"_WorldToCameraMatrix", 'm'}};
            s.samplers = {"_MainTex", "_CameraDepthTexture", "_CameraGBufferTexture1", "_CameraGBufferTexture2", "_NormalAndRoughnessTexture",
                          "_HitPointTexture", "_FinalReflectionTexture"};
            s.passes = Passes(9);
            // Pass 0 writes the hit's uv, a fade and 1 in w; w also ends the loop. A miss stays
            // all zero, so pass 5 multiplies by 0 and yields black. View z is negative ahead of
            // the camera: with the scene at -10 and a thickness of 0.5, a ray point at -10.3 hits
            // and one at -10.8 passes behind. The fade falls with distance marched, so a hit at
            // step 16 of 64 keeps 0.75 of its edge fade. The blur weighs its five taps 1, 2, 2, 2,
            // 1 and divides by their sum of 8.
            s.fragment = std::string(kDepthFunctions) +
                         // View position from the pixel and its eye depth (the camera looks down -z).
                         "highp vec3 ViewPos(highp vec2 uv) {\n"
                         "    highp float z = LinearEye(texture(_CameraDepthTexture, uv).r);\n"
                         "    return vec3((uv * _ScreenSize.xy * _ProjInfo.xy + _ProjInfo.zw) * z, -z);\n"
                         "}\n"
                         "highp vec4 Blur(highp vec2 axis) {\n"
                         "    highp vec2 t = axis / vec2(textureSize(_MainTex, 0)) * max(_ReflectionBlur, 0.1);\n"
                         "    return (texture(_MainTex, v_UV - 2.0 * t) + texture(_MainTex, v_UV - t) * 2.0 + texture(_MainTex, v_UV) * 2.0 +\n"
                         "            texture(_MainTex, v_UV + t) * 2.0 + texture(_MainTex, v_UV + 2.0 * t)) / 8.0;\n"
                         "}\n"
                         "void main() {\n"
                         "#if PASS == 6\n"
                         "    out_Color = vec4(texture(_CameraGBufferTexture2, v_UV).rgb, 1.0 - texture(_CameraGBufferTexture1, v_UV).a);\n"
                         "#elif PASS == 0\n"
                         "    highp vec3 p = ViewPos(v_UV);\n"
                         "    highp vec3 n = normalize(mat3(_WorldToCameraMatrix) * (texture(_NormalAndRoughnessTexture, v_UV).rgb * 2.0 - 1.0));\n"
                         "    highp vec3 r = normalize(reflect(normalize(p), n));\n"
                         "    int steps = int(clamp(_MaxSteps, 1.0, 64.0));\n"
                         "    highp float stepLength = _MaxRayTraceDistance / float(steps);\n"
                         "    highp vec4 hit = vec4(0.0);\n"
                         "    for (int i = 1; i <= steps && hit.w == 0.0; ++i) {\n"
                         "        highp vec3 q = p + r * stepLength * float(i);\n"
                         "        highp vec4 clip = _ProjectToPixelMatrix * vec4(q, 1.0);\n"
                         "        highp vec2 uv = clip.xy / clip.w / _ScreenSize.xy;\n"
                         "        if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0 || q.z > 0.0) break;\n"
                         "        highp float scene = -LinearEye(texture(_CameraDepthTexture, uv).r);\n"
                         "        if (q.z < scene && q.z > scene - _LayerThickness) {\n"
                         "            highp vec2 edge = min(uv, 1.0 - uv) / max(_ScreenEdgeFading, 1e-4);\n"
                         "            highp float fade = clamp(min(edge.x, edge.y), 0.0, 1.0) * (1.0 - clamp(float(i) / float(steps), 0.0, 1.0));\n"
                         "            hit = vec4(uv, fade, 1.0);\n"
                         "        }\n"
                         "    }\n"
                         "    out_Color = hit;\n"
                         "#elif PASS == 5\n"
                         "    highp vec4 hit = texture(_HitPointTexture, v_UV);\n"
                         "    out_Color = vec4(texture(_MainTex, hit.xy).rgb * hit.z, hit.z);\n"
                         "#elif PASS == 8 || PASS == 3\n"
                         "    out_Color = texture(_MainTex, v_UV);\n"
                         "#elif PASS == 2\n"
                         "    out_Color = Blur(_Axis.xy);\n"
                         "#elif PASS == 1\n"
                         "    highp vec4 source = texture(_MainTex, v_UV);\n"
                         "    highp vec4 reflection = texture(_FinalReflectionTexture, v_UV) * _SSRMultiplier;\n"
                         "    highp float fresnel = pow(clamp(1.0 - v_UV.y * _FresnelFade, 0.0, 1.0), _FresnelFadePower);\n"
                         "    highp vec3 blended = _AdditiveReflection > 0.5 ? source.rgb + reflection.rgb : mix(source.rgb, reflection.rgb, reflection.a * fresnel);\n"
                         "    out_Color = vec4(blended, source.a);\n"
                         "#else\n"
                         "    out_Color = texture(_MainTex, v_UV);\n"
                         "#endif\n"
                         "}\n";
            return s;
        }

        // Both passes mix the image toward _FogColor by eye depth. Pass 0 leaves points at 0.9999
        // of the depth range or beyond without fog, which spares the background; pass 1 fogs them
        // too.
        StackShader FogShader()
        {
            StackShader s;
            s.name = "Hidden/Velto/PostFx/Fog";
            s.uniforms = {{"_FogColor", 'v'}, {"_Density", 'f'}, {"_Start", 'f'}, {"_End", 'f'}, {"_ZBufferParams", 'v'}};
            s.samplers = {"_MainTex", "_CameraDepthTexture"};
            s.passes = Passes(2);
            // Under the empty set f stays 1 and the image comes out unchanged, so a missing fog
            // keyword means no fog rather than full fog.
            s.keywordSets = {{}, {"FOG_LINEAR"}, {"FOG_EXP"}, {"FOG_EXP2"}};
            // f is the share of the image that remains. Linear fog from 10 to 50 leaves 30 / 40 =
            // 0.75 at depth 20. With a density of 0.1 the two exponential forms meet at depth 10,
            // both at about 0.37, and part beyond it: at depth 20 they leave about 0.14 and 0.02.
            // The floor of 1e-4 avoids a division by zero when start and end coincide.
            s.fragment = std::string(kDepthFunctions) +
                         "void main() {\n"
                         "    highp vec4 source = texture(_MainTex, v_UV);\n"
                         "    highp float raw = texture(_CameraDepthTexture, v_UV).r;\n"
                         "    highp float d = LinearEye(raw);\n"
                         "    highp float f = 1.0;\n"
                         "#if defined(FOG_LINEAR)\n"
                         "    f = clamp((_End - d) / max(_End - _Start, 1e-4), 0.0, 1.0);\n"
                         "#elif defined(FOG_EXP)\n"
                         "    f = exp(-_Density * d);\n"
                         "#elif defined(FOG_EXP2)\n"
                         "    f = exp(-(_Density * d) * (_Density * d));\n"
                         "#endif\n"
                         "#if PASS == 0\n"
                         "    if (Linear01(raw) >= 0.9999) f = 1.0;\n"
                         "#endif\n"
                         "    out_Color = vec4(mix(_FogColor.rgb, source.rgb, f), source.a);\n"
                         "}\n";
            return s;
        }

        // Two effects share the passes. Passes 0 to 5 are the blur proper and run in that order:
        // pack velocity, shrink it while keeping the longest vector (1, 2 and 3), widen it to the
        // neighbouring tiles, then gather color along it. Passes 6 to 8 blend earlier frames: 6
        // compresses a frame into luma and chroma, 7 blends four compressed frames, 8 four plain
        // ones.
        StackShader MotionBlurShader()
        {
            StackShader s;
            s.name = "Hidden/Velto/PostFx/MotionBlur";
            s.uniforms = {{"_VelocityScale", 'f'}, {"_MaxBlurRadius", 'f'}, {"_RcpMaxBlurRadius", 'f'}, {"_TileMaxOffs", 'v'}, {"_TileMaxLoop", 'f'},
                          {"_LoopCount", 'f'}, {"_History1Weight", 'f'}, {"_History2Weight", 'f'}, {"_History3Weight", 'f'}, {"_History4Weight", 'f'},
                          {"_ZBufferParams", 'v'}};
            s.samplers = {"_MainTex", "_CompressSource", "_CameraMotionVectorsTexture", "_CameraDepthTexture", "_NeighborMaxTex", "_History1LumaTex", "_History2LumaTex",
                          "_History3LumaTex", "_History4LumaTex", "_History1ChromaTex", "_History2ChromaTex", "_History3ChromaTex", "_History4ChromaTex"};
            s.passes = Passes(9);
            // Writes luma and chroma to two targets in one draw of the clip-space quad, so it
            // bypasses the matrices.
            s.passes[6].quadVertex = true;
            s.mainTexProperty = false;
            // Pass 0 caps the velocity in pixels and packs it into 0..1: with a largest radius of
            // 20, (10, 0) is stored as (0.75, 0.5), and Unpack returns 10. Pass 1 alone unpacks,
            // so the later passes must read its output and not pass 0's. Pass 6 stores one chroma
            // value per pixel in a checkerboard, and Decode borrows the other from the right
            // neighbour. Red becomes y 0.25, co 0.5 and cg -0.25, and decodes to (1, 0, 0).
            // Blended frames are divided by 1 plus the weights, so zero weights give the source.
            s.fragment = std::string(kDepthFunctions) +
                         "#if PASS == 6\nlayout(location = 1) out highp vec4 out_Color1;\n#endif\n"
                         "highp vec2 Texel(highp sampler2D t) { return 1.0 / vec2(textureSize(t, 0)); }\n"
                         "highp vec2 Longer(highp vec2 a, highp vec2 b) { return dot(a, a) >= dot(b, b) ? a : b; }\n"
                         "highp vec2 Unpack(highp vec4 stored) { return (stored.rg * 2.0 - 1.0) * _MaxBlurRadius; }\n"
                         "highp vec3 Decode(highp sampler2D luma, highp sampler2D chroma, highp vec2 uv) {\n"
                         "    highp float y = texture(luma, uv).r;\n"
                         "    highp float here = texture(chroma, uv).r - 0.5;\n"
                         "    highp float there = texture(chroma, uv + vec2(Texel(chroma).x, 0.0)).r - 0.5;\n"
                         "    bool even = mod(floor(uv.x / Texel(chroma).x) + floor(uv.y / Texel(chroma).y), 2.0) < 0.5;\n"
                         "    highp float co = even ? here : there, cg = even ? there : here;\n"
                         "    return vec3(y + co - cg, y + cg, y - co - cg);\n"
                         "}\n"
                         "void main() {\n"
                         "#if PASS == 0\n"
                         "    highp vec2 size = vec2(textureSize(_CameraMotionVectorsTexture, 0));\n"
                         "    highp vec2 v = texture(_CameraMotionVectorsTexture, v_UV).rg * size * _VelocityScale;\n"
                         "    highp float len = length(v);\n"
                         "    if (len > _MaxBlurRadius) v *= _MaxBlurRadius / len;\n"
                         "    out_Color = vec4(v * _RcpMaxBlurRadius * 0.5 + 0.5, Linear01(texture(_CameraDepthTexture, v_UV).r), 0.0);\n"
                         "#elif PASS == 1\n"
                         "    highp vec2 t = Texel(_MainTex) * 0.5;\n"
                         "    highp vec2 m = Longer(Longer(Unpack(texture(_MainTex, v_UV + vec2(-t.x, -t.y))), Unpack(texture(_MainTex, v_UV + vec2(t.x, -t.y)))),\n"
                         "                          Longer(Unpack(texture(_MainTex, v_UV + vec2(-t.x, t.y))), Unpack(texture(_MainTex, v_UV + vec2(t.x, t.y)))));\n"
                         "    out_Color = vec4(m, 0.0, 0.0);\n"
                         "#elif PASS == 2\n"
                         "    highp vec2 t = Texel(_MainTex) * 0.5;\n"
                         "    highp vec2 m = Longer(Longer(texture(_MainTex, v_UV + vec2(-t.x, -t.y)).rg, texture(_MainTex, v_UV + vec2(t.x, -t.y)).rg),\n"
                         "                          Longer(texture(_MainTex, v_UV + vec2(-t.x, t.y)).rg, texture(_MainTex, v_UV + vec2(t.x, t.y)).rg));\n"
                         "    out_Color = vec4(m, 0.0, 0.0);\n"
                         "#elif PASS == 3\n"
                         "    highp vec2 t = Texel(_MainTex);\n"
                         "    highp vec2 m = vec2(0.0);\n"
                         "    int loops = int(_TileMaxLoop);\n"
                         "    for (int y = 0; y < loops; ++y) for (int x = 0; x < loops; ++x)\n"
                         "        m = Longer(m, texture(_MainTex, v_UV + (_TileMaxOffs.xy + vec2(x, y)) * t).rg);\n"
                         "    out_Color = vec4(m, 0.0, 0.0);\n"
                         "#elif PASS == 4\n"
                         "    highp vec2 t = Texel(_MainTex);\n"
                         "    highp vec2 m = vec2(0.0);\n"
                         "    for (int y = -1; y <= 1; ++y) for (int x = -1; x <= 1; ++x) m = Longer(m, texture(_MainTex, v_UV + vec2(x, y) * t).rg);\n"
                         "    out_Color = vec4(m, 0.0, 0.0);\n"
                         "#elif PASS == 5\n"
                         "    highp vec4 source = texture(_MainTex, v_UV);\n"
                         "    highp vec2 vmax = texture(_NeighborMaxTex, v_UV).rg;\n"
                         "    if (length(vmax) < 0.5) { out_Color = source; return; }\n"
                         "    highp vec2 step = vmax * Texel(_MainTex);\n"
                         "    int count = int(max(_LoopCount, 1.0)) * 2;\n"
                         "    highp vec3 sum = vec3(0.0);\n"
                         "    for (int i = 0; i < count; ++i) sum += texture(_MainTex, v_UV + step * ((float(i) + 0.5) / float(count) - 0.5)).rgb;\n"
                         "    out_Color = vec4(sum / float(count), source.a);\n"
                         "#elif PASS == 6\n"
                         // Drawn as a mesh, not blitted: its source comes as a global of its own.
                         "    highp vec3 c = texture(_CompressSource, v_UV).rgb;\n"
                         "    highp float co = dot(c, vec3(0.5, 0.0, -0.5)) + 0.5, cg = dot(c, vec3(-0.25, 0.5, -0.25)) + 0.5;\n"
                         "    bool even = mod(floor(gl_FragCoord.x) + floor(gl_FragCoord.y), 2.0) < 0.5;\n"
                         "    out_Color = vec4(dot(c, vec3(0.25, 0.5, 0.25)));\n"
                         "    out_Color1 = vec4(even ? co : cg);\n"
                         "#elif PASS == 7 || PASS == 8\n"
                         "    highp vec4 source = texture(_MainTex, v_UV);\n"
                         "#if PASS == 7\n"
                         "    highp vec3 h1 = Decode(_History1LumaTex, _History1ChromaTex, v_UV), h2 = Decode(_History2LumaTex, _History2ChromaTex, v_UV);\n"
                         "    highp vec3 h3 = Decode(_History3LumaTex, _History3ChromaTex, v_UV), h4 = Decode(_History4LumaTex, _History4ChromaTex, v_UV);\n"
                         "#else\n"
                         "    highp vec3 h1 = texture(_History1LumaTex, v_UV).rgb, h2 = texture(_History2LumaTex, v_UV).rgb;\n"
                         "    highp vec3 h3 = texture(_History3LumaTex, v_UV).rgb, h4 = texture(_History4LumaTex, v_UV).rgb;\n"
                         "#endif\n"
                         "    highp vec3 sum = source.rgb + h1 * _History1Weight + h2 * _History2Weight + h3 * _History3Weight + h4 * _History4Weight;\n"
                         "    out_Color = vec4(sum / (1.0 + _History1Weight + _History2Weight + _History3Weight + _History4Weight), source.a);\n"
                         "#endif\n"
                         "}\n";
            return s;
        }

        // Pass 0 follows the motion vectors, pass 1 assumes no motion, and pass 2 is a plain copy.
        // The first two write the same color to both targets, so one can be shown while the other
        // is kept as history for a later frame; the second output is therefore not declared for
        // pass 2.
        StackShader TaaShader()
        {
            StackShader s;
            s.name = "Hidden/Velto/PostFx/TemporalAntialiasing";
            s.uniforms = {{"_Jitter", 'v'}, {"_SharpenParameters", 'v'}, {"_FinalBlendParameters", 'v'}};
            s.samplers = {"_MainTex", "_HistoryTex", "_CameraMotionVectorsTexture"};
            s.passes = Passes(3);
            // The jitter is taken out of the current frame's coordinates, while history is fetched
            // at the unjittered point moved back by the motion. The clamp removes negative values
            // left by sharpening and stays under 65504, the largest half float, so an overflow
            // cannot enter the history and persist there. The weight is history's share: with
            // blend parameters (0.95, 0.85, 6000), a motion of 0.0001 gives 0.6 of the way, so
            // 0.89.
            s.fragment = "#if PASS != 2\nlayout(location = 1) out highp vec4 out_Color1;\n#endif\n"
                         "void main() {\n"
                         "#if PASS == 2\n"
                         "    out_Color = texture(_MainTex, v_UV);\n"
                         "#else\n"
                         "    highp vec2 uv = v_UV - _Jitter.xy;\n"
                         "    highp vec2 t = 1.0 / vec2(textureSize(_MainTex, 0));\n"
                         "    highp vec4 color = texture(_MainTex, uv);\n"
                         "    highp vec4 around = (texture(_MainTex, uv + vec2(t.x, 0.0)) + texture(_MainTex, uv - vec2(t.x, 0.0)) +\n"
                         "                         texture(_MainTex, uv + vec2(0.0, t.y)) + texture(_MainTex, uv - vec2(0.0, t.y))) * 0.25;\n"
                         "    color = clamp(color + (color - around) * _SharpenParameters.x, 0.0, 65000.0);\n"
                         "#if PASS == 0\n"
                         "    highp vec2 motion = texture(_CameraMotionVectorsTexture, v_UV).rg;\n"
                         "#else\n"
                         "    highp vec2 motion = vec2(0.0);\n"
                         "#endif\n"
                         "    highp vec4 history = texture(_HistoryTex, v_UV - motion);\n"
                         "    highp float weight = mix(_FinalBlendParameters.x, _FinalBlendParameters.y, clamp(length(motion) * _FinalBlendParameters.z, 0.0, 1.0));\n"
                         "    highp vec4 result = mix(color, history, weight);\n"
                         "    out_Color = result;\n"
                         "    out_Color1 = result;\n"
                         "#endif\n"
                         "}\n";
            return s;
        }

        // Turns the histogram into an exposure. Pass 0 moves the previous exposure, read from
        // _MainTex, toward the target; pass 1 takes the target at once and needs no previous
        // value; pass 2 draws the histogram as bars.
        StackShader EyeAdaptationShader()
        {
            StackShader s;
            s.name = "Hidden/Velto/PostFx/EyeAdaptation";
            // The histogram is a storage block in the fragment stage, which GLSL ES has from 3.10
            // on.
            s.version = "310 es";
            s.uniforms = {{"_Params", 'v'}, {"_Speed", 'v'}, {"_ScaleOffsetRes", 'v'}, {"_ExposureCompensation", 'f'}, {"_DebugWidth", 'f'},
                          {"velto_DeltaTime", 'v'}};
            s.samplers = {"_MainTex"};
            s.passes = Passes(3);
            // Without the keyword the key value is _ExposureCompensation; with it the key is
            // computed from the average luminance.
            s.keywordSets = {{}, {"AUTO_KEY_VALUE"}};
            // The counts are highp: a fragment stage's integers default to mediump, which does not hold
            // a screen's pixel counts (the mean came out as an empty histogram's).
            s.fragment = "layout(std430, binding = 0) readonly buffer _Histogram { highp uint bins[]; } histogram;\n"
                         // The mean luminance of the bins between the two percentiles.
                         "highp float AverageLuminance() {\n"
                         "    highp float total = 0.0;\n"
                         "    for (int i = 0; i < 64; ++i) total += float(histogram.bins[i]);\n"
                         "    highp float low = total * _Params.x, high = total * _Params.y, seen = 0.0, sum = 0.0, weight = 0.0;\n"
                         "    for (int i = 0; i < 64; ++i) {\n"
                         "        highp float count = float(histogram.bins[i]);\n"
                         "        highp float inRange = clamp(min(seen + count, high) - max(seen, low), 0.0, count);\n"
                         "        seen += count;\n"
                         "        highp float luminance = exp2((float(i) / 63.0 - _ScaleOffsetRes.y) / _ScaleOffsetRes.x);\n"
                         "        sum += luminance * inRange;\n"
                         "        weight += inRange;\n"
                         "    }\n"
                         "    return clamp(weight > 0.0 ? sum / weight : 0.18, _Params.z, _Params.w);\n"
                         "}\n"
                         "highp float TargetExposure() {\n"
                         "    highp float average = AverageLuminance();\n"
                         "#ifdef AUTO_KEY_VALUE\n"
                         "    highp float key = 1.03 - 2.0 / (2.0 + log2(average + 1.0) / log2(10.0));\n"
                         "#else\n"
                         "    highp float key = _ExposureCompensation;\n"
                         "#endif\n"
                         "    return key / average;\n"
                         "}\n"
                         "void main() {\n"
                         "#if PASS == 0\n"
                         "    highp float current = texture(_MainTex, v_UV).r;\n"
                         "    highp float target = TargetExposure();\n"
                         "    highp float speed = target > current ? _Speed.y : _Speed.x;\n"
                         "    out_Color = vec4(current + (target - current) * (1.0 - exp(-velto_DeltaTime.x * speed)));\n"
                         "#elif PASS == 1\n"
                         "    out_Color = vec4(TargetExposure());\n"
                         "#else\n"
                         "    highp uint most = 1u;\n"
                         "    for (int i = 0; i < 64; ++i) most = max(most, histogram.bins[i]);\n"
                         "    int bin = int(clamp(v_UV.x * 64.0, 0.0, 63.0));\n"
                         "    bool bar = v_UV.y < float(histogram.bins[bin]) / float(most);\n"
                         "    out_Color = bar ? vec4(1.0, 1.0, 1.0, 1.0) : vec4(0.0, 0.0, 0.0, 0.7);\n"
                         "#endif\n"
                         "}\n";
            return s;
        }

        // Pass 0 computes the circle of confusion, 1 steadies it over time, 2 puts it in the alpha
        // of the color, 3 to 6 gather the blur with one to four rings, and 7 smooths the result
        // with four taps half a texel out. Passes 3 to 6 depend on that alpha, so pass 2 has to
        // come before them.
        StackShader DepthOfFieldShader()
        {
            StackShader s;
            s.name = "Hidden/Velto/PostFx/DepthOfField";
            s.uniforms = {{"_Distance", 'f'}, {"_LensCoeff", 'f'}, {"_MaxCoC", 'f'}, {"_RcpMaxCoC", 'f'}, {"_RcpAspect", 'f'}, {"_TaaParams", 'v'},
                          {"_ZBufferParams", 'v'}};
            s.samplers = {"_MainTex", "_CameraDepthTexture", "_CoCTex"};
            s.passes = Passes(8);
            // With focus at 10, _LensCoeff 0.02 and _MaxCoC 0.02, a point at depth 20 gets 0.01,
            // stored as 0.75; pass 2 turns 0.75 back into 0.01. Focus is stored as 0.5 and nearer
            // points fall below it. The gather takes 7, 19, 37 or 61 samples and counts a tap if
            // the larger of its own and the centre's radius reaches across the offset, so a sharp
            // pixel still receives light from a blurred neighbour. The centre always counts, which
            // keeps the divisor above zero.
            s.fragment = std::string(kDepthFunctions) +
                         "const int kRings[4] = int[4](1, 2, 3, 4);\n"
                         "void main() {\n"
                         "#if PASS == 0\n"
                         // Signed confusion as a fraction of the height, stored as 0..1 of twice the largest.
                         "    highp float d = LinearEye(texture(_CameraDepthTexture, v_UV).r);\n"
                         "    highp float coc = (d - _Distance) * _LensCoeff / max(d, 1e-5);\n"
                         "    out_Color = vec4(clamp(coc * 0.5 * _RcpMaxCoC + 0.5, 0.0, 1.0));\n"
                         "#elif PASS == 1\n"
                         "    highp float current = texture(_CoCTex, v_UV).r;\n"
                         "    highp float history = texture(_MainTex, v_UV - _TaaParams.xy).r;\n"
                         "    out_Color = vec4(mix(current, history, _TaaParams.z));\n"
                         "#elif PASS == 2\n"
                         "    highp float coc = (texture(_CoCTex, v_UV).r * 2.0 - 1.0) * _MaxCoC;\n"
                         "    out_Color = vec4(texture(_MainTex, v_UV).rgb, coc);\n"
                         "#elif PASS <= 6\n"
                         "    highp vec4 centre = texture(_MainTex, v_UV);\n"
                         "    highp float radius = abs(centre.a);\n"
                         "    highp vec3 sum = centre.rgb;\n"
                         "    highp float count = 1.0;\n"
                         "    int rings = kRings[PASS - 3];\n"
                         "    for (int ring = 1; ring <= rings; ++ring)\n"
                         "        for (int i = 0; i < ring * 6; ++i) {\n"
                         "            highp float a = 6.2831853 * float(i) / float(ring * 6);\n"
                         "            highp vec2 o = vec2(cos(a), sin(a)) * float(ring) / float(rings) * _MaxCoC;\n"
                         "            highp vec4 tap = texture(_MainTex, v_UV + vec2(o.x * _RcpAspect, o.y));\n"
                         "            if (length(o) <= max(radius, abs(tap.a))) { sum += tap.rgb; count += 1.0; }\n"
                         "        }\n"
                         "    out_Color = vec4(sum / count, centre.a);\n"
                         "#else\n"
                         "    highp vec2 t = 0.5 / vec2(textureSize(_MainTex, 0));\n"
                         "    out_Color = (texture(_MainTex, v_UV + vec2(-t.x, -t.y)) + texture(_MainTex, v_UV + vec2(t.x, -t.y)) +\n"
                         "                 texture(_MainTex, v_UV + vec2(-t.x, t.y)) + texture(_MainTex, v_UV + vec2(t.x, t.y))) * 0.25;\n"
                         "#endif\n"
                         "}\n";
            return s;
        }
    }

    // Expands the nine effects in the order listed, which is also the order of the result, so a
    // caller that goes by position depends on it. A new effect needs its own function above and an
    // entry in this list.
    std::vector<ShaderAssetDescription> MakePostDepthShaderDescriptions()
    {
        std::vector<ShaderAssetDescription> shaders;
        for (const StackShader& shader : {CopyShader(), DebugViewsShader(), AmbientOcclusionShader(), ScreenSpaceReflectionShader(), FogShader(),
                                          MotionBlurShader(), TaaShader(), EyeAdaptationShader(), DepthOfFieldShader()})
            shaders.push_back(BuildStackShader(shader));
        return shaders;
    }
}
