#pragma once

#include "plugin/PluginProcessor.h"

/** --editor-png: the plug-in window as it looks now (pins lit by the last block), as a PNG, at
    `scale` physical pixels per window pixel (--editor-scale). */
void writeEditorPicture (const juce::File& target, VantorelAudioProcessor& processor, double scale);
