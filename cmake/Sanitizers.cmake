# KADRELIO_SANITIZE: our libraries, programs and tests built under AddressSanitizer and UndefinedBehaviorSanitizer,
# with the float-to-integer overflows GCC leaves out of "undefined" and the standard library's bounds checks.
# Undefined behaviour stops the program, so the test that reached it fails.
add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow
                    -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=address,undefined)

# The runtime options, compiled into every program: a test's discovery, the test and the programs it starts run
# with them whatever the environment (ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still override them).
add_library(kad_sanitizer_options OBJECT ${CMAKE_SOURCE_DIR}/tests/sanitizer/SanitizerOptions.c)
target_compile_definitions(kad_sanitizer_options PRIVATE
                           KAD_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp")

# Links the options into every executable defined in a folder and the folders below it.
function(kad_sanitizer_options_into_executables dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_link_libraries(${target} PRIVATE kad_sanitizer_options)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        kad_sanitizer_options_into_executables(${subdir})
    endforeach()
endfunction()

# Called once every target is defined.
function(kad_sanitize_targets)
    kad_sanitizer_options_into_executables(${CMAKE_SOURCE_DIR})
    # The engine loads the server functions into its own process, and the system's gbak and server, which
    # load them too, are not built with AddressSanitizer: a library needing its runtime stops them ("ASan
    # runtime does not come first"). They keep the undefined-behaviour checks, whose runtime loads anywhere.
    foreach(property COMPILE_OPTIONS LINK_OPTIONS)
        get_target_property(options udf_kadrex21 ${property})
        list(TRANSFORM options REPLACE "^-fsanitize=address," "-fsanitize=")
        set_target_properties(udf_kadrex21 PROPERTIES ${property} "${options}")
    endforeach()
    # The test that calls them directly loads a copy built under both.
    add_library(udf_kadrex21_checked MODULE ${CMAKE_SOURCE_DIR}/udf/udf_kadrex21.c)
    target_include_directories(udf_kadrex21_checked PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(udf_kadrex21_checked PRIVATE Firebird::ib_util)
    set_target_properties(udf_kadrex21_checked PROPERTIES
        PREFIX ""
        OUTPUT_NAME udf_kadrex21
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/udf-checked
        C_VISIBILITY_PRESET hidden)
    if(TARGET UdfFunctionsTest)
        target_compile_definitions(UdfFunctionsTest PRIVATE KAD_UDF_LIBRARY="$<TARGET_FILE:udf_kadrex21_checked>")
        add_dependencies(UdfFunctionsTest udf_kadrex21_checked)
    endif()
endfunction()
