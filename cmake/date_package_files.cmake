# Run by CPack before it archives the files it installed (CPACK_PRE_BUILD_SCRIPTS), so that the
# archive holds the same bytes whoever builds it, whenever and wherever:
# - every folder and program gets mode 755 and every other file 644, whatever the builder's umask
#   gave them when they were installed;
# - every file and folder is dated at SOURCE_DATE_EPOCH, when it is set;
# - the times are written in UTC: a ZIP keeps local times, of the time zone CPack runs in.
execute_process(COMMAND chmod -R u=rwX,go=rX ${CPACK_TEMPORARY_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
set(ENV{TZ} UTC)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
