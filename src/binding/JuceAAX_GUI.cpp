/*
 * Shows the processor's editor inside the view the host provides. CreateViewContainer takes the
 * processor from the effect parameters, wraps its editor in a component and attaches that to the
 * host's native view; DeleteViewContainer undoes this. When the editor changes size, the wrapper
 * follows and asks the host to resize its view. That request and GetViewSize both go through
 * convertToHostBounds.
 */
#include "JuceAAX_GUI.h"

#include "JuceAAX_Processor.h"

namespace aaxbinding
{
/** Owns the editor and follows its size. */
struct JuceAAX_GUI::ContentWrapperComponent : public juce::Component
{
    ContentWrapperComponent (JuceAAX_GUI& gui, juce::AudioProcessor& processor) : owner (gui)
    {
        setOpaque (true);
        pluginEditor.reset (processor.createEditorIfNeeded());
        if (pluginEditor != nullptr)
        {
            addAndMakeVisible (pluginEditor.get());
            setBounds (pluginEditor->getLocalBounds());
        }
    }

    ~ContentWrapperComponent() override
    {
        if (pluginEditor != nullptr)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            // The processor has to hear of this while the editor still exists; the unique_ptr
            // deletes it after this body ends.
            pluginEditor->processor.editorBeingDeleted (pluginEditor.get());
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void childBoundsChanged (juce::Component*) override
    {
        if (pluginEditor == nullptr)
            return;
        // The wrapper takes the new size first, because the request to the host reads it from the
        // wrapper. The host's point holds the vertical value first: 600 wide by 400 high is sent
        // as {400, 600}.
        setSize (pluginEditor->getWidth(), pluginEditor->getHeight());
        if (auto* container = owner.GetViewContainer())
            container->SetViewSize (convertToHostBounds ({(float) getHeight(), (float) getWidth()}));
    }

    JuceAAX_GUI& owner;
    std::unique_ptr<juce::AudioProcessorEditor> pluginEditor;
};

JuceAAX_GUI::~JuceAAX_GUI() { DeleteViewContainer(); }

aax::IEffectGUI* JuceAAX_GUI::Create() { return new JuceAAX_GUI(); }

void JuceAAX_GUI::CreateViewContainer()
{
    auto* parameters = dynamic_cast<JuceAAX_Processor*> (GetEffectParameters());
    if (parameters == nullptr)
        return;

    component = std::make_unique<ContentWrapperComponent> (*this, parameters->getPluginInstance());
    if (auto* nativeParent = GetViewContainerPtr())
    {
        component->setVisible (true);
        component->addToDesktop (0, nativeParent);
    }
}

void JuceAAX_GUI::DeleteViewContainer()
{
    if (component != nullptr)
    {
        component->removeFromDesktop();
        component = nullptr;
    }
}

aax::Result JuceAAX_GUI::GetViewSize (aax::Point* viewSize) const
{
    if (viewSize == nullptr || component == nullptr)
        return aax::result::nullObject;
    *viewSize = convertToHostBounds ({(float) component->getHeight(), (float) component->getWidth()});
    return aax::result::success;
}

aax::Point JuceAAX_GUI::convertToHostBounds (aax::Point pluginSize)
{
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    if (juce::approximatelyEqual (scale, 1.0f))
        return pluginSize;
    // At a desktop scale of 1.5, {400, 600} becomes {600, 900}.
    return {pluginSize.vert * scale, pluginSize.horz * scale};
}
} // namespace aaxbinding
