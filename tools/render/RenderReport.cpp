/*
 * Puts finished results into words: one readable line per render, and a JSON array for all of
 * them. The line leaves out what was not measured, while the JSON mostly keeps the key and writes
 * null, so that a default zero is never taken for a level. The JSON helpers return fragments that
 * start with a comma, and reportJson joins them behind the members it writes itself.
 */
#include "RenderReport.h"

#include "Numbers.h"

#include <cstdio>

namespace
{
std::string db (double value) { return formatFixed (value, 2); }
std::string lu (double value) { return formatFixed (value, 1); }

std::string jsonString (const juce::String& text)
{
    std::string out = "\"";
    for (const char c : text.toStdString())
    {
        if (c == '"' || c == '\\')
            out += std::string ("\\") + c;
        else if ((unsigned char) c < 0x20)
        {
            // Needs seven places: a backslash, the u, four digits and the closing zero.
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) (unsigned char) c);
            out += escaped;
        }
        else
            out += c;
    }
    return out + "\"";
}

/** JSON has no infinities: silence's loudness and peaks are null. */
std::string jsonNumber (double value, int decimals) { return std::isfinite (value) ? formatFixed (value, decimals) : "null"; }

// Two gates, because a run with the limiter may meter the output alone: the input's levels are
// then null while the output's loudness and true peak are given.
std::string jsonLevel (const RenderResult& r, double value) { return r.measured ? jsonNumber (value, 2) : "null"; }
std::string jsonOutputLevel (const RenderResult& r, double value) { return r.outputMeasured ? jsonNumber (value, 2) : "null"; }

std::string jsonLimiter (const RenderResult& r)
{
    // The limiter counts as run only if there was a loudness to aim at; otherwise its figures are
    // null instead of a misleading zero.
    const bool ran =
        r.normalisation.has_value() && r.normalisation->limiter && r.normalisation->outcome != NormaliseOutcome::undefinedLoudness;
    return ", \"limiter\": " + std::string (ran ? "true" : "false") +
           ", \"limiter_max_reduction_db\": " + (ran ? jsonNumber (r.limiterReductionDb, 2) : "null") +
           ", \"limiter_active_share\": " + (ran ? jsonNumber (r.limiterShare, 4) : "null") +
           ", \"output_figures\": " + (r.lossy ? "\"before_encoding\"" : "\"as_written\"");
}

/** The loudness target's figures: null without one; the album's beside the file's under --album. */
std::string jsonTarget (const RenderResult& r)
{
    // Without a target only these three keys appear; the ceiling, first-pass and album keys are
    // added only with one.
    if (!r.normalisation.has_value())
        return ", \"target_lufs\": null, \"normalise_gain_db\": null, \"target_reached\": null";
    const auto& n = *r.normalisation;
    const char* limit = n.outcome == NormaliseOutcome::reached           ? "null"
                        : n.outcome == NormaliseOutcome::truePeakCeiling ? "\"true_peak_ceiling\""
                                                                         : "\"loudness_undefined\"";
    std::string out = ", \"target_lufs\": " + jsonNumber (n.targetLufs, 2) + ", \"normalise_gain_db\": " + jsonNumber (n.gainDb, 3) +
                      ", \"target_reached\": " + (n.reached() ? "true" : "false") + ", \"target_limited_by\": " + limit +
                      ", \"max_true_peak_dbtp\": " + jsonNumber (n.ceilingDbtp, 2) +
                      ", \"first_pass_lufs\": " + jsonNumber (r.firstPassLufs, 2) +
                      ", \"first_pass_true_peak_dbtp\": " + jsonNumber (r.firstPassTruePeak, 2);
    // An album whose loudness is undefined has no expected loudness; minus infinity is passed in
    // its place and jsonNumber turns it into null.
    if (n.album)
        out += ", \"album_files\": " + std::to_string (n.albumFiles) + ", \"album_first_pass_lufs\": " + jsonNumber (n.measuredLufs, 2) +
               ", \"album_lufs\": " +
               jsonNumber (n.reached() || n.outcome == NormaliseOutcome::truePeakCeiling ? n.expectedLufs() : -INFINITY, 2) +
               ", \"album_true_peak_dbtp\": " + jsonNumber (n.expectedTruePeak(), 2);
    return out;
}
} // namespace

