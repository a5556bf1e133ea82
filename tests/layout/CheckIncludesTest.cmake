# Runs the include check over small trees, each with one include, and over a
# copy of the real sources with an upward include put in on purpose; fails
# when a verdict or the reported place differs from the expected one.
cmake_minimum_required(VERSION 3.25)

set(checker ${SOURCE_DIR}/cmake/CheckIncludes.cmake)
set(failures "")

# Runs the check over tree; expect is "pass" or "fail"; on "fail" the
# output must name place (file:line).
function(expect_check tree expect place label)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${checker}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect STREQUAL "pass" AND NOT status EQUAL 0)
    string(APPEND failures "${label}: refused, expected to pass:\n${out}\n")
  elseif(expect STREQUAL "fail")
    if(status EQUAL 0)
      string(APPEND failures "${label}: passed, expected to be refused\n")
    else()
      string(FIND "${out}" "${place}:" at)
      if(at EQUAL -1)
        string(APPEND failures "${label}: refused without naming ${place}:\n${out}\n")
      endif()
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Each row: the including file, the included file, the verdict.
set(cases
  "core/Unit.cpp|app/KR_VideoDVDAuthorForm.h|fail"
  "core/Unit.cpp|clips/KR_VideoDVDSetupSourceClipsForm.h|fail"
  "clips/Unit.cpp|app/StarUp.h|fail"
  "menu/Unit.cpp|clips/KR_VideoDVDSetupSourceClipsForm.h|fail"
  "pipeline/Unit.cpp|menu/KR_VideoDVDSetupDVDMenuForm.h|fail"
  "burn/Unit.cpp|pipeline/KR_VideoDVDDiscBuilderForm.h|fail"
  "burn/scsi/Unit.cpp|burn/KR_VideoDVDSetupDiscBurnerForm.h|fail"
  "platform/vcl/Unit.h|core/Burnpubfunction.h|fail"
  "platform/win32/Unit.cpp|outside/hwe/HweEngine.h|fail"
  "outside/encoder/Unit.cpp|core/KR_MovieImage.h|fail"
  "filters/Unit.cpp|menu/KR_VideoDVDTextPropertyForm.h|fail"
  "app/Unit.cpp|clips/KR_VideoDVDSetupSourceClipsForm.h|pass"
  "clips/Unit.cpp|menu/KR_VideoDVDClipPropertyForm.h|pass"
  "clips/Unit.cpp|pipeline/KR_VideoDVDConvertProcessForm.h|pass"
  "menu/Unit.cpp|pipeline/KR_VideoDVDConvertProcessForm.h|pass"
  "pipeline/Unit.cpp|burn/KR_VideoDVDSetupDiscBurnerForm.h|pass"
  "burn/Unit.cpp|burn/scsi/mbCueBurner.h|pass"
  "core/Unit.cpp|core/Kr_pubfunction.h|pass"
  "core/Unit.cpp|platform/vcl/Forms.h|pass"
  "outside/encoder/Unit.cpp|filters/ReceiverControl.h|pass"
  "burn/scsi/Unit.cpp|platform/aspi/Aspi.h|pass"
  "menu/Unit.cpp|Local.h|pass")

set(index 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 includer)
  list(GET fields 1 included)
  list(GET fields 2 expect)
  set(tree ${WORK_DIR}/case${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${includer} "// a unit\n\n#include <vector>\n#include \"${included}\"\n")
  expect_check(${tree} ${expect} "${includer}:4" "${includer} -> ${included}")
  math(EXPR index "${index} + 1")
endforeach()

# The real sources pass; with one upward include added they are refused at
# that line.
set(copy ${WORK_DIR}/real)
file(REMOVE_RECURSE ${copy})
foreach(top app clips menu pipeline burn core platform filters outside resources)
  if(EXISTS ${SOURCE_DIR}/${top})
    file(COPY ${SOURCE_DIR}/${top} DESTINATION ${copy})
  endif()
endforeach()
expect_check(${copy} pass "" "the real sources")
file(READ ${copy}/core/Burnpubfunction.h header)
string(REGEX MATCHALL "\n" newlines "${header}")
list(LENGTH newlines count)
math(EXPR line "${count} + 1")
file(APPEND ${copy}/core/Burnpubfunction.h "#include \"menu/KR_VideoDVDSetupDVDMenuForm.h\"\n")
expect_check(${copy} fail "core/Burnpubfunction.h:${line}" "the real sources with core including menu")

if(failures)
  message(FATAL_ERROR "Include check verdicts that differ:\n${failures}")
endif()
message(STATUS "Include check: every verdict as expected")
