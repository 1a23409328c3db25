/* Preloaded into the renderer by its CLI test to bring about faults a healthy machine never shows:
   VANTOREL_SHIM_THREADS=N lets only the first N new threads start (later ones fail with EAGAIN, as
   at a process limit); VANTOREL_SHIM_SLOW_STRERROR=MS makes reading libsndfile's global error take
   that long, so another job's failing open lands in between; VANTOREL_SHIM_SLOW_WRITE=MS makes every
   block written take that long, so that a render is still running when a test interrupts it;
   VANTOREL_SHIM_METER_GATE=PATH holds every loudness meter's input while PATH exists;
   VANTOREL_SHIM_NO_MPEG=1 makes libsndfile list no MPEG container, as a build without MP3 does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct sf_private_tag SNDFILE;
typedef int (*create_fn) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
typedef const char* (*strerror_fn) (SNDFILE*);
typedef long long sf_count_t;
typedef sf_count_t (*writef_float_fn) (SNDFILE*, const float*, sf_count_t);
typedef sf_count_t (*writef_int_fn) (SNDFILE*, const int*, sf_count_t);
typedef struct ebur128_state ebur128_state;
typedef int (*add_frames_fn) (ebur128_state*, const float*, size_t);
typedef int (*command_fn) (SNDFILE*, int, void*, int);
typedef struct
{
    int format;
    const char* name;
    const char* extension;
} format_info;
enum
{
    get_format_major = 0x1031, /* SFC_GET_FORMAT_MAJOR */
    format_mpeg = 0x230000     /* SF_FORMAT_MPEG */
};

static atomic_int started;
static create_fn real_create;
static strerror_fn real_strerror;
static writef_float_fn real_writef_float;
static writef_int_fn real_writef_int;
static add_frames_fn real_add_frames;
static command_fn real_command;

/* Looked up once at load, before any thread exists. */
__attribute__ ((constructor)) static void find_real_functions (void)
{
    real_create = (create_fn) dlsym (RTLD_NEXT, "pthread_create");
    real_strerror = (strerror_fn) dlsym (RTLD_NEXT, "sf_strerror");
    real_writef_float = (writef_float_fn) dlsym (RTLD_NEXT, "sf_writef_float");
    real_writef_int = (writef_int_fn) dlsym (RTLD_NEXT, "sf_writef_int");
    real_add_frames = (add_frames_fn) dlsym (RTLD_NEXT, "ebur128_add_frames_float");
    real_command = (command_fn) dlsym (RTLD_NEXT, "sf_command");
}

int sf_command (SNDFILE* file, int command, void* data, int size)
{
    const int result = real_command (file, command, data, size);
    if (command == get_format_major && result == 0 && getenv ("VANTOREL_SHIM_NO_MPEG") != NULL &&
        ((format_info*) data)->format == format_mpeg)
        ((format_info*) data)->format = 0;
    return result;
}

int pthread_create (pthread_t* thread, const pthread_attr_t* attr, void* (*start) (void*), void* arg)
{
    const char* limit = getenv ("VANTOREL_SHIM_THREADS");
    if (limit != NULL && atomic_fetch_add (&started, 1) >= atoi (limit))
        return EAGAIN;
    return real_create (thread, attr, start, arg);
}

static void pause_for (const char* variable)
{
    const char* delay = getenv (variable);
    if (delay == NULL)
        return;
    const long ms = atol (delay);
    const struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep (&wait, NULL);
}

const char* sf_strerror (SNDFILE* file)
{
    if (file == NULL)
        pause_for ("VANTOREL_SHIM_SLOW_STRERROR");
    return real_strerror (file);
}

sf_count_t sf_writef_float (SNDFILE* file, const float* frames, sf_count_t count)
{
    pause_for ("VANTOREL_SHIM_SLOW_WRITE");
    return real_writef_float (file, frames, count);
}

sf_count_t sf_writef_int (SNDFILE* file, const int* frames, sf_count_t count)
{
    pause_for ("VANTOREL_SHIM_SLOW_WRITE");
    return real_writef_int (file, frames, count);
}

int ebur128_add_frames_float (ebur128_state* state, const float* frames, size_t count)
{
    const char* gate = getenv ("VANTOREL_SHIM_METER_GATE");
    const struct timespec wait = {0, 10000000L};
    while (gate != NULL && access (gate, F_OK) == 0)
        nanosleep (&wait, NULL);
    return real_add_frames (state, frames, count);
}
