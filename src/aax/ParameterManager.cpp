/*
 * Keeps an instance's parameters in the order they were added and routes the plug-in's changes.
 * With automation attached a change becomes a request and the recorded value waits for the host's
 * update; without it the value is stored here. Touch and release are merely passed on, so they do
 * nothing without automation.
 */
#include "ParameterManager.h"

#include <algorithm>
#include <cmath>

namespace aax
{
ParameterManager::Parameter& ParameterManager::AddParameter (std::string id, std::string name, double defaultValue, int32_t numSteps,
                                                             bool automatable)
{
    auto parameter = std::make_unique<Parameter>();
    parameter->id = std::move (id);
    parameter->name = std::move (name);
    parameter->defaultValue = defaultValue;
    parameter->value = defaultValue;
    parameter->numSteps = numSteps;
    parameter->automatable = automatable;
    // Each record has its own heap block, so the returned reference survives later additions that
    // make the vector grow. It ends with RemoveAllParameters.
    parameters.push_back (std::move (parameter));
    return *parameters.back();
}

ParameterManager::Parameter* ParameterManager::GetParameterByIndex (int32_t index) const noexcept
{
    return index >= 0 && index < NumParameters() ? parameters[(size_t) index].get() : nullptr;
}

ParameterManager::Parameter* ParameterManager::GetParameterByID (const char* id) const noexcept
{
    if (id == nullptr)
        return nullptr;
    // Uniqueness is not checked on adding; of two equal IDs the first one added is found.
    const auto found = std::find_if (parameters.begin(), parameters.end(), [id] (const auto& p) { return p->id == id; });
    return found != parameters.end() ? found->get() : nullptr;
}

void ParameterManager::SetValue (Parameter& parameter, double normalisedValue)
{
    // NaN would come out of clamp unchanged, so it is dropped first.
    if (std::isnan (normalisedValue))
        return;
    const auto value = std::clamp (normalisedValue, 0.0, 1.0);
    if (automation != nullptr)
        automation->PostSetValueRequest (parameter.id.c_str(), value);
    else
        parameter.value = value;
}

void ParameterManager::Touch (const Parameter& parameter)
{
    if (automation != nullptr)
        automation->PostTouchRequest (parameter.id.c_str());
}

void ParameterManager::Release (const Parameter& parameter)
{
    if (automation != nullptr)
        automation->PostReleaseRequest (parameter.id.c_str());
}
} // namespace aax
