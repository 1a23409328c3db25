#pragma once

#include "RenderOptions.h"

/** One file to render: where from (empty: the demo), where to and as what. */
struct RenderJob
{
    juce::File input;
    juce::File output;
    OutputType type = OutputType::wav;
    BitDepth depth = BitDepth::float32;
};

/** The outputs for the inputs asked for, with their types and bit depths. Throws UsageError for a
    type or bit depth that cannot be written, --quality with no lossy output, an output that is an
    input (by device and inode, however it is spelt), or two inputs that would write the same output. */
std::vector<RenderJob> planRenders (const RenderOptions& options);