std::string summaryLine (const RenderResult& r)
{
    // How many times faster than playback: 60 seconds of audio in 2 seconds give 30x. A time of
    // zero gives 0 instead of a division by zero.
    const auto speed = [&] (double s) { return formatFixed (s > 0.0 ? r.seconds / s : 0.0, 0); };
    std::string line = r.input.toStdString() + " -> " + r.output.toStdString() + ": " + r.inputDescription.toStdString() + " to " +
                       r.outputDescription.toStdString() + ", " + std::to_string (r.channels) + " ch, " + formatFixed (r.sampleRate, 0) +
                       " Hz, " + formatFixed (r.seconds, 2) + " s; ";
    if (r.measured)
        line += "loudness " + lu (r.before.integratedLufs) + " -> " + lu (r.after.integratedLufs) + " LUFS, range " +
                lu (r.before.rangeLu) + " -> " + lu (r.after.rangeLu) + " LU, true peak " + db (r.before.truePeakDbtp) + " -> " +
                db (r.after.truePeakDbtp) + " dBTP, peak " + db (r.before.samplePeakDbfs) + " -> " + db (r.after.samplePeakDbfs) +
                " dBFS; ";
    if (r.normalisation.has_value())
    {
        // Under an album the expected loudness is the whole album's, so a file's own is its
        // first-pass figure plus the shared gain: -20 LUFS and +4 dB give -16. The last argument
        // tells describeNormalisation whether the figures were measured or worked out.
        const auto& n = *r.normalisation;
        // Read from the file as written when the meters ran; otherwise the first pass moved by the gain, which is exact for a linear gain.
        line += describeNormalisation (n,
                                       r.outputMeasured ? r.after.integratedLufs
                                       : n.album        ? r.firstPassLufs + n.gainDb
                                                        : n.expectedLufs(),
                                       r.outputMeasured ? r.after.truePeakDbtp : r.firstPassTruePeak + n.gainDb, r.outputMeasured) +
                "; ";
        // The share is a fraction here and in the JSON but a percentage in this line: 0.123 reads
        // as 12.3%.
        if (n.limiter && n.outcome != NormaliseOutcome::undefinedLoudness)
            line += r.limiterShare > 0.0 ? "limiter: largest reduction " + formatFixed (r.limiterReductionDb, 2) + " dB, acting " +
                                               formatFixed (100.0 * r.limiterShare, 1) + "% of the time; "
                                         : std::string ("limiter: never acted; ");
    }
    if (r.lossy && r.outputMeasured)
        line += "output figures before encoding; ";
    if (r.clippedSamples > 0)
        line += std::to_string (r.clippedSamples) + " samples clipped at full scale; ";
    // Each optional part above ends in a semicolon and a space, so the timing can follow whichever
    // of them were added.
    return line + formatFixed (r.wallSeconds, 2) + " s, " + speed (r.wallSeconds) + "x real time (processor alone " +
           speed (r.processorSeconds) + "x)";
}

std::string reportJson (const std::vector<std::optional<RenderResult>>& results)
{
    std::string out = "[";
    // An index would not do for placing the commas, since the first entries may be empty and
    // skipped. An empty entry followed by two results gives two objects with one comma between
    // them; no results at all give [].
    bool first = true;
    for (const auto& r : results)
    {
        if (!r.has_value())
            continue;
        out += first ? "\n" : ",\n";
        first = false;
        // The range and the sample peak depend on `measured` on both sides, so they stay null when
        // only the output was metered. The float peak has no gate: minus infinity already becomes
        // null.
        out += "  {\"input\": " + jsonString (r->input) + ", \"output\": " + jsonString (r->output) +
               ", \"input_lufs\": " + jsonLevel (*r, r->before.integratedLufs) +
               ", \"output_lufs\": " + jsonOutputLevel (*r, r->after.integratedLufs) +
               ", \"input_lra\": " + jsonLevel (*r, r->before.rangeLu) + ", \"output_lra\": " + jsonLevel (*r, r->after.rangeLu) +
               ", \"input_true_peak_dbtp\": " + jsonLevel (*r, r->before.truePeakDbtp) +
               ", \"output_true_peak_dbtp\": " + jsonOutputLevel (*r, r->after.truePeakDbtp) +
               ", \"input_peak_dbfs\": " + jsonLevel (*r, r->before.samplePeakDbfs) +
               ", \"output_peak_dbfs\": " + jsonLevel (*r, r->after.samplePeakDbfs) +
               ", \"output_float_peak_dbfs\": " + jsonNumber (r->floatPeakDbfs, 2) +
               ", \"output_clipped_samples\": " + std::to_string (r->clippedSamples) + ", \"channels\": " + std::to_string (r->channels) +
               ", \"sample_rate\": " + formatFixed (r->sampleRate, 0) + ", \"seconds\": " + formatFixed (r->seconds, 3) +
               ", \"wall_seconds\": " + formatFixed (r->wallSeconds, 3) +
               ", \"processor_seconds\": " + formatFixed (r->processorSeconds, 3) + jsonTarget (*r) + jsonLimiter (*r) + "}";
    }
    return out + (first ? "]\n" : "\n]\n");
}
