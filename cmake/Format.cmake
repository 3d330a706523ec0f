# `cmake --build build --target format` rewrites every C++ source of the tree with clang-format;
# `--target check-format` lists the files that are not formatted and fails, as CI does.
add_custom_target(format
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-format --fix
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "clang-format" USES_TERMINAL)
add_custom_target(check-format
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-format
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "check-format" USES_TERMINAL)
