// map_loader.h: the subsystems a map's loading needs, started in the shell's order, for the tools, tests and
// benchmarks that load maps without starting the whole shell.
#pragma once

#include "foundation/tag_files.h"

namespace vesk {

// Once per process, after the tag files are open or before the first map: the kinds a map's tags resolve to.
void start_map_loader();

// A map's definitions before its mesh, in the map start's order: its strings, collections, the objects and
// projectiles its media's splashes are made of, the media, its fences' connectors, then the media the map names.
void load_map_definitions(tag media_tag);
// Their end, in the map end's order; the mesh, when one was loaded, ends before it.
void dispose_map_definitions();

} // namespace vesk
