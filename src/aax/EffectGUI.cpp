/*
 * Keeps the view's parameters object and container, neither of which it deletes, and turns
 * container changes into build and teardown calls on the derived class.
 */
#include "EffectGUI.h"

#include "AaxLibrary.h"

namespace aax
{
EffectGUI::EffectGUI() { noteObjectCreated(); }
EffectGUI::~EffectGUI() { noteObjectDestroyed(); }

Result EffectGUI::Initialize (IEffectParameters* parameters)
{
    if (parameters == nullptr)
        return result::nullObject;
    effectParameters = parameters;
    return result::success;
}

Result EffectGUI::Uninitialize()
{
    // Detaching comes first, so the teardown can still reach the parameters object.
    SetViewContainer (nullptr);
    effectParameters = nullptr;
    return result::success;
}

Result EffectGUI::SetViewContainer (IViewContainer* container)
{
    if (viewContainer != nullptr)
    {
        // Runs while the old container is still set, so the teardown can use it. Passing the same
        // container again rebuilds the view.
        DeleteViewContainer();
        viewContainer = nullptr;
    }
    if (container != nullptr)
    {
        if (effectParameters == nullptr)
            return result::nullObject;
        viewContainer = container;
        CreateViewContainer();
    }
    return result::success;
}
} // namespace aax
