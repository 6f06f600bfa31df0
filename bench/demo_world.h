// demo_world.h: the demo folder written into a temporary folder of its own, with the tag files open and the
// subsystems the map loader needs started once; the benchmarks of the world share it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/demo_content.h"
#include "foundation/definitions.h"
#include "foundation/errors.h"
#include "foundation/string_definitions.h"
#include "foundation/tag_files.h"
#include "graphics/shapes.h"
#include "world/markers.h"
#include "world/media_definitions.h"
#include "world/mesh.h"
#include "world/world.h"

namespace vesk::bench {

class demo_folder {
public:
    explicit demo_folder(const char *name)
    {
        std::string pattern_text = std::string("/tmp/vesk_bench_") + name + "_XXXXXX";
        std::vector<char> pattern(pattern_text.begin(), pattern_text.end());
        pattern.push_back(0);
        path_ = mkdtemp(pattern.data()) ? pattern.data() : "/tmp";
        if (chdir(path_.c_str()) != 0) std::perror(path_.c_str());
        mkdir("tags", 0755);
        initialize_error_state("vesk bench");
        write_demo_foundation_files();
        tag_files_initialize();
        tag_files_open(false, nullptr, 0, NONE, _tag_files_rescan_all);
        // The tables are process-wide: a second folder reuses them.
        static bool started = false;
        if (started) return;
        started = true;
        initialize_world();
        initialize_shapes();
        initialize_string_definitions();
        initialize_definitions(&media_definitions);
        initialize_markers();
        initialize_mesh();
    }
    ~demo_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::string path_;
};

} // namespace vesk::bench
