/* A stereo LV2 compressor that needs no host feature, run on vantorel_bench's moving signal (as
   float) for a given number of frames, to count instructions under an emulator:
     lv2-frames PLUGIN.so URI BUNDLE/ run|copy BLOCK FRAMES
   The ports are x42 darc's stereo variant's, set as bench/PeerBench.cpp sets them. */

#include <lv2/core/lv2.h>

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum
{
    signalFrames = 48000,
    controlPorts = 10,
    inLeft = 10,
    outLeft = 11,
    inRight = 12,
    outRight = 13
};

static void testSignal (float* v, int frames, unsigned seed)
{
    uint32_t state = seed;
    for (int i = 0; i < frames; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double level = ((i / 12000) % 2 == 0) ? 0.5 : 0.03;
        v[i] = (float) (level * ((double) (state >> 8) / 8388608.0 - 1.0));
    }
}

int main (int argc, char** argv)
{
    if (argc != 7)
    {
        fprintf (stderr, "usage: %s PLUGIN.so URI BUNDLE/ run|copy BLOCK FRAMES\n", argv[0]);
        return 2;
    }
    void* library = dlopen (argv[1], RTLD_NOW);
    if (library == NULL)
    {
        fprintf (stderr, "%s\n", dlerror());
        return 1;
    }
    LV2_Descriptor_Function entry;
    *(void**) &entry = dlsym (library, "lv2_descriptor");
    const LV2_Descriptor* plugin = NULL;
    for (uint32_t i = 0; entry != NULL && (plugin = entry (i)) != NULL; ++i)
        if (strcmp (plugin->URI, argv[2]) == 0)
            break;
    if (plugin == NULL)
    {
        fprintf (stderr, "no %s in %s\n", argv[2], argv[1]);
        return 1;
    }
    const int run = strcmp (argv[4], "run") == 0;
    const int block = atoi (argv[5]);
    const long frames = atol (argv[6]);

    const LV2_Feature* const features[] = {NULL};
    LV2_Handle h = plugin->instantiate (plugin, 48000.0, argv[3], features);
    /* enable, hold, input gain, threshold -20 dB, ratio 0.75, attack 10 ms, release 100 ms; three meters */
    static float controls[controlPorts] = {1.0f, 0.0f, 0.0f, -20.0f, 0.75f, 0.01f, 0.1f, 0.0f, 0.0f, 0.0f};
    for (uint32_t p = 0; p < controlPorts; ++p)
        plugin->connect_port (h, p, &controls[p]);
    static float left[signalFrames], right[signalFrames];
    testSignal (left, signalFrames, 1);
    testSignal (right, signalFrames, 2);
    float* buffers = malloc (sizeof (float) * (size_t) block * 4);
    plugin->connect_port (h, inLeft, buffers);
    plugin->connect_port (h, inRight, buffers + block);
    plugin->connect_port (h, outLeft, buffers + 2 * block);
    plugin->connect_port (h, outRight, buffers + 3 * block);
    if (plugin->activate != NULL)
        plugin->activate (h);

    double sink = 0.0;
    for (long done = 0, pos = 0; done < frames; done += block, pos += block)
    {
        if (pos + block > signalFrames)
            pos = 0;
        memcpy (buffers, left + pos, sizeof (float) * (size_t) block);
        memcpy (buffers + block, right + pos, sizeof (float) * (size_t) block);
        if (run)
            plugin->run (h, (uint32_t) block);
        sink += buffers[2 * block];
    }
    printf ("%g\n", sink); /* keeps the work */
    plugin->cleanup (h);
    free (buffers);
    return 0;
}
