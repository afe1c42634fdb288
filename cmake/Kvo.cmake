# Build helpers shared by every folder.

set(KVO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
# Only the project's own sources get it: Qt, GoogleTest and the other libraries come in through
# imported targets, whose headers the compiler reads as system headers and never warns about.
if(KVO_WERROR)
  list(APPEND KVO_WARNINGS -Werror)
endif()
set(KVO_DEFINES QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_FOREACH QT_NO_KEYWORDS
    QT_DISABLE_DEPRECATED_UP_TO=0x060400 KVO_VERSION_TEXT="${PROJECT_VERSION}")

function(kvo_setup_target target)
  target_compile_options(${target} PRIVATE ${KVO_WARNINGS})
  target_compile_definitions(${target} PUBLIC ${KVO_DEFINES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  if(KVO_MOC_EXECUTABLE)
    set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${KVO_MOC_EXECUTABLE})
  endif()
endfunction()

# kvo_add_library(<target> <folder> <deps...> [PRIVATE <deps...>]): a static library of every
# source in <folder> (not its subfolders that are libraries of their own). Deps before PRIVATE are
# public (the folder's headers need them); those after it only its sources. A folder without
# sources yields an interface target, so dependents link the same name either way.
function(kvo_add_library target folder)
  cmake_parse_arguments(L "" "" "PRIVATE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  set(_cpp ${_srcs})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${target} STATIC ${_srcs})
    kvo_setup_target(${target})
    target_link_libraries(${target} PUBLIC ${L_UNPARSED_ARGUMENTS} PRIVATE ${L_PRIVATE})
    # Ninja reruns moc only when a file it scanned before changes, so a new header alone went
    # unseen (its class then linked without a vtable). The folder's file list, as a header moc
    # scans too and rewritten only when the list changes, makes moc look again.
    list(JOIN _srcs "\n// " _listed)
    set(_list ${CMAKE_CURRENT_BINARY_DIR}/sources/${target}.h)
    file(CONFIGURE OUTPUT ${_list} CONTENT "// ${_listed}\n")
    target_sources(${target} PRIVATE ${_list})
    # A precompiled header defeats ccache (every compile hashes the .gch); use one only without it.
    if(NOT CCACHE_PROGRAM)
      target_precompile_headers(${target} PRIVATE <QtCore/QString> <QtCore/QList> <QtCore/QVariant>
                                <QtCore/QDateTime> <vector> <memory> <string>)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${target} INTERFACE ${KVO_DEFINES})
    target_link_libraries(${target} INTERFACE ${L_UNPARSED_ARGUMENTS})
  endif()
endfunction()

# Every program carries the version stamp.
function(kvo_add_executable target)
  add_executable(${target} ${ARGN} $<TARGET_OBJECTS:kvo_version_stamp>)
  kvo_setup_target(${target})
endfunction()

# kvo_forbid_links(<target> <forbidden...>): fails the configuration when <target> links one of
# <forbidden> directly or through any library it links (e.g. an engine library pulling in Widgets).
function(kvo_forbid_links target)
  set(_todo ${target})
  set(_seen)
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen OR NOT TARGET ${_t})
      continue()
    endif()
    list(APPEND _seen ${_t})
    get_target_property(_alias ${_t} ALIASED_TARGET)
    if(_alias)
      list(APPEND _todo ${_alias})
    endif()
    if(_alias)
      set(_via_${_alias} ${_t})
    endif()
    foreach(_f ${ARGN})
      if(_t STREQUAL _f OR _alias STREQUAL _f)
        set(_chain ${_t})
        while(DEFINED _via_${_t})
          set(_t ${_via_${_t}})
          list(PREPEND _chain ${_t})
        endwhile()
        list(JOIN _chain " -> " _chain)
        message(FATAL_ERROR "${target} must not link ${_f}: ${_chain}")
      endif()
    endforeach()
    get_target_property(_type ${_t} TYPE)
    set(_deps)
    foreach(_p INTERFACE_LINK_LIBRARIES LINK_LIBRARIES)
      if(_p STREQUAL LINK_LIBRARIES AND _type STREQUAL INTERFACE_LIBRARY)
        continue()
      endif()
      get_target_property(_d ${_t} ${_p})
      if(_d)
        list(APPEND _deps ${_d})
      endif()
    endforeach()
    foreach(_d ${_deps})
      # $<LINK_ONLY:x> and similar wrappers: keep the target name inside.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _d "${_d}")
      string(REGEX REPLACE "^\\$<.*:(.*)>$" "\\1" _d "${_d}")
      if(NOT _d IN_LIST _seen AND NOT DEFINED _via_${_d})
        set(_via_${_d} ${_t})
      endif()
      list(APPEND _todo ${_d})
    endforeach()
  endwhile()
endfunction()
