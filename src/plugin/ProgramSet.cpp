/*
 * Maps a program number to a row of fifteen constants and sends that row to the live parameters. A
 * change records the number first, then writes the values through writeParameter, pairing value
 * and target by index alone. The table never changes after start-up; only the atomic number does,
 * and name lookup needs no instance.
 */
#include "plugin/ProgramSet.h"

#include "engine/EngineMath.h"

namespace
{
/** A program's values for a set of knobs, in parameter order. */
constexpr ProgramSet::Values valuesOf (const vantorel::KnobValues& k)
{
    // The order must match ProgramSet::Targets: an entry moved here would land in another
    // parameter without any compile error.
    return {k.input,   k.shape,   k.attack,  k.release, k.output,  k.pins[0], k.pins[1], k.pins[2],
            k.pins[3], k.pins[4], k.pins[5], k.pins[6], k.pins[7], k.pins[8], k.pins[9]};
}

struct FactoryProgram
{
    const char* name;
    ProgramSet::Values values;
};

// Some values look like misprints (pin 10 equal to pin 9, 0.666 in INVERT): they are the
// sound the programs were voiced with, keep them.
const std::array<FactoryProgram, ProgramSet::numPrograms> factoryPrograms{{
    {"Default", valuesOf (vantorel::KnobValues{})},
    {"Gate", {0.5f, 0.9f, 0.15f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.667f, 0.667f, 0.667f, 0.667f, 0.778f, 0.889f, 0.889f}},
    {"VocalLeveler", {0.5f, 0.9f, 0.2f, 0.15f, 0.5f, 0.1f, 0.34f, 0.58f, 0.778f, 0.778f, 0.778f, 0.778f, 0.778f, 0.778f, 0.778f}},
    {"INVERT", {0.5f, 0.64f, 0.0f, 0.1f, 0.63f, 1.0f, 0.889f, 0.778f, 0.666f, 0.555f, 0.444f, 0.333f, 0.222f, 0.111f, 0.0f}},
    {"Ducking", {0.5f, 0.64f, 0.0f, 0.1f, 0.5f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.889f, 0.0f, 0.0f}},
}};

// Guards each table lookup: -1 and 5 fail here, 0 and 4 pass.
bool isFactoryProgram (int program) { return program >= 0 && program < ProgramSet::numPrograms; }
} // namespace

ProgramSet::ProgramSet (const Targets& targetsToWrite, int initialProgram) : targets (targetsToWrite), currentProgram (initialProgram) {}

void ProgramSet::ChangeProgram (int program, bool recordOnly)
{
    // Stored before the range check, so 7 becomes the current number while all parameters keep
    // their values.
    currentProgram.store (program, std::memory_order_relaxed);

    if (recordOnly || !isFactoryProgram (program))
        return;

    const auto& values = factoryPrograms[(size_t) program].values;
    for (size_t i = 0; i < targets.size(); ++i)
        writeParameter (*targets[i], values[i]);
}

juce::String ProgramSet::getProgramName (int program) { return factoryPrograms[(size_t) (isFactoryProgram (program) ? program : 0)].name; }
