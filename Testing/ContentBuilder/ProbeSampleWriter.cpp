/*
 * Builds two test quads, one lit by light probes and one by a lightmap, together with everything
 * they refer to. The shader descriptions come from GLSL text, and the probe network, lightmap and
 * second mesh are computed in memory. AddProbeSampleObjects must run first: it creates the
 * objects, fills the materials, mesh and lightmap, writes the scene side, and leaves its pointers
 * in a ProbeSample. AddProbeSampleAssets then takes that ProbeSample and writes the shared assets
 * under the same local ids that the scene's references were mapped to. The shader objects and the
 * light probe object only give references an instance id; their stored contents come from
 * descriptions and from StoredLightProbes.
 */
#include "Testing/ContentBuilder/ProbeSampleWriter.h"

#include <cstring>
#include <tuple>
#include <vector>

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Testing/ContentBuilder/SampleObjects.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"
#include "Testing/SerializedWriter/StoredLightProbes.h"

namespace contentbuilder
{
    namespace
    {
        // Sequential offsets for the parameter list: 64 bytes a matrix, 16 a vector.
        std::vector<ShaderParameterDescription> ProbeSampleParameters(const std::vector<std::pair<std::string, bool>>& names)
        {
            // List order decides the layout. For the probe-lit shader the two matrices land at 0
            // and 64, velto_SHAr at 128, velto_SHAg at 144, and so on up to velto_SHC at 224.
            std::vector<ShaderParameterDescription> parameters;
            int32_t offset = 0;
            for (const auto& [name, matrix] : names)
            {
                // The last value is 4 for a matrix and 0 for a vector, and must agree with the 64
                // or 16 bytes added below, or the next parameter would overlap this one or leave a
                // gap.
                parameters.push_back({name, offset, 4, matrix ? 4 : 0});
                offset += matrix ? 64 : 16;
            }
            return parameters;
        }

        // Both stages come from this one text, selected by VERTEX or FRAGMENT. The shared uniforms
        // stand outside the #ifdef blocks so that their types and precisions match in both stages,
        // as GLSL ES requires when linking. The fragment stage sums the harmonics in three parts:
        // the constant and linear terms through n with w = 1, four quadratic products (xy, yz, zz,
        // zx) through b, and the last through x*x - y*y. The max keeps a negative sum from
        // reaching the output. The uniform names must match the parameter list in
        // MakeProbeLitShaderDescription.
        const char kProbeLitProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform mediump vec4 velto_SHAr;\n"
            "uniform mediump vec4 velto_SHAg;\n"
            "uniform mediump vec4 velto_SHAb;\n"
            "uniform mediump vec4 velto_SHBr;\n"
            "uniform mediump vec4 velto_SHBg;\n"
            "uniform mediump vec4 velto_SHBb;\n"
            "uniform mediump vec4 velto_SHC;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in mediump vec3 in_NORMAL0;\n"
            "out mediump vec3 v_Normal;\n"
            "void main()\n"
            "{\n"
            "    v_Normal = mat3(velto_ObjectToWorld) * in_NORMAL0;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "in mediump vec3 v_Normal;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main()\n"
            "{\n"
            "    mediump vec4 n = vec4(normalize(v_Normal), 1.0);\n"
            "    mediump vec3 linear = vec3(dot(velto_SHAr, n), dot(velto_SHAg, n), dot(velto_SHAb, n));\n"
            "    mediump vec4 b = n.xyzz * n.yzzx;\n"
            "    mediump vec3 quadratic = vec3(dot(velto_SHBr, b), dot(velto_SHBg, b), dot(velto_SHBb, b));\n"
            "    mediump vec3 albedo = vec3(1.0);\n"
            "    out_Color = vec4(albedo * max(linear + quadratic + velto_SHC.rgb * (n.x * n.x - n.y * n.y), vec3(0.0)), 1.0);\n"
            "}\n"
            "#endif\n";

