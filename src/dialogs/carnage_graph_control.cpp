// carnage_graph_control.cpp: the post-game graph item: one line per team of a running total against game time,
// from the statistics samples of the game.

#include "dialogs/carnage_graph_control.h"

#include <algorithm>
#include <cstdlib>

#include "dialogs/bitmap_controls.h"
#include "dialogs/bitmap_dialogs.h"
#include "foundation/errors.h"
#include "game/game.h"
#include "graphics/bitmap_drawing.h"
#include "graphics/shapes.h"
#include "units/player_statistics.h"
#include "units/players.h"

namespace vesk {

// Draws the post-game graph in two walks over the statistics samples: one to find the range the
// vertical scale must cover, one to plot. Both add up value_from_time_sample, which gives one
// sample's change for one team, so the running totals exist only inside draw_graph, in 32 bits.
// The one thing an item keeps between draws is its graph type, allocated at the new verb, read
// through graph_data and freed at the dispose verb.
static constexpr fixed_fraction GRAPH_BACKGROUND_TRANSPARENCY = 21845;
static constexpr int16_t GRAPH_TITLE_HEIGHT = 18;

namespace {

struct carnage_graph_extra_data {
    int16_t type;
};

carnage_graph_extra_data *graph_data(dialog_data *dialog, int16_t item_id)
{
    control_data *control = find_control(dialog, item_id);
    if (!control || control->tag != DIALOG_CARNAGE_GRAPH_TAG) return nullptr;
    return static_cast<carnage_graph_extra_data *>(control->extra_data);
}

} // namespace

// Filters only the players whose team is being summed: what a counted player does to a computer
// player on another team still counts in any scoring.
static bool player_counts(const player_data *player)
{
    return player->type == _player_is_human || game_.scoring == _game_scoring_custom;
}

// The statistics are summed in their low 16 bits, as a signed 16-bit total.
int16_t value_from_time_sample(int16_t type, int16_t sample_index, int16_t team_index)
{
    int16_t sample_count = 0, ticks_per_sample = 0, ticks_in_last_sample = 0;
    const statistics_sample *samples = get_player_statistics_sample_range(&sample_count, &ticks_per_sample,
        &ticks_in_last_sample);
    if (!samples || sample_index < 0 || sample_index >= sample_count) return 0;
    const statistics_sample &sample = samples[sample_index];
    const player_data *local = try_and_get_player_data(local_player_index());
    int16_t value = 0;
    for (int16_t p = 0; p < MAXIMUM_PLAYERS_PER_MAP; ++p) {
        const player_data *player = try_and_get_player_data(p);
        if (!player || player->team_index != team_index || !player_counts(player)) continue;
        const player_statistics &own = sample.players[p];
        for (int16_t other = 0; other < MAXIMUM_PLAYERS_PER_MAP; ++other) {
            const player_data *them = try_and_get_player_data(other);
            // False for an empty slot as well as for a team-mate, so harm done within the team
            // adds nothing to its kills or damage.
            bool elsewhere = them && them->team_index != team_index;
            switch (type) {
            case _total_kills_vs_time:
                if (elsewhere) value = int16_t(value + int16_t(own.kills_against[other]));
                break;
            case _total_damage_vs_time:
                if (elsewhere) value = int16_t(value + int16_t(own.damage_against[other]));
                break;
            // Losses are subtracted whoever caused them, team-mates and the player himself
            // included. draw_graph adds these negative values to the team's unit count.
            case _total_units_vs_time: value = int16_t(value - int16_t(sample.players[other].kills_against[p])); break;
            case _player_kills_vs_time:
                // Counts kills that the local player's team made against this team, so the indexes
                // are swapped from the kills graph: other is the killer and p the victim. Without
                // a local player the value stays 0.
                if (them && local && them->team_index == local->team_index) {
                    value = int16_t(value + int16_t(sample.players[other].kills_against[p]));
                }
                break;
            default: break;
            }
        }
        // Score and unattributed losses are held once per player, so they are added outside the
        // inner loop; inside it they would count once for each slot.
        if (type == _total_score_vs_time) value = int16_t(value + int16_t(own.score));
        if (type == _total_units_vs_time) value = int16_t(value - int16_t(sample.unattributed.kills_against[p]));
    }
    return value;
}

static rgb_color team_color(int16_t team_index)
{
    const team_data *team = try_and_get_team_data(team_index);
    const player_data *captain = team ? try_and_get_player_data(team->captain_player_index) : nullptr;
    return captain ? captain->appearance.primary_color : white;
}

static void draw_graph(bitmap_data *destination, const rectangle2d &bounds, int16_t type)
{
    // 1.
    fill_rectangle_clipped(destination, &black, &bounds, nullptr, GRAPH_BACKGROUND_TRANSPARENCY,
        get_transparency_table(0));
    if (type < 0 || type >= NUMBER_OF_GRAPH_TYPES) {
        vhalt("What kind of graph is %d", int(type));
        return;
    }
    int16_t sample_count = 0, ticks_per_sample = 0, ticks_in_last_sample = 0;
    if (!get_player_statistics_sample_range(&sample_count, &ticks_per_sample, &ticks_in_last_sample)
        || sample_count <= 0) {
        return;
    }
    const rectangle2d plot = {int16_t(bounds.top + GRAPH_TITLE_HEIGHT), bounds.left, bounds.bottom, bounds.right};
    const int16_t team_count = get_number_of_teams();
    const bool units = type == _total_units_vs_time, score = type == _total_score_vs_time;
    // 2.
    int32_t maximum = 0, minimum = 0;
    // The first sum seeds both limits. Scores running from 5 to 9 then give a minimum of 5, where
    // a plain start at 0 would hold it at 0.
    bool first = true;
    for (int16_t team = 0; team < team_count; ++team) {
        int32_t sum = 0;
        for (int16_t s = 0; s < sample_count; ++s) {
            sum += value_from_time_sample(type, s, team);
            if (first || sum > maximum) maximum = sum;
            if (first || sum < minimum) minimum = sum;
            first = false;
        }
    }
    // The sums found above are losses counted from 0, while the plot starts at each team's unit
    // count, so the largest count sets the top instead.
    if (units) {
        maximum = 0;
        for (int16_t team = 0; team < team_count; ++team)
            maximum = std::max<int32_t>(maximum, count_units_for_team(team));
    }
    // The extra 1 leaves room above the highest value and, in the score graph, below the lowest.
    // It also keeps the range from being empty when every total is 0.
    const int32_t top = maximum + 1, bottom = score ? minimum - 1 : 0;
    // 3.
    const int32_t ticks = int32_t(sample_count) * ticks_per_sample + ticks_in_last_sample;
    // With 10 samples of 30 ticks and 15 in the last, ticks is 315; a plot 630 wide then gets 2
    // pixels a tick, and sample 9 lands 540 from the left.
    const double x_scale = ticks ? double(plot.right - plot.left) / ticks : 0.0;
    const double y_scale = top != bottom ? double(plot.bottom - plot.top) / double(top - bottom) : 0.0;
    // 4.
    int16_t zero = plot.bottom;
    if (bottom < 0) {
        // Scores from -4 to 14 give bottom -5 and top 15; a plot 200 high has 10 pixels a point,
        // so the zero line lies 50 above the lower edge.
        zero = int16_t(plot.bottom - int32_t(y_scale * double(-bottom)));
        point2d left = {plot.left, zero}, right = {plot.right, zero};
        draw_line(destination, &black, 0, nullptr, &plot, &left, &right);
    }
    // 5.
    for (int16_t team = 0; team < team_count; ++team) {
        rgb_color color = team_color(team);
        int32_t sum = units ? count_units_for_team(team) : 0;
        point2d from = {plot.left, units ? int16_t(plot.bottom - int32_t(y_scale * double(sum - bottom))) : zero};
        for (int16_t s = 0; s < sample_count; ++s) {
            sum += value_from_time_sample(type, s, team);
            // Sample 0 falls on the left edge, where from already is, so the first segment is
            // vertical: from the starting value to the total after that sample.
            point2d to = {int16_t(plot.left + int32_t(x_scale * double(int32_t(s) * ticks_per_sample))),
                int16_t(plot.bottom - int32_t(y_scale * double(sum - bottom)))};
            draw_line(destination, &color, 0, nullptr, &plot, &from, &to);
            from = to;
        }
    }
}

intptr_t carnage_graph_control_handler(int16_t verb, dialog_data *dialog, int16_t item_id, void *parameters)
{
    switch (verb) {
    // calloc leaves the type at 0, the score graph, until set_carnage_graph_type picks another.
    case _control_new_verb: return reinterpret_cast<intptr_t>(calloc(1, sizeof(carnage_graph_extra_data)));
    case _control_dispose_verb: free(static_cast<param_control_dispose_verb *>(parameters)->data); return 0;
    case _control_draw_verb: {
        const carnage_graph_extra_data *data = graph_data(dialog, item_id);
        if (!data) return 0;
        rectangle2d bounds;
        get_dialog_item_bounds(dialog, item_id, &bounds);
        draw_graph(static_cast<param_control_draw_verb *>(parameters)->dialog_bitmap, bounds, data->type);
        return 0;
    }
    default: return default_control_handler(verb, dialog, item_id, parameters);
    }
}

bool graph_type_is_valid(int16_t type)
{
    switch (type) {
    case _total_kills_vs_time:
    case _total_damage_vs_time:
    case _player_kills_vs_time: return true;
    case _total_score_vs_time: return game_.scoring == _game_scoring_cattle_drive;
    default: return false;
    }
}

void set_carnage_graph_type(dialog_data *dialog, int16_t item_id, int16_t type)
{
    carnage_graph_extra_data *data = graph_data(dialog, item_id);
    if (!data || !graph_type_is_valid(type)) return;
    data->type = type;
    set_dialog_item_dirty(dialog, item_id);
}

int16_t get_carnage_graph_type(dialog_data *dialog, int16_t item_id)
{
    const carnage_graph_extra_data *data = graph_data(dialog, item_id);
    return data ? data->type : int16_t(NONE);
}

} // namespace vesk
