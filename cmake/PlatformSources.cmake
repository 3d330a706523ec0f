# qorva_platform_sources(<target> <stem>...) adds <stem>_linux.cpp on Linux and <stem>_windows.cpp on
# Windows: the files of the other system, beside them, never build.
function(qorva_platform_sources target)
  if(WIN32)
    set(suffix windows)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(suffix linux)
  else()
    message(FATAL_ERROR "No platform layer for ${CMAKE_SYSTEM_NAME}")
  endif()
  foreach(stem ${ARGN})
    target_sources(${target} PRIVATE ${stem}_${suffix}.cpp)
  endforeach()
endfunction()
