# Run as "cmake -DDEPFILE=<file> -DOUTPUT=<file> -DTARGET=<path> -P DepfileTarget.cmake".
#
# Rewrites a make-style dependency file so that its target is TARGET. glib-compile-resources
# names its input (the .gresource.xml) as the target; ninja takes a dependency file whose
# target is not the rule's output as out of date, so the bundle was generated again, compiled
# and every executable relinked at every build.
file(READ "${DEPFILE}" text)
string(FIND "${text}" ": " separator)
if(separator LESS 0)
  message(FATAL_ERROR "${DEPFILE}: no target in the dependency file")
endif()
string(SUBSTRING "${text}" ${separator} -1 dependencies)
file(WRITE "${OUTPUT}" "${TARGET}${dependencies}")
