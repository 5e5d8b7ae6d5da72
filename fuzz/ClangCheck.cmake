# cmake -DBUILD=DIR -DSOURCE=ROOT -DCLANGXX=clang++ -DCLANGC=clang -DNINJA=ninja -DJOBS=N -P ClangCheck.cmake
# The fuzz build compiles with clang, the test build with g++, and clang refuses some C++ that g++
# takes. So every source file that build compiles (src/, tools/, fuzz/) is parsed with clang, with the
# flags the test build gives it (from DIR/compile_commands.json). A ninja file of our own runs the
# files in parallel and again only those whose text or includes changed. Warnings are the fuzz
# build's own business; an error fails the check.
foreach(var BUILD SOURCE CLANGXX CLANGC NINJA JOBS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "ClangCheck: expected -D${var}=..., got none")
    endif()
endforeach()

file(READ ${BUILD}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(dir ${BUILD}/clang-check)
set(rules "rule parse\n  command = $cmd -MD -MT $out -MF $out.d $in && touch $out\n  depfile = $out.d\n  deps = gcc\n  description = clang $in\n")
string(APPEND rules "rule header\n  command = $cmd -x c++-header $in -o $out\n  description = clang header $out\n")
# Most of a file's parse is the standard headers: each set of flags gets them precompiled once
# (a header is parsed with the flags it is used with, or clang refuses it).
set(standard_headers algorithm array atomic bit chrono cmath cstddef cstdint cstdio cstdlib cstring
    deque filesystem functional limits map memory mutex optional set span string string_view thread
    unordered_map utility vector)
set(header_text "")
foreach(h IN LISTS standard_headers)
    string(APPEND header_text "#include <${h}>\n")
endforeach()
set(flag_sets "")
set(checked 0)
foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    string(FIND "${file}" "${SOURCE}/" at)
    string(LENGTH "${SOURCE}/" skip)
    if(NOT at EQUAL 0)
        continue()
    endif()
    string(SUBSTRING "${file}" ${skip} -1 relative)
    if(NOT relative MATCHES "^(src|tools|fuzz)/")
        continue()
    endif()
    string(JSON command GET "${commands}" ${i} command)
    # "COMPILER FLAGS -o OBJECT -c FILE" becomes "CLANG FLAGS -fsyntax-only FILE".
    if(NOT command MATCHES "^([^ ]+) (.*) -o ([^ ]+) -c ([^ ]+)$")
        message(FATAL_ERROR "ClangCheck: expected 'COMPILER FLAGS -o OBJECT -c FILE' for ${file}, got: ${command}")
    endif()
    set(flags "${CMAKE_MATCH_2}")
    set(object "${CMAKE_MATCH_3}")
    # A test program that compiles a source file of src/ itself is not part of the fuzz build.
    if(object MATCHES "^tests/")
        continue()
    endif()
    set(compiler ${CLANGXX})
    if(file MATCHES "\\.c$")
        set(compiler ${CLANGC})
    endif()
    # g++'s own warning options mean nothing to clang.
    string(REGEX REPLACE " -Wshadow=[a-z-]+" "" flags "${flags}")
    # Ninja reads a space or a colon in a path as its own.
    string(REGEX REPLACE "([ :$])" "$\\1" input "${file}")
    set(pch "")
    if(NOT file MATCHES "\\.c$")
        list(FIND flag_sets "${flags}" set_index)
        if(set_index EQUAL -1)
            list(LENGTH flag_sets set_index)
            list(APPEND flag_sets "${flags}")
            string(APPEND rules "build standard${set_index}.pch: header standard.h\n"
                "  cmd = ${CLANGXX} ${flags} -w\n")
        endif()
        set(pch " | standard${set_index}.pch")
        set(flags "${flags} -include-pch standard${set_index}.pch")
    endif()
    string(APPEND rules "build ${object}.clang: parse ${input}${pch}\n"
        "  cmd = ${compiler} ${flags} -w -fsyntax-only\n")
    math(EXPR checked "${checked} + 1")
endforeach()

# Only a changed ninja file is written, so that ninja keeps what it knows.
file(MAKE_DIRECTORY ${dir})
file(CONFIGURE OUTPUT ${dir}/standard.h CONTENT "${header_text}" @ONLY)
file(CONFIGURE OUTPUT ${dir}/build.ninja CONTENT "${rules}" @ONLY)
execute_process(COMMAND ${NINJA} -C ${dir} -j ${JOBS} -k 0 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "ClangCheck: clang refused a file of the fuzz build (above); g++ takes it, clang ${CLANGXX} does not")
endif()
message(STATUS "ClangCheck: ${checked} files parse with clang")
