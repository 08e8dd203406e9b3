/* sdl_smoke: proves a Windows build of SDL2 works end to end under Wine before the library
 * is built on it: opens an OpenGL window, clears it and draws a line with GL 1.x calls, reads
 * both colours back with glReadPixels, and opens and runs the default audio device for a
 * moment. Prints one line of what it found (key=value, scripts/windows-smoke.sh reads it) and
 * exits 0 only when the pixels are the drawn ones and the audio device called back. */
#include <SDL.h>
#include <SDL_opengl.h>
#include <stdio.h>
#include <string.h>

enum { side = 64, lineRow = 32 };

typedef struct Pixel {
    unsigned char r, g, b;
} Pixel;

static const Pixel clearColour = {51, 102, 153};
static const Pixel lineColour = {255, 255, 0};

static int callbacks; /* written on the audio thread, read under SDL_LockAudioDevice */

static void silence(void *user, Uint8 *stream, int len) {
    (void)user;
    memset(stream, 0, (size_t)len);
    callbacks++;
}

static int samePixel(Pixel a, Pixel b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

static Pixel readPixel(int x, int y) {
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    Pixel p = {rgba[0], rgba[1], rgba[2]};
    return p;
}

/* A horizontal line through the middle of pixel row lineRow, on a cleared window. */
static void drawScene(void) {
    glViewport(0, 0, side, side);
    glClearColor(clearColour.r / 255.0f, clearColour.g / 255.0f, clearColour.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, side, 0, side, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3ub(lineColour.r, lineColour.g, lineColour.b);
    glBegin(GL_LINES);
    glVertex2f(0.0f, lineRow + 0.5f);
    glVertex2f((float)side, lineRow + 0.5f);
    glEnd();
    glFinish();
}

/* Runs the default output device for a fifth of a second; returns its callback count, or -1
 * when it could not be opened. */
static int runAudio(void) {
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = silence;
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(NULL, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (dev == 0)
        return -1;
    SDL_PauseAudioDevice(dev, 0);
    SDL_Delay(200);
    SDL_LockAudioDevice(dev);
    int count = callbacks;
    SDL_UnlockAudioDevice(dev);
    SDL_CloseAudioDevice(dev);
    return count;
}

int main(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        printf("sdl_smoke: result=fail reason=\"SDL_Init: %s\"\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window *window =
        SDL_CreateWindow("sdl_smoke", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, side, side, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : NULL;
    if (!context) {
        printf("sdl_smoke: result=fail video=%s reason=\"GL window: %s\"\n", SDL_GetCurrentVideoDriver(),
               SDL_GetError());
        SDL_Quit();
        return 1;
    }
    drawScene();
    Pixel background = readPixel(4, 4);
    Pixel line = readPixel(side / 2, lineRow);
    SDL_GL_SwapWindow(window);
    int audio = runAudio();
    const char *audioDriver = SDL_GetCurrentAudioDriver();
    int pixelsOk = samePixel(background, clearColour) && samePixel(line, lineColour);
    int ok = pixelsOk && audio > 0;
    char reason[256] = "";
    if (!pixelsOk)
        snprintf(reason, sizeof reason, " reason=\"pixels not as drawn\"");
    else if (audio < 0)
        snprintf(reason, sizeof reason, " reason=\"audio device: %s\"", SDL_GetError());
    else if (audio == 0)
        snprintf(reason, sizeof reason, " reason=\"the audio device never called back\"");
    printf("sdl_smoke: result=%s sdl=%d.%d.%d video=%s renderer=\"%s\" gl=\"%s\" "
           "clear=%u,%u,%u line=%u,%u,%u audio=%s callbacks=%d%s\n",
           ok ? "pass" : "fail", SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_PATCHLEVEL, SDL_GetCurrentVideoDriver(),
           (const char *)glGetString(GL_RENDERER), (const char *)glGetString(GL_VERSION), background.r, background.g,
           background.b, line.r, line.g, line.b, audioDriver ? audioDriver : "none", audio, reason);
    fflush(stdout);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return ok ? 0 : 1;
}
