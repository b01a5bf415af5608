# Runs every bench with --help (cmake -DBIN_DIR=... -DSRC_DIR=... -DBENCHES=a;b -P CheckHelp.cmake):
# each must exit 0 at once, without touching a database, and list every
# option its source names ("--name" in quotes), so an option read nowhere
# listed, or a --help that runs the bench, fails the tests. An option it does
# not know must stop it at once with exit 2, the option named and its usage,
# never a run with the option ignored.

cmake_minimum_required(VERSION 3.20)

# Texts in quotes that are options of another program the bench starts.
set(others_bench-archive --no-defaults --single-transaction) # the dump client's
set(others_bench-mikrotik --root --log) # the loopback FTP router's
set(others_bench-portal --root --user --password) # the loopback FTP server's

# A bench that ran instead of answering finds no server here.
set(ENV{ORLIX_TEST_SOCKET} "${BIN_DIR}/no-server-for-help.sock")
set(failures "")
foreach(bench IN LISTS BENCHES)
  execute_process(COMMAND "${BIN_DIR}/${bench}" --help TIMEOUT 60 RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc STREQUAL "0")
    string(APPEND failures "${bench} --help: exit ${rc}\n${out}${err}\n")
    continue()
  endif()
  if(NOT out MATCHES "^usage: ${bench} ")
    string(APPEND failures "${bench} --help does not start with \"usage: ${bench} \":\n${out}\n")
    continue()
  endif()
  execute_process(COMMAND "${BIN_DIR}/${bench}" --no-such-option TIMEOUT 60 RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out_unknown ERROR_VARIABLE err_unknown)
  if(NOT rc STREQUAL "2" OR NOT err_unknown MATCHES "unknown option --no-such-option"
     OR NOT err_unknown MATCHES "usage: ${bench} ")
    string(APPEND failures "${bench} --no-such-option: exit ${rc}, not 2 with the option named and the usage:\n"
           "${out_unknown}${err_unknown}\n")
  endif()
  file(READ "${SRC_DIR}/${bench}.cpp" source)
  string(REGEX MATCHALL "\"--[a-z][a-z0-9-]*\"" named "${source}")
  list(REMOVE_DUPLICATES named)
  foreach(quoted IN LISTS named)
    string(REPLACE "\"" "" option "${quoted}")
    if(option IN_LIST others_${bench})
      continue()
    endif()
    string(FIND "${out}" "  ${option} " at)
    if(at LESS 0)
      string(APPEND failures "${bench} reads ${option}, which its --help does not list:\n${out}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH BENCHES count)
message(STATUS "${count} benches list their options and refuse an unknown one")
