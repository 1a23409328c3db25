/*
 * Turns the words of the command line into a checked RenderOptions and holds the help text that
 * describes them. The parser walks the words once, left to right, and passes each value through a
 * small helper that returns something usable or throws UsageError with a one-line message. Rules
 * about combinations are checked after the walk, so options may come in any order. The result only
 * records what was asked; a field left unset stays distinguishable from one set to its default
 * wherever that matters. The two short functions at the end work out defaults from such unset
 * fields, so callers need not repeat the rule.
 */
#include "RenderOptions.h"

#include "Console.h"

#include "FileIdentity.h"
#include "Numbers.h"
#include "SettingUnits.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
// `what` names the option in the message. The text is quoted there as typed, although it is parsed
// trimmed. Range checks are left to the callers, since each option has its own limits.
double number (const juce::String& text, const juce::String& what)
{
    const auto value = parseNumber (text.trim().toStdString());
    if (!value.has_value())
        throw UsageError ((what + " is not a number: '" + text + "'").toStdString());
    return *value;
}

// Reads the text as a double first, so that a fraction is refused with the same message as a
// number out of range: with limits 1 to 256, both "2.5" and "300" end in the throw. Both limits
// are themselves allowed.
int parseCount (const juce::String& text, const juce::String& what, int minimum, int maximum)
{
    const double value = number (text, what);
    // The order of work matters: the range is checked on the double, because converting a double
    // that does not fit an int is undefined. A NaN would fail the first comparison, as it equals
    // nothing, and an infinity the last two.
    if (value != std::floor (value) || value < minimum || value > maximum)
        throw UsageError (
            (what + " must be a whole number from " + juce::String (minimum) + " to " + juce::String (maximum) + ": '" + text + "'")
                .toStdString());
    return (int) value;
}

// Matches the exact spelling, without trimming or ignoring case, so "32F" is refused. An unset
// depth never gets here; the optional field then stays empty and the depth is chosen per job.
BitDepth parseBitDepth (const juce::String& text)
{
    if (text == "16")
        return BitDepth::int16;
    if (text == "24")
        return BitDepth::int24;
    // Both spellings mean float; there is no 32-bit integer output to confuse "32" with.
    if (text == "32f" || text == "32")
        return BitDepth::float32;
    throw UsageError (("--bit-depth is 16, 24 or 32f, not '" + text + "'").toStdString());
}

// Accepts whatever outputTypeForExtension knows and turns an empty answer into a usage error. The
// message spells the types out by hand, so a new type has to be added there and in the help text
// as well.
OutputType parseType (const juce::String& text)
{
    if (auto type = outputTypeForExtension (text))
        return *type;
    throw UsageError (("--type is wav, aiff, flac, ogg, opus or mp3, not '" + text + "'").toStdString());
}

/** The path as the shell means it. The framework drops "x/.." as text, which names another folder
    when x is a symlink, so a path with ".." has its folder resolved by the system instead. */
juce::File fileArgument (const juce::String& path)
{
    // A relative path is joined to the working directory as plain text, not through juce::File,
    // because that would collapse the ".." before the test below could see it.
    const auto absolute =
        juce::File::isAbsolutePath (path) ? path : juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + path;
    // End slashes are dropped and one is put back for the test, so that a closing ".." is found
    // too: "/a/x/.." is tested as "/a/x/../". Looking for the slashes on both sides keeps names
    // that merely contain dots, such as "a..b", out of the special case.
    const auto trimmed = absolute.trimCharactersAtEnd ("/");
    if (!(trimmed + "/").contains ("/../"))
        return juce::File (absolute);
    // The last part is kept as it is: an output may be a link that is replaced, not followed.
    const auto folder = trimmed.upToLastOccurrenceOf ("/", false, false);
    // For "/a/link/../out.wav" the folder is "/a/link/.." and the name "out.wav". If link points
    // to /b/c, the system's reading of the folder is /b and the result /b/out.wav, where dropping
    // the text would give /a/out.wav.
    const auto name = trimmed.fromLastOccurrenceOf ("/", false, false);
    const auto resolved = name == ".." ? juce::String() : resolvedFolder (folder.isEmpty() ? juce::String ("/") : folder);
    // An empty answer is not an error at this point: the path falls back to the framework's
    // textual reading.
    if (resolved.isEmpty())
        return juce::File (absolute);
    return juce::File (resolved).getChildFile (name);
}
} // namespace

