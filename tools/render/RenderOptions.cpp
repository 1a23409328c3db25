#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

namespace
{
double parseNumber (const juce::String& text, const juce::String& what)
{
    const auto trimmed = text.trim();
    char* end = nullptr;
    const auto* start = trimmed.toRawUTF8();
    const double value = std::strtod (start, &end);
    if (trimmed.isEmpty() || end == start || *end != '\0' || !std::isfinite (value))
        throw UsageError ((what + " is not a number: '" + text + "'").toStdString());
    return value;
}

int parseCount (const juce::String& text, const juce::String& what, int minimum, int maximum)
{
    const double value = parseNumber (text, what);
    if (value != std::floor (value) || value < minimum || value > maximum)
        throw UsageError (
            (what + " must be a whole number from " + juce::String (minimum) + " to " + juce::String (maximum) + ": '" + text + "'")
                .toStdString());
    return (int) value;
}

juce::File fileArgument (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); }
} // namespace

juce::String renderUsage()
{
    return "usage: vantorel-render [INPUT.wav] [-o OUTPUT.wav] [--program NAME|N] [--load-state FILE]\n"
           "                       [--set ID=VALUE]... [--save-state FILE] [--block FRAMES] [--rate HZ]\n"
           "                       [--curve CURVE.png] [--editor-png EDITOR.png] [--quiet]\n"
           "\n"
           "Runs audio through the Vantorel processor offline, block by block as a host would.\n"
           "\n"
           "  INPUT.wav           mono or stereo WAV; without it a built-in demo signal is used\n"
           "  -o OUTPUT.wav       processed audio, in the input's sample format (32-bit float for the demo);\n"
           "                      default: INPUT-vantorel.wav, or vantorel-demo.wav for the demo\n"
           "  --program NAME|N    factory program: Default, Gate, VocalLeveler, INVERT, Ducking, or 0..4\n"
           "  --load-state FILE   apply a saved state blob (after --program, before --set)\n"
           "  --set ID=VALUE      set a parameter in its 0..1 form, e.g. dbInput=0.6 or dbEnable=0\n"
           "  --save-state FILE   write the state blob of the settings used\n"
           "  --block FRAMES      host block size, 1..65536 (default 512)\n"
           "  --rate HZ           sample rate of the demo signal (default 48000)\n"
           "  --curve FILE.png    draw the static transfer curve, measured by running the processor\n"
           "  --editor-png FILE   draw the plug-in window as it looks after the render\n"
           "  --quiet             print nothing but errors\n";
}

RenderOptions parseRenderOptions (const juce::StringArray& args)
{
    RenderOptions options;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw UsageError ((arg + " needs a value").toStdString());
            return args[++i];
        };

        if (arg == "-h" || arg == "--help")
            options.help = true;
        else if (arg == "-o" || arg == "--output")
            options.output = fileArgument (value());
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
            if (!assignment.contains ("=") || id.isEmpty())
                throw UsageError (("--set wants ID=VALUE, got '" + assignment + "'").toStdString());
            options.settings.emplace_back (id, parseNumber (assignment.fromFirstOccurrenceOf ("=", false, false), "value of " + id));
        }
        else if (arg == "--block")
            options.blockSize = parseCount (value(), "--block", 1, 65536);
        else if (arg == "--rate")
            options.demoRate = parseCount (value(), "--rate", 8000, 768000);
        else if (arg == "--curve")
            options.curvePng = fileArgument (value());
        else if (arg == "--editor-png")
            options.editorPng = fileArgument (value());
        else if (arg == "--quiet" || arg == "-q")
            options.quiet = true;
        else if (arg.startsWith ("-") && arg != "-")
            throw UsageError (("unknown option '" + arg + "' (see --help)").toStdString());
        else if (options.input != juce::File())
            throw UsageError (("only one input file, got '" + arg + "' too").toStdString());
        else
            options.input = fileArgument (arg);
    }

    if (options.output == juce::File())
        options.output = options.input == juce::File()
                             ? fileArgument ("vantorel-demo.wav")
                             : options.input.getSiblingFile (options.input.getFileNameWithoutExtension() + "-vantorel.wav");

    if (options.input != juce::File() && options.output == options.input)
        throw UsageError ("the output would overwrite the input; choose another -o");

    return options;
}
