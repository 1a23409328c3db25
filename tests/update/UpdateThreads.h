#pragma once

#include "update/UpdateCheck.h"

#include <juce_core/juce_core.h>

namespace editortest
{
/** The update check's threads still running, told apart from others by their name. */
inline int updateThreads()
{
    int count = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == UpdateCheck::threadName)
            ++count;
    return count;
}
} // namespace editortest
