#include "EditorPicture.h"

#include "OutputFiles.h"
#include "PluginEditor.h"

void writeEditorPicture (const juce::File& target, VantorelAudioProcessor& processor, int scale)
{
    writePng (target, renderEditorSnapshot (processor, (float) scale));
}
