# Installs the build into a scratch prefix and uses it as a newcomer would: the installed
# converter on the sample document, the headers, the pkg-config files, hosts built with the
# package and the Python package's tests.
# Run by CTest: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DSANITIZE=...
#   -DCMAKE_C_COMPILER=... -DCMAKE_CXX_COMPILER=... -P this
cmake_minimum_required(VERSION 3.25)

# check(MESSAGE CONDITION...): the condition as if() takes it, with variables named.
function(check message)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "install test: ${message}")
  endif()
endfunction()

function(run_checked output_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "install test: `${ARGN}` failed (${status}): ${err}")
  endif()
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run_checked(ignored ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# One library directory holds the module and both host libraries.
file(GLOB_RECURSE modules ${prefix}/*/libwsread.so)
list(LENGTH modules module_count)
check("expected one installed libwsread.so, found '${modules}'" module_count EQUAL 1)
get_filename_component(module_dir ${modules} DIRECTORY)
foreach(file libhost_memory.so.1 libhost_options.so.1)
  check("${file} is not beside the module in ${module_dir}" EXISTS ${module_dir}/${file})
endforeach()
foreach(file bin/wsread include/wsread/wsread.h include/wsread/records.h include/wsread/ids.h
             include/wsread/host_options.h include/wsread/host_memory.h
             include/wsread/convert.h share/man/man1/wsread.1)
  check("${file} is not installed" EXISTS ${prefix}/${file})
endforeach()
file(GLOB_RECURSE convert_libs ${prefix}/*/libwsread-convert.so.1)
check("expected one libwsread-convert.so.1, found '${convert_libs}'" convert_libs)

# Each installed header compiles on its own, as C and as C++; test hooks stay out of them.
file(GLOB headers ${prefix}/include/wsread/*.h)
foreach(header ${headers})
  foreach(language c c++)
    run_checked(ignored ${CMAKE_CXX_COMPILER} -x ${language} -fsyntax-only -Wall -Wextra -Werror
                -I${prefix}/include ${header})
  endforeach()
  file(READ ${header} text)
  string(FIND "${text}" "HostMemoryFailAfter" hook_at)
  check("${header} declares a test hook" hook_at EQUAL -1)
endforeach()
file(GLOB_RECURSE pc_files ${prefix}/*/wsread.pc)
file(GLOB_RECURSE config_files ${prefix}/*/wsreadConfig.cmake)
check("wsread.pc is not installed" pc_files)
check("wsreadConfig.cmake is not installed" config_files)

# The installed converter, away from the build tree, gives what the built one gives.
set(sample ${SOURCE_DIR}/examples/sample.ws)
run_checked(installed_text ${CMAKE_COMMAND} -E env --unset=WSREAD_MODULE ${prefix}/bin/wsread ${sample})
run_checked(built_text ${BUILD_DIR}/bin/wsread ${sample})
check("the installed wsread converts the sample differently" installed_text STREQUAL built_text)
string(FIND "${installed_text}" "A Sample Document" title_at)
check("the sample's title is missing from: ${installed_text}" title_at GREATER -1)
run_checked(identified ${prefix}/bin/wsread --identify ${sample})
check("identify said: ${identified}" identified STREQUAL "${sample}: WordStar 7\n")

# The bash completion offers the installed converter's own format names.
find_program(BASH bash)
set(bash_completion ${prefix}/share/bash-completion/completions/wsread)
check("the bash completion is not installed" EXISTS ${bash_completion})
check("the zsh completion is not installed" EXISTS ${prefix}/share/zsh/site-functions/_wsread)
if(BASH)
  # The words to complete after, one case a line, and what the completion offers.
  file(WRITE ${WORK_DIR}/complete.sh [=[
source "$1"
offer() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _wsread; echo "${COMPREPLY[*]}"; }
offer wsread -t m
offer wsread --from ''
offer wsread --rec
]=])
  run_checked(completed ${CMAKE_COMMAND} -E env PATH=${prefix}/bin:$ENV{PATH} ${BASH}
              ${WORK_DIR}/complete.sh ${bash_completion})
  check("bash completion gave '${completed}'" completed STREQUAL "markdown\nws3 ws4 ws5 ws6 ws7\n--recursive\n")
endif()
find_program(ZSH zsh)
if(ZSH)
  run_checked(ignored ${ZSH} -n ${prefix}/share/zsh/site-functions/_wsread)
endif()

find_program(READELF readelf)
if(READELF)
  run_checked(dynamic ${READELF} -d ${prefix}/bin/wsread)
  string(FIND "${dynamic}" "${BUILD_DIR}" build_path_at)
  check("the installed wsread still refers to the build tree" build_path_at EQUAL -1)
  string(FIND "${dynamic}" "$ORIGIN" origin_at)
  check("the installed wsread has no RUNPATH relative to itself" origin_at GREATER -1)
endif()

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  get_filename_component(pc_dir ${pc_files} DIRECTORY)
  run_checked(pc_module ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
              ${PKG_CONFIG} --variable=module wsread)
  string(STRIP "${pc_module}" pc_module)
  file(REAL_PATH ${pc_module} pc_module_real)
  file(REAL_PATH ${modules} module_real)
  check("pkg-config names ${pc_module}, not ${modules}" pc_module_real STREQUAL module_real)
endif()

# Hosts built against the package, with CMake and with pkg-config, and the Python package;
# sanitizer builds skip them, since their libraries need the sanitizer runtime in the host.
if(NOT SANITIZE)
  run_checked(ignored ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install_consumer -B ${WORK_DIR}/consumer
              -G Ninja -DCMAKE_PREFIX_PATH=${prefix})
  run_checked(ignored ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
  run_checked(answer ${WORK_DIR}/consumer/consumer)
  check("the consumer host got '${answer}' for the state size" answer STREQUAL "840\n")

  run_checked(installed_html ${prefix}/bin/wsread -t html ${sample})
  set(hosts ${WORK_DIR}/consumer/convert_host)
  if(PKG_CONFIG)
    run_checked(pc_flags ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
                ${PKG_CONFIG} --cflags --libs wsread-convert)
    separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
    run_checked(ignored ${CMAKE_C_COMPILER} -std=c11 -Wall -Wextra -Werror
                ${SOURCE_DIR}/tests/install_consumer/convert_host.c ${pc_flags}
                -o ${WORK_DIR}/pc_convert_host)
    list(APPEND hosts ${WORK_DIR}/pc_convert_host)
  endif()
  foreach(host ${hosts})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WSREAD_MODULE ${host} ${sample} htm
                    RESULT_VARIABLE status OUTPUT_VARIABLE host_html ERROR_VARIABLE host_err)
    check("${host} failed (${status}): ${host_err}" status EQUAL 0)
    check("${host} converts the sample differently" host_html STREQUAL installed_html)
    check("${host} reported '${host_err}'" host_err STREQUAL "ws7\n")
  endforeach()

  find_program(PYTHON3 python3)
  if(PYTHON3)
    file(GLOB_RECURSE python_packages ${prefix}/*/__init__.py)
    check("the Python package is not installed" python_packages)
    get_filename_component(python_dir ${python_packages} DIRECTORY)
    get_filename_component(python_dir ${python_dir} DIRECTORY)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WSREAD_MODULE PYTHONPATH=${python_dir}
                            WSREAD_CLI=${prefix}/bin/wsread WSREAD_SAMPLE=${sample}
                            ${PYTHON3} -m unittest discover -s ${SOURCE_DIR}/python/tests
                    RESULT_VARIABLE status ERROR_VARIABLE python_out OUTPUT_VARIABLE python_out)
    check("the Python package's tests failed:\n${python_out}" status EQUAL 0)
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
