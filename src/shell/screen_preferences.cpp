// screen_preferences.cpp: the "screen preferences" record: its defaults, its repair against the devices present, load and save.

#include "shell/screen_preferences.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/linux_utilities.h"
#include "foundation/preferences.h"
#include "render/hardware_rasterizers.h"
#include "shell/screen_setup.h"

namespace vesk {

namespace {

void default_screen_preferences(preferences_globals *preferences)
{
    default_screen_parameters(static_cast<screen_parameters *>(preferences->data));
}

bool verify_screen_preferences(preferences_globals *preferences)
{
    return verify_screen_parameters(static_cast<screen_parameters *>(preferences->data));
}

bool convert_screen_preferences(preferences_globals *preferences, const void *stored, int32_t, int32_t stored_version)
{
    return convert_screen_parameters(static_cast<const screen_parameters *>(stored),
        static_cast<screen_parameters *>(preferences->data), stored_version);
}

// Load and save share this one descriptor, and the three adapters above reach the loaded record
// through its data pointer. Each read that yields a record must therefore be paired with
// free_preferences before the next one. The size and version entries must follow any change to
// screen_parameters.
preferences_globals screen_preferences = {
    "screen preferences",
    sizeof(screen_parameters),
    SCREEN_PREFERENCES_VERSION_NUMBER,
    default_screen_preferences,
    verify_screen_preferences,
    screen_parameters_byte_swapping_data,
    PREFERENCES_GLOBALS_VERSION_CODE,
    nullptr,
    nullptr,
};

// The range test comes first because the index may come from a stored record. A nonswitching mode
// passes here, though first_switchable_mode skips it.
bool mode_is_usable(const device_info *device, int16_t mode_index)
{
    return mode_index >= 0 && mode_index < device->mode_count
        && !(device->modes[mode_index].flags & _device_mode_invalid_flag);
}

int16_t first_switchable_mode(const device_info *device)
{
    for (int16_t i = 0; i < device->mode_count; ++i)
        if (!(device->modes[i].flags & (_device_mode_invalid_flag | _device_mode_nonswitching_flag))) return i;
    return NONE;
}

uint16_t default_device_flags(const device_info *device)
{
    switch (device->rasterizer_code) {
    case _rasterizer_opengl: {
        // extra_data may be read as an OpenGL record only under this rasterizer code. A null
        // record gets the same flags as a device without opengl2_device.
        const device_info_opengl *record = static_cast<const device_info_opengl *>(device->extra_data);
        return record && record->opengl2_device ? 507 : 19;
    }
    case _rasterizer_dx11: return 506;
    default:
        // Direct3D devices, which alone could earn 19 here, are never listed on this platform.
        return 18;
    }
}

} // namespace

// Half the memory times three, less 960, over four, rounded down to even: 1024 MiB gives (1536 -
// 960) / 4 = 144. 2048 MiB gives 528 and is cut to 512.
uint16_t default_texture_cache_size(int64_t physical_memory_bytes)
{
    int32_t megabytes = int32_t(physical_memory_bytes >> 20);
    int32_t size = ((3 * (megabytes / 2) - 960) / 4) & ~1;
    // Small machines make the formula negative, 512 MiB giving -48, so this test must precede the
    // unsigned cast, which would wrap.
    if (size <= 15) return MINIMUM_TEXTURE_CACHE_SIZE;
    if (size > MAXIMUM_TEXTURE_CACHE_SIZE) return MAXIMUM_TEXTURE_CACHE_SIZE;
    return uint16_t(size);
}

void default_screen_parameters(screen_parameters *parameters)
{
    // Clearing first leaves rasterizer_id at 0 and the name empty; verify_screen_parameters fills
    // both in later. Width and height also stay 0 when no mode is found.
    memset(parameters, 0, sizeof(*parameters));
    int16_t device_index, mode_index;
    select_best_device_found(&device_index, &mode_index);
    const device_info *device = get_screen_device(device_index);
    if (!mode_is_usable(device, mode_index)) mode_index = first_switchable_mode(device);
    parameters->device_index = device_index;
    parameters->mode_index = mode_index;
    if (mode_index != NONE) {
        parameters->width = uint16_t(device->modes[mode_index].width);
        parameters->height = uint16_t(device->modes[mode_index].height);
    }
    parameters->flags = default_device_flags(device);
    parameters->gamma = DEFAULT_GAMMA;
    parameters->max_fps = DEFAULT_MAX_FPS;
    parameters->texture_cache_size = default_texture_cache_size(get_physical_memory_size());
    // Without this flag verify_screen_parameters would discard the size and compute it again. It
    // has to follow the plain assignment to flags above.
    parameters->flags |= _screen_pref_texture_cache_size_updated_flag;
}

// Settles the device first, then the mode on that device, then the single options. Falling back to
// the defaults ends the check at once, since they replace the whole record.
bool verify_screen_parameters(screen_parameters *parameters)
{
    // Stored text is outside input: it is terminated before it is compared.
    parameters->device_name[sizeof(parameters->device_name) - 1] = 0;
    int16_t device_index;
    // Identifier and name outrank the stored index, which is refreshed from the match. The index
    // alone counts only while rasterizer_id is 0, as in a record fresh from the defaults.
    if (find_device(parameters->rasterizer_id, parameters->device_name, &device_index)) {
        parameters->device_index = device_index;
    } else if (parameters->rasterizer_id == 0 && parameters->device_index >= 0
        && parameters->device_index < get_screen_device_count()) {
        device_index = parameters->device_index;
    } else {
        default_screen_parameters(parameters);
        return false;
    }
    const device_info *device = get_screen_device(device_index);

    int16_t mode_index;
    device_mode_info wanted = {0, int16_t(parameters->width), int16_t(parameters->height), -1, -1};
    // The stored size decides the mode; the stored index serves only if a dimension is 0 or
    // nothing similar exists.
    if (parameters->width && parameters->height && find_mode_similar_to(device, &wanted, &mode_index)) {
        parameters->mode_index = mode_index;
    } else if (!mode_is_usable(device, parameters->mode_index)) {
        default_screen_parameters(parameters);
        return false;
    }

    strlcpy(parameters->device_name, device->name, sizeof(parameters->device_name));
    parameters->rasterizer_id = device->rasterizer_id;

    // A gamma outside 128 to 341 costs the whole record, whereas a bad frame cap or cache size is
    // mended in place.
    if (parameters->gamma < MINIMUM_GAMMA || parameters->gamma > MAXIMUM_GAMMA) {
        default_screen_parameters(parameters);
        return false;
    }
    int32_t max_fps = parameters->max_fps;
    // The sign survives: -300 to -15 and 15 to 300 are kept, while 0, 14 or -14 become -90.
    if ((max_fps > -MINIMUM_MAX_FPS && max_fps < MINIMUM_MAX_FPS) || abs(max_fps) > MAXIMUM_MAX_FPS)
        parameters->max_fps = DEFAULT_MAX_FPS;

    // A flagged size is only clamped, 8 to 16 or 600 to 512. Zero or an unflagged size is computed
    // from memory instead.
    if (parameters->texture_cache_size && (parameters->flags & _screen_pref_texture_cache_size_updated_flag)) {
        if (parameters->texture_cache_size < MINIMUM_TEXTURE_CACHE_SIZE)
            parameters->texture_cache_size = MINIMUM_TEXTURE_CACHE_SIZE;
        if (parameters->texture_cache_size > MAXIMUM_TEXTURE_CACHE_SIZE)
            parameters->texture_cache_size = MAXIMUM_TEXTURE_CACHE_SIZE;
    } else {
        parameters->texture_cache_size = default_texture_cache_size(get_physical_memory_size());
        parameters->flags |= _screen_pref_texture_cache_size_updated_flag;
    }
    return true;
}

// Version 3 has the current layout, so the record converted with today's table is already right.
bool convert_screen_parameters(const screen_parameters *, screen_parameters *, int32_t version)
{
    return version == 3;
}

void load_screen_parameters(screen_parameters *parameters)
{
    vassert(screen_preferences.size == int32_t(sizeof(screen_parameters)),
        "screen_preferences.size==sizeof(struct screen_parameters)");
    void *loaded = read_preferences_convert(&screen_preferences, convert_screen_preferences);
    if (!loaded) {
        default_screen_parameters(parameters);
        return;
    }
    // The caller's copy must be taken before the loaded record is released.
    memcpy(parameters, loaded, sizeof(*parameters));
    free_preferences(&screen_preferences);
}

// The record is read first to obtain a buffer, which is then overwritten whole and written back.
// If the read yields null, nothing is saved and the caller is not told. The values are not checked
// here.
void save_screen_parameters(const screen_parameters *parameters)
{
    void *loaded = read_preferences_convert(&screen_preferences, convert_screen_preferences);
    if (!loaded) return;
    memcpy(loaded, parameters, sizeof(*parameters));
    write_preferences(&screen_preferences);
    free_preferences(&screen_preferences);
}

} // namespace vesk
