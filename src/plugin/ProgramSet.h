#pragma once

#include "plugin/Parameters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** The five factory programs and the number of the one last chosen. */
class ProgramSet
{
public:
    static constexpr int numPrograms = 5;
    static constexpr int numValues = 15;

    /** Plain 0..1 values in parameter order: input, shape, attack, release, output, pins 1..10. */
    using Values = std::array<float, numValues>;

    /** The parameters a program writes, in the same order as its values. */
    using Targets = std::array<VantorelFloatParameter*, numValues>;

    ProgramSet (const Targets& targets, int initialProgram);

    /** Records the number and, unless recordOnly, writes that program's fifteen values.
        Numbers outside 0..4 are recorded but change nothing. */
    void ChangeProgram (int program, bool recordOnly);

    int getCurrentProgram() const noexcept { return currentProgram.load (std::memory_order_relaxed); }

    /** The program's name; "Default" for any number outside 0..4. */
    static juce::String getProgramName (int program);

private:
    const Targets targets;
    std::atomic<int> currentProgram;
};
