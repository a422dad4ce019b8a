# The USB access layer (included by plugin/CMakeLists.txt): the access object, the proxy
# driver channel and selective suspend, part of zorlet_core.
target_sources(zorlet_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Urb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LastError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProxyDriver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PropertyEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HubLocker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelectiveSuspend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceProbe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BillboardSuspend.cpp)

# The proxy driver's image is a build input: the maker's signed x64 driver file. Without it
# the plug-in carries no image and refuses to install the driver.
set(UPDECK_DRIVER_IMAGE "" CACHE FILEPATH "The proxy driver's signed x64 image carried by Zorlet (empty: none)")
set(driver_image_bytes "")
if(UPDECK_DRIVER_IMAGE)
  if(NOT EXISTS "${UPDECK_DRIVER_IMAGE}" OR IS_DIRECTORY "${UPDECK_DRIVER_IMAGE}")
    message(FATAL_ERROR "UPDECK_DRIVER_IMAGE: no such file: ${UPDECK_DRIVER_IMAGE}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${UPDECK_DRIVER_IMAGE}")
  file(READ "${UPDECK_DRIVER_IMAGE}" driver_image_hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," driver_image_bytes "${driver_image_hex}")
endif()
if(driver_image_bytes)
  set(UPDECK_DRIVER_IMAGE_BYTES "${driver_image_bytes}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/DriverImage.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/DriverImage.cpp @ONLY)
  target_sources(zorlet_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/DriverImage.cpp)
  message(STATUS "Zorlet carries the proxy driver image ${UPDECK_DRIVER_IMAGE}")
else()
  target_sources(zorlet_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NoDriverImage.cpp)
  message(STATUS "Zorlet carries no proxy driver image (UPDECK_DRIVER_IMAGE not set)")
endif()
