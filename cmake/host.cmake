# The host-asan preset: the archive core (the codecs, the zip directory reader, the uu
# decoder and the uuencode detector) built for this machine by clang, with its unit tests
# and its libFuzzer targets, all under AddressSanitizer and UndefinedBehaviorSanitizer.
# The compression libraries come from the same Debian sources as the Windows builds' and
# take the same flags, so a fault in how we call them shows up inside them too.

# The portable core: what parses untrusted bytes, and what the zip target needs around
# it to take an entry from its bytes to memory.
add_library(tolvane_host_core STATIC
  archiver/codecs/bzip2_block.cpp archiver/codecs/bzip2_decoder.cpp archiver/codecs/bzip2_random.cpp
  archiver/codecs/bzip2_stream.cpp archiver/codecs/codec_status.cpp archiver/codecs/deflate.cpp
  archiver/codecs/deflate64.cpp archiver/codecs/huffman_table.cpp archiver/codecs/implode.cpp
  archiver/codecs/lzma_decoder.cpp archiver/codecs/methods.cpp archiver/codecs/ppmd_decoder.cpp
  archiver/codecs/shrink.cpp archiver/codecs/stored.cpp archiver/codecs/xz_decoder.cpp
  archiver/codecs/zstd_decoder.cpp
  archiver/zip/zip_directory.cpp archiver/zip/end_records.cpp archiver/zip/central_headers.cpp
  archiver/zip/extra_fields.cpp archiver/zip/layout_check.cpp archiver/zip/entry_bytes.cpp archiver/zip/entry_unlock.cpp
  archiver/zip/decode_entry.cpp archiver/output/checked_writer.cpp
  archiver/crypto/zip_crypto.cpp archiver/crypto/zip_crypto_source.cpp archiver/crypto/encryption_header.cpp
  archiver/crypto/strong_header.cpp
  archiver/uu/begin_line.cpp archiver/uu/block.cpp archiver/uu/data_line.cpp
  archiver/unpack/helper_pool.cpp
  extraction/uu_detector.cpp)
target_include_directories(tolvane_host_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tolvane_host_core PUBLIC tolvane_zlib PRIVATE tolvane_lzma tolvane_zstd tolvane_ppmd8)

# The core's unit tests that need nothing of Windows.
add_executable(archiver_host_tests
  archiver/tests/old_methods_test.cpp archiver/tests/deflate64_test.cpp archiver/tests/decoder_feed.cpp archiver/tests/failure_kind_host.cpp
  archiver/tests/bzip2_test.cpp archiver/tests/helper_pool_test.cpp)
# libbz2 is the reference the bzip2 decoder is held to.
target_link_libraries(archiver_host_tests PRIVATE tolvane_host_core tolvane_bz2 GTest::gtest_main)
# In halves (GoogleTest's shards), so the two run side by side: under the sanitizers the
# bzip2 decoder's comparisons with libbz2 take minutes of processor time.
foreach(shard 0 1)
  add_test(NAME archiver_host_tests_${shard} COMMAND archiver_host_tests)
  set_tests_properties(archiver_host_tests_${shard} PROPERTIES
    ENVIRONMENT "GTEST_TOTAL_SHARDS=2;GTEST_SHARD_INDEX=${shard}")
endforeach()

add_subdirectory(archiver/encodings)
add_subdirectory(archiver/fuzz)
