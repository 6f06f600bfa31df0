// opengl_fake.cpp: the recording stand-in for the OpenGL entry-point table.

#include "support/opengl_fake.h"

#include <cmath>
#include <cstring>

#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_rasterizer.h"

namespace vesk::test {

// Replaces the OpenGL entry-point table with functions that write down their calls, so a test can
// check what the renderer asked for without a context. Constructing an opengl_fake fills the table
// gl and sets this pointer; the free functions below reach the object through it, append to its
// calls and answer queries from values the test put in it. Shader and mipmap functions are handed
// out by name through the fake's glXGetProcAddress. The pointer is dereferenced with no check, so
// the table may be used only while the fake lives; its destructor puts the linked entry points
// back.
static opengl_fake *fake;

// Null before a fake is made and again after it is destroyed.
opengl_fake *current_opengl_fake()
{
    return fake;
}

// Appends a call and returns a reference to the stored entry, so that the caller can add text or
// bytes that do not fit in the integer arguments. Fill it in before anything else is recorded,
// since another append may move the entries.
static gl_call &record(const char *name, std::vector<int64_t> arguments = {})
{
    fake->calls.push_back({name, std::move(arguments), {}, {}});
    return fake->calls.back();
}

// Floats are kept as whole thousandths so that tests compare integers exactly: 0.5 becomes 500,
// and 0.0004 becomes 0. Differences under a thousandth may therefore vanish.
static int64_t milli(float value)
{
    return int64_t(std::lround(double(value) * 1000.0));
}

// The packed types hold a whole texel in one value, so the type alone gives their size; with
// GL_UNSIGNED_BYTE the format decides. Any byte format but GL_RGB counts as four bytes, so a
// format with fewer components needs its own case before it is uploaded through the fake.
static int bytes_per_texel(GLenum format, GLenum type)
{
    switch (type) {
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV: return 2;
    case GL_UNSIGNED_INT_8_8_8_8_REV: return 4;
    case GL_UNSIGNED_BYTE: return format == GL_RGB ? 3 : 4;
    default: return 4;
    }
}

// Copies the texels of an upload at the time of the call, as OpenGL does, so the caller may reuse
// its buffer afterwards. The result is packed: the gaps between rows that a row length leaves in
// the source are dropped. Null pixels, which allocate a texture without filling it, give no bytes.
static std::vector<uint8_t> upload_bytes(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels)
{
    std::vector<uint8_t> bytes;
    if (!pixels) return bytes;
    int texel = bytes_per_texel(format, type);
    size_t row_bytes = size_t(width) * size_t(texel);
    // A row length of zero means that rows are as long as the image is wide. With width 2, row
    // length 4 and 2-byte texels, row_bytes is 4 and stride is 8, so the second row is read from
    // byte 8.
    size_t stride = size_t(fake->unpack_row_length > 0 ? fake->unpack_row_length : width) * size_t(texel);
    const uint8_t *source = static_cast<const uint8_t *>(pixels);
    for (GLsizei row = 0; row < height; ++row)
        bytes.insert(bytes.end(), source + size_t(row) * stride, source + size_t(row) * stride + row_bytes);
    return bytes;
}

/* ---------- the entry points */

static const GLubyte *fake_glGetString(GLenum name)
{
    record("glGetString", {name});
    auto found = fake->strings.find(name);
    // The pointer leads into the fake's own string, so it holds only while that entry is unchanged
    // and the fake lives. A name the test did not set gives null.
    return found == fake->strings.end() ? nullptr : reinterpret_cast<const GLubyte *>(found->second.c_str());
}

// Writes a single value, 0 for a name the test did not set; a query that OpenGL answers with
// several values gets only its first one here.
static void fake_glGetIntegerv(GLenum name, GLint *values)
{
    record("glGetIntegerv", {name});
    auto found = fake->integers.find(name);
    *values = found == fake->integers.end() ? 0 : found->second;
}

static void fake_glGetFloatv(GLenum name, GLfloat *values)
{
    record("glGetFloatv", {name});
    auto found = fake->floats.find(name);
    *values = found == fake->floats.end() ? 0.0f : found->second;
}

// Errors come out in the order the test queued them, one for each call, and then GL_NO_ERROR. With
// two queued, the third call reports none, so a loop that drains errors ends.
static GLenum fake_glGetError()
{
    record("glGetError");
    if (fake->errors.empty()) return GL_NO_ERROR;
    GLenum error = fake->errors.front();
    fake->errors.erase(fake->errors.begin());
    return error;
}

static void fake_glPixelStorei(GLenum name, GLint value)
{
    record("glPixelStorei", {name, value});
    // The row length must be remembered because later uploads use it to find their rows. Other
    // settings, alignment among them, are recorded but do not change how upload_bytes steps
    // through the source.
    if (name == GL_UNPACK_ROW_LENGTH) fake->unpack_row_length = value;
}

static void fake_glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    record("glClearColor", {milli(red), milli(green), milli(blue), milli(alpha)});
}

