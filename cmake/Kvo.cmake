# Build helpers shared by every folder.

set(KVO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
set(KVO_DEFINES QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_FOREACH QT_NO_KEYWORDS
    QT_DISABLE_DEPRECATED_UP_TO=0x060400 KVO_VERSION_TEXT="${PROJECT_VERSION}")

function(kvo_setup_target target)
  target_compile_options(${target} PRIVATE ${KVO_WARNINGS})
  target_compile_definitions(${target} PUBLIC ${KVO_DEFINES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# kvo_add_library(<target> <folder> <deps...>): a static library of every source in <folder>
# (not its subfolders that are libraries of their own). A folder without sources yields an
# interface target, so dependents link the same name either way.
function(kvo_add_library target folder)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  set(_cpp ${_srcs})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${target} STATIC ${_srcs})
    kvo_setup_target(${target})
    target_link_libraries(${target} PUBLIC ${ARGN})
    # A precompiled header defeats ccache (every compile hashes the .gch); use one only without it.
    if(NOT CCACHE_PROGRAM)
      target_precompile_headers(${target} PRIVATE <QtCore/QString> <QtCore/QList> <QtCore/QVariant>
                                <QtCore/QDateTime> <vector> <memory> <string>)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${target} INTERFACE ${KVO_DEFINES})
    target_link_libraries(${target} INTERFACE ${ARGN})
  endif()
endfunction()

# Every program carries the version stamp.
function(kvo_add_executable target)
  add_executable(${target} ${ARGN} $<TARGET_OBJECTS:kvo_version_stamp>)
  kvo_setup_target(${target})
endfunction()
