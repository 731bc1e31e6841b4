// The light probes asset and the cell walk: the event every transfer pass raises, the stored form
// (occlusion lists of other lengths included), the realtime coefficients, the probe-set lookups,
// refused damaged assets, and the walk through inner tetrahedra and hull cells.
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightProbeInterpolation.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/CachedReader.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/MemoryCacheStreams.h"
#include "Runtime/Serialize/ObjectCopy.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"
#include "Testing/SerializedWriter/StoredLightProbes.h"

namespace
{
    // The counter is a global because the callback registered in SetUp is a plain function with no
    // object behind it. Loading an asset transfers it and so counts too, which is why tests that
    // load first set this back to 0 before they measure.
    int s_ProbeEvents = 0;
    void CountProbeEvent() { ++s_ProbeEvents; }

    SphericalHarmonicsL2 ProbeConstantSH(float value)
    {
        SphericalHarmonicsL2 sh;
        for (float& c : sh.sh)
            c = value;
        return sh;
    }

    // Each half is spread over its eight bytes with the lowest byte first: ProbeHash(20, 1) gives
    // bytes[0] = 20, bytes[8] = 1 and zeros elsewhere. The order test below depends on this
    // layout.
    Hash128 ProbeHash(uint64_t low, uint64_t high)
    {
        Hash128 hash;
        for (int i = 0; i < 8; ++i)
        {
            hash.bytes[i] = uint8_t(low >> (8 * i));
            hash.bytes[8 + i] = uint8_t(high >> (8 * i));
        }
        return hash;
    }

    // The inner tetrahedron over four probes: the matrix takes (P - probe 3) to the weights of probes
    // 0, 1 and 2.
    Tetrahedron InnerCell(const LightProbeData& data, const std::array<int32_t, 4>& indices, const std::array<int32_t, 4>& neighbors)
    {
        Tetrahedron cell;
        std::copy(indices.begin(), indices.end(), cell.indices);
        std::copy(neighbors.begin(), neighbors.end(), cell.neighbors);
        // Probe 3 is the origin of the cell's coordinates. Its own weight is not stored; it is
        // what the other three leave of 1.
        const Vector3f& p3 = data.m_Positions[size_t(indices[3])];
        const Vector3f a = data.m_Positions[size_t(indices[0])] - p3;
        const Vector3f b = data.m_Positions[size_t(indices[1])] - p3;
        const Vector3f c = data.m_Positions[size_t(indices[2])] - p3;
        // The signed triple product. Dividing the rows by it cancels the sign, so either vertex
        // order works, but four probes in one plane would make it 0 and the rows infinite or NaN.
        const float volume = Dot(a, Cross(b, c));
        // Each row gives 1 for its own edge and 0 for the other two. For the corner tetrahedron
        // below, row 0 is (-1, -1, -1); at P = (0.1, 0.2, 0.3), P - probe 3 is (0.1, 0.2, -0.7)
        // and the weight of probe 0 is 0.4.
        const Vector3f rows[3] = {Cross(b, c) / volume, Cross(c, a) / volume, Cross(a, b) / volume};
        // Column 3 is not written: the offset is already covered by subtracting probe 3 from the
        // position.
        for (int r = 0; r < 3; ++r)
        {
            cell.matrix.e[r][0] = rows[r].x;
            cell.matrix.e[r][1] = rows[r].y;
            cell.matrix.e[r][2] = rows[r].z;
        }
        return cell;
    }

    // A cubic hull cell over the face (indices 0..2, wound so that (v1 - v0) x (v2 - v0) points into
    // the hull): the rows
    // hold the monic equation in t whose root puts the pushed face through P.
    Tetrahedron CubicHullCell(const LightProbeData& data, const std::array<int32_t, 3>& face, const std::array<int32_t, 4>& neighbors)
    {
        Tetrahedron cell;
        std::copy(face.begin(), face.end(), cell.indices);
        // A negative fourth index marks a hull cell and names its equation: -1 for the cubic, -2
        // for the quadratic. Only the first three indices name probes.
        cell.indices[3] = -1;
        std::copy(neighbors.begin(), neighbors.end(), cell.neighbors);
        const Vector3f& v0 = data.m_Positions[size_t(face[0])];
        const Vector3f& r0 = data.m_Tetrahedralization.m_HullRays[size_t(face[0])];
        // Vertex i of the pushed face sits at v_i + t r_i, so its edges are e1 + t f1 and e2 + t
        // f2. Their cross product is the normal n(t) built below.
        const Vector3f e1 = data.m_Positions[size_t(face[1])] - v0, e2 = data.m_Positions[size_t(face[2])] - v0;
        const Vector3f f1 = data.m_Tetrahedralization.m_HullRays[size_t(face[1])] - r0, f2 = data.m_Tetrahedralization.m_HullRays[size_t(face[2])] - r0;
        // n(t) = n0 + t n1 + t^2 n2; the equation n(t) . (P - v0 - t r0) = 0 divided by its t^3 factor.
        const Vector3f n0 = Cross(e1, e2), n1 = Cross(e1, f2) + Cross(f1, e2), n2 = Cross(f1, f2);
        // The factor of t^3. It is 0 when the three rays are equal, because then f1, f2 and n2
        // vanish, so this helper needs rays that spread apart.
        const float lead = -Dot(n2, r0);
        const Vector3f normals[3] = {n2, n1, n0};
        // The parts that do not depend on P, ordered from t^2 down to the constant like the
        // normals above. The t^2 term, for instance, is n2 . (P - v0) - n1 . r0, whose constant
        // part is -n2 . v0 - n1 . r0.
        const float constants[3] = {-Dot(n2, v0) - Dot(n1, r0), -Dot(n1, v0) - Dot(n0, r0), -Dot(n0, v0)};
        // Row r applied to (P, 1) then yields a, b and c of t^3 + a t^2 + b t + c = 0. For P = (1,
        // 1, 1) and the face over probes 1, 3, 2 below, the equation is (t + 1)^2 (t - 8) = 0, so
        // the face is pushed by t = 8.
        for (int r = 0; r < 3; ++r)
        {
            cell.matrix.e[r][0] = normals[r].x / lead;
            cell.matrix.e[r][1] = normals[r].y / lead;
            cell.matrix.e[r][2] = normals[r].z / lead;
            cell.matrix.e[r][3] = constants[r] / lead;
        }
        return cell;
    }

