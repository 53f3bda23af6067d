# The page, tapewren.html: the checker and the writer built with Emscripten
# in a build folder of their own (web/), the page written to web/tapewren.html.
find_program(TAPEWREN_EMCMAKE emcmake)
find_program(TAPEWREN_NODE node)
set(web_dir ${CMAKE_BINARY_DIR}/web)
if(TAPEWREN_EMCMAKE)
  # Emscripten's own test emulator flag is one that Node 20 refuses: the plain node.
  set(web_node "")
  if(TAPEWREN_NODE)
    set(web_node -DCMAKE_CROSSCOMPILING_EMULATOR=${TAPEWREN_NODE})
  endif()
  add_custom_target(web
    COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
            ${TAPEWREN_EMCMAKE} ${CMAKE_COMMAND} -G ${CMAKE_GENERATOR} -S ${CMAKE_SOURCE_DIR} -B ${web_dir} -DCMAKE_BUILD_TYPE=Release
            -DTAPEWREN_TESTS=OFF ${web_node}
    COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${CMAKE_COMMAND} --build ${web_dir} --parallel --target tapewren_page
    COMMENT "The page: ${web_dir}/tapewren.html"
    USES_TERMINAL VERBATIM)
else()
  add_custom_target(web
    COMMAND ${CMAKE_COMMAND} -E echo "the page needs Emscripten (Debian: apt-get install emscripten)"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
