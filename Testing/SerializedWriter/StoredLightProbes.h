/*
 * Describes the stored layout through Transfer templates, so one definition serves any transfer
 * type that offers the calls used here. StoredLightProbes is the root and owns all the lists,
 * while its two nested views hold no data and only add levels to the layout. The order of the
 * Transfer and Align calls is the stored order, so moving one changes the format. Nothing here
 * checks that list lengths, offsets or indices agree with each other, which leaves the caller free
 * to store inconsistent assets.
 */
#pragma once
// The light-probe asset as stored, written independently of the engine's class: the tetrahedra with
// their hull rays, the probe sets and their lookup, the positions, the baked coefficients and the
// per-probe occlusion. The content builder writes samples with it and the loader's tests damage it.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/CoreString.h"

namespace serializedwriter
{
    // The type string, not the C++ name, goes into the layout, so the struct can be renamed
    // without changing what is stored; the string cannot.
    struct StoredProbeVector
    {
        float x = 0, y = 0, z = 0;
        static const char* GetTypeString() { return "Vector3f"; }
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(x, "x");
            t.Transfer(y, "y");
            t.Transfer(z, "z");
        }
    };

    // Indices and neighbors are stored as eight separate fields with bracketed names, not as
    // arrays, so no element count precedes them. A cell is 8 integers and 12 floats, 80 bytes.
    struct StoredProbeCell
    {
        int32_t indices[4] = {0, 0, 0, 0};
        int32_t neighbors[4] = {-1, -1, -1, -1};
        struct Matrix
        {
            float e[3][4] = {};
            static const char* GetTypeString() { return "Matrix3x4f"; }
            template<class T>
            void Transfer(T& t)
            {
                // Row by row, with the row as the first digit: e[1][2] is stored as "e12", the
                // seventh float of the matrix.
                static const char* const kNames[3][4] = {{"e00", "e01", "e02", "e03"}, {"e10", "e11", "e12", "e13"}, {"e20", "e21", "e22", "e23"}};
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        t.Transfer(e[r][c], kNames[r][c]);
            }
        } matrix;
        static const char* GetTypeString() { return "Tetrahedron"; }
        template<class T>
        void Transfer(T& t)
        {
            static const char* const kIndices[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
            static const char* const kNeighbors[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
            for (int i = 0; i < 4; ++i)
                t.Transfer(indices[i], kIndices[i]);
            for (int i = 0; i < 4; ++i)
                t.Transfer(neighbors[i], kNeighbors[i]);
            t.Transfer(matrix, "matrix");
        }
    };

    struct StoredProbeHash
    {
        uint8_t bytes[16] = {};
        static const char* GetTypeString() { return "Hash128"; }
        template<class T>
        void Transfer(T& t)
        {
            // Sixteen one-byte fields, from "bytes[0]" to "bytes[15]", again without a stored
            // count.
            for (int i = 0; i < 16; ++i)
            {
                const std::string name = "bytes[" + std::to_string(i) + "]";
                t.Transfer(bytes[i], name.c_str());
            }
        }
    };

    // The hash is a nested structure in front of the two integers, which makes 16 + 4 + 4 = 24
    // bytes for each set.
    struct StoredProbeSet
    {
        StoredProbeHash hash;
        int32_t offset = 0, size = 0;
        static const char* GetTypeString() { return "ProbeSetIndex"; }
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(hash, "m_Hash");
            t.Transfer(offset, "m_Offset");
            t.Transfer(size, "m_Size");
        }
    };

    // Has the shape of a map element, so a plain vector of these can be stored as a map. Unlike a
    // real map, the vector keeps duplicate keys and the order given.
    struct StoredProbeSetPair
    {
        StoredProbeHash first;
        int32_t second = 0;
        static const char* GetTypeString() { return "pair"; }
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(first, "first");
            t.Transfer(second, "second");
        }
    };

    struct StoredProbeSH
    {
        float sh[27] = {};
        static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
        template<class T>
        void Transfer(T& t)
        {
            // The names come from the engine's own function, so the float at index i is stored
            // under the engine's name for coefficient i.
            for (int i = 0; i < 27; ++i)
                t.Transfer(sh[i], GetSphericalHarmonicsCoefficientName(i));
        }
    };

    // Four occlusion slots; by default no light and full visibility.
    struct StoredProbeOcclusion
    {
        // Vectors instead of fixed arrays, so a caller can also store a number of slots other than
        // four; the type string "staticvector" is the same for any length.
        std::vector<int32_t> lightIndices{-1, -1, -1, -1};
        std::vector<float> occlusion{1, 1, 1, 1};
        std::vector<int8_t> channels{-1, -1, -1, -1};
        static const char* GetTypeString() { return "LightProbeOcclusion"; }
        template<class T>
        void Transfer(T& t)
        {
            t.TransferWithTypeString(lightIndices, "m_ProbeOcclusionLightIndex", "staticvector");
            t.TransferWithTypeString(occlusion, "m_Occlusion", "staticvector");
            t.TransferWithTypeString(channels, "m_OcclusionMaskChannel", "staticvector");
        }
    };

    // The asset: name, probes, cells, baked coefficients and occlusion, and, when asked, a field the
    // engine's class does not know (so that its loader has to take the safe read).
    struct StoredLightProbes
    {
        core::string name = "Probes";
        std::vector<StoredProbeCell> cells;
        std::vector<StoredProbeVector> rays;
        std::vector<StoredProbeSet> sets;
        std::vector<StoredProbeVector> positions;
        std::vector<StoredProbeSetPair> map;
        std::vector<StoredProbeSH> baked;
        std::vector<StoredProbeOcclusion> occlusion;
        bool extraField = false;

        static const char* GetTypeString() { return "LightProbes"; }
        // Refers to the asset without copying it and exists only to give the cells and hull rays
        // their own nested structure. It must not outlive its owner.
        struct TetrahedralizationView
        {
            StoredLightProbes& owner;
            static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
            template<class U>
            void Transfer(U& u)
            {
                u.Transfer(owner.cells, "m_Tetrahedra");
                // The Align calls after the lists belong to the format: without them the following
                // field could start at a different position.
                u.Align();
                TransferVectorValueList(u, owner.rays, "m_HullRays");
                u.Align();
            }
        };
        struct DataView
        {
            StoredLightProbes& owner;
            static const char* GetTypeString() { return "LightProbeData"; }
            template<class U>
            void Transfer(U& u)
            {
                // Created just for this call; it passes the same owner on, so the nested fields
                // are taken from the one asset.
                TetrahedralizationView tetrahedralization{owner};
                u.Transfer(tetrahedralization, "m_Tetrahedralization");
                u.Transfer(owner.sets, "m_ProbeSets");
                u.Align();
                TransferVectorValueList(u, owner.positions, "m_Positions");
                u.Align();
                u.TransferWithTypeString(owner.map, "m_NonTetrahedralizedProbeSetIndexMap", "map");
            }
        };
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(name, "m_Name", kMetaFlagHidden);
            DataView data{*this};
            t.Transfer(data, "m_Data");
            t.Transfer(baked, "m_BakedCoefficients");
            t.Align();
            t.Transfer(occlusion, "m_BakedLightOcclusion");
            t.Align();
            // Comes last, so the bytes of the fields before it are the same with and without it.
            if (extraField)
            {
                int32_t extra = 7;
                t.Transfer(extra, "m_Extra");
            }
        }
    };
}
