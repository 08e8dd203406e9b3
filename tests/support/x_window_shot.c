/* x_window_shot: writes what an X window shows as a binary PPM (P6), so end-to-end tests
 * can read the screen back. Usage: x_window_shot [--client] <window id> <output.ppm>.
 * --client reads the window's one child instead when it has exactly one: Wine, with no window
 * manager, draws a Windows frame around the program's client area, which is that child. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads a window's pixels through Xlib and writes them as a P6 file, with channel() scaling each
   colour to 0..255 by the masks the image carries. Wrong arguments end with status 2; a display,
   window, image or output file that cannot be had ends with 1. */
static int channel(unsigned long pixel, unsigned long mask) {
    /* A zero mask would keep the loop below running forever. */
    if (!mask)
        return 0;
    int shift = 0;
    /* Moves the mask down to bit 0: 0xF800 becomes 0x1F with shift 11. */
    while (!(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    unsigned long v = (pixel >> shift) & mask;
    /* The shifted mask is the channel's largest value, so a 5-bit 31 gives 255 and 16 gives 16 *
       255 / 31 = 131. */
    return (int)(v * 255 / mask);
}

/* The window's only child, else the window itself. */
static Window clientOf(Display *display, Window window) {
    Window root = 0, parent = 0, *children = NULL;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return window;
    Window client = count == 1 ? children[0] : window;
    if (children)
        XFree(children);
    return client;
}

int main(int argc, char **argv) {
    int client = argc == 4 && strcmp(argv[1], "--client") == 0;
    if (argc != 3 && !client) {
        fprintf(stderr, "usage: x_window_shot [--client] <window id> <output.ppm>\n");
        return 2;
    }
    argv += client;
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x_window_shot: no display\n");
        return 1;
    }
    Window window = (Window)strtoul(argv[1], NULL, 0);
    if (client)
        window = clientOf(display, window);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(display, window, &attrs)) {
        fprintf(stderr, "x_window_shot: no such window\n");
        XCloseDisplay(display);
        return 1;
    }
    XImage *image = XGetImage(display, window, 0, 0, (unsigned)attrs.width, (unsigned)attrs.height, AllPlanes, ZPixmap);
    if (!image) {
        fprintf(stderr, "x_window_shot: cannot read the window\n");
        XCloseDisplay(display);
        return 1;
    }
    FILE *out = fopen(argv[2], "wb");
    if (!out) {
        fprintf(stderr, "x_window_shot: cannot write %s\n", argv[2]);
        XDestroyImage(image);
        XCloseDisplay(display);
        return 1;
    }
    fprintf(out, "P6\n%d %d\n255\n", attrs.width, attrs.height);
    for (int y = 0; y < attrs.height; y++) {
        for (int x = 0; x < attrs.width; x++) {
            unsigned long p = XGetPixel(image, x, y);
            unsigned char rgb[3] = {(unsigned char)channel(p, image->red_mask),
                                    (unsigned char)channel(p, image->green_mask),
                                    (unsigned char)channel(p, image->blue_mask)};
            fwrite(rgb, 1, 3, out);
        }
    }
    fclose(out);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