// Returns the text without printing it. The ranges and defaults in it are typed out, not taken
// from the parser, so a limit changed in parseRenderOptions or a default changed in RenderOptions
// must be changed here too.
juce::String renderUsage()
{
    return "usage: vantorel-render [INPUT] [-o OUTPUT] [options]\n"
           "       vantorel-render INPUT1 INPUT2 ... [-o FOLDER] [--type EXT] [-j N] [options]\n"
           "\n"
           "Runs audio through the Vantorel processor offline, block by block as a host would.\n"
           "\n"
           "  INPUT               WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3, mono or stereo, any sample\n"
           "                      rate; without one a built-in demo signal is used\n"
           "  -o, --output OUTPUT output file; its extension picks the type (.wav, .aiff, .flac, .ogg,\n"
           "                      .opus, .mp3).\n"
           "                      Default: INPUT-vantorel.EXT beside the input, vantorel-demo.wav for the demo.\n"
           "                      With several inputs (or an existing folder) it is a folder that gets\n"
           "                      FOLDER/NAME.EXT for each input\n"
           "  --type EXT          output type for a folder or a default name: wav, aiff, flac, ogg, opus\n"
           "                      or mp3 (default: the input's own type)\n"
           "  --bit-depth D       16, 24 or 32f; 16 and 24 are TPDF-dithered and clipped at full scale.\n"
           "                      Default: the input's own (FLAC holds no float: 24), else 32f for WAV\n"
           "                      and AIFF, 24 for FLAC\n"
           "  --quality Q         Ogg Vorbis, Opus and MP3 encoder quality, 0 (smallest) to 10 (best);\n"
           "                      default 7 (MP3: variable bit rate)\n"
           "  --mp3-bitrate KBPS  MP3 at a constant bit rate, 64..320 kbit/s (e.g. 128 for speech)\n"
           "  -j, --jobs N        files processed at once, each by its own processor (default: all cores)\n"
           "  --program NAME|N    factory program: Default, Gate, VocalLeveler, INVERT, Ducking, or 0..4\n"
           "  --load-state FILE   apply a state file saved by --save-state or a host (binary; after --program,\n"
           "                      before --set)\n"
           "  --set ID=VALUE      set a parameter in its 0..1 form (dbInput=0.6) or in its unit, put on\n"
           "                      the 0.001 grid: dbInput=+3dB, dbOutput=-1.5dB (-20..+20 dB),\n"
           "                      dbPin_05=-15dB (-30..-3 dB), dbShape=50ms (15..85 ms),\n"
           "                      dbAttack=20ms (0.001..100.001 ms), dbRelease=120ms (15..315 ms),\n"
           "                      dbEnable=off\n"
           "  --show-settings     print the sixteen values a render would use, in both forms, and exit\n"
           "  --save-state FILE   write the settings used as a binary state file (e.g. settings.bin)\n"
           "  --report FILE.json  write each file's loudness (LUFS, LU), true and sample peaks and times\n"
           "  --loudness          measure input and output loudness (on with --report and for the demo);\n"
           "                      the meters run beside the pipeline and add a fraction of a plain\n"
           "                      render's time\n"
           "  --no-loudness       do not measure, not even for --report (its levels are then null)\n"
           "  --target-lufs L     bring each output to an integrated loudness of L LUFS (EBU R 128), -60..0:\n"
           "                      a first pass measures the processor's output, the second applies one\n"
           "                      exact linear gain after the processor (before dither and encoding)\n"
           "  --max-true-peak DB  with --target-lufs: the true peak stays at or under DB dBTP, -30..0\n"
           "                      (default -1), as measured before encoding (a lossy encoder may add a\n"
           "                      few tenths). Where the gain would put a peak above it, a look-ahead\n"
           "                      true-peak limiter after the gain takes the peak down, and the gain is\n"
           "                      found so that the limited file still reaches the target; the summary\n"
           "                      and the report say how much the limiter took and how often\n"
           "  --no-limiter        with --target-lufs: no limiter; the gain alone, held to the largest that\n"
           "                      keeps the true peak under the ceiling (the summary then says the target\n"
           "                      was not reached)\n"
           "  --album             with --target-lufs: one gain for every file, so their relative levels\n"
           "                      stay as rendered and the album as a whole reaches the target\n"
           "  --block FRAMES      host block size, 1..65536 (default 512)\n"
           "  --rate HZ           sample rate of the demo signal, 8000..768000 (default 48000)\n"
           "  --curve FILE.png    draw the static transfer curve, measured by running the processor\n"
           "  --editor-png FILE   draw the plug-in window as it looks after the render (one input only)\n"
           "  --editor-scale N    draw it as on a display scaled N times, 1 to 4 (default 1; 2 gives 1024 x 1280,\n"
           "                      1.25 gives 640 x 800)\n"
           "  -q, --quiet         print nothing but errors (no progress bar, no summary)\n"
           "  -h, --help          this text\n"
           "  --version           the version of the renderer (the plug-in's own)\n"
           "\n"
           "Numbers are written with a dot (0.5) whatever the locale.\n"
           "Each summary line gives the speed of the whole render and, when measured, the integrated\n"
           "loudness, loudness range, true peak and sample peak (EBU R 128) before -> after.\n"
           "Exit status: 0 done, 1 a file could not be written or a job could not run, 2 a bad option or\n"
           "an input that could not be read (the other inputs are still processed), 128 + N stopped by\n"
           "signal N (Ctrl-C: 130); unfinished files are never left half-written.\n"
           "\n"
           "Examples:\n"
           "  vantorel-render song.flac -o song-levelled.flac --program VocalLeveler\n"
           "  vantorel-render take*.wav -o levelled/ --type flac --bit-depth 16 -j 2 --set dbOutput=+1.5dB\n"
           "  vantorel-render episode*.wav -o podcast/ --type mp3 --set dbInput=+3dB --report levels.json\n"
           "  vantorel-render --program VocalLeveler --target-lufs -16 *.wav -o out/\n"
           "  vantorel-render track*.flac -o master/ --target-lufs -14 --max-true-peak -1 --album\n";
}

