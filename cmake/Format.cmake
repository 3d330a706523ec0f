# `cmake --build build --target format` rewrites every source file with clang-format.
find_program(CLANG_FORMAT_EXE NAMES clang-format clang-format-14)
if(CLANG_FORMAT_EXE)
  file(GLOB_RECURSE _qorva_sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/common/*.cpp ${PROJECT_SOURCE_DIR}/common/*.h
    ${PROJECT_SOURCE_DIR}/notifier/*.cpp ${PROJECT_SOURCE_DIR}/notifier/*.h
    ${PROJECT_SOURCE_DIR}/relay/*.cpp ${PROJECT_SOURCE_DIR}/relay/*.h
    ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h
    ${PROJECT_SOURCE_DIR}/bench/*.cpp)
  add_custom_target(format COMMAND ${CLANG_FORMAT_EXE} -i ${_qorva_sources} COMMENT "clang-format")
endif()
