// level_bot: a scripted player on the game's own level, for the tests and programs that
// need play to go somewhere: he sees what a good human player sees (the terrain ahead, the
// enemies and their shots on the screen) and plays by simple rules: keep running right and
// firing, aim at the nearest enemy ahead, jump over walls, pits, walkers and incoming shots,
// run from grenades about to burst, and keep out of the boss's flame. His keys travel the
// real input road.
#pragma once

namespace testsupport {

struct BotPress {
    bool right, left, up, down, fire, jump;
};

// What the bot remembers from frame to frame.
struct LevelBot {
    BotPress was{};       // the keys held in the last frame
    bool jumped = false;  // in the air by a jump, not by a fall
    int frame = 0;
};

// One play frame with the bot's keys for it: the first frame is hands off, since keys held
// as play starts count only once let go. Needs a game in play with a player.
void botFrame(LevelBot &bot);

}  // namespace testsupport
