/* swap_count.c - counts the SDL program's frames from outside it: loaded with LD_PRELOAD
 * beside the real tarvok, it takes the program's calls of SDL_GL_SwapWindow, counts each and
 * hands it on to SDL's own. Every second or so of the monotonic clock it writes one line to
 * standard error,
 *     swap_count: SECONDS FRAMES
 * the clock in seconds and the frames swapped since the program began, so that a reader can
 * take the frames of any stretch between two lines (bench/viewer_fps.py does). The program
 * itself is not changed, as Wine's fps channel counts tarvok.exe's frames without changing it.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

typedef void (*SwapWindow)(void* window);

static SwapWindow sdlSwapWindow;
static unsigned long long frames;
static double lastLine = -1.0;

static double monotonicSeconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

void SDL_GL_SwapWindow(void* window) {
    if (sdlSwapWindow == NULL) {
        /* An object pointer becomes a function pointer by its bytes: ISO C has no cast. */
        void* next = dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
        if (next == NULL) {
            fprintf(stderr, "swap_count: SDL_GL_SwapWindow not found after the shim\n");
            return;
        }
        memcpy(&sdlSwapWindow, &next, sizeof sdlSwapWindow);
    }
    sdlSwapWindow(window);
    ++frames;
    const double now = monotonicSeconds();
    /* The first frame writes a line at once: the stretch a reader takes begins with it. */
    if (lastLine < 0.0 || now - lastLine >= 1.0) {
        fprintf(stderr, "swap_count: %.6f %llu\n", now, frames);
        fflush(stderr);
        lastLine = now;
    }
}
