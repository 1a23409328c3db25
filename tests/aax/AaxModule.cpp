/*
 * Opens a shared library and looks up seven exported functions by name, keeping each as a typed
 * pointer. Failures collect as text in loadError, so error() has to be read before any pointer is
 * called.
 */
#include "AaxModule.h"

#include <dlfcn.h>

namespace aaxtest
{
AaxModule::AaxModule (const std::string& path)
{
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        loadError = dlerror();
        return;
    }
    resolve (registerPlugin, "ACFRegisterPlugin");
    resolve (registerComponent, "ACFRegisterComponent");
    resolve (getClassFactory, "ACFGetClassFactory");
    resolve (canUnloadNow, "ACFCanUnloadNow");
    resolve (startup, "ACFStartup");
    resolve (shutdown, "ACFShutdown");
    resolve (getSDKVersion, "ACFGetSDKVersion");
}

// The framework's singletons and thread-local data stay with the process, so the module stays too.
AaxModule::~AaxModule() = default;

template <typename Fn>
void AaxModule::resolve (Fn& function, const char* name)
{
    // A missing name leaves its pointer null; appending lets one run report several.
    if (void* symbol = dlsym (handle, name))
        function = reinterpret_cast<Fn> (symbol);
    else
        loadError += std::string ("missing entry point ") + name + "; ";
}

AaxModule& builtModule()
{
    // Built on the first call and shared afterwards, including a failed load and its error text.
    static AaxModule module (VANTOREL_AAX_MODULE);
    return module;
}
} // namespace aaxtest