    // With these corners the weights can be read off a position: probes 1, 2 and 3 weigh x, y and
    // z, and probe 0 the remainder. (0.1, 0.2, 0.3) gives (0.4, 0.1, 0.2, 0.3).
    const Vector3f kProbeCorners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    const Vector3f kProbeCentre(0.25f, 0.25f, 0.25f);

    // Four probes forming one tetrahedron (cell 0) with its four hull cells (1 to 4), the hull rays
    // pointing away from the centre, so that a pushed face stays parallel to its hull face.
    LightProbeData TetrahedronProbes()
    {
        LightProbeData data;
        // Positions and rays are filled before the cells, because InnerCell reads the positions
        // and CubicHullCell reads both.
        data.m_Positions.assign(kProbeCorners, kProbeCorners + 4);
        for (const Vector3f& corner : kProbeCorners)
            data.m_Tetrahedralization.m_HullRays.push_back(corner - kProbeCentre);
        data.m_Tetrahedralization.m_Tetrahedra.push_back(InnerCell(data, {0, 1, 2, 3}, {1, 2, 3, 4}));
        // Cell 1 + k over the face opposite vertex k of the inner cell; neighbour j of a hull cell is the
        // hull cell across the edge opposite its vertex j.
        data.m_Tetrahedralization.m_Tetrahedra.push_back(CubicHullCell(data, {1, 3, 2}, {2, 4, 3, 0}));
        // The face opposite probe 1, in the plane x = 0; the order 0, 2, 3 makes its normal (1, 0,
        // 0), into the hull. Opposite probe 0 lies edge 2-3, shared with cell 1; opposite probe 2
        // edge 0-3, shared with cell 3; opposite probe 3 edge 0-2, shared with cell 4. The last
        // neighbour, 0, is the tetrahedron behind the face.
        data.m_Tetrahedralization.m_Tetrahedra.push_back(CubicHullCell(data, {0, 2, 3}, {1, 3, 4, 0}));
        data.m_Tetrahedralization.m_Tetrahedra.push_back(CubicHullCell(data, {0, 3, 1}, {1, 4, 2, 0}));
        data.m_Tetrahedralization.m_Tetrahedra.push_back(CubicHullCell(data, {0, 1, 2}, {1, 2, 3, 0}));
        return data;
    }

    // A cell whose weights at P = (1, 0, 0) are (w0, w1, w2, 1 - w0 - w1 - w2): probe 0 sits at the origin.
    Tetrahedron WeightCell(float w0, float w1, float w2, const std::array<int32_t, 4>& neighbors)
    {
        // The indices stay at their initial values, which have to name probe 0, the single probe
        // WeightCells provides. P - probe 3 is then (1, 0, 0) and the product picks out column 0,
        // so the weights can be chosen freely without real geometry.
        Tetrahedron cell;
        std::copy(neighbors.begin(), neighbors.end(), cell.neighbors);
        cell.matrix.e[0][0] = w0;
        cell.matrix.e[1][0] = w1;
        cell.matrix.e[2][0] = w2;
        return cell;
    }

    LightProbeData WeightCells(const std::vector<Tetrahedron>& cells)
    {
        LightProbeData data;
        data.m_Positions.push_back(Vector3f(0, 0, 0));
        for (const Tetrahedron& cell : cells)
            data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        return data;
    }

    // Serves two purposes in the walk test: a weight fed into a cell, and a marker for expected
    // weights that are not compared.
    float ProbeNaN() { return std::numeric_limits<float>::quiet_NaN(); }

    // ---- The stored form, written independently of the class ---------------------------------------

    using serializedwriter::StoredLightProbes;
    using StoredCell = serializedwriter::StoredProbeCell;
    using StoredSet = serializedwriter::StoredProbeSet;
    using StoredPair = serializedwriter::StoredProbeSetPair;
    using StoredSH = serializedwriter::StoredProbeSH;

    // The four-probe tetrahedron as stored, each probe with four occlusion slots.
    StoredLightProbes StoredTetrahedron()
    {
        const LightProbeData data = TetrahedronProbes();
        StoredLightProbes stored;
        for (const Tetrahedron& cell : data.m_Tetrahedralization.m_Tetrahedra)
        {
            StoredCell out;
            std::copy(cell.indices, cell.indices + 4, out.indices);
            std::copy(cell.neighbors, cell.neighbors + 4, out.neighbors);
            // Splits a flat index into the 3 by 4 matrix; i = 7 is e[1][3].
            for (int i = 0; i < 12; ++i)
                out.matrix.e[i / 4][i % 4] = cell.matrix.e[i / 4][i % 4];
            stored.cells.push_back(out);
        }
        for (const Vector3f& ray : data.m_Tetrahedralization.m_HullRays)
            stored.rays.push_back({ray.x, ray.y, ray.z});
        for (const Vector3f& position : data.m_Positions)
            stored.positions.push_back({position.x, position.y, position.z});
        StoredSet set;
        // The hash bytes here and in the pair below are single non-zero values at different
        // places, so a read that starts at the wrong byte shows up in the field checks.
        set.hash.bytes[0] = 9;
        // The set spans all four probes, so a shift of its offset by one is enough to take it out
        // of range in the damage test.
        set.size = 4;
        stored.sets.push_back(set);
        StoredPair pair;
        pair.first.bytes[3] = 5;
        pair.second = 11;
        stored.map.push_back(pair);
        for (int i = 0; i < 4; ++i)
        {
            StoredSH sh;
            // Coefficients and occlusion differ from probe to probe (probe 2 has sh[0] = 3 and
            // light index 2), so a record read from its neighbour's place is noticed.
            sh.sh[0] = float(i + 1);
            stored.baked.push_back(sh);
            stored.occlusion.push_back({{i, -1, -1, -1}, {0.5f, 1, 1, 1}, {int8_t(i % 4), -1, -1, -1}});
        }
        return stored;
    }

