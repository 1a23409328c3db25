/*
 * Turns a measured loudness and true peak into one gain in dB with its outcome, and words the
 * result for a file or an album. The direct path subtracts the figures; the limited and plain
 * paths consult a FirstPassRecord, the plain one starting from the direct answer and refining it.
 * A loudness that is not finite ends each path before a gain is set, and both descriptions test
 * for undefined loudness before they print one.
 */
#include "Normalise.h"

#include "FirstPassRecord.h"
#include "GatedLoudness.h"
#include "Numbers.h"

#include <cmath>

// Decibels to a linear amplitude factor: 0 dB gives 1, -20 dB gives 0.1.
double Normalisation::gain() const { return std::pow (10.0, gainDb / 20.0); }

Normalisation normalisationFor (double measuredLufs, double measuredTruePeakDbtp, double targetLufs, double ceilingDbtp)
{
    Normalisation n;
    n.targetLufs = targetLufs;
    n.ceilingDbtp = ceilingDbtp;
    n.measuredLufs = measuredLufs;
    n.measuredTruePeak = measuredTruePeakDbtp;
    // Silence reads -inf, which would make the gain infinite; gainDb and outcome keep their
    // defaults instead.
    if (!std::isfinite (measuredLufs))
        return n;
    n.gainDb = targetLufs - measuredLufs;
    n.outcome = NormaliseOutcome::reached;
    // The true-peak meter is linear, so the output's true peak moves with the gain, decibel for decibel.
    const double headroom = ceilingDbtp - truePeakMarginDb - measuredTruePeakDbtp;
    // Measured at -20 LUFS and -3 dBTP, a target of -14 asks for +6 dB, but a ceiling of -1 leaves
    // 2 dB less the margin, so the gain drops to that and the target is missed. Headroom may be
    // negative, which turns the gain into a cut. The finite test keeps a peak of +inf from making
    // the gain -inf.
    if (std::isfinite (measuredTruePeakDbtp) && n.gainDb > headroom)
    {
        n.gainDb = headroom;
        n.outcome = NormaliseOutcome::truePeakCeiling;
    }
    return n;
}

Normalisation limitedNormalisationFor (const FirstPassRecord& record, double targetLufs, double ceilingDbtp)
{
    Normalisation n;
    n.targetLufs = targetLufs;
    n.ceilingDbtp = ceilingDbtp;
    n.measuredLufs = record.integratedLufs();
    n.measuredTruePeak = record.truePeakDbtp();
    n.limiter = true;
    if (!std::isfinite (n.measuredLufs))
        return n;
    const auto solution = record.gainFor (targetLufs, ceilingDbtp);
    n.gainDb = solution.gainDb;
    // A miss shares its outcome with the plain ceiling case; the limiter flag set above is what
    // lets the descriptions tell the two apart.
    n.outcome = solution.reached ? NormaliseOutcome::reached : NormaliseOutcome::truePeakCeiling;
    // Modelled at the gain chosen, not at the target, so a missed target still comes with the
    // loudness this gain leads to.
    n.modelledLufs = record.lufsAfter (n.gainDb, ceilingDbtp, true);
    return n;
}

Normalisation plainNormalisationFor (const FirstPassRecord& record, double targetLufs, double ceilingDbtp)
{
    auto n = normalisationFor (record.integratedLufs(), record.truePeakDbtp(), targetLufs, ceilingDbtp);
    if (n.outcome == NormaliseOutcome::undefinedLoudness)
        return n;
    const double headroom = n.gainDb;
    if (n.outcome == NormaliseOutcome::reached)
    {
        // BS.1770's absolute gate stays at -70 LUFS whatever the gain, so quiet blocks can cross
        // it and the loudness need not move decibel for decibel. The difference is thus only a
        // first estimate, and the record is asked for the loudness at a given gain.
        n.gainDb = gainToReach (targetLufs, n.measuredLufs, [&] (double gain) { return record.lufsAfter (gain, 0.0, false); });
        // The refined gain can be larger than the one already held against the ceiling, so it is
        // checked again.
        if (std::isfinite (n.measuredTruePeak) && n.gainDb > ceilingDbtp - truePeakMarginDb - n.measuredTruePeak)
        {
            n.gainDb = ceilingDbtp - truePeakMarginDb - n.measuredTruePeak;
            n.outcome = NormaliseOutcome::truePeakCeiling;
        }
    }
    else
        n.gainDb = headroom;
    n.modelledLufs = record.lufsAfter (n.gainDb, 0.0, false);
    return n;
}

