/*
 * Compiles and links small GLES2 programs and tears down what a painter owned. Building works on
 * whichever context is current, while releasing switches to the painter's own context and back.
 */
#include "AppShell/ShellGLProgram.h"

#include <GLES2/gl2.h>

#include "Platform/EGL/EGLShell.h"

namespace
{
    GLuint CompileShellShader(GLenum kind, const char* source)
    {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled == 0)
        {
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    }
}

uint32_t BuildShellGLProgram(const char* vertexSource, const char* fragmentSource, std::initializer_list<const char*> attributes)
{
    const GLuint vs = CompileShellShader(GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = CompileShellShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (vs == 0 || fs == 0)
    {
        // Either name may be 0 here; GL ignores deleting shader 0.
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    GLuint location = 0;
    // Locations count up from 0 in list order and must be bound before the link, which is when
    // they take effect.
    for (const char* name : attributes)
        glBindAttribLocation(program, location++, name);
    glLinkProgram(program);
    // Attached shaders are only flagged here; GL frees them along with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void ReleaseShellGLPainter(intptr_t context, uint32_t texture, uint32_t program)
{
    if (context == 0)
        return;
    // Texture and program names belong to the painter's context, so they are deleted only once the
    // switch to it succeeds.
    const intptr_t previous = GetCurrentEAGLContext();
    if (SetCurrentEAGLContext(context))
    {
        const GLuint name = texture;
        if (name != 0)
            glDeleteTextures(1, &name);
        if (program != 0)
            glDeleteProgram(program);
        (void)SetCurrentEAGLContext(previous);
    }
    DestroyEAGLContext(context);
}
