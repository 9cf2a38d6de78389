# Headers of system libraries that clang cannot compile as they are, patched
# copies of which the fuzzing build puts in front of the originals.
#
# qpdf's JSON.hh defaults a virtual destructor of JSON_array, which holds a
# std::vector<JSON>, inside class JSON: clang defines it on the spot, where
# JSON is still incomplete, and libstdc++'s vector rejects that. Declared
# inline there and defaulted after the class, it means the same (same
# symbol, same key function, same layout) and compiles.
set(shim_root ${CMAKE_BINARY_DIR}/clang-shims)
set(qpdf_json /usr/include/qpdf/JSON.hh)
if(EXISTS ${qpdf_json})
  file(READ ${qpdf_json} text)
  set(declared "        virtual ~JSON_array() = default;")
  string(FIND "${text}" "${declared}" at)
  if(at GREATER -1)
    string(REPLACE "${declared}" "        inline virtual ~JSON_array();" text "${text}")
    string(REGEX REPLACE "#endif // JSON_HH[\r\n]*$"
           "inline JSON::JSON_array::~JSON_array() = default;\n\n#endif // JSON_HH\n" text "${text}")
    file(WRITE ${shim_root}/qpdf/JSON.hh "${text}")
    include_directories(BEFORE ${shim_root})
  endif()
endif()