std::string describeNormalisation (const Normalisation& n, double reachedLufs, double reachedTruePeak, bool measuredOnFile)
{
    const auto signedDb = [] (double db) { return (db >= 0.0 ? "+" : "") + formatFixed (db, 2); };
    const std::string target = formatFixed (n.targetLufs, 1) + " LUFS";
    if (n.outcome == NormaliseOutcome::undefinedLoudness)
        return (n.album ? "album loudness undefined" : "loudness undefined (silence, or shorter than one 0.4 s gating block)") +
               std::string ("; left at unity gain, target ") + target + " not reached";
    const std::string reachedText = formatFixed (reachedLufs, 1) + " LUFS, true peak " + formatFixed (reachedTruePeak, 2) + " dBTP" +
                                    (measuredOnFile ? "" : " (first pass + gain)");
    // Tested before reached(), since an album's gain is set for the album and one file's distance
    // from the target says nothing about success.
    if (n.album)
        return "album gain " + signedDb (n.gainDb) + " dB: this file " + reachedText;
    if (n.reached())
        return "target " + target + ": gain " + signedDb (n.gainDb) + " dB, reached " + reachedText;
    if (n.limiter)
        return "target not reached: it would take the limiter more than " + formatFixed (FirstPassRecord::maxLimitingDb, 0) + " dB: gain " +
               signedDb (n.gainDb) + " dB gives " + reachedText + " (target " + target + ", ceiling " + formatFixed (n.ceilingDbtp, 1) +
               " dBTP)";
    return "target not reached: true-peak ceiling: gain " + signedDb (n.gainDb) + " dB gives " + reachedText + " (target " + target +
           ", ceiling " + formatFixed (n.ceilingDbtp, 1) + " dBTP)";
}

std::string describeAlbum (const Normalisation& n)
{
    const auto signedDb = [] (double db) { return (db >= 0.0 ? "+" : "") + formatFixed (db, 2); };
    // One file is an album of itself: its gain is the album's, and the line says so rather than leave it to be guessed.
    const std::string head = n.albumFiles == 1 ? std::string ("album of 1 file: the album gain is this file's own gain; ")
                                               : "album of " + std::to_string (n.albumFiles) + " files: ";
    if (n.outcome == NormaliseOutcome::undefinedLoudness)
        return head + "loudness undefined (silence, or too short); left at unity gain, target " + formatFixed (n.targetLufs, 1) +
               " LUFS not reached";
    // With the limiter on, a NaN modelledLufs means there is no modelled loudness, so the text
    // calls the figure one from before the limiter. The true peak is also from before it and may
    // stand above the ceiling, which the bracket explains.
    const std::string figures =
        "gain " + signedDb (n.gainDb) + " dB, " + formatFixed (n.measuredLufs, 1) + " -> " + formatFixed (n.expectedLufs(), 1) + " LUFS" +
        (!n.limiter                    ? ""
         : std::isnan (n.modelledLufs) ? " before the limiter"
                                       : " through each file's limiter") +
        ", loudest true peak " + formatFixed (n.expectedTruePeak(), 2) + " dBTP" +
        (n.limiter ? " before the limiter (each file's limiter holds it to " + formatFixed (n.ceilingDbtp, 1) + ")" : "");
    if (n.reached())
        return head + "target " + formatFixed (n.targetLufs, 1) + " LUFS: " + figures;
    return head +
           (n.limiter ? "target not reached: the files' limiters hold the album under it: " : "target not reached: true-peak ceiling: ") +
           figures + " (target " + formatFixed (n.targetLufs, 1) + " LUFS, ceiling " + formatFixed (n.ceilingDbtp, 1) + " dBTP)";
}
