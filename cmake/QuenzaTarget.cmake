# Settings every target of our own code shares: strict warnings as errors and explicit text
# encodings (no implicit conversions from char* to QString).
function(quenza_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Woverloaded-virtual -Werror)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_FOREACH
                                               QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
endfunction()

# One internal shared library per folder of src/.
function(quenza_library target)
  add_library(${target} SHARED)
  quenza_target_defaults(${target})
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quenza)
endfunction()
