#include "JackMessages.h"

// The framework probes no JACK server on Windows.
JackMessageHold::JackMessageHold() = default;
JackMessageHold::~JackMessageHold() = default;
juce::StringArray JackMessageHold::messages() const { return {}; }
