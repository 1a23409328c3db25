# Windows targets beside the plug-in: the renderer and the tests that run under Wine. The AAX
# stand-in, the Linux install rules, the Linux test tree and the benchmarks stay on Linux.

add_subdirectory(tools)
if(VANTOREL_BUILD_TESTS)
    enable_testing()
    add_subdirectory(tests/windows)
endif()
