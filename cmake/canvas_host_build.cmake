# cmake -P script behind the canvas_host_bundle target (see
# CanvasHostBundle.cmake). Never fails the build: a failure leaves no page
# in OUT, warns, and is tried again by the next build.
file(SHA256 "${SOURCE}/package-lock.json" lock_hash)
set(modules_stamp "${WORK}/node_modules/.orvelle-lock-sha256")
set(have_hash "")
if(EXISTS "${modules_stamp}")
  file(READ "${modules_stamp}" have_hash)
endif()
file(MAKE_DIRECTORY "${WORK}")
file(REMOVE "${WORK}/bundle.stamp")

if(NOT have_hash STREQUAL lock_hash)
  file(COPY "${SOURCE}/package.json" "${SOURCE}/package-lock.json" DESTINATION "${WORK}")
  execute_process(
    COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error --fetch-retries=1 --fetch-timeout=30000
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE npm_result
    TIMEOUT 900)
  if(NOT npm_result EQUAL 0)
    file(REMOVE_RECURSE "${OUT}")
    message(WARNING "npm ci failed (${npm_result}); the whiteboard page is not built this time")
    return()
  endif()
  file(WRITE "${modules_stamp}" "${lock_hash}")
endif()

file(REMOVE_RECURSE "${WORK}/src")
file(COPY "${SOURCE}/src" "${SOURCE}/build.mjs" DESTINATION "${WORK}")
execute_process(
  COMMAND "${NODE}" build.mjs "${OUT}"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE build_result
  TIMEOUT 600)
if(NOT build_result EQUAL 0)
  file(REMOVE_RECURSE "${OUT}")
  message(WARNING "the whiteboard page bundler failed (${build_result})")
  return()
endif()
file(WRITE "${WORK}/bundle.stamp" "${lock_hash}\n")
