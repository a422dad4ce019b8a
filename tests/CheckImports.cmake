# cmake -DMODULE=<file> -DTOOL=<objdump> -DALLOWED=<a.dll;b.dll> -P CheckImports.cmake
cmake_minimum_required(VERSION 3.20)
# Fails unless every DLL the Windows module imports statically is in ALLOWED (compared without
# regard to letter case). The allowed names are libraries the system always takes from its own
# directory; any other import would be searched for first in the program's folder, where a
# planted library of that name would run inside the elevated program.
execute_process(COMMAND ${TOOL} -p ${MODULE} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${MODULE}")
endif()
# The loader resolves delay-loaded libraries by the same search; this check reads only the
# ordinary import table, so a module with delay imports is refused outright.
if(out MATCHES "Entry d [0-9a-fA-F]+ 0*[1-9a-fA-F][0-9a-fA-F]* Delay Import Directory")
  message(FATAL_ERROR "${MODULE} has delay imports, which this check does not read")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${out}")
if(NOT lines)
  message(FATAL_ERROR "no import table found in ${MODULE}")
endif()
set(allowed "")
foreach(a ${ALLOWED})
  string(TOLOWER "${a}" a)
  list(APPEND allowed "${a}")
endforeach()
set(imports "")
set(refused "")
foreach(l ${lines})
  string(REGEX REPLACE "^DLL Name: " "" name "${l}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  list(APPEND imports "${name}")
  if(NOT lower IN_LIST allowed)
    list(APPEND refused "${name}")
  endif()
endforeach()
list(JOIN imports ", " imports)
if(refused)
  list(JOIN refused ", " refused)
  list(JOIN ALLOWED ", " allowed_text)
  message(FATAL_ERROR "${MODULE} imports ${refused}, outside the allowed libraries (${allowed_text}); "
    "all its imports: ${imports}")
endif()
message(STATUS "imports of ${MODULE}: ${imports}")
