#pragma once

#include "RuntimeInterfaces.h"

namespace aax
{
/** The library's base of a view object: it keeps the effect-parameters object and the container,
    and lets the plug-in build and tear down its contents as the container comes and goes. */
class EffectGUI : public IEffectGUI
{
public:
    EffectGUI();
    ~EffectGUI() override;

    Result Initialize (IEffectParameters* parameters) override;
    Result Uninitialize() override;
    Result SetViewContainer (IViewContainer* container) override;
    Result ParameterUpdated (const char*) override { return result::success; }

protected:
    /** Builds the view once a container is attached. */
    virtual void CreateViewContainer() = 0;
    /** Tears the view down; derived destructors call it too. */
    virtual void DeleteViewContainer() = 0;

    IEffectParameters* GetEffectParameters() const noexcept { return effectParameters; }
    IViewContainer* GetViewContainer() const noexcept { return viewContainer; }
    void* GetViewContainerPtr() const { return viewContainer != nullptr ? viewContainer->GetPtr() : nullptr; }

private:
    IEffectParameters* effectParameters = nullptr;
    IViewContainer* viewContainer = nullptr;
};
} // namespace aax
