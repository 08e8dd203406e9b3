// title: the screens' titles in the vector look: each title's TrueType text surface is
// registered with its text, and drawn instead in the stroke font, in the lines' glowing style.
// The classic look, and a run without the stroke font, draw the surface as it always was.
// The surfaces stay the screens' own (their layout is measured by them); this module owns the
// stroke texts.
#pragma once

// The surface's title text, laid at (x, y) with capitals `height` pixels tall; a text
// registered again (its screen made its surface anew) takes the new surface.
void title_register(void *surface, const char *text, int x, int y, int height);
// Draws a screen's text: a registered title in the stroke font when the look has it, anything
// else as its surface.
void title_or_text_draw(void *surface);
