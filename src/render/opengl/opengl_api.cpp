// opengl_api.cpp: the OpenGL entry-point table, filled from the linked libraries and by name look-up.

#include "render/opengl/opengl_api.h"

#include <GL/glu.h>
#include <GL/glx.h>

#include <cstddef>
#include <cstring>

namespace vesk {

// Holds the global table of OpenGL calls and fills it in two stages.
// use_linked_opengl_entry_points wipes it and stores the linked functions, and
// look_up_opengl2_entry_point then adds the newer ones singly, by index. The look-up itself goes
// through a pointer in the table, so the linked stage, or a substitute for that pointer, has to
// come first. A static initializer at the end runs the first stage at program start.
opengl_entry_points gl;

// Pairs a name with the byte offset of its member, so one function can fill members of differing
// pointer types.
struct opengl2_entry_point {
    const char *name;
    size_t offset;
};

// Name and offset come from the same token, so a misspelt member fails to compile.
#define OPENGL2_ENTRY_POINT(name)                  \
    {                                              \
#name, offsetof(opengl_entry_points, name) \
    }
// The position here is the index callers use. Required functions come first and the optional
// glGenerateMipmap last, so that the first 18 can be tested as a group.
static constexpr opengl2_entry_point opengl2_entry_points[NUMBER_OF_OPENGL2_ENTRY_POINTS] = {
    OPENGL2_ENTRY_POINT(glAttachShader),
    OPENGL2_ENTRY_POINT(glCompileShader),
    OPENGL2_ENTRY_POINT(glCreateProgram),
    OPENGL2_ENTRY_POINT(glDeleteProgram),
    OPENGL2_ENTRY_POINT(glCreateShader),
    OPENGL2_ENTRY_POINT(glDeleteShader),
    OPENGL2_ENTRY_POINT(glGetProgramInfoLog),
    OPENGL2_ENTRY_POINT(glGetProgramiv),
    OPENGL2_ENTRY_POINT(glGetShaderInfoLog),
    OPENGL2_ENTRY_POINT(glGetUniformLocation),
    OPENGL2_ENTRY_POINT(glLinkProgram),
    OPENGL2_ENTRY_POINT(glShaderSource),
    OPENGL2_ENTRY_POINT(glUniform1i),
    OPENGL2_ENTRY_POINT(glUseProgram),
    OPENGL2_ENTRY_POINT(glBindAttribLocation),
    OPENGL2_ENTRY_POINT(glEnableVertexAttribArray),
    OPENGL2_ENTRY_POINT(glDisableVertexAttribArray),
    OPENGL2_ENTRY_POINT(glVertexAttribPointer),
    OPENGL2_ENTRY_POINT(glGenerateMipmap),
};
#undef OPENGL2_ENTRY_POINT

// Gives the GLX call exactly the signature of the table's member.
static opengl_proc linked_glXGetProcAddress(const GLubyte *name)
{
    return glXGetProcAddress(name);
}

void use_linked_opengl_entry_points()
{
    // Clearing first nulls the OpenGL 2.0 members, so any found earlier must be looked up again
    // after this call.
    gl = {};
    // The leading :: picks the library's function rather than the table member of the same name.
    gl.glGetString = ::glGetString;
    gl.glGetIntegerv = ::glGetIntegerv;
    gl.glGetFloatv = ::glGetFloatv;
    gl.glGetError = ::glGetError;
    gl.glPixelStorei = ::glPixelStorei;
    gl.glClearColor = ::glClearColor;
    gl.glClear = ::glClear;
    gl.glEnable = ::glEnable;
    gl.glDisable = ::glDisable;
    gl.glReadPixels = ::glReadPixels;
    gl.glGenTextures = ::glGenTextures;
    gl.glDeleteTextures = ::glDeleteTextures;
    gl.glBindTexture = ::glBindTexture;
    gl.glActiveTexture = ::glActiveTexture;
    gl.glTexParameteri = ::glTexParameteri;
    gl.glTexParameterf = ::glTexParameterf;
    gl.glTexImage2D = ::glTexImage2D;
    gl.glTexSubImage2D = ::glTexSubImage2D;
    gl.glClientActiveTexture = ::glClientActiveTexture;
    gl.glEnableClientState = ::glEnableClientState;
    gl.glVertexPointer = ::glVertexPointer;
    gl.glColorPointer = ::glColorPointer;
    gl.glTexCoordPointer = ::glTexCoordPointer;
    gl.glIsEnabled = ::glIsEnabled;
    gl.glDisableClientState = ::glDisableClientState;
    gl.glMatrixMode = ::glMatrixMode;
    gl.glLoadMatrixf = ::glLoadMatrixf;
    gl.glLoadIdentity = ::glLoadIdentity;
    gl.glViewport = ::glViewport;
    gl.glDepthFunc = ::glDepthFunc;
    gl.glDepthMask = ::glDepthMask;
    gl.glBlendFunc = ::glBlendFunc;
    gl.glFogi = ::glFogi;
    gl.glFogf = ::glFogf;
    gl.glFogfv = ::glFogfv;
    gl.glDrawArrays = ::glDrawArrays;
    gl.glColorMask = ::glColorMask;
    gl.glTexEnvi = ::glTexEnvi;
    gl.gluBuild2DMipmaps = ::gluBuild2DMipmaps;
    gl.glXGetProcAddress = linked_glXGetProcAddress;
}

// Returns null for an index outside the table.
const char *opengl2_entry_point_name(int index)
{
    return index >= 0 && index < NUMBER_OF_OPENGL2_ENTRY_POINTS ? opengl2_entry_points[index].name : nullptr;
}

// The name is separate from the index, so a caller can try another spelling of a function and
// still fill the same member.
bool look_up_opengl2_entry_point(int index, const char *name)
{
    if (index < 0 || index >= NUMBER_OF_OPENGL2_ENTRY_POINTS || !gl.glXGetProcAddress) return false;
    opengl_proc proc = gl.glXGetProcAddress(reinterpret_cast<const GLubyte *>(name));
    // Every member is a function pointer of the same size; the look-up hands back an untyped one.
    memcpy(reinterpret_cast<byte *>(&gl) + opengl2_entry_points[index].offset, &proc, sizeof(proc));
    // A failed look-up has already stored null in the member, replacing what was there. True means
    // only that a pointer came back: GLX can return one for a function the current context does
    // not support.
    return proc != nullptr;
}

// The table works before anything sets it up: the linked calls are there from the start.
static const bool linked_at_start = (use_linked_opengl_entry_points(), true);

} // namespace vesk
