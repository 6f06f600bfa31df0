// sound_manager.cpp: the sound manager: eight channels of a back end, chosen by loudness and volume, attenuated by
// distance and water, following their sources. Presentation only: local_random alone, nothing fed back.

#include "sound/sound_manager.h"
#include "sound/sound_manager_internal.h"

#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/game_preferences.h"
#include "foundation/string_definitions.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "interface/console.h"
#include "render/render_maps.h"
#include "sound/openal_backend.h"
#include "sound/sound_definitions.h"
#include "sound/sound_preferences.h"
#include "sound/sound_vesk.h"
#include "world/angles.h"
#include "world/fire.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/particle_systems.h"
#include "world/random.h"

namespace vesk {

namespace {

// Turns requests for sounds into playing channels of a back end, all kept in one shared table. A
// request draws its pitch and volume, is attenuated by distance and media, draws a permutation,
// wins a channel by loudness and volume, has its samples decoded if need be and is handed to the
// back end. The regular update then frees channels that have gone idle and moves the rest with
// their sources. The manager must be initialized and then opened for a map before anything sounds,
// and closing the map stops busy channels before the decoded samples are freed.
enum : uint16_t { _sound_channel_has_invalid_source_flag = 1 };

// A channel whose sound_index is not NONE holds one count in that sound's reference_count, added
// by take_channel and given back by release_channel. Setting sound_index by hand would upset that
// count.
struct sound_channel_data {
    uint16_t flags;
    int16_t sound_index; // NONE: the channel holds nothing
    int16_t source_identifier;
    // Borrowed from the caller, not copied: the location must stay valid until the channel is
    // released or orphan_sounds drops the pointer.
    const world_location3d *dynamic_source; // followed at every update, or none
    world_location3d source;                // last known position
    sound_variables variables;              // as last applied, before the master volume
    uint32_t start_tick;
};

// The two state flags nest: initialized is set only while sound_manager_initialized is set, and
// playing needs both.
struct sound_manager_globals_data {
    bool sound_manager_initialized; // a back end runs
    bool initialized;               // the channels are open for the map
    bool mute;
    int32_t last_update_time;
    sound_channel_data sound_channels[TOTAL_NUMBER_OF_SOUND_CHANNELS];
    bool enable_3D_sound;
};

sound_manager_globals_data sound_manager_globals;
// A copy of the back end's table of entry points, taken at initialization. Entries may be null, so
// each call tests its pointer first.
platform_sound_impl platform_sound;
const platform_sound_impl *test_back_end = nullptr;
bool sound_manager_started_once = false;

// Volume holds at the maximum up to maximum_volume_distance, falls in a straight line to
// minimum_volume_distance and holds at the minimum beyond it.
struct depth_curve_data {
    short_fixed maximum_volume, minimum_volume;
    world_distance maximum_volume_distance, minimum_volume_distance;
};
struct sound_behavior_definition {
    depth_curve_data obstructed, unobstructed;
};
// Indexed by loudness, so the rows must keep the order of the loudness enum. A volume of 256
// leaves a sound unchanged, since the product is later shifted right by 8. A quiet sound under
// media is silent at any distance, while a loud one in the open keeps 28 of 256 past 24576.
constexpr sound_behavior_definition sound_loudness_behavior_definitions[NUMBER_OF_SOUND_LOUDNESSES] = {
    {{0, 0, 0, 0}, {256, 0, 4096, 12288}},        // quiet
    {{128, 0, 0, 7168}, {256, 0, 6144, 18432}},   // normal
    {{192, 0, 0, 10240}, {256, 28, 8192, 24576}}, // loud
    {{128, 0, 0, 7168}, {256, 0, 6144, 18432}},   // narration
};

// Marks that start_sound makes afresh for each foreground channel. A free channel carries no other
// mark; the other two can stand together.
enum : uint16_t {
    _channel_is_free_flag = 1,
    _channel_contains_the_sound_flag = 2,
    _channel_can_be_aborted_flag = 4,
};

bool manager_open()
{
    return sound_manager_globals.sound_manager_initialized && sound_manager_globals.initialized;
}

sound_definition *get_sound(int16_t sound_index)
{
    // Before the kind is set up for a map (tests of the world alone) no sound resolves.
    return sound_index == NONE || !sound_definitions.definitions || sound_definitions.count == NONE
        ? nullptr
        : static_cast<sound_definition *>(try_and_get_definition(&sound_definitions, sound_index));
}

int32_t local_now()
{
    return get_local_time();
}

int32_t channel_state(int16_t channel)
{
    // A back end without this entry makes each channel look idle, so the next update releases
    // whatever it holds.
    return platform_sound.channel_state ? platform_sound.channel_state(channel) : _sound_channel_idle;
}

// Call it for a channel that holds a sound. The count is given back before sound_index is cleared,
// because the index is what finds the definition. The other fields keep their old values until the
// channel is used again.
void release_channel(int16_t channel)
{
    sound_channel_data &data = sound_manager_globals.sound_channels[channel];
    if (platform_sound.channel_free) platform_sound.channel_free(channel);
    if (sound_definition *definition = get_sound(data.sound_index)) definition->reference_count -= 1;
    data.sound_index = int16_t(NONE);
}

// Does not release what the channel held before: the caller does that first, or the earlier
// sound's count stays one too high. Clearing the flags makes the channel count as having a source
// until the caller marks it otherwise, and the source fields are the caller's to fill.
void take_channel(int16_t channel, int16_t sound_index)
{
    sound_channel_data &data = sound_manager_globals.sound_channels[channel];
    data.flags = 0;
    data.sound_index = sound_index;
    data.start_tick = uint32_t(local_now());
    if (sound_definition *definition = get_sound(sound_index)) definition->reference_count += 1;
}

bool some_channel_is_busy()
{
    for (int16_t c = 0; c < TOTAL_NUMBER_OF_SOUND_CHANNELS; c++) {
        if (sound_manager_globals.sound_channels[c].sound_index != NONE && channel_state(c) != _sound_channel_idle)
            return true;
    }
    return false;
}

// One busy channel is enough for each held channel to be released, finished ones included. When
// none is busy nothing is touched, and finished sounds wait for the next update.
void release_every_channel()
{
    if (!some_channel_is_busy()) return;
    for (int16_t c = 0; c < TOTAL_NUMBER_OF_SOUND_CHANNELS; c++) {
        if (sound_manager_globals.sound_channels[c].sound_index != NONE) release_channel(c);
    }
}

int32_t local_share(int32_t delta)
{
    return local_random_share(delta);
}

// Picks a permutation so that none comes up twice before the others have had their turn, or
// returns NONE when the play_fraction draw fails or there is nothing to pick. The marks of those
// already used live in the definition, so they are shared by all channels that play the sound.
int16_t get_random_sound_permutation(int16_t sound_index, sound_definition *definition)
{
    int16_t choice = int16_t(NONE);
    const int32_t n = definition->number_of_permutations;
    const sound_permutation_data *permutations = get_sound_permutations(sound_index);
    if (uint16_t(definition->play_fraction) >= local_random() && n > 0 && permutations) {
        // One bit for each permutation, so five give 0x1F. The mask also drops stored marks beyond
        // the count.
        const uint16_t all = uint16_t((1u << n) - 1);
        uint16_t marks = definition->permutations_played_flags & all;
        // With each permutation used, a new round begins. It also guarantees that the loop below
        // starts with at least one unmarked bit and so ends.
        if (marks == all) marks = 0;
        int32_t p = local_random() % n;
        // Walks down from a random start, wrapping from 0 to n - 1. With three permutations, marks
        // 001 and a start at 0, it passes 0 as used, marks 2 and takes it unless skip_fraction
        // passes it over. A permutation passed over is marked all the same and waits for the next
        // round. The last unmarked one is taken whatever its skip_fraction says, so the loop
        // always yields a choice.
        for (;;) {
            const uint16_t bit = uint16_t(1u << p);
            if (!(marks & bit)) {
                marks |= bit;
                if (permutations[p].skip_fraction <= local_random()) break;
            }
            if (marks == all) break;
            p = p == 0 ? n - 1 : p - 1;
        }
        choice = int16_t(p);
        definition->permutations_played_flags = marks;
    }
    // Recorded even when the choice is NONE, so these fields tell of the last attempt, not of the
    // last sound heard.
    definition->last_permutation_picked = choice;
    definition->local_tick_last_played = local_now();
    return choice;
}

bool subtitles_shown()
{
    const sound_preferences *preferences = get_sound_preferences();
    // A master volume of zero turns subtitles on even when the preference is off.
    return (game_preferences.flags & _game_pref_show_subtitles_flag)
        || (preferences && preferences->master_volume == 0);
}

void show_subtitle(const sound_definition *definition, int16_t permutation)
{
    if (!subtitles_shown() || definition->subtitle_string_list_index == NONE) return;
    // NONE stands for the first subtitle, so a line is shown even when the draw decided against
    // playing. With a first index of 10, permutation 2 shows string 12, or string 10 if all
    // permutations share one subtitle.
    const int16_t k = permutation == NONE || (definition->flags & _sound_all_permutations_use_same_subtitle_flag)
        ? int16_t(0)
        : permutation;
    const char *text = get_string_from_list(definition->subtitle_string_list_index,
        int16_t(definition->first_subtitle_within_string_list_index + k));
    cprintf(false, "%s", text);
}

} // namespace

// The curve's volume at distance d.
static short_fixed curve_volume(const depth_curve_data &curve, int32_t d)
{
    if (d <= curve.maximum_volume_distance) return curve.maximum_volume;
    if (d > curve.minimum_volume_distance) return curve.minimum_volume;
    // Reached only with d above the first distance and not above the second, so the divisor is
    // positive, even for the all-zero curve. A normal sound in the open at 12288 gives 256 *
    // (18432 - 12288) / (18432 - 6144) = 128.
    return short_fixed(curve.minimum_volume
        + (curve.maximum_volume - curve.minimum_volume) * (curve.minimum_volume_distance - d)
            / (curve.minimum_volume_distance - curve.maximum_volume_distance));
}

static bool source_is_under_media(const world_location3d *source)
{
    const world_point3d &p = source->position;
    // Must come before the cell lookup, since a source may lie outside the mesh.
    if (!world_point_inside_mesh(p.x, p.y)) return false;
    const mesh_cell *cell = get_mesh_cell(p.x >> WORLD_FRACTIONAL_BITS, p.y >> WORLD_FRACTIONAL_BITS);
    if (!cell || !(cell->flags & _mesh_cell_triangles_are_media_flags)) return false;
    // The cell's flags alone do not settle it: the finer texture pixel under the source must be
    // media too, and only then is the height compared.
    if (!mesh_texture_pixel_is_media(p.x >> 6, p.y >> 6)) return false;
    const world_point2d point = {p.x, p.y};
    return p.z < get_mesh_height_with_cell(&point, cell, _media_height);
}

// Works out volume, pitch and pan afresh from the original values, so repeated calls do not pile
// one attenuation on another. A null source only clears bHasSource and leaves the volumes as they
// stand.
void update_sound_variables(sound_variables *variables, const sound_definition *definition,
    const world_location3d *source, bool ambient)
{
    if (!source) {
        variables->bHasSource = false;
        return;
    }
    variables->bHasSource = true;
    const world_location3d *listener = sound_listener_proc();
    // Without a listener the volumes stay as they were. For a new request that means zero, so the
    // sound does not start; for a channel already playing, the last values hold.
    if (!listener) return;
    variables->loudness = definition->loudness;
    variables->location = *source;
    variables->pitch = variables->original_pitch;
    // Ambient sounds skip distance and media, but the pan below still applies to them.
    if (ambient) {
        variables->volume = variables->original_volume;
    } else {
        const world_point2d here = {listener->position.x, listener->position.y};
        const world_point2d there = {source->position.x, source->position.y};
        const int32_t d = distance2d(&here, &there);
        // Either the request or the definition can exempt a sound from media. The request's flag
        // is tested first and saves the mesh lookup.
        const bool obstructed = !(variables->flags & _play_sound_cannot_be_media_obstructed_flag)
            && source_is_under_media(source);
        int16_t loudness = definition->loudness;
        if (loudness < 0 || loudness >= NUMBER_OF_SOUND_LOUDNESSES) loudness = _sound_is_normal;
        const sound_behavior_definition &behavior = sound_loudness_behavior_definitions[loudness];
        const depth_curve_data &curve = obstructed && !(definition->flags & _sound_cannot_be_media_obstructed_flag)
            ? behavior.obstructed
            : behavior.unobstructed;
        // Both factors count 256 as one: an original volume of 200 at a curve value of 128 gives
        // 100.
        variables->volume = short_fixed((variables->original_volume * curve_volume(curve, d)) >> 8);
    }
    // With 3D sound on, the left and right volumes are not worked out and keep their earlier
    // values.
    if (sound_manager_globals.enable_3D_sound) return;

    const int32_t dx = listener->position.x - source->position.x;
    const int32_t dy = listener->position.y - source->position.y;
    const int32_t volume = variables->volume;
    // A source at the listener's own spot has no direction to take an angle from, so both sides
    // get the full volume.
    if (dx == 0 && dy == 0) {
        variables->left_volume = variables->right_volume = short_fixed(volume);
        return;
    }
    // Angles run 0x10000 to a turn. The mask wraps the difference into one turn and the next line
    // folds it into 0 to 0x8000, so 0xC000 becomes 0x4000, the balanced middle.
    int32_t a = (arctangent(dx, dy) - listener->yaw - 0x4000) & 0xFFFF;
    if (a > 0x8000) a = 0x10000 - a;
    // The share that the quieter side can lose, which leaves it at least a quarter. For a volume
    // of 256, q is 192: an angle of 0x8000 gives left 256 and right 64, 0x6000 gives right 160,
    // and 0x4000 gives 256 on both sides.
    const int32_t q = volume - volume / 4;
    if (a > 0x4000) {
        variables->left_volume = short_fixed(volume);
        variables->right_volume = short_fixed(volume - (a - 0x4000) * q / 16384);
    } else {
        variables->right_volume = short_fixed(volume);
        variables->left_volume = short_fixed(volume - (0x4000 - a) * q / 16384);
    }
}

// Draws pitch and volume once for the life of the sound and keeps them as the original values,
// from which later updates start. Without a source the sound plays centred and unattenuated.
void new_sound_variables_from_source(sound_variables *variables, const sound_definition *definition,
    const world_location3d *source, short_fixed pitch, bool ambient, uint16_t flags)
{
    *variables = {};
    variables->flags = flags;
    // Pitches count 256 as unchanged: a request of 512 on a definition pitch of 128 comes out as
    // 256.
    variables->original_pitch = short_fixed(
        pitch * (definition->pitch_lower_bound + local_share(definition->pitch_delta)) / 256);
    variables->original_volume = short_fixed(definition->volume_lower_bound + local_share(definition->volume_delta));
    variables->loudness = definition->loudness;
    if (source) {
        update_sound_variables(variables, definition, source, ambient);
    } else {
        variables->volume = variables->left_volume = variables->right_volume = variables->original_volume;
        variables->pitch = variables->original_pitch;
        variables->bHasSource = false;
    }
}

// Applies the master settings to a copy on the way to the back end. A sound flagged for full
// volume ignores the master volume but still follows the master pitch.
static void sound_channel_update(int16_t channel, const sound_variables *variables, bool starting)
{
    const sound_preferences *preferences = get_sound_preferences();
    const int32_t master_volume = preferences ? preferences->master_volume : MAXIMUM_SOUND_VOLUME;
    const int32_t master_pitch = preferences ? preferences->master_pitch : 256;
    const int32_t m = (variables->flags & _play_sound_full_volume_flag) ? MAXIMUM_SOUND_VOLUME : master_volume;
    sound_variables scaled = *variables;
    scaled.volume = short_fixed((variables->volume * m) >> 8);
    scaled.left_volume = short_fixed((variables->left_volume * m) >> 8);
    scaled.right_volume = short_fixed((variables->right_volume * m) >> 8);
    scaled.pitch = short_fixed((variables->pitch * master_pitch) >> 8);
    if (platform_sound.channel_update) platform_sound.channel_update(channel, &scaled, starting);
    // The unscaled values are what is stored. Storing the scaled ones would apply the master
    // volume again at each update, and it would spoil the volume comparison in start_sound.
    sound_manager_globals.sound_channels[channel].variables = *variables;
}

// Decodes the sound's samples the first time it plays, with the local clock held so that the time is not the game's.
const sampled_sound_header *make_sound_samples_ready(int16_t sound_index, const sound_definition *definition)
{
    if (const sampled_sound_header *headers = get_sampled_sound_headers(sound_index)) return headers;
    // Both the failed and the successful path run on to the matching call below; an early return
    // between them would leave the local clock held.
    pause_local_time(true);
    const uint32_t size = uint32_t(sound_definition_decoded_size(definition));
    void *block = size ? std::malloc(size) : nullptr;
    if (!block) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for sampled sound",
            int(size));
    } else {
        // From here the block belongs to the sound definitions, which free it. It must be set
        // before the load, which decodes into the block already set for the sound.
        set_sampled_sound_headers(sound_index, static_cast<sampled_sound_header *>(block));
        load_sound_definition_data(sound_index);
    }
    pause_local_time(false);
    // Null after a failed allocation or for a sound of decoded size zero, so callers test the
    // result before they index it.
    return get_sampled_sound_headers(sound_index);
}

