// effects: what the vector look shows of hits: sparks where a shot lands, an enemy breaking
// into its own line segments that fly apart and fade, the boss's larger burst, the ring of a
// grenade blast, and the red edge of the screen while the player is hurt. Effects are drawing
// only: they keep real frame time, draw from generators of their own and never touch play's
// records, so collisions, timing and scores are the same in either look. The classic look
// makes none. The module owns its fragments, rings and their line buffers.
#pragma once

struct SHAPE_COPY;

// A shot or blast landing at (x, y), thousandths of a pixel in the level: a burst of sparks.
void effects_hit(int x, int y);
// The model placed at (x, y), thousandths of a pixel, breaks into its segments; the boss's
// pieces fly further and last longer, with more sparks and rings.
void effects_shatter(const SHAPE_COPY *shape, int x, int y, bool boss);
// A grenade's blast at (x, y), thousandths of a pixel: a ring that widens and fades.
void effects_blast(int x, int y);
// The player was hurt: the screen's edge and his figure flash.
void effects_player_hurt();
// Ms of the player's hurt flash left; 0 when none.
int effects_hurt_left();

// Ages and draws the fragments and rings in level coordinates, then the hurt flash on the
// screen's edge. Play draws them every frame; the game-over screen draws what is left of them
// behind its texts, so the boss's burst is seen to its end.
void effects_render();
// Fragments and rings alive now.
int effects_count();
// Ends every effect, as a new game begins.
void effects_clear();
