/* x_window_shot: writes what an X window shows as a binary PPM (P6), so end-to-end tests
 * can read the screen back. Usage: x_window_shot <window id> <output.ppm>. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>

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

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: x_window_shot <window id> <output.ppm>\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x_window_shot: no display\n");
        return 1;
    }
    /* Base 0 takes decimal ids as well as hexadecimal ones with 0x. */
    Window window = (Window)strtoul(argv[1], NULL, 0);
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
    /* The newline after 255 is the single byte that screenshot() skips before the pixels. */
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
