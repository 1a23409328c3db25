# Windows targets beside the plug-in: the renderer and the tests that run under Wine. The AAX
# stand-in, the Linux install rules, the Linux test tree and the benchmarks stay on Linux.

add_subdirectory(tools)
if(VANTOREL_BUILD_TESTS)
    enable_testing()
    add_subdirectory(tests/windows)
endif()

# The Standalone's icon (the VST3 needs none, and the framework's icon step for bundles runs a
# Windows command that a cross build lacks).
target_sources(Vantorel_Standalone PRIVATE ${PROJECT_SOURCE_DIR}/packaging/windows/vantorel.rc)
