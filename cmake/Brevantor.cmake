# Helpers shared by every CMakeLists of the tree.

# Adds each listed folder. A folder is listed when its first code arrives; a listed folder without a
# CMakeLists.txt is an error, so that a renamed or lost folder never drops out of the build unseen.
function(brevantor_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir}: listed in the build but has no CMakeLists.txt")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()

# The test kits that start third-party peers (JACK, olad, tshark, sound servers, namespaces): a
# program linking one is labelled peer, so scripts/flake-hunt finds it without a list of its own.
set(BREVANTOR_PEER_KITS midiengine_testsupport engine_testsupport netsvc_testkit nodemanager_testkit
    panelkit_network_testsupport showtransfer_testsupport)

# brevantor_test(NAME SOURCES... [LIBS libs...] [LABELS labels...] [LAUNCHER program args...])
# A GoogleTest program beside the code it tests; each TEST becomes one CTest test. Programs on the
# window-test main are labelled gui and those on a peer kit peer; programs whose tests race clocks or
# threads add timing themselves. With LAUNCHER the program is listed and each of its tests run
# through that program (umockdev-wrapper, for tests that need a preload from the program's start).
function(brevantor_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;PROPERTIES;LAUNCHER" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_LAUNCHER)
    # The test discovery runs the program through the target's emulator, and so does each test.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${T_LAUNCHER}")
  endif()
  # The environment is one list value; its separators pass through two rounds of list expansion
  # (here and in the discovery script written for the test run), hence the deep escaping.
  # PULSE_RUNTIME_PATH: a sound client whose HOME is a test's scratch folder otherwise makes a
  # pulse-* folder in /tmp for that HOME, left behind once the scratch folder goes (the sound
  # tests' own servers set theirs).
  set(env "BREVANTOR_BIN=${CMAKE_BINARY_DIR}/bin\\\\\\\\\\\\\\\\;BREVANTOR_LIB=${CMAKE_BINARY_DIR}/lib\\\\\\\\\\\\\\\\;BREVANTOR_SOURCE=${CMAKE_SOURCE_DIR}\\\\\\\\\\\\\\\\;PULSE_RUNTIME_PATH=${CMAKE_BINARY_DIR}/Testing/pulse")
  set(props ENVIRONMENT "${env}")
  if("brevantor_ui_testing" IN_LIST T_LIBS)
    list(APPEND T_LABELS gui)
  endif()
  foreach(kit IN LISTS BREVANTOR_PEER_KITS)
    if(kit IN_LIST T_LIBS)
      list(APPEND T_LABELS peer)
      break()
    endif()
  endforeach()
  # Window tests each get an X server of their own (scripts/own-display, CTest's runner for these
  # programs): on one shared display focus, pointer and keyboard went to whichever window another
  # test raised last, and the window tests had to take turns, the longest chain of the run.
  if("gui" IN_LIST T_LABELS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/own-display;${T_LAUNCHER}")
  endif()
  if(T_LABELS)
    list(REMOVE_DUPLICATES T_LABELS)
    # One list value through the same two rounds of list expansion as the environment.
    string(REPLACE ";" "\\\\\\\\\\\\\\\\;" T_LABELS "${T_LABELS}")
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  set(locks "")
  # The MIDI tests each start a JACK server; JACK keeps only a few servers per machine and its
  # clients lose their server when many start and stop at once, so those programs take turns.
  if("midiengine_testsupport" IN_LIST T_LIBS)
    list(APPEND locks jack_server)
  endif()
  if(locks)
    # One list value through the same two rounds of list expansion as the environment above.
    string(REPLACE ";" "\\\\\\\\\\\\\\\\;" locks "${locks}")
    list(APPEND props RESOURCE_LOCK "${locks}")
  endif()
  # The list is read when CTest starts; on a loaded machine a window test program can take longer
  # than the default five seconds to list its tests.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${props} ${T_PROPERTIES})
endfunction()

# brevantor_bench(NAME SOURCES... [LIBS libs...]): a benchmark program in build/bench, run by bench/run.
function(brevantor_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# brevantor_folder_library(NAME [LIBS libs...] [TEST_LIBS libs...] [TEST_LABELS labels...]
#                          [OWN_PROGRAM_TESTS files...])
# A static library of every .cpp in the current folder except *Test.cpp and *_main.cpp, and one test
# program NAME_tests of every *Test.cpp beside them but the OWN_PROGRAM_TESTS, which the folder builds
# into a test program of their own. Several people add files to one folder, so the lists come from
# the folder itself.
function(brevantor_folder_library name)
  cmake_parse_arguments(L "" "" "LIBS;TEST_LIBS;TEST_LABELS;OWN_PROGRAM_TESTS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB mains CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_main.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  foreach(own IN LISTS L_OWN_PROGRAM_TESTS)
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${own})
  endforeach()
  if(mains)
    list(REMOVE_ITEM srcs ${mains})
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${L_LIBS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_LIBS} Threads::Threads)
  endif()
  if(tests)
    brevantor_test(${name}_tests SOURCES ${tests} LIBS ${name} ${L_TEST_LIBS} LABELS ${L_TEST_LABELS})
  endif()
endfunction()

# brevantor_id_table(TARGET TABLE HEADER): a pack's id table (TABLE, a *.ids file beside the code)
# becomes, at build time, the header of named ids HEADER (included as "HEADER") and the source of
# its templates, both under build/generated and compiled into TARGET. A table whose names or numbers
# clash stops the build (ui/idtable/README.md). Code elsewhere that only needs the names links the
# interface target TARGET_ids.
function(brevantor_id_table target table header)
  get_filename_component(table_path ${table} ABSOLUTE)
  string(REGEX REPLACE "\\.h$" ".cpp" source ${header})
  set(out_header ${CMAKE_BINARY_DIR}/generated/${header})
  set(out_source ${CMAKE_BINARY_DIR}/generated/${source})
  get_filename_component(out_folder ${out_header} DIRECTORY)
  # Ninja makes an output's folder itself; the Makefile generators do not, so the command does.
  add_custom_command(OUTPUT ${out_header} ${out_source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_folder}
    COMMAND brevantor_idtable ${table_path} ${out_header} ${out_source} ${header}
    DEPENDS brevantor_idtable ${table_path}
    COMMENT "Generating ${header} from ${table}"
    VERBATIM)
  # The generation is a target of its own that TARGET waits for, so a parallel Makefile build runs it
  # once, and the generator test (idtable_default_generator) can build the tables alone.
  add_custom_target(${target}_idtable DEPENDS ${out_header} ${out_source})
  add_dependencies(${target} ${target}_idtable)
  if(NOT TARGET id_tables)
    add_custom_target(id_tables)
  endif()
  add_dependencies(id_tables ${target}_idtable)
  target_sources(${target} PRIVATE ${out_source} ${out_header})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
  add_library(${target}_ids INTERFACE)
  target_include_directories(${target}_ids INTERFACE ${CMAKE_BINARY_DIR}/generated)
  add_dependencies(${target}_ids ${target})
endfunction()

# brevantor_fuzz_target(NAME SOURCES... LIBS libs... SEEDER program SECONDS n [ARGS libFuzzer options...])
# A libFuzzer target. In the fuzz build (BREVANTOR_FUZZ, clang, ASan and UBSan halting on error) it
# is a program in build/fuzz/tests; in the ordinary build it is the test NAME.RunsBoundedWithoutFinding,
# which runs that program for SECONDS on the seeds SEEDER --write-seeds writes, after the fuzz
# build test has built it.
function(brevantor_fuzz_target name)
  cmake_parse_arguments(F "" "SEEDER;SECONDS" "SOURCES;LIBS;ARGS" ${ARGN})
  if(BREVANTOR_FUZZ)
    add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_dependencies(fuzz_targets ${name})
  else()
    add_test(NAME ${name}.RunsBoundedWithoutFinding
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-target run ${CMAKE_BINARY_DIR}/fuzz ${name} ${F_SECONDS}
                     $<TARGET_FILE:${F_SEEDER}> ${F_ARGS})
    set_tests_properties(${name}.RunsBoundedWithoutFinding PROPERTIES LABELS "fuzz" TIMEOUT 900
                         SKIP_RETURN_CODE 77 FIXTURES_REQUIRED fuzz_programs)
  endif()
endfunction()
