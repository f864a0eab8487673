# Small helpers shared by the folders of the project.

# add_subdirectory for folders that already hold a CMakeLists.txt, so an area can be
# added by creating its folder without touching the top-level file.
function(zv_add_subdirectory_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# zv_test(NAME name SOURCES ... LIBS ... [LABELS ...] [ENV ...])
# One GoogleTest executable in build/bin; each TEST becomes its own ctest case.
function(zv_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Each case carries its executable's name as a label: ctest ends with a time summary per
  # test executable, and `ctest -L test_reader_module` runs one of them.
  set(_labels ${T_NAME} ${T_LABELS})
  set(_props TIMEOUT ${T_TIMEOUT} ENVIRONMENT "ZV_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENV}"
             LABELS "${_labels}")
  # NO_PRETTY_VALUES: a case is named by its parameter's name ("/460800_mode1"), never by a
  # byte dump of the parameter, which would pad every line of the log to its width.
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES ${_props})
endfunction()

# zv_glob_library(NAME name DIR dir [LIBS ...])
# A shared library (build/lib/lib<name>.so) of every .cpp in one folder; an INTERFACE
# library while the folder has no sources yet, so dependents can already link it.
function(zv_glob_library)
  cmake_parse_arguments(L "" "NAME;DIR" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${L_DIR}/*.cpp)
  if(_srcs)
    add_library(${L_NAME} SHARED ${_srcs})
    target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${L_NAME} PUBLIC ${L_LIBS})
  else()
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${L_NAME} INTERFACE ${L_LIBS})
  endif()
endfunction()

# zv_one_road_check(TARGET target OBJECTS object_library)
# Before `target` links, the objects of `object_library` are read (cmake/ZvOneRoadCheck.cmake):
# the link fails, naming the object, the symbol and why, when one refers to the reader object,
# the update module or a function of the protocol or a port library.
function(zv_one_road_check)
  cmake_parse_arguments(C "" "TARGET;OBJECTS" "" ${ARGN})
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${C_OBJECTS}_objects.txt)
  file(GENERATE OUTPUT ${_list} CONTENT "$<JOIN:$<TARGET_OBJECTS:${C_OBJECTS}>,\n>\n")
  set(_script ${PROJECT_SOURCE_DIR}/cmake/ZvOneRoadCheck.cmake)
  add_custom_command(TARGET ${C_TARGET} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECT_LIST=${_list} -P ${_script}
    COMMENT "Checking that ${C_OBJECTS} reach the reader only through their session"
    VERBATIM)
  set_property(TARGET ${C_TARGET} APPEND PROPERTY LINK_DEPENDS ${_script})
endfunction()
