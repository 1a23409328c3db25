#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The built-in demo: eight seconds of stereo with quiet and loud passages, plucked notes and
    drum-like hits, so every band and the ceiling stage get work. Same samples on every run. */
juce::AudioBuffer<float> makeDemoSignal (double sampleRate);
