/* Preloaded into the renderer by its CLI test to bring about faults a healthy machine never shows:
   VANTOREL_SHIM_THREADS=N lets only the first N new threads start (later ones fail with EAGAIN, as
   at a process limit); VANTOREL_SHIM_SLOW_STRERROR=MS makes reading libsndfile's global error take
   that long, so another job's failing open lands in between. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <time.h>

static atomic_int started;

int pthread_create (pthread_t* thread, const pthread_attr_t* attr, void* (*start) (void*), void* arg)
{
    typedef int (*create_fn) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    static create_fn real;
    if (real == NULL)
        real = (create_fn) dlsym (RTLD_NEXT, "pthread_create");
    const char* limit = getenv ("VANTOREL_SHIM_THREADS");
    if (limit != NULL && atomic_fetch_add (&started, 1) >= atoi (limit))
        return EAGAIN;
    return real (thread, attr, start, arg);
}

typedef struct sf_private_tag SNDFILE;

const char* sf_strerror (SNDFILE* file)
{
    typedef const char* (*strerror_fn) (SNDFILE*);
    static strerror_fn real;
    if (real == NULL)
        real = (strerror_fn) dlsym (RTLD_NEXT, "sf_strerror");
    const char* delay = getenv ("VANTOREL_SHIM_SLOW_STRERROR");
    if (file == NULL && delay != NULL)
    {
        const long ms = atol (delay);
        const struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep (&wait, NULL);
    }
    return real (file);
}
