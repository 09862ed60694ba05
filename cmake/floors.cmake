# The game's floors (docs/architecture.md): one static library per floor,
# from the bottom: the spine, the records, the story scenes, play
# (gameplay/ and actors/, one floor) and the shell. `torvane_floors` lists
# them from the top down, the plain order to link them in. Shared by the
# desktop build and the browser build.
function(torvane_floor name)
  set(sources)
  foreach(folder ${ARGN})
    file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
endfunction()
torvane_floor(spine spine)
torvane_floor(records records)
torvane_floor(story story)
torvane_floor(play gameplay actors)
torvane_floor(shell shell)
set(torvane_floors shell play story records spine)
