# The browser target: the same sources built with Emscripten for WebAssembly and WebGL 2.
# Its libraries come from scripts/web-deps (Debian's sources built once into a cache); the
# header-only ones are the desktop's Debian headers, seen through links in that cache.
set(ROADHOP_WEB_PREFIX "$ENV{HOME}/.cache/roadhop-web/prefix" CACHE PATH
    "what scripts/web-deps built (headers and static libraries)")
if(NOT EXISTS ${ROADHOP_WEB_PREFIX}/lib/libSDL2.a)
  message(FATAL_ERROR "no browser libraries in ${ROADHOP_WEB_PREFIX}: run scripts/web-deps")
endif()

set(ROADHOP_WARNINGS -Wall -Wextra)
if(ROADHOP_WERROR)
  list(APPEND ROADHOP_WARNINGS -Werror)
endif()

add_library(roadhop_web_deps INTERFACE)
target_include_directories(roadhop_web_deps SYSTEM INTERFACE
  ${ROADHOP_WEB_PREFIX}/include ${ROADHOP_WEB_PREFIX}/include/SDL2
  ${ROADHOP_WEB_PREFIX}/include/bullet ${ROADHOP_WEB_PREFIX}/include/stb)
# Its clang has coroutines only under std::experimental (see platform/core/StdCompat.h).
target_compile_options(roadhop_web_deps INTERFACE -fexceptions -Wno-deprecated-experimental-coroutine)
target_link_options(roadhop_web_deps INTERFACE -fexceptions)
target_link_libraries(roadhop_web_deps INTERFACE
  ${ROADHOP_WEB_PREFIX}/lib/libSDL2.a
  ${ROADHOP_WEB_PREFIX}/lib/libBulletDynamics.a ${ROADHOP_WEB_PREFIX}/lib/libBulletCollision.a
  ${ROADHOP_WEB_PREFIX}/lib/libLinearMath.a
  ${ROADHOP_WEB_PREFIX}/lib/libsqlite3.a
  ${ROADHOP_WEB_PREFIX}/lib/libstb.a openal)
if(EXISTS ${ROADHOP_WEB_PREFIX}/bullet-double)
  target_compile_definitions(roadhop_web_deps INTERFACE BT_USE_DOUBLE_PRECISION)
endif()

function(roadhop_sources out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

roadhop_sources(PLATFORM_SOURCES platform)
add_library(roadhop_platform STATIC ${PLATFORM_SOURCES})
target_include_directories(roadhop_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(roadhop_platform PRIVATE ${ROADHOP_WARNINGS})
target_compile_definitions(roadhop_platform PUBLIC
  ROADHOP_SOURCE_DIR="" GLM_FORCE_SILENT_WARNINGS GLM_ENABLE_EXPERIMENTAL GLM_FORCE_CTOR_INIT)
target_link_libraries(roadhop_platform PUBLIC roadhop_web_deps)

roadhop_sources(GAME_SOURCES game vehicle track garage online services)
add_library(roadhop_game STATIC ${GAME_SOURCES})
target_compile_options(roadhop_game PRIVATE ${ROADHOP_WARNINGS})
target_link_libraries(roadhop_game PUBLIC roadhop_platform)

roadhop_sources(APP_SOURCES app)
add_executable(roadhop ${APP_SOURCES})
target_compile_options(roadhop PRIVATE ${ROADHOP_WARNINGS})
target_link_libraries(roadhop PRIVATE roadhop_game)
set(ROADHOP_FONTS /usr/share/fonts/truetype/dejavu)
target_link_options(roadhop PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sFETCH=1 -sFORCE_FILESYSTEM=1 -lidbfs.js -sEXIT_RUNTIME=0
  # The network's transport in the browser (platform/net/WebSocketTransport).
  -lwebsocket.js
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,FS,addRunDependency,removeRunDependency
  # The page loads the assets with a bar of its own and starts the game when they are in.
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${ROADHOP_FONTS}/DejaVuSans.ttf@${ROADHOP_FONTS}/DejaVuSans.ttf"
  "SHELL:--preload-file ${ROADHOP_FONTS}/DejaVuSans-Bold.ttf@${ROADHOP_FONTS}/DejaVuSans-Bold.ttf")
# Any build but a debug one links optimised, without the runtime's assertions, whatever
# build type it was configured with (the root's default keeps debug information).
target_link_options(roadhop PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-O3;-sASSERTIONS=0;-g0>")
set_target_properties(roadhop PROPERTIES SUFFIX ".js")

# The page and its script sit beside the program.
set(ROADHOP_PAGE_FILES)
foreach(file index.html roadhop-page.js)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${CMAKE_BINARY_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file})
  list(APPEND ROADHOP_PAGE_FILES ${CMAKE_BINARY_DIR}/${file})
endforeach()
add_custom_target(roadhop_page ALL DEPENDS ${ROADHOP_PAGE_FILES})