// Picks a foreground channel, stops what it held and starts the sound there; returns the channel,
// or NONE if nothing was started. It leaves the channel's source fields alone, so the caller must
// set them afterwards.
static int16_t start_sound(int16_t sound_index, sound_variables *variables)
{
    sound_definition *definition = get_sound(sound_index);
    if (!definition) return int16_t(NONE);
    const int16_t permutation = get_random_sound_permutation(sound_index, definition);
    // Comes before any channel is sought, so the subtitle appears even if the sound finds no
    // channel or has no volume.
    show_subtitle(definition, permutation);
    if (permutation == NONE || variables->volume <= 0) return int16_t(NONE);

    uint16_t channel_flags[NUMBER_OF_FOREGROUND_SOUND_CHANNELS];
    bool already_playing = false;
    for (int16_t c = 0; c < NUMBER_OF_FOREGROUND_SOUND_CHANNELS; c++) {
        const sound_channel_data &channel = sound_manager_globals.sound_channels[c];
        channel_flags[c] = 0;
        const int32_t state = channel.sound_index == NONE ? _sound_channel_idle : channel_state(c);
        // A channel that still holds a finished sound counts as free; it is released further down,
        // just before it is taken.
        if (state == _sound_channel_idle) {
            channel_flags[c] = _channel_is_free_flag;
            continue;
        }
        if (channel.sound_index == sound_index) {
            channel_flags[c] |= _channel_contains_the_sound_flag;
            already_playing = true;
        }
        // A channel can be taken over by a sound of a louder class, whatever the volumes, or by
        // one of the same class whose volume is higher by more than the threshold. The margin
        // keeps sounds of nearly equal volume from cutting each other off. A channel that is busy
        // and full is never taken over.
        if (state != _sound_channel_busy_and_full
            && (variables->loudness > channel.variables.loudness
                || (variables->loudness == channel.variables.loudness
                    && variables->volume > channel.variables.volume + ABORT_VOLUME_THRESHHOLD))) {
            channel_flags[c] |= _channel_can_be_aborted_flag;
        }
    }

    // The lowest-numbered channel that qualifies wins, not the quietest one.
    auto first = [&](auto qualifies) {
        for (int16_t c = 0; c < NUMBER_OF_FOREGROUND_SOUND_CHANNELS; c++) {
            if (qualifies(channel_flags[c])) return c;
        }
        return int16_t(NONE);
    };
    const bool cannot_restart = definition->flags & _sound_cannot_be_restarted_flag;
    int16_t channel;
    // A sound allowed on several channels takes a free one, then one it can abort, sparing its own
    // copies if it cannot be restarted. Any other sound that is already playing may only replace
    // itself, and only where the abort test allows it. A sound that is not yet playing takes a
    // free channel first, then one it can abort.
    if (definition->flags & _sound_can_occupy_multiple_channels_flag) {
        channel = first([](uint16_t f) { return (f & _channel_is_free_flag) != 0; });
        if (channel == NONE) {
            channel = first([&](uint16_t f) {
                return (f & _channel_can_be_aborted_flag)
                    && !(cannot_restart && (f & _channel_contains_the_sound_flag));
            });
        }
    } else if (already_playing) {
        channel = cannot_restart ? int16_t(NONE) : first([](uint16_t f) {
            return (f & _channel_contains_the_sound_flag) && (f & _channel_can_be_aborted_flag);
        });
    } else {
        channel = first([](uint16_t f) { return (f & _channel_is_free_flag) != 0; });
        if (channel == NONE) channel = first([](uint16_t f) { return (f & _channel_can_be_aborted_flag) != 0; });
    }
    if (channel == NONE) return int16_t(NONE);

    // The old sound is stopped before the new samples are known to be good, so if decoding fails
    // below, the channel ends up empty.
    if (sound_manager_globals.sound_channels[channel].sound_index != NONE) release_channel(channel);
    make_sound_samples_ready(sound_index, definition);
    const sampled_sound_header *headers = get_sampled_sound_headers(sound_index);
    if (!headers) return int16_t(NONE);
    const sampled_sound_header *header = &headers[permutation];
    if (!(header->flags & _sound_is_ima_compressed_flag) || header->number_of_samples <= 0) return int16_t(NONE);

    // The channel is taken first, then given its volume and pitch, and only then its samples, so
    // the samples are queued on a channel already set up for them.
    take_channel(channel, sound_index);
    sound_channel_update(channel, variables, true);
    if (platform_sound.channel_buffer) {
        platform_sound.channel_buffer(channel, header, get_definition_subgroup(&sound_definitions, sound_index));
    }
    return channel;
}

