#pragma once

#include "RuntimeInterfaces.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace aax
{
/** The library's record of an instance's parameters. Changes the plug-in makes go to the host's
    automation; the host's updates set the recorded values. */
class ParameterManager
{
public:
    struct Parameter
    {
        std::string id;
        std::string name;
        double defaultValue = 0.0;
        std::atomic<double> value{0.0}; // host threads read and write it at any time
        int32_t numSteps = 0;
        bool automatable = true;
    };

    void SetAutomationDelegate (IAutomationDelegate* delegate) noexcept { automation = delegate; }

    Parameter& AddParameter (std::string id, std::string name, double defaultValue, int32_t numSteps, bool automatable);
    void RemoveAllParameters() noexcept { parameters.clear(); }

    int32_t NumParameters() const noexcept { return (int32_t) parameters.size(); }
    Parameter* GetParameterByIndex (int32_t index) const noexcept;
    Parameter* GetParameterByID (const char* id) const noexcept;

    /** Asks the host for a new value (clamped to 0..1, NaN ignored); without a host it is set at once. */
    void SetValue (Parameter& parameter, double normalisedValue);
    void Touch (const Parameter& parameter);
    void Release (const Parameter& parameter);

private:
    std::vector<std::unique_ptr<Parameter>> parameters;
    IAutomationDelegate* automation = nullptr;
};
} // namespace aax
