# Checks that every #include of the program's sources points down the
# folder order, so that a window never depends on the windows that open it
# and the core never depends on a window.
#
#   cmake -DSOURCE_DIR=<source root> -P CheckIncludes.cmake
#
# Ranks: app 6, clips 5, menu 4, pipeline 3, burn 2, core 1, platform 0. A
# ranked folder may include its own files and folders of lower rank.
# burn/scsi, filters, outside and resources sit beside platform: they may
# include platform and each other, nothing above. platform includes only
# itself. Tests and benchmarks are not checked. Every offending line is
# listed with its file and line; the script then fails.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckIncludes: SOURCE_DIR is not set")
endif()

# Longer names first so that burn/scsi is not taken for burn.
set(folders burn/scsi app clips menu pipeline burn core platform filters outside resources)
set(rank_app 6)
set(rank_clips 5)
set(rank_menu 4)
set(rank_pipeline 3)
set(rank_burn 2)
set(rank_core 1)
set(side_folders burn/scsi filters outside resources)

# The folder a source-root-relative path lies in, or "" when it lies in
# none of the checked folders.
function(folder_of path out)
  foreach(folder IN LISTS folders)
    string(FIND "${path}" "${folder}/" at)
    if(at EQUAL 0)
      set(${out} "${folder}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Sets out to TRUE when a file of folder `from` may include one of `to`.
function(may_include from to out)
  set(${out} FALSE PARENT_SCOPE)
  if(from STREQUAL to)
    set(${out} TRUE PARENT_SCOPE)
  elseif(from STREQUAL "platform")
    # The bottom of the order includes nothing outside itself.
  elseif(from IN_LIST side_folders)
    if(to STREQUAL "platform" OR to IN_LIST side_folders)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  else()
    set(to_rank 0)
    if(DEFINED rank_${to})
      set(to_rank ${rank_${to}})
    endif()
    if(to_rank LESS rank_${from})
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

function(rank_text folder out)
  if(DEFINED rank_${folder})
    set(${out} "${folder} (rank ${rank_${folder}})" PARENT_SCOPE)
  elseif(folder IN_LIST side_folders)
    set(${out} "${folder} (beside platform)" PARENT_SCOPE)
  else()
    set(${out} "${folder} (rank 0)" PARENT_SCOPE)
  endif()
endfunction()

set(faults "")
set(checked 0)
foreach(top app clips menu pipeline burn core platform filters outside resources)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.hpp" "${SOURCE_DIR}/${top}/*.c"
       "${SOURCE_DIR}/${top}/*.cpp" "${SOURCE_DIR}/${top}/*.def")
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    folder_of("${source}" from)
    # Characters that CMake lists treat specially are blanked first, so that
    # each element of the list is exactly one line of the file.
    file(READ "${SOURCE_DIR}/${source}" text)
    foreach(special "\\" ";" "[" "]")
      string(REPLACE "${special}" " " text "${text}")
    endforeach()
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(target "${CMAKE_MATCH_1}")
      folder_of("${target}" to)
      # A name without a checked folder is a file beside the includer.
      if(to STREQUAL "")
        continue()
      endif()
      may_include("${from}" "${to}" allowed)
      if(NOT allowed)
        rank_text("${from}" from_text)
        rank_text("${to}" to_text)
        string(APPEND faults
               "${source}:${number}: ${from_text} includes \"${target}\" of ${to_text}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "CheckIncludes: no sources under ${SOURCE_DIR}")
endif()
if(faults)
  message(FATAL_ERROR "Includes that do not point down the folder order:\n${faults}")
endif()
message(STATUS "CheckIncludes: ${checked} files, every include points down")