// Only resets the table, with no word to the back end and no counts given back, so no channel may
// be playing. The indices are written out because a zeroed sound_index would name sound 0.
static void clear_channels()
{
    for (sound_channel_data &channel : sound_manager_globals.sound_channels) {
        channel = {};
        channel.sound_index = int16_t(NONE);
        channel.source_identifier = int16_t(NONE);
    }
}

/* ---------- lifecycle */

void initialize_sound_manager()
{
    // A back end that is already running is shut down first, so this can be called again to change
    // the provider.
    if (sound_manager_globals.sound_manager_initialized) {
        if (platform_sound.dispose) platform_sound.dispose();
        sound_manager_globals.sound_manager_initialized = false;
        sound_manager_globals.initialized = false;
    }
    const sound_preferences *preferences = read_sound_preferences();
    // The unsigned comparison also turns away negative provider ids. With no valid provider the
    // manager stays off, but the definition kinds below are still set up, so sounds can be
    // resolved and subtitles shown.
    if (preferences && uint16_t(preferences->provider_id) < uint16_t(_sound_provider_count)) {
        sound_manager_globals = {};
        clear_channels();
        sound_manager_globals.enable_3D_sound = true;
        platform_sound = test_back_end ? *test_back_end : openal_impl;
        sound_manager_globals.sound_manager_initialized = platform_sound.initialize && platform_sound.initialize();
    }
    // Every start, not only the first: a kind given back with its tables leaves the registry until it is set up again.
    if (!sound_definitions.definitions) initialize_definitions(&sound_definitions);
    if (!ambient_sound_definitions.definitions) initialize_definitions(&ambient_sound_definitions);
    // The exit handler is registered once however often the manager restarts. It can run after an
    // explicit dispose, because dispose_sound_manager tests whether a back end is still running.
    if (!sound_manager_started_once) {
        sound_manager_started_once = true;
        initialize_sound_vesk();
        atexit(dispose_sound_manager);
    }
}

