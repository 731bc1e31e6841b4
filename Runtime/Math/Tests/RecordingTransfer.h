#pragma once
// A stand-in transfer for the math types' Transfer functions: it records every field visited
// (depth, type name, field name, version, align mark) and the leaf values in visiting order, and
// counts the bytes the streamed form would take. In reading mode it hands leaf values (array sizes
// included) back from a list, in the same order, so a write followed by a read is a round trip.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class RecordingTransfer
{
public:
    struct Node
    {
        int depth;
        std::string type;
        std::string name;
        int version;
        bool aligned;  // the stream aligns to 4 after this field
    };

    // Writing: records. Reading: also records, and takes leaf values from input.
    RecordingTransfer() : m_Reading(false) {}
    explicit RecordingTransfer(const std::vector<double>& input) : m_Reading(true), m_Input(input) {}

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }

    // The version the stored data of a type has, when it differs from the current one (reading only).
    void SetStoredVersion(const std::string& type, int version) { m_StoredVersions[type] = version; }
    // Stored version of the open field at most v.
    bool IsOldVersion(int v) const
    {
        if (!m_Reading || m_Open.empty())
            return false;
        auto it = m_StoredVersions.find(nodes[m_Open.back()].type);
        return it != m_StoredVersions.end() && it->second <= v;
    }

    void SetVersion(int v)
    {
        if (!m_Open.empty())
            nodes[m_Open.back()].version = v;
    }

    void Align()
    {
        if (m_LastClosed >= 0)
            nodes[m_LastClosed].aligned = true;
        streamSize = (streamSize + 3) & ~size_t(3);
    }

    // Entry point for the object being transferred.
    template<class T>
    void TransferRoot(T& data)
    {
        Transfer(data, "Base");
    }

    template<class T>
    void Transfer(T& data, const char* name)
    {
        if constexpr (std::is_arithmetic_v<T>)
            Leaf(data, name);
        else if constexpr (std::is_same_v<T, Vector3f>)
        {
            Begin("Vector3f", name);
            Transfer(data.x, "x");
            Transfer(data.y, "y");
            Transfer(data.z, "z");
            End();
        }
        else if constexpr (std::is_same_v<T, Quaternionf>)
        {
            Begin("Quaternionf", name);
            Transfer(data.x, "x");
            Transfer(data.y, "y");
            Transfer(data.z, "z");
            Transfer(data.w, "w");
            End();
        }
        else if constexpr (std::is_same_v<T, ColorRGBAf>)
        {
            Begin("ColorRGBA", name);
            Transfer(data.r, "r");
            Transfer(data.g, "g");
            Transfer(data.b, "b");
            Transfer(data.a, "a");
            End();
        }
        else if constexpr (std::is_same_v<T, ColorRGBA32>)
        {
            // One 32-bit field holding the bytes r, g, b, a in memory order.
            Begin("ColorRGBA", name);
            uint32_t rgba;
            std::memcpy(&rgba, &data, sizeof(rgba));
            Transfer(rgba, "rgba");
            std::memcpy(&data, &rgba, sizeof(rgba));
            End();
        }
        else
        {
            Begin(T::GetTypeString(), name);
            data.Transfer(*this);
            End();
        }
    }

    template<class T, size_t A>
    void Transfer(dynamic_array<T, A>& data, const char* name)
    {
        Begin("vector", name);
        Begin("Array", "Array");
        int32_t size = static_cast<int32_t>(data.size());
        Transfer(size, "size");
        if (m_Reading)
            data.resize(size < 0 ? 0 : size_t(size));
        for (T& element : data)
            Transfer(element, "data");
        End();
        End();
    }

    // Nodes as "depth type name", for comparison with expected tables.
    std::vector<std::string> Describe() const
    {
        std::vector<std::string> lines;
        for (const Node& n : nodes)
            lines.push_back(std::to_string(n.depth) + " " + n.type + " " + n.name);
        return lines;
    }
    const Node* Find(const std::string& name) const
    {
        for (const Node& n : nodes)
            if (n.name == name)
                return &n;
        return nullptr;
    }

    std::vector<Node> nodes;
    std::vector<double> values;  // leaf values in visiting order
    size_t streamSize = 0;       // bytes of the streamed form
    bool inputExhausted = false; // a read asked for more values than were given

private:
    template<class T> static const char* TypeName()
    {
        if constexpr (std::is_same_v<T, float>) return "float";
        else if constexpr (std::is_same_v<T, int32_t>) return "int";
        else if constexpr (std::is_same_v<T, uint32_t>) return "unsigned int";
        else if constexpr (std::is_same_v<T, uint16_t>) return "UInt16";
        else if constexpr (std::is_same_v<T, uint8_t>) return "UInt8";
        else static_assert(sizeof(T) == 0, "type not known to the recording transfer");
    }

    void Begin(const char* type, const char* name)
    {
        nodes.push_back(Node{ static_cast<int>(m_Open.size()), type, name, 1, false });
        m_Open.push_back(static_cast<int>(nodes.size()) - 1);
        m_LastClosed = -1;
    }
    void End()
    {
        m_LastClosed = m_Open.back();
        m_Open.pop_back();
    }

    template<class T>
    void Leaf(T& data, const char* name)
    {
        Begin(TypeName<T>(), name);
        if (m_Reading)
        {
            if (m_Cursor < m_Input.size())
                data = static_cast<T>(m_Input[m_Cursor++]);
            else
                inputExhausted = true;
        }
        values.push_back(static_cast<double>(data));
        streamSize += sizeof(T);
        End();
    }

    bool m_Reading;
    std::vector<double> m_Input;
    size_t m_Cursor = 0;
    std::map<std::string, int> m_StoredVersions;
    std::vector<int> m_Open;
    int m_LastClosed = -1;
};
