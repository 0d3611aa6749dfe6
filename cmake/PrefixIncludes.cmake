# cmake -DIN=<header> -DOUT=<copy> -P PrefixIncludes.cmake
# Copies a header, turning every #include "ringlib/..." or "protocols/..." into
# #include "dkgvec/ringlib/..." or "dkgvec/protocols/...": the form it is installed in.
file(READ "${IN}" _text)
string(REGEX REPLACE "#include \"((ringlib|protocols)/[^\"]*)\"" "#include \"dkgvec/\\1\""
       _text "${_text}")
file(WRITE "${OUT}.tmp" "${_text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
