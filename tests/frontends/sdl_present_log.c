/* Preloaded into the viewer by sdl_timing.bash. Every SDL_RenderPresent appends one line
   to the file named by PRESENT_LOG: the wall clock in microseconds when the frame has
   been handed to the display, and a hash of the frame, so that the first frame showing
   the final picture can be told from earlier and later ones. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*next)(SDL_Renderer*);
    static uint32_t* frame;
    static size_t frameSize;
    if (!next) next = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    const char* path = getenv("PRESENT_LOG");
    uint64_t hash = 1469598103934665603ull;
    int w = 0, h = 0;
    if (path && SDL_GetRendererOutputSize(renderer, &w, &h) == 0 && w > 0 && h > 0) {
        size_t size = (size_t)w * h;
        if (size > frameSize) {
            free(frame);
            frame = malloc(size * 4);
            frameSize = frame ? size : 0;
        }
        if (frame && SDL_RenderReadPixels(renderer, NULL, SDL_PIXELFORMAT_RGB888, frame, w * 4) == 0) {
            for (size_t i = 0; i < size; i++) hash = (hash ^ (frame[i] & 0xFFFFFF)) * 1099511628211ull;
        }
    }
    next(renderer);
    if (!path) return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    FILE* log = fopen(path, "a");
    if (!log) return;
    fprintf(log, "%lld %016llx %dx%d\n", (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000,
            (unsigned long long)hash, w, h);
    fclose(log);
}