void dispose_sound_manager()
{
    if (sound_manager_globals.sound_manager_initialized) {
        if (platform_sound.dispose) platform_sound.dispose();
        sound_manager_globals.sound_manager_initialized = false;
        sound_manager_globals.initialized = false;
    }
    free_sound_preferences();
}

// Closing the map writes the preferences before initialization reads them back. Sounds that were
// playing are dropped, and samples are decoded again when next needed.
void reboot_sound_manager()
{
    dispose_sound_manager_from_old_map();
    initialize_sound_manager();
    initialize_sound_manager_for_new_map();
}

void initialize_sound_manager_for_new_map()
{
    // Runs even without a back end, so that sounds still resolve for subtitles.
    initialize_definitions_for_new_map(&sound_definitions);
    initialize_definitions_for_new_map(&ambient_sound_definitions);
    if (!sound_manager_globals.sound_manager_initialized) return;
    vesk_assert(!sound_manager_globals.initialized);
    const sound_preferences *preferences = get_sound_preferences();
    if (!preferences) preferences = read_sound_preferences();
    if (!preferences) return;
    // If the back end cannot open its channels the manager stays closed, and play requests come
    // down to subtitles.
    if (!platform_sound.initialize_channels || !platform_sound.initialize_channels(preferences->flags)) return;
    clear_channels();
    sound_manager_globals.last_update_time = 0;
    clear_global_ambient_sound_index();
    sound_manager_globals.mute = false;
    // Set last, once the channels and the ambient state are clean, because manager_open lets
    // everything else in.
    sound_manager_globals.initialized = true;
}

