# Checks that a library's dynamic symbol table defines exactly the expected symbols, apart from the
# ones the linker adds by itself. Run with -DLIBRARY=<file> -DNM=<nm> -DEXPECTED=<a;b;...>.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

set(linker_symbols _init _fini _edata _end __bss_start _DYNAMIC _GLOBAL_OFFSET_TABLE_)
string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  # "<address> <kind> <name>", the name possibly versioned ("name@@VERSION").
  if(line MATCHES "^[0-9a-fA-F]* +[A-Za-z] +([^ @]+)")
    set(name ${CMAKE_MATCH_1})
    if(NOT name IN_LIST linker_symbols)
      list(APPEND exported ${name})
    endif()
  endif()
endforeach()

list(SORT exported)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT exported STREQUAL expected)
  set(unexpected ${exported})
  list(REMOVE_ITEM unexpected ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  message(FATAL_ERROR "${LIBRARY} exports the wrong symbols.\n  unexpected: ${unexpected}\n  missing: ${missing}")
endif()
list(LENGTH exported count)
message(STATUS "${LIBRARY} exports exactly the ${count} expected symbols")