    class LightProbesTest : public LightingFixture
    {
    protected:
        void SetUp() override
        {
            // The file system and the read manager must exist before Load can write a file and
            // read it back. TearDown removes them in the opposite order.
            LightingFixture::SetUp();
            CreateFileSystem();
            CreateAsyncReadManager();
            s_ProbeEvents = 0;
            GetGlobalCallbacks().lightProbesChanged.Register(&CountProbeEvent);
        }
        void TearDown() override
        {
            // The callback list is global and outlives the fixture, so the counter has to be taken
            // out again before later tests run.
            GetGlobalCallbacks().lightProbesChanged.Unregister(&CountProbeEvent);
            DestroyAsyncReadManager();
            DestroyFileSystem();
            LightingFixture::TearDown();
        }

        // Writes the stored asset as the one object of a file and loads it into a new asset.
        LightProbes* Load(StoredLightProbes& stored)
        {
            // Type tree and bytes both come from the stored form, not from the class under test. A
            // change to the stored form, such as an extra field or a longer list, therefore
            // reaches the loader with a matching description.
            TypeTree tree;
            GenerateTypeTreeOf(stored, tree);
            StoredBytesTransfer bytes;
            stored.Transfer(bytes);
            serializedwriter::SerializedFileWriter writer;
            serializedwriter::RawObject raw;
            raw.localID = 1;
            raw.classID = ClassID::LightProbes;
            raw.data = bytes.bytes;
            // The writer gets a pointer to the local tree, so the tree has to stay alive until the
            // file has been written.
            raw.tree = &tree;
            writer.AddRawObject(raw);
            LightProbes* probes = CreateObjectOfType<LightProbes>();
            // Damaged assets are expected to pass here as well: the read itself succeeds, and the
            // refusal shows in the probe count and the log. An EXPECT is needed because ASSERT
            // macros cannot be used in a function that returns a value.
            EXPECT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *probes));
            return probes;
        }
    };
}

// ---- The asset ---------------------------------------------------------------------------------------

TEST_F(LightProbesTest, EveryTransferPassRaisesTheEventOnce)
{
    StoredLightProbes stored = StoredTetrahedron();
    LightProbes* probes = Load(stored);
    ASSERT_EQ(4, probes->GetProbeCount());

    struct Pass
    {
        const char* name;
        std::function<void(LightProbes&)> run;
    };
    // The passes share state, so their order in the table matters: the first fills ownTree, the
    // streamed write fills written, and both reads consume them.
    dynamic_array<uint8_t> written(kMemTempAlloc);
    TypeTree ownTree;
    const Pass passes[] = {
        {"type tree", [&](LightProbes& p) { GenerateTypeTree(p, ownTree, 0); }},
        {"pointer remapping",
         [](LightProbes& p) {
             PPtrRemapTransfer transfer(0, false);
             p.TransferRemapPPtrs(transfer);
         }},
        {"streamed write", [&](LightProbes& p) { WriteObjectToVector(p, written); }},
        {"streamed read", [&](LightProbes& p) { ReadObjectFromVector(p, written); }},
        {"safe read",
         [&](LightProbes& p) {
             // The safe read is driven by hand with the asset's own tree over its own bytes.
             // Through Load it would run only when the stored tree differs from the class.
             MemoryCacheReader source(written);
             CachedReader reader;
             reader.InitRead(source, 0, written.size());
             CachedTransferStreamReader stream(reader);
             TypeTreeReadTransfer transfer(stream);
             transfer.Setup(ownTree.Root(), 0, int64_t(written.size()), 0);
             p.TransferSafeRead(transfer);
         }},
    };
    for (const Pass& pass : passes)
    {
        // Set back before each pass, so that neither the load above nor the previous pass is
        // counted.
        s_ProbeEvents = 0;
        pass.run(*probes);
        EXPECT_EQ(1, s_ProbeEvents) << pass.name;
    }
    // The passes wrote and read back the same asset.
    EXPECT_EQ(4, probes->GetProbeCount());
    // One inner tetrahedron and four hull cells.
    EXPECT_EQ(5u, probes->GetData().m_Tetrahedralization.m_Tetrahedra.size());
    EXPECT_EQ("Probes", std::string(probes->GetName()));
}

// First checks the layout itself by byte count and type tree, then loads the same values by both
// read paths and compares a sample from every list.
TEST_F(LightProbesTest, TheStoredFormReadsBackFieldForField)
{
    StoredLightProbes stored = StoredTetrahedron();
    StoredBytesTransfer bytes;
    stored.Transfer(bytes);
    // Name, cells of 80 bytes, rays, one set of 24 bytes, positions, one map pair of 20 bytes (no
    // align after it), 27-float coefficients, occlusion records of 48 bytes.
    EXPECT_EQ(4u + 8 + 4 + 5 * 80 + 4 + 4 * 12 + 4 + 24 + 4 + 4 * 12 + 4 + 20 + 4 + 4 * 108 + 4 + 4 * 48, bytes.bytes.size());

    // The stored layout is the class's own, so the loader reads it streamed; with a field more it
    // takes the safe read.
    TypeTree storedTree, ownTree;
    GenerateTypeTreeOf(stored, storedTree);
    GenerateTypeTree(*CreateObjectOfType<LightProbes>(), ownTree, 0);
    EXPECT_TRUE(IsTypeTreeEqual(storedTree.Root(), ownTree.Root()));

    for (bool safeRead : {false, true})
    {
        // The extra field makes the stored tree differ from the class's, which pushes the second
        // round onto the safe read.
        stored.extraField = safeRead;
        LightProbes* probes = Load(stored);
        const LightProbeData& data = probes->GetData();
        ASSERT_EQ(4, probes->GetProbeCount()) << safeRead;
        // Compared exactly, since storing a float must not change its bits. For cell 2 this entry
        // is 1, while the entries above and below it in the column are 2 and 0, so a shifted row
        // would be caught.
        EXPECT_EQ(TetrahedronProbes().m_Tetrahedralization.m_Tetrahedra[2].matrix.e[1][3], data.m_Tetrahedralization.m_Tetrahedra[2].matrix.e[1][3]);
        // The hull marker must come back signed; the walk recognises hull cells by a negative
        // value here.
        EXPECT_EQ(-1, data.m_Tetrahedralization.m_Tetrahedra[4].indices[3]);
        EXPECT_EQ(Vector3f(0, 0, 1) - kProbeCentre, data.m_Tetrahedralization.m_HullRays[3]);
        ASSERT_EQ(1u, data.m_ProbeSets.size());
        EXPECT_EQ(9, data.m_ProbeSets[0].m_Hash.bytes[0]);
        EXPECT_EQ(4, data.m_ProbeSets[0].m_Size);
        ASSERT_EQ(1u, data.m_NonTetrahedralizedProbeSetIndexMap.size());
        EXPECT_EQ(5, data.m_NonTetrahedralizedProbeSetIndexMap[0].first.bytes[3]);
        EXPECT_EQ(11, data.m_NonTetrahedralizedProbeSetIndexMap[0].second);
        EXPECT_EQ(3.0f, probes->GetBakedCoefficients()[2].sh[0]);
        EXPECT_EQ(2, probes->GetBakedLightOcclusion()[2].m_ProbeOcclusionLightIndex[0]);
        EXPECT_EQ(0.5f, probes->GetBakedLightOcclusion()[2].m_Occlusion[0]);
        EXPECT_EQ(2, probes->GetBakedLightOcclusion()[2].m_OcclusionMaskChannel[0]);
    }
}

