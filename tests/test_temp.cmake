# The temporary folder of one run of the tests: emptied and made at its start (MAKE), removed at
# its end (REMOVE), whatever became of the tests between.
#   cmake -DDIR=<folder> -DMAKE=ON|OFF -P test_temp.cmake
file(REMOVE_RECURSE "${DIR}")
if(MAKE)
  file(MAKE_DIRECTORY "${DIR}")
endif()
