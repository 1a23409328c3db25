#include "JackMessages.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace
{
using MessageFunction = void (*) (const char*);
using SetMessageFunction = void (*) (MessageFunction);

std::atomic<bool> holding{false};
std::mutex heldLock;
juce::StringArray held;

// JACK may call from its own threads; a few messages tell the story, the rest repeat it.
void keepMessage (const char* text)
{
    if (!holding.load() || text == nullptr)
        return;
    const std::lock_guard<std::mutex> lock (heldLock);
    if (held.size() < 16)
        held.addIfNotAlreadyThere (juce::String (juce::CharPointer_UTF8 (text)).trim());
}

void routeMessages (MessageFunction function)
{
    // The same library the framework opens later, by the same name: one copy, one set of handlers.
    // It stays loaded, so that the handlers set here outlive this call.
    static void* const jack = dlopen ("libjack.so.0", RTLD_LAZY);
    if (jack == nullptr)
        return;
    for (const char* setter : {"jack_set_error_function", "jack_set_info_function"})
        if (auto set = reinterpret_cast<SetMessageFunction> (dlsym (jack, setter)))
            set (function);
}
} // namespace

JackMessageHold::JackMessageHold()
{
    holding = true;
    routeMessages (keepMessage);
}

JackMessageHold::~JackMessageHold() { holding = false; }

juce::StringArray JackMessageHold::messages() const
{
    const std::lock_guard<std::mutex> lock (heldLock);
    return held;
}
