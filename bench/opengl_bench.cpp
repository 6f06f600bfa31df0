// opengl_bench.cpp: the OpenGL back end's work counted through a counting entry-point table (llvmpipe renders in
// software, so counts say more than time), a tile texture's conversion against copying its bytes, and the state
// cache's no-op against an empty call.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "render/mesh_tiles.h"
#include "render/opengl/opengl_api.h"
#include "render/opengl/opengl_rasterizer.h"
#include "render/opengl/opengl_scene.h"
#include "render/opengl/opengl_setup.h"
#include "render/opengl/opengl_texture_cache.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "render/render_sort.h"
#include "world/mesh.h"

namespace {

using namespace vesk;

// Counts what the OpenGL back end asks of the driver, and times a few of its pieces.
// install_counting_table swaps entries of the gl table for small functions that add to the shared
// counts and draw nothing. A benchmark zeroes counts just before the measured calls, copies them
// afterwards and hands the copy to report. Those that install the table put the linked entry
// points back at the end, and those that resize mesh_globals restore it, because both are shared
// by the whole process. The remaining benchmarks are references for the ratios: a plain memcpy and
// an empty call.
struct gl_counts {
    int64_t draw_calls, state_changes, textures_made, bytes_uploaded;
};
// Global because the replacements below are lambdas without captures, as plain function pointers
// require, and so have no other place to keep a total.
gl_counts counts;

// Every call the measured paths make, counted by kind.
void install_counting_table()
{
    // Fills the whole table first, so entries not replaced below still point at a real function.
    // Done later, it would overwrite the counting ones.
    use_linked_opengl_entry_points();
    gl.glEnable = [](GLenum) { ++counts.state_changes; };
    gl.glDisable = [](GLenum) { ++counts.state_changes; };
    // A fixed answer: glEnable and glDisable above only count, so there is no real state to ask
    // about.
    gl.glIsEnabled = [](GLenum) -> GLboolean { return GL_FALSE; };
    gl.glActiveTexture = [](GLenum) { ++counts.state_changes; };
    gl.glClientActiveTexture = [](GLenum) { ++counts.state_changes; };
    gl.glEnableClientState = [](GLenum) { ++counts.state_changes; };
    gl.glDisableClientState = [](GLenum) { ++counts.state_changes; };
    gl.glBindTexture = [](GLenum, GLuint) { ++counts.state_changes; };
    gl.glMatrixMode = [](GLenum) { ++counts.state_changes; };
    gl.glLoadMatrixf = [](const GLfloat *) { ++counts.state_changes; };
    gl.glLoadIdentity = []() { ++counts.state_changes; };
    gl.glViewport = [](GLint, GLint, GLsizei, GLsizei) { ++counts.state_changes; };
    gl.glDepthFunc = [](GLenum) { ++counts.state_changes; };
    gl.glDepthMask = [](GLboolean) { ++counts.state_changes; };
    gl.glBlendFunc = [](GLenum, GLenum) { ++counts.state_changes; };
    gl.glColorMask = [](GLboolean, GLboolean, GLboolean, GLboolean) { ++counts.state_changes; };
    gl.glClear = [](GLbitfield) { ++counts.state_changes; };
    gl.glClearColor = [](GLclampf, GLclampf, GLclampf, GLclampf) { ++counts.state_changes; };
    gl.glUseProgram = [](GLuint) { ++counts.state_changes; };
    gl.glEnableVertexAttribArray = [](GLuint) { ++counts.state_changes; };
    gl.glDisableVertexAttribArray = [](GLuint) { ++counts.state_changes; };
    gl.glVertexPointer = [](GLint, GLenum, GLsizei, const void *) { ++counts.state_changes; };
    gl.glTexEnvi = [](GLenum, GLenum, GLint) { ++counts.state_changes; };
    gl.glDrawArrays = [](GLenum, GLint, GLsizei) { ++counts.draw_calls; };
    // Names come from the running total, so they start at 1 after a reset and are distinct until
    // the next one. Zero is never handed out, as OpenGL keeps it for the default texture.
    gl.glGenTextures = [](GLsizei n, GLuint *names) {
        for (GLsizei i = 0; i < n; ++i) names[i] = GLuint(++counts.textures_made);
    };
    gl.glTexSubImage2D = [](GLenum, GLint, GLint, GLint, GLsizei width, GLsizei height, GLenum, GLenum type,
                             const void *) {
        // Four bytes a texel for the packed 32-bit type, two for any other. A 64 by 64 update
        // counts 16,384 bytes in the first case and 8,192 in the second.
        counts.bytes_uploaded += int64_t(width) * height * (type == GL_UNSIGNED_INT_8_8_8_8_REV ? 4 : 2);
    };
    gl.glTexImage2D = [](GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum, GLenum type,
                          const void *pixels) {
        // A null pointer only reserves storage for the texture, so nothing is uploaded and nothing
        // is added.
        if (pixels) counts.bytes_uploaded += int64_t(width) * height * (type == GL_UNSIGNED_INT_8_8_8_8_REV ? 4 : 2);
    };
    gl.glTexParameteri = [](GLenum, GLenum, GLint) { ++counts.state_changes; };
    gl.glTexParameterf = [](GLenum, GLenum, GLfloat) { ++counts.state_changes; };
    gl.glPixelStorei = [](GLenum, GLint) { ++counts.state_changes; };
    gl.glDeleteTextures = [](GLsizei, const GLuint *) {};
    // Reports no error at once, so code that reads errors until none is left comes to an end.
    gl.glGetError = []() -> GLenum { return GL_NO_ERROR; };
    gl.glGenerateMipmap = nullptr;
}

// Holds a view and a surface list for a synthetic terrain frame. The constructor sets what stays
// the same between frames; build_frame makes the list anew each time.
struct scene_fixture {
    render_vertex vertex = {};
    render_surface_list list = {};
    view_data view = {};
    scene_fixture()
    {
        // The preferences are set before the flags and the state cache are initialized, in the
        // same order as BM_set_render_mode_unchanged uses.
        gl_prefs.UseShaders = true;
        gl_prefs.UseDepthTest = true;
        initialize_shader_state_flags();
        reset_opengl_state_cache();
        // Every corner of every triangle points at this one vertex. The triangles have no area,
        // which does not matter where only the calls are of interest.
        vertex.p = {100, 200, -3000};
        view.perspective_top = 0.75f, view.perspective_bottom = -0.75f;
        view.perspective_left = -1, view.perspective_right = 1;
        view.resolution_height = 480, view.half_resolution_height = 240;
    }
    // A frame of terrain: two chunks' worth of mesh triangles, sorted into their categories.
    void build_frame()
    {
        // Scene and list both start afresh, so triangles do not pile up from one iteration to the
        // next. The triangles are taken with render_new only after this.
        new_render_scene(20000);
        new_surface_list(&list);
        // One full chunk plus 1,000 triangles, so the batch cannot fit in a single chunk.
        for (int i = 0; i < OPENGL_CHUNK_TRIANGLES + 1000; ++i) {
            render_triangle *triangle = render_new<render_triangle>();
            *triangle = {};
            set_surface_kind(&triangle->header, _surface_type_triangle, _surface_subtype_mesh_triangle);
            for (render_corner &corner : triangle->corners) corner.vertex = &vertex;
            // Each triangle lies one unit further away than the one before: number 0 at -3000,
            // number 10 at -3010. No two share a depth, which leaves the sort no ties.
            triangle->header.z = -3000 - i;
            triangle->header.precise_z = -3000 - i;
            // Appends to a doubly linked list: the old tail becomes the predecessor and gets a
            // forward link. On an empty list there is no tail, so the triangle becomes
            // first_surface instead. last_surface may move only after both links are made.
            triangle->header.previous_surface = list.last_surface;
            if (list.last_surface) list.last_surface->next_surface = &triangle->header;
            else list.first_surface = &triangle->header;
            list.last_surface = &triangle->header;
            ++list.surface_count;
        }
        // Runs once the list is complete, as it has to see all triangles to sort them.
        postprocess_scene(&view, &list);
    }
};

// Takes the counts of a single iteration. They are plain counters, so the library prints them as
// given, without dividing by time or iterations.
void report(benchmark::State &state, const gl_counts &per_iteration)
{
    state.counters["draw_calls"] = double(per_iteration.draw_calls);
    state.counters["state_changes"] = double(per_iteration.state_changes);
    state.counters["textures_made"] = double(per_iteration.textures_made);
    state.counters["bytes_uploaded"] = double(per_iteration.bytes_uploaded);
}

void BM_opengl_terrain_frame_calls(benchmark::State &state)
{
    static scene_fixture fixture;
    install_counting_table();
    gl_counts last = {};
    for (auto _ : state) {
        // Building and sorting the frame is kept off the clock, and counts is cleared after it, so
        // time and counts both cover rasterize_scene_opengl alone.
        state.PauseTiming();
        fixture.build_frame();
        counts = {};
        state.ResumeTiming();
        rasterize_scene_opengl(&fixture.view, &fixture.list);
        last = counts;
    }
    report(state, last);
    use_linked_opengl_entry_points();
}
BENCHMARK(BM_opengl_terrain_frame_calls);

// A new tick with 256 visible tiles: every page is rebuilt and uploaded.
void BM_opengl_tile_flush_calls(benchmark::State &state)
{
    install_counting_table();
    // A copy of the whole structure. The changed sizes must last until the caches are disposed,
    // and only then is the copy put back.
    mesh_globals_data saved = mesh_globals;
    // 224 cells a side at 14 cells to a tile gives 16 by 16 tiles, the 256 that the coverage list
    // names.
    mesh_globals.mesh_width = mesh_globals.mesh_height = 16 * 14;
    mesh_globals.mesh_tile_width = mesh_globals.mesh_tile_height = 16;
    gl_prefs.UseCMapTiles = true;
    gl_prefs.UpdateCMapChunked = true;
    initialize_texture_cache_for_new_map_opengl();
    initialize_tile_cache_for_new_map(false);
    initialize_cmap_shading_tables_for_new_map();
    initialize_volatile_cmap_texture_opengl();
    std::vector<word> list(256);
    for (int i = 0; i < 256; ++i) list[size_t(i)] = word(i);
    gl_counts last = {};
    for (auto _ : state) {
        new_render_scene(64);
        mesh_region region = {};
        region.tile_coverage_list = list.data();
        region.tile_coverage_list_size = uint32_t(list.size());
        // Clears what the setup above and earlier iterations counted, leaving only the caching and
        // upload of this pass.
        counts = {};
        // The tiles are cached first, since the texture update that follows takes the same region
        // and uploads what was prepared.
        cache_tiles_for_region(&region, true);
        update_tile_texture_opengl(&region);
        last = counts;
    }
    report(state, last);
    dispose_texture_cache_from_old_map_opengl();
    dispose_cmap_shading_tables_from_old_map();
    dispose_tile_cache_from_old_map();
    mesh_globals = saved;
    use_linked_opengl_entry_points();
}
BENCHMARK(BM_opengl_tile_flush_calls);

constexpr int TILE_TEXELS = MESH_TILE_TEXTURE_WIDTH * MESH_TILE_TEXTURE_WIDTH;

void BM_build_mesh_tile_texture(benchmark::State &state)
{
    mesh_globals_data saved = mesh_globals;
    mesh_globals.mesh_width = mesh_globals.mesh_height = 28;
    // Two by two tiles is enough here; index 3 in the loop is the last of the four.
    mesh_globals.mesh_tile_width = mesh_globals.mesh_tile_height = 2;
    initialize_tile_cache_for_new_map(false);
    initialize_cmap_shading_tables_for_new_map();
    static uint32_t texels[TILE_TEXELS];
    for (auto _ : state) {
        build_mesh_tile_texture(&get_mesh_tiles()[3], texels, MESH_TILE_TEXTURE_WIDTH, _cmap_texture_mode_32bit);
        benchmark::ClobberMemory();
    }
    dispose_cmap_shading_tables_from_old_map();
    dispose_tile_cache_from_old_map();
    mesh_globals = saved;
}
BENCHMARK(BM_build_mesh_tile_texture);

void BM_memcpy_tile_texture(benchmark::State &state)
{
    static uint32_t from[TILE_TEXELS], to[TILE_TEXELS];
    for (auto _ : state) {
        // Makes the compiler assume the source may have changed. Without it, a static array that
        // is never written could be treated as known zeros and the copy turned into a fill.
        benchmark::DoNotOptimize(from);
        std::memcpy(to, from, sizeof(to));
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_tile_texture);
BENCHMARK_RATIO("BM_build_mesh_tile_texture", "BM_memcpy_tile_texture");

// Has the same four parameters as set_render_mode_opengl, so the ratio compares like calls. Being
// noinline keeps the call, and the clobber gives the body an effect, without which the compiler
// could drop the call altogether.
__attribute__((noinline)) void empty_call(shader_mode, projection_mode, depth_mode, blend_mode)
{
    benchmark::ClobberMemory();
}

void BM_set_render_mode_unchanged(benchmark::State &state)
{
    install_counting_table();
    gl_prefs.UseShaders = false;
    gl_prefs.UseDepthTest = true;
    initialize_shader_state_flags();
    reset_opengl_state_cache();
    // The first call does the real switch before timing starts, so each call in the loop finds the
    // mode already set.
    set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none, _blend_mode_alpha);
    for (auto _ : state) {
        set_render_mode_opengl(_shader_basic_color, _projection_mode_ortho, _depth_mode_none, _blend_mode_alpha);
        benchmark::ClobberMemory();
    }
    use_linked_opengl_entry_points();
}
BENCHMARK(BM_set_render_mode_unchanged);

void BM_empty_call(benchmark::State &state)
{
    for (auto _ : state) empty_call(_shader_basic_color, _projection_mode_ortho, _depth_mode_none, _blend_mode_alpha);
}
BENCHMARK(BM_empty_call);
BENCHMARK_RATIO("BM_set_render_mode_unchanged", "BM_empty_call");

} // namespace
