# The browser build, configured with Emscripten's toolchain (scripts/web.sh):
#   emcmake cmake -S . -B build-web-cmake -G Ninja -DCMAKE_BUILD_TYPE=Release
# Only what the browser needs: the game as torvane.js + torvane.wasm (with
# Asyncify, so SleepEx can yield to the page) and torvane-tool for node. No
# tests and no data generation: the data set comes from the desktop build.
# Pictures and Ogg are decoded with Debian's stb single-file decoders.
set(TORVANE_GAME_DIR ${CMAKE_BINARY_DIR}/game)
configure_file(${CMAKE_SOURCE_DIR}/build_config.h.in ${CMAKE_BINARY_DIR}/generated/build_config.h @ONLY)
include_directories(${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
add_compile_options(-fno-exceptions)

# stb's headers, copied so the host's other headers stay out of the build.
set(TORVANE_STB_DIR /usr/include/stb CACHE PATH "Where Debian's libstb-dev keeps its headers")
foreach(header stb_image.h stb_vorbis.h)
  if(NOT EXISTS ${TORVANE_STB_DIR}/${header})
    message(FATAL_ERROR "${TORVANE_STB_DIR}/${header} is missing: install libstb-dev")
  endif()
  configure_file(${TORVANE_STB_DIR}/${header} ${CMAKE_BINARY_DIR}/stb-include/stb/${header} COPYONLY)
endforeach()

add_subdirectory(resources)

# The kit chooses the browser's pieces and its front end itself
# (kit/CMakeLists.txt): kit_common, kit_web and kit_headless.
add_subdirectory(kit)
set(kit_dir ${CMAKE_SOURCE_DIR}/kit)

# The game's floors, as in the desktop build (docs/architecture.md), linked
# from the top down.
include(${CMAKE_SOURCE_DIR}/cmake/floors.cmake)
set(game_group ${torvane_floors})

# The game for the page. The page (index.html, web_loader.js) fetches
# torvane.wasm, torvane.js and the data set's files, and starts torvane.js
# once the first ones are in.
add_executable(torvane ${CMAKE_SOURCE_DIR}/shell/main.cpp)
target_link_libraries(torvane PRIVATE ${game_group} kit_web)
target_link_options(torvane PRIVATE
  -sENVIRONMENT=web -sASYNCIFY -sASYNCIFY_STACK_SIZE=262144
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=5242880
  -sFORCE_FILESYSTEM=1 -lidbfs.js -sEXPORTED_RUNTIME_METHODS=FS
  --pre-js ${kit_dir}/web/web_page.js)
set_target_properties(torvane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TORVANE_GAME_DIR} SUFFIX ".js"
  LINK_DEPENDS ${kit_dir}/web/web_page.js)
add_custom_command(OUTPUT ${TORVANE_GAME_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${kit_dir}/web/index.html ${TORVANE_GAME_DIR}/index.html
  DEPENDS ${kit_dir}/web/index.html)
add_custom_target(web_page DEPENDS ${TORVANE_GAME_DIR}/index.html)
add_dependencies(torvane web_page)

# torvane-tool for node, on the real file system: `node torvane-tool.js ...`.
file(GLOB tool_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/torvane-tool/*.cpp)
add_executable(torvane-tool ${tool_sources})
target_link_libraries(torvane-tool PRIVATE ${game_group} kit_headless)
target_link_options(torvane-tool PRIVATE
  -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)
set_target_properties(torvane-tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TORVANE_GAME_DIR} SUFFIX ".js")

# The decoders' fingerprints of the data set, for node, compared with the
# desktop build's by scripts/web-test.sh.
add_executable(decoder_fingerprint EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/web/decoder_fingerprint.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/packed_game.cpp)
target_link_libraries(decoder_fingerprint PRIVATE ${game_group} kit_headless)
target_link_options(decoder_fingerprint PRIVATE
  -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)
set_target_properties(decoder_fingerprint PROPERTIES SUFFIX ".js")
