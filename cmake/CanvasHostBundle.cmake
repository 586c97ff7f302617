# Builds the whiteboard page (web/canvas_host) into data/canvas_host/ with
# node and npm: `npm ci` runs only when package-lock.json changed (its
# node_modules is kept under the build folder, keyed by the lock's hash, so
# CI can cache it), then the bundler writes the page. Without node/npm, or
# when the registry cannot be reached, the rest of the program still builds
# and the editor shows that the page is missing.
set(CANVAS_HOST_SOURCE "${CMAKE_SOURCE_DIR}/web/canvas_host")
set(CANVAS_HOST_WORK "${CMAKE_BINARY_DIR}/canvas_host_npm")
set(CANVAS_HOST_OUT "${ORVELLE_DATA_DIR}/canvas_host")
find_program(ORVELLE_NODE node)
find_program(ORVELLE_NPM npm)
if(ORVELLE_NODE AND ORVELLE_NPM)
  file(GLOB_RECURSE CANVAS_HOST_INPUTS CONFIGURE_DEPENDS
    "${CANVAS_HOST_SOURCE}/src/*" "${CANVAS_HOST_SOURCE}/build.mjs"
    "${CANVAS_HOST_SOURCE}/package.json" "${CANVAS_HOST_SOURCE}/package-lock.json")
  add_custom_command(
    OUTPUT "${CANVAS_HOST_WORK}/bundle.stamp"
    COMMAND "${CMAKE_COMMAND}"
      -DSOURCE=${CANVAS_HOST_SOURCE} -DWORK=${CANVAS_HOST_WORK} -DOUT=${CANVAS_HOST_OUT}
      -DNODE=${ORVELLE_NODE} -DNPM=${ORVELLE_NPM}
      -P "${CMAKE_SOURCE_DIR}/cmake/canvas_host_build.cmake"
    DEPENDS ${CANVAS_HOST_INPUTS} "${CMAKE_SOURCE_DIR}/cmake/canvas_host_build.cmake"
    COMMENT "Building the whiteboard page"
    VERBATIM)
  add_custom_target(canvas_host_bundle ALL DEPENDS "${CANVAS_HOST_WORK}/bundle.stamp")
else()
  message(WARNING "node/npm not found: the whiteboard page is not built; the canvas editor will say so")
endif()
