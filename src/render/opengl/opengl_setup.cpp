// opengl_setup.cpp: the "Renderer.OpenGL" settings forced against the device, the context's preparation, the
// device query and the back end's small utilities.

#include "render/opengl/opengl_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/system_info.h"
#include "graphics/bitmaps.h"
#include "render/hardware_rasterizers.h"
#include "render/opengl/opengl_api.h"

namespace vesk {

// Turns the requested OpenGL settings into ones the device can honour, readies the context around
// them, and offers helpers for clearing, reading back and diagnosing. SetupOpenGLContext computes
// defaults, passes the section through force_opengl_preferences, publishes the outcome in gl_prefs
// and only then creates the window and context; checks that need a live context follow and may
// still lower gl_prefs. Driver strings are fetched through gl_string, with one version parser and
// one whole-word extension search shared by their users. The two clear routines share a remembered
// clear colour, which stays true only while glClearColor is called through them.
opengl_preferences gl_prefs;
float max_anisotropy;

struct opengl_setup_globals_data {
    uint32_t clear_color; // the one last given to OpenGL
    // True until my_opengl_shutdown has been handed to atexit; it keeps a later map's set-up from
    // registering it again.
    bool exit_routine_pending;
};

// Zero matches OpenGL's own initial clear colour, so an early request for black can be skipped.
static opengl_setup_globals_data opengl_setup_globals = {0, true};

static constexpr GLenum GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT_NAME = 0x84FF;
// Packed as major << 16 | minor, the form parse_opengl_version yields, so a plain integer
// comparison orders versions: 2.1 is 0x20001 and exceeds 0x20000.
static constexpr int32_t OPENGL_VERSION_1_1 = 0x10001;
static constexpr int32_t OPENGL_VERSION_2_0 = 0x20000;
static constexpr int32_t MINIMUM_CMAP_TILES_TEXTURE_SIZE = 2048;
// In bytes: 32 MB of texture cache for 32-bit textures, 24 MB for 16-bit ones.
static constexpr int64_t MINIMUM_CMAP_TILES_CACHE_32BIT = 33554432;
static constexpr int64_t MINIMUM_CMAP_TILES_CACHE_16BIT = 25165824;

// Gives null while glGetString itself has not been loaded; the callers here take null as no
// answer.
static const char *gl_string(GLenum name)
{
    return gl.glGetString ? reinterpret_cast<const char *>(gl.glGetString(name)) : nullptr;
}

bool extension_list_contains(const char *extensions, const char *name)
{
    // An empty name has to be refused: strstr would match it everywhere, and the found + 1 step
    // could walk past the terminator.
    if (!extensions || !name || !*name) return false;
    size_t length = strlen(name);
    // A hit inside a longer word is passed over and the search resumes one character on. Looking
    // for GL_EXT_bgra in "GL_EXT_bgra_x GL_EXT_bgra" rejects the first hit, which is followed by
    // an underscore, and accepts the second. Testing for the list's start first keeps found[-1]
    // from reading before it.
    for (const char *found = strstr(extensions, name); found; found = strstr(found + 1, name)) {
        bool starts_word = found == extensions || found[-1] == ' ';
        bool ends_word = found[length] == ' ' || found[length] == 0;
        if (starts_word && ends_word) return true;
    }
    return false;
}

/* ---------- the settings */

void compute_opengl_default_preferences(const device_info_opengl *device, opengl_preferences *defaults)
{
    // Strictly greater: a device reporting exactly 2.0 gets shaders, mip maps and NPO2 textures
    // off by default, though get_opengl_device_info still marks it as an OpenGL 2 device, so a
    // section that asks for shaders can keep them.
    bool above_2_0 = device && device->opengl_version > OPENGL_VERSION_2_0;
    bool cmap_tiles = above_2_0 && device->max_texture_size >= MINIMUM_CMAP_TILES_TEXTURE_SIZE
        && !strstr(device->renderer, "Intel 965/963");
    bool reuse_context = !(sys_info.type == _system_type_winNT && sys_info.version >= 6.0f);

    *defaults = {};
    defaults->ClearColor = 0;
    defaults->ErasePreviousFrame = false;
    defaults->MaxAnisotropy = 8;
    defaults->MSAASamples = 1;
    defaults->ReuseContext = reuse_context;
    defaults->UseAppleClientStorage = true;
    defaults->TextureLodBias = -0.5f;
    defaults->UseDepthTest = true;
    defaults->UseNPO2Textures = above_2_0;
    defaults->UseMipMaps = above_2_0;
    defaults->UseShaders = above_2_0;
    defaults->UpdateCMapChunked = true;
    defaults->UseCMapTiles = cmap_tiles;
}

static void add_setup_line(opengl_forced_settings *result, const char *text)
{
    // Lines beyond the limit are dropped. One run of the forcing rules adds four at most, since
    // the shader, mip map, tile and zoom rules log no more than one line each.
    if (result->log_count < MAXIMUM_OPENGL_SETUP_LOG_LINES)
        strlcpy(result->log[result->log_count++], text, OPENGL_SETUP_LOG_LINE_SIZE);
}

void force_opengl_preferences(const device_info_opengl *device, const opengl_preferences *section,
    const active_screen_preferences *screen, bool extended_zoom_allowed, opengl_forced_settings *result)
{
    *result = {};
    // The rules edit this copy and leave the caller's section alone. Their order matters: shaders
    // are settled before mip maps, which depend on them, and tiles before extended zoom. Without
    // an OpenGL 2 device, a section with UseShaders and UseMipMaps both on loses shaders first and
    // mip maps as a consequence, giving two log lines.
    opengl_preferences *prefs = &result->prefs;
    *prefs = *section;
    bool opengl2_device = device && device->opengl2_device;

    // Overrides both the section and the default, so the first set-up always goes on to register
    // the exit routine.
    prefs->ReuseContext = true;
    if (prefs->UseShaders && !opengl2_device) {
        prefs->UseShaders = false;
        add_setup_line(result, "OpenGL: Forcing UseShaders=0 because the device does not support OpenGL 2.0");
    }
    if (prefs->UseShaders && !prefs->UseDepthTest) {
        prefs->UseShaders = false;
        add_setup_line(result, "OpenGL: Forcing UseShaders=0 because UseDepthTest=0");
    }
    if (prefs->UseMipMaps && !prefs->UseShaders) {
        prefs->UseMipMaps = false;
        add_setup_line(result, "OpenGL: Forcing UseMipMaps=0 because UseShaders=0");
    }
    if (prefs->UseCMapTiles) {
        if (!prefs->UpdateCMapChunked) {
            prefs->UseCMapTiles = false;
            add_setup_line(result, "OpenGL: Forcing UseCMapTiles=0 because UpdateCMapChunked=0");
        } else {
            // The size is in megabytes and is widened before the shift, since 2048 of them would
            // overflow a signed 32-bit value. A size of 24 gives 25165824, which is enough for
            // 16-bit textures but not for 32-bit ones. A null screen counts as no cache and turns
            // tiles off.
            int64_t cache_bytes = int64_t(screen ? screen->texture_cache_size : 0) << 20;
            bool wants_32bit = screen && screen->textures_32bit;
            if (cache_bytes < (wants_32bit ? MINIMUM_CMAP_TILES_CACHE_32BIT : MINIMUM_CMAP_TILES_CACHE_16BIT)) {
                prefs->UseCMapTiles = false;
                add_setup_line(result, "OpenGL: Forcing UseCMapTiles=0 because the texture cache size is too small");
            }
        }
    }
    bool extended_zoom = extended_zoom_allowed;
    if (!prefs->UseCMapTiles) {
        // Set even when extended zoom was not allowed to begin with; only the log line depends on
        // that.
        result->disable_extended_zoom = true;
        if (extended_zoom) add_setup_line(result, "OpenGL: Extended zoom will be unavailable because UseCmapTiles=0");
        extended_zoom = false;
    }
    // Tests the local flag, already cleared when tiles are off, so erasing is forced only for a
    // zoom that remains available.
    if (!prefs->ErasePreviousFrame && extended_zoom) prefs->ErasePreviousFrame = true;
}

bool SetupOpenGLContext()
{
    const device_info_opengl *device = get_active_opengl_device();
    const active_screen_preferences preferences = get_active_screen_preferences();
    const active_screen_preferences *screen = &preferences;

    compute_opengl_default_preferences(device, opengl_preferences_defaults());
    opengl_forced_settings forced;
    force_opengl_preferences(device, read_opengl_preferences(), screen, extended_zoom_enabled(), &forced);
    // Published before the context exists, so gl_prefs holds the new values even when the set-up
    // then fails and returns false.
    gl_prefs = forced.prefs;
    if (forced.disable_extended_zoom) perma_disable_extended_zoom();
    for (int line = 0; line < forced.log_count; ++line) log_message(nullptr, 0, "%s", forced.log[line]);

    // atexit keeps each registration it is given, so repeating this for every map would run the
    // shutdown several times at exit.
    if (opengl_setup_globals.exit_routine_pending && gl_prefs.ReuseContext) {
        atexit(my_opengl_shutdown);
        opengl_setup_globals.exit_routine_pending = false;
    }

    create_opengl_window();
    if (!setup_opengl_context()) {
        log_message(nullptr, 0, "OpenGL: Context setup failed!");
        dispose_opengl_window();
        return false;
    }

    if (gl_prefs.UseShaders) {
        for (int index = 0; index < NUMBER_OF_REQUIRED_OPENGL2_ENTRY_POINTS; ++index) {
            const char *name = opengl2_entry_point_name(index);
            if (!look_up_opengl2_entry_point(index, name))
                quit_program(nullptr, 0, {.status = -1, .reason = log_text("glGetProcAddress(%s) failed!", name)});
        }
        // The slot after the required ones belongs to the mip map generator, which may be absent.
        // The EXT name is tried only when the core one is not found; if both fail the program
        // carries on and the next check turns mip maps off.
        int generator = NUMBER_OF_REQUIRED_OPENGL2_ENTRY_POINTS;
        if (!look_up_opengl2_entry_point(generator, "glGenerateMipmap")
            && look_up_opengl2_entry_point(generator, "glGenerateMipmapEXT")) {
            log_message(nullptr, 0, "OpenGL: glGenerateMipmap not found; using glGenerateMipmapEXT.");
        }
    }

    if (gl_prefs.UseMipMaps && !gl.glGenerateMipmap) {
        gl_prefs.UseMipMaps = false;
        log_message(nullptr, 0, "OpenGL: Forcing UseMipMaps=0 because glGenerateMipmap[EXT] was not found.");
    }
    // Without a device record one sample is assumed. A request for 4 on a device reporting 1 is
    // logged and lowered to 1, which also leaves GL_MULTISAMPLE untouched at the end.
    int32_t device_samples = device ? device->msaa_samples : 1;
    if (gl_prefs.MSAASamples > 1 && gl_prefs.MSAASamples != device_samples) {
        log_message(nullptr, 0, "OpenGL: The MSAASamples option is not supported on your platform.");
        gl_prefs.MSAASamples = device_samples;
    }
    platform_set_vsync_interval_opengl(screen->vsync ? 1 : 0);
    // Rows are packed without padding in both directions. Under OpenGL's default alignment of 4, a
    // row of three 16-bit texels, 6 bytes long, would be read as 8.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);

    if (screen->anisotropic_filtering) {
        // Starts at 0 so that a driver which rejects the query, and so writes nothing, yields no
        // anisotropy. Otherwise the smaller value wins: a setting of 8 against a device limit of 4
        // gives 4.
        GLfloat device_maximum = 0;
        gl.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT_NAME, &device_maximum);
        max_anisotropy = float(gl_prefs.MaxAnisotropy) < device_maximum ? float(gl_prefs.MaxAnisotropy)
                                                                        : device_maximum;
    } else {
        gl_prefs.MaxAnisotropy = 0;
        max_anisotropy = 0;
    }
    // Needs the driver's extension list and therefore a live context, which is why this is not
    // among the forcing rules.
    if (gl_prefs.UseAppleClientStorage)
        gl_prefs.UseAppleClientStorage = extension_list_contains(gl_string(GL_EXTENSIONS), "GL_APPLE_client_storage");