// An option given twice keeps its last value, while inputs and --set pairs add up in the order
// given. --help and --version only raise a flag: the walk goes on, and a bad word after them still
// throws.
RenderOptions parseRenderOptions (const juce::StringArray& args)
{
    RenderOptions options;

    for (int i = 0; i < args.size(); ++i)
    {
        // A reference to the word itself, not to position i, so it still names the option in
        // messages after value() has moved i on.
        const auto& arg = args[i];
        // Takes the next word and steps i over it, so the loop does not read it again as an
        // option. Each call consumes one word, so a branch that needs the text twice must store
        // it. The word is taken even when it begins with a dash, which is what lets "--target-lufs
        // -16" work.
        const auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw UsageError ((arg + " needs a value").toStdString());
            return args[++i];
        };

        // The test for unknown options has to stay below the known ones in this chain, since it
        // catches any remaining word with a leading dash. A lone "-" passes it and is taken as an
        // input path.
        if (arg == "-h" || arg == "--help")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else if (arg == "--no-limiter")
            options.limiter = false;
        else if (arg == "--mp3-bitrate")
            options.mp3Bitrate = parseCount (value(), "--mp3-bitrate", 64, 320);
        else if (arg == "-o" || arg == "--output")
        {
            // The text is kept because juce::File drops a closing separator: "out/" and "out" give
            // the same File, and only the flag remembers that a folder was meant.
            const auto path = value();
            options.output = fileArgument (path);
            options.outputNamesFolder = endsWithSeparator (path);
        }
        else if (arg == "--type")
            options.type = parseType (value());
        else if (arg == "--bit-depth")
            options.bitDepth = parseBitDepth (value());
        else if (arg == "-j" || arg == "--jobs")
            options.jobs = parseCount (value(), arg, 1, 256);
        else if (arg == "--program")
            options.program = value();
        else if (arg == "--load-state")
            options.loadState = fileArgument (value());
        else if (arg == "--save-state")
            options.saveState = fileArgument (value());
        else if (arg == "--set")
        {
            const auto assignment = value();
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
            // The "=" needs a test of its own: without one, upToFirstOccurrenceOf returns the
            // whole text, so a bare "dbInput" would pass as an ID.
            if (!assignment.contains ("=") || id.isEmpty())
                throw UsageError (("--set wants ID=VALUE, got '" + assignment + "'").toStdString());
            // Splitting at the first "=" gives "dbInput" and "+3dB" for "dbInput=+3dB"; any later
            // "=" stays in the value. The ID goes along because the units a value may have depend
            // on the parameter.
            options.settings.emplace_back (id, parseSettingValue (id, assignment.fromFirstOccurrenceOf ("=", false, false)));
        }
        else if (arg == "--quality")
        {
            const auto text = value();
            options.quality = number (text, "--quality");
            if (*options.quality < 0.0 || *options.quality > 10.0)
                throw UsageError (("--quality must be within 0 to 10: '" + text + "'").toStdString());
        }
        else if (arg == "--report")
            options.report = fileArgument (value());
        else if (arg == "--target-lufs")
        {
            const auto text = value();
            options.targetLufs = number (text, "--target-lufs");
            if (*options.targetLufs < -60.0 || *options.targetLufs > 0.0)
                throw UsageError (("--target-lufs must be within -60 to 0 LUFS, e.g. -16: '" + text + "'").toStdString());
        }
        else if (arg == "--max-true-peak")
        {
            const auto text = value();
            // Stored only when given, so that the check after the loop can tell an explicit -1
            // from the default ceiling of the same value.
            options.maxTruePeak = number (text, "--max-true-peak");
            if (*options.maxTruePeak < -30.0 || *options.maxTruePeak > 0.0)
                throw UsageError (("--max-true-peak must be within -30 to 0 dBTP, e.g. -1: '" + text + "'").toStdString());
        }
        else if (arg == "--album")
            options.album = true;
        else if (arg == "--loudness")
            options.loudness = true;
        else if (arg == "--no-loudness")
            options.loudness = false;
        else if (arg == "--show-settings")
            options.showSettings = true;
        else if (arg == "--block")
            options.blockSize = parseCount (value(), "--block", 1, 65536);
        else if (arg == "--rate")
            options.demoRate = parseCount (value(), "--rate", 8000, 768000);
        else if (arg == "--curve")
            options.curvePng = fileArgument (value());
        else if (arg == "--editor-png")
            options.editorPng = fileArgument (value());
        else if (arg == "--editor-scale")
        {
            options.editorScale = number (value(), "--editor-scale");
            // Written as a negated "within range" so that a NaN, for which both comparisons are
            // false, would be refused as well. Fractions such as 1.25 are allowed.
            if (!(options.editorScale >= 1.0 && options.editorScale <= 4.0))
                throw UsageError ("--editor-scale must be a number from 1 to 4");
        }
        else if (arg == "--quiet" || arg == "-q")
            options.quiet = true;
        else if (arg.startsWith ("-") && arg != "-")
            throw UsageError (("unknown option '" + arg + "' (see --help)").toStdString());
        else
            options.inputs.push_back (fileArgument (arg));
    }

    if (options.inputs.size() > 1 && options.editorPng != juce::File())
        throw UsageError ("--editor-png draws the window after one render; give one input");
    // These three options only shape a target's gain, so any of them without a target is refused.
    // The message names one culprit: --album first, then --no-limiter, and --max-true-peak only
    // when neither of the others was given.
    if (!options.targetLufs.has_value() && (options.maxTruePeak.has_value() || options.album || !options.limiter))
        throw UsageError (options.album     ? "--album goes with --target-lufs"
                          : options.limiter ? "--max-true-peak goes with --target-lufs"
                                            : "--no-limiter goes with --target-lufs");
    if (options.mp3Bitrate.has_value() && options.quality.has_value())
        throw UsageError ("--mp3-bitrate sets a constant bit rate and --quality a variable one; give one of them");
    // Compares with the default value, so an explicit scale of 1 passes without a picture to draw.
    if (options.editorScale != 1.0 && options.editorPng == juce::File())
        throw UsageError ("--editor-scale goes with --editor-png");
    return options;
}

double truePeakCeiling (const RenderOptions& options) { return options.maxTruePeak.value_or (-1.0); }

bool measuresLoudness (const RenderOptions& options)
{
    // An explicit choice wins either way: --no-loudness with --report gives false. Otherwise one
    // input without a report gives false, and no input at all, the demo, gives true. In renderPass
    // a pass that limits still meters its output when this is false.
    return options.loudness.value_or (options.report != juce::File() || options.inputs.empty());
}