// The flag belongs on the element node inside a list, so the test goes down through the Array node
// to its data child. Cells and probe sets are structures and serve as the counter-examples.
TEST_F(LightProbesTest, PositionsAndHullRaysAreMarkedAsVectorValuesInTheTypeTree)
{
    TypeTree tree;
    GenerateTypeTree(*CreateObjectOfType<LightProbes>(), tree, 0);
    // The iterators refer to nodes of the local tree, which has to outlive them.
    const TypeTreeIterator data = tree.Root().FindChild("m_Data");
    ASSERT_FALSE(data.IsNull());
    struct Case
    {
        TypeTreeIterator list;
        bool vectorValues;
    };
    const Case cases[] = {
        {data.FindChild("m_Positions"), true},
        {data.FindChild("m_Tetrahedralization").FindChild("m_HullRays"), true},
        {data.FindChild("m_Tetrahedralization").FindChild("m_Tetrahedra"), false},
        {data.FindChild("m_ProbeSets"), false},
    };
    for (const Case& c : cases)
    {
        // Stops at a list that was not found, before its children are asked for.
        ASSERT_FALSE(c.list.IsNull());
        const TypeTreeIterator element = c.list.FindChild("Array").FindChild("data");
        ASSERT_FALSE(element.IsNull()) << c.list.Name();
        EXPECT_EQ(c.vectorValues, (element.GetNode().m_MetaFlag & kMetaFlagVectorValue) != 0) << c.list.Name();
        // The list keeps its own flags (its array node the align flag): only the element is a vector value.
        EXPECT_EQ(0u, c.list.GetNode().m_MetaFlag & kMetaFlagVectorValue) << c.list.Name();
        EXPECT_NE(0u, c.list.FindChild("Array").GetNode().m_MetaFlag & kMetaFlagAlignBytes) << c.list.Name();
    }
}

// The asset keeps exactly four slots per probe whatever the stored length. Missing slots become
// light index -1, occlusion 1 and channel -1, and values past the fourth are read and dropped.
TEST_F(LightProbesTest, OcclusionListsOfTwoAndSixValuesFillTheFourSlots)
{
    for (bool safeRead : {false, true})
    {
        StoredLightProbes stored = StoredTetrahedron();
        stored.extraField = safeRead;
        // Two values per list: the expected slots are 3, 4, -1, -1 for the lights and 0.25, 0.75,
        // 1, 1 for the occlusion.
        stored.occlusion[0] = {{3, 4}, {0.25f, 0.75f}, {1, 2}};
        // Six values per list. The fifth and sixth must still be consumed, otherwise record 2
        // would start in the middle of this one.
        stored.occlusion[1] = {{1, 2, 3, 4, 5, 6}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {0, 1, 2, 3, 0, 1}};
        LightProbes* probes = Load(stored);
        ASSERT_EQ(4, probes->GetProbeCount()) << safeRead;
        const LightProbeOcclusion& two = probes->GetBakedLightOcclusion()[0];
        EXPECT_EQ((std::array<int32_t, 4>{3, 4, -1, -1}), (std::array<int32_t, 4>{two.m_ProbeOcclusionLightIndex[0], two.m_ProbeOcclusionLightIndex[1],
                                                                                   two.m_ProbeOcclusionLightIndex[2], two.m_ProbeOcclusionLightIndex[3]}));
        EXPECT_EQ((std::array<float, 4>{0.25f, 0.75f, 1, 1}), (std::array<float, 4>{two.m_Occlusion[0], two.m_Occlusion[1], two.m_Occlusion[2], two.m_Occlusion[3]}));
        EXPECT_EQ(-1, two.m_OcclusionMaskChannel[2]);
        EXPECT_EQ(2, two.m_OcclusionMaskChannel[1]);
        const LightProbeOcclusion& six = probes->GetBakedLightOcclusion()[1];
        EXPECT_EQ(4, six.m_ProbeOcclusionLightIndex[3]);
        EXPECT_EQ(0.4f, six.m_Occlusion[3]);
        EXPECT_EQ(3, six.m_OcclusionMaskChannel[3]);
        // The record after the long lists is read from where they end.
        EXPECT_EQ(2, probes->GetBakedLightOcclusion()[2].m_ProbeOcclusionLightIndex[0]);
        EXPECT_EQ(3, probes->GetBakedLightOcclusion()[3].m_ProbeOcclusionLightIndex[0]);
    }
}

