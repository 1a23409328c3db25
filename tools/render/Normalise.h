#pragma once

#include <cmath>
#include <limits>
#include <string>

class FirstPassRecord;

/** Why a normalising gain is what it is. */
enum class NormaliseOutcome
{
    reached,          ///< the gain brings the loudness to the target
    truePeakCeiling,  ///< the largest gain that keeps the true peak at or under the ceiling, short of the target
    undefinedLoudness ///< silence or shorter than one gating block: left at unity gain
};

/** The one linear gain that brings a render (or an album of renders) to a loudness target, and
    what it is expected to give, computed from the first pass's figures of the processor's output. */
struct Normalisation
{
    double targetLufs = 0.0;
    double ceilingDbtp = 0.0;
    double measuredLufs = 0.0;     ///< first pass, before the gain (the album's when `album`)
    double measuredTruePeak = 0.0; ///< first pass, before the gain (the album's loudest file when `album`)
    double gainDb = 0.0;
    NormaliseOutcome outcome = NormaliseOutcome::undefinedLoudness;
    bool album = false;
    int albumFiles = 0;
    bool limiter = false; ///< the true-peak limiter follows the gain, so the ceiling does not hold it back
    /** The loudness the first pass's gating blocks give after the gain (and with `limiter`, as
        modelled, after each file's limiter), gated after the gain as the output's meter gates
        it; NaN when only the figures were given, and the gain alone then decides it. */
    double modelledLufs = std::numeric_limits<double>::quiet_NaN();

    double gain() const;
    double expectedLufs() const { return std::isnan (modelledLufs) ? measuredLufs + gainDb : modelledLufs; }
    double expectedTruePeak() const { return measuredTruePeak + gainDb; }
    bool reached() const { return outcome == NormaliseOutcome::reached; }
};

/** The true peak is kept this far under the ceiling as our meter reads it. Meters with longer
    interpolators read full-band noise higher than our 16-tap one (ffmpeg's: pink noise +0.13 dB,
    white noise +0.45 dB; music and speech within 0.03 dB); dither and rounding to 16 bits add
    under 0.002 dB. */
inline constexpr double truePeakMarginDb = 0.2;

/** The gain that reaches `targetLufs` unless that puts the true peak above `ceilingDbtp`, then the
    largest that keeps it under; unity when the loudness is not finite (undefined). */
Normalisation normalisationFor (double measuredLufs, double measuredTruePeakDbtp, double targetLufs, double ceilingDbtp);

/** normalisationFor() from the file `record` describes, with the gain that reaches the target as
    the output's meter gates it (see gainToReach). */
Normalisation plainNormalisationFor (const FirstPassRecord& record, double targetLufs, double ceilingDbtp);

/** The gain that brings the file `record` describes to `targetLufs` with the true-peak limiter at
    `ceilingDbtp` after it; not reached only when that would take more than the limiter's most. */
Normalisation limitedNormalisationFor (const FirstPassRecord& record, double targetLufs, double ceilingDbtp);

/** The summary line's words for one file, e.g. "target -16.0 LUFS: gain +3.20 dB, reached -16.0 LUFS, true peak
    -4.10 dBTP"; `measuredOnFile` says whether the reached figures were read from the file as written. */
std::string describeNormalisation (const Normalisation& n, double reachedLufs, double reachedTruePeak, bool measuredOnFile);

/** The line for the album as a whole: its loudness before and after the one gain, its loudest true peak. */
std::string describeAlbum (const Normalisation& n);