    log_message(nullptr, 0,
        "OpenGL: Initialized with TexCacheSize=%d, ErasePreviousFrame=%d, MaxAnisotropy=%d, "
        "MSAASamples=%d, UseDepthTest=%d, UseMipMaps=%d, UseNPO2Textures=%d, UseShaders=%d, "
        "UpdateCMapChunked=%d, UseCMapTiles=%d%s",
        int(screen->texture_cache_size), int(gl_prefs.ErasePreviousFrame), int(gl_prefs.MaxAnisotropy),
        int(gl_prefs.MSAASamples), int(gl_prefs.UseDepthTest), int(gl_prefs.UseMipMaps), int(gl_prefs.UseNPO2Textures),
        int(gl_prefs.UseShaders), int(gl_prefs.UpdateCMapChunked), int(gl_prefs.UseCMapTiles),
        gl_prefs.UseAppleClientStorage ? ", UseAppleClientStorage=1" : ", UseAppleClientStorage=0");

    if (gl_prefs.MSAASamples > 1) gl.glEnable(GL_MULTISAMPLE);
    return true;
}

/* ---------- the device */

static bool parse_opengl_version(const char *version, int32_t *packed)
{
    int major = 0, minor = 0;
    // Both numbers must parse; text after them is ignored, so "2.1 build" gives 0x20001. A null or
    // malformed string leaves the output unwritten.
    if (!version || sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    *packed = int32_t((uint32_t(major) << 16) | uint32_t(minor & 0xFFFF));
    return true;
}

// All rejections come before the record is zeroed, which is how a failing call leaves it
// untouched; a new check belongs above that point.
bool get_opengl_device_info(device_info_opengl *device)
{
    int32_t version;
    if (!parse_opengl_version(gl_string(GL_VERSION), &version)) return false;
    bool opengl2_device = false;
    if (version < OPENGL_VERSION_1_1) return false;
    if (version == OPENGL_VERSION_1_1) {
        // BGRA pixel formats became core in OpenGL 1.2, so a 1.1 driver has to offer them as an
        // extension.
        if (!extension_list_contains(gl_string(GL_EXTENSIONS), "GL_EXT_bgra")) return false;
    } else {
        opengl2_device = version >= OPENGL_VERSION_2_0;
    }
    GLint max_texture_size = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);

    *device = {};
    if (const char *renderer = gl_string(GL_RENDERER)) strlcpy(device->renderer, renderer, sizeof(device->renderer));
    if (const char *vendor = gl_string(GL_VENDOR)) strlcpy(device->vendor, vendor, sizeof(device->vendor));
    device->opengl2_device = opengl2_device;
    device->opengl_version = version;
    device->msaa_samples = 1;
    device->max_texture_size = max_texture_size;
    slprintf(device->name, sizeof(device->name), "OpenGL %d.%d", int(version >> 16), int(version & 0xFFFF));
    return true;
}