// The asset hands back the very pointer it was given, so the caller's array is used in place and
// must live as long as it is attached. An accepted call raises the event; a refused one leaves the
// earlier attachment alone.
TEST_F(LightProbesTest, RealtimeCoefficientsOfTheProbeCountAreAttachedAndOthersRefused)
{
    // The empty asset: empty arrays and null are accepted, anything else refused.
    LightProbes* empty = CreateObjectOfType<LightProbes>();
    dynamic_array<SphericalHarmonicsL2> none(kMemTempAlloc), four(4, ProbeConstantSH(1), kMemTempAlloc), three(3, ProbeConstantSH(1), kMemTempAlloc);
    empty->AttachRealtimeCoefficients(&none);
    EXPECT_EQ(&none, empty->GetRealtimeCoefficients());
    empty->AttachRealtimeCoefficients(&four);
    // Four entries do not fit an asset with 0 probes, so the empty array attached before stays.
    EXPECT_EQ(&none, empty->GetRealtimeCoefficients());
    empty->AttachRealtimeCoefficients(nullptr);
    EXPECT_EQ(nullptr, empty->GetRealtimeCoefficients());
    // One event for the empty array and one for null; the refused call adds none.
    EXPECT_EQ(2, s_ProbeEvents);

    StoredLightProbes stored = StoredTetrahedron();
    LightProbes* probes = Load(stored);
    s_ProbeEvents = 0;
    probes->AttachRealtimeCoefficients(&three);
    EXPECT_EQ(nullptr, probes->GetRealtimeCoefficients());
    EXPECT_EQ(0, s_ProbeEvents) << "a wrong size changes nothing and raises nothing";
    probes->AttachRealtimeCoefficients(&four);
    // Attaching the same array again still raises the event, which matters when its contents have
    // changed but its address has not.
    probes->AttachRealtimeCoefficients(&four);
    EXPECT_EQ(&four, probes->GetRealtimeCoefficients());
    EXPECT_EQ(2, s_ProbeEvents);
    probes->AttachRealtimeCoefficients(nullptr);
    EXPECT_EQ(nullptr, probes->GetRealtimeCoefficients());
    EXPECT_EQ(3, s_ProbeEvents);
}