        // The lightmap coordinate is uv1 times velto_LightmapST.xy plus velto_LightmapST.zw, so
        // the value (1, 1, 0, 0) set on the renderer leaves uv1 unchanged. No light or normal
        // enters the result; the texel's rgb is the output. The sampler is declared in the
        // fragment stage alone, the only one that reads it.
        const char kLightmappedProgram[] =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp vec4 velto_LightmapST;\n"
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in highp vec4 in_TEXCOORD1;\n"
            "out highp vec2 v_LightmapUV;\n"
            "void main()\n"
            "{\n"
            "    v_LightmapUV = in_TEXCOORD1.xy * velto_LightmapST.xy + velto_LightmapST.zw;\n"
            "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform mediump sampler2D velto_Lightmap;\n"
            "in highp vec2 v_LightmapUV;\n"
            "layout(location = 0) out mediump vec4 out_Color;\n"
            "void main() { out_Color = vec4(texture(velto_Lightmap, v_LightmapUV).rgb, 1.0); }\n"
            "#endif\n";

        // Wraps one program as a shader with one subshader, one pass and one variant. The
        // description is built from the inside out because push_back copies: the variant has to be
        // complete before it goes into the pass, and the pass before it goes into the subshader.
        ShaderAssetDescription ProbeSampleShader(const char* name, const char* program, const std::vector<std::pair<int32_t, int32_t>>& channels,
                                                 const std::vector<std::pair<std::string, bool>>& parameters,
                                                 const std::vector<ShaderTextureDescription>& textures)
        {
            ShaderAssetDescription description;
            description.name = name;
            description.platforms = {9, 5};
            ShaderVariantDescription variant;
            variant.programText = program;
            variant.channels = channels;
            variant.parameters = ProbeSampleParameters(parameters);
            variant.textures = textures;
            ShaderPassDescription base;
            base.name = "FORWARD";
            base.tags = {{"LIGHTMODE", "FORWARDBASE"}};
            base.variants.push_back(variant);
            ShaderSubShaderDescription subShader;
            subShader.tags = {{"RenderType", "Opaque"}, {"QUEUE", "Geometry"}};
            subShader.passes.push_back(base);
            description.subShaders.push_back(subShader);
            return description;
        }

        // ---- The light probes as stored ------------------------------------------------------------

        using ProbeSampleVector = serializedwriter::StoredProbeVector;
        using ProbeSampleCell = serializedwriter::StoredProbeCell;
        using ProbeSampleSH = serializedwriter::StoredProbeSH;
        using ProbeSampleProbes = serializedwriter::StoredLightProbes;

        // Turns a stored position into the vector type that the cell geometry is computed with.
        // The index is not checked, so the probe must already have been appended.
        Vector3f ProbeSampleVertex(const ProbeSampleProbes& probes, int32_t index)
        {
            const ProbeSampleVector& p = probes.positions[size_t(index)];
            return Vector3f(p.x, p.y, p.z);
        }

        // The ray counterpart of ProbeSampleVertex; rays and positions share their index, so both
        // arrays have to be filled in the same order.
        Vector3f ProbeSampleRay(const ProbeSampleProbes& probes, int32_t index)
        {
            const ProbeSampleVector& r = probes.rays[size_t(index)];
            return Vector3f(r.x, r.y, r.z);
        }

