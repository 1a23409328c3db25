#pragma once

#include "FileIdentity.h"
#include "RenderOptions.h"

#include <functional>

/** One file to render: where from (empty: the demo), where to and as what. */
struct RenderJob
{
    juce::File input;
    juce::File output;
    OutputType type = OutputType::wav;
    BitDepth depth = BitDepth::float32;
    bool depthFromInput = false; ///< no --bit-depth: the input's own, where the type holds it (`depth` for the demo)
};

/** The outputs for the inputs asked for, with their types and bit depths. Throws UsageError for a
    type or bit depth that cannot be written, --quality with no lossy output, an output that is an
    input (by device and inode, however it is spelt), two inputs that would write the same output, two outputs whose names differ only in
   case where `foldsCaseIn` says their folder ignores case, or a side file (--report, --save-state, --curve,
    --editor-png) that is an input, an output or another side file, or has an audio file's name. */
std::vector<RenderJob> planRenders (const RenderOptions& options, const std::function<bool (const juce::File&)>& foldsCaseIn = foldsCase);
