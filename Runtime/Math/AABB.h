/*
 * Points are gathered into corner form with Encapsulate, and ToAABB turns the corners into the
 * centre and extent that Transfer hands on.
 */
#pragma once
// Axis-aligned boxes: AABB as centre and extent (the stored form), MinMaxAABB as corners.
#include <algorithm>
#include <limits>

#include "Runtime/Math/Vector3.h"

struct AABB
{
    Vector3f m_Center = Vector3f(0, 0, 0);
    Vector3f m_Extent = Vector3f(0, 0, 0);

    AABB() = default;
    AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }
};

struct MinMaxAABB
{
    // The corners start inside out, at plus and minus infinity, so the first point replaces both.
    Vector3f m_Min = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::infinity());
    Vector3f m_Max = Vector3f(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity());

    void Encapsulate(const Vector3f& p)
    {
        m_Min = Vector3f(std::min(m_Min.x, p.x), std::min(m_Min.y, p.y), std::min(m_Min.z, p.z));
        m_Max = Vector3f(std::max(m_Max.x, p.x), std::max(m_Max.y, p.y), std::max(m_Max.z, p.z));
    }
    AABB ToAABB() const
    {
        // The extent is half the size: x from 2 to 6 gives centre 4 and extent 2. Encapsulate at
        // least one point first, since the starting infinities add up to NaN.
        return AABB(Vector3f((m_Min.x + m_Max.x) * 0.5f, (m_Min.y + m_Max.y) * 0.5f, (m_Min.z + m_Max.z) * 0.5f),
                    Vector3f((m_Max.x - m_Min.x) * 0.5f, (m_Max.y - m_Min.y) * 0.5f, (m_Max.z - m_Min.z) * 0.5f));
    }
};
