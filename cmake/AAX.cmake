# AAX-style host binding: the stand-in for the platform's interface layer and library (src/aax)
# and the plug-in's side of the binding (src/binding), built as a loadable module that exports
# the seven ACF entry points. With the real SDK only src/aax is replaced.

set(VANTOREL_AAX_LAYER_SOURCES
    src/aax/AaxLibrary.cpp
    src/aax/EffectGUI.cpp
    src/aax/EffectParameters.cpp
    src/aax/ParameterManager.cpp)

set(VANTOREL_AAX_BINDING_SOURCES
    src/binding/EffectDescription.cpp
    src/binding/JuceAAX_GUI.cpp
    src/binding/JuceAAX_Processor.cpp
    src/binding/StemFormats.cpp)

# Layer and binding once, for the module and for in-process tests.
add_library(VantorelAAXBinding OBJECT ${VANTOREL_AAX_LAYER_SOURCES} ${VANTOREL_AAX_BINDING_SOURCES})
vantorel_use_shared_code(VantorelAAXBinding)
target_include_directories(VantorelAAXBinding PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_compile_definitions(VantorelAAXBinding PRIVATE VANTOREL_AAX_CATEGORY=${VANTOREL_AAX_CATEGORY})
set_target_properties(VantorelAAXBinding PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

set(VANTOREL_AAX_BUNDLE "${CMAKE_BINARY_DIR}/Vantorel_artefacts/$<CONFIG>/AAX/${VANTOREL_PRODUCT_NAME}.aaxplugin")

add_library(Vantorel_AAX MODULE src/binding/AcfExports.cpp $<TARGET_OBJECTS:VantorelAAXBinding>)
vantorel_use_shared_code(Vantorel_AAX)
target_include_directories(Vantorel_AAX PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
# Only the seven entry points leave the module.
target_link_options(Vantorel_AAX PRIVATE
    "-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/cmake/aax-exports.map"
    "-Wl,--no-undefined")
set_target_properties(Vantorel_AAX PROPERTIES
    OUTPUT_NAME "${VANTOREL_PRODUCT_NAME}"
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${VANTOREL_AAX_BUNDLE}/Contents/${JUCE_TARGET_ARCHITECTURE}-linux"
    LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/aax-exports.map")
add_dependencies(Vantorel_All Vantorel_AAX)