/* ---------- utilities */

void set_clear_color_opengl(uint32_t color)
{
    if (color == opengl_setup_globals.clear_color) return;
    const float scale = 0.003921569f;
    // Takes red from bits 16 to 23, then green, then blue, scaled by about 1/255: 0xFF8000 gives
    // 1.0, 0.502 and 0. The top byte is ignored and alpha is 0.
    gl.glClearColor(float((color >> 16) & 0xFF) * scale, float((color >> 8) & 0xFF) * scale,
        float(color & 0xFF) * scale, 0.0f);
    opengl_setup_globals.clear_color = color;
}

void clear_opengl_backbuffer()
{
    // Black is recorded as the current colour, so a later request for the former one reaches the
    // driver again instead of being skipped.
    if (opengl_setup_globals.clear_color != 0) {
        gl.glClearColor(0, 0, 0, 0);
        opengl_setup_globals.clear_color = 0;
    }
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bitmap_data *copy_bits_from_opengl_render_buffer(const rectangle2d *bounds)
{
    int16_t width = int16_t(bounds->right - bounds->left), height = int16_t(bounds->bottom - bounds->top);
    bitmap_data *bitmap = new_bitmap(width, height, -1, _32bit_encoding, 0);
    if (!bitmap) return nullptr;
    size_t row_bytes = size_t(bitmap->bytes_per_row);
    byte *row = static_cast<byte *>(malloc(row_bytes ? row_bytes : 1));
    if (!row) return bitmap;
    // OpenGL counts rows from the bottom, so the lower edge of the bounds gives the starting y: a
    // bottom of 100 on a 480-line screen starts at 380.
    gl.glReadPixels(bounds->left, get_active_screen_format().height - bounds->bottom, width, height, GL_BGRA,
        GL_UNSIGNED_INT_8_8_8_8_REV, bitmap->row_addresses[0]);
    // OpenGL hands the bottom row over first.
    for (int i = 0; i < height / 2; ++i) {
        // Mirrored rows trade places through the spare one: with a height of 5, rows 0 and 4 swap,
        // then 1 and 3, and row 2 stays.
        byte *top = bitmap->row_addresses[0] + size_t(i) * row_bytes;
        byte *bottom = bitmap->row_addresses[0] + size_t(height - 1 - i) * row_bytes;
        memcpy(row, top, row_bytes);
        memcpy(top, bottom, row_bytes);
        memcpy(bottom, row, row_bytes);
    }
    free(row);
    return bitmap;
}

void set_vsync_interval_opengl(int interval)
{
    if (interval == -1) interval = get_active_screen_preferences().vsync ? 1 : 0;
    platform_set_vsync_interval_opengl(interval);
}

void my_opengl_shutdown()
{
    dispose_opengl_context();
}

int32_t getOpenGLVersion()
{
    // Zero stands for an unreadable version and compares below any real one.
    int32_t version = 0;
    return parse_opengl_version(gl_string(GL_VERSION), &version) ? version : 0;
}

bool poorManCheckExtension(const char *name)
{
    return extension_list_contains(gl_string(GL_EXTENSIONS), name);
}

size_t copy_gl_string(char *destination, size_t size, unsigned name)
{
    // The result is the full length of the driver's text, as with strlcpy, so a value of size or
    // more means it was cut short. With no string the destination is left unwritten.
    const char *text = gl_string(name);
    return text ? strlcpy(destination, text, size) : 0;
}

void gl_debug(const char *function_name, const char *file, int line)
{
    // glGetError hands over a recorded error and clears it, so one raised by an earlier, unchecked
    // call can be reported under this function's name.
    GLenum error = gl.glGetError();
    if (error == GL_NO_ERROR) return;
    static const char *const names[] = {"GL_INVALID_ENUM", "GL_INVALID_VALUE", "GL_INVALID_OPERATION",
        "GL_STACK_OVERFLOW", "GL_STACK_UNDERFLOW", "GL_OUT_OF_MEMORY"};
    // The names follow the consecutive codes from 0x500: 0x502 picks index 2,
    // GL_INVALID_OPERATION. The range test keeps other codes out of the array.
    const char *error_name = error >= 0x500 && error <= 0x505 ? names[error - 0x500] : "(unknown error)";
    log_message(nullptr, 0, "OpenGL error: %s generated %s at %s:%d", function_name, error_name, file, line);
}

} // namespace vesk
