// play_driver: the game played from tests and benchmarks as its own loop plays it: the data
// of a fixture level loaded as start-up loads it, a new game begun, the frame-rate counter
// held at a chosen frame time, and play frames of the play handler and renderer. Keys go
// the real road (input_support.h): the event queue, the input poll, the play key map.
#pragma once

#include "game_fixture.h"
#include "rididoda.h"

#include <string>

namespace testsupport {

// Writes the level and the model table (the test models by default) into the process's
// temporary directory and makes it the working directory, which the file layer searches
// first. False when a data compiler failed or the directory could not be entered.
bool enterPlayDir(const LevelGrid &grid, const std::string &build_dir, const std::string &models = TEST_MODELS);

// Loads the models, sounds and levels of the working directory as start-up does.
void loadGame();

// Loads the game's two fonts from the build's data directory at the sizes start-up loads
// them; false when either fails.
bool loadGameFonts();

// A new game entered as the menu enters it, the enemies' random choices seeded, and frames
// of 16 ms from then on; false when the game has no player.
bool beginPlay(unsigned seed);

// The frame-rate counter as a frame of `ms` real milliseconds leaves it: each play frame
// after this runs the steps that much time makes due.
void setFrameTime(int ms);

// A game on flat ground 160 cells wide (the ground at row 20) with nothing else, begun with
// seed 1 and run until the player stands; false when it could not be made or he is gone.
bool beginStandingPlay();

// The play handler with the buttons the input poll leaves.
void handlePlay();
// The play handler with the given buttons and no input poll: no window event (a lost focus
// pauses) reaches the frame, as a benchmark needs.
void handlePlay(KELVO_KEYS keys);
// The play renderer in a picture of its own; nothing but the clear once play has ended.
void drawPlay();

void playFrame();
void playFrame(KELVO_KEYS keys);

// Frames of the game-over screen, each run by `frame`, until the screen takes keys (it takes
// none for its first moments); at most two seconds of them.
void framesUntilGameOverTakesKeys(void (*frame)());

}  // namespace testsupport
