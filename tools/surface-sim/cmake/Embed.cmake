# Writes OUTPUT: a C++ file defining surfacesim::NAME as the text of INPUT; HEADER (default
# surfacesim/Cli.h) declares it.
if(NOT HEADER)
  set(HEADER surfacesim/Cli.h)
endif()
file(READ ${INPUT} content)
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include \"${HEADER}\"\n\nnamespace surfacesim {\nconst char* const ${NAME} = R\"SURFACESIMSCRIPT(${content})SURFACESIMSCRIPT\";\n}\n")
