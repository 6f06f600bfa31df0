// opengl_fake.h: a recording stand-in for the OpenGL entry-point table: every call with its arguments, the bytes of
// every upload, and scripted answers for the queries.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vesk::test {

struct gl_call {
    std::string name;
    std::vector<int64_t> arguments; // enums, integers and names; floats are recorded times 1000, rounded
    std::vector<uint8_t> bytes;     // the pixels of an upload, rows as the unpack row length lays them out
    std::string text;               // a name or the joined source lines given
};

// Installs itself into the table for its lifetime; the linked entry points come back afterwards.
class opengl_fake {
public:
    opengl_fake();
    ~opengl_fake();
    opengl_fake(const opengl_fake &) = delete;
    opengl_fake &operator=(const opengl_fake &) = delete;

    // Scripted answers.
    std::map<GLenum, std::string> strings; // glGetString; a missing name answers null
    std::map<GLenum, GLint> integers;      // glGetIntegerv
    std::map<GLenum, GLfloat> floats;      // glGetFloatv
    std::set<std::string> missing_procs;   // names glXGetProcAddress does not find
    std::vector<GLenum> errors;            // glGetError answers these in turn, then GL_NO_ERROR
    GLint link_status = GL_TRUE;
    std::string program_log, shader_log;
    std::map<std::string, GLint> uniform_locations; // absent names answer -1
    // glReadPixels reads 4-byte pixels from here, rows bottom first, framebuffer_width wide.
    std::vector<uint32_t> framebuffer;
    int framebuffer_width = 0;
    const void *pointer_base = nullptr; // array pointers are recorded as offsets from here

    std::vector<gl_call> calls;
    std::vector<std::string> names() const;
    std::vector<const gl_call *> calls_named(const std::string &name) const;
    size_t count(const std::string &name) const { return calls_named(name).size(); }
    // The source given to a shader, one string per line.
    std::map<GLuint, std::vector<std::string>> shader_sources;
    std::map<GLuint, GLenum> shader_types;

    GLint unpack_row_length = 0;
    // Enabled capabilities as glIsEnabled answers them; GL_TEXTURE_2D per active texture unit.
    int active_texture_unit = 0;
    std::set<std::pair<GLenum, int>> enabled;
    GLuint next_name = 1;
};

// The fake in force, or null.
opengl_fake *current_opengl_fake();

} // namespace vesk::test
