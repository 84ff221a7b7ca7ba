# The rooms of the program, each its own library, compiled against an
# include folder that holds only the room itself and the rooms below it:
# an include of a room above does not compile. Every room's headers are
# named from the repository root ("journal/Journal.h"); the folder holds a
# link to each room it may see, under that room's name.
#
#   umorvek_room(NAME [TARGET LIBRARY] [BELOW ROOM...] SOURCES FILE...)
#
# BELOW lists every room NAME may include, the rooms below those as well;
# the library is umorvek_NAME unless TARGET names another.
function(umorvek_room name)
  cmake_parse_arguments(ROOM "" "TARGET" "BELOW;SOURCES" ${ARGN})
  set(view ${CMAKE_BINARY_DIR}/rooms/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(room ${name} ${ROOM_BELOW})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${room} ${view}/${room} SYMBOLIC)
  endforeach()
  set(target umorvek_${name})
  if(ROOM_TARGET)
    set(target ${ROOM_TARGET})
  endif()
  add_library(${target} STATIC ${ROOM_SOURCES})
  target_include_directories(${target} PUBLIC ${view})
  target_compile_options(${target} PRIVATE ${UMORVEK_WARNINGS})
  # The rooms below link in; those without a library of their own (their
  # code is only headers) are seen through the folder alone.
  foreach(room ${ROOM_BELOW})
    if(TARGET umorvek_${room})
      target_link_libraries(${target} PUBLIC umorvek_${room})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY UMORVEK_ROOM_TARGETS ${target})
endfunction()
