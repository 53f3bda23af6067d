# The page's build (Emscripten): the checker and the writer as WebAssembly
# modules, each inside its own script, and the one page that holds them.
# Emscripten's optimiser finds its acorn where Debian keeps Node's modules,
# whichever Node runs it.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
foreach(program IN ITEMS tapewren-check tapewren-write)
  string(REPLACE "-" "_" module ${program})
  target_link_options(${program} PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=${module} -sSINGLE_FILE=1 -sENVIRONMENT=worker
    -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sINVOKE_RUN=0 -sEXIT_RUNTIME=1
    -sFORCE_FILESYSTEM=1 -sEXPORTED_RUNTIME_METHODS=callMain,FS -lworkerfs.js)
endforeach()
# The checker sleeps (Asyncify) only where the edge pass or the recovery
# methods wait for the next slice of their file, or the check for the
# tracks the other instances read beside it; on direct calls alone. Where
# main has slept, its status comes at the end of the sleeps, and the worker
# flushes its output. The other instances' entry is checkTracks.
target_sources(tapewren-check PRIVATE check/page_tracks.cpp)
target_link_options(tapewren-check PRIVATE -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1
  -sASYNCIFY_IMPORTS=[waitForSlice,tracksCame] -sEXPORTED_FUNCTIONS=[_main,_fflush,_checkTracks,_malloc,_free]
  -sEXPORTED_RUNTIME_METHODS=callMain,FS,ccall)

set(page ${CMAKE_BINARY_DIR}/tapewren.html)
add_custom_command(OUTPUT ${page}
  COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/web/page.html
          -DWORKER=${CMAKE_CURRENT_SOURCE_DIR}/web/worker.js
          -DCHECK=$<TARGET_FILE:tapewren-check> -DWRITE=$<TARGET_FILE:tapewren-write>
          -DVERSION=${PROJECT_VERSION} -DOUT=${page} -P ${CMAKE_CURRENT_SOURCE_DIR}/web/assemble.cmake
  DEPENDS tapewren-check tapewren-write web/page.html web/worker.js web/assemble.cmake
  COMMENT "The page: tapewren.html")
add_custom_target(tapewren_page ALL DEPENDS ${page})

# The page's vector kernels against the plain loops, run by the page's tests in node.
add_executable(tapewren_kernel_check tests/web/kernel_check.cpp)
target_link_libraries(tapewren_kernel_check PRIVATE tapewren_reading)
target_link_options(tapewren_kernel_check PRIVATE -sENVIRONMENT=node -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1)
add_dependencies(tapewren_page tapewren_kernel_check)