void initialize_sound_mesh_parameters_for_new_map()
{
    if (sound_manager_globals.sound_manager_initialized && platform_sound.initialize_mesh_parameters)
        platform_sound.initialize_mesh_parameters();
}

// Busy channels are released first, then the back end's channels go, and only then the decoded
// blocks they play from. The definitions go last, since release_channel needs them to give back
// its counts.
void dispose_sound_manager_from_old_map()
{
    if (manager_open()) {
        release_every_channel();
        if (platform_sound.dispose_channels) platform_sound.dispose_channels();
        for (int16_t i = 0; i < MAXIMUM_SOUND_DEFINITIONS_PER_MAP; i++) free_sampled_sound_headers(i);
        sound_manager_globals.initialized = false;
    }
    if (sound_manager_globals.sound_manager_initialized) write_sound_preferences();
    dispose_definitions_from_old_map(&ambient_sound_definitions);
    dispose_sound_definitions_from_old_map();
}

boolean get_sound_mute()
{
    // A closed manager reports itself as muted.
    return manager_open() ? sound_manager_globals.mute : true;
}

// Stops new sounds only; channels already playing are not touched here. A change made while the
// manager is closed is lost, and opening a map clears the mute.
void sound_mute(boolean mute)
{
    if (manager_open()) sound_manager_globals.mute = mute;
}

