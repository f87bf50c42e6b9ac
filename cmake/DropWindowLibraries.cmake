# Run as "cmake -DEXECUTABLE=<file> -P DropWindowLibraries.cmake" after linking Launcher.exe.
#
# Loading GTK and WebKitGTK with their 130 dependencies costs about half a second at every
# start, also of a console run and of the first process of every start (which only hands over
# to its copy). The launcher binds their functions lazily instead: this step removes them from
# the executable's needed libraries, and ui::OpenDisplay() loads them (dlopen, RTLD_GLOBAL)
# before the first GTK call. Nothing else may take the address of one of their functions or
# use their data at load time; the launcher's tests run the patched executable both ways.
find_program(PATCHELF patchelf REQUIRED)
execute_process(COMMAND ${PATCHELF} --print-needed ${EXECUTABLE}
                OUTPUT_VARIABLE needed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "patchelf cannot read ${EXECUTABLE}")
endif()
string(REPLACE "\n" ";" needed "${needed}")
set(arguments)
foreach(library IN LISTS needed)
  if(library MATCHES "^lib(webkit2gtk|javascriptcoregtk|gtk-3|gdk-3|gdk_pixbuf|pango|atk|cairo|harfbuzz|soup|rsvg)")
    list(APPEND arguments --remove-needed ${library})
  endif()
endforeach()
if(arguments)
  execute_process(COMMAND ${PATCHELF} ${arguments} ${EXECUTABLE} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "patchelf cannot change ${EXECUTABLE}")
  endif()
endif()
