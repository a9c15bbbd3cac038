# Runs makensis for the Windows installer with the game's size in KB for
# Windows' list of programs. Called by the build (see CMakeLists.txt).
file(SIZE ${STAGE}/marovane.exe exe)
file(SIZE ${STAGE}/data/bgm1.mid tune1)
file(SIZE ${STAGE}/data/bgm2.mid tune2)
math(EXPR kb "(${exe} + ${tune1} + ${tune2} + 1023) / 1024")
execute_process(
  COMMAND ${MAKENSIS} -V2 -DSTAGE=${STAGE} -DOUTFILE=${OUTFILE} -DICON=${ICON} -DSIZE_KB=${kb} ${SCRIPT}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "makensis failed")
endif()
