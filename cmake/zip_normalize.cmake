# Run by CPack after it has made the ZIP (CPACK_POST_BUILD_SCRIPTS). CPack adds
# the members in the order the file system lists them, with their times on
# disk (access and change times too), the builder's umask in their modes and
# the local time zone in their DOS times. Debian's strip-nondeterminism
# rewrites the archive with members in name order, every time set to
# SOURCE_DATE_EPOCH (else the commit's time, else the earliest a ZIP can
# hold), modes 644/755 and the extra fields fixed, so that two builds of one
# source give the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(time $ENV{SOURCE_DATE_EPOCH})
else()
  set(time "${CPACK_LZRW_COMMIT_TIME}")
endif()
find_program(LZRW_PERL perl)
if(NOT LZRW_PERL)
  message(FATAL_ERROR "perl is needed to make the ZIP reproducible")
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND
      ${LZRW_PERL} -MFile::StripNondeterminism -MFile::StripNondeterminism::handlers::zip -e
      "File::StripNondeterminism::init();
       \$File::StripNondeterminism::canonical_time = \$ARGV[1] || undef;
       File::StripNondeterminism::handlers::zip::normalize(\$ARGV[0]) or die qq(not normalized\\n);"
      ${zip} "${time}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not make ${zip} reproducible (libfile-stripnondeterminism-perl): ${errors}")
  endif()
endforeach()
