// libFuzzer target: any bytes at all handed to the state loader.

#include "plugin/StateBlob.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto request = StateBlob::read (data, (int) size);
    if (request.has_value())
    {
        // Whatever was read must be usable as numbers without tripping the sanitizers.
        volatile double sum = request->enable.value_or (0.0);
        for (const auto& value : request->floats)
            sum = sum + value.value_or (0.0);
    }
    return 0;
}
