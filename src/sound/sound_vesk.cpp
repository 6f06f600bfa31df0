// sound_vesk.cpp: the sounds the manager keeps going by itself. Sound sources made from markers, the fire and the
// weather report ambient loops each update; the two most important near the listener hold channels 5 and 6 and
// fire random sounds around their places; channel 7 plays the stereo background, or the menu's music outside a game.
// Presentation only: local_random alone, nothing fed back to the game.

#include "sound/sound_vesk.h"

#include <iterator>

#include "foundation/data.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/upcalls.h"
#include "game/game.h"
#include "game/upcalls.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "sound/sound_manager_internal.h"
#include "sound/sound_preferences.h"
#include "world/angles.h"
#include "world/fire.h"
#include "world/markers.h"
#include "world/mesh.h"
#include "world/particle_systems.h"
#include "world/random.h"

namespace vesk {

namespace {

// A slot in the sound source table. An identifier of 0 marks a free slot, since sound_source_at
// gives null for it, so a live source must keep a nonzero one.
struct sound_source_data {
    int16_t identifier;
    int16_t type; // ambient sound definition
    // While a fade runs, this stays at the level the fade began from; fade_volume replaces it only
    // once the period has run out.
    short_fixed volume;
    short_fixed fade_volume;
    int32_t fade_start_time; // NONE: no fade runs
    int16_t fade_period;
    // Borrowed from the map and read again at each report, so a source must not outlive its
    // marker.
    marker_data *marker; // its location is the source's position
};

// What one update gathers about a sound that may go to a channel. Records are built from nothing
// each update; what lasts between updates lives in the channels, the sources and the ambient sound
// definitions.
struct raw_ambient_sound_data {
    int16_t ambient_sound_index; // NONE: an empty record
    sound_variables variables;
};

struct main_menu_music_data {
    tag sound_tag;
    // A share relative to the other rows, not a percentage. The piece played last is left out, so
    // after the first row the remaining weights 20, 10 and 20 are drawn from a sum of 50.
    int16_t weight;
};

constexpr main_menu_music_data main_menu_music_sound_tags[] = {
    {make_tag("mamm"), 20},
    {make_tag("mamn"), 20},
    {make_tag("mamo"), 10},
    {make_tag("mamp"), 20},
};
constexpr int16_t NUMBER_OF_MAIN_MENU_MUSIC_ROWS = int16_t(std::size(main_menu_music_sound_tags));

// The back end holds two buffers a channel; more would only be refused.
constexpr int MAXIMUM_BUFFERS_QUEUED_PER_UPDATE = 2;
// Channels count from 0, so the ambient ones begin right after the foreground ones.
constexpr int16_t FIRST_AMBIENT_SOUND_CHANNEL = NUMBER_OF_FOREGROUND_SOUND_CHANNELS;
// Only the figure quoted in the out-of-memory message; allocate_sound_decompression_buffer takes
// no size from here, so changing this does not change the buffer.
constexpr int32_t DECOMPRESSION_BUFFER_BYTES = 1048560;

struct sound_vesk_globals_data {
    data_array *sound_sources;
    // NONE while no background is set; otherwise it is reported ahead of the mesh's own background
    // sound.
    int16_t global_ambient_sound_index;
    int16_t last_played_music_index; // lasts for the whole run
};

sound_vesk_globals_data sound_vesk_globals = {nullptr, int16_t(NONE), int16_t(NONE)};

// Gives null for NONE and while no definitions are loaded, so callers test the pointer instead of
// the table's state.
ambient_sound_definition *get_ambient_sound(int16_t index)
{
    if (index == NONE || !ambient_sound_definitions.definitions || ambient_sound_definitions.count == NONE)
        return nullptr;
    return static_cast<ambient_sound_definition *>(try_and_get_definition(&ambient_sound_definitions, index));
}

// Accepts null, so it can be wrapped straight around get_ambient_sound; a missing definition and
// one without a background sound both come out as NONE.
int16_t background_sound_of(const ambient_sound_definition *definition)
{
    return definition ? definition->sound_indexes[_ambient_sound_background_sound] : int16_t(NONE);
}

bool game_is_running()
{
    return game_.state == _game_state_running;
}

// Preferences that are not loaded count as having each flag clear, which for the ambient flag
// means no ambient loops.
bool sound_preference_set(uint16_t flag)
{
    const sound_preferences *preferences = get_sound_preferences();
    return preferences && (preferences->flags & flag);
}

// Takes an absolute index, not a datum handle. Freed slots stay inside the range up to count, so
// loops over the table must expect null in the middle and go on.
sound_source_data *sound_source_at(int16_t index)
{
    data_array *sources = sound_vesk_globals.sound_sources;
    if (!sources || !sources->valid || index < 0 || index >= sources->count) return nullptr;
    auto *source = reinterpret_cast<sound_source_data *>(sources->data + int32_t(index) * sources->size);
    return source->identifier != 0 ? source : nullptr;
}

// The volume a source plays at now; a fade that has run its period ends here.
short_fixed current_sound_source_volume(sound_source_data *source)
{
    // Reading the volume also finishes the fade: once the period is over, the target becomes the
    // plain volume and the start time goes back to NONE. A fade therefore stays marked as running
    // until someone asks for the volume.
    if (source->fade_start_time == NONE) return source->volume;
    const int32_t elapsed = get_local_time() - source->fade_start_time;
    // Tested before the division below, so a period of 0 ends at once instead of dividing by zero.
    if (elapsed >= source->fade_period) {
        source->volume = source->fade_volume;
        source->fade_start_time = NONE;
        return source->volume;
    }
    // A fade begun in this very tick (or with the clock behind it) still plays its starting volume.
    if (elapsed <= 0) return source->volume;
    // Linear between the two levels, multiplying before dividing to keep the fraction. From 0 to
    // 256 over 60 ticks, 15 ticks in gives 256 * 15 / 60 = 64.
    return short_fixed(source->volume + (source->fade_volume - source->volume) * elapsed / source->fade_period);
}

void clear_raw_ambient_sound(raw_ambient_sound_data *record)
{
    *record = {};
    // Zero is a real definition index, so zeroing the record alone would not mark it empty.
    record->ambient_sound_index = int16_t(NONE);
}

// The report's contribution to one record: the background sound's own volume at the place, scaled by the report.
void add_ambient_contribution(raw_ambient_sound_data *record, const world_location3d *location, int16_t sound_index,
    short_fixed volume)
{
    // Stands when the sound has no definition; scale_by_background_sound later drops such a
    // record, so these full volumes reach no channel.
    int32_t contribution[3] = {SHORT_FIXED_ONE, SHORT_FIXED_ONE, SHORT_FIXED_ONE};
    if (const sound_definition *sound = get_sound_definition(sound_index)) {
        sound_variables variables;
        new_sound_variables_from_source(&variables, sound, location, SHORT_FIXED_ONE, true, 0);
        // Both factors are fixed point, so the product is divided by SHORT_FIXED_ONE once. A
        // report at half volume halves what the place alone would give.
        contribution[0] = volume * variables.volume / SHORT_FIXED_ONE;
        contribution[1] = volume * variables.left_volume / SHORT_FIXED_ONE;
        contribution[2] = volume * variables.right_volume / SHORT_FIXED_ONE;
    }
    sound_variables &v = record->variables;
    // Merged reports keep the loudest value and are not added up: contributions of 100 and 60
    // leave 100. Each side is compared by itself, so the left volume may come from one source and
    // the right from another.
    if (contribution[0] > v.volume) v.volume = short_fixed(contribution[0]);
    if (contribution[1] > v.left_volume) v.left_volume = short_fixed(contribution[1]);
    if (contribution[2] > v.right_volume) v.right_volume = short_fixed(contribution[2]);
}

// Claims an empty record. It is cleared first because add_ambient_contribution only raises volumes
// and so needs them to start at zero. The location and original volume stay those of the first
// report, even when later ones merge into the record.
void take_raw_ambient_sound(raw_ambient_sound_data *record, const world_location3d *location,
    int16_t ambient_sound_index, short_fixed volume)
{
    clear_raw_ambient_sound(record);
    record->ambient_sound_index = ambient_sound_index;
    record->variables.original_volume = volume;
    record->variables.pitch = record->variables.original_pitch = SHORT_FIXED_ONE;
    record->variables.bHasSource = location != nullptr;
    if (location) record->variables.location = *location;
}

// Sounds with this flag get a record for each report and can fill several channels; without it,
// reports of the same ambient sound share one record.
bool sound_takes_several_channels(int16_t sound_index)
{
    const sound_definition *sound = get_sound_definition(sound_index);
    return sound && (sound->flags & _sound_can_occupy_multiple_channels_flag);
}

// Puts a report into the first record that is empty or may be shared. Records fill from the front,
// so a matching one is met before any empty one. When other sounds hold all of them the report is
// dropped without notice. user_data must point to MAXIMUM_RAW_AMBIENT_SOUNDS cleared records.
void report_ambient_sound_source(void *user_data, const world_location3d *location, int16_t ambient_sound_index,
    short_fixed volume)
{
    auto *records = static_cast<raw_ambient_sound_data *>(user_data);
    const int16_t s = background_sound_of(get_ambient_sound(ambient_sound_index));
    // Without a background sound there is no loop to share; each such source keeps its own record,
    // so its random sounds are scattered around its own place.
    const bool may_merge = s != NONE && !sound_takes_several_channels(s);
    for (int16_t i = 0; i < MAXIMUM_RAW_AMBIENT_SOUNDS; i++) {
        raw_ambient_sound_data *record = &records[i];
        if (record->ambient_sound_index == NONE) {
            take_raw_ambient_sound(record, location, ambient_sound_index, volume);
        } else if (record->ambient_sound_index != ambient_sound_index || !may_merge) {
            continue;
        }
        add_ambient_contribution(record, location, s, volume);
        return;
    }
}

// The stereo counterpart works on a single record, not an array. The first ambient sound reported
// keeps it, and a different one after it is ignored, so the order of reports is the order of
// preference.
void report_stereo_ambient_sound_source(void *user_data, int16_t ambient_sound_index, short_fixed volume)
{
    auto *record = static_cast<raw_ambient_sound_data *>(user_data);
    const int16_t s = background_sound_of(get_ambient_sound(ambient_sound_index));
    if (record->ambient_sound_index == NONE) {
        take_raw_ambient_sound(record, nullptr, ambient_sound_index, volume);
    } else if (record->ambient_sound_index != ambient_sound_index || sound_takes_several_channels(s)) {
        return;
    }
    add_ambient_contribution(record, nullptr, s, volume);
}

// Scales a record by its background sound's lower volume bound; false when the record is to be dropped.
bool scale_by_background_sound(raw_ambient_sound_data *record, int16_t s, int32_t lowest_kept)
{
    const sound_definition *sound = get_sound_definition(s);
    if (!sound) return false;
    sound_variables &v = record->variables;
    // The sound's lower bound acts as its base level: at half SHORT_FIXED_ONE, a volume of 200
    // becomes 100.
    v.volume = short_fixed(v.volume * sound->volume_lower_bound / SHORT_FIXED_ONE);
    // Returns before the left and right volumes are scaled, so a record refused here is half
    // converted and the caller must discard it.
    if (v.volume < lowest_kept) return false;
    v.left_volume = short_fixed(v.left_volume * sound->volume_lower_bound / SHORT_FIXED_ONE);
    v.right_volume = short_fixed(v.right_volume * sound->volume_lower_bound / SHORT_FIXED_ONE);
    // lowest_priority compares this field, so records have to pass through here before any are
    // weeded out.
    v.loudness = sound->loudness;
    return true;
}

// Keeps a channel's queue two buffers full of randomly chosen permutations of the sound it holds.
void update_sound_permutations(int16_t channel)
{
    for (int queued = 0; queued < MAXIMUM_BUFFERS_QUEUED_PER_UPDATE; queued++) {
        const int16_t sound_index = get_sound_channel_sound_index(channel);
        sound_definition *sound = get_sound_definition(sound_index);
        // Checked on each pass, before a permutation is drawn, so a full queue costs no random
        // draw.
        if (!sound || get_sound_channel_state(channel) == _sound_channel_busy_and_full) return;
        const int16_t permutation = choose_sound_permutation(sound_index, sound);
        if (permutation == NONE) return;
        // Samples are made ready only while playing is allowed. Otherwise the headers are merely
        // looked up, and the buffer is still queued if they exist.
        const sampled_sound_header *headers = sound_manager_playing_allowed()
            ? make_sound_samples_ready(sound_index, sound)
            : get_sampled_sound_headers(sound_index);
        if (!headers) return;
        queue_sound_channel_buffer(channel, sound_index, permutation);
    }
}

// Plays q once at a random point around the record's place, with pitch and volume drawn from the
// sound's own ranges. It takes a foreground channel, so it does not disturb the loops on the
// ambient channels.
void play_random_ambient_sound(const raw_ambient_sound_data *raw_sound, int16_t q)
{
    // A record reported without a location has no centre to scatter around.
    if (!vesk_assert_true(raw_sound->variables.bHasSource)) return;
    const raw_ambient_sound_data *record = raw_sound;
    sound_definition *sound = get_sound_definition(q);
    const ambient_sound_definition *ambient = get_ambient_sound(record->ambient_sound_index);
    if (!sound || !ambient) return;
    // A draw is a fraction of 65536, so the distance stays below the radius: radius 1000 and a
    // draw of 32768 give 500. Distance, not area, is evenly spread, so places gather towards the
    // centre.
    const int32_t rho = ambient->random_sound_radius >= 1 ? ambient->random_sound_radius * local_random() / 65536 : 0;
    // With playback off the subtitle still appears, and no channel is taken.
    if (!sound_manager_playing_allowed()) {
        show_sound_subtitle(sound, choose_sound_permutation(q, sound));
        return;
    }
    // Adding 32 rounds to the nearest angle step: a draw of 90 gives 122 / 64 = 1, a draw of 100
    // gives 132 / 64 = 2. The modulo brings draws rounded past the last step back into the tables.
    const int32_t k = ((int32_t(local_random()) + 32) / 64) % NUMBER_OF_SIGNIFICANT_ANGLES;
    sound_variables variables = {};
    variables.original_pitch = variables.pitch = short_fixed(
        sound->pitch_lower_bound + draw_local_share(sound->pitch_delta));
    variables.original_volume = short_fixed(sound->volume_lower_bound + draw_local_share(sound->volume_delta));
    variables.volume = variables.left_volume = variables.right_volume = variables.original_volume;
    variables.loudness = sound->loudness;
    variables.bHasSource = true;

    const world_point3d &centre = record->variables.location.position;
    // The last world coordinate that still lies inside the mesh's last cell.
    const int32_t x_limit = int32_t(mesh_globals.mesh_width) * WORLD_ONE - 1;
    const int32_t y_limit = int32_t(mesh_globals.mesh_height) * WORLD_ONE - 1;
    // The table entries are scaled by 16384. The sum is kept in 32 bits until it has been clamped,
    // because a point beyond the map edge may not fit a world_distance.
    int32_t x = centre.x + cosine_table[k] * rho / 16384;
    int32_t y = centre.y + sine_table[k] * rho / 16384;
    if (x > x_limit) x = x_limit;
    if (y > y_limit) y = y_limit;
    // The lower clamp comes last: a mesh of width 0 has a limit of -1, and this brings the result
    // back to 0.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    world_location3d place = {};
    place.position = {world_distance(x), world_distance(y), centre.z};

    update_sound_variables(&variables, sound, &place, false);
    const int16_t channel = start_foreground_sound(q, &variables);
    if (channel != NONE) fix_sound_channel_source(channel, &place);
}

// The record of lowest priority: the lowest loudness, then the lower volume, then the later record.
int16_t lowest_priority(const raw_ambient_sound_data *records)
{
    int16_t lowest = int16_t(NONE);
    for (int16_t i = 0; i < MAXIMUM_RAW_AMBIENT_SOUNDS; i++) {
        const raw_ambient_sound_data &r = records[i];
        if (r.ambient_sound_index == NONE) continue;
        if (lowest == NONE) {
            lowest = i;
            continue;
        }
        const sound_variables &l = records[lowest].variables;
        // Loudness outranks volume: a sound of loudness 1 at volume 200 is given up before one of
        // loudness 2 at volume 10.
        if (r.variables.loudness < l.loudness
            || (r.variables.loudness == l.loudness && r.variables.volume <= l.volume)) {
            lowest = i;
        }
    }
    return lowest;
}

int16_t count_records(const raw_ambient_sound_data *records, int16_t n)
{
    int16_t count = 0;
    for (int16_t i = 0; i < n; i++) count += records[i].ambient_sound_index != NONE;
    return count;
}

} // namespace

/* ---------- lifecycle */

void initialize_sound_vesk()
{
    // A second call keeps the existing table and the sources in it.
    if (!sound_vesk_globals.sound_sources) {
        sound_vesk_globals.sound_sources = data_new("sound source", MAXIMUM_SOUND_SOURCES_PER_MAP,
            int16_t(sizeof(sound_source_data)));
    }
    if (!allocate_sound_decompression_buffer()) {
        error_message(_error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for decompression buffer",
            int(DECOMPRESSION_BUFFER_BYTES));
    }
}

// Must run before a map's markers make sources, because new_sound_source refuses a table that is
// not valid. It builds the table itself if initialization has not yet done so.
void initialize_sound_vesk_for_new_map()
{
    if (!sound_vesk_globals.sound_sources) initialize_sound_vesk();
    if (!sound_vesk_globals.sound_sources) return;
    data_delete_all(sound_vesk_globals.sound_sources);
    data_make_valid(sound_vesk_globals.sound_sources);
}

// Sources point at the old map's markers, so they go with it. The table stays allocated but
// invalid, which makes sound_source_at give null until the next map opens it.
void dispose_sound_vesk_from_old_map()
{
    if (!sound_vesk_globals.sound_sources) return;
    data_delete_all(sound_vesk_globals.sound_sources);
    data_make_invalid(sound_vesk_globals.sound_sources);
}

/* ---------- sound sources */

void new_sound_source_palette_entry(marker_palette_entry *entry)
{
    // Resolves the tag once for the palette entry. NONE, also stored while no definitions are
    // loaded, makes new_sound_source refuse each marker that uses the entry.
    entry->tag_index = ambient_sound_definitions.count == NONE
        ? int16_t(NONE)
        : try_definition_tag_to_index(&ambient_sound_definitions, entry->tag, true, false);
}

// Makes a source for a marker and returns its absolute index, or NONE when the palette entry has
// no ambient sound, the table is not valid or it is full. The marker's data_index receives the
// same result, so a failure is recorded there too.
int16_t new_sound_source(marker_data *marker)
{
    int16_t result = int16_t(NONE);
    const marker_palette_entry *entry = get_marker_palette_entry(_marker_sound_source, marker->palette_index);
    data_array *sources = sound_vesk_globals.sound_sources;
    if (entry && entry->tag_index != NONE && get_ambient_sound(entry->tag_index) && sources && sources->valid) {
        const int32_t handle = datum_new(sources);
        if (handle != NONE) {
            result = DATUM_HANDLE_TO_ABSOLUTE_INDEX(handle);
            sound_source_data *source = sound_source_at(result);
            source->marker = marker;
            source->type = entry->tag_index;
            // A new source must say outright that no fade runs, since 0 would read as a fade begun
            // at time 0.
            source->fade_start_time = NONE;
            // An invisible marker starts silent; adjust_ambient_sound_source_volume can bring it
            // up later.
            source->volume = (marker->flags & _marker_is_invisible_flag) ? short_fixed(0) : SHORT_FIXED_ONE;
            source->fade_volume = source->volume;
            marker->data_identifier = source->identifier;
            // A marker's identifier names the source, unless it is unassigned or another source holds it.
            bool taken = marker->identifier == 0;
            for (int16_t i = 0; i < sources->count && !taken; i++) {
                const sound_source_data *other = sound_source_at(i);
                taken = i != result && other && other->identifier == marker->identifier;
            }
            // Identifier 0 was counted as taken above because storing it would turn the new slot
            // into a free one. When the marker's identifier cannot be used, the source keeps the
            // one datum_new gave it.
            if (!taken) source->identifier = marker->identifier;
        }
    }
    marker->data_index = result;
    return result;
}

namespace {
inline constexpr int32_t MAXIMUM_RECORDED_AMBIENT_VOLUME_REQUESTS = 64;
// A log of the volume requests received. After 64 entries further requests are still carried out
// but no longer logged, until the log is cleared.
struct ambient_volume_request_globals {
    recorded_ambient_volume_request requests[MAXIMUM_RECORDED_AMBIENT_VOLUME_REQUESTS];
    int32_t count;
};
ambient_volume_request_globals ambient_volume_requests;
} // namespace

// Starts a fade on the first source with this identifier. The request is logged before the lookup,
// so it appears in the log even if no source matches.
void adjust_ambient_sound_source_volume(int16_t sound_source_identifier, int16_t volume, int32_t fade_period)
{
    if (ambient_volume_requests.count < MAXIMUM_RECORDED_AMBIENT_VOLUME_REQUESTS) {
        ambient_volume_requests.requests[ambient_volume_requests.count++] = {sound_source_identifier, volume,
            fade_period};
    }
    data_array *sources = sound_vesk_globals.sound_sources;
    if (!sources) return;
    for (int16_t i = 0; i < sources->count; i++) {
        sound_source_data *source = sound_source_at(i);
        if (!source || source->identifier != sound_source_identifier) continue;
        const bool fading = source->fade_start_time != NONE;
        // A running fade is compared by its target and a steady source by its volume. Repeating
        // the same request each tick therefore leaves the fade running instead of restarting it.
        if ((!fading && volume != source->volume) || (fading && volume != source->fade_volume)) {
            source->fade_volume = volume;
            source->fade_start_time = get_local_time();
            // A period of 0 takes effect the next time the volume is read.
            source->fade_period = int16_t(fade_period);
        }
        return;
    }
}

// Gives the marker's present position, or the origin when no source has the identifier; the caller
// cannot tell that from a source standing at the origin.
void get_ambient_sound_source_location(int16_t sound_source_identifier, world_point3d *location)
{
    *location = {0, 0, 0};
    data_array *sources = sound_vesk_globals.sound_sources;
    if (!sources) return;
    for (int16_t i = 0; i < sources->count; i++) {
        const sound_source_data *source = sound_source_at(i);
        if (source && source->identifier == sound_source_identifier) {
            *location = source->marker->location.position;
            return;
        }
    }
}

/* ---------- reporting */

short_fixed weather_ambient_volume(int16_t level)
{
    // The curve rises steeply at low levels and flattens towards the top: level 0 gives 0, level
    // 128 gives 256 - 128 * 128 / 256 = 192, and level 256 gives 256.
    const int32_t missing = 256 - level;
    return short_fixed(256 - missing * missing / 256);
}

// Reports the weather first and then each audible source. Without a listener nothing is reported,
// as distances could not be measured.
void report_ambient_sound_sources_proc(void *user_data, int16_t *count, report_ambient_sound_source_proc report)
{
    const world_location3d *listener = sound_listener_proc();
    if (!listener) return;
    const world_point2d here = {listener->position.x, listener->position.y};
    int16_t ambient_index, level;
    if (particle_system_ambient_sound(&here, &ambient_index, &level) && *count <= 6) {
        // The weather is placed at the listener itself, so it does not weaken with distance.
        report(user_data, listener, ambient_index, weather_ambient_volume(level));
        *count += 1;
    }

    data_array *sources = sound_vesk_globals.sound_sources;
    if (!sources || !sources->valid) return;
    for (int16_t i = 0; i < sources->count; i++) {
        sound_source_data *source = sound_source_at(i);
        if (!source) continue;
        const ambient_sound_definition *ambient = get_ambient_sound(source->type);
        if (!ambient) continue;
        // Read before the distance tests, so a fade also finishes while the listener is out of
        // range.
        int32_t w = current_sound_source_volume(source);
        const world_location3d &place = source->marker->location;
        if (!(ambient->flags & _ambient_sound_has_infinite_radius_flag)) {
            const int32_t dx = place.position.x - listener->position.x;
            const int32_t dy = place.position.y - listener->position.y;
            // A plain box test that spares distant sources the call to distance2d. It also caps
            // the reach of a definition whose outer radius is larger than this limit.
            if (dx > MAXIMUM_AMBIENT_SOUND_RADIUS || dx < -MAXIMUM_AMBIENT_SOUND_RADIUS
                || dy > MAXIMUM_AMBIENT_SOUND_RADIUS || dy < -MAXIMUM_AMBIENT_SOUND_RADIUS) {
                continue;
            }
            const world_point2d there = {place.position.x, place.position.y};
            const int32_t r = distance2d(&here, &there);
            if (r >= ambient->outer_radius) continue;
            // Full volume up to the inner radius, then a straight fall to 0 at the outer one. With
            // radii 1000 and 3000, a distance of 2500 and a volume of 256, the result is 500 * 256
            // / 2000 = 64.
            if (r >= ambient->inner_radius && ambient->outer_radius > ambient->inner_radius)
                w = (ambient->outer_radius - r) * w / (ambient->outer_radius - ambient->inner_radius);
        }
        // A silent source uses up neither a record nor a place in the count.
        if (w == 0) continue;
        // The count covers reports, not records: fire and weather may already have added to it,
        // and a source merged into an existing record still uses one up.
        if (*count <= 6) {
            report(user_data, (ambient->flags & _ambient_sound_has_no_position_flag) ? nullptr : &place, source->type,
                short_fixed(w));
            *count += 1;
        }
    }
}

void report_stereo_background_sound_sources_proc(void *user_data, int16_t *count,
    report_stereo_sound_source_proc report)
{
    // Reported ahead of the mesh's sound, so it wins the single record when the two differ.
    if (sound_vesk_globals.global_ambient_sound_index != NONE) {
        report(user_data, sound_vesk_globals.global_ambient_sound_index, SHORT_FIXED_ONE);
        *count += 1;
    }
    const mesh_header *header = sound_listener_proc() ? get_mesh_header() : nullptr;
    if (header && header->global_ambient_sound_index != NONE) {
        report(user_data, header->global_ambient_sound_index, SHORT_FIXED_ONE);
        *count += 1;
    }
}

/* ---------- the channels */

void update_stereo_background_sound()
{
    const int16_t c = STEREO_BACKGROUND_SOUND_CHANNEL;
    raw_ambient_sound_data record;
    clear_raw_ambient_sound(&record);
    int16_t count = 0;
    const bool running = game_is_running();
    // The ambient preference applies only in a running game; outside one, this check leaves the
    // channel alone.
    if (running && !sound_preference_set(_sound_preferences_ambient_flag)) {
        if (get_sound_channel_sound_index(c) != NONE) release_sound_channel(c);
        return;
    }
    report_stereo_background_sound_sources_proc(&record, &count, report_stereo_ambient_sound_source);
    if (count == 0) {
        // Outside a game the menu's music and narration go on.
        if (running && get_sound_channel_sound_index(c) != NONE) release_sound_channel(c);
        return;
    }
    const int16_t s = background_sound_of(get_ambient_sound(record.ambient_sound_index));
    // The scaling changes the record, so it has to run exactly once, before the volumes go to the
    // channel below.
    const bool remains = record.ambient_sound_index != NONE && scale_by_background_sound(&record, s, 1);
    // The same sound keeps its channel and its queue and only has its volumes brought up to date,
    // so the loop goes on without a restart.
    if (remains && get_sound_channel_sound_index(c) == s) {
        apply_sound_channel_variables(c, &record.variables, false);
    } else {
        if (get_sound_channel_sound_index(c) != NONE) release_sound_channel(c);
        if (remains) {
            take_sound_channel(c, s);
            apply_sound_channel_variables(c, &record.variables, true);
        }
    }
    update_sound_permutations(c);
}

void update_positional_ambient_sound_sources(int32_t ticks_elapsed)
{
    raw_ambient_sound_data records[MAXIMUM_RAW_AMBIENT_SOUNDS];
    for (raw_ambient_sound_data &record : records) clear_raw_ambient_sound(&record);
    int16_t count = 0;
    // Fire is reported first, so it finds the records still empty, and it does not depend on the
    // ambient preference.
    report_fire_as_sound_source(records, &count, report_ambient_sound_source);
    if (sound_preference_set(_sound_preferences_ambient_flag))
        report_ambient_sound_sources_proc(records, &count, report_ambient_sound_source);

    const int16_t first = FIRST_AMBIENT_SOUND_CHANNEL;
    const int16_t last = int16_t(first + NUMBER_OF_AMBIENT_SOUND_CHANNELS - 1);
    if (count_records(records, MAXIMUM_RAW_AMBIENT_SOUNDS) == 0) {
        for (int16_t c = first; c <= last; c++) {
            if (get_sound_channel_sound_index(c) != NONE) release_sound_channel(c);
        }
        return;
    }

    for (raw_ambient_sound_data &record : records) {
        if (record.ambient_sound_index == NONE) continue;
        ambient_sound_definition *ambient = get_ambient_sound(record.ambient_sound_index);
        if (!ambient) {
            clear_raw_ambient_sound(&record);
            continue;
        }
        const int16_t q = ambient->sound_indexes[_ambient_sound_random_sound];
        if (q != NONE) {
            // The timer lives in the definition because records do not outlast the update. Both it
            // and the period are held at INT16_MAX instead of wrapping negative.
            const int32_t phase = ambient->phase + ticks_elapsed;
            ambient->phase = int16_t(phase > INT16_MAX ? INT16_MAX : phase);
            if (ambient->phase > ambient->period) {
                // A period of 0 means none has been drawn yet: the first pass only draws one and
                // stays quiet. With a period of 100 and 2 ticks an update, the sound plays on the
                // 51st update, when the phase reaches 102.
                if (ambient->period != 0) play_random_ambient_sound(&record, q);
                ambient->phase = 0;
                const int32_t period = ambient->period_lower_bound + draw_local_share(ambient->period_delta);
                ambient->period = int16_t(period > INT16_MAX ? INT16_MAX : period);
            }
        }
        // Done after the random sound, which needs the record intact. An ambient sound with no
        // usable background sound is dropped only here, so its random sounds are heard without it
        // holding a channel.
        if (!scale_by_background_sound(&record, background_sound_of(ambient), 1)) clear_raw_ambient_sound(&record);
    }

    while (count_records(records, MAXIMUM_RAW_AMBIENT_SOUNDS) > NUMBER_OF_AMBIENT_SOUND_CHANNELS) {
        const int16_t lowest = lowest_priority(records);
        const bool lowest_priority_sound = lowest != NONE;
        // Leaving the loop here keeps it from running forever should no record be found to drop.
        if (!vesk_assert_true(lowest_priority_sound)) break;
        clear_raw_ambient_sound(&records[lowest]);
    }

    // First pass: records whose sound is already on a channel stay there, whatever their order
    // now. If the channels hold A and B and the records are B and C, B stays where it is and C
    // takes A's place. The flags keep two records of the same sound from claiming one channel.
    bool matched[NUMBER_OF_AMBIENT_SOUND_CHANNELS] = {};
    for (raw_ambient_sound_data &record : records) {
        if (record.ambient_sound_index == NONE) continue;
        const int16_t s = background_sound_of(get_ambient_sound(record.ambient_sound_index));
        for (int16_t k = 0; k < NUMBER_OF_AMBIENT_SOUND_CHANNELS; k++) {
            if (matched[k] || get_sound_channel_sound_index(int16_t(first + k)) != s) continue;
            apply_sound_channel_variables(int16_t(first + k), &record.variables, false);
            matched[k] = true;
            // Clearing a placed record leaves only the unplaced ones for the second pass.
            clear_raw_ambient_sound(&record);
            break;
        }
    }
    for (int16_t k = 0; k < NUMBER_OF_AMBIENT_SOUND_CHANNELS; k++) {
        if (matched[k]) continue;
        const int16_t c = int16_t(first + k);
        // A channel no record matched is freed first, then given the first record left over; if
        // there is none it stays empty.
        if (get_sound_channel_sound_index(c) != NONE) release_sound_channel(c);
        for (raw_ambient_sound_data &record : records) {
            if (record.ambient_sound_index == NONE) continue;
            take_sound_channel(c, background_sound_of(get_ambient_sound(record.ambient_sound_index)));
            apply_sound_channel_variables(c, &record.variables, true);
            clear_raw_ambient_sound(&record);
            break;
        }
    }
    for (int16_t c = first; c <= last; c++) update_sound_permutations(c);
}

void set_global_ambient_sound_index(int16_t ambient_sound_index)
{
    // Ignored while the manager is not running, whereas clearing the index below works at any
    // time.
    if (sound_manager_running()) sound_vesk_globals.global_ambient_sound_index = ambient_sound_index;
}

void clear_global_ambient_sound_index()
{
    sound_vesk_globals.global_ambient_sound_index = int16_t(NONE);
}

/* ---------- the menu's music */

void start_main_menu_music()
{
    // Nothing starts while a channel is busy, so music is not laid over a sound still playing, and
    // repeated calls do no more than wait for silence.
    if (!sound_manager_open_for_map() || some_sound_channel_is_busy()) return;
    const int16_t last = sound_vesk_globals.last_played_music_index;
    int32_t sum = 0;
    for (int16_t i = 0; i < NUMBER_OF_MAIN_MENU_MUSIC_ROWS; i++) {
        if (i != last) sum += main_menu_music_sound_tags[i].weight;
    }
    // Lands from 0 up to, but not including, the sum, so the loop below always finds a row. With
    // the first row left out, a draw of 32768 gives 50 * 32768 / 65536 = 25; the totals run 20,
    // then 30, and the third row is chosen.
    const int32_t w = sum > 0 ? sum * int32_t(local_random()) / 65536 : 0;
    int32_t total = 0;
    for (int16_t i = 0; i < NUMBER_OF_MAIN_MENU_MUSIC_ROWS; i++) {
        if (i == last) continue;
        total += main_menu_music_sound_tags[i].weight;
        if (total <= w) continue;
        // Remembered before the tag is looked up, so a piece whose sound is missing also gives way
        // to another row next time.
        sound_vesk_globals.last_played_music_index = i;
        const int16_t sound_index = sound_definitions.count == NONE
            ? int16_t(NONE)
            : try_definition_tag_to_index(&sound_definitions, main_menu_music_sound_tags[i].sound_tag, true, false);
        play_stereo_sound(sound_index);
        return;
    }
}

// Recognizes the music by the sound a channel holds, not by a remembered channel, and releases the
// first match only. Other sounds, such as narration, are left playing.
void stop_main_menu_music()
{
    if (!sound_manager_open_for_map()) return;
    int16_t music[NUMBER_OF_MAIN_MENU_MUSIC_ROWS];
    for (int16_t i = 0; i < NUMBER_OF_MAIN_MENU_MUSIC_ROWS; i++) {
        music[i] = sound_definitions.count == NONE
            ? int16_t(NONE)
            : try_definition_tag_to_index(&sound_definitions, main_menu_music_sound_tags[i].sound_tag, false, false);
    }
    for (int16_t c = 0; c < TOTAL_NUMBER_OF_SOUND_CHANNELS; c++) {
        const int16_t held = get_sound_channel_sound_index(c);
        for (const int16_t piece : music) {
            // A piece that names no sound matches no channel, so an empty channel never ends the search.
            if (piece == NONE || piece != held) continue;
            release_sound_channel(c);
            return;
        }
    }
}

/* ---------- test seams */

int32_t get_recorded_ambient_volume_request_count()
{
    return ambient_volume_requests.count;
}
// Gives null outside the logged range. The pointer leads into the log itself, so entries may be
// overwritten once the log is cleared and filled again.
const recorded_ambient_volume_request *get_recorded_ambient_volume_request(int32_t index)
{
    return index >= 0 && index < ambient_volume_requests.count ? &ambient_volume_requests.requests[index] : nullptr;
}
void clear_recorded_ambient_volume_requests()
{
    ambient_volume_requests.count = 0;
}

// Copies the stored fields without working out the fade, so an expired fade still shows as running
// until a report reads the volume. The view is left untouched when the slot is free.
bool get_sound_source_for_tests(int16_t index, sound_source_view *view)
{
    const sound_source_data *source = sound_source_at(index);
    if (!source) return false;
    *view = {source->identifier, source->type, source->volume, source->fade_volume, source->fade_start_time,
        source->fade_period};
    return true;
}

void forget_last_menu_music_for_tests()
{
    // With no last piece, all four rows take part in the next draw, from a sum of 70.
    sound_vesk_globals.last_played_music_index = int16_t(NONE);
}

} // namespace vesk
