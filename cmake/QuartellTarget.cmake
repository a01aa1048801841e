# Warnings and include roots shared by every target of ours.
function(quartell_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A library made of every source file of one folder, so that adding a file needs no edit here.
function(quartell_library target dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(_srcs)
    add_library(${target} STATIC ${_srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  endif()
  if(_srcs)
    quartell_flags(${target})
  endif()
endfunction()

# Links a library's dependencies whether it came out static or header-only.
function(quartell_link target)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${ARGN})
  else()
    target_link_libraries(${target} PUBLIC ${ARGN})
  endif()
endfunction()