        // The inner tetrahedron: its matrix takes (P - probe 3) to the weights of probes 0, 1 and 2.
        ProbeSampleCell ProbeSampleInnerCell(const ProbeSampleProbes& probes)
        {
            // The neighbour links are cell indices and rely on MakeProbeSampleProbes storing this
            // cell at 0 and the hull cell opposite vertex k at 1 + k.
            ProbeSampleCell cell;
            for (int k = 0; k < 4; ++k)
            {
                cell.indices[k] = k;
                cell.neighbors[k] = 1 + k;  // the hull cell over the face opposite vertex k
            }
            const Vector3f p3 = ProbeSampleVertex(probes, 3);
            const Vector3f a = ProbeSampleVertex(probes, 0) - p3, b = ProbeSampleVertex(probes, 1) - p3, c = ProbeSampleVertex(probes, 2) - p3;
            // Six times the signed volume of the tetrahedron, which must not be zero, so the four
            // probes may not lie in one plane. For the sample's probes a = (-3, -3, -2), b = (3,
            // -3, -2) and c = (0, -6, 0), which gives 72.
            const float volume = Dot(a, Cross(b, c));
            // Each row is perpendicular to two of the edges and gives 1 along the third, so it
            // reads off one weight; the fourth weight is 1 minus the other three. The first row is
            // (-12, 0, -18) / 72, and at the quad's centre, where P - probe 3 is (0, -3, -1), it
            // gives 18 / 72 = 0.25. Dividing by the signed volume makes the result independent of
            // the probes' winding.
            const Vector3f rows[3] = {Cross(b, c) / volume, Cross(c, a) / volume, Cross(a, b) / volume};
            for (int r = 0; r < 3; ++r)
            {
                cell.matrix.e[r][0] = rows[r].x;
                cell.matrix.e[r][1] = rows[r].y;
                cell.matrix.e[r][2] = rows[r].z;
            }
            return cell;
        }

        // The cubic hull cell over the face opposite vertex k of the inner tetrahedron, wound so that
        // (v1 - v0) x (v2 - v0) points into the hull: its rows hold the monic cubic in t whose root
        // pushes the face along the hull rays through P. Neighbour j is the hull cell across the edge
        // opposite the face's vertex j, the one over the face opposite that vertex.
        ProbeSampleCell ProbeSampleHullCell(const ProbeSampleProbes& probes, int opposite)
        {
            // The three remaining vertices in ascending order; their winding is still arbitrary
            // here and is settled by the test below.
            int32_t face[3];
            int n = 0;
            for (int k = 0; k < 4; ++k)
                if (k != opposite)
                    face[n++] = k;
            // Points from the face towards the vertex left out, and so gives the side on which the
            // inner tetrahedron lies.
            const Vector3f inside = ProbeSampleVertex(probes, opposite) - ProbeSampleVertex(probes, face[0]);
            // Swapping two vertices reverses the face normal. For the face opposite vertex 3, the
            // order 0, 1, 2 gives the normal (0, -12, -18), whose dot product with the inside
            // vector (3, 3, 2) is -72, so the face becomes 0, 2, 1.
            if (Dot(Cross(ProbeSampleVertex(probes, face[1]) - ProbeSampleVertex(probes, face[0]),
                          ProbeSampleVertex(probes, face[2]) - ProbeSampleVertex(probes, face[0])),
                    inside) < 0.0f)
                std::swap(face[1], face[2]);
            // Indices and neighbours are both read from the face after the swap; taking either
            // from the earlier order would pair a vertex with the wrong edge.
            ProbeSampleCell cell;
            for (int j = 0; j < 3; ++j)
            {
                cell.indices[j] = face[j];
                cell.neighbors[j] = 1 + face[j];
            }
            // A hull cell has three probes, so the fourth index is -1, and the fourth neighbour
            // leads back to the inner tetrahedron at cell 0.
            cell.indices[3] = -1;
            cell.neighbors[3] = 0;
            // At parameter t each face vertex stands at v + t r, so the face's edges are e1 + t f1
            // and e2 + t f2. Their cross product is the moving normal n(t), quadratic in t.
            const Vector3f v0 = ProbeSampleVertex(probes, face[0]);
            const Vector3f r0 = ProbeSampleRay(probes, face[0]);
            const Vector3f e1 = ProbeSampleVertex(probes, face[1]) - v0, e2 = ProbeSampleVertex(probes, face[2]) - v0;
            const Vector3f f1 = ProbeSampleRay(probes, face[1]) - r0, f2 = ProbeSampleRay(probes, face[2]) - r0;
            // n(t) = n0 + t n1 + t^2 n2; the equation n(t) . (P - v0 - t r0) = 0 divided by its t^3 factor.
            const Vector3f n0 = Cross(e1, e2), n1 = Cross(e1, f2) + Cross(f1, e2), n2 = Cross(f1, f2);
            // The t^3 coefficient, equal to minus the triple product of the face's three rays. It
            // is a divisor below, so those rays must be linearly independent; they are here, as
            // they run from a point inside the tetrahedron to three of its corners.
            const float lead = -Dot(n2, r0);
            const Vector3f normals[3] = {n2, n1, n0};
            // Rows 0, 1 and 2 hold the coefficients of t^2, t and 1, each a dot product with P
            // plus a constant. For the face opposite vertex 3 and P = (-6, 1.25, -2), which is
            // probe 0 moved out by one whole ray, they come to 1, -1 and -1. The cubic t^3 + t^2 -
            // t - 1 has the single positive root t = 1, as expected.
            const float constants[3] = {-Dot(n2, v0) - Dot(n1, r0), -Dot(n1, v0) - Dot(n0, r0), -Dot(n0, v0)};
            for (int r = 0; r < 3; ++r)
            {
                cell.matrix.e[r][0] = normals[r].x / lead;
                cell.matrix.e[r][1] = normals[r].y / lead;
                cell.matrix.e[r][2] = normals[r].z / lead;
                cell.matrix.e[r][3] = constants[r] / lead;
            }
            return cell;
        }

