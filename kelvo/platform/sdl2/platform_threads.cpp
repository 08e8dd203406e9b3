// platform_threads: the mutex the mixer shares with the sound thread, over SDL's mutex,
// which is recursive (its owner may lock it again and unlocks it as often).
#include "hov.h"

#include <SDL.h>

#include <new>

struct HOV_MUTEX {
    SDL_mutex *mutex;
};

HOV_MUTEX *hov_mutex_create() {
    SDL_mutex *m = SDL_CreateMutex();
    if (!m)
        return nullptr;
    HOV_MUTEX *mutex = new (std::nothrow) HOV_MUTEX{m};
    if (!mutex)
        SDL_DestroyMutex(m);
    return mutex;
}

void hov_mutex_lock(HOV_MUTEX *mutex) {
    SDL_LockMutex(mutex->mutex);
}

void hov_mutex_unlock(HOV_MUTEX *mutex) {
    SDL_UnlockMutex(mutex->mutex);
}

void hov_mutex_destroy(HOV_MUTEX *mutex) {
    if (!mutex)
        return;
    SDL_DestroyMutex(mutex->mutex);
    delete mutex;
}