static void fake_glClear(GLbitfield mask)
{
    record("glClear", {mask});
}

// OpenGL keeps the GL_TEXTURE_2D switch separately for each texture unit, so its state must be
// stored with the unit that was active.
static bool tracked_per_unit(GLenum capability)
{
    return capability == GL_TEXTURE_2D;
}

// Enabling GL_TEXTURE_2D with unit 1 active stores the pair with 1; once unit 0 is active again,
// glIsEnabled looks for the pair with 0 and does not find it. Other capabilities use 0 whatever
// the unit, so switching units does not hide them.
static std::pair<GLenum, int> enable_key(GLenum capability)
{
    return {capability, tracked_per_unit(capability) ? fake->active_texture_unit : 0};
}

static void fake_glEnable(GLenum capability)
{
    record("glEnable", {capability});
    fake->enabled.insert(enable_key(capability));
}

static void fake_glDisable(GLenum capability)
{
    record("glDisable", {capability});
    fake->enabled.erase(enable_key(capability));
}

// Copies a rectangle out of the framebuffer the test supplied. Format and type are recorded but
// not applied: each pixel is written as one 32-bit value, so the caller's buffer needs width times
// height of them.
static void fake_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels)
{
    record("glReadPixels", {x, y, width, height, format, type});
    uint32_t *out = static_cast<uint32_t *>(pixels);
    for (GLsizei row = 0; row < height; ++row) {
        for (GLsizei column = 0; column < width; ++column) {
            // With a framebuffer 4 wide, reading from x 1, y 1 starts at index 1 * 4 + 1 = 5,
            // which goes to out[0]. An index past the end of the framebuffer gives 0, so an empty
            // framebuffer reads as zeros.
            size_t index = size_t(y + row) * size_t(fake->framebuffer_width) + size_t(x + column);
            out[size_t(row) * size_t(width) + size_t(column)] = index < fake->framebuffer.size()
                ? fake->framebuffer[index]
                : 0;
        }
    }
}

static void fake_glGenTextures(GLsizei count, GLuint *names)
{
    // Textures, shaders and programs draw from the same counter, so a name seen in the record
    // belongs to one object only.
    for (GLsizei i = 0; i < count; ++i) names[i] = fake->next_name++;
    // Only the first name is recorded; the rest follow it by one each. The test on count keeps
    // names[0] from being read when none were asked for.
    record("glGenTextures", {count, count > 0 ? int64_t(names[0]) : 0});
}

// The count comes first, then the names: deleting 5 and 6 records 2, 5, 6.
static void fake_glDeleteTextures(GLsizei count, const GLuint *names)
{
    std::vector<int64_t> arguments = {count};
    for (GLsizei i = 0; i < count; ++i) arguments.push_back(names[i]);
    record("glDeleteTextures", arguments);
}

// The binding is not kept as state, so the texture an upload went to is found from the
// glBindTexture before it in the record.
static void fake_glBindTexture(GLenum target, GLuint name)
{
    record("glBindTexture", {target, name});
}

