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

typedef struct sf_private_tag SNDFILE;
typedef int (*create_fn) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
typedef const char* (*strerror_fn) (SNDFILE*);

static atomic_int started;
static create_fn real_create;
static strerror_fn real_strerror;

/* Looked up once at load, before any thread exists. */
__attribute__ ((constructor)) static void find_real_functions (void)
{
    real_create = (create_fn) dlsym (RTLD_NEXT, "pthread_create");
    real_strerror = (strerror_fn) dlsym (RTLD_NEXT, "sf_strerror");
}

int pthread_create (pthread_t* thread, const pthread_attr_t* attr, void* (*start) (void*), void* arg)
{
    const char* limit = getenv ("VANTOREL_SHIM_THREADS");
    if (limit != NULL && atomic_fetch_add (&started, 1) >= atoi (limit))
        return EAGAIN;
    return real_create (thread, attr, start, arg);
}

const char* sf_strerror (SNDFILE* file)
{
    const char* delay = getenv ("VANTOREL_SHIM_SLOW_STRERROR");
    if (file == NULL && delay != NULL)
    {
        const long ms = atol (delay);
        const struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep (&wait, NULL);
    }
    return real_strerror (file);
}