        // Four probes whose centroid is the probe-lit quad's centre: two at z = -1 lit red, two at
        // z = +1 lit blue, spread wide so that the tetrahedron holds the whole quad.
        ProbeSampleProbes MakeProbeSampleProbes()
        {
            // At z = 0 the tetrahedron's cross-section is a square reaching 1.5 either side of the
            // centre in x and y. The quad, with corners at 1 scaled by 0.8, reaches only 0.8, so
            // its whole surface takes its lighting from the inner cell.
            const float x = kProbeLitQuadPosition[0], y = kProbeLitQuadPosition[1];
            const Vector3f positions[4] = {Vector3f(x - 3, y, -1), Vector3f(x + 3, y, -1), Vector3f(x, y - 3, 1), Vector3f(x, y + 3, 1)};
            const Vector3f centre(x, y, 0);
            ProbeSampleProbes probes;
            probes.name = "ProbeSampleProbes";
            for (const Vector3f& p : positions)
            {
                probes.positions.push_back({p.x, p.y, p.z});
                // The hull ray runs from the centre out through the probe, so moving a hull face
                // along its rays scales it about the centre and keeps it parallel to itself.
                const Vector3f ray = p - centre;
                probes.rays.push_back({ray.x, ray.y, ray.z});
                // The lighting in shader form: the band-0 term alone is the colour at every normal.
                ProbeSampleSH sh;
                // Coefficients are stored channel after channel, so index 0 is red's first and
                // twice the coefficient count is blue's first. The z = -1 probes take the red
                // slot, the others the blue one.
                sh.sh[p.z < 0 ? 0 : 2 * SphericalHarmonicsL2::kCoefficientCount] = 200.0f / 255.0f;
                probes.baked.push_back(sh);
                // One default occlusion entry for each probe, so that positions, rays, baked
                // lighting and occlusion stay the same length.
                probes.occlusion.emplace_back();
            }
            // The cells come last because they read the finished positions and rays, and in this
            // order because the neighbour links name them by index: the inner cell at 0, then the
            // hull cells at 1 to 4.
            probes.cells.push_back(ProbeSampleInnerCell(probes));
            for (int k = 0; k < 4; ++k)
                probes.cells.push_back(ProbeSampleHullCell(probes, k));
            return probes;
        }

        // Fills a 4 by 4 texture with one colour, so the lit quad shows the same value whichever
        // texel its uv reaches. Returns false if the storage cannot be set up or the pixels cannot
        // be accessed.
        bool MakeProbeSampleLightmap(Texture2D& texture)
        {
            texture.Reset();
            if (!texture.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1))
                return false;
            texture.SetName("ProbeSampleLightmap");
            texture.GetSettingsForWrite().m_FilterMode = 0;
            texture.GetSettingsForWrite().m_WrapU = texture.GetSettingsForWrite().m_WrapV = texture.GetSettingsForWrite().m_WrapW = 1;
            ImageReference pixels;
            if (!texture.GetWritableImageReference(pixels, 0, 0))
                return false;
            static const uint8_t kLightmapColour[4] = {64, 192, 64, 255};
            // Each row is addressed through its own pointer, so nothing here assumes that rows
            // follow one another without padding; within a row a texel is 4 bytes.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    std::memcpy(pixels.GetRowPtr(y) + x * 4, kLightmapColour, 4);
            return true;
        }