boolean sound_manager_is_open()
{
    return manager_open();
}

void toggle_3D_sound(boolean enabled)
{
    sound_manager_globals.enable_3D_sound = enabled;
}

boolean enable_3D_sound()
{
    return sound_manager_globals.enable_3D_sound;
}

/* ---------- playing */

namespace {
inline constexpr int32_t MAXIMUM_RECORDED_SOUND_REQUESTS = 256;
struct sound_request_globals {
    recorded_sound_request requests[MAXIMUM_RECORDED_SOUND_REQUESTS];
    int32_t count;
};
sound_request_globals sound_requests;

// Once 256 requests are held, later ones are dropped, so the record keeps the earliest until it is
// cleared.
void record_sound_request(const recorded_sound_request &request)
{
    if (sound_requests.count < MAXIMUM_RECORDED_SOUND_REQUESTS)
        sound_requests.requests[sound_requests.count++] = request;
}

bool playing_allowed()
{
    return manager_open() && !sound_manager_globals.mute;
}
} // namespace

// Starts a sound at a source, or centred if source is null. Unless the static flag is given, the
// channel keeps the pointer and follows it, so the caller must call orphan_sounds before the
// location goes away.
void play_sound_with_flags(int16_t sound_index, int16_t source_identifier, const world_location3d *source,
    short_fixed pitch, uint16_t flags)
{
    if (sound_index == NONE) return;
    // Recorded before the sound is looked up, so requests that do not resolve or cannot be heard
    // are counted too.
    record_sound_request({sound_index, source_identifier, pitch, flags});
    sound_definition *definition = get_sound(sound_index);
    if (!definition) return;
    if (playing_allowed()) {
        sound_variables variables;
        new_sound_variables_from_source(&variables, definition, source, pitch, false, flags);
        if (variables.volume != 0) {
            const int16_t c = start_sound(sound_index, &variables);
            // start_sound has already drawn a permutation and shown the subtitle. Falling through
            // to the last line would do both a second time.
            if (c == NONE) return;
            if (platform_sound.channel_3D) platform_sound.channel_3D(c, source != nullptr);
            sound_channel_data &channel = sound_manager_globals.sound_channels[c];
            channel.dynamic_source = (flags & _play_sound_static_source_flag) ? nullptr : source;
            if (source) {
                channel.source = *source;
                channel.variables.location = *source;
                channel.source_identifier = source_identifier;
            } else {
                // Makes later updates pass a null source, which leaves the volume as it was drawn.
                channel.flags |= _sound_channel_has_invalid_source_flag;
                channel.source_identifier = int16_t(NONE);
            }
            return;
        }
    }
    // Reached when the manager is closed or muted, or the sound is too far off to hear: the
    // permutation is still drawn and its subtitle shown.
    show_subtitle(definition, get_random_sound_permutation(sound_index, definition));
}