static void fake_glActiveTexture(GLenum unit)
{
    record("glActiveTexture", {unit});
    // The unit constants are consecutive, so GL_TEXTURE2 gives 2.
    fake->active_texture_unit = int(unit - GL_TEXTURE0);
}

static void fake_glTexParameteri(GLenum target, GLenum name, GLint value)
{
    record("glTexParameteri", {target, name, value});
}

static void fake_glTexParameterf(GLenum target, GLenum name, GLfloat value)
{
    record("glTexParameterf", {target, name, milli(value)});
}

static void fake_glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
    GLint border, GLenum format, GLenum type, const void *pixels)
{
    // The last argument tells an upload with pixels from an allocation without them, which an
    // empty bytes list alone would not explain.
    gl_call &call = record("glTexImage2D",
        {target, level, internal_format, width, height, border, format, type, pixels ? 1 : 0});
    call.bytes = upload_bytes(width, height, format, type, pixels);
}

static void fake_glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
    GLenum format, GLenum type, const void *pixels)
{
    gl_call &call = record("glTexSubImage2D", {target, level, x, y, width, height, format, type});
    call.bytes = upload_bytes(width, height, format, type, pixels);
}

// Leaves active_texture_unit alone, because the client unit selects texture coordinate arrays and
// is separate from the unit glEnable works on.
static void fake_glClientActiveTexture(GLenum unit)
{
    record("glClientActiveTexture", {unit});
}

static void fake_glEnableClientState(GLenum array)
{
    record("glEnableClientState", {array});
}

// Pointers are recorded as offsets from the array the test names as the fake's base.
static int64_t offset_of(const void *pointer)
{
    // Addresses change from run to run but offsets do not: a field 12 bytes into the base array is
    // recorded as 12. The test must set pointer_base to the array that the pointers lead into
    // before they are passed.
    return int64_t(static_cast<const uint8_t *>(pointer) - static_cast<const uint8_t *>(fake->pointer_base));
}

static void fake_glVertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer)
{
    record("glVertexPointer", {size, type, stride, offset_of(pointer)});
}

static void fake_glColorPointer(GLint size, GLenum type, GLsizei stride, const void *pointer)
{
    record("glColorPointer", {size, type, stride, offset_of(pointer)});
}

static void fake_glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *pointer)
{
    record("glTexCoordPointer", {size, type, stride, offset_of(pointer)});
}

// Recorded as one call with the base image's bytes; no smaller levels are made. The 0 returned is
// GLU's success value.
static GLint fake_gluBuild2DMipmaps(GLenum target, GLint internal_format, GLsizei width, GLsizei height, GLenum format,
    GLenum type, const void *pixels)
{
    gl_call &call = record("gluBuild2DMipmaps", {target, internal_format, width, height, format, type});
    call.bytes = upload_bytes(width, height, format, type, pixels);
    return 0;
}

static void fake_glAttachShader(GLuint program, GLuint shader)
{
    record("glAttachShader", {program, shader});
}

static void fake_glCompileShader(GLuint shader)
{
    record("glCompileShader", {shader});
}

static GLuint fake_glCreateProgram()
{
    GLuint name = fake->next_name++;
    record("glCreateProgram", {name});
    return name;
}

static void fake_glDeleteProgram(GLuint program)
{
    record("glDeleteProgram", {program});
}

static GLuint fake_glCreateShader(GLenum type)
{
    GLuint name = fake->next_name++;
    // Kept by name so that a test can tell which shader in the record was the vertex or the
    // fragment one.
    fake->shader_types[name] = type;
    record("glCreateShader", {type, name});
    return name;
}

// Leaves the shader's type and sources in the fake, so a test can still look at them after the
// renderer has deleted the shader.
static void fake_glDeleteShader(GLuint shader)
{
    record("glDeleteShader", {shader});
}

