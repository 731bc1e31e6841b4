# Build functions. Every library is declared in the layer table (Layers.txt at the source root):
# its folders, what it uses (public and private), what its tests may use and how it is linked.
# velto_add_library links a library from its row; nothing else names a library's dependencies.

# Packages the table names.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELTO_LZ4 REQUIRED IMPORTED_TARGET GLOBAL liblz4)
pkg_check_modules(VELTO_LZMA REQUIRED IMPORTED_TARGET GLOBAL liblzma)
pkg_check_modules(VELTO_GC REQUIRED IMPORTED_TARGET GLOBAL bdw-gc)
pkg_check_modules(VELTO_EGL REQUIRED IMPORTED_TARGET GLOBAL egl)
pkg_check_modules(VELTO_GLESV2 REQUIRED IMPORTED_TARGET GLOBAL glesv2)
# GLU: its polygon tessellator triangulates the tight sprite meshes.
pkg_check_modules(VELTO_GLU REQUIRED IMPORTED_TARGET GLOBAL glu)
# FreeType: faces and glyph rasterisation of the fonts.
pkg_check_modules(VELTO_FREETYPE REQUIRED IMPORTED_TARGET GLOBAL freetype2)
pkg_check_modules(VELTO_SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
# Xlib: the shell's handler of the window system's errors (a window destroyed under the player).
pkg_check_modules(VELTO_X11 REQUIRED IMPORTED_TARGET GLOBAL x11)
pkg_check_modules(VELTO_PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
pkg_check_modules(VELTO_JPEG REQUIRED IMPORTED_TARGET GLOBAL libjpeg)
pkg_check_modules(VELTO_ZLIB REQUIRED IMPORTED_TARGET GLOBAL zlib)
# The ASTC library ships no pkg-config file: its header and shared library, found directly.
find_path(VELTO_ASTCENC_INCLUDE_DIR astcenc.h REQUIRED)
find_library(VELTO_ASTCENC_LIBRARY astcenc REQUIRED)
add_library(Velto::ASTCENC UNKNOWN IMPORTED GLOBAL)
set_target_properties(Velto::ASTCENC PROPERTIES IMPORTED_LOCATION "${VELTO_ASTCENC_LIBRARY}" INTERFACE_INCLUDE_DIRECTORIES "${VELTO_ASTCENC_INCLUDE_DIR}")
pkg_check_modules(VELTO_CURL REQUIRED IMPORTED_TARGET GLOBAL libcurl)
pkg_check_modules(VELTO_SSL REQUIRED IMPORTED_TARGET GLOBAL libssl libcrypto)
pkg_check_modules(VELTO_MHD REQUIRED IMPORTED_TARGET GLOBAL libmicrohttpd)
# mbedtls ships no pkg-config file: its X.509 and crypto libraries as one imported target.
find_library(VELTO_MBEDX509_LIBRARY mbedx509 REQUIRED)
find_library(VELTO_MBEDCRYPTO_LIBRARY mbedcrypto REQUIRED)
add_library(Velto::MbedTLS INTERFACE IMPORTED GLOBAL)
set_target_properties(Velto::MbedTLS PROPERTIES INTERFACE_LINK_LIBRARIES "${VELTO_MBEDX509_LIBRARY};${VELTO_MBEDCRYPTO_LIBRARY}")
pkg_check_modules(VELTO_BULLET REQUIRED IMPORTED_TARGET GLOBAL bullet)
# FFmpeg: the media kit's demuxers, decoders and scalers, and the test clips' encoders.
pkg_check_modules(VELTO_FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libswscale libswresample libavutil)
# ENet: the reliable-UDP connections under the peer transport.
pkg_check_modules(VELTO_ENET REQUIRED IMPORTED_TARGET GLOBAL libenet)
# Desktop notifications, and the bus library the notification tests' recording service uses.
pkg_check_modules(VELTO_NOTIFY REQUIRED IMPORTED_TARGET GLOBAL libnotify)
pkg_check_modules(VELTO_GIO REQUIRED IMPORTED_TARGET GLOBAL gio-2.0)
# SDL's flags define _REENTRANT, which the C library has long ignored (the compilers' default feature
# level already covers threads). Only the files of libraries that use SDL would carry it, and GCC then
# refuses the precompiled standard headers, built without it, for those files.
# The bus libraries' flags carry -pthread, the same for the compiler (the link keeps it).
foreach(velto_package PkgConfig::VELTO_SDL2 PkgConfig::VELTO_NOTIFY PkgConfig::VELTO_GIO)
    get_target_property(velto_package_options ${velto_package} INTERFACE_COMPILE_OPTIONS)
    if(velto_package_options)
        list(REMOVE_ITEM velto_package_options -D_REENTRANT -pthread)
        set_target_properties(${velto_package} PROPERTIES INTERFACE_COMPILE_OPTIONS "${velto_package_options}")
    endif()
endforeach()

# Reads the table into VELTO_LAYER_<name>_{PUBLIC,PRIVATE,TESTS,FLAGS} and VELTO_LAYER_LIBRARIES.
function(velto_read_layer_table file)
    # A changed table configures the build again (the links follow it).
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    file(STRINGS "${file}" lines)
    set(libraries "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "#.*$" "" line "${line}")
        string(STRIP "${line}" line)
        if(line STREQUAL "")
            continue()
        endif()
        # Columns are separated by '|'; a list inside a column by spaces.
        string(REPLACE ";" "" line "${line}")
        string(REPLACE "|" ";" columns "${line}")
        list(LENGTH columns count)
        if(NOT count EQUAL 6)
            message(FATAL_ERROR "${file}: a row needs 6 columns separated by '|': ${line}")
        endif()
        set(index 0)
        foreach(column IN ITEMS NAME PATHS PUBLIC PRIVATE TESTS FLAGS)
            list(GET columns ${index} value)
            string(STRIP "${value}" value)
            separate_arguments(value UNIX_COMMAND "${value}")
            set(row_${column} "${value}")
            math(EXPR index "${index} + 1")
        endforeach()
        list(APPEND libraries ${row_NAME})
        foreach(column IN ITEMS PUBLIC PRIVATE TESTS FLAGS)
            set(VELTO_LAYER_${row_NAME}_${column} "${row_${column}}" PARENT_SCOPE)
        endforeach()
    endforeach()
    set(VELTO_LAYER_LIBRARIES "${libraries}" PARENT_SCOPE)
endfunction()

velto_read_layer_table("${PROJECT_SOURCE_DIR}/Layers.txt")

# The table's order for the engine's layer registry (Runtime/Utilities/LayerRegistry.h): the
# installers of the registered libraries run in it, bottom first. Rewritten only when it changes.
set(velto_layer_table "// Written by the build from Layers.txt: the libraries in table order, bottom first.\n#pragma once\nstatic const char* const kVeltoLayerTable[] = {\n")
foreach(library IN LISTS VELTO_LAYER_LIBRARIES)
    string(APPEND velto_layer_table "    \"${library}\",\n")
endforeach()
string(APPEND velto_layer_table "};\n")
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/Generated/VeltoLayerTable.h" CONTENT "${velto_layer_table}" @ONLY)

# The libraries the player links: every row flagged 'player'.
set(VELTO_PLAYER_LIBRARIES "")
foreach(library IN LISTS VELTO_LAYER_LIBRARIES)
    if("player" IN_LIST VELTO_LAYER_${library}_FLAGS)
        list(APPEND VELTO_PLAYER_LIBRARIES ${library})
    endif()
endforeach()

# Libraries flagged 'whole' in the table are linked whole into every executable that uses them, so
# start-up registrations in files nothing else references are never dropped by the linker. Each is
# loaded whole once per executable (twice would define everything twice); libraries link each other
# plainly. Shared libraries (VELTO_SHARED_LIBS) are loaded whole anyway; only the static test
# libraries among them are linked whole then.
function(velto_link_whole target)
    set(work ${ARGN})
    set(seen "")
    set(packages "")
    while(work)
        list(POP_FRONT work item)
        if(item IN_LIST seen)
            continue()
        endif()
        if(NOT item IN_LIST VELTO_LAYER_LIBRARIES)
            list(APPEND packages ${item})
            continue()
        endif()
        list(APPEND seen ${item})
        list(APPEND work ${VELTO_LAYER_${item}_PUBLIC} ${VELTO_LAYER_${item}_PRIVATE})
    endwhile()
    if(VELTO_SHARED_LIBS)
        # A shared library is loaded whole, so every registration in it runs. An executable links
        # all that its libraries use, as it would with static libraries, so that its own files may
        # call what their libraries use privately.
        list(REMOVE_DUPLICATES packages)
        target_link_libraries(${target} PRIVATE ${seen} ${packages})
    endif()
    # One option group for all of them: CMake drops repeated link options, so a second
    # "--whole-archive" of its own would vanish and its archive be linked plainly.
    set(archives "")
    foreach(item IN LISTS seen)
        if(VELTO_SHARED_LIBS AND VELTO_LINK_STATIC_ENGINE AND NOT "test" IN_LIST VELTO_LAYER_${item}_FLAGS)
            # The same objects as the shared library, from a static archive of them, whole, as the
            # shared library would be loaded.
            get_target_property(type ${item} TYPE)
            if(type STREQUAL "SHARED_LIBRARY")
                if(NOT TARGET ${item}Archive)
                    add_library(${item}Archive STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:${item}>)
                endif()
                string(APPEND archives " $<TARGET_FILE:${item}Archive>")
                add_dependencies(${target} ${item}Archive)
            endif()
            continue()
        endif()
        if(VELTO_SHARED_LIBS AND NOT "test" IN_LIST VELTO_LAYER_${item}_FLAGS)
            continue()
        endif()
        if("whole" IN_LIST VELTO_LAYER_${item}_FLAGS OR (VELTO_LINK_WHOLE_PLAYER AND "player" IN_LIST VELTO_LAYER_${item}_FLAGS))
            string(APPEND archives " $<TARGET_FILE:${item}>")
            add_dependencies(${target} ${item})
        endif()
    endforeach()
    if(archives)
        target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive${archives} -Wl,--no-whole-archive")
    endif()
    if(VELTO_SHARED_LIBS AND VELTO_LINK_STATIC_ENGINE)
        # Every engine symbol is then defined in the executable itself, so the shared libraries it
        # names through its targets are left out of it (the system libraries it uses stay).
        target_link_options(${target} PRIVATE -Wl,--as-needed)
    endif()
endfunction()

# velto_link_player(<target> [<more libraries>])
#   Links every library flagged 'player' in the layer table into the target, whole: their layer
#   registrations (installer, start-up, clean-up) are reached only through static registration.
#   VELTO_LINK_STATIC_ENGINE, set by the caller in a build of shared engine libraries, links the
#   engine's libraries into the target from static archives of their objects instead (nothing is
#   compiled twice).
function(velto_link_player target)
    target_link_libraries(${target} PRIVATE ${VELTO_PLAYER_LIBRARIES} ${ARGN})
    set(VELTO_LINK_WHOLE_PLAYER ON)
    velto_link_whole(${target} ${VELTO_PLAYER_LIBRARIES} ${ARGN})
endfunction()

# The standard library headers most engine files use. In C++20 each of them costs tens of thousands of
# lines; precompiled once, they cost a third of an engine file's compile time less. The list holds
# standard headers only, so an engine file still has to include every engine header it uses (a
# build with VELTO_STD_PCH=OFF shows a missing standard include as well).
set(VELTO_STD_PCH_HEADERS
    <algorithm> <atomic> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex> <string>
    <unordered_map> <vector>)
if(VELTO_STD_PCH)
    add_library(VeltoStdHeaders STATIC ${PROJECT_SOURCE_DIR}/cmake/StdHeaders.cpp)
    target_precompile_headers(VeltoStdHeaders PRIVATE ${VELTO_STD_PCH_HEADERS})
endif()

# velto_std_headers(<target>): the target's files compile with the precompiled standard headers.
function(velto_std_headers target)
    if(VELTO_STD_PCH)
        target_precompile_headers(${target} REUSE_FROM VeltoStdHeaders)
    endif()
endfunction()

# velto_add_library(<name> [SOURCES <files>])
#   One static library per row of the layer table, linked from its row. More sources may be added
#   with target_sources.
function(velto_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    if(NOT name IN_LIST VELTO_LAYER_LIBRARIES)
        message(FATAL_ERROR "${name} is not in the layer table (Layers.txt)")
    endif()
    if(VELTO_SHARED_LIBS AND NOT "test" IN_LIST VELTO_LAYER_${name}_FLAGS)
        # Test libraries stay static: the harnesses carry the test framework, whose globals must
        # exist once in a process, not once in the executable and again in a shared library.
        add_library(${name} SHARED ${ARG_SOURCES})
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${VELTO_LAYER_${name}_PUBLIC} PRIVATE ${VELTO_LAYER_${name}_PRIVATE})
    # Test support libraries (the writers, the content builder) compile like the engine, so with the
    # same precompiled standard headers. The harnesses' own options (velto_test_support_options)
    # replace them where the harnesses compile like the tests.
    velto_std_headers(${name})
endfunction()

# velto_test_code_options(<target>)
#   What test executables compile with: the test optimisation level and, when precompiled, the test
#   framework's header with the standard headers the engine's and the tests' files use most, which
#   VeltoTestHeaders owns and every test executable reuses (it is only reused where the flags match).
#   Parsed in every test executable, the standard headers took about a fifth of its compile time in
#   the normal build and a twentieth in the sanitizer build; a test file still includes every engine
#   header it uses.
# In a sanitizer build the tests' own code leaves out the checks on every pointer use (null,
# alignment, pointer overflow): they cost the test executables a sixth of their compile time, a null
# or stray pointer in a test still faults, and the engine's code keeps every check. The dynamic-type
# checks of member calls, casts and calls through function pointers (vptr, function) go too: they
# cost the largest test units another sixth, and every cast and call inside the engine's own code is
# still checked. It also leaves
# out the address sanitizer's use-after-scope poisoning of its locals, which costs about a sixth of
# what remains (every local whose address is taken is poisoned and unpoisoned around its scope): a
# test's locals are read only while they live, and the engine's code keeps the check on its own.
set(VELTO_TEST_SANITIZE_OPTIONS -fno-sanitize=null,alignment,pointer-overflow,vptr,function -fno-sanitize-address-use-after-scope)

if(VELTO_TEST_PCH)
    add_library(VeltoTestHeaders STATIC ${PROJECT_SOURCE_DIR}/cmake/TestHeaders.cpp)
    target_link_libraries(VeltoTestHeaders PRIVATE GTest::gtest GTest::gmock)
    if(VELTO_TEST_OPTIMIZE)
        target_compile_options(VeltoTestHeaders PRIVATE ${VELTO_TEST_OPTIMIZE})
    endif()
    if(VELTO_TEST_DEBUG_FLAG)
        target_compile_options(VeltoTestHeaders PRIVATE ${VELTO_TEST_DEBUG_FLAG})
    endif()
    if(VELTO_SANITIZE)
        target_compile_options(VeltoTestHeaders PRIVATE ${VELTO_TEST_SANITIZE_OPTIONS})
    endif()
    target_precompile_headers(VeltoTestHeaders PRIVATE <gtest/gtest.h> ${VELTO_STD_PCH_HEADERS}
        <chrono> <cstdio> <cstdlib> <limits> <set> <thread> <utility>)
endif()

function(velto_test_code_options name)
    if(VELTO_TEST_OPTIMIZE)
        target_compile_options(${name} PRIVATE ${VELTO_TEST_OPTIMIZE})
    endif()
    if(VELTO_TEST_DEBUG_FLAG)
        target_compile_options(${name} PRIVATE ${VELTO_TEST_DEBUG_FLAG})
    endif()
    if(VELTO_SANITIZE)
        target_compile_options(${name} PRIVATE ${VELTO_TEST_SANITIZE_OPTIONS})
    endif()
    if(VELTO_TEST_PCH)
        target_precompile_headers(${name} REUSE_FROM VeltoTestHeaders)
    endif()
endfunction()

# velto_test_support_options(<target>)
#   What the harness and the test support libraries compile with. Benchmarks link them too, and an
#   executable takes each inline function and template instance from the first object that defines
#   it: where benchmarks are built to be run, they compile like the engine, so that no benchmark runs
#   engine code compiled at the test optimisation level. Elsewhere they compile like the tests.
function(velto_test_support_options name)
    if(VELTO_BUILDS_BENCHMARKS AND NOT VELTO_BENCHMARKS_COMPILE_ONLY)
        velto_std_headers(${name})
    else()
        velto_test_code_options(${name})
    endif()
endfunction()

# velto_add_test(<name> LIBRARY <library> SOURCES <files> [DEPS <targets>] [LAUNCHER <command>] [PLAYER]
#                [GROUPED] [IN <test group executable>])
#   The GoogleTest executable of one library's tests: it links the library, what the table lets its
#   tests use, any extra DEPS (test support targets of the same area) and the harness, whose main
#   starts the engine once and resets it after every test. ctest runs the executable whole, as one
#   test. PLAYER also links every library the player links, as the player does. LAUNCHER runs the
#   executable through a command (an X server's wrapper). GROUPED executables hold the files of
#   several test groups (each file's own player, for instance, which only one process may start):
#   ctest runs each group as a test of its own (velto_add_test_entry), never the executable whole.
#   IN puts the files into a test group executable of the same library (velto_add_test_group) instead
#   of an executable of their own: ctest still runs them as the test <name>, in a process of their own
#   that runs only their tests and starts only the environments their files add.
function(velto_add_test name)
    cmake_parse_arguments(ARG "PLAYER;GROUPED" "LIBRARY;IN" "SOURCES;DEPS;LAUNCHER" ${ARGN})
    if(NOT ARG_LIBRARY OR NOT ARG_LIBRARY IN_LIST VELTO_LAYER_LIBRARIES)
        message(FATAL_ERROR "velto_add_test(${name}): LIBRARY must name a library of the layer table")
    endif()
    if(ARG_IN)
        velto_add_test_in_group(${name} ${ARG_IN} "${ARG_LIBRARY}" "${ARG_SOURCES}" "${ARG_DEPS}")
        if(ARG_PLAYER OR ARG_GROUPED OR ARG_LAUNCHER)
            message(FATAL_ERROR "velto_add_test(${name}): a test IN a group takes no PLAYER, GROUPED or LAUNCHER")
        endif()
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    set(items ${ARG_LIBRARY} ${VELTO_LAYER_${ARG_LIBRARY}_TESTS})
    if(ARG_PLAYER)
        # The player's libraries, linked as the player links them (its engine, as main starts it).
        list(APPEND items ${VELTO_PLAYER_LIBRARIES})
        set(VELTO_LINK_WHOLE_PLAYER ON)
    endif()
    target_link_libraries(${name} PRIVATE VeltoTestHarness GTest::gtest GTest::gmock ${items} ${ARG_DEPS})
    velto_link_whole(${name} ${items})
    velto_test_code_options(${name})
    if(VELTO_TEST_UNITY)
        # One translation unit per executable: the test framework's templates are instantiated once
        # instead of once per file. Every file still compiles on its own in a build without it.
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    endif()
    if(ARG_GROUPED)
        set_property(TARGET ${name} PROPERTY VELTO_TEST_LAUNCHER "${ARG_LAUNCHER}")
        set_property(TARGET ${name} PROPERTY VELTO_TEST_SOURCES "${ARG_SOURCES}")
        # Once every entry is declared: each file with tests belongs to one.
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL velto_check_test_entries ${name} \"${CMAKE_CURRENT_SOURCE_DIR}\")")
        return()
    endif()
    velto_leaves_out_test(${name} left_out)
    if(left_out)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    if(ARG_LAUNCHER)
        add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    velto_test_properties(${name} ${name})
endfunction()

# velto_add_test_group(<executable> LIBRARY <library> [DEPS <targets>])
#   One test executable for the tests of several groups of one library's tests (velto_add_test ... IN
#   <executable>). Each group compiled and linked an executable of its own, parsing the same engine
#   headers and compiling the same templates and inline functions again and again: a group's files
#   cost the build about a third of that together with the others (the render loops' sixteen groups:
#   40 compile seconds alone, 12 in one unit, and fifteen links fewer). ctest still runs every group as
#   a test of its own, by its name, in a process of its own: its tests only (its files' suites,
#   --gtest_filter), and of the environments the executable's files add only those its own files add
#   (--velto_test_files and --velto_group_files, read by the harness), as in an executable of the
#   group's own; environments of linked test support libraries start as they always do. A suite belongs to one group; names in the files'
#   anonymous namespaces are unique across the executable's files, as in a library's unity units.
function(velto_add_test_group name)
    cmake_parse_arguments(ARG "" "LIBRARY" "DEPS" ${ARGN})
    velto_add_test(${name} LIBRARY ${ARG_LIBRARY} GROUPED DEPS ${ARG_DEPS})
    set_property(TARGET ${name} PROPERTY VELTO_TEST_LIBRARY ${ARG_LIBRARY})
endfunction()

# The files of one group of tests (velto_add_test ... IN), into their group executable, and the test
# that runs them.
function(velto_add_test_in_group name executable library sources deps)
    if(NOT TARGET ${executable})
        message(FATAL_ERROR "velto_add_test(${name}): ${executable} is not a test group (velto_add_test_group)")
    endif()
    get_target_property(group_library ${executable} VELTO_TEST_LIBRARY)
    if(NOT group_library STREQUAL library)
        message(FATAL_ERROR "velto_add_test(${name}): the group ${executable} holds the tests of ${group_library}, not ${library}")
    endif()
    get_target_property(taken ${executable} VELTO_TEST_SOURCES)
    set(new_sources "")
    set(test_files "")
    set(paths "")
    foreach(file IN LISTS sources)
        if(NOT file IN_LIST taken)
            list(APPEND new_sources ${file})
        endif()
        get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${path}")
        list(APPEND paths "${path}")
        if(file MATCHES "\\.cpp$")
            file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/${file}" lines REGEX "^[ \t]*TEST(_F|_P)?\\(")
            if(lines)
                list(APPEND test_files ${file})
            endif()
        endif()
    endforeach()
    target_sources(${executable} PRIVATE ${new_sources})
    set_property(TARGET ${executable} APPEND PROPERTY VELTO_TEST_SOURCES ${new_sources})
    if(deps)
        target_link_libraries(${executable} PRIVATE ${deps})
    endif()
    set_property(TARGET ${executable} APPEND PROPERTY VELTO_TEST_GROUP_FILES ${paths})
    # The files of every group, read when the build is generated, once every group is in.
    string(JOIN ":" files_option ${paths})
    velto_add_test_entry(${name} EXECUTABLE ${executable} SOURCES ${test_files}
        ARGS --velto_test_files=${files_option} "--velto_group_files=$<JOIN:$<TARGET_PROPERTY:${executable},VELTO_TEST_GROUP_FILES>,:>")
endfunction()

# velto_game_process_tests(<test>...): the tests that play the game's bundles in the real player and
#   check the game (its screens, rules, runs and saves), not the engine: the same checks pass or fail
#   in either build, so where the sanitizer build runs them too (VELTO_GAME_TESTS_IN_SANITIZER_BUILD)
#   they run there alone, with the memory checked as well. Declared before the tests themselves. The
#   engine's unit and process tests, and the engine's own behaviour on the game's bundle, run in both.
function(velto_game_process_tests)
    set_property(GLOBAL APPEND PROPERTY VELTO_GAME_PROCESS_TESTS ${ARGN})
endfunction()

# Whether this build leaves the test to the sanitizer build (velto_game_process_tests): ON or OFF.
function(velto_leaves_out_test name out)
    set(left_out OFF)
    if(VELTO_GAME_TESTS_IN_SANITIZER_BUILD AND NOT VELTO_SANITIZE)
        get_property(game_tests GLOBAL PROPERTY VELTO_GAME_PROCESS_TESTS)
        if(name IN_LIST game_tests)
            set(left_out ON)
        endif()
    endif()
    set(${out} ${left_out} PARENT_SCOPE)
endfunction()

# velto_registered_tests(<variable> <test>...): those of the tests this build registers (the others
# are left to the sanitizer build), for their properties.
function(velto_registered_tests out)
    set(registered "")
    foreach(test IN LISTS ARGN)
        velto_leaves_out_test(${test} left_out)
        if(NOT left_out)
            list(APPEND registered ${test})
        endif()
    endforeach()
    set(${out} ${registered} PARENT_SCOPE)
endfunction()

# velto_test_properties(<test> <executable>): what every test runs with.
function(velto_test_properties name executable)
    # A guard against a hung test only, as long as CI gives its whole run: on a loaded machine the
    # longest process tests (the Metal runs of every bundle, the sanitizer build's players) take
    # well over half an hour, and a shorter guard failed tests that were only slow.
    set_tests_properties(${name} PROPERTIES TIMEOUT 5400)
    # Mesa's software rasteriser draws on the calling thread, in the test and in every player it
    # starts: its pool of one thread per core drew the same pixels for about a third more processor
    # time, which a build on few cores pays in full.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "LP_NUM_THREADS=set:0")
    if(VELTO_SANITIZE)
        # Every sanitizer test runs under an allocation limit: a reader that allocates what damaged
        # input claims, instead of what the input can hold, aborts the test rather than passing
        # slowly. No test needs a single allocation near the limit. The options are appended to
        # whatever ASAN_OPTIONS the caller sets (later options win, ':' separates them).
        set(asan_options "max_allocation_size_mb=${VELTO_TEST_MAX_ALLOCATION_MB}")
        # The leak check does not follow the dynamic TLS blocks of libraries loaded at run time:
        # in a player that has loaded many of them (the GL driver, the TLS and audio libraries)
        # its record of those blocks went stale now and then, and the checker's own thread
        # crashed at exit reading a bogus block.
        string(APPEND asan_options ":intercept_tls_get_addr=0")
        if(NOT executable IN_LIST VELTO_TESTS_OF_FAILING_ALLOCATIONS)
            string(APPEND asan_options ":allocator_may_return_null=0")
        endif()
        # The leak check skips what system libraries keep and never give back (the TLS library's
        # per-thread state of the URL connection, the window system's D-Bus connection); the file
        # names them.
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
            "ASAN_OPTIONS=string_append::${asan_options};LSAN_OPTIONS=string_append::suppressions=${PROJECT_SOURCE_DIR}/cmake/LeakSuppressions.txt")
    endif()
endfunction()

# velto_add_test_entry(<test> EXECUTABLE <grouped test executable> SOURCES <files> [ARGS <arguments>])
#   A test that runs the executable's tests of those files in a process of their own, selected by
#   their suites (--gtest_filter), read from the files' TEST lines; the build is configured again when
#   a file changes. A suite belongs to one entry.
function(velto_add_test_entry name)
    cmake_parse_arguments(ARG "" "EXECUTABLE" "SOURCES;ARGS" ${ARGN})
    get_target_property(grouped ${ARG_EXECUTABLE} VELTO_TEST_SOURCES)
    get_target_property(launcher ${ARG_EXECUTABLE} VELTO_TEST_LAUNCHER)
    if(NOT launcher)
        set(launcher "")
    endif()
    get_property(taken TARGET ${ARG_EXECUTABLE} PROPERTY VELTO_TEST_SUITES)
    set(patterns "")
    foreach(file IN LISTS ARG_SOURCES)
        if(NOT file IN_LIST grouped)
            message(FATAL_ERROR "velto_add_test_entry(${name}): ${file} is not a source of ${ARG_EXECUTABLE}")
        endif()
        set(path "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
        file(STRINGS "${path}" lines REGEX "^[ \t]*TEST(_F|_P)?\\(")
        if(NOT lines)
            message(FATAL_ERROR "velto_add_test_entry(${name}): ${file} declares no test")
        endif()
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*$" "\\2" suite "${line}")
            if(NOT "${suite}.*" IN_LIST patterns)
                if(suite IN_LIST taken)
                    message(FATAL_ERROR "velto_add_test_entry(${name}): the suite ${suite} of ${file} belongs to another test of ${ARG_EXECUTABLE}")
                endif()
                list(APPEND patterns "${suite}.*")
            endif()
        endforeach()
        set_property(TARGET ${ARG_EXECUTABLE} APPEND PROPERTY VELTO_TEST_ENTRY_SOURCES "${file}")
    endforeach()
    foreach(pattern IN LISTS patterns)
        string(REGEX REPLACE "\\.\\*$" "" suite "${pattern}")
        set_property(TARGET ${ARG_EXECUTABLE} APPEND PROPERTY VELTO_TEST_SUITES "${suite}")
    endforeach()
    string(JOIN ":" filter ${patterns})
    velto_leaves_out_test(${name} left_out)
    if(left_out)
        return()
    endif()
    add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${ARG_EXECUTABLE}> --gtest_filter=${filter} ${ARG_ARGS})
    velto_test_properties(${name} ${ARG_EXECUTABLE})
endfunction()

# Every file of a grouped test executable that declares tests belongs to one of its entries.
function(velto_check_test_entries executable directory)
    get_target_property(sources ${executable} VELTO_TEST_SOURCES)
    get_property(covered TARGET ${executable} PROPERTY VELTO_TEST_ENTRY_SOURCES)
    foreach(file IN LISTS sources)
        if(file IN_LIST covered OR NOT file MATCHES "\\.cpp$" OR NOT EXISTS "${directory}/${file}")
            continue()
        endif()
        file(STRINGS "${directory}/${file}" lines REGEX "^[ \t]*TEST(_F|_P)?\\(")
        if(lines)
            message(FATAL_ERROR "${file} of ${executable} declares tests that no test entry runs (velto_add_test_entry)")
        endif()
    endforeach()
endfunction()

# The largest single allocation a sanitizer test may make, in MiB.
set(VELTO_TEST_MAX_ALLOCATION_MB 256)
# Test executables that ask the allocators for impossible sizes on purpose and expect null: there a
# request over the limit answers null (the harness's default) instead of aborting.
set(VELTO_TESTS_OF_FAILING_ALLOCATIONS VeltoCoreTests)

# velto_add_test_support(<name> LIBRARY <library> SOURCES <files> [DEPS <targets>])
#   Helpers shared by the test executables of one library.
function(velto_add_test_support name)
    cmake_parse_arguments(ARG "" "LIBRARY" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC GTest::gtest ${ARG_LIBRARY} ${VELTO_LAYER_${ARG_LIBRARY}_TESTS} ${ARG_DEPS})
    velto_test_support_options(${name})
endfunction()

# velto_add_benchmark(<name> SOURCES <files> [DEPS <targets>])
#   Compiled like the engine; like the tests where the build only shows that they compile
#   (VELTO_BENCHMARKS_COMPILE_ONLY), and there only compiled: the files of an object library, which
#   nothing links (a link is the cost of a whole executable for the engine's objects, nine tenths of
#   which the player already linked). Those object libraries are left out of the default build: the
#   test command's file-by-file check (scripts/check_standalone.py) compiles every benchmark file with
#   their flags anyway, so building them too compiled each file twice; the target VeltoBenchmarksCompile
#   builds them all.
function(velto_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(VELTO_BENCHMARKS_COMPILE_ONLY)
        add_library(${name} OBJECT EXCLUDE_FROM_ALL ${ARG_SOURCES})
        if(NOT TARGET VeltoBenchmarksCompile)
            add_custom_target(VeltoBenchmarksCompile)
        endif()
        add_dependencies(VeltoBenchmarksCompile ${name})
    else()
        add_executable(${name} ${ARG_SOURCES})
    endif()
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
    velto_link_whole(${name} ${ARG_DEPS})
    if(VELTO_BENCHMARKS_COMPILE_ONLY)
        velto_test_code_options(${name})
    else()
        velto_std_headers(${name})
    endif()
endfunction()
