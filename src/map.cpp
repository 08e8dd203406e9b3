// map: owns the level (the level file, loaded once), its terrain built per level into
// sections (drawable line buffers and collision segments, 128 pixels of level each, so a
// terrain test scans one or two short lists), the places of the level's enemies, its
// power-ups, and the camera. A section's lists grow to what the levels built so far needed,
// never past MAP_SECTION_LINES. The build reads untrusted cells: every store is bounded, and
// what does not fit or does not make sense is left out with one line on standard error.
#include "map.h"

#include "look.h"
#include "quorvane.h"
#include "shapeloader.h"
#include "transform.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int camera_x;
int camera_scroll_speed;

namespace {

// The look's colour of a power-up type; the types the game has no model for stay black.
LOOK_COLOUR powerup_colour(unsigned int type) {
    if (type == POWERUP_HP)
        return look_colour(LOOK_POWERUP_HP);
    if (type == POWERUP_GRENADES)
        return look_colour(LOOK_POWERUP_GRENADES);
    return LOOK_COLOUR{0, 0, 0};
}

constexpr int SECTION_CELLS = MAP_SECTION_W / MAP_CELL;
constexpr int MAX_COLUMNS = MAP_SECTIONS * SECTION_CELLS;
constexpr int MAX_ROWS = 2048;  // keeps every coordinate far inside the collision arithmetic

constexpr unsigned int CODE_ENEMY = 0x30, CODE_POWERUP = 0x50;
constexpr unsigned int ENEMY_KINDS = 4;  // walker, gunman, grenadier, boss: codes 0x30 to 0x33
constexpr unsigned int CODE_START_UP = 0x90, CODE_START_DOWN_RIGHT = 0x93, CODE_END = 0x10;

// One section's terrain: the collision segments, and the drawn ones in a line buffer made
// (again) only when a level needs more lines than it holds.
struct SECTION {
    std::vector<LINE> collision;
    KELVO_LINE *buffer = nullptr;
    unsigned int capacity = 0;  // lines the buffer holds
};

struct MAP_STATE {
    unsigned int current = 0;
    KELVO_MAP *map[MAP_SLOTS] = {};
    SECTION section[MAP_SECTIONS];
    int sections = -1;
    std::vector<LINE> drawn;  // the section being built: its drawn segments, in pixels
    MAP_PLACEMENT placement[MAP_ENEMIES] = {};
    unsigned int placements = 0;
    POWERUP powerup[MAP_POWERUPS] = {};
    int powerups = 0;
    void *bogus_tilesheet = nullptr;  // made at start-up, used by nothing; kept for the program's life
};

MAP_STATE map;

// ---- reading the level's layers ------------------------------------------------------------

// One layer's cells, read with bounds: a cell outside the layer reads as 0.
struct Grid {
    const unsigned int *data = nullptr;
    int w = 0, h = 0;

    explicit Grid(const KELVO_MAP_LAYER &layer) {
        const KELVO_TILEMAP *t = layer.tilemap;
        if (t && t->data && t->w > 0 && t->h > 0) {
            data = t->data;
            w = t->w;
            h = t->h;
        }
    }
    unsigned int at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return data[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
};

// The four line kinds by start code: the step to the next cell towards the end code.
struct Direction {
    int dx, dy;
};
constexpr Direction line_step[4] = {{0, -1}, {1, 0}, {1, -1}, {1, 1}};

// Finds each line's nearest end code without walking a row twice: the scan meets start
// cells column by column, so along any row or diagonal the start columns only grow, and a
// cursor per row and diagonal resumes where the last search stopped. Columns past cols and
// rows past rows are not searched.
class EndFinder {
public:
    EndFinder(const Grid &grid, int cols, int rows)
        : grid_(grid), cols_(cols), rows_(rows), right_(rows, 0), rise_(cols + rows, 0), fall_(cols + rows, 0) {}

