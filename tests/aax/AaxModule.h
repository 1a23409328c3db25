#pragma once

#include "aax/AaxLibrary.h"

#include <string>

namespace aaxtest
{
/** The built module, loaded as a host loads it: dlopen, then each entry point by its name. */
class AaxModule
{
public:
    explicit AaxModule (const std::string& path);
    ~AaxModule();
    AaxModule (const AaxModule&) = delete;
    AaxModule& operator= (const AaxModule&) = delete;

    /** Empty when loading worked, else what went wrong. */
    const std::string& error() const noexcept { return loadError; }

    aax::Result (*registerPlugin) (aax::ICollection*) = nullptr;
    aax::Result (*registerComponent) (uint32_t, aax::TypeId*) = nullptr;
    aax::Result (*getClassFactory) (aax::TypeId, aax::RegisterProc*) = nullptr;
    aax::Result (*canUnloadNow)() = nullptr;
    aax::Result (*startup)() = nullptr;
    aax::Result (*shutdown)() = nullptr;
    aax::Result (*getSDKVersion) (uint64_t*) = nullptr;

private:
    template <typename Fn>
    void resolve (Fn& function, const char* name);

    void* handle = nullptr;
    std::string loadError;
};

/** The module the build made, loaded once per test binary. */
AaxModule& builtModule();
} // namespace aaxtest
