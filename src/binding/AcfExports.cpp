// The module's entry points. Each forwards to the library; nothing may unwind into the host.

#include "aax/AaxLibrary.h"

// C linkage keeps the names unmangled and default visibility keeps them exported even when the
// build hides symbols, so the host can find them by name.
#define VANTOREL_ACF_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
// The call runs inside the try block, so an exception of any type becomes the result "unexpected",
// while a result the library returns passes through unchanged. The lambdas below may capture by
// reference because they run before guarded returns.
template <typename Call>
aax::Result guarded (Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return aax::result::unexpected;
    }
}
} // namespace

VANTOREL_ACF_EXPORT aax::Result ACFRegisterPlugin (aax::ICollection* collection)
{
    return guarded ([&] { return AAXRegisterPlugin (collection); });
}

VANTOREL_ACF_EXPORT aax::Result ACFRegisterComponent (uint32_t index, aax::TypeId* componentID)
{
    return guarded ([&] { return AAXRegisterComponent (index, componentID); });
}

VANTOREL_ACF_EXPORT aax::Result ACFGetClassFactory (aax::TypeId componentID, aax::RegisterProc* factory)
{
    return guarded ([&] { return AAXGetClassFactory (componentID, factory); });
}

VANTOREL_ACF_EXPORT aax::Result ACFCanUnloadNow()
{
    return guarded ([] { return AAXCanUnloadNow(); });
}

VANTOREL_ACF_EXPORT aax::Result ACFStartup()
{
    return guarded ([] { return AAXStartup(); });
}

VANTOREL_ACF_EXPORT aax::Result ACFShutdown()
{
    return guarded ([] { return AAXShutdown(); });
}

VANTOREL_ACF_EXPORT aax::Result ACFGetSDKVersion (uint64_t* version)
{
    return guarded ([&] { return AAXGetSDKVersion (version); });
}