        // The sample's quad with a second uv set, for the lightmap, equal to the first.
        void BuildLightmappedQuad(Mesh& quad)
        {
            quad.SetName("LightmappedQuad");
            const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0) |
                                      (1u << kShaderChannelTexCoord1);
            // Sets the vertex count and channel layout, which has to come before the channel
            // pointers are taken below.
            quad.ResizeVertices(4, channels);
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            VertexData& data = quad.GetWritableSharedData().m_VertexData;
            for (uint32_t v = 0; v < 4; ++v)
            {
                const float position[3] = {corners[v][0], corners[v][1], 0.0f};
                const float normal[3] = {0.0f, 0.0f, -1.0f};
                // Maps corner coordinates from -1..1 to 0..1, so the corner (-1, 1) gets the uv
                // (0, 1).
                const float uv[2] = {(corners[v][0] + 1.0f) / 2.0f, (corners[v][1] + 1.0f) / 2.0f};
                std::memcpy(data.GetChannelPointer(kShaderChannelVertex, v), position, sizeof(position));
                std::memcpy(data.GetChannelPointer(kShaderChannelNormal, v), normal, sizeof(normal));
                std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord0, v), uv, sizeof(uv));
                std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord1, v), uv, sizeof(uv));
            }
            // Two triangles wound to face -Z.
            const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
            SharedMeshData& shared = quad.GetWritableSharedData();
            shared.m_IndexFormat = kIndexFormat16;
            // The buffer is sized in bytes, 12 for six 16-bit indices. It starts uninitialised, so
            // the copy that follows must fill all of it.
            shared.m_IndexBuffer.resize_uninitialized(sizeof(indices));
            std::memcpy(shared.m_IndexBuffer.data(), indices, sizeof(indices));
            shared.m_SubMeshes[0].indexCount = 6;
            // The vertex range and the bounds are derived from the indices and positions written
            // above, so both calls must come after those writes.
            quad.RecalculateSubMeshVertexRange(0);
            quad.RecalculateBounds();
            quad.SetIsReadable(true);
        }
    }

    ShaderAssetDescription MakeProbeLitShaderDescription()
    {
        // The parameters are listed in buffer order, since their offsets are assigned by position
        // in this list; the names are those the program declares.
        return ProbeSampleShader("Sample/ProbeLit", kProbeLitProgram, {{0, 0}, {1, 1}},
                                 {{"velto_ObjectToWorld", true}, {"velto_MatrixVP", true}, {"velto_SHAr", false}, {"velto_SHAg", false},
                                  {"velto_SHAb", false}, {"velto_SHBr", false}, {"velto_SHBg", false}, {"velto_SHBb", false}, {"velto_SHC", false}},
                                 {});
    }

    ShaderAssetDescription MakeLightmappedShaderDescription()
    {
        // The second vertex channel differs from the probe-lit shader's because this program reads
        // in_TEXCOORD1 where that one reads in_NORMAL0.
        return ProbeSampleShader("Sample/Lightmapped", kLightmappedProgram, {{0, 0}, {5, 5}},
                                 {{"velto_ObjectToWorld", true}, {"velto_MatrixVP", true}, {"velto_LightmapST", false}}, {{"velto_Lightmap", 0, 2}});
    }

    // Both quadMeshID and the ids taken from the new objects are instance ids. localID is advanced
    // as objects join the scene, so the caller can go on numbering from it. After a false return
    // the sample may be partly filled and some objects may already be in the scene.
    bool AddProbeSampleObjects(const std::function<Object*(const TypeRecord*)>& make, int32_t quadMeshID, serializedwriter::SerializedFileWriter& level,
                               int32_t levelShared, int64_t& localID, ProbeSample& sample, std::string& error)
    {
        sample.probeLitShader = make(TYPEOF(Shader));
        sample.lightmappedShader = make(TYPEOF(Shader));
        sample.probeLitMaterial = static_cast<Material*>(make(TYPEOF(Material)));
        sample.lightmappedMaterial = static_cast<Material*>(make(TYPEOF(Material)));
        sample.lightmappedQuad = static_cast<Mesh*>(make(TYPEOF(Mesh)));
        sample.lightmap = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
        sample.lightProbes = make(TYPEOF(LightProbes));
        sample.lightmapSettings = static_cast<LightmapSettings*>(make(TYPEOF(LightmapSettings)));
        GameObject* probeLit = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        GameObject* lightmapped = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        // All the objects are requested first and tested once here, so nothing is filled in or
        // written to the scene when one of the classes is unavailable.
        if (sample.probeLitShader == nullptr || sample.lightmappedShader == nullptr || sample.probeLitMaterial == nullptr ||
            sample.lightmappedMaterial == nullptr || sample.lightmappedQuad == nullptr || sample.lightmap == nullptr || sample.lightProbes == nullptr ||
            sample.lightmapSettings == nullptr || probeLit == nullptr || lightmapped == nullptr)
        {
            error = "the probe sample's classes are not registered";
            return false;
        }
        // Still empty here; AddProbeSampleAssets fills it. It is held in the sample because the
        // raw probe object is given only a plain pointer to it.
        sample.lightProbesTree = std::make_shared<TypeTree>();
        if (!MakeProbeSampleLightmap(*sample.lightmap))
        {
            error = "cannot make the probe sample's lightmap";
            return false;
        }
        SetUpSampleMaterial(*sample.probeLitMaterial, "ProbeLitMaterial", static_cast<Shader*>(sample.probeLitShader), level, levelShared,
                            kProbeLitMaterialLocalID);
        SetUpSampleMaterial(*sample.lightmappedMaterial, "LightmappedMaterial", static_cast<Shader*>(sample.lightmappedShader), level, levelShared,
                            kLightmappedMaterialLocalID);
        BuildLightmappedQuad(*sample.lightmappedQuad);
        // Tells the scene file that references to these objects lead to the shared assets file at
        // these local ids. AddProbeSampleAssets has to store the objects under the same ids, or
        // the scene's references would miss them.
        level.MapObjectToFile(sample.lightmappedQuad->GetInstanceID(), levelShared, kLightmappedQuadMeshLocalID);
        level.MapObjectToFile(sample.lightmap->GetInstanceID(), levelShared, kProbeSampleLightmapLocalID);
        level.MapObjectToFile(sample.lightProbes->GetInstanceID(), levelShared, kProbeSampleLightProbesLocalID);

        const float scale = kProbeSampleQuadScale;
        // One row for each quad, so both go through the same placing code; position points at
        // three floats and mesh is an instance id.
        struct Placed
        {
            GameObject* go;
            const char* name;
            const float* position;
            int32_t mesh;
            Material* material;
            bool lightmapped;
        };
        const Placed placed[2] = {{probeLit, "ProbeLit", kProbeLitQuadPosition, quadMeshID, sample.probeLitMaterial, false},
                                  {lightmapped, "Lightmapped", kLightmappedQuadPosition, sample.lightmappedQuad->GetInstanceID(), sample.lightmappedMaterial,
                                   true}};
        for (const Placed& object : placed)
        {
            // A new renderer blends the light probes (light-probe usage 1).
            MeshRenderer* renderer = AddPlacedMeshRenderer(*object.go, object.name, Vector3f(object.position[0], object.position[1], object.position[2]),
                                                           Quaternionf::identity, Vector3f(scale, scale, scale), object.mesh,
                                                           object.material->GetInstanceID(), make);
            if (renderer == nullptr)
            {
                error = "the probe sample's renderer classes are not registered";
                return false;
            }
            // Only the second quad gets a lightmap slot. Index 0 is the single entry given to the
            // scene's lightmap settings below; the probe-lit renderer keeps its default.
            if (object.lightmapped)
            {
                renderer->SetLightmapIndex(0, 0);
                renderer->SetLightmapST(0, Vector4f(1, 1, 0, 0));
            }
            AddActiveGameObject(level, *object.go, localID);
        }

        // The scene's lightmap settings: lightmap 0 (non-directional) and the light probes.
        LightmapSettings& settings = *sample.lightmapSettings;
        // Reset comes first, as it would otherwise undo the values set after it.
        settings.Reset();
        settings.SetLightmapsMode(0);
        LightmapData lightmap;
        lightmap.m_Lightmap = sample.lightmap->GetInstanceID();
        settings.SetLightmaps(&lightmap, 1);
        settings.SetLightProbesID(sample.lightProbes->GetInstanceID());
        // The settings are the last object added here, and the increment leaves localID at the
        // next free id.
        level.AddObject(settings, localID++);
        return true;
    }

    // Needs a sample from a successful AddProbeSampleObjects, since the pointers are used without
    // a check. Both shaderTree and the sample's own tree are handed over by address, so they must
    // stay alive as long as the writer uses them.
    void AddProbeSampleAssets(const ProbeSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload, const TypeTree& shaderTree)
    {
        for (const auto& [shaderObject, shaderLocalID, description] :
             {std::tuple{sample.probeLitShader, kProbeLitShaderLocalID, MakeProbeLitShaderDescription()},
              std::tuple{sample.lightmappedShader, kLightmappedShaderLocalID, MakeLightmappedShaderDescription()}})
        {
            // File 0 stands for the shared assets file itself, where the scene used levelShared
            // for the same objects. The mapping is made before the materials that refer to the
            // shaders are added.
            shared.MapObjectToFile(shaderObject->GetInstanceID(), 0, shaderLocalID);
            serializedwriter::RawObject shader;
            shader.localID = shaderLocalID;
            shader.classID = ClassID::Shader;
            shader.data = WriteShaderObjectData(description);
            shader.tree = &shaderTree;
            shared.AddRawObject(shader);
        }
        shared.AddObject(*sample.probeLitMaterial, kProbeLitMaterialLocalID);
        shared.AddObject(*sample.lightmappedMaterial, kLightmappedMaterialLocalID);
        shared.AddObject(*sample.lightmappedQuad, kLightmappedQuadMeshLocalID);
        shared.AddObject(*sample.lightmap, kProbeSampleLightmapLocalID);

        // The light probes, written from their stored form; the object made for them stands for them
        // in references.
        ProbeSampleProbes probes = MakeProbeSampleProbes();
        // The layout is generated from the same structure that is written below, so the stored
        // type tree and the stored bytes describe the same fields.
        GenerateTypeTreeOf(probes, *sample.lightProbesTree, kTransferReadWriteFromSerializedFile);
        serializedwriter::RawObject raw;
        raw.localID = kProbeSampleLightProbesLocalID;
        raw.classID = ClassID::LightProbes;
        raw.tree = sample.lightProbesTree.get();
        shared.MapObjectToFile(sample.lightProbes->GetInstanceID(), 0, kProbeSampleLightProbesLocalID);
        // The callback holds its own copy of the probes, so it does not depend on this function's
        // local still existing when it is called. It is mutable so that the transfer can take that
        // copy as a non-const object.
        shared.AddWrittenObject(raw, [probes](StreamWriteTransfer& transfer) mutable { TransferRoot(transfer, probes); });

        for (Object* asset : {static_cast<Object*>(sample.lightmappedQuad), static_cast<Object*>(sample.lightmap), sample.lightProbes,
                              sample.probeLitShader, sample.lightmappedShader, static_cast<Object*>(sample.probeLitMaterial),
                              static_cast<Object*>(sample.lightmappedMaterial)})
            preload.GetAssets().push_back(PPtr<Object>(asset));
    }
}
