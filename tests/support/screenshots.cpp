// screenshots: the game's gallery for the README, drawn by the game's own modules in an
// 800 x 480 window: the main menu, then a game on the shipped level played by the scripted
// player (seed 1, and more games if it did not show everything), taken when something worth showing happens: play under
// way, a hit with its sparks, a grenade's blast, the boss fighting. Writes menu.png, play.png, hit.png, grenade.png and
// boss.png into the directory given, which must exist; --half writes them at half size (what the README shows). Usage:
// quorvane_screenshots [--half] <directory>
#include "bullet.h"
#include "enemy.h"
#include "gl_support.h"
#include "image_fixture.h"
#include "level_bot.h"
#include "menu.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "strokefont.h"
#include "test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 800, H = 480;
constexpr int MAX_FRAMES = 20000;
constexpr unsigned SEEDS = 8;  // games tried for the pictures one game did not show

struct Shot {
    const char *name;
    bool taken;
};

// The back buffer, top row first; halved by averaging each 2 x 2 block when asked.
std::vector<unsigned char> readPicture(bool half) {
    std::vector<unsigned char> whole = testsupport::picture();
    if (!half)
        return whole;
    std::vector<unsigned char> out(static_cast<size_t>(W / 2) * (H / 2) * 4);
    for (int y = 0; y < H / 2; y++)
        for (int x = 0; x < W / 2; x++)
            for (int c = 0; c < 4; c++) {
                int sum = 0;
                for (int dy = 0; dy < 2; dy++)
                    for (int dx = 0; dx < 2; dx++)
                        sum += whole[(static_cast<size_t>(2 * y + dy) * W + 2 * x + dx) * 4 + c];
                out[(static_cast<size_t>(y) * (W / 2) + x) * 4 + c] = static_cast<unsigned char>(sum / 4);
            }
    return out;
}

bool write(const std::string &dir, const char *name, bool half) {
    std::vector<unsigned char> px = readPicture(half);
    const int f = half ? 2 : 1;
    const std::string path = dir + "/" + name + ".png";
    if (!stbi_write_png(path.c_str(), W / f, H / f, 4, px.data(), W / f * 4)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

int enemyHealth() {
    int sum = 0;
    for (unsigned int i = 0; i < enemy_count(); i++)
        sum += enemy_get(i)->health;
    return sum;
}

// A grenade in flight whose fuse ends in this step, well inside the view.
bool blastDue() {
    auto due = [](const GRENADE_LIST *g) {
        for (; g; g = g->next) {
            const int x = g->x / 1000 - camera_x / 1000;
            const int y = g->y / 1000;
            if (g->life <= GAME_STEP && x > 150 && x < W - 150 && y > 60 && y < H - 60)
                return true;
        }
        return false;
    };
    for (unsigned int i = 0; i < enemy_count(); i++)
        if (enemy_get(i)->type == ENEMY_TYPE_GRENADIER && due(enemy_get(i)->weapon.grenade))
            return true;
    return player && due(player->grenade);
}

// The tank's origin is at its rear: it is in view from a little inside the right edge on.
bool bossInView() {
    for (unsigned int i = 0; i < enemy_count(); i++) {
        const ENEMY *e = enemy_get(i);
        const int x = e->x / 1000 - camera_x / 1000;
        if (e->type == ENEMY_TYPE_BOSS && e->health > 0 && x > 300 && x <= W)
            return true;
    }
    return false;
}

bool allTaken(const Shot (&shots)[4]) {
    for (const Shot &s : shots)
        if (!s.taken)
            return false;
    return true;
}

// A game with the seed, played until it ends or every picture is taken: play under way, a
// hit, a grenade's blast, the boss a while in view. False when a picture could not be written.
bool playFor(unsigned seed, Shot (&shots)[4], const std::string &dir, bool half) {
    Shot &play = shots[0], &hit = shots[1], &grenade = shots[2], &boss = shots[3];
    gamestate(GAMESTATE_MENU);
    if (!testsupport::beginPlay(seed))
        return true;
    testsupport::LevelBot bot;
    int hit_at = -1, blast_at = -1, boss_seen = 0;
    while (bot.frame < MAX_FRAMES && player && gamestate_current() == GAMESTATE_GAME && !allTaken(shots)) {
        const int health = enemyHealth();
        const bool blast = blastDue();
        testsupport::clearPicture();
        testsupport::botFrame(bot);
        if (!player)
            break;
        if (hit_at < 0 && enemyHealth() < health && bot.frame > 60)
            hit_at = bot.frame;
        if (blast_at < 0 && blast)
            blast_at = bot.frame;
        boss_seen = bossInView() ? boss_seen + 1 : 0;
        Shot *now = nullptr;
        if (!play.taken && bot.frame == 420)
            now = &play;
        else if (!hit.taken && hit_at >= 0 && bot.frame == hit_at + 3)
            now = &hit;
        else if (!grenade.taken && blast_at >= 0 && bot.frame == blast_at + 8)
            now = &grenade;
        else if (!boss.taken && boss_seen == 20)
            now = &boss;
        if (now) {
            if (!write(dir, now->name, half))
                return false;
            now->taken = true;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const bool half = argc == 3 && std::strcmp(argv[1], "--half") == 0;
    if (argc != 2 + (half ? 1 : 0)) {
        std::fprintf(stderr, "usage: %s [--half] <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[argc - 1];
    const std::string data = testsupport::buildDir() + "/data";
    if (!testsupport::openWindow("quorvane screenshots") || !testsupport::loadGameFonts() ||
        !stroke_font_init((data + "/strokefont.stz").c_str()) || chdir(data.c_str()) != 0) {
        std::fprintf(stderr, "screenshots: no window, or the game's data is not built in %s\n", data.c_str());
        return 1;
    }
    platform = kl_platform_get();
    kl_render_blend_enable();
    menu_init();
    gamestate(GAMESTATE_MENU);
    testsupport::clearPicture();
    kl_render_begin();
    menu_render();
    kl_render_end();
    if (!write(dir, "menu", half))
        return 1;

    testsupport::loadGame();
    Shot shots[] = {{"play", false}, {"hit", false}, {"grenade", false}, {"boss", false}};
    for (unsigned seed = 1; seed <= SEEDS && !allTaken(shots); seed++)
        if (!playFor(seed, shots, dir, half))
            return 1;
    int missing = 0;
    for (const Shot &s : shots)
        if (!s.taken) {
            std::fprintf(stderr, "screenshots: no game showed a moment for %s.png\n", s.name);
            missing++;
        }
    return missing ? 1 : 0;
}
