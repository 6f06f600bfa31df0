// openal_backend.cpp: the sound manager's back end on OpenAL, loaded at run time. Each channel is one source fed by
// two buffers; the manager attenuates, so OpenAL's distance model is off; positioned sounds may send to a reverb.

#include "sound/openal_backend.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include "foundation/errors.h"
#include "foundation/upcalls.h"
#include "game/upcalls.h"
#include "sound/sound_preferences.h"
#include "world/mesh.h"

namespace vesk {

namespace {

// The entry points, in the order they are looked up.
// clang-format off
#define VESK_AL_FUNCTIONS(X) \
    X(alEnable) X(alDisable) X(alIsEnabled) X(alGetBoolean) X(alGetInteger) X(alGetFloat) X(alGetDouble) \
    X(alGetBooleanv) X(alGetIntegerv) X(alGetFloatv) X(alGetDoublev) X(alGetString) X(alGetError) \
    X(alIsExtensionPresent) X(alGetProcAddress) X(alGetEnumValue) X(alListeneri) X(alListenerf) \
    X(alListener3f) X(alListenerfv) X(alGetListeneri) X(alGetListenerf) X(alGetListener3f) X(alGetListenerfv) \
    X(alGenSources) X(alDeleteSources) X(alIsSource) X(alSourcei) X(alSourcef) X(alSource3f) X(alSourcefv) \
    X(alGetSourcei) X(alGetSourcef) X(alGetSourcefv) X(alSourcePlayv) X(alSourceStopv) X(alSourcePlay) \
    X(alSourcePause) X(alSourceStop) X(alGenBuffers) X(alDeleteBuffers) X(alIsBuffer) X(alBufferData) \
    X(alGetBufferi) X(alGetBufferf) X(alSourceQueueBuffers) X(alSourceUnqueueBuffers) X(alDistanceModel) \
    X(alDopplerFactor) X(alDopplerVelocity) X(alcGetString) X(alcGetIntegerv) X(alcOpenDevice) \
    X(alcCloseDevice) X(alcCreateContext) X(alcMakeContextCurrent) X(alcProcessContext) \
    X(alcGetCurrentContext) X(alcGetContextsDevice) X(alcSuspendContext) X(alcDestroyContext) X(alcGetError) \
    X(alcIsExtensionPresent) X(alcGetProcAddress) X(alcGetEnumValue)
// clang-format on

#define VESK_AL_MEMBER(name) decltype(&::name) name;
// The members come from the same macro as ALsymbols, so member i belongs to name i. load_openal
// relies on this when it fills the table as a plain array of pointers.
struct openal_function_table {
    VESK_AL_FUNCTIONS(VESK_AL_MEMBER)
};
#undef VESK_AL_MEMBER
#define VESK_AL_NAME(name) #name,
const char *const ALsymbols[] = {VESK_AL_FUNCTIONS(VESK_AL_NAME)};
#undef VESK_AL_NAME
inline constexpr int NUMBER_OF_AL_DLL_FUNCTIONS = 65;
static_assert(sizeof(ALsymbols) / sizeof(ALsymbols[0]) == NUMBER_OF_AL_DLL_FUNCTIONS);
// Proves that the table has no padding and nothing but pointers, which the array-style fill in
// load_openal needs. An entry added to the macro must also raise the count above.
static_assert(sizeof(openal_function_table) == NUMBER_OF_AL_DLL_FUNCTIONS * sizeof(void *));

// clang-format off
#define VESK_EFX_FUNCTIONS(X) \
    X(alSource3i) X(alGenEffects) X(alDeleteEffects) X(alEffectf) X(alEffectfv) \
    X(alEffecti) X(alGenAuxiliaryEffectSlots) X(alDeleteAuxiliaryEffectSlots) X(alAuxiliaryEffectSloti)
// clang-format on
#define VESK_AL_MEMBER(name) decltype(&::name) name;
// Kept apart from the main table because these entry points are optional: they are fetched one by
// one through alGetProcAddress, and without them sound still plays, but with no reverb.
struct efx_function_table {
    VESK_EFX_FUNCTIONS(VESK_AL_MEMBER)
};
#undef VESK_AL_MEMBER

const char *const ALdllnames[] = {"libopenal.so", "libopenal.so.1", "libopenal.so.0"};
inline constexpr int NUMBER_OF_AL_DLL_NAMES = 3;

// Two buffers let one play while the next waits behind it, so that sounds can follow each other
// without a gap.
inline constexpr int MAXIMUM_SOUNDS_BUFFERED_PER_CHANNEL = 2;
inline constexpr ALint REVERB_SEND_INDEX = 0;
// Marks an OpenAL object that is not held. tear_down_reverb and dispose_openal_channels test for
// it before they delete.
inline constexpr ALuint NO_NAME = ALuint(NONE);

// A small stack: entries 0 to size - 1 are the valid ones.
struct buffer_queue {
    ALuint buffers[MAXIMUM_SOUNDS_BUFFERED_PER_CHANNEL];
    int size;
};

// The buffers array keeps both names for the channel's whole life, so that they can be deleted;
// free_buffers lists those not queued on the source at the moment. The state is a cached value
// that refresh_channel derives from the free count.
struct channel_data {
    int32_t state;
    bool reverb_enabled;
    ALuint source;
    ALuint buffers[MAXIMUM_SOUNDS_BUFFERED_PER_CHANNEL];
    buffer_queue free_buffers; // last in, first out
};

// The three flags build on each other: initialized means that a context is current,
// efx_initialized that all the effect entry points were found, and reverb_initialized that the
// slot and the effect both exist and the effect has its type. Code that touches the reverb objects
// must check the last one first.
struct al_globals_data {
    bool initialized;
    uint16_t sound_pref_flags;
    bool efx_initialized;
    bool reverb_initialized;
    ALuint reverb_effect_slot, reverb_effect;
    channel_data channels[TOTAL_NUMBER_OF_SOUND_CHANNELS];
    ALCdevice *device;
    ALCcontext *context;
};

// Holds null pointers until load_openal succeeds and again after unload_openal, so calls through
// it belong between the two.
openal_function_table al;
efx_function_table efx;
void *openal_library = nullptr;
al_globals_data al_globals;
const char *const *library_names = ALdllnames;
int library_name_count = NUMBER_OF_AL_DLL_NAMES;

// The standard presets, by environment number.
const EFXEAXREVERBPROPERTIES reverb_presets[] = {EFX_REVERB_PRESET_GENERIC, EFX_REVERB_PRESET_PADDEDCELL,
    EFX_REVERB_PRESET_ROOM, EFX_REVERB_PRESET_BATHROOM, EFX_REVERB_PRESET_LIVINGROOM, EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM, EFX_REVERB_PRESET_CONCERTHALL, EFX_REVERB_PRESET_CAVE, EFX_REVERB_PRESET_ARENA,
    EFX_REVERB_PRESET_HANGAR, EFX_REVERB_PRESET_CARPETEDHALLWAY, EFX_REVERB_PRESET_HALLWAY,
    EFX_REVERB_PRESET_STONECORRIDOR, EFX_REVERB_PRESET_ALLEY, EFX_REVERB_PRESET_FOREST, EFX_REVERB_PRESET_CITY,
    EFX_REVERB_PRESET_MOUNTAINS, EFX_REVERB_PRESET_QUARRY, EFX_REVERB_PRESET_PLAIN, EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE, EFX_REVERB_PRESET_UNDERWATER, EFX_REVERB_PRESET_DRUGGED, EFX_REVERB_PRESET_DIZZY,
    EFX_REVERB_PRESET_PSYCHOTIC};
inline constexpr uint32_t EAX_ENVIRONMENT_COUNT = 26;
// A mesh's environment number indexes the presets directly, so the count that it is checked
// against must match the list.
static_assert(sizeof(reverb_presets) / sizeof(reverb_presets[0]) == EAX_ENVIRONMENT_COUNT);

// The gate in front of the channel operations: it reports a call made before start-up or with an
// index outside the array, and the caller then returns without touching OpenAL.
bool valid_channel(int16_t channel_index)
{
    if (!vassert_true(al_globals.initialized, "al_globals.initialized")) return false;
    return vassert_true(channel_index >= 0 && channel_index < TOTAL_NUMBER_OF_SOUND_CHANNELS,
        "channel_index >= 0 && channel_index < TOTAL_NUMBER_OF_SOUND_CHANNELS");
}

float clamp_float(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// World units to OpenAL's: x mirrored, height is OpenAL's y.
void to_openal(const world_point3d &p, float out[3])
{
    // Swapping two axes alone would turn a right-handed space into a left-handed one; mirroring x
    // as well turns it back, so left and right stay true. A point one world unit along x lands at
    // (-1, 0, 0).
    out[0] = -float(p.x) / float(WORLD_ONE);
    out[1] = float(p.z) / float(WORLD_ONE);
    out[2] = float(p.y) / float(WORLD_ONE);
}
// Velocity takes the same mapping as position, or the Doppler shift would be worked out along the
// wrong axis.
void to_openal(const world_vector3d &v, float out[3])
{
    out[0] = -float(v.i) / float(WORLD_ONE);
    out[1] = float(v.k) / float(WORLD_ONE);
    out[2] = float(v.j) / float(WORLD_ONE);
}

// Takes back the buffers that the source has finished with and works out the channel's state anew.
// It runs on each update, and also straight after a channel is stopped or fed, so that the cached
// state is right at once.
void refresh_channel(channel_data &channel)
{
    ALint processed = 0;
    al.alGetSourcei(channel.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint buffer = 0;
        // OpenAL hands back the name of the oldest finished buffer, and that name goes on the free
        // stack for the next sound.
        al.alSourceUnqueueBuffers(channel.source, 1, &buffer);
        if (channel.free_buffers.size < MAXIMUM_SOUNDS_BUFFERED_PER_CHANNEL)
            channel.free_buffers.buffers[channel.free_buffers.size++] = buffer;
    }
    // The state follows from the free count alone: 2 free is idle, 1 is busy, and 0 is busy and
    // full, when openal_channel_buffer has nothing left to fill.
    channel.state = channel.free_buffers.size == MAXIMUM_SOUNDS_BUFFERED_PER_CHANNEL ? _sound_channel_idle
        : channel.free_buffers.size == 1                                             ? _sound_channel_busy
                                                                                     : _sound_channel_busy_and_full;
}

// Also works on a half-built reverb, since each object is tested against NO_NAME first; the
// failure paths of initialize_openal_mesh_parameters depend on that. Both names are reset, so a
// second call does nothing to OpenAL.
void tear_down_reverb()
{
    if (al_globals.reverb_effect_slot != NO_NAME) {
        // The slot lets go of its effect before either of them is deleted.
        efx.alAuxiliaryEffectSloti(al_globals.reverb_effect_slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    }
    if (al_globals.reverb_effect != NO_NAME) efx.alDeleteEffects(1, &al_globals.reverb_effect);
    if (al_globals.reverb_effect_slot != NO_NAME) efx.alDeleteAuxiliaryEffectSlots(1, &al_globals.reverb_effect_slot);
    al_globals.reverb_effect = al_globals.reverb_effect_slot = NO_NAME;
    al_globals.reverb_initialized = false;
}

// Connects the source's first auxiliary send to the reverb slot, or to none, without a filter. The
// result is remembered in reverb_enabled, so that openal_channel_update calls OpenAL just when the
// choice changes.
void set_reverb_send(channel_data &channel, bool enabled)
{
    efx.alSource3i(channel.source, AL_AUXILIARY_SEND_FILTER,
        ALint(enabled ? al_globals.reverb_effect_slot : AL_EFFECTSLOT_NULL), REVERB_SEND_INDEX, AL_FILTER_NULL);
    channel.reverb_enabled = enabled;
}

/* ---------- the eleven operations */

bool initialize_openal_manager()
{
    al_globals = {};
    // The reset above leaves zeros, but the reverb code tells a missing object by NO_NAME, so both
    // names need setting here.
    al_globals.reverb_effect = al_globals.reverb_effect_slot = NO_NAME;
    log_message(nullptr, 0, "Initializing sound with OpenAL...");
    if (load_openal()) {
        al_globals.device = al.alcOpenDevice("Generic Software");
        // A null name asks OpenAL for its default device. If the library did not load, the device
        // is still null from the reset and the next check reports the failure.
        if (!al_globals.device) al_globals.device = al.alcOpenDevice(nullptr);
    }
    if (!al_globals.device) {
        log_message(nullptr, 0, "OpenAL initialization failed.");
        return false;
    }
    // From here on each failure undoes the earlier steps in reverse order, context before device,
    // and leaves both pointers null, so that dispose_openal_manager will not release them twice.
    al_globals.context = al.alcCreateContext(al_globals.device, nullptr);
    if (!al_globals.context) {
        al.alcCloseDevice(al_globals.device);
        al_globals.device = nullptr;
        log_message(nullptr, 0, "OpenAL initialization failed.");
        return false;
    }
    if (!al.alcMakeContextCurrent(al_globals.context)) {
        al.alcDestroyContext(al_globals.context);
        al.alcCloseDevice(al_globals.device);
        al_globals.context = nullptr;
        al_globals.device = nullptr;
        log_message(nullptr, 0, "OpenAL initialization failed.");
        return false;
    }
    if (al.alcIsExtensionPresent(al_globals.device, "ALC_EXT_EFX")) {
        // One missing entry point clears this flag and the reverb stays off, so the effect code
        // never has to test single pointers.
        bool all = true;
#define VESK_EFX_FETCH(name)                                                    \
    efx.name = reinterpret_cast<decltype(&::name)>(al.alGetProcAddress(#name)); \
    all = all && efx.name;
        VESK_EFX_FUNCTIONS(VESK_EFX_FETCH)
#undef VESK_EFX_FETCH
        al_globals.efx_initialized = all;
    }
    al.alDistanceModel(AL_NONE);
    // Set after all else has worked: valid_channel and openal_manager_update refuse to run until
    // then.
    al_globals.initialized = true;
    log_message(nullptr, 0, "OpenAL initialized successfully.");
    return true;
}

// Gives each channel its source and two buffers. The preference flags are kept because
// initialize_openal_mesh_parameters reads them later to decide whether a reverb is wanted, so this
// has to run before it.
bool initialize_openal_channels(uint16_t preference_flags)
{
    al_globals.sound_pref_flags = preference_flags;
    toggle_3D_sound(true);
    for (channel_data &channel : al_globals.channels) {
        channel = {};
        al.alGenSources(1, &channel.source);
        al.alGenBuffers(MAXIMUM_SOUNDS_BUFFERED_PER_CHANNEL, channel.buffers);
        // The cleared channel starts with a free count of 0, and both buffers are pushed here,
        // which makes the count 2 and agrees with the idle state set below.
        for (ALuint buffer : channel.buffers) channel.free_buffers.buffers[channel.free_buffers.size++] = buffer;
        channel.state = _sound_channel_idle;
    }
    return true;
}

// Fits the reverb to the current mesh: the slot and effect are created the first time they are
// needed, then loaded with the preset for the mesh's environment, with three values taken from the
// mesh itself. Each path returns true, because a map without reverb is still playable.
bool initialize_openal_mesh_parameters()
{
    const mesh_header *header = get_mesh_header();
    if (!header || header->reverb_environment == uint32_t(NONE)
        || !(al_globals.sound_pref_flags & _sound_preferences_3D_positional_audio_flag)) {
        return true;
    }
    // A number past the presets would read outside the array, so it means no reverb and removes
    // the one in place.
    if (header->reverb_environment >= EAX_ENVIRONMENT_COUNT) {
        if (al_globals.efx_initialized) tear_down_reverb();
        return true;
    }
    // A later mesh reuses the existing slot and effect and just changes the parameters.
    if (!al_globals.reverb_initialized) {
        if (!al_globals.efx_initialized) return true;
        // OpenAL holds an error until it is read. This read discards an old one, so that the
        // checks below speak for the calls right before them.
        al.alGetError();
        efx.alGenAuxiliaryEffectSlots(1, &al_globals.reverb_effect_slot);
        if (al.alGetError() != AL_NO_ERROR) {
            // The name was not made, so it is put back to NO_NAME before the teardown, which would
            // otherwise try to delete it.
            al_globals.reverb_effect_slot = NO_NAME;
            tear_down_reverb();
            return true;
        }
        efx.alGenEffects(1, &al_globals.reverb_effect);
        if (al.alGetError() != AL_NO_ERROR) {
            al_globals.reverb_effect = NO_NAME;
            tear_down_reverb();
            return true;
        }
        // An implementation may offer effects but not this reverb type, so the type is tested
        // before the reverb counts as ready.
        efx.alEffecti(al_globals.reverb_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        if (al.alGetError() != AL_NO_ERROR) {
            tear_down_reverb();
            return true;
        }
        al_globals.reverb_initialized = true;
    }
    const EFXEAXREVERBPROPERTIES &preset = reverb_presets[header->reverb_environment];
    const ALuint e = al_globals.reverb_effect;
    efx.alEffectf(e, AL_EAXREVERB_DENSITY, preset.flDensity);
    efx.alEffectf(e, AL_EAXREVERB_DIFFUSION, preset.flDiffusion);
    // The mesh's volume is capped at half of the full gain: 0.8 becomes 0.5.
    efx.alEffectf(e, AL_EAXREVERB_GAIN, clamp_float(header->reverb_volume, 0.0f, 0.5f));
    efx.alEffectf(e, AL_EAXREVERB_GAINHF, preset.flGainHF);
    efx.alEffectf(e, AL_EAXREVERB_GAINLF, preset.flGainLF);
    // The limits here and for the damping are the ones OpenAL accepts for these parameters; a
    // value outside them would be refused and the former one would stay.
    efx.alEffectf(e, AL_EAXREVERB_DECAY_TIME, clamp_float(header->reverb_decay_time, 0.1f, 20.0f));
    efx.alEffectf(e, AL_EAXREVERB_DECAY_HFRATIO, clamp_float(header->reverb_damping, 0.1f, 2.0f));
    efx.alEffectf(e, AL_EAXREVERB_DECAY_LFRATIO, preset.flDecayLFRatio);
    efx.alEffectf(e, AL_EAXREVERB_REFLECTIONS_GAIN, preset.flReflectionsGain);
    efx.alEffectf(e, AL_EAXREVERB_REFLECTIONS_DELAY, preset.flReflectionsDelay);
    efx.alEffectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, preset.flReflectionsPan);
    efx.alEffectf(e, AL_EAXREVERB_LATE_REVERB_GAIN, preset.flLateReverbGain);
    efx.alEffectf(e, AL_EAXREVERB_LATE_REVERB_DELAY, preset.flLateReverbDelay);
    efx.alEffectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, preset.flLateReverbPan);
    efx.alEffectf(e, AL_EAXREVERB_ECHO_TIME, preset.flEchoTime);
    efx.alEffectf(e, AL_EAXREVERB_ECHO_DEPTH, preset.flEchoDepth);
    efx.alEffectf(e, AL_EAXREVERB_MODULATION_TIME, preset.flModulationTime);
    efx.alEffectf(e, AL_EAXREVERB_MODULATION_DEPTH, preset.flModulationDepth);
    efx.alEffectf(e, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, preset.flAirAbsorptionGainHF);
    efx.alEffectf(e, AL_EAXREVERB_HFREFERENCE, preset.flHFReference);
    efx.alEffectf(e, AL_EAXREVERB_LFREFERENCE, preset.flLFReference);
    efx.alEffectf(e, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, preset.flRoomRolloffFactor);
    efx.alEffecti(e, AL_EAXREVERB_DECAY_HFLIMIT, preset.iDecayHFLimit);
    // Must come after all the parameters. A slot takes a copy of the effect when it is attached,
    // so changes made to the effect later are not heard until it is attached again.
    efx.alAuxiliaryEffectSloti(al_globals.reverb_effect_slot, AL_EFFECTSLOT_EFFECT, ALint(e));
    return true;
}

// Releases things in the order of their use: sends, then reverb, then sources, then buffers. The
// manager's context must still be current, so this belongs before dispose_openal_manager.
void dispose_openal_channels()
{
    if (al_globals.reverb_initialized) {
        for (channel_data &channel : al_globals.channels) {
            // OpenAL will not delete an effect slot while a source still sends to it.
            if (channel.reverb_enabled) set_reverb_send(channel, false);
        }
        tear_down_reverb();
    }
    for (channel_data &channel : al_globals.channels) {
        if (channel.source != NO_NAME && channel.source != 0) {
            // The source goes before its buffers, because a buffer that is still queued on a
            // source cannot be deleted.
            al.alSourceStop(channel.source);
            al.alDeleteSources(1, &channel.source);
        }
        al.alDeleteBuffers(MAXIMUM_SOUNDS_BUFFERED_PER_CHANNEL, channel.buffers);
        channel.source = NO_NAME;
        channel.buffers[0] = channel.buffers[1] = NO_NAME;
    }
}

// A context must not be current when it is destroyed, and a device is closed after its context is
// gone. The library is unloaded last, since the calls above go through its functions.
void dispose_openal_manager()
{
    if (al_globals.context) {
        al.alcMakeContextCurrent(nullptr);
        al.alcDestroyContext(al_globals.context);
        al_globals.context = nullptr;
    }
    if (al_globals.device) {
        al.alcCloseDevice(al_globals.device);
        al_globals.device = nullptr;
    }
    al_globals.initialized = false;
    unload_openal();
}

// Does its work on the call made before the manager's own update, so that the manager then sees
// fresh channel states; the other call returns at once.
void openal_manager_update(bool pre_update)
{
    if (!pre_update || !al_globals.initialized) return;
    // With no listener the last position given stays in force, and the channels are still
    // refreshed.
    if (const world_location3d *listener = sound_listener_proc()) {
        float position[3], velocity[3];
        to_openal(listener->position, position);
        to_openal(listener->velocity, velocity);
        // A full turn is 65536 yaw units, so 16384 is a quarter turn.
        const double theta = double(listener->yaw) * 2.0 * M_PI / 65536.0;
        // The first three numbers point forward and the last three up. Yaw 0 gives (-1, 0, 0),
        // which is the world's x axis after the mirroring in to_openal, and a quarter turn gives
        // (0, 0, 1), the world's y axis. Change one of the two mappings and the other must follow.
        const float orientation[6] = {float(-std::cos(theta)), 0.0f, float(std::sin(theta)), 0.0f, 1.0f, 0.0f};
        al.alListenerf(AL_GAIN, 1.0f);
        al.alListenerfv(AL_POSITION, position);
        al.alListenerfv(AL_VELOCITY, velocity);
        al.alListenerfv(AL_ORIENTATION, orientation);
    }
    for (channel_data &channel : al_globals.channels) refresh_channel(channel);
}

// Returns the state cached by the last refresh without asking OpenAL. A bad index reads as idle.
int32_t openal_channel_state(int16_t channel_index)
{
    if (!valid_channel(channel_index)) return _sound_channel_idle;
    return al_globals.channels[channel_index].state;
}

void openal_channel_free(int16_t channel_index)
{
    if (!valid_channel(channel_index)) return;
    channel_data &channel = al_globals.channels[channel_index];
    // Stopping a source marks all its queued buffers as finished, so the refresh that follows gets
    // both back and the channel comes out idle.
    al.alSourceStop(channel.source);
    refresh_channel(channel);
    vassert(channel.state == _sound_channel_idle, "channel->state == _sound_channel_idle");
}

// Passes a sound's volume, pitch and place on to its source. A sound without a place is set at the
// origin relative to the listener, so it stays centred wherever the listener goes.
void openal_channel_update(int16_t channel_index, const sound_variables *variables, bool)
{
    if (!valid_channel(channel_index) || !variables) return;
    channel_data &channel = al_globals.channels[channel_index];
    // Sounds with a place in the world go to the reverb; the others stay dry.
    if (al_globals.reverb_initialized && bool(variables->bHasSource) != channel.reverb_enabled)
        set_reverb_send(channel, variables->bHasSource);
    float position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0};
    if (variables->bHasSource) {
        to_openal(variables->location.position, position);
        to_openal(variables->location.velocity, velocity);
    }
    // A pitch of 0 is refused by OpenAL; above normal pitch is heard so.
    const float pitch = clamp_float(float(variables->pitch) / 256.0f, 1.0f / 256.0f, 100.0f);
    const float v = clamp_float(float(variables->volume) / 256.0f, 0.0f, 1.0f);
    // Bends the linear volume so that the middle range is louder, while the ends stay fixed: 0
    // gives 0 and 256 gives 1. A volume of 128 is v = 0.5, the exponent comes to about 0.58, and
    // the gain is about 0.67.
    const float gain = std::pow(v, 1.5f - std::pow(v, 0.125f));
    al.alSourcei(channel.source, AL_SOURCE_RELATIVE, variables->bHasSource ? AL_FALSE : AL_TRUE);
    al.alSourcef(channel.source, AL_PITCH, pitch);
    al.alSourcef(channel.source, AL_GAIN, gain);
    al.alSourcefv(channel.source, AL_POSITION, position);
    al.alSourcefv(channel.source, AL_VELOCITY, velocity);
}

// Copies one sound into a free buffer, queues it behind whatever the source is playing, and starts
// the source if it is not running. The header must be followed by its samples at the offset it
// names.
void openal_channel_buffer(int16_t channel_index, const sampled_sound_header *header, tag)
{
    if (!valid_channel(channel_index) || !header) return;
    // Other rates are skipped without a message, because the upload below states 22050 for all
    // sounds.
    if (header->number_of_samples <= 0 || header->sample_rate != _sample_rate_22k) return;
    channel_data &channel = al_globals.channels[channel_index];
    if (!vassert_true(channel.free_buffers.size > 0, "channel->free_buffers.size > 0")) return;
    vassert(header->channels == 1 || header->channels == 2, "encountered sound which is not mono or stereo!");
    vassert(header->logical_bits_per_sample == 8 || header->logical_bits_per_sample == 16,
        "encountered sound which is not 8 or 16 bit!");
    const bool eight = header->logical_bits_per_sample == 8;
    const ALenum format = header->channels == 1 ? (eight ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                                : (eight ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    // The sample count covers both channels of a stereo sound, so the channel count does not
    // appear: 128 samples of 16 bits are 256 bytes. The product is taken in 64 bits because a long
    // sound could overflow 32.
    const int64_t size = int64_t(header->logical_bits_per_sample) * header->number_of_samples / 8;
    // Popped after the checks, so a refused sound does not cost the channel a buffer.
    const ALuint buffer = channel.free_buffers.buffers[--channel.free_buffers.size];
    // The offset counts from this header, not from the start of the block;
    // load_sound_definition_data writes it that way.
    const void *samples = reinterpret_cast<const byte *>(header) + header->samples;
    // OpenAL copies the samples here, so the sound's own memory is not needed for playback after
    // this call.
    al.alBufferData(buffer, format, samples, ALsizei(size), 22050);
    al.alSourceQueueBuffers(channel.source, 1, &buffer);
    ALint playing = 0;
    al.alGetSourcei(channel.source, AL_SOURCE_STATE, &playing);
    // A source that is already playing runs on into the new buffer by itself; starting it again
    // would send it back to the beginning.
    if (playing != AL_PLAYING) al.alSourcePlay(channel.source);
    refresh_channel(channel);
}

// Nothing to switch here, since openal_channel_update sets whether a source is placed or relative
// each time.
void openal_channel_3D(int16_t, bool)
{
}

} // namespace

// The entries are matched by position, so their order must follow the fields of
// platform_sound_impl.
const platform_sound_impl openal_impl = {initialize_openal_manager, initialize_openal_channels,
    initialize_openal_mesh_parameters, dispose_openal_channels, dispose_openal_manager, openal_manager_update,
    openal_channel_state, openal_channel_free, openal_channel_update, openal_channel_buffer, openal_channel_3D};

// Opens the first library that loads and fills the whole function table, or leaves nothing loaded.
// A call while a library is already open returns true without any work.
bool load_openal()
{
    if (openal_library) return true;
    const char *opened = nullptr;
    for (int i = 0; i < library_name_count && !openal_library; i++) {
        openal_library = dlopen(library_names[i], RTLD_NOW);
        if (openal_library) opened = library_names[i];
    }
    if (!openal_library) {
        log_message(nullptr, 0, "OpenAL: OpenAL library not found. Sound will be disabled.");
        return false;
    }
    log_message(nullptr, 0, "OpenAL: Loaded OpenAL library '%s'.", opened);
    void **entries = reinterpret_cast<void **>(&al);
    for (int i = 0; i < NUMBER_OF_AL_DLL_FUNCTIONS; i++) {
        entries[i] = dlsym(openal_library, ALsymbols[i]);
        if (!entries[i]) {
            log_message(nullptr, 0, "OpenAL: Could not load OpenAL functions. Sound will be disabled.");
            // One missing function gives up the whole library, which also clears the entries found
            // so far, so no half-filled table is left behind.
            unload_openal();
            return false;
        }
    }
    return true;
}

void unload_openal()
{
    // Both tables are cleared along with the library, since their pointers lead into it. With no
    // library open this is harmless, and a later load_openal starts afresh.
    al = {};
    efx = {};
    if (openal_library) dlclose(openal_library);
    openal_library = nullptr;
}

/* ---------- test seams */

void set_openal_library_names_for_tests(const char *const *names, int count)
{
    library_names = names ? names : ALdllnames;
    library_name_count = names ? count : NUMBER_OF_AL_DLL_NAMES;
}

// Asks OpenAL for the source's values, apart from the reverb send, which comes from the channel's
// own record. A bad index gives false and a zeroed result, with no assertion.
bool read_openal_channel_for_tests(int16_t channel_index, openal_channel_readback *readback)
{
    *readback = {};
    if (!al_globals.initialized || channel_index < 0 || channel_index >= TOTAL_NUMBER_OF_SOUND_CHANNELS) return false;
    const channel_data &channel = al_globals.channels[channel_index];
    al.alGetSourcef(channel.source, AL_GAIN, &readback->gain);
    al.alGetSourcef(channel.source, AL_PITCH, &readback->pitch);
    al.alGetSourcefv(channel.source, AL_POSITION, readback->position);
    al.alGetSourcei(channel.source, AL_SOURCE_RELATIVE, &readback->relative);
    al.alGetSourcei(channel.source, AL_BUFFERS_QUEUED, &readback->queued_buffers);
    readback->sends_to_reverb = channel.reverb_enabled;
    return true;
}

void read_openal_reverb_for_tests(openal_reverb_readback *readback)
{
    *readback = {};
    readback->exists = al_globals.reverb_initialized;
    if (!readback->exists) return;
    // Effect parameters are not read back by every OpenAL; what was set is what the effect holds.
    auto get = decltype(&::alGetEffectf)(al.alGetProcAddress("alGetEffectf"));
    // Without the getter the result says that the reverb exists and leaves its three values at
    // zero.
    if (!get) return;
    get(al_globals.reverb_effect, AL_EAXREVERB_GAIN, &readback->gain);
    get(al_globals.reverb_effect, AL_EAXREVERB_DECAY_TIME, &readback->decay_time);
    get(al_globals.reverb_effect, AL_EAXREVERB_DECAY_HFRATIO, &readback->decay_hf_ratio);
}

// Does for one channel what openal_manager_update does for all, so a test can wait for a sound to
// finish without running the manager.
int32_t refresh_openal_channel_for_tests(int16_t channel_index)
{
    if (!al_globals.initialized || channel_index < 0 || channel_index >= TOTAL_NUMBER_OF_SOUND_CHANNELS)
        return _sound_channel_idle;
    refresh_channel(al_globals.channels[channel_index]);
    return al_globals.channels[channel_index].state;
}

} // namespace vesk
