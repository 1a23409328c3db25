/*
 * Renders an editor snapshot from the processor's editor context and writes it as a PNG.
 */
#include "EditorPicture.h"

#include "OutputFiles.h"
#include "editor/PluginEditor.h"

void writeEditorPicture (const juce::File& target, VantorelAudioProcessor& processor, double scale)
{
    writePng (target, renderEditorSnapshot (processor.editorContext(), (float) scale));
}
