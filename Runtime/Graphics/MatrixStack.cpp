/*
 * Saving writes the entry at the current depth and moves up; dropping only lowers the depth, so
 * the saved matrix becomes current again.
 */
#include "Runtime/Graphics/MatrixStack.h"

#include "Runtime/Logging/LogAssert.h"

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Entries[0].SetIdentity();
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kCapacity)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    // Written before the depth grows, so GetMatrix finds it after Pop.
    m_Entries[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}
