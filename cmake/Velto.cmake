# velto_add_library(<name> SOURCES <files> [DEPS <targets>])
#   One static library per area; every target sees the source root as its include root.
function(velto_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC Threads::Threads ${ARG_DEPS})
endfunction()

# velto_test_code_options(<target>)
#   What test code compiles with: the test optimisation level and, when precompiled, the test
#   framework's header. VeltoTestMain owns the precompiled header; every test executable reuses it,
#   so both must see the same flags (the header is only reused when they match).
function(velto_test_code_options name)
    if(VELTO_TEST_OPTIMIZE)
        target_compile_options(${name} PRIVATE ${VELTO_TEST_OPTIMIZE})
    endif()
    if(VELTO_TEST_PCH)
        if(name STREQUAL "VeltoTestMain")
            target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
        else()
            target_precompile_headers(${name} REUSE_FROM VeltoTestMain)
        endif()
    endif()
endfunction()

# velto_add_test(<name> SOURCES <files> [DEPS <targets>])
#   A GoogleTest executable beside the code it tests, run through CTest.
function(velto_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE VeltoTestMain GTest::gtest GTest::gmock ${ARG_DEPS})
    velto_test_code_options(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()

# velto_add_benchmark(<name> SOURCES <files> [DEPS <targets>])
function(velto_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
endfunction()
