/*
 * Answers the host's module-level calls. The host gets the component ID at index 0, exchanges it
 * for the registration function, and that function hands the host's collection to the plug-in's
 * description callback. Two process-wide atomic counters stand apart from this path: one follows
 * the effect-parameters and view objects alive and decides the unload answer, the other pairs
 * startups with shutdowns.
 */
#include "AaxLibrary.h"

#include <atomic>

namespace aax
{
namespace
{
    std::atomic<int> liveObjects{0};
    std::atomic<int> startups{0};
} // namespace

void noteObjectCreated() noexcept { liveObjects.fetch_add (1); }
void noteObjectDestroyed() noexcept { liveObjects.fetch_sub (1); }
} // namespace aax

aax::Result AAXRegisterPlugin (aax::ICollection* collection)
{
    if (collection == nullptr)
        return aax::result::nullObject;
    return GetEffectDescriptions (collection);
}

aax::Result AAXRegisterComponent (uint32_t index, aax::TypeId* componentID)
{
    if (componentID == nullptr)
        return aax::result::nullObject;
    if (index != 0)
        return aax::result::invalidArgument;
    *componentID = aax::pluginDefinitionID;
    return aax::result::success;
}

aax::Result AAXGetClassFactory (aax::TypeId componentID, aax::RegisterProc* factory)
{
    if (factory == nullptr)
        return aax::result::nullObject;
    if (componentID != aax::pluginDefinitionID)
        return aax::result::invalidArgument;
    *factory = &AAXRegisterPlugin;
    return aax::result::success;
}

aax::Result AAXCanUnloadNow() { return aax::liveObjects.load() == 0 ? aax::result::success : aax::result::stillInUse; }

aax::Result AAXStartup()
{
    aax::startups.fetch_add (1);
    return aax::result::success;
}

aax::Result AAXShutdown()
{
    // Balanced with startups; a shutdown without one is refused.
    int current = aax::startups.load();
    // A failed exchange reloads `current`, so the loop tests the fresh count; two shutdowns racing
    // for a count of 1 end as one success and one refusal.
    while (current > 0)
        if (aax::startups.compare_exchange_weak (current, current - 1))
            return aax::result::success;
    return aax::result::invalidArgument;
}

aax::Result AAXGetSDKVersion (uint64_t* version)
{
    if (version == nullptr)
        return aax::result::nullObject;
    *version = aax::layerVersion;
    return aax::result::success;
}
