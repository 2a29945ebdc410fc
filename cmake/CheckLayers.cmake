# The tree's layers as a check: a folder includes only its own headers and those of the folders
# beneath it, so that no maker's library, application or stand-in reaches into the driver and the
# driver stays free to change. No deliverable includes another's folder: what two of them share
# lives beneath both (platform/, wire/, host/). A folder without a rule of its own may include
# anything but the driver. Runs as a test:
#   cmake -DM470_SOURCE_DIR=<the tree> -P cmake/CheckLayers.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT M470_SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: give -DM470_SOURCE_DIR=<the tree>")
endif()

# The project's own top folders: an include that starts with another name is not ours.
set(tops platform wire simulator makerlibs framework host virtualscan driver svctool eventservice propertypage
         tests fuzz bench)

# What each folder may include besides itself.
set(below_platform "")
set(below_wire platform/)
set(below_simulator platform/ wire/)
set(below_makerlibs platform/ host/isis/)
set(below_framework platform/ wire/ host/isis/ host/sti/)
set(below_host platform/ wire/ simulator/)
set(below_virtualscan platform/ wire/ makerlibs/ host/isis/)
# The record that binds the virtual scanner to the driver is the virtual scanner's.
set(below_driver platform/ wire/ makerlibs/ framework/ host/isis/ virtualscan/VSDriverInformation.h)
# The service tool, the event plug-in and the property page: each on the platform, the device's
# byte layouts and the stand-ins of what loads it or reaches the device for it.
set(below_svctool platform/ wire/ host/sti/)
set(below_eventservice platform/ wire/ host/sti/ host/eventsvc/)
set(below_propertypage platform/ wire/ host/sti/ host/propsheet/)
set(ruled platform wire simulator makerlibs framework host virtualscan driver svctool eventservice propertypage)
set(unruled "")

set(faults "")
foreach(folder IN LISTS ruled unruled)
  file(GLOB_RECURSE files "${M470_SOURCE_DIR}/${folder}/*.h" "${M470_SOURCE_DIR}/${folder}/*.hpp"
       "${M470_SOURCE_DIR}/${folder}/*.cpp" "${M470_SOURCE_DIR}/${folder}/*.c")
  if(folder IN_LIST ruled)
    set(allowed "${folder}/" ${below_${folder}})
  endif()
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
      string(REGEX MATCH "^[^/]+" top "${path}")
      if(NOT path MATCHES "/" OR NOT top IN_LIST tops)
        continue()
      endif()
      set(ok FALSE)
      if(folder IN_LIST ruled)
        foreach(prefix IN LISTS allowed)
          string(FIND "${path}" "${prefix}" at)
          if(at EQUAL 0)
            set(ok TRUE)
          endif()
        endforeach()
      elseif(NOT top STREQUAL "driver")
        set(ok TRUE)
      endif()
      if(NOT ok)
        file(RELATIVE_PATH shown "${M470_SOURCE_DIR}" "${file}")
        string(APPEND faults "\n  ${shown} includes ${path}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "An include reaches above its folder's layer:${faults}")
endif()
message(STATUS "Every include stays within its folder's layer")