// Follows OpenGL's rule for logs: size counts the terminating zero, while the length reported does
// not. A log "linked" with size 4 gives "lin" and length 3. With size 0 nothing is written to out,
// and size - 1 is not evaluated, as it would wrap to a huge size_t.
static void copy_log(const std::string &log, GLsizei size, GLsizei *length, GLchar *out)
{
    GLsizei copied = size > 0 ? GLsizei(std::min(log.size(), size_t(size - 1))) : 0;
    if (size > 0) {
        memcpy(out, log.data(), size_t(copied));
        out[copied] = 0;
    }
    if (length) *length = copied;
}

static void fake_glGetProgramInfoLog(GLuint program, GLsizei size, GLsizei *length, GLchar *log)
{
    record("glGetProgramInfoLog", {program, size});
    copy_log(fake->program_log, size, length, log);
}

// Only the link status can be set by a test; any other query, such as the log's length, answers 0.
static void fake_glGetProgramiv(GLuint program, GLenum name, GLint *value)
{
    record("glGetProgramiv", {program, name});
    *value = name == GL_LINK_STATUS ? fake->link_status : 0;
}

static void fake_glGetShaderInfoLog(GLuint shader, GLsizei size, GLsizei *length, GLchar *log)
{
    record("glGetShaderInfoLog", {shader, size});
    copy_log(fake->shader_log, size, length, log);
}

static GLint fake_glGetUniformLocation(GLuint program, const GLchar *name)
{
    gl_call &call = record("glGetUniformLocation", {program});
    call.text = name;
    auto found = fake->uniform_locations.find(name);
    // As in OpenGL, -1 stands for a uniform the program does not have, and a test gets it by
    // leaving the name out.
    return found == fake->uniform_locations.end() ? -1 : found->second;
}

static void fake_glLinkProgram(GLuint program)
{
    record("glLinkProgram", {program});
}

// Keeps the source in two forms: joined in the call's text, and as separate strings under the
// shader's name, replacing any set before. The lengths are not used, only their presence is
// recorded, so each string must end with a zero.
static void fake_glShaderSource(GLuint shader, GLsizei count, const GLchar *const *strings, const GLint *lengths)
{
    gl_call &call = record("glShaderSource", {shader, count, lengths ? 1 : 0});
    std::vector<std::string> lines;
    for (GLsizei i = 0; i < count; ++i) {
        lines.emplace_back(strings[i]);
        call.text += strings[i];
    }
    fake->shader_sources[shader] = lines;
}

static void fake_glUniform1i(GLint location, GLint value)
{
    record("glUniform1i", {location, value});
}

static void fake_glUseProgram(GLuint program)
{
    record("glUseProgram", {program});
}

static void fake_glBindAttribLocation(GLuint program, GLuint index, const GLchar *name)
{
    gl_call &call = record("glBindAttribLocation", {program, index});
    call.text = name;
}

static void fake_glEnableVertexAttribArray(GLuint index)
{
    record("glEnableVertexAttribArray", {index});
}

static void fake_glDisableVertexAttribArray(GLuint index)
{
    record("glDisableVertexAttribArray", {index});
}

static void fake_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
    const void *pointer)
{
    record("glVertexAttribPointer", {index, size, type, normalized, stride, offset_of(pointer)});
}

static void fake_glGenerateMipmap(GLenum target)
{
    record("glGenerateMipmap", {target});
}

