// include_rules_test.cpp: the arrows between the modules point down: the foundation includes only itself, the game
// record only the foundation, and nothing beneath the shell includes a shell header (the shell may include them all).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path source_root = fs::path(VESK_SOURCE_DIR) / "src";

// The module a file of src/ belongs to: its folder under src/, "main" for src/main.cpp.
std::string module_of(const fs::path &relative)
{
    auto first = relative.begin();
    if (first == relative.end()) return {};
    return std::next(first) == relative.end() ? std::string("main") : first->string();
}

// The path under src/ that an include line names, when it names a file of the project; nothing for a system header,
// a line that is no include, or a path outside src/.
std::optional<fs::path> included_path(const std::string &line, const fs::path &including_file_relative)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return std::nullopt;
    char close = line[at] == '"' ? '"' : '>';
    size_t end = line.find(close, at + 1);
    if (end == std::string::npos) return std::nullopt;
    fs::path named = line.substr(at + 1, end - at - 1);

    // Beside the including file first, as the compiler looks for a quoted name; then from src/.
    fs::path beside = (including_file_relative.parent_path() / named).lexically_normal();
    if (close == '"' && fs::exists(source_root / beside)) return beside;
    fs::path from_root = named.lexically_normal();
    if (fs::exists(source_root / from_root)) return from_root;
    return std::nullopt;
}

struct include_line {
    fs::path file; // under src/
    int line_number;
    fs::path included; // under src/
};

std::vector<include_line> project_includes()
{
    std::vector<include_line> includes;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(source_root)) {
        if (!entry.is_regular_file()) continue;
        fs::path extension = entry.path().extension();
        if (extension != ".h" && extension != ".cpp") continue;
        fs::path relative = entry.path().lexically_relative(source_root);
        std::ifstream file(entry.path());
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            if (std::optional<fs::path> included = included_path(line, relative)) {
                includes.push_back({relative, number, *included});
            }
        }
    }
    return includes;
}

// What a module may include: only the listed modules, or anything but the forbidden ones.
struct include_rule {
    const char *why;
    bool (*applies_to)(const std::string &module);
    std::set<std::string> allowed; // empty: any module not forbidden
    std::set<std::string> forbidden;
};

const include_rule include_rules[] = {
    {"the foundation reaches above only through foundation/upcalls.h",
        [](const std::string &module) { return module == "foundation"; }, {"foundation"}, {}},
    {"the game record sits beneath the world and reaches nothing above the foundation",
        [](const std::string &module) { return module == "game"; }, {"foundation", "game"}, {}},
    {"beneath the shell the shell is reached only through game/upcalls.h (render included: shell may include render, "
     "never the reverse)",
        [](const std::string &module) { return module != "shell" && module != "main"; }, {}, {"shell"}},
};

std::vector<std::string> broken_rules(const std::vector<include_line> &includes)
{
    std::vector<std::string> broken;
    for (const include_line &include : includes) {
        std::string from = module_of(include.file), to = module_of(include.included);
        for (const include_rule &rule : include_rules) {
            if (!rule.applies_to(from)) continue;
            bool refused = rule.allowed.empty() ? rule.forbidden.count(to) != 0 : rule.allowed.count(to) == 0;
            if (refused) {
                std::ostringstream text;
                text << "src/" << include.file.string() << ":" << include.line_number << " includes "
                     << include.included.string() << ": " << rule.why;
                broken.push_back(text.str());
            }
        }
    }
    return broken;
}

TEST(include_rules, include_lines_are_read_as_the_compiler_finds_them)
{
    struct row {
        const char *line;
        const char *including_file;
        const char *included; // null: not a project include
    } rows[] = {
        {"#include \"shell/vesk.h\"", "world/mesh.cpp", "shell/vesk.h"},
        {"  #  include <shell/screen.h>", "render/render.cpp", "shell/screen.h"},
        {"#include \"../shell/observer.h\"", "world/objects.cpp", "shell/observer.h"},
        {"#include \"upcalls.h\"", "game/game.cpp", "game/upcalls.h"},
        {"#include <cstdint>", "game/game.cpp", nullptr},
        {"#include <SDL/SDL.h>", "shell/screen.cpp", nullptr},
        {"// #include \"shell/vesk.h\"", "world/mesh.cpp", nullptr},
        {"#define INCLUDE \"shell/vesk.h\"", "world/mesh.cpp", nullptr},
        {"#include \"shell/no_such_header.h\"", "world/mesh.cpp", nullptr},
    };
    for (const row &r : rows) {
        std::optional<fs::path> included = included_path(r.line, r.including_file);
        if (r.included) {
            ASSERT_TRUE(included.has_value()) << r.line;
            EXPECT_EQ(included->string(), r.included) << r.line;
        } else {
            EXPECT_FALSE(included.has_value()) << r.line;
        }
    }
}

TEST(include_rules, upward_includes_are_reported_with_the_rule_they_break)
{
    std::vector<include_line> includes = {
        {"render/render.cpp", 20, "shell/screen.h"},
        {"game/game.h", 8, "world/world.h"},
        {"foundation/errors.cpp", 5, "game/game.h"},
        {"shell/screen.cpp", 18, "render/render.h"},
        {"main.cpp", 3, "shell/main.h"},
        {"world/mesh.cpp", 30, "game/upcalls.h"},
    };
    std::vector<std::string> broken = broken_rules(includes);
    ASSERT_EQ(broken.size(), 3u);
    EXPECT_NE(broken[0].find("src/render/render.cpp:20 includes shell/screen.h"), std::string::npos) << broken[0];
    EXPECT_NE(broken[1].find("src/game/game.h:8 includes world/world.h"), std::string::npos) << broken[1];
    EXPECT_NE(broken[2].find("src/foundation/errors.cpp:5 includes game/game.h"), std::string::npos) << broken[2];
}

TEST(include_rules, no_module_of_the_tree_includes_above_itself)
{
    std::vector<include_line> includes = project_includes();
    // The scan reads the real tree: the shell's own include of its header is there to be found.
    bool found_shell_include = false;
    for (const include_line &include : includes) {
        found_shell_include |= include.file == "shell/vesk.cpp" && include.included == "shell/vesk.h";
    }
    ASSERT_TRUE(found_shell_include) << "no include lines read under " << source_root;

    std::vector<std::string> broken = broken_rules(includes);
    std::string report;
    for (const std::string &line : broken) report += line + "\n";
    EXPECT_TRUE(broken.empty()) << report;
}

} // namespace
