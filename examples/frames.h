/* frames: the examples' shared way to end by themselves. "<example> N" runs N frames and
 * quits (the tests use it); with no argument an example runs until its window is closed. */
#ifndef EXAMPLES_FRAMES_H
#define EXAMPLES_FRAMES_H

#include <stdlib.h>

/* The frame count asked for on the command line, or -1 for no limit. */
static int frames_limit(int argc, char **argv) {
    return argc > 1 ? atoi(argv[1]) : -1;
}

#endif
