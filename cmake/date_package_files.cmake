# Run by CPack before it archives the files it installed (CPACK_PRE_BUILD_SCRIPTS): dates every
# file and folder at SOURCE_DATE_EPOCH, when it is set, so that the archive holds the same times
# whenever and wherever it is built.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
