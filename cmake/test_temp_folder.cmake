# cmake -DFOLDER=<folder> -DMODE=prepare|check -P test_temp_folder.cmake
# prepare: an empty folder. check: fails, naming each entry, unless the folder
# is empty (the tests left nothing behind in their temporary folder).
if(MODE STREQUAL "prepare")
  file(REMOVE_RECURSE ${FOLDER})
  file(MAKE_DIRECTORY ${FOLDER})
  return()
endif()
file(GLOB left LIST_DIRECTORIES true RELATIVE ${FOLDER} ${FOLDER}/* ${FOLDER}/.*)
if(left)
  list(LENGTH left count)
  list(JOIN left "\n  " names)
  message(FATAL_ERROR "${count} entries left in the tests' temporary folder ${FOLDER}:\n  ${names}")
endif()