// Looks up an entry point by name and records the request even when it fails. A name in
// missing_procs gives null, which lets a test play a driver without that function; so does a name
// not in the table below.
static opengl_proc fake_glXGetProcAddress(const GLubyte *name_bytes)
{
    std::string name = reinterpret_cast<const char *>(name_bytes);
    gl_call &call = record("glXGetProcAddress");
    call.text = name;
    if (fake->missing_procs.count(name)) return nullptr;
    // Built at the first lookup and shared by later fakes, which works because the functions find
    // the current fake through the static pointer. Both mipmap names lead to one function, so a
    // call made through either is recorded as glGenerateMipmap; the lookup's text shows which one
    // was asked for.
    static const std::map<std::string, opengl_proc> procs = {
        {"glAttachShader", reinterpret_cast<opengl_proc>(fake_glAttachShader)},
        {"glCompileShader", reinterpret_cast<opengl_proc>(fake_glCompileShader)},
        {"glCreateProgram", reinterpret_cast<opengl_proc>(fake_glCreateProgram)},
        {"glDeleteProgram", reinterpret_cast<opengl_proc>(fake_glDeleteProgram)},
        {"glCreateShader", reinterpret_cast<opengl_proc>(fake_glCreateShader)},
        {"glDeleteShader", reinterpret_cast<opengl_proc>(fake_glDeleteShader)},
        {"glGetProgramInfoLog", reinterpret_cast<opengl_proc>(fake_glGetProgramInfoLog)},
        {"glGetProgramiv", reinterpret_cast<opengl_proc>(fake_glGetProgramiv)},
        {"glGetShaderInfoLog", reinterpret_cast<opengl_proc>(fake_glGetShaderInfoLog)},
        {"glGetUniformLocation", reinterpret_cast<opengl_proc>(fake_glGetUniformLocation)},
        {"glLinkProgram", reinterpret_cast<opengl_proc>(fake_glLinkProgram)},
        {"glShaderSource", reinterpret_cast<opengl_proc>(fake_glShaderSource)},
        {"glUniform1i", reinterpret_cast<opengl_proc>(fake_glUniform1i)},
        {"glUseProgram", reinterpret_cast<opengl_proc>(fake_glUseProgram)},
        {"glBindAttribLocation", reinterpret_cast<opengl_proc>(fake_glBindAttribLocation)},
        {"glEnableVertexAttribArray", reinterpret_cast<opengl_proc>(fake_glEnableVertexAttribArray)},
        {"glDisableVertexAttribArray", reinterpret_cast<opengl_proc>(fake_glDisableVertexAttribArray)},
        {"glVertexAttribPointer", reinterpret_cast<opengl_proc>(fake_glVertexAttribPointer)},
        {"glGenerateMipmap", reinterpret_cast<opengl_proc>(fake_glGenerateMipmap)},
        {"glGenerateMipmapEXT", reinterpret_cast<opengl_proc>(fake_glGenerateMipmap)},
    };
    auto found = procs.find(name);
    return found == procs.end() ? nullptr : found->second;
}

static GLboolean fake_glIsEnabled(GLenum capability)
{
    record("glIsEnabled", {capability});
    return fake->enabled.count(enable_key(capability)) ? GL_TRUE : GL_FALSE;
}

static void fake_glDisableClientState(GLenum array)
{
    record("glDisableClientState", {array});
}

static void fake_glMatrixMode(GLenum mode)
{
    record("glMatrixMode", {mode});
}

static void fake_glLoadMatrixf(const GLfloat *matrix)
{
    std::vector<int64_t> arguments;
    // An identity matrix is recorded as 1000 at positions 0, 5, 10 and 15, and 0 elsewhere.
    for (int i = 0; i < 16; ++i) arguments.push_back(milli(matrix[i]));
    record("glLoadMatrixf", arguments);
}

static void fake_glLoadIdentity()
{
    record("glLoadIdentity");
}

static void fake_glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    record("glViewport", {x, y, width, height});
}

static void fake_glDepthFunc(GLenum function)
{
    record("glDepthFunc", {function});
}

static void fake_glDepthMask(GLboolean flag)
{
    record("glDepthMask", {flag});
}

static void fake_glBlendFunc(GLenum source, GLenum destination)
{
    record("glBlendFunc", {source, destination});
}

static void fake_glFogi(GLenum name, GLint value)
{
    record("glFogi", {name, value});
}

static void fake_glFogf(GLenum name, GLfloat value)
{
    record("glFogf", {name, milli(value)});
}

// Reads four floats whatever the name, so values must point to that many, as it does for
// GL_FOG_COLOR.
static void fake_glFogfv(GLenum name, const GLfloat *values)
{
    record("glFogfv", {name, milli(values[0]), milli(values[1]), milli(values[2]), milli(values[3])});
}

