#pragma once

#include <initializer_list>

/** Narrows the allocation and lock counters to events that happen inside one loaded module:
    those with a frame of that module on the call stack. A host counting its plug-in's audio call
    so leaves out what its own hosting code does around the call, and can tell the plug-in's own
    code from the framework code linked into it. */
namespace countedmodule
{
/** Counts only inside the loaded object whose path ends with `pathEnding`; nullptr counts
    everything again. False if no such object is loaded. */
bool select (const char* pathEnding);

/** Marks as the plug-in's own code every function of the selected module whose (mangled) name
    contains one of `nameParts`, read from the module's symbol table. Returns how many. */
int markOwnCode (std::initializer_list<const char*> nameParts);

enum class Where
{
    outside,   ///< no frame of the selected module on the stack
    framework, ///< inside the module, but not below any function marked as own code
    ownCode    ///< below a function marked as own code (or no module selected)
};

/** Where the current call stack runs. */
Where locate() noexcept;
} // namespace countedmodule