// Plays on the one background channel, without attenuation, subtitle or contest for a channel.
// Asking again for the sound already held queues another permutation, while a different sound
// replaces it.
void play_stereo_sound(int16_t sound_index)
{
    sound_definition *definition = get_sound(sound_index);
    if (!playing_allowed() || !definition) return;
    sound_variables variables = {};
    variables.original_pitch = variables.pitch = short_fixed(
        definition->pitch_lower_bound + local_share(definition->pitch_delta));
    variables.original_volume = short_fixed(definition->volume_lower_bound + local_share(definition->volume_delta));
    variables.volume = variables.left_volume = variables.right_volume = variables.original_volume;
    variables.loudness = definition->loudness;
    if (variables.volume <= 0) return;

    const int16_t c = STEREO_BACKGROUND_SOUND_CHANNEL;
    sound_channel_data &channel = sound_manager_globals.sound_channels[c];
    // The same sound keeps its channel, so its count is taken once however many permutations are
    // queued.
    if (channel.sound_index != NONE && channel.sound_index != sound_index) release_channel(c);
    if (channel.sound_index == NONE) take_channel(c, sound_index);
    vesk_assert(channel.sound_index == sound_index);
    const int16_t permutation = get_random_sound_permutation(sound_index, definition);
    if (permutation == NONE) return;
    make_sound_samples_ready(sound_index, definition);
    sound_channel_update(c, &variables, true);
    const sampled_sound_header *headers = get_sampled_sound_headers(sound_index);
    if (headers && platform_sound.channel_buffer) {
        platform_sound.channel_buffer(c, &headers[permutation],
            get_definition_subgroup(&sound_definitions, sound_index));
    }
}

void update_sound_manager(int32_t ticks_elapsed)
{
    if (!manager_open()) return;
    const int32_t now = local_now();
    // Several calls within one tick do the work once.
    if (now == sound_manager_globals.last_update_time) return;
    if (platform_sound.update) platform_sound.update(true);
    for (int16_t c = 0; c < NUMBER_OF_FOREGROUND_SOUND_CHANNELS; c++) {
        // Finished sounds are released before the loop below, which would otherwise go on updating
        // them.
        if (sound_manager_globals.sound_channels[c].sound_index != NONE && channel_state(c) == _sound_channel_idle)
            release_channel(c);
    }
    // Only 3D sound follows its sources; without it, a foreground sound keeps the volume and pan
    // it started with.
    if (sound_manager_globals.enable_3D_sound) {
        for (int16_t c = 0; c < NUMBER_OF_FOREGROUND_SOUND_CHANNELS; c++) {
            sound_channel_data &channel = sound_manager_globals.sound_channels[c];
            const sound_definition *definition = get_sound(channel.sound_index);
            if (!definition) continue;
            if (channel.dynamic_source) {
                channel.source = *channel.dynamic_source;
                channel.variables.location = *channel.dynamic_source;
            }
            update_sound_variables(&channel.variables, definition,
                (channel.flags & _sound_channel_has_invalid_source_flag) ? nullptr : &channel.source, false);
            // A sound that has faded to nothing gives up its channel and does not resume if the
            // source comes near again.
            if (channel.variables.volume == 0) {
                release_channel(c);
            } else {
                sound_channel_update(c, &channel.variables, false);
            }
        }
    }
    update_stereo_background_sound();
    update_positional_ambient_sound_sources(ticks_elapsed);
    if (platform_sound.update) platform_sound.update(false);
    sound_manager_globals.last_update_time = now;
}

// To be called when a source goes away. Sounds flagged to stop with their source are released; the
// others play on from the last known position, with the borrowed pointer dropped and no identifier
// left for a later stop_sound to match.
void orphan_sounds(int16_t source_identifier)
{
    record_sound_request({int16_t(NONE), source_identifier, 0, 0});
    if (!vesk_assert_true(source_identifier >= 0)) return;
    for (int16_t c = 0; c < NUMBER_OF_FOREGROUND_SOUND_CHANNELS; c++) {
        sound_channel_data &channel = sound_manager_globals.sound_channels[c];
        const sound_definition *definition = get_sound(channel.sound_index);
        if (!definition || channel.source_identifier != source_identifier) continue;
        if (definition->flags & _sound_stopped_when_source_disappears_flag) {
            release_channel(c);
        } else {
            channel.dynamic_source = nullptr;
            channel.source_identifier = int16_t(NONE);
        }
    }
}

// Stops everything at once, just as stop_all_sounds does.
void fade_out_sound()
{
    release_every_channel();
}

void stop_all_sounds()
{
    release_every_channel();
}

// NONE matches anything in either argument, so NONE for both empties all foreground channels. The
// background channels are not touched.
void stop_sound(int16_t source_identifier, int16_t sound_index)
{
    for (int16_t c = 0; c < NUMBER_OF_FOREGROUND_SOUND_CHANNELS; c++) {
        const sound_channel_data &channel = sound_manager_globals.sound_channels[c];
        if (channel.sound_index == NONE) continue;
        if ((source_identifier == NONE || channel.source_identifier == source_identifier)
            && (sound_index == NONE || channel.sound_index == sound_index)) {
            release_channel(c);
        }
    }
}

// Looks at the background channels as well. NONE asks whether anything is playing, and a channel
// holding a finished sound does not count.
boolean sound_is_playing(int16_t sound_index)
{
    if (!manager_open()) return false;
    for (int16_t c = 0; c < TOTAL_NUMBER_OF_SOUND_CHANNELS; c++) {
        const sound_channel_data &channel = sound_manager_globals.sound_channels[c];
        if (channel.sound_index == NONE || (sound_index != NONE && channel.sound_index != sound_index)) continue;
        if (channel_state(c) != _sound_channel_idle) return true;
    }
    return false;
}

