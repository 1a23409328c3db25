#pragma once

#include "AudioFile.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

/** A mistake in what the user asked for; its message is one line. */
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** Everything the command line asks for, checked but not yet acted upon. */
struct RenderOptions
{
    std::vector<juce::File> inputs;                        ///< none: the built-in demo signal
    juce::File output;                                     ///< a file, or a folder for several inputs
    bool outputNamesFolder = false;                        ///< -o ended with '/'
    std::optional<OutputType> type;                        ///< --type: output type for a folder or default names
    std::optional<BitDepth> bitDepth;                      ///< --bit-depth; otherwise per output type
    int jobs = 0;                                          ///< files processed at once; 0: one per core
    std::optional<juce::String> program;                   ///< factory program by name or number
    juce::File loadState;                                  ///< state blob applied after the program
    std::vector<std::pair<juce::String, double>> settings; ///< --set ID=VALUE, in order
    juce::File saveState;                                  ///< blob of the settings used
    std::optional<double> quality;                         ///< --quality for the lossy types, 0..10
    juce::File report;                                     ///< --report: JSON figures of every file
    bool showSettings = false;                             ///< print the settings used and exit
    std::optional<bool> loudness;                          ///< --loudness / --no-loudness; unset: see measuresLoudness
    std::optional<double> targetLufs;                      ///< --target-lufs: integrated loudness each output (or the album) is brought to
    std::optional<double> maxTruePeak;                     ///< --max-true-peak: ceiling in dBTP for the normalising gain
    bool album = false;                                    ///< --album: one gain for every file of the run
    bool limiter = true;                                   ///< --no-limiter: the target's gain alone, held back by the ceiling
    std::optional<int> mp3Bitrate;                         ///< --mp3-bitrate: constant bit rate in kbit/s
    int blockSize = 512;
    double demoRate = 48000.0;
    juce::File curvePng;
    juce::File editorPng;
    double editorScale = 1.0; ///< --editor-scale: physical pixels per window pixel of the editor picture
    bool quiet = false;
    bool help = false;
    bool version = false;
};

/** Parses arguments (without the program name). Throws UsageError on anything it cannot use. */
RenderOptions parseRenderOptions (const juce::StringArray& args);

juce::String renderUsage();

/** The true-peak ceiling of a normalising gain: as asked, else -1 dBTP. */
double truePeakCeiling (const RenderOptions& options);

/** Whether the meters run: as asked, else for a report or the demo. They cost several times the
    rest of a long render, so a plain render of files does not pay for figures nobody asked for. */
bool measuresLoudness (const RenderOptions& options);
