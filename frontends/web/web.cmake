# The WebAssembly build (emcmake cmake -S . -B build-web): the viewer and the emulated PC
# compiled by Debian's emscripten, with the page around them, as static files in web/:
# index.html, page.js, page_screen.js, page_input.js, page.css, viewer.js, viewer.wasm and
# sample.gif.
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
add_compile_options(-Wall -Wextra)
set(WEB_DIR ${CMAKE_BINARY_DIR}/web)
file(MAKE_DIRECTORY ${WEB_DIR})

# Debian's emscripten finds its JavaScript modules (acorn, terser) through NODE_PATH, which
# a node installed elsewhere does not set; the link step runs them.
set(WEB_NODE_PATH /usr/share/nodejs CACHE PATH "Where emscripten's node modules are")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${WEB_NODE_PATH})

# The CP437 font table, converted on the build machine by font2c built for it.
find_program(HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(FONT_PSF /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH "CP437 8x16 PSF font")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/font2c-host
  COMMAND ${HOST_CXX} -O2 -o ${CMAKE_BINARY_DIR}/font2c-host ${CMAKE_SOURCE_DIR}/tools/font2c.cpp -lz
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/font2c.cpp VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/font8x16.cpp
  COMMAND ${CMAKE_BINARY_DIR}/font2c-host ${FONT_PSF} ${CMAKE_BINARY_DIR}/font8x16.cpp
  DEPENDS ${CMAKE_BINARY_DIR}/font2c-host ${FONT_PSF} VERBATIM)

# The same sources as the native viewer; the window front end compiles to its null form.
file(GLOB WEB_SOURCES CONFIGURE_DEPENDS platform/*.cpp frontends/*.cpp shell/*.cpp index/*.cpp load/*.cpp image/*.cpp decode/*.cpp view/*.cpp)
# libspng and libjpeg-turbo are not built for the web: PNG and JPEG are read by Debian's
# header-only stb_image (decode/stb_*.cpp) in place of their decoders (decode/png.cpp,
# decode/jpeg.cpp and the PNG rows libspng's zlib inflates, decode/png_inflate.cpp),
# behind the same formats of the load.
list(FILTER WEB_SOURCES EXCLUDE REGEX ".*/decode/(png|jpeg|png_inflate)\\.cpp$")
find_path(STB_IMAGE_DIR stb_image.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# stb_image's IDCT overflows int on hostile coefficients: wrapping arithmetic makes that
# defined (the pixels are then garbage, as the data is).
set_source_files_properties(decode/stb_picture.cpp PROPERTIES COMPILE_OPTIONS -fwrapv)
add_executable(viewer ${WEB_SOURCES} ${CMAKE_BINARY_DIR}/font8x16.cpp)
target_include_directories(viewer PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(viewer SYSTEM PRIVATE ${STB_IMAGE_DIR})
target_compile_definitions(viewer PRIVATE VIEWER_VERSION="${PROJECT_VERSION}")
set_target_properties(viewer PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${WEB_DIR})
# Asyncify lets the program's key waits and idle calls (the web front end) give the
# browser its turn and resume later. The page makes one instance per run (a new process),
# and the run's end reports the exit status.
set(WEB_EXPORTS _main _WebText _WebTextSize _WebAddOpenPath _WebOpenPaths _WebTakesDrops _WebKeyNamed _WebKeyCharacter _WebShiftState _WebMousePress _WebWheel _WebDrag
  _WebSaveScreen)
string(REPLACE ";" "," WEB_EXPORTS "${WEB_EXPORTS}")
target_link_options(viewer PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE -sEXPORT_NAME=createViewer -sENVIRONMENT=web
  -sEXIT_RUNTIME -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=33554432
  -sEXPORTED_FUNCTIONS=${WEB_EXPORTS} -sEXPORTED_RUNTIME_METHODS=FS,ENV)

# The page and the bundled sample, copied next to the program.
set(WEB_PAGE_FILES)
foreach(source frontends/web/index.html frontends/web/page.js frontends/web/page_screen.js
               frontends/web/page_input.js frontends/web/page.css samples/sample.gif)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${WEB_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${WEB_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND WEB_PAGE_FILES ${WEB_DIR}/${name})
endforeach()
add_custom_target(web_page ALL DEPENDS ${WEB_PAGE_FILES})
