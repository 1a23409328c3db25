// The engine as vantorel_bench drives it (the same signal, knob source and copy of each block
// before it), for a given number of stereo frames, to count instructions under an emulator:
//   engine-frames kernel|reference|copy BLOCK SILENT FRAMES
// "copy" makes the copies alone; the difference of two lengths, less the copies', gives the
// instructions per frame free of start-up.

#include "engine/CompressorEngine.h"
#include "engine/ReferenceEngine.h" // the literal reference, from the test tree

#include "../CountedKnobs.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
/** As vantorel_bench's: noise whose level moves between about -6 and -30 dBFS every 250 ms. */
std::vector<double> testSignal (int frames, bool silent, unsigned seed)
{
    std::vector<double> v ((size_t) frames);
    std::uint32_t state = seed;
    for (int i = 0; i < frames; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double level = ((i / 12000) % 2 == 0) ? 0.5 : 0.03;
        v[(size_t) i] = silent ? 0.0 : level * ((double) (state >> 8) / 8388608.0 - 1.0);
    }
    return v;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s kernel|reference|copy BLOCK SILENT FRAMES\n", argv[0]);
        return 2;
    }
    const char* mode = argv[1];
    const int block = std::atoi (argv[2]);
    const bool silent = std::atoi (argv[3]) != 0;
    const long frames = std::atol (argv[4]);
    constexpr int signalFrames = 48000;
    const auto l = testSignal (signalFrames, silent, 1), r = testSignal (signalFrames, silent, 2);
    std::vector<double> workL ((size_t) block), workR ((size_t) block);
    vantorel::CompressorState state;
    const vantorel::KnobValues knobs;
    const auto readKnobs = [&] (vantorel::KnobValues& k) { k = knobs; };
    const std::atomic<std::uint32_t> changes{0};
    CountedKnobs source{knobs, changes};
    vantorel::KnobValues current;
    double sink = 0.0;
    for (long done = 0, pos = 0; done < frames; done += block, pos += block)
    {
        if (pos + block > signalFrames)
            pos = 0;
        std::memcpy (workL.data(), l.data() + pos, sizeof (double) * (size_t) block);
        std::memcpy (workR.data(), r.data() + pos, sizeof (double) * (size_t) block);
        if (std::strcmp (mode, "reference") == 0)
            reference::processBlock (state, readKnobs, 48000.0, workL.data(), workR.data(), block);
        else if (std::strcmp (mode, "kernel") == 0)
            vantorel::processFramesFrom (state, source, current, 48000.0, workL.data(), workR.data(), block);
        sink += workL[0];
    }
    std::printf ("%g\n", sink); // keeps the work
    return 0;
}
