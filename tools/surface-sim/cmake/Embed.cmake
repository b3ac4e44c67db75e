# Writes OUTPUT: a C++ file defining surfacesim::NAME as the text of INPUT.
file(READ ${INPUT} content)
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include \"surfacesim/Cli.h\"\n\nnamespace surfacesim {\nconst char* const ${NAME} = R\"SURFACESIMSCRIPT(${content})SURFACESIMSCRIPT\";\n}\n")
