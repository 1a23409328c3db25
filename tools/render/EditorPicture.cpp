#include "EditorPicture.h"

#include "OutputFiles.h"
#include "PluginEditor.h"

void writeEditorPicture (const juce::File& target, VantorelAudioProcessor& processor)
{
    writePng (target, renderEditorSnapshot (processor));
}