static void fake_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    record("glDrawArrays", {mode, first, count});
}

static void fake_glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)
{
    record("glColorMask", {red, green, blue, alpha});
}

static void fake_glTexEnvi(GLenum target, GLenum name, GLint value)
{
    record("glTexEnvi", {target, name, value});
}

/* ---------- the fake */

opengl_fake::opengl_fake()
{
    fake = this;
    // Clearing the table first leaves no entry from before the fake. The shader, vertex attribute
    // and glGenerateMipmap functions are not assigned below; code under test gets them through
    // glXGetProcAddress.
    gl = {};
    gl.glGetString = fake_glGetString;
    gl.glGetIntegerv = fake_glGetIntegerv;
    gl.glGetFloatv = fake_glGetFloatv;
    gl.glGetError = fake_glGetError;
    gl.glPixelStorei = fake_glPixelStorei;
    gl.glClearColor = fake_glClearColor;
    gl.glClear = fake_glClear;
    gl.glEnable = fake_glEnable;
    gl.glDisable = fake_glDisable;
    gl.glReadPixels = fake_glReadPixels;
    gl.glGenTextures = fake_glGenTextures;
    gl.glDeleteTextures = fake_glDeleteTextures;
    gl.glBindTexture = fake_glBindTexture;
    gl.glActiveTexture = fake_glActiveTexture;
    gl.glTexParameteri = fake_glTexParameteri;
    gl.glTexParameterf = fake_glTexParameterf;
    gl.glTexImage2D = fake_glTexImage2D;
    gl.glTexSubImage2D = fake_glTexSubImage2D;
    gl.glClientActiveTexture = fake_glClientActiveTexture;
    gl.glEnableClientState = fake_glEnableClientState;
    gl.glVertexPointer = fake_glVertexPointer;
    gl.glColorPointer = fake_glColorPointer;
    gl.glTexCoordPointer = fake_glTexCoordPointer;
    gl.glIsEnabled = fake_glIsEnabled;
    gl.glDisableClientState = fake_glDisableClientState;
    gl.glMatrixMode = fake_glMatrixMode;
    gl.glLoadMatrixf = fake_glLoadMatrixf;
    gl.glLoadIdentity = fake_glLoadIdentity;
    gl.glViewport = fake_glViewport;
    gl.glDepthFunc = fake_glDepthFunc;
    gl.glDepthMask = fake_glDepthMask;
    gl.glBlendFunc = fake_glBlendFunc;
    gl.glFogi = fake_glFogi;
    gl.glFogf = fake_glFogf;
    gl.glFogfv = fake_glFogfv;
    gl.glDrawArrays = fake_glDrawArrays;
    gl.glColorMask = fake_glColorMask;
    gl.glTexEnvi = fake_glTexEnvi;
    gl.gluBuild2DMipmaps = fake_gluBuild2DMipmaps;
    gl.glXGetProcAddress = fake_glXGetProcAddress;
}

opengl_fake::~opengl_fake()
{
    // The rasteriser's cache describes the fake's context, which ends here: a later test starts from a clean
    // cache (no program bound), as after a new context, rather than skipping calls it believes already made.
    reset_opengl_state_cache();
    // The table must stop pointing at the fake's functions before the pointer they dereference
    // becomes null.
    use_linked_opengl_entry_points();
    fake = nullptr;
}

// Gives the names in call order, repeats included, so that a test can compare a whole sequence at
// once.
std::vector<std::string> opengl_fake::names() const
{
    std::vector<std::string> result;
    for (const gl_call &call : calls) result.push_back(call.name);
    return result;
}

// Returns pointers into calls, in call order, not copies. Use them before more calls are recorded
// and while the fake lives; an empty result means that the function was not called.
std::vector<const gl_call *> opengl_fake::calls_named(const std::string &name) const
{
    std::vector<const gl_call *> result;
    for (const gl_call &call : calls)
        if (call.name == name) result.push_back(&call);
    return result;
}

} // namespace vesk::test
