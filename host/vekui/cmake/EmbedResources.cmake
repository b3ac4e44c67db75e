# Resource lists compiled into a library, so that OS_ResourceManager finds them through the
# library's module handle. A list is an .rc file of lines
#   NAME TYPE "file"
# (the file relative to the list's folder; blank lines and // comments allowed). Types are
# names of one's own, such as XML: the predefined Windows types (RCDATA, ...) are numbers
# there, which this form does not carry.
#
# Windows: windres compiles the list into the DLL's resources. Elsewhere the build turns the
# same list into a section ".rsrc" of the library file, which the Win32 stand-in's
# FindResourceW, LoadResource, LockResource and SizeofResource read.

function(vekui_add_resources target rcFile)
  get_filename_component(rcFile ${rcFile} ABSOLUTE)
  get_filename_component(rcDir ${rcFile} DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rcFile})
  file(STRINGS ${rcFile} lines)
  set(files)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*[A-Za-z0-9_]+[ \t]+[A-Za-z0-9_]+[ \t]+\"([^\"]+)\"[ \t]*$")
      list(APPEND files ${rcDir}/${CMAKE_MATCH_1})
    elseif(NOT line MATCHES "^[ \t]*(//.*)?$")
      message(FATAL_ERROR "${rcFile}: not a resource line: ${line}")
    endif()
  endforeach()

  if(WIN32)
    target_sources(${target} PRIVATE ${rcFile})
    # windres looks for the files named in the list in its include folders.
    set_property(SOURCE ${rcFile} APPEND PROPERTY INCLUDE_DIRECTORIES ${rcDir})
    set_property(SOURCE ${rcFile} APPEND PROPERTY OBJECT_DEPENDS ${files})
  else()
    get_filename_component(listName ${rcFile} NAME_WE)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_${listName}_resources.cpp)
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GenerateResourceSection.cmake)
    add_custom_command(OUTPUT ${generated}
      COMMAND ${CMAKE_COMMAND} -DRC_FILE=${rcFile} -DOUTPUT=${generated} -P ${script}
      DEPENDS ${rcFile} ${files} ${script}
      COMMENT "Embedding the resources of ${listName}.rc"
      VERBATIM)
    target_sources(${target} PRIVATE ${generated})
  endif()
endfunction()
