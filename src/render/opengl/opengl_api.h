// opengl_api.h: the one table of OpenGL entry points the back end calls, so tests can put a recording fake in it.
#pragma once

#include <GL/gl.h>

#include "foundation/cseries.h"

namespace vesk {

using opengl_proc = void (*)();

// Every call of the back end goes through `gl`. The core members are linked from libGL and libGLU; the OpenGL 2.0
// members are null until looked up with glXGetProcAddress (glGenerateMipmap may stay null).
struct opengl_entry_points {
    // core
    const GLubyte *(*glGetString)(GLenum name);
    void (*glGetIntegerv)(GLenum name, GLint *values);
    void (*glGetFloatv)(GLenum name, GLfloat *values);
    GLenum (*glGetError)();
    void (*glPixelStorei)(GLenum name, GLint value);
    void (*glClearColor)(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
    void (*glClear)(GLbitfield mask);
    void (*glEnable)(GLenum capability);
    void (*glDisable)(GLenum capability);
    void (*glReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels);
    void (*glGenTextures)(GLsizei count, GLuint *names);
    void (*glDeleteTextures)(GLsizei count, const GLuint *names);
    void (*glBindTexture)(GLenum target, GLuint name);
    void (*glActiveTexture)(GLenum unit);
    void (*glTexParameteri)(GLenum target, GLenum name, GLint value);
    void (*glTexParameterf)(GLenum target, GLenum name, GLfloat value);
    void (*glTexImage2D)(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLint border,
        GLenum format, GLenum type, const void *pixels);
    void (*glTexSubImage2D)(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
        GLenum type, const void *pixels);
    void (*glClientActiveTexture)(GLenum unit);
    void (*glEnableClientState)(GLenum array);
    void (*glVertexPointer)(GLint size, GLenum type, GLsizei stride, const void *pointer);
    void (*glColorPointer)(GLint size, GLenum type, GLsizei stride, const void *pointer);
    void (*glTexCoordPointer)(GLint size, GLenum type, GLsizei stride, const void *pointer);
    GLboolean (*glIsEnabled)(GLenum capability);
    void (*glDisableClientState)(GLenum array);
    void (*glMatrixMode)(GLenum mode);
    void (*glLoadMatrixf)(const GLfloat *matrix);
    void (*glLoadIdentity)();
    void (*glViewport)(GLint x, GLint y, GLsizei width, GLsizei height);
    void (*glDepthFunc)(GLenum function);
    void (*glDepthMask)(GLboolean flag);
    void (*glBlendFunc)(GLenum source, GLenum destination);
    void (*glFogi)(GLenum name, GLint value);
    void (*glFogf)(GLenum name, GLfloat value);
    void (*glFogfv)(GLenum name, const GLfloat *values);
    void (*glDrawArrays)(GLenum mode, GLint first, GLsizei count);
    void (*glColorMask)(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
    void (*glTexEnvi)(GLenum target, GLenum name, GLint value);
    GLint (*gluBuild2DMipmaps)(GLenum target, GLint internal_format, GLsizei width, GLsizei height, GLenum format,
        GLenum type, const void *pixels);
    opengl_proc (*glXGetProcAddress)(const GLubyte *name);

    // OpenGL 2.0, looked up in this order
    void (*glAttachShader)(GLuint program, GLuint shader);
    void (*glCompileShader)(GLuint shader);
    GLuint (*glCreateProgram)();
    void (*glDeleteProgram)(GLuint program);
    GLuint (*glCreateShader)(GLenum type);
    void (*glDeleteShader)(GLuint shader);
    void (*glGetProgramInfoLog)(GLuint program, GLsizei size, GLsizei *length, GLchar *log);
    void (*glGetProgramiv)(GLuint program, GLenum name, GLint *value);
    void (*glGetShaderInfoLog)(GLuint shader, GLsizei size, GLsizei *length, GLchar *log);
    GLint (*glGetUniformLocation)(GLuint program, const GLchar *name);
    void (*glLinkProgram)(GLuint program);
    void (*glShaderSource)(GLuint shader, GLsizei count, const GLchar *const *strings, const GLint *lengths);
    void (*glUniform1i)(GLint location, GLint value);
    void (*glUseProgram)(GLuint program);
    void (*glBindAttribLocation)(GLuint program, GLuint index, const GLchar *name);
    void (*glEnableVertexAttribArray)(GLuint index);
    void (*glDisableVertexAttribArray)(GLuint index);
    void (*glVertexAttribPointer)(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
        const void *pointer);
    void (*glGenerateMipmap)(GLenum target);
};

inline constexpr int NUMBER_OF_OPENGL2_ENTRY_POINTS = 19;
// The shader path cannot run without the first 18; the mipmap generator is optional.
inline constexpr int NUMBER_OF_REQUIRED_OPENGL2_ENTRY_POINTS = 18;

extern opengl_entry_points gl;

// The core members from the linked libraries; the OpenGL 2.0 members null.
void use_linked_opengl_entry_points();
// The OpenGL 2.0 members in look-up order: index 0 .. NUMBER_OF_OPENGL2_ENTRY_POINTS - 1.
const char *opengl2_entry_point_name(int index);
// Looks one name up through gl.glXGetProcAddress into the member of that index; whether it was found.
bool look_up_opengl2_entry_point(int index, const char *name);

} // namespace vesk
