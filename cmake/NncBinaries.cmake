# Where scripts find the project's binaries: in environment variables named after the targets,
# never by guessing the build tree's layout.
#
# nnc_binary_variable(TARGET OUT): sets OUT to the variable that carries TARGET's path: NNC_ and
#   the target name in upper case, every character other than a letter or digit as "_"
#   (Zantor: NNC_ZANTOR, game-trace: NNC_GAME_TRACE).
#
# At the end of the configure step the build tree gets nnc-binaries.env, one shell assignment
# NNC_<TARGET>='path' for every executable of the project, for scripts that run a whole build
# (scripts/demo): `source build/release/nnc-binaries.env`.

function(nnc_binary_variable target out)
  string(TOUPPER "${target}" name)
  string(MAKE_C_IDENTIFIER "${name}" name)
  set(${out} "NNC_${name}" PARENT_SCOPE)
endfunction()

function(nnc__collect_executables dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    nnc__collect_executables(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(nnc__write_binaries_env)
  nnc__collect_executables(${PROJECT_SOURCE_DIR} executables)
  list(SORT executables)
  set(content "# Written by the configure step: the path of every executable of this build.\n")
  foreach(target ${executables})
    nnc_binary_variable(${target} variable)
    string(APPEND content "${variable}='$<TARGET_FILE:${target}>'\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/nnc-binaries.env CONTENT "${content}")
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL nnc__write_binaries_env)
