#pragma once

/** BS.1770's K-weighting (the head's high shelf, then the high pass) of a mono or stereo stream
    at any rate, and the sum of its weighted squares. Both channels run side by side in one
    vector of two doubles (GCC and Clang vector types: SSE2 on x86-64, NEON on arm64). */
class KWeighting
{
public:
    KWeighting (int numChannels, double sampleRate);

    /** Filters frames [start, start + frames) of `channels` (one or two pointers) and returns the
        sum of the weighted squares over those frames and the channels. */
    double energyOf (const float* const* channels, int start, int frames) noexcept;

private:
    using Pair = double __attribute__ ((vector_size (16)));

    /** A biquad in a state-space form whose feedback path is one multiply and one add long. */
    struct Section
    {
        double b0, c1, c2, a1, a2;
        Pair s1{}, s2{};
    };

    int stereo;
    Section shelf, highPass;
};
