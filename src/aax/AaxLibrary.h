#pragma once

// The library functions behind the module's exported entry points, and the description callback
// the plug-in supplies.

#include "DescriptionInterfaces.h"

/** Supplied by the plug-in: describes its effects into the host's collection. */
aax::Result GetEffectDescriptions (aax::ICollection* collection);

namespace aax
{
/** The module's one component: its plug-in definition, whose factory is the registration. */
constexpr TypeId pluginDefinitionID = fourCC ("AXpd");
using RegisterProc = Result (*) (ICollection* collection);

/** Objects of the module that are alive; the module may be unloaded only when there are none. */
void noteObjectCreated() noexcept;
void noteObjectDestroyed() noexcept;
} // namespace aax

aax::Result AAXRegisterPlugin (aax::ICollection* collection);
aax::Result AAXRegisterComponent (uint32_t index, aax::TypeId* componentID);
aax::Result AAXGetClassFactory (aax::TypeId componentID, aax::RegisterProc* factory);
aax::Result AAXCanUnloadNow();
aax::Result AAXStartup();
aax::Result AAXShutdown();
aax::Result AAXGetSDKVersion (uint64_t* version);