TEST(LightProbeSets, TheOffsetIsFoundByTheWholeHash)
{
    LightProbeData data;
    // Two hashes share their first half, so only the second half can order them and tell them
    // apart. The offsets 100, 101 and 102 follow this insertion order, which shows how the sort
    // has moved each entry.
    const Hash128 hashes[3] = {ProbeHash(20, 1), ProbeHash(10, 7), ProbeHash(20, 0)};
    for (int i = 0; i < 3; ++i)
    {
        ProbeSetIndex set;
        set.m_Hash = hashes[i];
        set.m_Offset = 100 + i;
        data.m_ProbeSets.push_back(set);
    }
    ProbeSetIndexMap map;
    // A lookup in a map without entries has to report -1.
    EXPECT_EQ(-1, FindProbeSetOffset(map, hashes[0])) << "empty map";
    BuildProbeSetIndexMap(data, map);
    ASSERT_EQ(3u, map.size());
    // Sorted by the first eight bytes as a little-endian number, then the last eight.
    EXPECT_EQ(101, map[0].second.m_Offset);
    EXPECT_EQ(102, map[1].second.m_Offset);
    EXPECT_EQ(100, map[2].second.m_Offset);

    // The misses cover both ends of the key range and hashes that agree with a stored one in the
    // first half only, so a match on half the hash would fail here.
    const struct
    {
        Hash128 hash;
        int32_t offset;
    } cases[] = {
        {ProbeHash(10, 7), 101},
        {ProbeHash(20, 1), 100},
        {ProbeHash(20, 0), 102},
        {ProbeHash(5, 0), -1},    // below every key
        {ProbeHash(30, 0), -1},   // above every key
        {ProbeHash(10, 8), -1},   // only the last eight bytes differ
        {ProbeHash(20, 9), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.offset, FindProbeSetOffset(map, c.hash)) << c.hash.Half(0) << " " << c.hash.Half(1);
}

// Each case breaks one thing in an otherwise valid asset and expects the full text of the error. A
// refused asset ends up empty instead of partly filled, so later lookups see no probes at all.
TEST_F(LightProbesTest, ADamagedAssetIsRefusedWithOneErrorAndHoldsNoProbes)
{
    // The hull ray case shows which cell is named: with the last ray gone there are rays for
    // probes 0 to 2, and cell 1 (probes 1, 3, 2) is the first hull cell that uses probe 3. In the
    // probe set case, offset 1 plus size 4 ends at 5, past the 4 probes.
    const struct
    {
        const char* name;
        std::function<void(StoredLightProbes&)> damage;
        const char* fault;
    } cases[] = {
        {"vertex index past the probes", [](StoredLightProbes& s) { s.cells[0].indices[2] = 4; }, "cell 0 names probe 4 of 4"},
        {"negative vertex index", [](StoredLightProbes& s) { s.cells[3].indices[1] = -2; }, "cell 3 names probe -2 of 4"},
        {"neighbour past the cells", [](StoredLightProbes& s) { s.cells[1].neighbors[0] = 5; }, "cell 1 names neighbour 5 of 5 cells"},
        {"coefficients shorter than the positions", [](StoredLightProbes& s) { s.baked.pop_back(); }, "3 baked coefficients for 4 probes"},
        {"occlusion shorter than the positions", [](StoredLightProbes& s) { s.occlusion.pop_back(); }, "3 occlusion records for 4 probes"},
        {"hull vertex without a ray", [](StoredLightProbes& s) { s.rays.pop_back(); }, "hull cell 1 has no hull ray for probe 3"},
        {"probe set past the probes", [](StoredLightProbes& s) { s.sets[0].offset = 1; }, "a probe set of 4 probes at 1 lies outside the 4 probes"},
    };
    for (const auto& c : cases)
    {
        StoredLightProbes stored = StoredTetrahedron();
        c.damage(stored);
        // Declared before the load and inside the loop, so it records the messages of this case
        // alone.
        LightingLogCapture log;
        LightProbes* probes = Load(stored);
        ASSERT_EQ(1u, log.entries.size()) << c.name;
        EXPECT_EQ(std::string("The light probes \"Probes\" are damaged (") + c.fault + ") and are not used.", log.entries[0].first) << c.name;
        EXPECT_EQ(probes->GetInstanceID(), log.entries[0].second) << c.name;
        EXPECT_EQ(0, probes->GetProbeCount()) << c.name;
        EXPECT_TRUE(probes->GetData().m_Tetrahedralization.m_Tetrahedra.empty()) << c.name;
        EXPECT_TRUE(probes->GetBakedCoefficients().empty()) << c.name;
        LightProbeSample sample;
        // With no cells left the lookup returns false, even for a position that lies inside the
        // undamaged tetrahedron.
        EXPECT_FALSE(FindLightProbeInterpolation(probes->GetData(), kProbeCentre, 0, sample)) << c.name;
    }

    // Negative neighbours (no cell across a face) are allowed.
    StoredLightProbes open = StoredTetrahedron();
    // Differs from the refused neighbour 5 above: a negative value marks an open face, at which
    // the walk ends.
    open.cells[1].neighbors[0] = -1;
    LightingLogCapture log;
    EXPECT_EQ(4, Load(open)->GetProbeCount());
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(LightProbesTest, WithoutSceneProbesTheCamerasFindNone)
{
    // The scene's probes come from its lightmap settings; without them there are none to find.
    CameraServices camera;
    FillLightProbeCameraServices(camera);
    ASSERT_NE(nullptr, camera.hasLightProbes);
    ASSERT_NE(nullptr, camera.findProbeInterpolation);
    EXPECT_FALSE(camera.hasLightProbes());
    LightProbeSample sample;
    // Starts at a value other than -1, so the check below proves that the call wrote the index.
    sample.tetrahedronIndex = 3;
    camera.findProbeInterpolation(kProbeCentre, 0, sample);
    EXPECT_EQ(-1, sample.tetrahedronIndex);
    EXPECT_EQ(0, sample.valid);
}

// ---- Interpolation -----------------------------------------------------------------------------------

TEST(LightProbeInterpolation, TheWalkEndsInTheCellOfThePosition)
{
    const float nan = ProbeNaN();
    // The walk evaluates the weights of a cell and stops if all are at least 0; otherwise it moves
    // to the neighbour opposite the most negative one. A WeightCell(0, 0, 0) has weights (0, 0, 0,
    // 1) and so ends the walk. In both tie cases the later of the two equal lowest weights
    // decides: slot 1 leads to cell 2, slot 3 to cell 4.
    const struct
    {
        const char* name;
        std::function<LightProbeData()> data;
        Vector3f position;
        // The start cell, also the result: the walk overwrites it with the cell where it ended.
        // Values outside 0 to N - 1, such as -1 or 5 with five cells, start at cell 0.
        int32_t hint;
        // In the out-of-steps case cells 0, 1 and 2 are evaluated once each. Cell 2 still has a
        // weight of -1 that points back to cell 0, but the hint must stay on 2, so that hint and
        // weights describe the same cell.
        int32_t expectedHint;
        std::array<float, 4> weights;  // NaN: not checked
    } cases[] = {
        {"hint -1 starts at cell 0", TetrahedronProbes, kProbeCentre, -1, 0, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"hint N starts at cell 0", TetrahedronProbes, kProbeCentre, 5, 0, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"inside the start cell", TetrahedronProbes, Vector3f(0.1f, 0.2f, 0.3f), 0, 0, {0.4f, 0.1f, 0.2f, 0.3f}},
        {"inside a hull start cell", TetrahedronProbes, Vector3f(0.5f, 0.5f, 0.5f), 1, 1, {nan, nan, nan, 0.0f}},
        {"behind a hull face to the tetrahedron", TetrahedronProbes, Vector3f(0.1f, 0.2f, 0.3f), 2, 0, {0.4f, 0.1f, 0.2f, 0.3f}},
        {"out of the tetrahedron to the hull cell in front", TetrahedronProbes, Vector3f(1, 1, 1), 0, 1, {1.0f / 3, 1.0f / 3, 1.0f / 3, 0.0f}},
        {"ties (-0.25, -0.25, 0.75, 0.75) step to neighbour 1",
         [] { return WeightCells({WeightCell(-0.25f, -0.25f, 0.75f, {1, 2, 3, 4}), WeightCell(0, 0, 0, {}), WeightCell(0, 0, 0, {}),
                                  WeightCell(0, 0, 0, {}), WeightCell(0, 0, 0, {})}); },
         Vector3f(1, 0, 0), 0, 2, {0, 0, 0, 1}},
        {"ties (0.625, 0.625, -0.125, -0.125) step to neighbour 3",
         [] { return WeightCells({WeightCell(0.625f, 0.625f, -0.125f, {1, 2, 3, 4}), WeightCell(0, 0, 0, {}), WeightCell(0, 0, 0, {}),
                                  WeightCell(0, 0, 0, {}), WeightCell(0, 0, 0, {})}); },
         Vector3f(1, 0, 0), 0, 4, {0, 0, 0, 1}},
        {"a zero weight counts as inside", [] { return WeightCells({WeightCell(0, 0.5f, 0.5f, {1, 1, 1, 1}), WeightCell(0, 0, 0, {})}); },
         Vector3f(1, 0, 0), 0, 0, {0, 0.5f, 0.5f, 0}},
        {"a NaN weight does not", [nan] { return WeightCells({WeightCell(nan, 0.5f, 0.5f, {1, 1, 1, 1}), WeightCell(0, 0, 0, {})}); },
         Vector3f(1, 0, 0), 0, 1, {0, 0, 0, 1}},
        {"A-B-A stops on the third step in A",
         [] { return WeightCells({WeightCell(-1, 1, 0.5f, {1, 0, 0, 0}), WeightCell(-1, 1, 0.5f, {0, 1, 1, 1}), WeightCell(0, 0, 0, {})}); },
         Vector3f(1, 0, 0), 0, 0, {-1, 1, 0.5f, 0.5f}},
        {"out of steps: the last evaluated cell",
         [] { return WeightCells({WeightCell(-1, 1, 0.5f, {1, 0, 0, 0}), WeightCell(-1, 1, 0.5f, {2, 1, 1, 1}), WeightCell(-1, 1, 0.25f, {0, 2, 2, 2})}); },
         Vector3f(1, 0, 0), 0, 2, {-1, 1, 0.25f, 0.75f}},
        {"no cell across the face", [] { return WeightCells({WeightCell(-1, 1, 0.5f, {-1, 0, 0, 0}), WeightCell(0, 0, 0, {})}); },
         Vector3f(1, 0, 0), 0, 0, {-1, 1, 0.5f, 0.5f}},
    };
    for (const auto& c : cases)
    {
        const LightProbeData data = c.data();
        int32_t hint = c.hint;
        // Filled with 9, which no case expects, so weights that were not written are noticed.
        float weights[4] = {9, 9, 9, 9};
        LocateProbeCell(data, c.position, hint, weights);
        EXPECT_EQ(c.expectedHint, hint) << c.name;
        for (int k = 0; k < 4; ++k)
            if (!std::isnan(c.weights[size_t(k)]))
                EXPECT_NEAR(c.weights[size_t(k)], weights[k], 1e-5f) << c.name << " weight " << k;
        // Applies to the case that starts inside a hull cell, where the single weights are not
        // listed. The three face weights must still add up to 1.
        if (data.m_Tetrahedralization.m_Tetrahedra[size_t(hint)].indices[3] < 0 && std::isnan(c.weights[0]))
            EXPECT_NEAR(1.0f, weights[0] + weights[1] + weights[2], 1e-5f) << c.name;
    }

    // No cells: the hint becomes 0 and the weights stay.
    LightProbeData empty;
    int32_t hint = 7;
    float weights[4] = {9, 9, 9, 9};
    LocateProbeCell(empty, kProbeCentre, hint, weights);
    EXPECT_EQ(0, hint);
    EXPECT_EQ(9.0f, weights[0]);
}

// A weight of exactly 0 counts as inside, so the walk stays in whichever of the two cells it
// starts from and cannot bounce between them.
TEST(LightProbeInterpolation, APositionOnASharedFaceIsFoundInTheFirstCellReached)
{
    // Two tetrahedra over the face (1, 2, 3), the second with its apex at (1, 1, 1).
    LightProbeData data;
    const Vector3f positions[5] = {kProbeCorners[0], kProbeCorners[1], kProbeCorners[2], kProbeCorners[3], Vector3f(1, 1, 1)};
    data.m_Positions.assign(positions, positions + 5);
    // Slot 0 in both cells is the apex that the other cell lacks, so neighbour 0 leads across the
    // shared face. The other faces are open.
    data.m_Tetrahedralization.m_Tetrahedra.push_back(InnerCell(data, {0, 1, 2, 3}, {1, -1, -1, -1}));
    data.m_Tetrahedralization.m_Tetrahedra.push_back(InnerCell(data, {4, 1, 2, 3}, {0, -1, -1, -1}));
    // The coordinates add up to 1, which puts the point in the plane of the shared face. They are
    // exact in binary, so the apex weight comes out as 0 and not as a tiny negative that would
    // send the walk across.
    const Vector3f onFace(0.5f, 0.25f, 0.25f);
    for (int32_t start : {0, 1})
    {
        int32_t hint = start;
        float weights[4];
        LocateProbeCell(data, onFace, hint, weights);
        EXPECT_EQ(start, hint);
        EXPECT_NEAR(0.0f, weights[0], 1e-6f);
    }
}

// The equation's coefficients are set directly, one root situation per case. The expected weights
// come from pushing the face by the known t and taking plain triangle weights, so a wrong root
// shows as wrong weights.
TEST(LightProbeInterpolation, HullCellsSolveTheirExtrusion)
{
    // One face in the plane z = 0 over probes 0, 2, 1 at (0, 0, 0), (0, 1, 0), (1, 0, 0), wound so that
    // its normal points to -z, into the hull; the rays point along (0.5, 0, 1) so that the pushed face
    // slides along x as it rises.
    LightProbeData data;
    data.m_Positions.assign(kProbeCorners, kProbeCorners + 3);
    // Equal rays keep the pushed face the same size and shape. Sliding along x matters: with rays
    // straight up every t would give the same weights.
    for (int i = 0; i < 3; ++i)
        data.m_Tetrahedralization.m_HullRays.push_back(Vector3f(0.5f, 0, 1));
    const Vector3f position(0.5f, 0.25f, 1.0f);
    const struct
    {
        const char* name;
        // The quadratic reads the rows as a t^2 + b t + c, the cubic as t^3 + a t^2 + b t + c.
        int32_t kind;      // indices[3]: -1 cubic, -2 quadratic
        float a, b, c;     // the coefficients, as constants of the rows
        // With several real roots the smallest non-negative one is taken, or the largest if all
        // are negative: (2, -5, -6) has roots -3, -1 and 2 and gives 2. The last two cases derive
        // t from the float's actual excess over 1, because 1.000001f is not exactly 1 + 1e-6.
        float t;           // the extrusion the weights must show
    } cases[] = {
        {"quadratic with |a| and |b| at most 1e-5: t = 0", -2, 0, 1e-6f, 3, 0},
        {"quadratic with a negative discriminant: t = 0", -2, 1, 0, 1, 0},
        {"quadratic, linear: t = -c / b", -2, 0, 2, -2, 1},
        {"quadratic: (sqrt(q) - b) / 2a", -2, 1, 0, -1, 1},
        {"cubic with one real root", -1, 0, 1, -2, 1},
        {"cubic with three negative roots: the largest", -1, 6, 11, 6, -1},
        {"cubic with roots -3, -1, 2: the non-negative one", -1, 2, -5, -6, 2},
        {"cubic with roots -1, 1, 2: the smallest non-negative", -1, -2, -1, 2, 1},
        {"cubic with a triple root", -1, 3, 3, 1, -1},
        // One real root where the t term of the shifted cubic cancels: t^3 + 8, (t + 1)^3 + 1e-6.
        {"cubic t^3 + 8", -1, 0, 0, 8, -2},
        {"cubic (t + 1)^3 + 1e-6", -1, 3, 3, 1.000001f, -1.0f - std::cbrt(1.000001f - 1.0f)},
        {"cubic (t + 1)^3 + 1e-3", -1, 3, 3, 1.001f, -1.0f - std::cbrt(1.001f - 1.0f)},
    };
    for (const auto& c : cases)
    {
        Tetrahedron cell;
        cell.indices[0] = 0;
        cell.indices[1] = 2;
        cell.indices[2] = 1;
        cell.indices[3] = c.kind;
        // Only the constant column is set, so the coefficients do not depend on the position.
        cell.matrix.e[0][3] = c.a;
        cell.matrix.e[1][3] = c.b;
        cell.matrix.e[2][3] = c.c;
        float weights[4];
        // The corners go in as probes 0, 2, 1, the same order as the cell's indices; the weights
        // come back in that order.
        SolveHullCellWeights(data.m_Positions[0], data.m_Positions[2], data.m_Positions[1], data.m_Tetrahedralization.m_HullRays.data(), position, cell,
                             weights);
        // For t = 1 the shift is (0.5, 0, 1). The position then lies at (0, 0.25, 0) relative to
        // the pushed probe 0, a quarter of the way to probe 2, so the weights are (0.75, 0.25, 0).
        const Vector3f shift = Vector3f(0.5f, 0, 1) * c.t;
        float u, v, w;
        TriangleBarycentricCoordinates(kProbeCorners[0] + shift, kProbeCorners[2] + shift, kProbeCorners[1] + shift, position, u, v, w);
        EXPECT_NEAR(u, weights[0], 1e-4f) << c.name;
        EXPECT_NEAR(v, weights[1], 1e-4f) << c.name;
        EXPECT_NEAR(w, weights[2], 1e-4f) << c.name;
        EXPECT_EQ(0.0f, weights[3]) << c.name;
    }

    // Wound the other way the position lies behind the face, inside the hull: (0, 0, 0, -1).
    Tetrahedron cell;
    // indices[0] is left at its initial value, which has to be 0 for the face 0, 1, 2. That order
    // turns the normal to +z, the side the position is on.
    cell.indices[3] = -1;
    cell.indices[1] = 1;
    cell.indices[2] = 2;
    float weights[4];
    SolveHullCellWeights(kProbeCorners[0], kProbeCorners[1], kProbeCorners[2], data.m_Tetrahedralization.m_HullRays.data(), position, cell, weights);
    // The negative fourth weight is what makes the walk leave a hull cell through neighbour 3, the
    // tetrahedron behind the face.
    EXPECT_EQ((std::array<float, 4>{0, 0, 0, -1}), (std::array<float, 4>{weights[0], weights[1], weights[2], weights[3]}));
}

TEST(LightProbeInterpolation, TriangleWeightsAreOneAtAVertexAndThirdsAtTheCentroid)
{
    // A triangle tilted against all three axes, so the weights cannot be right merely by dropping
    // a coordinate.
    const Vector3f a(0, 0, 0), b(2, 0, 1), c(0, 3, 0);
    float u, v, w;
    TriangleBarycentricCoordinates(a, b, c, b, u, v, w);
    EXPECT_NEAR(0, u, 1e-6f);
    EXPECT_NEAR(1, v, 1e-6f);
    EXPECT_NEAR(0, w, 1e-6f);
    TriangleBarycentricCoordinates(a, b, c, (a + b + c) / 3.0f, u, v, w);
    EXPECT_NEAR(1.0f / 3, u, 1e-6f);
    EXPECT_NEAR(1.0f / 3, v, 1e-6f);
    EXPECT_NEAR(1.0f / 3, w, 1e-6f);
}

TEST(LightProbeInterpolation, APositionOutsideTheHullBlendsTheFaceInFrontOfIt)
{
    const LightProbeData data = TetrahedronProbes();
    // Far beyond the face of cell 1 (probes 1, 3, 2) on the line from the centre through a point of
    // that face with weights (0.5, 0.2, 0.3): the pushed face passes through it with the same weights.
    const Vector3f onFace = kProbeCorners[1] * 0.5f + kProbeCorners[2] * 0.3f + kProbeCorners[3] * 0.2f;
    // The rays run from the centre through the corners, so pushing by t scales the face about the
    // centre by 1 + t. The factor 6 corresponds to t = 5 and leaves the weights unchanged.
    const Vector3f beyond = kProbeCentre + (onFace - kProbeCentre) * 6.0f;
    LightProbeSample sample;
    ASSERT_TRUE(FindLightProbeInterpolation(data, beyond, -1, sample));
    EXPECT_EQ(1, sample.valid);
    EXPECT_EQ(1, sample.tetrahedronIndex);
    EXPECT_NEAR(0.5f, sample.weights[0], 1e-4f);
    EXPECT_NEAR(0.2f, sample.weights[1], 1e-4f);
    EXPECT_NEAR(0.3f, sample.weights[2], 1e-4f);
    EXPECT_EQ(0.0f, sample.weights[3]);
    // Every hull face, reached from any start cell.
    for (int32_t start = 0; start < 5; ++start)
        for (int face = 0; face < 4; ++face)
        {
            // Hull cells follow the inner tetrahedron, so face 0 is cell 1.
            const Tetrahedron& hull = data.m_Tetrahedralization.m_Tetrahedra[size_t(face + 1)];
            Vector3f centroid(0, 0, 0);
            for (int k = 0; k < 3; ++k)
                centroid = centroid + data.m_Positions[size_t(hull.indices[k])] / 3.0f;
            // Out along the line through the face centroid, at factor 4 or t = 3. From five start
            // cells to four faces, the walk has to cross hull edges or pass through the
            // tetrahedron and still end in the same cell with equal weights.
            ASSERT_TRUE(FindLightProbeInterpolation(data, kProbeCentre + (centroid - kProbeCentre) * 4.0f, start, sample));
            EXPECT_EQ(face + 1, sample.tetrahedronIndex) << start << " " << face;
            EXPECT_NEAR(1.0f / 3, sample.weights[0], 1e-4f) << start << " " << face;
        }
}
