# velto_add_library(<name> SOURCES <files> [DEPS <targets>])
#   One static library per area; every target sees the source root as its include root.
function(velto_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC Threads::Threads ${ARG_DEPS})
endfunction()

# velto_add_test(<name> SOURCES <files> [DEPS <targets>])
#   A GoogleTest executable beside the code it tests, run through CTest.
function(velto_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE VeltoTestMain GTest::gtest GTest::gmock ${ARG_DEPS})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()

# velto_add_benchmark(<name> SOURCES <files> [DEPS <targets>])
function(velto_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
endfunction()