    // Start of a column: the nearest end code above a cell is the last one met below the top.
    void column(int cx) {
        up_column_ = cx;
        up_last_ = -1;
    }
    // Called for every cell of the column from the top down, before its search.
    void note(int cx, int cy) {
        if (cx == up_column_ && grid_.at(cx, cy) == CODE_START_UP + CODE_END)
            up_last_ = cy;
    }
    // The number of cells from (cx, cy) to the end code of kind `kind`, or 0 when none.
    int find(int kind, int cx, int cy) {
        if (kind == 0)
            return up_last_ >= 0 && up_last_ < cy ? cy - up_last_ : 0;
        int &cursor = kind == 1 ? right_[cy] : kind == 2 ? rise_[cx + cy] : fall_[cx - cy + rows_ - 1];
        unsigned int end = CODE_START_UP + static_cast<unsigned int>(kind) + CODE_END;
        const Direction d = line_step[kind];
        int c = std::max(cursor, cx + 1);
        for (;; c++) {
            int y = cy + (c - cx) * d.dy;
            if (c >= cols_ || y < 0 || y >= rows_) {
                cursor = c;
                return 0;
            }
            if (grid_.at(c, y) == end)
                break;
        }
        cursor = c;
        return c - cx;
    }

private:
    const Grid &grid_;
    int cols_, rows_;
    std::vector<int> right_, rise_, fall_;
    int up_column_ = -1, up_last_ = -1;
};

// What the build left out, reported once per build in a line per kind.
struct BuildReport {
    unsigned int unknown = 0, unknown_code = 0;
    int unknown_x = 0, unknown_y = 0;
    unsigned int no_model = 0;
    unsigned int unmatched = 0, unmatched_layer = 0;
    int unmatched_x = 0, unmatched_y = 0;
    unsigned int full_sections = 0, dropped_lines = 0;
    int last_full = -1;  // the last section counted in full_sections
    unsigned int dropped_enemies = 0, dropped_powerups = 0;
};

void report(int slot, const BuildReport &r) {
    if (r.unknown)
        std::fprintf(stderr, "level%i: %u object codes the game does not know, ignored (first 0x%X in cell %i, %i)\n",
                     slot, r.unknown, r.unknown_code, r.unknown_x, r.unknown_y);
    if (r.no_model)
        std::fprintf(stderr, "level%i: %u objects without a loaded model, ignored\n", slot, r.no_model);
    if (r.unmatched)
        std::fprintf(stderr,
                     "level%i: %u line start codes without an end code, ignored (first in layer %u, cell %i, %i)\n",
                     slot, r.unmatched, r.unmatched_layer, r.unmatched_x, r.unmatched_y);
    if (r.dropped_lines)
        std::fprintf(stderr, "level%i: %u sections start more than %i lines, %u lines ignored\n", slot, r.full_sections,
                     MAP_SECTION_LINES, r.dropped_lines);
    if (r.dropped_enemies)
        std::fprintf(stderr, "level%i: more than %i enemies, %u ignored\n", slot, MAP_ENEMIES, r.dropped_enemies);
    if (r.dropped_powerups)
        std::fprintf(stderr, "level%i: more than %i power-ups, %u ignored\n", slot, MAP_POWERUPS, r.dropped_powerups);
}

// ---- the build ---------------------------------------------------------------------------

void unknown_object(BuildReport &r, unsigned int k, int cx, int cy) {
    if (r.unknown++ == 0) {
        r.unknown_code = k;
        r.unknown_x = cx;
        r.unknown_y = cy;
    }
}

void place_enemy(BuildReport &r, unsigned int k, int cx, int cy) {
    unsigned int type = k & 0xF;
    if (type >= ENEMY_KINDS) {
        unknown_object(r, k, cx, cy);
        return;
    }
    if (!model.enemy[type]) {
        r.no_model++;
        return;
    }
    if (map.placements >= MAP_ENEMIES) {
        r.dropped_enemies++;
        return;
    }
    map.placement[map.placements++] = MAP_PLACEMENT{type, MAP_CELL * cx, MAP_CELL * cy};
}

void spawn_powerup(BuildReport &r, unsigned int k, int cx, int cy) {
    unsigned int type = k & 0xF;
    if (type >= POWERUPS) {
        unknown_object(r, k, cx, cy);
        return;
    }
    if (!model.powerup[type]) {
        r.no_model++;
        return;
    }
    if (map.powerups >= MAP_POWERUPS) {
        r.dropped_powerups++;
        return;
    }
    POWERUP &p = map.powerup[map.powerups++];
    p.type = static_cast<POWERUP_TYPE>(type);
    p.x = MAP_CELL * cx;
    p.y = MAP_CELL * cy;
    p.taken = 0;
    p.shape = shape_copy_copy(model.powerup[type]);
}

void place_object(BuildReport &r, unsigned int k, int cx, int cy) {
    if ((k & 0xF0) == CODE_ENEMY)
        place_enemy(r, k, cx, cy);
    else if ((k & 0xF0) == CODE_POWERUP)
        spawn_powerup(r, k, cx, cy);
}

// The drawn and the collision segment of a line of kind `kind` from (cx, cy), n cells long:
// kinds 0 to 3 are up, right, up-right and down-right.
void line_segments(int kind, int cx, int cy, int n, LINE &drawn, LINE &collision) {
    const int X = MAP_CELL * cx, Y = MAP_CELL * cy;
    const Direction d = line_step[kind];
    const int ex = MAP_CELL * (cx + n * d.dx) + (kind == 0 ? 0 : MAP_CELL);
    const int ey = MAP_CELL * (cy + n * d.dy) + MAP_CELL;
    drawn = LINE{kind == 0 ? X : X + MAP_CELL, Y + MAP_CELL, ex, ey};
    // A level line is felt along the top of its cells, 8 pixels above where it is drawn;
    // the others are felt from the start cell's top-left corner to where they are drawn to.
    collision = LINE{X, Y, ex, kind == 1 ? Y : ey};
}

void store_line(BuildReport &r, int kind, int cx, int cy, int n) {
    int s = map.sections;
    std::vector<LINE> &collision = map.section[s].collision;
    if (collision.size() >= MAP_SECTION_LINES) {
        if (r.last_full != s)
            r.full_sections++;
        r.last_full = s;
        r.dropped_lines++;
        return;
    }
    LINE drawn, felt;
    line_segments(kind, cx, cy, n, drawn, felt);
    map.drawn.push_back(drawn);
    collision.push_back(felt);
}

// Hands the finished section's drawn segments to its line buffer, made larger first when
// they do not fit; a section without lines keeps what it had, undrawn.
void section_finish(int s) {
    SECTION &section = map.section[s];
    const auto lines = static_cast<unsigned int>(map.drawn.size());
    if (lines > section.capacity) {
        kl_render_line_free(section.buffer);
        section.buffer = kl_render_line_new(lines, 1);
        section.capacity = section.buffer ? lines : 0;
    }
    for (unsigned int i = 0; i < lines && i < section.capacity; i++) {
        const LINE &l = map.drawn[i];
        kl_render_line_move(section.buffer, i, l.x1, l.y1, l.x2, l.y2);
    }
    map.drawn.clear();
}

void section_start(int s) {
    map.section[s].collision.clear();
    map.drawn.clear();
}

void scan_terrain_cell(BuildReport &r, const Grid &g, EndFinder &ends, unsigned int layer, int cx, int cy) {
    ends.note(cx, cy);
    unsigned int k = g.at(cx, cy);
    if (k < CODE_START_UP || k > CODE_START_DOWN_RIGHT)
        return;
    int kind = static_cast<int>(k - CODE_START_UP);
    int n = ends.find(kind, cx, cy);
    if (n == 0) {
        if (r.unmatched++ == 0) {
            r.unmatched_layer = layer;
            r.unmatched_x = cx;
            r.unmatched_y = cy;
        }
        return;
    }
    store_line(r, kind, cx, cy, n);
}

void build(const KELVO_MAP &level, int slot) {
    BuildReport r;
    Grid objects(level.layer[0]);
    const int cols = std::min(objects.w, MAX_COLUMNS);
    const int rows = std::min(objects.h, MAX_ROWS);
    if (objects.w > MAX_COLUMNS || objects.h > MAX_ROWS)
        std::fprintf(stderr, "level%i: %i x %i cells, only the first %i x %i are built\n", slot, objects.w, objects.h,
                     cols, rows);

    std::vector<Grid> grids;
    std::vector<EndFinder> finders;
    grids.reserve(level.layers);
    for (unsigned int l = 0; l < level.layers; l++) {
        grids.emplace_back(level.layer[l]);
        if (l > 0 && (grids[l].w != objects.w || grids[l].h != objects.h))
            std::fprintf(stderr,
                         "level%i: layer %u is %i x %i cells, not %i x %i like the first; cells outside it are empty\n",
                         slot, l, grids[l].w, grids[l].h, objects.w, objects.h);
    }
    finders.reserve(level.layers);
    for (unsigned int l = 0; l < level.layers; l++)
        finders.emplace_back(grids[l], cols, rows);

    for (int cx = 0; cx < cols; cx++) {
        if (cx % SECTION_CELLS == 0) {
            if (map.sections >= 0)
                section_finish(map.sections);
            section_start(++map.sections);
        }
        for (unsigned int l = 1; l < level.layers; l++)
            finders[l].column(cx);
        for (int cy = 0; cy < rows; cy++) {
            place_object(r, objects.at(cx, cy), cx, cy);
            for (unsigned int l = 1; l < level.layers; l++)
                scan_terrain_cell(r, grids[l], finders[l], l, cx, cy);
        }
    }
    if (map.sections >= 0)
        section_finish(map.sections);
    report(slot, r);
}

// ---- terrain tests -------------------------------------------------------------------------

struct SectionRange {
    int first, second;
};

// The sections an object's points reach: lowest and highest x over its first `lines`
// points, as unsigned values (a point left of the level reads as far right of it).
SectionRange section_range(const int *obj, int lines, int x1) {
    unsigned int lo = ~0u, hi = 0;
    for (int i = 0; i < lines; i++) {
        unsigned int x = static_cast<unsigned int>(obj[2 * i]) + static_cast<unsigned int>(x1);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    if (lines <= 0)
        lo = hi = static_cast<unsigned int>(x1);
    auto section = [](unsigned int x) {
        unsigned int s = x / MAP_SECTION_W;
        return s < MAP_SECTIONS ? static_cast<int>(s) : MAP_SECTIONS;
    };
    return SectionRange{section(lo), section(hi)};
}

// Segments stored in a section of the level built now; none outside it. A section's buffer
// holds at least as many, unless it could not be made.
unsigned int stored_lines(int s) {
    return s >= 0 && s <= map.sections && s < MAP_SECTIONS ? static_cast<unsigned int>(map.section[s].collision.size())
                                                           : 0;
}

const LINE &stored_line(int s, unsigned int i) {
    return map.section[s].collision[i];
}

bool line_hits(int s, unsigned int i, int dy, int *obj, int lines, int x1, int y1) {
    const LINE &l = stored_line(s, i);
    int segment[4] = {l.x1, l.y1, l.x2, l.y2};
    return collision_test(segment, 1, 0, dy, obj, lines, x1, y1) != 0;
}

// The two passes of a directional test in one section; -1 when nothing was touched.
int collide_dir_section(int s, int *obj, int lines, int x1, int y1, int dir) {
    unsigned int n = stored_lines(s);
    for (unsigned int i = 0; i < n; i++) {
        const LINE &l = stored_line(s, i);
        if (l.x1 == l.x2 && line_hits(s, i, 1, obj, lines, x1, y1))
            return map_slope_direction(dir, s, static_cast<int>(i));
    }
    for (unsigned int i = 0; i < n; i++)
        if (line_hits(s, i, 0, obj, lines, x1, y1))
            return map_slope_direction(dir, s, static_cast<int>(i));
    return -1;
}

bool wall_ahead_section(int s, int *obj, int lines, int x1, int y1) {
    unsigned int n = stored_lines(s);
    for (unsigned int i = 0; i < n; i++) {
        const LINE &l = stored_line(s, i);
        if (l.x1 == l.x2 && l.x1 >= x1 && line_hits(s, i, 1, obj, lines, x1, y1))
            return true;
    }
    return false;
}

bool collide_section(int s, int *obj, int lines, int x1, int y1) {
    unsigned int n = stored_lines(s);
    for (unsigned int i = 0; i < n; i++)
        if (line_hits(s, i, 0, obj, lines, x1, y1))
            return true;
    return false;
}

// ---- the camera ----------------------------------------------------------------------------

// The view's last left edge in pixels: the last section is never shown.
int camera_stop() {
    return MAP_SECTION_W * map.sections - 800;
}

}  // namespace

// ---- start-up and the level's life -------------------------------------------------------

void map_init() {
    map.bogus_tilesheet = kl_render_tilesheet_new(1, 1, 1, 1, KELVO_PFORMAT_RGB5A1);
    for (int i = 0; i < MAP_SLOTS; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "level%i.klmz", i);
        map.map[i] = kl_map_load(name);
        if (!map.map[i])
            std::fprintf(stderr, "Unable to load level %s\n", name);
    }
}

KELVO_MAP *map_level_set(int i, KELVO_MAP *level) {
    if (i < 0 || i >= MAP_SLOTS)
        return level;
    KELVO_MAP *old = map.map[i];
    map.map[i] = level;
    return old;
}

int map_load(int i) {
    map_cleanup();  // what a game abandoned from the pause screen left behind
    map.placements = 0;
    map.sections = -1;
    camera_x = 0;
    camera_scroll_speed = 48;

    KELVO_MAP *level = i >= 0 && i < MAP_SLOTS ? map.map[i] : nullptr;
    if (!level || level->layers == 0 || !level->layer || Grid(level->layer[0]).w == 0) {
        std::fprintf(stderr, "level%i: no level to play\n", i);
        return 0;
    }
    build(*level, i);
    map.current = static_cast<unsigned int>(i);
    return 1;
}

void map_cleanup() {
    for (int i = 0; i < map.powerups; i++)
        map.powerup[i].shape = shape_copy_free(map.powerup[i].shape);
    map.powerups = 0;
}

// ---- per frame -----------------------------------------------------------------------------

void map_loop() {
    // Tested before the move, so the camera comes to rest on its first step at the end.
    if (camera_x / 1000 >= camera_stop())
        camera_scroll_speed = 0;
    if (camera_scroll_speed > 0) {
        camera_scroll_speed = score / 5000 + 48;
        camera_x += GAME_STEP * camera_scroll_speed;
    }
}

void map_camera_follow(int player_x) {
    if (camera_scroll_speed <= 0 || player_x - camera_x <= MAP_FOLLOW)
        return;
    camera_x = std::max(camera_x, std::min(player_x - MAP_FOLLOW, 1000 * camera_stop()));
}

// Leaves the offset at the camera's, where the enemies draw.
void map_render_terrain() {
    kl_render_offset(camera_x / 1000, 0);
    look_tint(LOOK_TERRAIN);
    for (int s = 0; s < map.sections; s++)
        kl_render_line_draw(map.section[s].buffer, static_cast<int>(stored_lines(s)));
    look_tint_reset();
}

void map_render_powerups() {
    for (int i = 0; i < map.powerups; i++) {
        const POWERUP &p = map.powerup[i];
        const LOOK_COLOUR c = powerup_colour(p.type & 0xF);
        kl_render_tint(c.r, c.g, c.b, 255);
        if (!p.taken) {
            kl_render_offset(camera_x / 1000 - p.x, -p.y);
            shape_copy_render(p.shape);
        }
    }
    look_tint_reset();
    kl_render_offset(0, 0);
}

// ---- questions about the level -----------------------------------------------------------

unsigned int map_get_tile(int x, int y, int layer) {
    const KELVO_MAP *level = map.current < MAP_SLOTS ? map.map[map.current] : nullptr;
    if (!level || layer < 0 || static_cast<unsigned int>(layer) >= level->layers || !level->layer)
        return 0;
    return Grid(level->layer[layer]).at(x / MAP_CELL, y / MAP_CELL);
}

MAP_PICKUP map_check_powerup(int x, int y) {
    MAP_PICKUP taken{0, 0};
    for (int i = 0; i < map.powerups; i++) {
        POWERUP &p = map.powerup[i];
        if (p.taken || !(p.x - 10 < x && x < p.x + 10 && p.y - 10 < y && y < p.y + 10))
            continue;
        p.taken = 1;
        if (p.type == POWERUP_HP) {
            kl_sound_play(sound.powerup, 0, 127, 127, 0);
            taken.hp++;
        } else if (p.type == POWERUP_GRENADES) {
            kl_sound_play(sound.powerup_small, 0, 127, 127, 0);
            taken.grenades++;
        }
    }
    return taken;
}

int map_slope_direction(int dir, int section, int line) {
    if (line < 0 || static_cast<unsigned int>(line) >= stored_lines(section))
        return -1;
    const LINE &l = stored_line(section, static_cast<unsigned int>(line));
    if (l.x1 == l.x2)
        return MAP_SLOPE_VERTICAL;
    int falls = l.y1 < l.y2 ? 1 : l.y1 > l.y2 ? -1 : 0;  // falling to the right
    if (falls == 0)
        return MAP_SLOPE_NONE;
    if (dir > 0)
        return falls > 0 ? MAP_SLOPE_DOWN : MAP_SLOPE_UP;
    return falls > 0 ? MAP_SLOPE_UP : MAP_SLOPE_DOWN;
}

int map_collide_dir(int *obj, int lines, int x1, int y1, int dir) {
    SectionRange r = section_range(obj, lines, x1);
    int found = collide_dir_section(r.first, obj, lines, x1, y1, dir);
    if (found != -1 || r.second == r.first)
        return found;
    return collide_dir_section(r.second, obj, lines, x1, y1, dir);
}

int map_wall_ahead(int *obj, int lines, int x1, int y1) {
    SectionRange r = section_range(obj, lines, x1);
    if (wall_ahead_section(r.first, obj, lines, x1, y1))
        return 1;
    return r.second != r.first && wall_ahead_section(r.second, obj, lines, x1, y1) ? 1 : 0;
}

int map_collide(int *obj, int lines, int x1, int y1) {
    SectionRange r = section_range(obj, lines, x1);
    if (collide_section(r.first, obj, lines, x1, y1))
        return 1;
    return r.second != r.first && collide_section(r.second, obj, lines, x1, y1) ? 1 : 0;
}

// ---- read-only views -----------------------------------------------------------------------

int map_last_section() {
    return map.sections;
}

unsigned int map_section_lines(int section) {
    return stored_lines(section);
}

const LINE *map_section_line(int section, unsigned int line) {
    return line < stored_lines(section) ? &stored_line(section, line) : nullptr;
}

KELVO_LINE *map_section_buffer(int section) {
    return section >= 0 && section < MAP_SECTIONS ? map.section[section].buffer : nullptr;
}

unsigned int map_placement_count() {
    return map.placements;
}

const MAP_PLACEMENT *map_placement(unsigned int i) {
    return i < map.placements ? &map.placement[i] : nullptr;
}

int map_powerups() {
    return map.powerups;
}

POWERUP *map_powerup(int i) {
    return i >= 0 && i < map.powerups ? &map.powerup[i] : nullptr;
}
