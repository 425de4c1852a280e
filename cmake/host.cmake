# The host-asan preset: the archiver's portable core (the codecs, the zip directory reader,
# the traditional cipher, the uu decoder) and Tolvane's uuencode detector built for this
# machine by clang, with their unit tests and libFuzzer targets, all under
# AddressSanitizer and UndefinedBehaviorSanitizer. The rooms are the Windows build's, each
# with its portable sources only (archiver/CMakeLists.txt). The compression libraries come
# from the same Debian sources as the Windows builds' and take the same flags, so a fault in
# how we call them shows up inside them too.
add_subdirectory(archiver)
add_subdirectory(extraction)
