// Fuzz target: the game's model table as the game reads it (shapeloader, shapesprite).
// An input that starts with the table magic is the table file itself; any other input is a
// model source in stzc's syntax, compiled here with the compiler's own code, so the fuzzer
// reaches the model entries (LINES, COORDINATES, DURATION) behind valid zlib streams. Every
// section and every model name the game asks for is loaded, copied, rotated, animated and
// tested for collisions against the others; nothing is drawn.
#include "compiler_support.h"
#include "kelvo.h"
#include "model_support.h"
#include "quorvane.h"
#include "shapeloader.h"
#include "shapesprite.h"
#include "stz_source.h"
#include "test_support.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const GAME_MODELS[] = {
    "gun",         "bullet",    "grenade",      "enemy_left", "enemy_gunner",     "enemy_grenadier", "tank",
    "enemy_right", "explosion", "flamethrower", "powerup_hp", "powerup_grenades", "player"};

// The table's bytes: the input as it is, or compiled from source; empty when it does not
// compile.
std::string tableBytes(const std::string &input) {
    if (input.compare(0, 4, std::string("\x34\x11\xBF\x00", 4)) == 0)
        return input;
    try {
        std::istringstream in(input);
        return stzsource::compile(stzsource::parse(in, "models.txt"));
    } catch (const compiler::SourceError &) {
        return "";
    }
}

std::vector<std::string> sectionNames() {
    std::vector<std::string> names(std::begin(GAME_MODELS), std::end(GAME_MODELS));
    const KELVO_STRINGTABLE_SEC_LIST *list = kl_stringtable_section_list(shape_table);
    for (unsigned int i = 0; list && i < list->names && i < 32; i++)
        names.push_back(list->name[i]);
    return names;
}

// Loads, copies, turns and collides every model; each copy against every other.
void useModels(const std::vector<std::string> &names) {
    std::vector<SHAPE *> models;
    std::vector<SHAPE_COPY *> copies;
    for (const std::string &name : names)
        if (SHAPE *m = shape_load(name.c_str())) {
            models.push_back(m);
            copies.push_back(shape_copy_copy(m));
        }
    for (int angle : {0, 90, 181, 359, -45, 720})
        for (size_t i = 0; i < copies.size(); i++) {
            shape_copy_rotate(copies[i], angle);
            for (size_t j = 0; j < copies.size(); j++)
                shape_copy_collides(copies[i], 10 * static_cast<int>(i), angle, copies[j], 0, 0);
        }
    for (SHAPE_COPY *c : copies)
        shape_copy_free(c);
    for (SHAPE *m : models)
        shape_free(m);
}

void useSprite(const std::vector<std::string> &names) {
    std::string frames;
    for (size_t i = 0; i < names.size() && i < 4; i++)
        frames += names[i] + " ";
    SHAPE_SPRITE *sprite = shapesprite_new(frames.c_str(), 4);
    for (int step = 0; sprite && step < 8; step++) {
        shapesprite_animate(sprite);
        shapesprite_get_current_shape(sprite);
    }
    // The game keeps its sprite for the whole run; here each input's goes with it.
    testsupport::releaseSprite(sprite);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = [] {
        if (!kl_init_partial("fuzz-model"))
            std::abort();
        return testsupport::tempDir() + "/models.stz";
    }();
    std::string bytes = tableBytes(std::string(reinterpret_cast<const char *>(data), size));
    if (bytes.empty())
        return 0;
    testsupport::writeFile(path, bytes);
    if (!shape_init(path.c_str()))
        return 0;
    std::vector<std::string> names = sectionNames();
    useModels(names);
    useSprite(names);
    shape_cleanup();
    return 0;
}