void update_sound_volume()
{
    if (!manager_open()) return;
    for (int16_t c = 0; c < TOTAL_NUMBER_OF_SOUND_CHANNELS; c++) {
        // The stored values carry no master volume, so sending them again is enough to bring in a
        // new setting. Empty channels are sent theirs too.
        const sound_variables variables = sound_manager_globals.sound_channels[c].variables;
        sound_channel_update(c, &variables, false);
    }
}

/* ---------- shared with the ambient channels */

bool sound_manager_running()
{
    return sound_manager_globals.sound_manager_initialized;
}
bool sound_manager_open_for_map()
{
    return manager_open();
}
bool sound_manager_playing_allowed()
{
    return playing_allowed();
}
sound_definition *get_sound_definition(int16_t sound_index)
{
    return get_sound(sound_index);
}
int16_t get_sound_channel_sound_index(int16_t channel)
{
    return sound_manager_globals.sound_channels[channel].sound_index;
}
int32_t get_sound_channel_state(int16_t channel)
{
    return channel_state(channel);
}
bool some_sound_channel_is_busy()
{
    return some_channel_is_busy();
}
void release_sound_channel(int16_t channel)
{
    release_channel(channel);
}
void take_sound_channel(int16_t channel, int16_t sound_index)
{
    take_channel(channel, sound_index);
}
// Points into the live channel, so the values change with the next update; copy them to keep them.
const sound_variables *get_sound_channel_variables(int16_t channel)
{
    return &sound_manager_globals.sound_channels[channel].variables;
}
void apply_sound_channel_variables(int16_t channel, const sound_variables *variables, bool starting)
{
    sound_channel_update(channel, variables, starting);
}
// Pins the channel to a copy of the location, so the caller's pointer need not outlive the call.
// Clearing the flag lets updates attenuate the sound against that place. The source must not be
// null.
void fix_sound_channel_source(int16_t channel, const world_location3d *source)
{
    sound_channel_data &data = sound_manager_globals.sound_channels[channel];
    data.source_identifier = int16_t(NONE);
    data.dynamic_source = nullptr;
    data.flags &= uint16_t(~_sound_channel_has_invalid_source_flag);
    data.source = *source;
}
// Does not decode: without samples already made ready it does nothing. The permutation is used as
// an array index, so NONE must be ruled out beforehand.
void queue_sound_channel_buffer(int16_t channel, int16_t sound_index, int16_t permutation)
{
    const sampled_sound_header *headers = get_sampled_sound_headers(sound_index);
    if (headers && platform_sound.channel_buffer) {
        platform_sound.channel_buffer(channel, &headers[permutation],
            get_definition_subgroup(&sound_definitions, sound_index));
    }
}
int32_t draw_local_share(int32_t delta)
{
    return local_share(delta);
}
// Not a mere query: each call uses up a permutation of the current round.
int16_t choose_sound_permutation(int16_t sound_index, sound_definition *definition)
{
    return get_random_sound_permutation(sound_index, definition);
}
void show_sound_subtitle(const sound_definition *definition, int16_t permutation)
{
    show_subtitle(definition, permutation);
}
int16_t start_foreground_sound(int16_t sound_index, sound_variables *variables)
{
    return start_sound(sound_index, variables);
}

/* ---------- test seams */

void set_sound_back_end_for_tests(const platform_sound_impl *back_end)
{
    // Takes effect at the next initialize_sound_manager, which copies the table; null brings back
    // the OpenAL back end.
    test_back_end = back_end;
}

void get_sound_channel_for_tests(int16_t channel, sound_channel_view *view)
{
    *view = {};
    // A channel number out of range returns this empty view, which looks like a channel that holds
    // nothing.
    view->sound_index = int16_t(NONE);
    if (channel < 0 || channel >= TOTAL_NUMBER_OF_SOUND_CHANNELS) return;
    const sound_channel_data &data = sound_manager_globals.sound_channels[channel];
    view->sound_index = data.sound_index;
    view->source_identifier = data.source_identifier;
    view->follows_source = data.dynamic_source != nullptr;
    view->variables = data.variables;
}

void new_sound_variables_for_tests(int16_t sound_index, const world_location3d *source, short_fixed pitch,
    uint16_t flags, sound_variables *variables)
{
    *variables = {};
    // A sound that does not resolve leaves the variables zeroed. One that does draws from the
    // local random numbers, just as a real request would.
    if (const sound_definition *definition = get_sound(sound_index))
        new_sound_variables_from_source(variables, definition, source, pitch, false, flags);
}

int32_t get_recorded_sound_request_count()
{
    return sound_requests.count;
}
const recorded_sound_request *get_recorded_sound_request(int32_t index)
{
    return index >= 0 && index < sound_requests.count ? &sound_requests.requests[index] : nullptr;
}
void clear_recorded_sound_requests()
{
    sound_requests.count = 0;
}

} // namespace vesk
